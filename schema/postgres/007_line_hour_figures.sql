-- A line's day figures kept as its rows are written, so that the line panel
-- reads a day from a few hundred rows instead of every box: per line and hour
-- (hora, the hour's first moment) the accepted boxes by product, registered
-- weight and real weight (-1: none kept), and the refused boxes by code (the
-- message's first ten characters). Accepted: a "Gerado Lote Entrada..." event
-- row whose entry exists and is not cancelled; refused: an "ERROR..." row;
-- rows without a line count for none. The triggers below keep both tables
-- equal to what the event rows and entries say, whoever writes them: a row is
-- taken off with the values it was counted with and counted again with its
-- new ones, and a line's hour loses the keys whose count falls to zero.
CREATE TABLE IF NOT EXISTS zenir_pcp.linha_hora_aceitas (
  id_linha_producao numeric NOT NULL,
  hora timestamp(0) NOT NULL,
  sequencial_produto numeric NOT NULL,
  peso numeric NOT NULL,
  peso_real numeric NOT NULL,
  caixas numeric NOT NULL,
  PRIMARY KEY (id_linha_producao, hora, sequencial_produto, peso, peso_real)
);
CREATE TABLE IF NOT EXISTS zenir_pcp.linha_hora_recusas (
  id_linha_producao numeric NOT NULL,
  hora timestamp(0) NOT NULL,
  codigo text NOT NULL,
  caixas numeric NOT NULL,
  PRIMARY KEY (id_linha_producao, hora, codigo)
);
-- Each order item's boxes and kilograms made (its entries not cancelled, all
-- days), kept by the same trigger on the entries.
CREATE TABLE IF NOT EXISTS zenir_pcp.item_tabela_pcp_feito (
  id_item_tabela_pcp numeric PRIMARY KEY,
  caixas numeric NOT NULL,
  peso numeric NOT NULL
);
-- An entry's event rows, for the triggers on the entries (and a box's cancel).
CREATE INDEX IF NOT EXISTS ix_producao_automatica_lote ON zenir_pcp.producao_automatica (id_lote_entrada) WHERE id_lote_entrada IS NOT NULL;

-- The rows already there (run again over a plant that has them: counted afresh).
DELETE FROM zenir_pcp.linha_hora_aceitas;
DELETE FROM zenir_pcp.linha_hora_recusas;
DELETE FROM zenir_pcp.item_tabela_pcp_feito;
INSERT INTO zenir_pcp.item_tabela_pcp_feito (id_item_tabela_pcp, caixas, peso)
SELECT id_item_tabela_pcp, COUNT(*), COALESCE(SUM(peso), 0)
  FROM zenir_pcp.lote_entrada
 WHERE id_item_tabela_pcp IS NOT NULL AND COALESCE(cancelado, 0) = 0
 GROUP BY id_item_tabela_pcp;
INSERT INTO zenir_pcp.linha_hora_aceitas
       (id_linha_producao, hora, sequencial_produto, peso, peso_real, caixas)
SELECT pa.id_linha_producao, date_trunc('hour', pa.data_criacao),
       COALESCE(le.sequencial_produto, 0), COALESCE(le.peso, 0),
       COALESCE(le.peso_padrao_real, -1), COUNT(*)
  FROM zenir_pcp.producao_automatica pa
  JOIN zenir_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada
 WHERE pa.id_linha_producao IS NOT NULL AND pa.mensagem_erro LIKE 'Gerado Lote Entrada%'
   AND COALESCE(le.cancelado, 0) = 0
 GROUP BY 1, 2, 3, 4, 5;
INSERT INTO zenir_pcp.linha_hora_recusas (id_linha_producao, hora, codigo, caixas)
SELECT pa.id_linha_producao, date_trunc('hour', pa.data_criacao),
       substr(pa.mensagem_erro, 1, 10), COUNT(*)
  FROM zenir_pcp.producao_automatica pa
 WHERE pa.id_linha_producao IS NOT NULL AND pa.mensagem_erro LIKE 'ERROR%'
 GROUP BY 1, 2, 3;

-- The two functions below plan their statements on every call: a plan kept
-- from a session's first boxes, when the tables were nearly empty, would
-- read a whole table for each box once they have grown.
-- Adds `sinal` (1 or -1) boxes for one event row, with its entry as it is now.
-- The entry is locked for share first: an entry cancelled by another
-- transaction at the same moment is then either seen cancelled here or finds
-- this row when its own count is taken off.
CREATE OR REPLACE FUNCTION zenir_pcp.linha_hora_conta_evento(
    p_linha numeric, p_criacao timestamp, p_mensagem text, p_lote numeric, p_sinal numeric)
RETURNS void LANGUAGE plpgsql SET plan_cache_mode = force_custom_plan AS $$
DECLARE
  v_hora timestamp := date_trunc('hour', p_criacao);
BEGIN
  IF p_linha IS NULL THEN
    RETURN;
  END IF;
  IF p_mensagem LIKE 'Gerado Lote Entrada%' AND p_lote IS NOT NULL THEN
    PERFORM 1 FROM zenir_pcp.lote_entrada WHERE id_lote_entrada = p_lote FOR SHARE;
    INSERT INTO zenir_pcp.linha_hora_aceitas AS a
           (id_linha_producao, hora, sequencial_produto, peso, peso_real, caixas)
    SELECT p_linha, v_hora, COALESCE(le.sequencial_produto, 0), COALESCE(le.peso, 0),
           COALESCE(le.peso_padrao_real, -1), p_sinal
      FROM zenir_pcp.lote_entrada le
     WHERE le.id_lote_entrada = p_lote AND COALESCE(le.cancelado, 0) = 0
    ON CONFLICT (id_linha_producao, hora, sequencial_produto, peso, peso_real)
    DO UPDATE SET caixas = a.caixas + EXCLUDED.caixas;
    IF p_sinal < 0 THEN
      DELETE FROM zenir_pcp.linha_hora_aceitas
       WHERE id_linha_producao = p_linha AND hora = v_hora AND caixas = 0;
    END IF;
  ELSIF p_mensagem LIKE 'ERROR%' THEN
    INSERT INTO zenir_pcp.linha_hora_recusas AS r (id_linha_producao, hora, codigo, caixas)
    VALUES (p_linha, v_hora, substr(p_mensagem, 1, 10), p_sinal)
    ON CONFLICT (id_linha_producao, hora, codigo) DO UPDATE SET caixas = r.caixas + EXCLUDED.caixas;
    IF p_sinal < 0 THEN
      DELETE FROM zenir_pcp.linha_hora_recusas
       WHERE id_linha_producao = p_linha AND hora = v_hora AND caixas = 0;
    END IF;
  END IF;
END
$$;

-- Adds `sinal` boxes for each accepted event row of an entry with the given
-- values (nothing for a cancelled entry). The message is compared with
-- starts_with rather than LIKE so that the rows are found by their entry: a
-- LIKE would also fit the index of accepted rows by pre-label, which the
-- planner takes over the entry's index while the table has no statistics.
CREATE OR REPLACE FUNCTION zenir_pcp.linha_hora_conta_entrada(
    p_lote numeric, p_produto numeric, p_peso numeric, p_peso_real numeric,
    p_cancelado numeric, p_sinal numeric)
RETURNS void LANGUAGE plpgsql SET plan_cache_mode = force_custom_plan AS $$
BEGIN
  IF p_lote IS NULL OR COALESCE(p_cancelado, 0) <> 0 THEN
    RETURN;
  END IF;
  INSERT INTO zenir_pcp.linha_hora_aceitas AS a
         (id_linha_producao, hora, sequencial_produto, peso, peso_real, caixas)
  SELECT pa.id_linha_producao, date_trunc('hour', pa.data_criacao), COALESCE(p_produto, 0),
         COALESCE(p_peso, 0), COALESCE(p_peso_real, -1), p_sinal * COUNT(*)
    FROM zenir_pcp.producao_automatica pa
   WHERE pa.id_lote_entrada = p_lote AND pa.id_linha_producao IS NOT NULL
     AND starts_with(pa.mensagem_erro, 'Gerado Lote Entrada')
   GROUP BY 1, 2
  ON CONFLICT (id_linha_producao, hora, sequencial_produto, peso, peso_real)
  DO UPDATE SET caixas = a.caixas + EXCLUDED.caixas;
  IF p_sinal < 0 THEN
    DELETE FROM zenir_pcp.linha_hora_aceitas a
     USING zenir_pcp.producao_automatica pa
     WHERE pa.id_lote_entrada = p_lote AND a.id_linha_producao = pa.id_linha_producao
       AND a.hora = date_trunc('hour', pa.data_criacao) AND a.caixas = 0;
  END IF;
END
$$;

CREATE OR REPLACE FUNCTION zenir_pcp.tg_linha_hora_evento() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP IN ('UPDATE', 'DELETE') THEN
    PERFORM zenir_pcp.linha_hora_conta_evento(OLD.id_linha_producao, OLD.data_criacao,
                                              OLD.mensagem_erro, OLD.id_lote_entrada, -1);
  END IF;
  IF TG_OP IN ('INSERT', 'UPDATE') THEN
    PERFORM zenir_pcp.linha_hora_conta_evento(NEW.id_linha_producao, NEW.data_criacao,
                                              NEW.mensagem_erro, NEW.id_lote_entrada, 1);
  END IF;
  RETURN NULL;
END
$$;

-- Adds `sinal` boxes of `peso` kg to an order item's made (nothing without
-- an item or for a cancelled entry).
CREATE OR REPLACE FUNCTION zenir_pcp.item_feito_conta(
    p_item numeric, p_peso numeric, p_cancelado numeric, p_sinal numeric)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF p_item IS NULL OR COALESCE(p_cancelado, 0) <> 0 THEN
    RETURN;
  END IF;
  INSERT INTO zenir_pcp.item_tabela_pcp_feito AS i (id_item_tabela_pcp, caixas, peso)
  VALUES (p_item, p_sinal, p_sinal * COALESCE(p_peso, 0))
  ON CONFLICT (id_item_tabela_pcp)
  DO UPDATE SET caixas = i.caixas + EXCLUDED.caixas, peso = i.peso + EXCLUDED.peso;
END
$$;

CREATE OR REPLACE FUNCTION zenir_pcp.tg_linha_hora_entrada() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP IN ('UPDATE', 'DELETE') THEN
    PERFORM zenir_pcp.linha_hora_conta_entrada(OLD.id_lote_entrada, OLD.sequencial_produto,
                                               OLD.peso, OLD.peso_padrao_real, OLD.cancelado, -1);
    PERFORM zenir_pcp.item_feito_conta(OLD.id_item_tabela_pcp, OLD.peso, OLD.cancelado, -1);
  END IF;
  IF TG_OP IN ('INSERT', 'UPDATE') THEN
    PERFORM zenir_pcp.linha_hora_conta_entrada(NEW.id_lote_entrada, NEW.sequencial_produto,
                                               NEW.peso, NEW.peso_padrao_real, NEW.cancelado, 1);
    PERFORM zenir_pcp.item_feito_conta(NEW.id_item_tabela_pcp, NEW.peso, NEW.cancelado, 1);
  END IF;
  RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS tg_linha_hora_evento ON zenir_pcp.producao_automatica;
CREATE TRIGGER tg_linha_hora_evento
  AFTER INSERT OR DELETE OR UPDATE OF id_linha_producao, id_lote_entrada, data_criacao, mensagem_erro
  ON zenir_pcp.producao_automatica
  FOR EACH ROW EXECUTE FUNCTION zenir_pcp.tg_linha_hora_evento();
DROP TRIGGER IF EXISTS tg_linha_hora_entrada ON zenir_pcp.lote_entrada;
CREATE TRIGGER tg_linha_hora_entrada
  AFTER INSERT OR DELETE OR UPDATE OF id_lote_entrada, cancelado, peso, sequencial_produto, peso_padrao_real,
                                      id_item_tabela_pcp
  ON zenir_pcp.lote_entrada
  FOR EACH ROW EXECUTE FUNCTION zenir_pcp.tg_linha_hora_entrada();
