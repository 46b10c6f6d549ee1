#!/bin/bash
# station-host whose start fails after the module was loaded and synced (a
# --start-line that names no line): the failure is told in a message window
# that closes by itself, and the host ends with status 1, not a crash.
# Needs a display for the message window (xvfb when there is none).
#   start_failure_test.sh STATION_HOST PLANTDB WORK_DIR
set -euo pipefail
host=$1 plantdb=$2 where=$3
if [[ -z ${DISPLAY:-} ]]; then exec xvfb-run -a "$0" "$@"; fi
unset QT_QPA_PLATFORM
export ClientName=LINHA01 XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp}

fail() { echo "start_failure_test: $*" >&2; exit 1; }

rm -rf "$where" && mkdir -p "$where"
"$plantdb" create --demo "$where/plant.db" >/dev/null
set +e
out=$("$host" --database "$where/plant.db" --start-line linha --close-after 1 2>&1)
status=$?
set -e
[[ $status == 1 ]] || fail "ended with status $status (139 is a crash): $out"
[[ $out == *"falha ao ler --start-line: O valor não é o código de uma linha de produção."* ]] ||
    fail "the refusal was not told: $out"
echo "start_failure_test: passed"
