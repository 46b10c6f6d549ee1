#!/bin/bash
# After a line-sim run (line-sim-test's LINE_SIM_TEST_THEN): the line panel's
# figures of the production day under way proven against SQL on the line's
# event rows and entries (line_figures_proof), and the day's shift report
# (station-host --shift-report, read back with pdftotext) carrying the same
# numbers, each line whole.
#
#   line_figures_proof.sh PROOF STATION_HOST LINE TARGET
set -euo pipefail
proof=$1
host=$2
line=$3
target=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/line-figures-proof.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen HOME=$work

"$proof" "$target" "$line" >"$work/expected.txt"
# No --date: the production day a box read now is registered in, as the proof reads it.
"$host" --database "$target" --shift-report "$line" -o "$work/turno.pdf" >/dev/null
pdftotext -layout "$work/turno.pdf" - | sed 's/^ *//; s/ *$//' >"$work/turno.txt"
fail=0
while IFS= read -r expected; do
    grep -qxF -- "$expected" "$work/turno.txt" || {
        echo "the shift report lacks the line: $expected" >&2
        fail=1
    }
done <"$work/expected.txt"
if ((fail)); then
    echo "--- the shift report's text:" >&2
    cat "$work/turno.txt" >&2
    exit 1
fi
echo "line figures proven: $(tr '\n' ';' <"$work/expected.txt")"
