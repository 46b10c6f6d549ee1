-- The label's state kept with the box. A row is written in the box's own
-- transaction and deleted once the printer took the label; what is left are
-- the boxes in stock without their label, per station, oldest first. MOTIVO
-- holds the last failure's reason as the operator reads it; ETIQUETA the
-- label record as its first print was handed it, so that a later print is
-- the original label, also after the station was restarted.
CREATE TABLE IF NOT EXISTS ZENIR_PCP__ETIQUETA_PENDENTE (
  ID_LOTE_ENTRADA NUMERIC PRIMARY KEY,
  ID_PRODUCAO_AUTOMATICA NUMERIC,
  ID_LINHA_PRODUCAO NUMERIC,
  NUMERO_CAIXA TEXT,
  ESTACAO TEXT NOT NULL,
  DATA_CRIACAO DATE NOT NULL,
  MOTIVO TEXT,
  ETIQUETA TEXT,
  TENTATIVAS NUMERIC DEFAULT 0 NOT NULL
);
CREATE INDEX IF NOT EXISTS ZENIR_PCP__IX_ETIQUETA_PENDENTE_ESTACAO ON ZENIR_PCP__ETIQUETA_PENDENTE (ESTACAO, DATA_CRIACAO);
-- The reasons an operator may give for printing a box's label again.
CREATE TABLE IF NOT EXISTS ZENIR_PCP__MOTIVO_SEGUNDA_VIA (
  ID_MOTIVO_SEGUNDA_VIA NUMERIC PRIMARY KEY,
  DESCRICAO TEXT NOT NULL,
  ATIVO NUMERIC DEFAULT 1 NOT NULL
);
CREATE INDEX IF NOT EXISTS ZENIR_PCP__IX_SEGUNDA_VIA_LOTE ON ZENIR_PCP__SEGUNDA_VIA (ID_LOTE_ENTRADA);
