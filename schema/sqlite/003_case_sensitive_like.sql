-- LIKE tells upper from lower case on every connection of the station (as on
-- the server). The unique index on accepted event rows is rebuilt with GLOB,
-- which always does, so that the index means the same whichever program
-- opens the file.
DROP INDEX IF EXISTS ZENIR_PCP__UX_PRODUCAO_AUTOMATICA_CAIXA;
CREATE UNIQUE INDEX ZENIR_PCP__UX_PRODUCAO_AUTOMATICA_CAIXA ON ZENIR_PCP__PRODUCAO_AUTOMATICA (ID_PRE_ETIQUETA) WHERE ID_LOTE_ENTRADA IS NOT NULL AND MENSAGEM_ERRO GLOB 'Gerado Lote Entrada*';
