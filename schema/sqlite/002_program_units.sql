-- Views and triggers of the plant database (SQLite). The program units
-- themselves are C++ functions (schema/SqliteProgramUnits.cpp) registered on
-- every connection; the triggers below call them, so a connection that writes
-- these tables must be opened after registerPlantProgramUnits().

-- Companies the session's database user may work with.
CREATE VIEW ZENIR__EMPRESAS_PERMITIDAS AS
  SELECT CODIGO_EMPRESA FROM ZENIR__USUARIO_EMPRESA WHERE UPPER(USUARIO) = ORA_USER();

-- A key-table date arrives as the text "dd/mm/yyyy[ hh:mm:ss]"; store it as a date.
CREATE TRIGGER ZENIR__TG_CLAUSULA_IN_DATA AFTER INSERT ON ZENIR__CLAUSULA_IN
  WHEN NEW.DATA LIKE '__/__/____%'
BEGIN
  UPDATE ZENIR__CLAUSULA_IN
     SET DATA = ORA_TO_DATE(NEW.DATA, CASE WHEN LENGTH(NEW.DATA) > 10
                                           THEN 'DD/MM/YYYY HH24:MI:SS' ELSE 'DD/MM/YYYY' END)
   WHERE rowid = NEW.rowid;
END;

-- A production entry deleted while PKG_LOTE_ENTRADA.v_cancelando_impressao is 1
-- is recorded as a print cancellation with its motive.
CREATE TRIGGER ZENIR_PCP__TG_LOTE_ENTRADA_CANCELADO AFTER DELETE ON ZENIR_PCP__LOTE_ENTRADA
  WHEN ZENIR_PCP__PKG_LOTE_ENTRADA__GET_CANCELANDO_IMPRESSAO() = 1
BEGIN
  INSERT INTO ZENIR_PCP__LOTE_ENTRADA_CANCELADO
         (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, PESO, ID_TABELA_PCP,
          ID_ITEM_TABELA_PCP, NOME_TERMINAL, MOTIVO, USUARIO, DATA_CANCELAMENTO)
  VALUES (OLD.ID_LOTE_ENTRADA, OLD.NUMERO_CAIXA, OLD.SEQUENCIAL_PRODUTO, OLD.PESO,
          OLD.ID_TABELA_PCP, OLD.ID_ITEM_TABELA_PCP, OLD.NOME_TERMINAL,
          ZENIR_PCP__PKG_LOTE_ENTRADA__GET_MOTIVO_NAO_IMPRESSAO(), ORA_USER(), ORA_SYSDATE());
END;
