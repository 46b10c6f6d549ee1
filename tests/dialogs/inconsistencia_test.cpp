// Inconsistency report window on a plant database: company and period, the
// list in date and kind order with its short description, and the printed
// report's pages.
#include "database/Database.h"
#include "tests/schema/PlantFixture.h"
#include "dialogs/Report.h"
#include "dialogs/TF_ProcessarContabilizacaoInconsistencia.h"

#include <QDate>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using db::Value;

namespace {

class Inconsistencias : public testsupport::PlantTest {
protected:
    void SetUp() override {
        PlantTest::SetUp();
        database.adopt(session);
        run(
            QStringLiteral("INSERT INTO ZENIR_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL)"
                           " VALUES (7, 'Frigorífico Vale Verde')"));
        run(QStringLiteral("BEGIN ZENIR.PKG_ZENIR.SET_EMPRESA(:empresa); END;"),
            {{"empresa", Value::real(7)}});
    }
    void insert(const QDate& date, const QString& especie, const QString& descricao) {
        run(QStringLiteral("INSERT INTO ZENIR_FIS.INCONSISTENCIA_CONTABILIZACAO"
                           " (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO)"
                           " VALUES (7, :data, 'K1', :especie, 'NF 10', :descricao)"),
            {{"data", Value::dateTime(date.startOfDay())},
             {"especie", Value::text(especie)},
             {"descricao", Value::text(descricao)}});
    }
    db::Database database;
};

TEST_F(Inconsistencias, CompanyPeriodAndOrderedList) {
    const QDate day(2024, 3, 5);
    const QString longText = QString(300, QLatin1Char('x'));
    insert(day.addDays(1), QStringLiteral("NFE"), QStringLiteral("Conta sem contrapartida"));
    insert(day, QStringLiteral("NFS"), longText);
    insert(day, QStringLiteral("CTE"), QStringLiteral("Centro de custo inválido"));

    TF_ProcessarContabilizacaoInconsistencia window(database);
    EXPECT_EQ(window.windowTitle().toStdString(), "Inconsistências Contábeis");
    EXPECT_EQ(window.sEmpresaContabil().toStdString(), "FRIGORÍFICO VALE VERDE");
    const QRegularExpression period(QStringLiteral("^(\\d\\d/\\d\\d/\\d{4}) a \\1$"));
    EXPECT_TRUE(period.match(window.sPeriodoContabil()).hasMatch())
        << window.sPeriodoContabil().toStdString();

    EXPECT_EQ(window.RecordCount(), 0);
    window.AbreInconsistencias();
    ASSERT_EQ(window.RecordCount(), 3);
    const auto& rows = window.model().rows();
    EXPECT_EQ(rows[0].especie.toStdString(), "CTE");  // by date, then kind
    EXPECT_EQ(rows[1].especie.toStdString(), "NFS");
    EXPECT_EQ(rows[2].especie.toStdString(), "NFE");
    EXPECT_EQ(rows[1].descricao.size(), 250);
    EXPECT_EQ(rows[1].descricaoErro, longText);

    const QAbstractItemModel* model = window.grid()->model();
    QStringList titles;
    for (int c = 0; c < model->columnCount(); ++c) {
        titles << model->headerData(c, Qt::Horizontal).toString();
    }
    EXPECT_EQ(titles.join(u'|').toStdString(), "Empresa|Data|Chave|Espécie|Documento|Descrição");
    EXPECT_EQ(model->index(0, 1).data().toString().toStdString(), "05/03/2024");
    EXPECT_EQ(model->index(0, 0).data().toString().toStdString(), "7");
}

TEST_F(Inconsistencias, ReportGrowsOverPages) {
    for (int i = 0; i < 120; ++i) {
        insert(QDate(2024, 3, 5), QStringLiteral("NFE%1").arg(i, 3, 10, QLatin1Char('0')),
               QStringLiteral("Lançamento sem conta contábil de destino. ").repeated(1 + i % 4));
    }
    TF_ProcessarContabilizacaoInconsistencia window(database);
    window.AbreInconsistencias();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("inconsistencias.pdf"));
    exportReportToPdf(window.Relatorio(), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString pdf = QString::fromLatin1(file.readAll());
    const qsizetype pages = pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")));
    EXPECT_GT(pages, 2);  // 120 rows of one to four lines do not fit on two A4 pages

    // An empty list still prints its header page.
    run(QStringLiteral("DELETE ZENIR_FIS.INCONSISTENCIA_CONTABILIZACAO"));
    window.AbreInconsistencias();
    EXPECT_EQ(window.RecordCount(), 0);
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageLayout(window.Relatorio().pageLayout());
    EXPECT_EQ(window.Relatorio().pageCount(printer), 1);
}

}  // namespace
