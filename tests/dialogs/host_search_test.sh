#!/bin/bash
# station-host --search on a fresh demo plant (SQLite): a statement with one
# row is accepted at once and its value printed, in single and multi-selection
# mode; a lookup closed without OK prints nothing (status 2); a statement that
# fails prints nothing (status 1).
#   host_search_test.sh STATION_HOST PLANTDB WORK_DIR
set -euo pipefail
host=$1 plantdb=$2 where=$3
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp}

fail() { echo "host_search_test: $*" >&2; exit 1; }

rm -rf "$where" && mkdir -p "$where"
plant=$where/plant.db
"$plantdb" create --demo "$plant" >/dev/null
name=$(sqlite3 "$plant" "select RAZAO_SOCIAL from ZENIR_FIS__EMPRESA where CODIGO_EMPRESA = 1")
[[ -n $name ]] || fail "the demo plant has no company 1"

out=$("$host" --database "$plant" --close-after 20 \
    --search "SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM ZENIR_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1") \
    || fail "single lookup failed: $?"
[[ $out == "$name" ]] || fail "single lookup printed '$out', not '$name'"

out=$("$host" --database "$plant" --close-after 20 --multi \
    --search "SELECT 0 SEL, CODIGO_EMPRESA, RAZAO_SOCIAL FROM ZENIR_FIS.EMPRESA WHERE RAZAO_SOCIAL = '$name'") \
    || fail "multi-selection lookup failed: $?"
[[ $out == 1 ]] || fail "multi-selection lookup printed '$out', not 1"

status=0
out=$("$host" --database "$plant" --close-after 1 \
    --search "SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM ZENIR_FIS.EMPRESA") || status=$?
[[ $status == 2 && -z $out ]] || fail "a closed lookup gave status $status and '$out'"

status=0
out=$("$host" --database "$plant" --close-after 20 \
    --search "SELECT X FROM ZENIR_FIS.TABELA_INEXISTENTE" 2>"$where/stderr") || status=$?
[[ $status == 1 && -z $out ]] || fail "a failing lookup gave status $status and '$out'"
grep -q "station-host:" "$where/stderr" || fail "a failing lookup said nothing"
echo "host_search_test: passed"
