#!/bin/bash
# station-host --search on a fresh demo plant: a statement with one row is
# accepted at once and its value printed, in single and multi-selection mode;
# a lookup closed without OK prints nothing (status 2); a statement that fails,
# before the lookup opens or while it is open, prints nothing (status 1); a
# lookup cannot change the plant (a sequence's NEXTVAL is refused and the
# sequence keeps its value). Also the start-up refusals of the database
# target: a port out of range, a password file others may read; and a
# password written in the target leaves the process's arguments (ps).
#   host_search_test.sh sqlite     STATION_HOST PLANTDB WORK_DIR
#   host_search_test.sh postgresql STATION_HOST PLANTDB WORK_DIR CONNECTION_INFO
set -euo pipefail
mode=$1 host=$2 plantdb=$3 where=$4
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp}

fail() { echo "host_search_test: $*" >&2; exit 1; }

rm -rf "$where" && mkdir -p "$where"
if [[ $mode == sqlite ]]; then
    target=$where/plant.db
else
    info=$5
    value() { sed -n "s/^$1=//p" "$info" | head -n1; }
    db=host_search_$$
    password=$(value PASSWORD)
    export PGPASSWORD
    PGPASSWORD=$(value 'ADMIN PASSWORD')
    admin=(psql -X -q -v ON_ERROR_STOP=1 -h "$(value 'SERVER NAME')" -p "$(value PORT)" -U "$(value 'ADMIN USER')" -d postgres)
    "${admin[@]}" -c "DROP DATABASE IF EXISTS $db" -c "CREATE DATABASE $db OWNER $(value 'USER NAME')"
    trap '"${admin[@]}" -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" || true' EXIT
    target="postgresql://$(value 'USER NAME'):$password@$(value 'SERVER NAME'):$(value PORT)/$db"
fi
"$plantdb" create --demo "$target" >/dev/null
one() { "$plantdb" sql "$target" "$1" | sed -n 2p; }
name=$(one "SELECT RAZAO_SOCIAL FROM ZENIR_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1")
[[ -n $name ]] || fail "the demo plant has no company 1"

out=$("$host" --database "$target" --close-after 20 \
    --search "SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM ZENIR_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1" 2>/dev/null) \
    || fail "single lookup failed: $?"
[[ $out == "$name" ]] || fail "single lookup printed '$out', not '$name'"

out=$("$host" --database "$target" --close-after 20 --multi \
    --search "SELECT 0 SEL, CODIGO_EMPRESA, RAZAO_SOCIAL FROM ZENIR_FIS.EMPRESA WHERE RAZAO_SOCIAL = '$name'" 2>/dev/null) \
    || fail "multi-selection lookup failed: $?"
[[ $out == 1 ]] || fail "multi-selection lookup printed '$out', not 1"

status=0
out=$("$host" --database "$target" --close-after 1 \
    --search "SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM ZENIR_FIS.EMPRESA" 2>/dev/null) || status=$?
[[ $status == 2 && -z $out ]] || fail "a closed lookup gave status $status and '$out'"

status=0
out=$("$host" --database "$target" --close-after 20 \
    --search "SELECT X FROM ZENIR_FIS.TABELA_INEXISTENTE" 2>"$where/stderr") || status=$?
[[ $status == 1 && -z $out ]] || fail "a failing lookup gave status $status and '$out'"
grep -q "station-host:" "$where/stderr" || fail "a failing lookup said nothing"

# The sequence's NEXTVAL fails only once the lookup shows its rows; the
# lookup then closes without a choice, which is a failure, not a cancel.
next() { one "SELECT ZENIR_PCP.SQ_PRE_ETIQUETA.NEXTVAL N FROM DUAL"; }
before=$(next)
status=0
out=$("$host" --database "$target" --close-after 2 \
    --search "SELECT 1 A, ZENIR_PCP.SQ_PRE_ETIQUETA.NEXTVAL B FROM DUAL" 2>"$where/stderr") || status=$?
after=$(next)
[[ $status == 1 && -z $out ]] || fail "a lookup drawing a sequence value gave status $status and '$out'"
grep -q "station-host:" "$where/stderr" || fail "a lookup drawing a sequence value said nothing"
((after == before + 1)) || fail "the lookup drew a sequence value: $before before it, $after after"

status=0
"$host" --database "postgresql://plant@127.0.0.1:99999/plant" --search "SELECT 1 A, 2 B FROM DUAL" \
    2>"$where/stderr" || status=$?
[[ $status == 1 ]] || fail "port 99999 gave status $status"
grep -q 'A porta "99999"' "$where/stderr" || fail "port 99999 was refused without naming it: $(cat "$where/stderr")"

if [[ $mode == postgresql ]]; then
    bare="postgresql://$(value 'USER NAME')@$(value 'SERVER NAME'):$(value PORT)/$db"
    printf '%s\n' "$password" >"$where/senha"
    chmod 644 "$where/senha"
    status=0
    "$host" --database "$bare" --password-file "$where/senha" --search "SELECT 1 A, 2 B FROM DUAL" \
        >/dev/null 2>"$where/stderr" || status=$?
    [[ $status == 1 ]] || fail "a password file others may read gave status $status"
    grep -q "chmod 600 $where/senha" "$where/stderr" || fail "the refused password file named no fix: $(cat "$where/stderr")"
    chmod 600 "$where/senha"
    out=$("$host" --database "$bare" --password-file "$where/senha" --close-after 20 \
        --search "SELECT 1 A, 2 B FROM DUAL") || fail "the password file was not taken: $?"
    [[ $out == 2 ]] || fail "the lookup with the password file printed '$out'"

    # Once read, the password leaves the arguments every user sees.
    "$host" --database "$target" --close-after 120 \
        --search "SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM ZENIR_FIS.EMPRESA" >/dev/null 2>&1 &
    pid=$!
    hidden=
    # /proc offers no event for a changed argument list: it is read again every
    # 0.1 s until the password is gone, with a deadline (60 s) only a hang reaches.
    for ((i = 0; i < 600; i++)); do
        arguments=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || break
        if [[ $arguments == *--search* && $arguments != *"$password"* ]]; then hidden=1; break; fi
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" || true
    [[ -n $hidden ]] || fail "the password stayed in the process's arguments"
fi
echo "host_search_test: $mode passed"
