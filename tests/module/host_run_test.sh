#!/bin/bash
# Runs station-host through the whole export sequence on a fresh demo plant,
# modally and non-modally, closing the window after a moment as an operator
# would, and checks that no session row (they hold the password) is left.
#   host_run_test.sh sqlite     STATION_HOST PLANTDB WORK_DIR
#   host_run_test.sh postgresql STATION_HOST PLANTDB CONNECTION_INFO
set -euo pipefail
mode=$1 host=$2 plantdb=$3 where=$4
export QT_QPA_PLATFORM=offscreen ClientName=LINHA01 XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp}

fail() { echo "host_run_test: $*" >&2; exit 1; }

if [[ $mode == sqlite ]]; then
    rm -rf "$where" && mkdir -p "$where"
    target=$where/plant.db
    "$plantdb" create --demo "$target" >/dev/null
    rows() { sqlite3 "$target" "select count(*) from ZENIR__ZENIR_SESSION where NAME like '*BDE*%'"; }
    # The modal run is checked for leaks: LibExit must leave no module object behind.
    # Without PCRE2's JIT: valgrind cannot follow the code it generates for Qt's regular
    # expressions and reports its reads as uninitialised.
    QT_ENABLE_REGEXP_JIT=0 valgrind --quiet --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=9 \
        "$host" --database "$target" --close-after 3 || fail "modal run (under valgrind) failed: $?"
else
    value() { sed -n "s/^$1=//p" "$where" | head -n1; }
    db=host_run_$$
    export PGPASSWORD
    PGPASSWORD=$(value 'ADMIN PASSWORD')
    admin=(psql -X -q -v ON_ERROR_STOP=1 -h "$(value 'SERVER NAME')" -p "$(value PORT)" -U "$(value 'ADMIN USER')" -d postgres)
    "${admin[@]}" -c "DROP DATABASE IF EXISTS $db" -c "CREATE DATABASE $db OWNER $(value 'USER NAME')"
    trap '"${admin[@]}" -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" || true' EXIT
    target="postgresql://$(value 'USER NAME'):$(value PASSWORD)@$(value 'SERVER NAME'):$(value PORT)/$db"
    "$plantdb" create --demo "$target" >/dev/null
    rows() { PGPASSWORD=$(value PASSWORD) psql -X -qtA -h "$(value 'SERVER NAME')" -p "$(value PORT)" \
        -U "$(value 'USER NAME')" -d "$db" -c "select count(*) from zenir.zenir_session where name like '*BDE*%'"; }
    out=$("$host" --database "$target" --close-after 2 2>&1) || fail "modal run failed: $out"
    [[ $out != *"$(value PASSWORD)"* ]] || fail "the password was printed"
fi
[[ $(rows) == 0 ]] || fail "session rows left after the modal run"
"$host" --database "$target" --non-modal --close-after 1 || fail "non-modal run failed"
[[ $(rows) == 0 ]] || fail "session rows left after the non-modal run"
echo "host_run_test: $mode passed"
