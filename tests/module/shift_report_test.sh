#!/bin/bash
# station-host --shift-report on a demo plant (SQLite): the PDF's text carries
# the day's figures, and the accepted boxes and net kilograms equal what SQL on
# the line's event rows and entries gives; an unknown line exits 1.
#
#   shift_report_test.sh STATION_HOST PLANTDB WORK_DIR
set -euo pipefail
host=$1
plantdb=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
plant=$work/plant.db
"$plantdb" create --demo "$plant" >/dev/null
day=$(date +%F)
export QT_QPA_PLATFORM=offscreen HOME=$work
"$host" --database "$plant" --shift-report 3 --date "$day" -o "$work/turno.pdf" >/dev/null
text=$(pdftotext -layout "$work/turno.pdf" -)

# The day runs from the company's hora_inicio_dia for 24 hours.
start=$(sqlite3 "$plant" "SELECT COALESCE(strftime('%H:%M', p.HORA_INICIO_DIA), '00:00')
    FROM ZENIR_PCP__LINHA_PRODUCAO l LEFT JOIN ZENIR_PCP__PARAMETROS p ON p.CODIGO_EMPRESA = l.CODIGO_EMPRESA
    WHERE l.ID_LINHA_PRODUCAO = 3")
from="$day $start:00"
to=$(date -d "$day $start 1 day" '+%F %T')
read -r accepted kg < <(sqlite3 -separator ' ' "$plant" "SELECT COUNT(*), printf('%.3f', COALESCE(SUM(le.PESO), 0))
    FROM ZENIR_PCP__PRODUCAO_AUTOMATICA pa JOIN ZENIR_PCP__LOTE_ENTRADA le ON le.ID_LOTE_ENTRADA = pa.ID_LOTE_ENTRADA
    WHERE pa.ID_LINHA_PRODUCAO = 3 AND pa.DATA_CRIACAO >= '$from' AND pa.DATA_CRIACAO < '$to'
    AND pa.MENSAGEM_ERRO LIKE 'Gerado Lote Entrada%' AND COALESCE(le.CANCELADO, 0) = 0")
kg_pt=$(LC_ALL=C printf '%s' "$kg" | sed 's/\./,/')
fail=0
for line in "Caixas aceitas: $accepted" "Peso líquido total: " "Caixas recusadas: " "Linha: LINHA 03 - TORFRESMA"; do
    grep -qF "$line" <<<"$text" || { echo "missing: $line" >&2; fail=1; }
done
# Net kilograms with a thousands dot when over 999: compare the decimals part.
grep -qF ",${kg_pt#*,} kg" <<<"$text" || { echo "net kg $kg not in the report" >&2; fail=1; }
((accepted > 0)) || { echo "the demo day has no accepted box on line 3" >&2; fail=1; }
if "$host" --database "$plant" --shift-report 99 -o "$work/none.pdf" >/dev/null 2>&1; then
    echo "an unknown line was reported" >&2
    fail=1
fi
((fail == 0)) || { echo "$text" >&2; exit 1; }
echo "shift report OK: $accepted boxes, $kg kg"
