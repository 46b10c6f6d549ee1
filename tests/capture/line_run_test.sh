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

# The TCP port station-host listens on once its line runs (the line set to
# port 0: the system chose it). A listening socket tells no one outside the
# process, so ss is asked again, spaced, until it shows; 60 s only a hang reaches.
station_listening_port() {
    local port i
    for ((i = 0; i < 600; i++)); do
        port=$(ss -Hltnp | awk -v owner="pid=$host," 'index($0, owner) {n = split($4, a, ":"); print a[n]}')
        if [[ -n $port ]]; then
            [[ $port =~ ^[0-9]+$ ]] || fail "station-host listens on more than one port: $port"
            echo "$port"
            return
        fi
        kill -0 "$host" 2>/dev/null || fail "station-host ended"
        sleep 0.1
    done
    fail "the line does not listen"
}

# Starts a peer (the command in "$2"...) logging to "$1". Its first line (the
# port it listens on, or where it linked its terminal) is read, into `first`,
# as the peer writes it, through a fifo; the rest goes on to the log. The
# peer's pid is in `peer`.
start_peer() {
    local log=$1 fifo out
    shift
    fifo=$(mktemp -u "$work/peer.XXXXXX")
    mkfifo "$fifo"
    "$@" >"$fifo" 2>>"$log" &
    peer=$!
    pids+=("$peer")
    exec {out}<"$fifo"
    rm -f "$fifo"
    if ! IFS= read -r -t 60 -u "$out" first; then
        exec {out}<&-
        fail "${1##*/} printed nothing within 60 s: $(cat "$log")"
    fi
    printf '%s\n' "$first" >>"$log"
    # Drained on, so the peer never blocks on a full pipe.
    cat <&"$out" >>"$log" 2>/dev/null &
    pids+=($!)
    exec {out}<&-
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
        # Another process's rows, and the database announces none: asked again, spaced.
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
    sql "UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = 0,
                HOST_AUTOMATIZACAO = '127.0.0.1' WHERE ID_LINHA_PRODUCAO = 3" >/dev/null
    start_station 3
    port=$(station_listening_port)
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
    start_peer "$work/aplipack.log" "$bin/aplipack-peer" --listen 0 --delay 1000 --interval 1500 \
        "ABA000042X100101004 20.00" "NO LEIDO" "NO LEIDO" "ABA000042X100101004 20.00" \
        "ABA999999X100101004 20.00" "ABA000047X100101004 40.00" "ABA000052X100104004 20.00" \
        "ABA999998X100101004 20.00"
    port=${first#listening on }
    [[ $port =~ ^[0-9]+$ ]] || fail "aplipack-peer did not listen: $first"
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
    scale() {  # the peer's first line is the terminal it linked
        start_peer "$work/scale.log" "$bin/scale-peer" --pty "$work/COM3" --layout raw \
            --interval 20 "\\x020 00${1}0000000\\r"
        scale_pid=$peer
        [[ -e $work/COM3 ]] || fail "scale-peer made no terminal: $first"
    }
    scale 2000  # 20.000 kg
    # The reader stays on its terminal for the whole run: one code every 5 s.
    start_peer "$work/reader.log" "$bin/reader-peer" --pty "$work/COM1" --stop '\r' \
        --delay 6000 --interval 5000 \
        0001001010000000041R1004% 0001001010000000041R1004% 0001001010000099999R1004% \
        0001001040000000046R1004% 0001001010000000051R1004% 0001001010000099998R1004%
    [[ -e $work/COM1 ]] || fail "reader-peer made no terminal: $first"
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
    wait "$scale_pid" || true
    # Its terminal went with it (the master side closed): the name leads nowhere now.
    [[ ! -e $work/COM3 ]] || fail "the first scale's terminal outlived it"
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
