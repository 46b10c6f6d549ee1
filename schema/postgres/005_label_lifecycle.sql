-- The label's state kept with the box. A row is written in the box's own
-- transaction and deleted once the printer took the label; what is left are
-- the boxes in stock without their label, per station, oldest first. MOTIVO
-- holds the last failure's reason as the operator reads it; ETIQUETA the
-- label record as its first print was handed it, so that a later print is
-- the original label, also after the station was restarted.
CREATE TABLE IF NOT EXISTS zenir_pcp.etiqueta_pendente (
  id_lote_entrada numeric PRIMARY KEY,
  id_producao_automatica numeric,
  id_linha_producao numeric,
  numero_caixa text,
  estacao text NOT NULL,
  data_criacao timestamp(0) NOT NULL,
  motivo text,
  etiqueta text,
  tentativas numeric DEFAULT 0 NOT NULL
);
CREATE INDEX IF NOT EXISTS ix_etiqueta_pendente_estacao ON zenir_pcp.etiqueta_pendente (estacao, data_criacao);
-- The reasons an operator may give for printing a box's label again.
CREATE TABLE IF NOT EXISTS zenir_pcp.motivo_segunda_via (
  id_motivo_segunda_via numeric PRIMARY KEY,
  descricao text NOT NULL,
  ativo numeric DEFAULT 1 NOT NULL
);
CREATE INDEX IF NOT EXISTS ix_segunda_via_lote ON zenir_pcp.segunda_via (id_lote_entrada);
