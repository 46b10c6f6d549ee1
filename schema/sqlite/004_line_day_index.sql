-- A line's day of event rows, read from the index alone: the line panel's
-- figures (counts by hour, refusals by code, the last accepted box) scan only
-- that line's rows of the day.
CREATE INDEX IF NOT EXISTS ZENIR_PCP__IX_PRODUCAO_AUTOMATICA_LINHA_DIA ON ZENIR_PCP__PRODUCAO_AUTOMATICA (ID_LINHA_PRODUCAO, DATA_CRIACAO, ID_LOTE_ENTRADA, MENSAGEM_ERRO, ID_PRODUCAO_AUTOMATICA);
