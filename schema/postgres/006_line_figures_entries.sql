-- A line's day figures read the entries from indexes alone: an accepted
-- box's entry by its id (cancelled or not, net weight, product, real weight
-- of a standard-weight box), and an order item's boxes and kilograms made.
CREATE INDEX IF NOT EXISTS ix_lote_entrada_numeros ON zenir_pcp.lote_entrada (id_lote_entrada) INCLUDE (cancelado, peso, sequencial_produto, peso_padrao_real);
CREATE INDEX IF NOT EXISTS ix_lote_entrada_item_feito ON zenir_pcp.lote_entrada (id_item_tabela_pcp) INCLUDE (cancelado, peso);
