// A plant with small layouts for ImprimirLayout: a data table
// ZENIR_PCP.ETQ_TESTE (ID, ORDEM, CODIGO, PESO, DATA, NOME_HEX, FOTO), the
// station ETIQUETAS01 of company 1, and a label run whose messages and
// cancellations are collected.
#pragma once

#include "tests/schema/PlantFixture.h"

#include "labels/LabelRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace testsupport {

struct FieldRow {
    const char* tipo;
    const char* conteudo;
    const char* formato = nullptr;
    int tamanho = 0;
    int elimina = 0;
};
struct RecordRow {
    int ordem;
    int fixo;
    std::vector<FieldRow> fields;
};

class LayoutTest : public PlantTest {
protected:
    void SetUp() override {
        PlantTest::SetUp();
        qputenv("ClientName", "ETIQUETAS01");
        run(QStringLiteral("BEGIN ZENIR.PKG_ZENIR.SET_EMPRESA(:e); END;"),
            {{"e", db::Value::integer(1)}});
        createTable(QStringLiteral("ZENIR_PCP.ETQ_TESTE"),
                    QStringLiteral("ID NUMBER, ORDEM NUMBER, CODIGO TEXT, PESO NUMBER, DATA DATE, "
                                   "NOME_HEX TEXT, FOTO BYTES"));
        const QDateTime day(QDate(2026, 12, 16), QTime(0, 0));
        const struct {
            int id, ordem;
            const char* codigo;
            double peso;
        } rows[] = {{7, 1, "100101", 18.5},
                    {7, 2, "100102", 20.25},
                    {7, 3, "100103", 9},
                    {8, 1, "A^XZ~JA", 1}};
        for (const auto& r : rows)
            run(QStringLiteral("INSERT INTO ZENIR_PCP.ETQ_TESTE (ID, ORDEM, CODIGO, PESO, DATA, "
                               "NOME_HEX, FOTO) VALUES (:i, :o, :c, :p, :d, '41004200', :f)"),
                {{"i", db::Value::integer(r.id)},
                 {"o", db::Value::integer(r.ordem)},
                 {"c", db::Value::text(QString::fromUtf8(r.codigo))},
                 {"p", db::Value::real(r.peso)},
                 {"d", db::Value::dateTime(day)},
                 {"f", db::Value::bytes("\x01\x02")}});

        labelRun.session = session;
        labelRun.dataBaseNameThread = QStringLiteral("data_base");
        labelRun.cancelarLoteEntrada = [this](const QString& m) { cancellations.push_back(m); };
        labelRun.marcarImpressaoAbate = [this] { ++slaughterMarks; };
        labelRun.etiqueta.idLoteEntrada = db::Value::integer(7);
        labelRun.etiqueta.numeroCaixa = QStringLiteral("000123");
        labelRun.etiqueta.portaImpressora = port();
    }

    void setResolution(const char* code) {
        run(QStringLiteral("DELETE FROM ZENIR_PCP.PARAMETRO_BALANCA"));
        if (code)
            run(QStringLiteral("INSERT INTO ZENIR_PCP.PARAMETRO_BALANCA (ID_PARAMETRO_BALANCA,"
                               " CODIGO_EMPRESA, ESTACAO, RESOLUCAO_IMPRESSORA_ZEBRA)"
                               " VALUES (1, 1, 'ETIQUETAS01', :r)"),
                {{"r", db::Value::text(QString::fromLatin1(code))}});
    }

    void addTemplate(int id, const QString& sql, const QString& z203, const QString& z300 = {},
                     const QString& z600 = {}) {
        run(QStringLiteral(
                "INSERT INTO ZENIR_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, ATIVO,"
                " NOVO_LAYOUT, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI,"
                " LAYOUT_ETIQUETA_600DPI) VALUES (:id, 'MODELO', :sql, 1, 1, :a, :b, :c)"),
            {{"id", db::Value::integer(id)},
             {"sql", db::Value::text(sql)},
             {"a", db::Value::text(z203)},
             {"b", db::Value::text(z300)},
             {"c", db::Value::text(z600)}});
    }

    void addRecordLayout(int id, const QString& sql, const std::vector<RecordRow>& records,
                         int ativo = 1, const char* descricao = "REGISTROS") {
        run(QStringLiteral("INSERT INTO ZENIR_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, ATIVO,"
                           " NOVO_LAYOUT) VALUES (:id, :d, :sql, :a, NULL)"),
            {{"id", db::Value::integer(id)},
             {"d", db::Value::text(QString::fromUtf8(descricao))},
             {"sql", db::Value::text(sql)},
             {"a", db::Value::integer(ativo)}});
        for (const RecordRow& r : records) {
            const int recordId = id * 100 + r.ordem;
            run(QStringLiteral("INSERT INTO ZENIR_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO,"
                               " ID_LAYOUT_EXP, ORDEM, FIXO) VALUES (:r, :id, :o, :f)"),
                {{"r", db::Value::integer(recordId)},
                 {"id", db::Value::integer(id)},
                 {"o", db::Value::integer(r.ordem)},
                 {"f", db::Value::integer(r.fixo)}});
            int order = 0;
            for (const FieldRow& f : r.fields) {
                ++order;
                run(QStringLiteral(
                        "INSERT INTO ZENIR_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO,"
                        " ID_LAYOUT_EXP_REGISTRO, ORDEM, TIPO, FORMATO, TAMANHO, CONTEUDO, NOME,"
                        " ELIMINA_ESPACO_VAZIO) VALUES (:c, :r, :o, :t, :f, :w, :v, :v, :e)"),
                    {{"c", db::Value::integer(recordId * 100 + order)},
                     {"r", db::Value::integer(recordId)},
                     {"o", db::Value::integer(order)},
                     {"t", db::Value::text(QString::fromLatin1(f.tipo))},
                     {"f",
                      f.formato ? db::Value::text(QString::fromLatin1(f.formato)) : db::Value()},
                     {"w", f.tamanho ? db::Value::integer(f.tamanho) : db::Value()},
                     {"v", db::Value::text(QString::fromUtf8(f.conteudo))},
                     {"e", db::Value::integer(f.elimina)}});
            }
        }
    }

    QString port() const { return dir.filePath(QStringLiteral("porta.zpl")); }
    QByteArray printed() const {
        QFile f(port());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    double uses(int id) {
        return one(QStringLiteral("SELECT NVL(QTDE_UTILIZACOES, 0) FROM ZENIR_VEN.LAYOUT_EXP"
                                  " WHERE ID_LAYOUT_EXP = :id"),
                   {{"id", db::Value::integer(id)}})
            .toFloat();
    }

    QTemporaryDir dir;
    labels::LabelRun labelRun;
    std::vector<QString> cancellations;
    int slaughterMarks = 0;
};

}  // namespace testsupport
