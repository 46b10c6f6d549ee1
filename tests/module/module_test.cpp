// The module's life as a host drives it (DBSync, station windows, the clock
// check, LibExit) and its error window, on a plant database of the backend
// under test; windows on Qt's offscreen platform.
#include "plant/DataModule.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "support/ExceptionHandler.h"
#include "module/Module.h"
#include "tests/schema/PlantFixture.h"
#include "host/SessionRows.h"
#include "plant/SharedRoutines.h"
#include "module/TF_Erro.h"
#include "dialogs/TF_ProcessarContabilizacaoInconsistencia.h"
#include "window/TF_ProducaoAutomatizada.h"
#include "dialogs/TF_PesquisaGlobal.h"
#include "dialogs/TF_PesquisaGlobal2.h"
#include "dialogs/TF_PesquisaGlobal5Report.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

using db::Value;
using testsupport::PlantTest;

namespace {

class ModuleTest : public PlantTest {
protected:
    void SetUp() override {
        PlantTest::SetUp();
        module::InicializaModulo(QCoreApplication::applicationDirPath());
    }
    void TearDown() override {
        module::setLocalClock({});
        module::setModalHooks(
            {[](const QString&) {}, [](TF_ProducaoAutomatizada& w) { w.exec(); }});
        module::LibExit();
        PlantTest::TearDown();
    }
    void sync(int language = 1) {
        db::ConnectionParams p = session->params();
        host::writeSessionRows(*session, p, language, 1);
        module::DBSync(session);
    }
};

TEST(LanguageParameter, OnlyAWholeNumberOfAKnownLanguageCounts) {
    const std::pair<const char*, int> cases[] = {{"2", 2},   {"3", 3},   {"1", 1},
                                                 {"", 1},    {" 2 ", 2}, {"x", 1},
                                                 {"2.5", 1}, {"0", 1},   {"4", 1}};
    for (const auto& [text, language] : cases)
        EXPECT_EQ(module::languageFromParameter(QString::fromLatin1(text)), language) << text;
}

TEST(ClockCheck, ThreeHoursEitherWayStillOpensOneSecondMoreDoesNot) {
    const QDateTime server(QDate(2026, 12, 16), QTime(12, 0, 0));
    const std::pair<int, bool> cases[] = {{0, false},    {10800, false}, {-10800, false},
                                          {10801, true}, {-10801, true}, {86400, true}};
    for (const auto& [offset, refused] : cases)
        EXPECT_EQ(module::clockDiffersTooMuch(server, server.addSecs(offset)), refused) << offset;
}

TEST_F(ModuleTest, DBSyncTakesTheHostParametersAndASecondCallFindsNone) {
    sync(2);
    EXPECT_EQ(module::DataModule_Library->ActiveLanguage(), 2);
    EXPECT_EQ(module::Data_Base().params().value(QStringLiteral("USER NAME")),
              session->params().value(QStringLiteral("USER NAME")));
    EXPECT_EQ(host::countSessionRows(*session), 0);
    module::DBSync(session);
    EXPECT_TRUE(module::Data_Base().params().lines().empty());
    EXPECT_EQ(module::DataModule_Library->ActiveLanguage(), 1);
    // The module works on the host's session all along.
    EXPECT_EQ(module::Data_Base().session(), session);
}

TEST_F(ModuleTest, ModalOpeningChecksTheClock) {
    sync();
    int shown = 0;
    QStringList warnings;
    module::setModalHooks({[&](const QString& text) { warnings << text; },
                           [&](TF_ProducaoAutomatizada&) { ++shown; }});
    module::setLocalClock([] { return zenir::DataHoraServidor(module::Data_Base()); });
    module::AbreProducaoAutomatizada(true);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_TRUE(module::F_ProducaoAutomatizada.isNull())
        << "a modal window is destroyed before returning";

    module::setLocalClock(
        [] { return zenir::DataHoraServidor(module::Data_Base()).addSecs(4 * 3600); });
    module::AbreProducaoAutomatizada(true);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(warnings, QStringList{QStringLiteral(
                            "Data/hora do servidor é muito diferente do computador local.")});
}

TEST_F(ModuleTest, NonModalWindowsOpenWhateverTheClockAndFreeThemselves) {
    sync();
    module::setLocalClock([] { return QDateTime::currentDateTime().addDays(-3); });
    module::AbreProducaoAutomatizada(false);
    QPointer<TF_ProducaoAutomatizada> first = module::F_ProducaoAutomatizada;
    module::AbreProducaoAutomatizada(false);
    QPointer<TF_ProducaoAutomatizada> second = module::F_ProducaoAutomatizada;
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    first->close();
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull() && second.isNull());
}

TEST_F(ModuleTest, AnOrdinaryErrorIsShownInThePlantWordingWithTheTechnicalTextToCopy) {
    sync();
    QString technical;
    try {
        run(QStringLiteral("INSERT INTO ZENIR.ZENIR_SESSION (NAME) VALUES (NULL)"));
        FAIL() << "a NULL name was accepted";
    } catch (const db::DatabaseError& e) {
        technical = QString::fromUtf8(e.what());
    }
    const QString wording =
        one(QStringLiteral("select zenir.pkg_erro.mensagem_erro(:1) mensagem from dual"),
            {{"1", Value::text(technical)}})
            .toText();
    QString shownText;
    module::F_Erro->showModal = [&](QDialog& d) {
        shownText = module::F_Erro->Memo1->toPlainText();
        EXPECT_EQ(&d, module::F_Erro);
        return 1;
    };
    module::F_Erro->Translate(nullptr,
                              std::make_exception_ptr(std::runtime_error(technical.toStdString())));
    EXPECT_EQ(shownText, wording);
    EXPECT_EQ(module::F_Erro->sMensagemTecnica, technical);
    module::F_Erro->copyTechnicalInformation();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\n") + wording +
                  QStringLiteral("\n\n****** Mensagem Técnica ******\n") + technical);
}

TEST_F(ModuleTest, ADatabaseFailureWithoutPlantWordingIsToldInPortugueseFirst) {
    sync();
    db::DatabaseError failure(db::DatabaseError::Kind::Statement,
                              QStringLiteral("no such table: ZENIR_PCP__PRE_ETIQUETA"));
    const QString technical = QString::fromUtf8(failure.what());
    const QString wording =
        one(QStringLiteral("select zenir.pkg_erro.mensagem_erro(:1) mensagem from dual"),
            {{"1", Value::text(technical)}})
            .toText();
    ASSERT_EQ(wording, technical);  // the demo plant has no wording for it
    QString shownText;
    module::F_Erro->showModal = [&](QDialog&) {
        shownText = module::F_Erro->Memo1->toPlainText();
        return 1;
    };
    module::F_Erro->Translate(nullptr, std::make_exception_ptr(failure));
    EXPECT_EQ(shownText,
              QStringLiteral("O banco de dados da planta recusou a operação.\n\n") + technical);
    EXPECT_EQ(module::F_Erro->sMensagemTecnica, technical);
}

TEST_F(ModuleTest, AnExceptionLeavingAWindowHandlerReachesTranslate) {
    sync();
    int shown = 0;
    module::F_Erro->showModal = [&](QDialog&) { return ++shown; };
    auto handler = module::guarded([] { throw std::runtime_error("falha no manipulador"); });
    handler();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(module::F_Erro->sMensagemTecnica, QStringLiteral("falha no manipulador"));
}

TEST_F(ModuleTest, AccountingInconsistenciesAreRecordedShownWhenAnyAndCleared) {
    sync();
    std::vector<QString> shown;
    module::F_Erro->showModal = [&](QDialog& d) {
        shown.push_back(QString::fromLatin1(d.metaObject()->className()));
        if (auto* report = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(&d)) {
            EXPECT_EQ(report->RecordCount(), 1);
        }
        return 1;
    };
    const auto ctb =
        std::make_exception_ptr(std::runtime_error("ORA-20001: CTB_ONLINE lançamento sem conta"));
    // With none pending: nothing is shown, both blocks still run.
    module::F_Erro->Translate(nullptr, ctb);
    EXPECT_TRUE(shown.empty());

    run(QStringLiteral("BEGIN ZENIR_FIS.PKG_INCONSISTENCIA_CONTABIL.REGISTRA_INCONSISTENCIA(:e, "
                       ":d, :c, :esp, :doc, :desc); END;"),
        {{"e", Value::integer(1)},
         {"d", Value::dateTime(QDateTime::currentDateTime())},
         {"c", Value::text("K1")},
         {"esp", Value::text("NF")},
         {"doc", Value::text("123")},
         {"desc", Value::text("conta inexistente")}});
    module::F_Erro->Translate(nullptr, ctb);
    EXPECT_EQ(shown,
              std::vector<QString>{QStringLiteral("TF_ProcessarContabilizacaoInconsistencia")});
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM ZENIR_FIS.INCONSISTENCIA_CONTABILIZACAO")),
              Value::integer(0));
    // Cleared: a further one shows nothing.
    module::F_Erro->Translate(nullptr, ctb);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(ModuleTest, EnterInTheMemoClosesLikeOk) {
    sync();
    TF_Erro& window = *module::F_Erro;
    QTimer::singleShot(0, [&] {
        window.Memo1->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(window.Memo1, &press);
    });
    EXPECT_EQ(window.exec(), QDialog::Accepted);
}

TEST_F(ModuleTest, SearchDialogsLiveFromLoadToLibExitAndRunOnDataBase) {
    ASSERT_NE(module::F_PesquisaGlobal, nullptr);
    ASSERT_NE(module::F_PesquisaGlobal2, nullptr);
    ASSERT_NE(module::F_PesquisaGlobal5, nullptr);
    ASSERT_NE(module::F_PesquisaGlobal5Report, nullptr);
    sync();
    run(
        QStringLiteral("INSERT INTO ZENIR_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL)"
                       " VALUES (7, 'Frigorífico Vale Verde')"));
    // One row: accepted as soon as the lookup shows it.
    TF_PesquisaGlobal5Report& lookup = *module::F_PesquisaGlobal5Report;
    lookup.parametrosPesquisa.Sql = QStringLiteral(
        "SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM ZENIR_FIS.EMPRESA WHERE CODIGO_EMPRESA = 7");
    const auto chosen = lookup.Open();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->join(u'|').toStdString(), "Frigorífico Vale Verde");

    module::LibExit();
    EXPECT_EQ(module::F_PesquisaGlobal, nullptr);
    EXPECT_EQ(module::F_PesquisaGlobal2, nullptr);
    EXPECT_EQ(module::F_PesquisaGlobal5, nullptr);
    EXPECT_EQ(module::F_PesquisaGlobal5Report, nullptr);
    EXPECT_EQ(module::F_Erro, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
