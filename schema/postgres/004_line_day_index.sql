-- A line's day of event rows, read from the index alone: the line panel's
-- figures (counts by hour, refusals by code, the last accepted box) scan only
-- that line's rows of the day.
CREATE INDEX IF NOT EXISTS ix_producao_automatica_linha_dia ON zenir_pcp.producao_automatica (id_linha_producao, data_criacao, id_lote_entrada, mensagem_erro, id_producao_automatica);
