// The station window on the demo plant of the backend under test, on Qt's
// offscreen platform: the start panel and F10, the event grid for one line or
// every line and when it refreshes, start and stop per supplier with the real
// reading thread, the progress text's colour and the notice under it, the
// monitoring lines, closing while running, failing refreshes shown one at a
// time, the database server stopped (status line, stale grid, one box), the
// production date's question, the production day the date and the grid
// follow, the line panel beside the grid, and the error table with its logo.
#include "plant/DataModule.h"
#include "plant/SharedRoutines.h"
#include "window/EventDetailStrip.h"
#include "window/LinePanel.h"
#include "window/LinePanelDock.h"
#include "window/EventGridDelegate.h"
#include "window/EventGridModel.h"
#include "support/ExceptionHandler.h"
#include "tests/schema/PlantFixture.h"
#include "tests/testsupport/Wait.h"
#include "dialogs/Report.h"
#include "window/ScreenScale.h"
#include "window/TF_ProducaoAutomatizada.h"
#include "capture/ReadingThreads.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTcpServer>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>

using db::Value;
using testsupport::DemoPlantTest;

namespace {

using testsupport::waitFor;

class StationWindowTest : public DemoPlantTest {
protected:
    void SetUp() override {
        DemoPlantTest::SetUp();
        dataModule =
            std::make_unique<zenir::TDataModule_Library>(QCoreApplication::applicationDirPath());
        dataModule->Database1.adopt(session);
        // Message boxes of the device set-up and the preview close by themselves.
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        closer.start();
    }
    void TearDown() override {
        window.reset();
        closer.stop();
        dataModule.reset();
        DemoPlantTest::TearDown();
    }
    TF_ProducaoAutomatizada& open() {
        window = std::make_unique<TF_ProducaoAutomatizada>(*dataModule);
        window->show();
        QCoreApplication::processEvents();
        return *window;
    }
    template <class T>
    T* child(const char* name) {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    int rowOfLine(qint64 id) {
        auto* list = child<QComboBox>("DBLookupComboBox1");
        for (int i = 0; i < list->count(); ++i)
            if (list->itemData(i).toLongLong() == id) return i;
        return -1;
    }
    QString caption() { return child<QPushButton>("btnInicio")->text(); }
    QColor panelColour() { return child<QFrame>("pnInicio")->palette().color(QPalette::Window); }
    void pressF10On(QWidget* target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }

    std::unique_ptr<zenir::TDataModule_Library> dataModule;
    std::unique_ptr<TF_ProducaoAutomatizada> window;
    QTimer closer;
};

TEST_F(StationWindowTest, StartPanelIsGreyAndF10DoesNothingUntilTheHeaderIsComplete) {
    TF_ProducaoAutomatizada& w = open();
    auto* date = child<QDateEdit>("cxDateEdit1");
    EXPECT_EQ(child<QLineEdit>("edtestacao")->text(), QStringLiteral("LINHA01"));
    EXPECT_EQ(child<QLineEdit>("edtprogresso")->text(),
              QStringLiteral("Aguardando iniciar o processo..."));
    EXPECT_EQ(w.codControleConexao, 10);
    EXPECT_EQ(w.TimerThread()->interval(), 1'500'000);
    // No line shown yet: grey, disabled, F10 from any control does nothing.
    EXPECT_FALSE(child<QFrame>("pnInicio")->isEnabled());
    EXPECT_EQ(panelColour(), QColor(160, 160, 164));
    pressF10On(date);
    EXPECT_EQ(caption(), QStringLiteral("Iniciar"));
    EXPECT_EQ(w.currentThread(), nullptr);

    w.chooseLine(rowOfLine(2));
    EXPECT_TRUE(child<QFrame>("pnInicio")->isEnabled());
    EXPECT_EQ(panelColour(), QColor(0, 128, 0));

    date->setDate(date->minimumDate());  // the date emptied
    EXPECT_FALSE(child<QFrame>("pnInicio")->isEnabled());
    pressF10On(child<QComboBox>("DBLookupComboBox1"));
    EXPECT_EQ(w.currentThread(), nullptr);
}

TEST_F(StationWindowTest, GridShowsOneLineOrEveryLineNewestFirstColouredByCode) {
    const QDate day(2031, 5, 6);
    const qint64 a =
        addEvent(Value::integer(1), QDateTime(day, QTime(7, 0)),
                 "ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
    const qint64 b = addEvent(Value(), QDateTime(day, QTime(8, 0)), "ERROR_9999: Erro geral-falha");
    const qint64 c =
        addEvent(Value::integer(3), QDateTime(day, QTime(9, 0)), "Gerado Lote Entrada");
    addEvent(Value::integer(1), QDateTime(day.addDays(1), QTime(9, 0)), "ERROR_0002: outro dia");

    TF_ProducaoAutomatizada& w = open();
    EventGridModel& grid = *w.MainTable();
    // Filled once at opening: the server's day, every line while none is chosen.
    EXPECT_TRUE(grid.isOpen());
    auto ids = [&] {
        std::vector<qint64> v;
        for (int r = 0; r < grid.rowCount(); ++r)
            v.push_back(grid.value(r, "id_producao_automatica").toLongLong());
        return v;
    };
    // The grid follows the date and the line chosen, without the refresh button.
    child<QDateEdit>("cxDateEdit1")->setDate(day);
    EXPECT_EQ(ids(), (std::vector<qint64>{c, b, a}));
    w.chooseLine(rowOfLine(1));
    EXPECT_EQ(ids(), (std::vector<qint64>{a}));
    w.chooseLine(rowOfLine(0));  // TODAS
    EXPECT_EQ(ids(), (std::vector<qint64>{c, b, a}));
    w.chooseLine(rowOfLine(1));
    const qint64 d = addEvent(Value::integer(1), QDateTime(day, QTime(10, 0)), "novo evento");
    w.btnatualizarClick();
    EXPECT_EQ(ids(), (std::vector<qint64>{d, a}));

    // Colours come from the legend swatches, so changing one recolours its rows.
    EXPECT_EQ(grid.data(grid.index(1, 10), Qt::BackgroundRole).value<QColor>(),
              QColor(255, 255, 128));
    auto* swatch = child<QFrame>("pnERROR_0005");
    QPalette p = swatch->palette();
    p.setColor(QPalette::Window, QColor(1, 2, 3));
    swatch->setPalette(p);
    EXPECT_EQ(grid.data(grid.index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(1, 2, 3));
    EXPECT_EQ(grid.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Peso Bruto"));
    EXPECT_EQ(EventGridModel::displayText(1234.5, EventGridModel::Display::Weight).right(4),
              QLocale().decimalPoint() + QStringLiteral("500"));
    EXPECT_FALSE(grid.flags(grid.index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(StationWindowTest, TheGridShowsTheProductionDayFromTheCompanysStartOfDay) {
    // The demo's companies start their day at 05:00: a day's rows run from
    // 05:00 to 04:59:59 the next morning.
    const QDate day(2031, 5, 6);
    const Value line = Value::integer(1);
    addEvent(line, QDateTime(day, QTime(4, 59, 59)), "ERROR_0001: dia anterior");
    const qint64 first = addEvent(line, QDateTime(day, QTime(5, 0)), "ERROR_0002: primeira");
    const qint64 last =
        addEvent(line, QDateTime(day.addDays(1), QTime(4, 59, 59)), "ERROR_0002: última");
    addEvent(line, QDateTime(day.addDays(1), QTime(5, 0)), "ERROR_0001: dia seguinte");

    TF_ProducaoAutomatizada& w = open();
    EventGridModel& grid = *w.MainTable();
    for (qint64 lineId : {qint64(0), qint64(1)}) {
        w.chooseLine(rowOfLine(lineId));
        child<QDateEdit>("cxDateEdit1")->setDate(day);
        ASSERT_EQ(grid.rowCount(), 2) << lineId;
        EXPECT_EQ(grid.value(0, "id_producao_automatica").toLongLong(), last);
        EXPECT_EQ(grid.value(1, "id_producao_automatica").toLongLong(), first);
    }
}

TEST_F(StationWindowTest, TheDateOpensOnTheDayBoxesAreRegisteredInWithEveryRowOfIt) {
    // First opening: every row of the production day a box read now falls
    // in, from its first second to its last, the demo's accepted boxes among
    // them (the day may have begun the calendar day before).
    const QDateTime server = zenir::DataHoraServidor(dataModule->Database1);
    const ProductionDay today = productionDayAt(server, QStringLiteral("05:00"));
    const qint64 first = addEvent(Value::integer(2), today.from(), "ERROR_0002: primeira");
    const qint64 last = addEvent(Value::integer(4), today.to().addSecs(-1), "ERROR_0002: última");
    TF_ProducaoAutomatizada& w = open();
    EXPECT_EQ(child<QDateEdit>("cxDateEdit1")->date(), today.date);
    EventGridModel& grid = *w.MainTable();
    while (grid.canFetchMore({})) grid.fetchMore({});
    std::set<qint64> shown;
    int accepted = 0;
    for (int r = 0; r < grid.rowCount(); ++r) {
        shown.insert(grid.value(r, "id_producao_automatica").toLongLong());
        if (grid.value(r, "mensagem").toString().startsWith(u"Gerado Lote Entrada")) ++accepted;
    }
    EXPECT_TRUE(shown.count(first) && shown.count(last));
    const qint64 demoAccepted =
        one(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.PRODUCAO_AUTOMATICA"
                           " WHERE MENSAGEM_ERRO LIKE 'Gerado Lote Entrada%'"
                           " AND DATA_CRIACAO >= :de AND DATA_CRIACAO < :ate"),
            {{"de", Value::dateTime(today.from())}, {"ate", Value::dateTime(today.to())}})
            .toInteger();
    EXPECT_GT(demoAccepted, 0);
    EXPECT_EQ(accepted, demoAccepted);
    window.reset();

    // A company whose day starts late in the evening: before that hour a box
    // still belongs to the day before the server's calendar day.
    run(QStringLiteral("UPDATE ZENIR_PCP.PARAMETROS SET HORA_INICIO_DIA = :h"),
        {{"h", Value::dateTime(QDateTime(server.date(), QTime(23, 59)))}});
    const QDateTime before = zenir::DataHoraServidor(dataModule->Database1);
    open();
    const QDateTime after = zenir::DataHoraServidor(dataModule->Database1);
    const auto dayAt = [](const QDateTime& t) {
        return t.time() < QTime(23, 59) ? t.date().addDays(-1) : t.date();
    };
    const QDate shownDate = child<QDateEdit>("cxDateEdit1")->date();
    EXPECT_TRUE(shownDate == dayAt(before) || shownDate == dayAt(after))
        << shownDate.toString(Qt::ISODate).toStdString();
}

TEST_F(StationWindowTest, TheLinePanelFollowsTheGridAndFoldsAway) {
    TF_ProducaoAutomatizada& w = open();
    LinePanelDock* dock = w.linePanel();
    ASSERT_NE(dock, nullptr);
    EXPECT_FALSE(dock->folded());
    auto* print = child<QPushButton>("btnRelatorioTurno");
    EXPECT_FALSE(print->isEnabled());  // every line: no figures of one line
    const auto figure = [&](const char* name) { return child<QLabel>(name)->text(); };
    const auto accepted = [&](qint64 line) {
        const ProductionDay day = w.shownDay();
        return one(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.PRODUCAO_AUTOMATICA"
                                  " WHERE MENSAGEM_ERRO LIKE 'Gerado Lote Entrada%'"
                                  " AND ID_LINHA_PRODUCAO = :l"
                                  " AND DATA_CRIACAO >= :de AND DATA_CRIACAO < :ate"),
                   {{"l", Value::integer(line)},
                    {"de", Value::dateTime(day.from())},
                    {"ate", Value::dateTime(day.to())}})
            .toInteger();
    };
    const auto refused = [&] { return figure("lblRecusadas").toInt(); };

    w.chooseLine(rowOfLine(3));
    EXPECT_TRUE(print->isEnabled());
    EXPECT_EQ(figure("lblAceitas"), QString::number(accepted(3)));
    const int before = refused();
    // A box of the line: the panel follows with the grid's paced refresh.
    const QDateTime now = zenir::DataHoraServidor(dataModule->Database1);
    addEvent(Value::integer(3), now, "ERROR_0009: Peso acima do permitido");
    w.boxHandled({});
    EXPECT_TRUE(waitFor([&] { return refused() == before + 1; }));

    // Folded, it is not read, and it stays folded across line choices; opened
    // again, it shows the day as it stands.
    child<QToolButton>("btnPainelLinha")->click();
    EXPECT_TRUE(dock->folded());
    addEvent(Value::integer(3), now, "ERROR_0009: Peso acima do permitido");
    w.btnatualizarClick();
    EXPECT_EQ(refused(), before + 1);
    w.chooseLine(rowOfLine(2));
    w.chooseLine(rowOfLine(3));
    EXPECT_TRUE(dock->folded());
    child<QToolButton>("btnPainelLinha")->click();
    EXPECT_FALSE(dock->folded());
    EXPECT_EQ(refused(), before + 2);

    // The day's shift report opens in the report preview.
    QString previewed;
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            previewed = modal->metaObject()->className();
            modal->close();
        }
    });
    print->click();
    EXPECT_EQ(previewed, QStringLiteral("TF_Preview"));
}

TEST_F(StationWindowTest, StartAndStopPerSupplier) {
    // The Aplipack server on loopback; the Torfresma line on a port the system chooses.
    QTcpServer aplipack;
    ASSERT_TRUE(aplipack.listen(QHostAddress::LocalHost));
    run(QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = :p WHERE "
                       "ID_LINHA_PRODUCAO = 2"),
        {{"p", Value::integer(aplipack.serverPort())}});
    run(QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = :p, "
                       "HOST_AUTOMATIZACAO = '127.0.0.1'"
                       " WHERE ID_LINHA_PRODUCAO = 3"),
        {{"p", Value::integer(0)}});
    TF_ProducaoAutomatizada& w = open();
    const QRegularExpression line(
        QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d:\\d{3}: Finalizando Processo$"));

    // Aplipack: running connects to the vendor's server; no restart timer;
    // the line and date are locked and the title bar does not close it.
    w.chooseLine(rowOfLine(2));
    w.btnInicioClick();
    EXPECT_EQ(caption(), QStringLiteral("Parar"));
    EXPECT_EQ(panelColour(), QColor(204, 0, 0));
    EXPECT_FALSE(w.TimerThread()->isActive());
    EXPECT_FALSE(child<QComboBox>("DBLookupComboBox1")->isEnabled());
    EXPECT_FALSE(child<QDateEdit>("cxDateEdit1")->isEnabled());
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(w.isVisible());
    ASSERT_TRUE(waitFor([&] { return aplipack.hasPendingConnections(); }));
    QTcpSocket* vendor = aplipack.nextPendingConnection();
    w.windowHandle()->close();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &esc);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    // F10 from a control stops it: the vendor's connection closes and the thread ends.
    pressF10On(child<QLineEdit>("edtestacao"));
    EXPECT_EQ(caption(), QStringLiteral("Iniciar"));
    EXPECT_TRUE(waitFor([&] { return vendor->state() != QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(waitFor([&] { return w.currentThread() == nullptr; }));
    EXPECT_EQ(child<QLineEdit>("edtprogresso")->text(), QStringLiteral("Parado"));
    const QStringList log = w.monitoringLog().lines();
    EXPECT_EQ(log.filter(line).size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log.join('\n').contains(QStringLiteral("Finally do execute \"Terminate\"")));
    EXPECT_TRUE(child<QComboBox>("DBLookupComboBox1")->isEnabled());
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(w.notice().level(), LineNotice::Level::None);  // the operator's stop: no reason

    // Torfresma: the station listens while running and no longer after the stop.
    w.chooseLine(rowOfLine(3));
    w.btnInicioClick();
    EXPECT_FALSE(w.TimerThread()->isActive());
    ASSERT_NE(w.currentThread(), nullptr);
    const quint16 torfresmaPort = w.currentThread()->vendorListeningPort();
    ASSERT_NE(torfresmaPort, 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, torfresmaPort);
    EXPECT_TRUE(client.waitForConnected(3000));
    w.btnInicioClick();
    EXPECT_TRUE(waitFor([&] { return w.currentThread() == nullptr; }));
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, torfresmaPort);
    EXPECT_FALSE(late.waitForConnected(1000));

    // Asuan: the 25-minute restart timer runs; without the OPC library the
    // configuration error brings the window back to Stopped, timer off. (The
    // build puts the library beside the test programs: point the loader elsewhere.)
    qputenv("STATION_OPC_LIBRARY", "/nonexistent/libstation-opc.so");
    w.chooseLine(rowOfLine(4));
    w.btnInicioClick();
    EXPECT_TRUE(w.TimerThread()->isActive());
    EXPECT_EQ(w.TimerThread()->interval(), 1'500'000);
    EXPECT_TRUE(waitFor([&] { return caption() == QStringLiteral("Iniciar"); }));
    EXPECT_FALSE(w.TimerThread()->isActive());
    EXPECT_TRUE(w.vErroThread());
    EXPECT_FALSE(w.vReiniciaThread());
    // Why it stopped stays under the progress text until the next start.
    auto* notice = child<QLabel>("lblAvisoLinha");
    EXPECT_EQ(w.notice().level(), LineNotice::Level::Stopped);
    EXPECT_TRUE(notice->isVisibleTo(&w));
    EXPECT_TRUE(notice->text().contains(QStringLiteral("Linha parada: ERROR_999")))
        << notice->text().toStdString();
    w.chooseLine(rowOfLine(3));
    w.btnInicioClick();
    EXPECT_EQ(w.notice().level(), LineNotice::Level::None);
    EXPECT_FALSE(notice->isVisibleTo(&w));
    w.btnInicioClick();
    EXPECT_TRUE(waitFor([&] { return w.currentThread() == nullptr; }));
}

TEST_F(StationWindowTest, AMissingDeviceIsMarkedWhileTheLineRuns) {
    // The serial line's ports do not exist on a test machine: the set-up
    // warns (the box closes by itself) and the line runs without them.
    TF_ProducaoAutomatizada& w = open();
    w.chooseLine(rowOfLine(1));
    w.btnInicioClick();
    ASSERT_EQ(caption(), QStringLiteral("Parar"));
    EXPECT_EQ(w.notice().level(), LineNotice::Level::Device);
    EXPECT_TRUE(w.notice().text().startsWith(QStringLiteral("Dispositivo ausente: ")))
        << w.notice().text().toStdString();
    EXPECT_TRUE(child<QLabel>("lblAvisoLinha")->isVisibleTo(&w));
    w.btnInicioClick();
    EXPECT_EQ(w.notice().level(), LineNotice::Level::None);
    EXPECT_TRUE(waitFor([&] { return w.currentThread() == nullptr; }));
}

TEST_F(StationWindowTest, APrinterNotReadyShowsOnTheStatusLineUntilItIsReady) {
    TF_ProducaoAutomatizada& w = open();
    auto* status = child<QLabel>("lblEstadoEstacao");
    ASSERT_NE(status, nullptr);
    w.printerChanged({.notReadyReason = QStringLiteral("sem etiqueta")});
    EXPECT_TRUE(status->isVisibleTo(&w));
    EXPECT_EQ(status->text(), u"Impressora: sem etiqueta");
    w.printerChanged({.notReadyReason = QStringLiteral("cabeça aberta")});
    EXPECT_EQ(status->text(), u"Impressora: cabeça aberta");
    w.printerChanged({});
    EXPECT_FALSE(status->isVisibleTo(&w));
}

TEST_F(StationWindowTest, AFutureProductionDateStartsOnlyWhenTheOperatorSaysSo) {
    TF_ProducaoAutomatizada& w = open();
    QStringList asked;
    bool answer = false;
    w.setQuestionHook([&](const QString& q) {
        asked << q;
        return answer;
    });
    w.chooseLine(rowOfLine(2));
    auto* date = child<QDateEdit>("cxDateEdit1");
    date->setDate(date->date().addDays(1));
    w.btnInicioClick();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(caption(), QStringLiteral("Iniciar"));
    EXPECT_EQ(w.currentThread(), nullptr);
    answer = true;
    w.btnInicioClick();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(caption(), QStringLiteral("Parar"));
    w.btnInicioClick();
    EXPECT_TRUE(waitFor([&] { return w.currentThread() == nullptr; }));
    // Today's date asks nothing.
    date->setDate(date->date().addDays(-1));
    w.btnInicioClick();
    EXPECT_EQ(asked.size(), 2);
    w.btnInicioClick();
    EXPECT_TRUE(waitFor([&] { return w.currentThread() == nullptr; }));
}

TEST_F(StationWindowTest, FailingRefreshesShowOneErrorAtATime) {
    TF_ProducaoAutomatizada& w = open();
    w.chooseLine(rowOfLine(1));
    // The event table goes away (each test has a plant of its own): every refresh fails.
    run(QStringLiteral(
        "ALTER TABLE ZENIR_PCP.PRODUCAO_AUTOMATICA RENAME TO PRODUCAO_AUTOMATICA_X"));
    int shown = 0;
    bool allDelivered = false;  // set by work queued after the six refreshes
    module::setApplicationExceptionHandler([&](std::exception_ptr) {
        ++shown;
        // An error box runs a nested event loop: the boxes' refreshes arrive
        // meanwhile, all of them before it closes.
        ASSERT_TRUE(waitFor([&] { return allDelivered; }));
    });
    for (int box = 0; box < 6; ++box) w.queue([&w] { w.btnatualizarClick(); });
    w.queue([&] { allDelivered = true; });
    ASSERT_TRUE(waitFor([&] { return allDelivered && shown > 0; }));
    module::setApplicationExceptionHandler({});
    EXPECT_EQ(shown, 1);
    // The next refresh asks again.
    module::setApplicationExceptionHandler([&](std::exception_ptr) { ++shown; });
    w.btnatualizarClick();
    module::setApplicationExceptionHandler({});
    EXPECT_EQ(shown, 2);
}

// The database server stops while the line is stopped: the grid's refresh
// finds it out, the status line says so, the grid keeps its rows greyed
// under the time of its last read, one message box shows (not modal, however
// many refreshes fail); once the server is back the grid's own retry clears
// it all, box included, with nobody pressing anything.
TEST_F(StationWindowTest, AServerStoppedIsShownAndClearedByTheGridItself) {
    if (!testsupport::onPostgres()) GTEST_SKIP() << "an embedded database has no server to stop";
    const auto server = [](const char* command) {
        return QProcess::execute(testsupport::serverScript(),
                                 {QString::fromLatin1(command), testsupport::serverDir()});
    };
    TF_ProducaoAutomatizada& w = open();
    ASSERT_TRUE(waitFor([&] { return w.MainTable()->rowCount() > 0; }));
    const int rows = w.MainTable()->rowCount();
    const QString firstRow = w.MainTable()->value(0, "mensagem").toString();
    auto outageBoxes = [&] {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == u"mensagemBancoForaDoAr" && top->isVisible()) ++n;
        return n;
    };

    ASSERT_EQ(server("halt"), 0);
    struct Resume {
        std::function<int(const char*)> server;
        ~Resume() { server("resume"); }  // the server is back for the tests after this one
    } resume{server};
    int errorWindows = 0;
    module::setApplicationExceptionHandler([&](std::exception_ptr) { ++errorWindows; });
    w.btnatualizarClick();
    w.btnatualizarClick();
    EXPECT_TRUE(
        w.stationStatus().text().startsWith(QStringLiteral("Banco de dados fora do ar desde ")))
        << w.stationStatus().text().toStdString();
    EXPECT_TRUE(w.stationStatus().stopColour());
    EXPECT_TRUE(w.gridOutage().stale());
    EXPECT_TRUE(w.MainTable()->stale());
    EXPECT_EQ(w.MainTable()->rowCount(), rows);
    EXPECT_EQ(w.MainTable()->value(0, "mensagem").toString(), firstRow);
    auto* mark = child<QLabel>("lblDadosGrade");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_TRUE(mark->text().startsWith(QStringLiteral("dados de "))) << mark->text().toStdString();
    // Over the grid, not under the rest of the window.
    EXPECT_LE(mark->mapTo(&w, QPoint(0, mark->height())).y(),
              child<QTableView>("cxGrid1")->mapTo(&w, QPoint(0, 0)).y());
    EXPECT_EQ(outageBoxes(), 1);
    EXPECT_EQ(errorWindows, 0);  // no error window, which would hold the window up

    ASSERT_EQ(server("resume"), 0);
    EXPECT_TRUE(waitFor([&] { return w.stationStatus().empty(); }, 60000))
        << w.stationStatus().text().toStdString();
    EXPECT_FALSE(w.gridOutage().stale());
    EXPECT_FALSE(w.MainTable()->stale());
    EXPECT_FALSE(mark->isVisible());
    EXPECT_TRUE(waitFor([&] { return outageBoxes() == 0; }));
    EXPECT_EQ(w.MainTable()->rowCount(), rows);
    module::setApplicationExceptionHandler({});
    EXPECT_EQ(errorWindows, 0);
}

TEST(EventGridDelegate, ASelectedRowKeepsItsColourDarker) {
    const QColor red(255, 117, 117);
    EXPECT_EQ(EventGridDelegate::background(red, false), red);
    const QColor selectedRed = EventGridDelegate::background(red, true);
    EXPECT_EQ(selectedRed, red.darker(125));
    EXPECT_GT(selectedRed.red(), selectedRed.green() + 60);  // still plainly red
    EXPECT_EQ(EventGridDelegate::background(QColor(Qt::white), false), QColor(Qt::white));
    const QColor selectedWhite = EventGridDelegate::background(QColor(Qt::white), true);
    EXPECT_NE(selectedWhite, QColor(Qt::white));
    EXPECT_NE(selectedWhite, selectedRed);
    EXPECT_EQ(EventGridDelegate::background(QVariant(), false), QColor(Qt::white));
}

TEST_F(StationWindowTest, ProgressTextIsRedOnlyForParado) {
    TF_ProducaoAutomatizada& w = open();
    auto* progress = child<QLineEdit>("edtprogresso");
    const std::pair<const char*, bool> cases[] = {{"Parado", true},
                                                  {"Parado ", false},
                                                  {"parado", false},
                                                  {"Aguardando a pesagem...", false}};
    for (const auto& [text, red] : cases) {
        w.setProgressText(QString::fromUtf8(text));
        EXPECT_EQ(progress->palette().color(QPalette::Text),
                  red ? QColor(Qt::red) : QColor(Qt::black))
            << text;
    }
}

TEST_F(StationWindowTest, TheSelectedRowsFactsShowUnderTheGridAndOnDoubleClick) {
    // A box of product 100101 on line 3's order 1003 (net limits 15.4 to
    // 37.4 kg, tare 0.93 kg for 4 pieces), refused for its weight.
    const QDate day(2031, 5, 6);
    const qint64 id =
        one(QStringLiteral("SELECT ZENIR_PCP.SQ_PRODUCAO_AUTOMATICA.NEXTVAL ID FROM DUAL"))
            .toInteger();
    run(QStringLiteral("INSERT INTO ZENIR_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA,"
                       " ID_LINHA_PRODUCAO, ID_PRE_ETIQUETA, DATA_CRIACAO, STRING_PLC,"
                       " MENSAGEM_ERRO, ID_TABELA_PCP) VALUES (:id, 3, 43, :criacao, :plc,"
                       " :mensagem, 1003)"),
        {{"id", Value::integer(id)},
         {"criacao", Value::dateTime(QDateTime(day, QTime(7, 0)))},
         {"plc", Value::text(QStringLiteral("0001001010000000043R1004%40000g"))},
         {"mensagem", Value::text(QStringLiteral("ERROR_0009: Peso acima do permitido"))}});
    const qint64 other = addEvent(Value::integer(3), QDateTime(day, QTime(8, 0)),
                                  QStringLiteral("Gerado Lote Entrada"));
    TF_ProducaoAutomatizada& w = open();
    child<QDateEdit>("cxDateEdit1")->setDate(day);
    EventGridModel& grid = *w.MainTable();
    ASSERT_EQ(grid.rowCount(), 2);
    ASSERT_EQ(grid.value(1, "id_producao_automatica").toLongLong(), id);
    ASSERT_EQ(grid.value(0, "id_producao_automatica").toLongLong(), other);
    EventDetailStrip& strip = *w.detailStrip();
    EXPECT_TRUE(strip.text().startsWith(QStringLiteral("Selecione")));

    auto* view = child<QTableView>("cxGrid1");
    view->setCurrentIndex(grid.index(1, 3));
    const QString facts = strip.text();
    EXPECT_NE(facts.indexOf(QStringLiteral("Peso líquido: lido 39,070 kg > máximo 37,400 kg")), -1)
        << facts.toStdString();
    EXPECT_NE(
        facts.indexOf(QStringLiteral("Leitura recebida: \"0001001010000000043R1004%40000g\"")), -1)
        << facts.toStdString();
    EXPECT_NE(facts.indexOf(QStringLiteral("Mensagem: ERROR_0009: Peso acima do permitido")), -1);
    // A refresh (after every box of a running line) keeps the row in view
    // selected, wherever the new rows put it.
    addEvent(Value::integer(3), QDateTime(day, QTime(9, 0)), QStringLiteral("Gerado Lote Entrada"));
    w.btnatualizarClick();
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_EQ(strip.text(), facts);
    // Another row; then a day without it: no row selected.
    view->setCurrentIndex(grid.index(1, 0));
    EXPECT_NE(strip.text().indexOf(QStringLiteral("Ocorrência: Gerado Lote Entrada")), -1);
    child<QDateEdit>("cxDateEdit1")->setDate(day.addDays(1));
    EXPECT_TRUE(strip.text().startsWith(QStringLiteral("Selecione")));
    child<QDateEdit>("cxDateEdit1")->setDate(day);

    // Double-click: the same facts, one a line, in "Detalhes do evento".
    QString shown;
    QTimer::singleShot(0, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            auto* text = dialog->findChild<QLabel*>(QStringLiteral("lblDetalhesEvento"));
            shown = dialog->windowTitle() + QLatin1Char('|') + (text ? text->text() : QString());
            dialog->close();
        }
    });
    w.showEventMessage(2);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Detalhes do evento|"))) << shown.toStdString();
    EXPECT_NE(shown.indexOf(QStringLiteral("lido 39,070 kg &gt; máximo 37,400 kg")), -1)
        << shown.toStdString();
}

TEST_F(StationWindowTest, TextRowsAndTouchTargetsGrowWithTheWindowAndTheZoom) {
    const struct {
        QSize size;
        const char* zoom;  // nullptr: not set
        int row, font, touch;
    } cases[] = {
        {{1024, 768}, nullptr, 36, 15, 48},
        {{1366, 768}, nullptr, 36, 15, 48},
        {{1920, 1080}, nullptr, 50, 21, 68},
        {{1366, 768}, "1.5", 55, 23, 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " zoom "
                                        << (c.zoom ? c.zoom : "-"));
        if (c.zoom)
            qputenv("STATION_ZOOM", c.zoom);
        else
            qunsetenv("STATION_ZOOM");
        TF_ProducaoAutomatizada& w = open();
        w.setWindowState(Qt::WindowNoState);
        w.resize(c.size);
        QCoreApplication::processEvents();
        ASSERT_EQ(w.height(), c.size.height());
        auto* grid = child<QTableView>("cxGrid1");
        EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), c.row);
        EXPECT_EQ(grid->font().pixelSize(), c.font);
        for (const char* name : {"btnatualizar", "btnTabelaErros"}) {
            auto* button = child<QToolButton>(name);
            EXPECT_GE(button->height(), c.touch) << name;
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon) << name;
        }
        EXPECT_EQ(child<QToolButton>("btnatualizar")->text(), QStringLiteral("Atualizar"));
        EXPECT_EQ(child<QToolButton>("btnTabelaErros")->text(), QStringLiteral("Tabela de erros"));
        auto* list = child<QComboBox>("DBLookupComboBox1");
        EXPECT_GE(list->height(), c.touch);
        ASSERT_GT(list->count(), 0);
        EXPECT_GE(list->view()->sizeHintForRow(0), c.touch);
        window.reset();
    }
    qunsetenv("STATION_ZOOM");
}

// At the station screens' sizes, with the notice and the status line showing
// and the line panel open or folded, the window keeps the size it is given
// and every control lies whole inside it, each button as wide as its text.
TEST_F(StationWindowTest, EveryControlFitsAtTheStationScreensOpenOrFolded) {
    const char* const controls[] = {"DBLookupComboBox1", "cxDateEdit1",    "edtestacao",
                                    "btnInicio",         "edtprogresso",   "btnatualizar",
                                    "btnTabelaErros",    "btnSegundaVia",  "lblAvisoLinha",
                                    "lblEstadoEstacao",  "btnPainelLinha", "btnRelatorioTurno",
                                    "cxGrid1",           "pnDetalheEvento"};
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
        for (const bool folded : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << size.width() << "x" << size.height() << (folded ? " folded" : " open"));
            qunsetenv("STATION_ZOOM");
            // The window takes the screen's area while it shows (this
            // platform's screen is 800 wide): its smallest size must be the
            // sized one by then, not that of the widths before.
            window = std::make_unique<TF_ProducaoAutomatizada>(*dataModule);
            window->show();
            EXPECT_LE(window->width(), 1024);
            QCoreApplication::processEvents();
            TF_ProducaoAutomatizada& w = *window;
            w.setWindowState(Qt::WindowNoState);
            w.chooseLine(rowOfLine(3));
            w.deviceChanged({.kind = capture::DeviceEvent::Kind::Missing,
                             .device = QStringLiteral("/dev/ttyUSB7"),
                             .warning = QStringLiteral("Balança não localizada!")});
            w.printerChanged({.notReadyReason = QStringLiteral("sem etiqueta")});
            w.linePanel()->setFolded(folded);
            w.resize(size);
            QCoreApplication::processEvents();
            ASSERT_EQ(w.size(), size) << "smallest: " << w.minimumSizeHint().width() << "x"
                                      << w.minimumSizeHint().height();
            for (const char* name : controls) {
                auto* control = child<QWidget>(name);
                ASSERT_NE(control, nullptr) << name;
                if (!control->isVisibleTo(&w)) {
                    // Only the panel's print button folds away with it.
                    EXPECT_TRUE(folded && qstrcmp(name, "btnRelatorioTurno") == 0) << name;
                    continue;
                }
                const QRect at(control->mapTo(&w, QPoint(0, 0)), control->size());
                EXPECT_TRUE(w.rect().contains(at)) << name << " at " << at.x() << "," << at.y()
                                                   << " " << at.width() << "x" << at.height();
                if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                    EXPECT_GE(button->width(), button->sizeHint().width()) << name;
                }
            }
            // The line panel no wider than its scroll area shows (it scrolls
            // only down).
            if (!folded) {
                auto* panel = w.linePanel()->findChild<LinePanel*>();
                ASSERT_NE(panel, nullptr);
                EXPECT_LE(panel->width(), panel->parentWidget()->width());
            }
            // The notice and the status line read at a distance like the rest.
            const ScreenScale::Sizes s = ScreenScale::forHeight(size.height());
            EXPECT_EQ(QFontInfo(child<QLabel>("lblAvisoLinha")->font()).pixelSize(), s.noticePx);
            EXPECT_EQ(QFontInfo(child<QLabel>("lblEstadoEstacao")->font()).pixelSize(), s.statusPx);
            window.reset();
        }
    }
}

TEST_F(StationWindowTest, ErrorTableHasThirtyRowsAndLoadsTheLogoOnce) {
    TF_ProducaoAutomatizada& w = open();
    int loads = 0;
    w.errorTableReport().setLogoSource([&]() -> std::optional<QImage> {
        ++loads;
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::blue);
        return logo;
    });
    w.btnTabelaErrosClick();  // the preview closes by itself
    w.btnTabelaErrosClick();
    EXPECT_EQ(loads, 1);
    const auto& rows = w.errorTableReport().rows();
    ASSERT_EQ(rows.size(), 30u);
    for (const auto& r : rows) {
        const int code = r.codigo.mid(6).toInt();
        EXPECT_FALSE(code >= 23 && code <= 27) << r.codigo.toStdString();
    }
    EXPECT_EQ(w.errorTableReport().pageLayout().pageSize().id(), QPageSize::A4);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("tabela.pdf"));
    exportReportToPdf(w.errorTableReport(), pdf);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
    EXPECT_EQ(loads, 1);
}

// "Segunda via" on a grid row: the dialog opens on the row's box, the
// operator picks a motive and prints; the copy, marked "2ª VIA", reaches the
// station's printer port and the row then counts it.
TEST_F(StationWindowTest, SecondCopyOfAGridRowPrintsAndTheRowCountsIt) {
    closer.stop();  // this test answers the dialog itself
    QTemporaryDir dir;
    const QString port = dir.filePath(QStringLiteral("porta.zpl"));
    run(QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :p"
                       " WHERE ESTACAO = 'LINHA01'"),
        {{"p", Value::text(port)}});
    TF_ProducaoAutomatizada& w = open();
    EventGridModel& grid = *w.MainTable();
    const auto rowOf = [&](const QVariant& entry) {
        for (int r = 0; r < grid.rowCount(); ++r)
            if (grid.value(r, "id_lote_entrada") == entry) return r;
        return -1;
    };
    int row = -1;
    for (int r = 0; r < grid.rowCount() && row < 0; ++r)
        if (!grid.value(r, "id_lote_entrada").isNull()) row = r;
    ASSERT_GE(row, 0) << "the demo day has no box in the grid";
    const QVariant entry = grid.value(row, "id_lote_entrada");
    const QString box = grid.value(row, "numero_caixa").toString();
    EXPECT_TRUE(grid.value(row, "segundas_vias").isNull());

    QString summary, problem;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != u"F_SegundaVia") return;
        driver.stop();
        summary = dialog->findChild<QLabel*>(QStringLiteral("lblCaixa"))->text();
        problem = dialog->findChild<QLabel*>(QStringLiteral("lblProblema"))->text();
        dialog->findChild<QPushButton*>(QStringLiteral("btnMotivo0"))->click();
        auto* print = dialog->findChild<QPushButton*>(QStringLiteral("btnImprimir"));
        EXPECT_GE(print->height(), 48);
        EXPECT_TRUE(print->isEnabled());
        // Another number typed is not the box found until it is looked up.
        auto* number = dialog->findChild<QLineEdit*>(QStringLiteral("edtNumeroCaixa"));
        number->setText(box + QStringLiteral("9"));
        EXPECT_FALSE(print->isEnabled());
        number->setText(box);
        print->click();
    });
    driver.start();
    child<QTableView>("cxGrid1")->selectRow(row);
    child<QPushButton>("btnSegundaVia")->click();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Caixa ") + box)) << summary.toStdString();
    EXPECT_EQ(problem, QStringLiteral("Escolha o motivo da segunda via."));

    // The copy's job ends with the grid refreshed: the row counts one copy.
    ASSERT_TRUE(waitFor(
        [&] {
            const int r = rowOf(entry);
            return r >= 0 && grid.value(r, "segundas_vias").toInt() == 1;
        },
        120000));
    QFile printed(port);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    const QByteArray label = printed.readAll();
    EXPECT_TRUE(label.contains("^FD2ª VIA^FS")) << label.toStdString();
    EXPECT_TRUE(label.contains(box.toUtf8())) << label.toStdString();
}

// Boxes whose label is pending show behind a button with their count, under
// the progress text, only while there are some; the button opens the list
// with the reasons and the touch-sized buttons. With STATION_SHOT_DIR set the
// window is also saved as a picture at 1366x768.
TEST_F(StationWindowTest, PendingLabelsShowBehindAButtonWithTheirCount) {
    TF_ProducaoAutomatizada& w = open();
    auto* button = child<QPushButton>("btnEtiquetasPendentes");
    ASSERT_NE(button, nullptr);
    w.chooseLine(rowOfLine(3));
    EXPECT_FALSE(button->isVisible());  // nothing pending

    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        int entry;
        const char* caixa;
        int minutesAgo;
        const char* motivo;
    } rows[] = {{910001, "00000910001", 25, "Impressora 127.0.0.1:9100: conexão recusada"},
                {910002, "00000910002", 1, "Impressora 127.0.0.1:9100: sem etiqueta"},
                {910003, "00000910003", 0, nullptr}};
    for (const auto& r : rows)
        run(QStringLiteral("INSERT INTO zenir_pcp.etiqueta_pendente (id_lote_entrada,"
                           " id_linha_producao, numero_caixa, estacao, data_criacao, motivo,"
                           " tentativas) VALUES (:id, 3, :caixa, 'LINHA01', :d, :m, :t)"),
            {{"id", Value::integer(r.entry)},
             {"caixa", Value::text(QString::fromLatin1(r.caixa))},
             {"d", Value::dateTime(now.addSecs(-60 * r.minutesAgo))},
             {"m", r.motivo ? Value::text(QString::fromUtf8(r.motivo)) : Value()},
             {"t", Value::integer(r.motivo ? 2 : 0)}});
    w.btnatualizarClick();
    ASSERT_TRUE(waitFor([&] { return button->isVisible(); }));
    EXPECT_EQ(button->text(), QStringLiteral("Etiquetas pendentes (3)"));
    EXPECT_GE(button->height(), 48);
    auto* panel = child<QFrame>("pnEtiquetasPendentes");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    button->click();
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
    auto* table = child<QTableWidget>("gridEtiquetasPendentes");
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("00000910001"));
    EXPECT_EQ(table->item(0, 3)->text(),
              QStringLiteral("Impressora 127.0.0.1:9100: conexão recusada (aguarda o operador)"));
    EXPECT_EQ(table->item(2, 3)->text(), QStringLiteral("Aguardando impressão"));
    for (const char* name : {"btnImprimirNovamente", "btnCancelarCaixa"}) {
        auto* b = child<QPushButton>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_TRUE(b->isVisible()) << name;
        EXPECT_GE(b->height(), 48) << name;
    }
    w.chooseLine(rowOfLine(1));  // another line: none of its boxes
    EXPECT_FALSE(button->isVisible());
    w.chooseLine(rowOfLine(3));
    ASSERT_TRUE(waitFor([&] { return button->isVisible(); }));

    const QString shots = qEnvironmentVariable("STATION_SHOT_DIR");
    if (!shots.isEmpty()) {
        button->setChecked(true);
        w.resize(1366, 768);
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.grab().save(shots + QStringLiteral("/pending-labels-panel.png")));
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ClientName", "LINHA01");
    QTemporaryDir temp;
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
