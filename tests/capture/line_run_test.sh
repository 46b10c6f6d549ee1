#!/bin/bash
# The station as a plant runs it: station-host opens the demo plant with
# --start-line and the line peers play the line over its real channels.
#   line_run_test.sh torfresma|aplipack|serial BIN_DIR WORK_DIR
#
# Every line gets a good box (one production entry, one "Gerado Lote Entrada"
# row, its label at the demo printer port), the same box again (ERROR_0005),
# a pre-label that does not exist (ERROR_0004), a box too heavy (ERROR_0009)
# and a box of a concluded order item (ERROR_0016), each a row under that
# line. Torfresma: each reply as the vendor reads it, the good box's only after
# its label was written. Aplipack: "NO LEIDO" sent twice is one ERROR_0023.
# Serial: codes from reader-peer, weights from scale-peer, on pseudo-terminals.
set -euo pipefail
line_kind=$1 bin=$2 work=$3

fail() {
    echo "line_run_test ($line_kind): $*" >&2
    if [[ -f $work/host.log ]]; then
        echo "--- station-host output:" >&2
        cat "$work/host.log" >&2
    fi
    exit 1
}

rm -rf "$work" && mkdir -p "$work"
work=$(cd "$work" && pwd)
export XDG_DATA_HOME=$work/data QT_QPA_PLATFORM=offscreen ClientName=LINHA01
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp}
plant=$XDG_DATA_HOME/station/demo-plant.db
label=$XDG_DATA_HOME/station/etiqueta-demo.zpl
mkdir -p "$XDG_DATA_HOME/station"
"$bin/plantdb" create --demo "$plant" >/dev/null

# The values of a one-column query, one per line (header left out).
sql() { "$bin/plantdb" sql "$plant" "$1" | tail -n +2; }

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {
    local port
    for _ in $(seq 200); do
        port=$((20000 + (RANDOM * 32768 + RANDOM) % 40001))
        port_in_use "$port" || { echo "$port"; return; }
    done
    fail "no free port"
}

pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

last=$(sql "SELECT NVL(MAX(ID_PRODUCAO_AUTOMATICA), 0) FROM ZENIR_PCP.PRODUCAO_AUTOMATICA")

start_station() {
    "$bin/station-host" --non-modal --start-line "$1" >"$work/host.log" 2>&1 &
    host=$!
    pids+=("$host")
}

# The event rows of line $1 written since the start, "pre-label|message" per line.
rows() {
    sql "SELECT NVL(TO_CHAR(ID_PRE_ETIQUETA), '-') || '|' || MENSAGEM_ERRO
           FROM ZENIR_PCP.PRODUCAO_AUTOMATICA
          WHERE ID_PRODUCAO_AUTOMATICA > $last AND ID_LINHA_PRODUCAO = $1
          ORDER BY ID_PRODUCAO_AUTOMATICA"
}
wait_rows() {  # line count
    local deadline=$((SECONDS + 90))
    while ((SECONDS < deadline)); do
        [[ $(rows "$1" | wc -l) -ge $2 ]] && return
        kill -0 "$host" 2>/dev/null || fail "station-host ended"
        sleep 0.2
    done
    fail "expected $2 rows under line $1, got: $(rows "$1")"
}
entries_of() {
    sql "SELECT COUNT(*) FROM ZENIR_PCP.PRODUCAO_AUTOMATICA pa
          INNER JOIN ZENIR_PCP.LOTE_ENTRADA le ON le.ID_LOTE_ENTRADA = pa.ID_LOTE_ENTRADA
          WHERE pa.ID_PRE_ETIQUETA = $1 AND pa.MENSAGEM_ERRO = 'Gerado Lote Entrada'"
}
box_number_of() {
    sql "SELECT le.NUMERO_CAIXA FROM ZENIR_PCP.LOTE_ENTRADA le
          INNER JOIN ZENIR_PCP.PRODUCAO_AUTOMATICA pa ON pa.ID_LOTE_ENTRADA = le.ID_LOTE_ENTRADA
          WHERE pa.ID_PRE_ETIQUETA = $1 AND pa.MENSAGEM_ERRO = 'Gerado Lote Entrada'"
}

E0004="ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)"
E0005="ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)"
E0009="ERROR_0009: Peso acima do permitido"
E0016="ERROR_0016: Item já concluído!"
E0023="ERROR_0023: Não leitura de pré-etiqueta na Aplipack"

case $line_kind in
torfresma)
    id=3 good=43
    port=$(free_port)
    sql "UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = $port,
                HOST_AUTOMATIZACAO = '127.0.0.1' WHERE ID_LINHA_PRODUCAO = 3" >/dev/null
    start_station 3
    for _ in $(seq 300); do port_in_use "$port" && break; sleep 0.1; done
    port_in_use "$port" || fail "the line does not listen on $port"
    vendor() { "$bin/torfresma-peer" --port "$port" --wait 30000 "$1"; }
    out=$(vendor 0001001010000000043R1004%20000g)
    [[ $out == "resposta: 200: Transação OK" ]] || fail "good box: $out"
    # The reply came after the label job: the label is at the port already.
    number=$(box_number_of 43)
    [[ -n $number ]] || fail "no entry for pre-label 43"
    grep -q "$number" "$label" || fail "label of box $number not at $label when the line was told"
    # (The same message twice in a row is the vendor repeating itself: one box.)
    expect=("0001001010000099999R1004%20000g|resposta: 400: $E0004"
            "0001001010000000043R1004%20000g|resposta: 400: $E0005"
            "0001001010000000048R1004%40000g|resposta: 400: $E0009"
            "0001001040000000053R1004%20000g|resposta: 400: $E0016"
            "0001001010000099998R1004%20000g|resposta: 400: $E0004")
    for e in "${expect[@]}"; do
        out=$(vendor "${e%%|*}")
        [[ $out == "${e#*|}" ]] || fail "${e%%|*}: got '$out', want '${e#*|}'"
    done
    want=("43|Gerado Lote Entrada" "-|$E0004" "43|$E0005" "48|$E0009" "53|$E0016" "-|$E0004")
    ;;
aplipack)
    id=2 good=42
    # Positions 3-9 the alphanumeric id, 11-16 the product, 21-25 kilograms.
    "$bin/aplipack-peer" --listen 0 --delay 1000 --interval 1500 \
        "ABA000042X100101004 20.00" "NO LEIDO" "NO LEIDO" "ABA000042X100101004 20.00" \
        "ABA999999X100101004 20.00" "ABA000047X100101004 40.00" "ABA000052X100104004 20.00" \
        "ABA999998X100101004 20.00" \
        >"$work/aplipack.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do grep -q "listening on" "$work/aplipack.log" && break; sleep 0.1; done
    port=$(sed -n 's/^listening on //p' "$work/aplipack.log")
    [[ -n $port ]] || fail "aplipack-peer did not listen"
    sql "UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = $port
          WHERE ID_LINHA_PRODUCAO = 2" >/dev/null
    start_station 2
    want=("42|Gerado Lote Entrada" "-|$E0023" "42|$E0005" "-|$E0004" "47|$E0009" "52|$E0016"
          "-|$E0004")
    ;;
serial)
    id=1 good=41
    export STATION_SERIAL_PORTS="COM1=$work/COM1;COM3=$work/COM3"
    sql "UPDATE ZENIR_PCP.LINHA_PRODUCAO SET TIMEOUT_PESAGEM = 500
          WHERE ID_LINHA_PRODUCAO = 1" >/dev/null
    scale() {
        "$bin/scale-peer" --pty "$work/COM3" --layout raw --interval 20 "\\x020 00${1}0000000\\r" \
            >>"$work/scale.log" 2>&1 &
        scale_pid=$!
        pids+=("$scale_pid")
        for _ in $(seq 100); do [[ -e $work/COM3 ]] && return; sleep 0.1; done
        fail "scale-peer made no terminal"
    }
    scale 2000  # 20.000 kg
    # The reader stays on its terminal for the whole run: one code every 5 s.
    "$bin/reader-peer" --pty "$work/COM1" --stop '\r' --delay 6000 --interval 5000 \
        0001001010000000041R1004% 0001001010000000041R1004% 0001001010000099999R1004% \
        0001001040000000046R1004% 0001001010000000051R1004% 0001001010000099998R1004% \
        >"$work/reader.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [[ -e $work/COM1 ]] && break; sleep 0.1; done
    start_station 1
    wait_rows 1 1
    # Line 1 prints error labels to the same port: its label is looked at now.
    number=$(box_number_of 41)
    [[ -n $number ]] || fail "no entry for pre-label 41"
    grep -q "$number" "$label" || fail "label of box $number not at $label"
    wait_rows 1 4
    # Before the last code the scale shows 40 kg: another scale on the same
    # terminal name, which the station opens again.
    kill "$scale_pid"
    while [[ -e $work/COM3 ]]; do sleep 0.1; done
    scale 4000
    want=("41|Gerado Lote Entrada" "41|$E0005" "-|$E0004" "46|$E0016" "51|$E0009" "-|$E0004")
    ;;
*)
    fail "unknown line kind"
    ;;
esac

# Each run ends with a box of an unknown pre-label: its row comes after any
# row the boxes before it could add, so the rows are compared once it is there.
wait_rows "$id" "${#want[@]}"
mapfile -t got < <(rows "$id")
[[ ${#got[@]} -eq ${#want[@]} ]] || fail "rows under line $id: $(printf '\n  %s' "${got[@]}")"
for i in "${!want[@]}"; do
    [[ ${got[$i]} == "${want[$i]}" ]] || fail "row $i under line $id: '${got[$i]}', want '${want[$i]}'"
done
[[ $(entries_of "$good") == 1 ]] || fail "pre-label $good has $(entries_of "$good") entries"
if [[ $line_kind == aplipack ]]; then
    number=$(box_number_of "$good")
    grep -q "$number" "$label" || fail "label of box $number not at $label"
fi
echo "line_run_test: $line_kind passed"
