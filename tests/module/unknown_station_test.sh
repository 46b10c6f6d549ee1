#!/bin/bash
# station-host as a station the plant does not know (no peripheral parameter
# row for its name): --start-line does not start the line, and the refusal
# names the station and the company; the window stays open. (A known
# station starting its line is every line test's start.)
#   unknown_station_test.sh STATION_HOST PLANTDB WORK_DIR
set -euo pipefail
host=$1 plantdb=$2 work=$3
fail() {
    echo "unknown_station_test: $*" >&2
    [[ -f $work/host.log ]] && { echo "--- station-host output:" >&2; cat "$work/host.log" >&2; }
    exit 1
}

rm -rf "$work" && mkdir -p "$work"
export XDG_DATA_HOME=$work/data QT_QPA_PLATFORM=offscreen ClientName=BALCAO-NOVO
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp}
plant=$work/plant.db
"$plantdb" create --demo "$plant" >/dev/null
events() { "$plantdb" sql "$plant" "SELECT COUNT(*) FROM ZENIR_PCP.PRODUCAO_AUTOMATICA" | tail -n 1; }
before=$(events)

# station-host's output comes through a fifo, read line by line as it is
# written, and is kept in host.log.
mkfifo "$work/host.out"
"$host" --database "$plant" --non-modal --start-line 3 >"$work/host.out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
exec {out}<"$work/host.out"
expected='station-host: --start-line: a linha não foi iniciada: Estação "BALCAO-NOVO" não está cadastrada nos parâmetros de periféricos da empresa 1; a linha não pode ser iniciada.'
# Waits for the refusal, or for the end of the output; the deadline (120 s
# without a line) is only for a hang.
refused=
while IFS= read -r -t 120 -u "$out" line; do
    printf '%s\n' "$line" >>"$work/host.log"
    [[ $line == *"$expected"* ]] && { refused=1; break; }
done
if [[ -z $refused ]]; then
    kill -0 "$pid" 2>/dev/null || fail "station-host ended without the refusal"
    fail "no refusal naming the station"
fi
# The rest of the output goes on to the log, so station-host never blocks on a full pipe.
cat <&"$out" >>"$work/host.log" &
exec {out}<&-
kill -0 "$pid" 2>/dev/null || fail "station-host ended: the window should stay open"
[[ $(events) == "$before" ]] || fail "the refused line wrote event rows"

echo "unknown_station_test: passed"
