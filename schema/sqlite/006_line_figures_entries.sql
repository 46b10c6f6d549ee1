-- A line's day figures read the entries from indexes alone: an accepted
-- box's entry by its id (cancelled or not, net weight, product, real weight
-- of a standard-weight box), and an order item's boxes and kilograms made.
CREATE INDEX IF NOT EXISTS ZENIR_PCP__IX_LOTE_ENTRADA_NUMEROS ON ZENIR_PCP__LOTE_ENTRADA (ID_LOTE_ENTRADA, CANCELADO, PESO, SEQUENCIAL_PRODUTO, PESO_PADRAO_REAL);
CREATE INDEX IF NOT EXISTS ZENIR_PCP__IX_LOTE_ENTRADA_ITEM_FEITO ON ZENIR_PCP__LOTE_ENTRADA (ID_ITEM_TABELA_PCP, CANCELADO, PESO);
