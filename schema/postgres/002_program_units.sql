-- Program units of the plant database (PostgreSQL), views and triggers.
-- A package unit PKG.UNIT of schema S is the function s.pkg__unit; procedures
-- return void. Per-session state (current company, NLS settings, package
-- variables) lives in session settings written with set_config(..., false).
-- What each unit does is described in schema/README.md.

-- Companies the session's database user may work with.
CREATE VIEW zenir.empresas_permitidas AS
  SELECT codigo_empresa FROM zenir.usuario_empresa
   WHERE upper(usuario) = upper(session_user::text);

CREATE FUNCTION zenir.pkg_zenir__get_empresa() RETURNS numeric
LANGUAGE sql STABLE AS $$
  SELECT nullif(current_setting('zenir.empresa', true), '')::numeric
$$;

CREATE FUNCTION zenir.pkg_zenir__set_empresa(p_empresa numeric) RETURNS void
LANGUAGE sql AS $$
  SELECT set_config('zenir.empresa', coalesce(p_empresa::text, ''), false);
  SELECT NULL::void
$$;

CREATE FUNCTION zenir.set_nls_parameters() RETURNS void
LANGUAGE sql AS $$
  SELECT set_config('zenir.nls_language', 'BRAZILIAN PORTUGUESE', false);
  SELECT set_config('zenir.nls_date_format', 'DD/MM/YYYY', false);
  SELECT set_config('zenir.nls_numeric_characters', ',.', false);
  SELECT NULL::void
$$;

-- The operator's wording of a technical message: the wording whose fragment
-- occurs in the message (the longest such fragment wins); an unknown message
-- comes back unchanged.
CREATE FUNCTION zenir.pkg_erro__mensagem_erro(p_mensagem text) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT coalesce(
    (SELECT e.mensagem FROM zenir.erro_mensagem e
      WHERE strpos(upper(p_mensagem), upper(e.trecho)) > 0
      ORDER BY length(e.trecho) DESC, e.id_erro_mensagem
      LIMIT 1),
    p_mensagem)
$$;

-- Accounting inconsistencies found by the session, kept in the session until cleared.
CREATE FUNCTION zenir_fis.pkg_inconsistencia_contabil__registra_inconsistencia(
    p_codigo_empresa numeric, p_data timestamp, p_chave text, p_especie text,
    p_documento text, p_descricao_erro text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  atual jsonb := coalesce(nullif(current_setting('zenir_fis.inconsistencias', true), '')::jsonb, '[]'::jsonb);
BEGIN
  atual := atual || jsonb_build_array(jsonb_build_object(
    'codigo_empresa', p_codigo_empresa, 'data', p_data, 'chave', p_chave,
    'especie', p_especie, 'documento', p_documento, 'descricao_erro', p_descricao_erro));
  PERFORM set_config('zenir_fis.inconsistencias', atual::text, false);
END
$$;

CREATE FUNCTION zenir_fis.pkg_inconsistencia_contabil__grava_inconsistencia() RETURNS void
LANGUAGE sql AS $$
  INSERT INTO zenir_fis.inconsistencia_contabilizacao
         (codigo_empresa, data, chave, especie, documento, descricao_erro)
  SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
    FROM jsonb_to_recordset(coalesce(nullif(current_setting('zenir_fis.inconsistencias', true), '')::jsonb,
                                     '[]'::jsonb))
      AS i(codigo_empresa numeric, data timestamp(0), chave text, especie text,
           documento text, descricao_erro text);
  SELECT NULL::void
$$;

CREATE FUNCTION zenir_fis.pkg_inconsistencia_contabil__zera_inconsistencia() RETURNS void
LANGUAGE sql AS $$
  SELECT set_config('zenir_fis.inconsistencias', '', false);
  SELECT NULL::void
$$;

CREATE FUNCTION zenir_ven.pkg_layout_exp__setar_data_utilizacao(p_id_layout_exp numeric) RETURNS void
LANGUAGE sql AS $$
  UPDATE zenir_ven.layout_exp
     SET data_ultima_utilizacao = localtimestamp(0),
         qtde_utilizacoes = coalesce(qtde_utilizacoes, 0) + 1
   WHERE id_layout_exp = p_id_layout_exp;
  SELECT NULL::void
$$;

-- 1 when the order may be produced now: it has no shift, or the server's time
-- of day lies in its shift (a shift may run past midnight); 0 otherwise.
CREATE FUNCTION zenir_pcp.pkg_linha_producao__visualizaopturno(
    p_id_tabela_pcp numeric, p_id_linha_producao numeric, p_modo text) RETURNS numeric
LANGUAGE plpgsql STABLE AS $$
DECLARE
  inicio text;
  fim text;
  agora text := to_char(localtimestamp, 'HH24:MI');
BEGIN
  SELECT t.hora_inicio, t.hora_fim INTO inicio, fim
    FROM zenir_pcp.tabela_pcp o JOIN zenir_pcp.turno t ON t.id_turno = o.id_turno
   WHERE o.id_tabela_pcp = p_id_tabela_pcp;
  IF NOT FOUND THEN
    RETURN 1;
  END IF;
  IF inicio <= fim THEN
    RETURN CASE WHEN agora >= inicio AND agora < fim THEN 1 ELSE 0 END;
  END IF;
  RETURN CASE WHEN agora >= inicio OR agora < fim THEN 1 ELSE 0 END;
END
$$;

-- Weight of a box of the product: the net weight plus the packaging (the
-- order's tare when above 0, else the packaging's weight times the number of
-- packages) plus the per-piece tare times the pieces. With net weight 0 it is
-- the box's whole tare.
CREATE FUNCTION zenir_ven.peso_bruto_produto(
    p_sequencial_produto numeric, p_peso_liquido numeric, p_pecas numeric,
    p_embalagens numeric, p_tara_ordem numeric) RETURNS numeric
LANGUAGE sql STABLE AS $$
  SELECT round(coalesce(p_peso_liquido, 0)
         + CASE WHEN coalesce(p_tara_ordem, 0) > 0 THEN p_tara_ordem
                ELSE coalesce(e.peso_embalagem, 0) * coalesce(p_embalagens, 1) END
         + coalesce(p.tara_peca, 0) * coalesce(p_pecas, 0), 3)
    FROM zenir_ven.produto p LEFT JOIN zenir_ven.embalagem e ON e.id_embalagem = p.id_embalagem
   WHERE p.sequencial_produto = p_sequencial_produto
$$;

-- Label text of a separation lot: "L", the lot's day as DDMMYY, "-", its number in three digits.
CREATE FUNCTION zenir_pcp.pkg_lote_separacao__etiqueta_lote(p_id_lote_separacao numeric) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT 'L' || to_char(data_lote, 'DDMMYY') || '-' || lpad(sequencia_lote::bigint::text, 3, '0')
    FROM zenir_pcp.lote_separacao WHERE id_lote_separacao = p_id_lote_separacao
$$;

-- State of an order from its latest history row.
CREATE FUNCTION zenir_pcp.pkg_historico_horas_tabela_pcp__situacao_tabela_pcp(p_id_tabela_pcp numeric) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT coalesce(
    (SELECT CASE h.situacao WHEN 'S' THEN 'Iniciada' WHEN 'A' THEN 'Iniciada'
                            WHEN 'P' THEN 'Pausada' WHEN 'F' THEN 'Finalizada' ELSE 'Não Iniciada' END
       FROM zenir_pcp.historico_horas_tabela_pcp h
      WHERE h.id_tabela_pcp = p_id_tabela_pcp
      ORDER BY h.data_hora DESC, h.id_historico_horas_tabela_pcp DESC
      LIMIT 1),
    'Não Iniciada')
$$;

CREATE FUNCTION zenir_pcp.pkg_parametro_balanca_item__setar_porta_serial_balanca(
    p_id_parametro_balanca_item numeric, p_porta text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  UPDATE zenir_pcp.parametro_balanca_item SET porta = p_porta
   WHERE id_parametro_balanca_item = p_id_parametro_balanca_item;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'item de balança % não cadastrado', p_id_parametro_balanca_item;
  END IF;
END
$$;

CREATE FUNCTION zenir_pcp.pkg_conta_corrente_lote__incluir(
    p_id_lote_entrada numeric, p_id_item_nota_fiscal numeric, p_id_item_requisicao numeric,
    p_id_pallet numeric, p_id_carga numeric, p_id_ordem_venda numeric,
    p_sequencial_produto numeric, p_codigo_almoxarifado numeric, p_numero_caixa text,
    p_data_producao timestamp, p_peso numeric, p_id_lote_origem numeric,
    p_tipo_movimento numeric, p_especie_movimento text, p_observacao text,
    p_entrada_saida text, p_quantidade numeric) RETURNS void
LANGUAGE sql AS $$
  INSERT INTO zenir_pcp.conta_corrente_lote
         (id_conta_corrente_lote, id_lote_entrada, id_item_nota_fiscal, id_item_requisicao,
          id_pallet, id_carga, id_ordem_venda, sequencial_produto, codigo_almoxarifado,
          numero_caixa, data_producao, peso, id_lote_origem, tipo_movimento, especie_movimento,
          observacao, entrada_saida, quantidade, usuario_criacao, data_criacao)
  VALUES (nextval('zenir_pcp.sq_conta_corrente_lote'), p_id_lote_entrada, p_id_item_nota_fiscal,
          p_id_item_requisicao, p_id_pallet, p_id_carga, p_id_ordem_venda, p_sequencial_produto,
          p_codigo_almoxarifado, p_numero_caixa, p_data_producao, p_peso, p_id_lote_origem,
          p_tipo_movimento, p_especie_movimento, p_observacao, p_entrada_saida, p_quantidade,
          upper(session_user::text), localtimestamp(0));
  SELECT NULL::void
$$;

-- Package variables of PKG_LOTE_ENTRADA: while v_cancelando_impressao is 1, a
-- deleted production entry is recorded as a print cancellation with
-- v_motivo_nao_impressao as its motive.
CREATE FUNCTION zenir_pcp.pkg_lote_entrada__set_cancelando_impressao(p_valor numeric) RETURNS void
LANGUAGE sql AS $$
  SELECT set_config('zenir_pcp.v_cancelando_impressao', coalesce(p_valor::text, ''), false);
  SELECT NULL::void
$$;

CREATE FUNCTION zenir_pcp.pkg_lote_entrada__get_cancelando_impressao() RETURNS numeric
LANGUAGE sql STABLE AS $$
  SELECT coalesce(nullif(current_setting('zenir_pcp.v_cancelando_impressao', true), '')::numeric, 0)
$$;

CREATE FUNCTION zenir_pcp.pkg_lote_entrada__set_motivo_nao_impressao(p_motivo text) RETURNS void
LANGUAGE sql AS $$
  SELECT set_config('zenir_pcp.v_motivo_nao_impressao', coalesce(p_motivo, ''), false);
  SELECT NULL::void
$$;

CREATE FUNCTION zenir_pcp.pkg_lote_entrada__get_motivo_nao_impressao() RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT nullif(current_setting('zenir_pcp.v_motivo_nao_impressao', true), '')
$$;

-- The whole cancellation: flag on, delete the entry, flag off (also on failure).
CREATE FUNCTION zenir_pcp.pkg_lote_entrada__cancelar_impressao(p_id_lote_entrada numeric, p_motivo text)
RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM zenir_pcp.pkg_lote_entrada__set_cancelando_impressao(1);
  PERFORM zenir_pcp.pkg_lote_entrada__set_motivo_nao_impressao(p_motivo);
  BEGIN
    DELETE FROM zenir_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada;
  EXCEPTION WHEN OTHERS THEN
    PERFORM zenir_pcp.pkg_lote_entrada__set_cancelando_impressao(0);
    RAISE;
  END;
  PERFORM zenir_pcp.pkg_lote_entrada__set_cancelando_impressao(0);
END
$$;

CREATE FUNCTION zenir_pcp.tg_lote_entrada_cancelado() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF zenir_pcp.pkg_lote_entrada__get_cancelando_impressao() = 1 THEN
    INSERT INTO zenir_pcp.lote_entrada_cancelado
           (id_lote_entrada, numero_caixa, sequencial_produto, peso, id_tabela_pcp,
            id_item_tabela_pcp, nome_terminal, motivo, usuario, data_cancelamento)
    VALUES (OLD.id_lote_entrada, OLD.numero_caixa, OLD.sequencial_produto, OLD.peso,
            OLD.id_tabela_pcp, OLD.id_item_tabela_pcp, OLD.nome_terminal,
            zenir_pcp.pkg_lote_entrada__get_motivo_nao_impressao(),
            upper(session_user::text), localtimestamp(0));
  END IF;
  RETURN OLD;
END
$$;

CREATE TRIGGER tg_lote_entrada_cancelado AFTER DELETE ON zenir_pcp.lote_entrada
  FOR EACH ROW EXECUTE FUNCTION zenir_pcp.tg_lote_entrada_cancelado();
