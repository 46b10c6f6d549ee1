#!/bin/bash
# line-sim leaves the plant it is pointed at usable by the station: on a
# demo plant file it works on a copy, and with --in-place it sets the played
# line's and station's settings back at the end, also after a run that failed.
# The lines and stations of the plant are compared before and after each run.
#
#   plant_settings_test.sh LINE_SIM PLANTDB
set -euo pipefail

line_sim=$1
plantdb=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/plant-settings-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
plant=$work/plant.db

settings() {
    "$plantdb" sql "$plant" "SELECT * FROM ZENIR_PCP.LINHA_PRODUCAO ORDER BY ID_LINHA_PRODUCAO;
SELECT * FROM ZENIR_PCP.PARAMETRO_BALANCA ORDER BY ID_PARAMETRO_BALANCA"
}

"$plantdb" create --demo "$plant" >/dev/null
settings >"$work/before"
[[ -s $work/before ]] || { echo "no settings read from the demo plant" >&2; exit 1; }

fail=0
check() {
    local what=$1
    settings >"$work/after"
    if ! diff -u "$work/before" "$work/after" >"$work/diff"; then
        echo "FAIL: $what changed the line's or station's settings:" >&2
        cat "$work/diff" >&2
        fail=1
    fi
}

# The demo plant's Torfresma line (3) and its serial line (1).
for line in 3 1; do
    status=0
    "$line_sim" --database "$plant" --line "$line" --boxes 4 --quiet --work "$work/copy-$line" \
        >"$work/copy-$line.out" 2>&1 || status=$?
    ((status == 0)) || { echo "FAIL: line-sim on a copy, line $line: status $status" >&2; cat "$work/copy-$line.out" >&2; fail=1; }
    check "a run on line $line"
done

status=0
"$line_sim" --database "$plant" --in-place --boxes 4 --quiet --work "$work/in-place" \
    >"$work/in-place.out" 2>&1 || status=$?
((status == 0)) || { echo "FAIL: line-sim --in-place: status $status" >&2; cat "$work/in-place.out" >&2; fail=1; }
check "a run with --in-place"
entries=$("$plantdb" sql "$plant" "SELECT COUNT(*) N FROM ZENIR_PCP.LOTE_ENTRADA" | tail -n 1)
((entries > 0)) || { echo "FAIL: the run in place left no production entry" >&2; fail=1; }

# A run that fails once the plant is prepared: no box is answered in 1 ms.
status=0
"$line_sim" --database "$plant" --in-place --boxes 3 --reply-timeout 1 --quiet \
    --work "$work/failed" >"$work/failed.out" 2>&1 || status=$?
((status == 0 || status == 1)) || { echo "FAIL: line-sim --in-place, failing run: status $status" >&2; cat "$work/failed.out" >&2; fail=1; }
check "a failed run with --in-place"
exit $fail
