// The station window on the demo plant of the backend under test, on Qt's
// offscreen platform: the start panel and F10, the event grid for one line or
// every line and when it refreshes, start and stop per supplier with the real
// reading thread, the progress text's colour and the notice under it, the
// monitoring lines, closing while running, failing refreshes shown one at a
// time, the production date's question, and the error table with its logo.
#include "plant/DataModule.h"
#include "window/EventGridDelegate.h"
#include "window/EventGridModel.h"
#include "support/ExceptionHandler.h"
#include "tests/schema/PlantFixture.h"
#include "tests/testsupport/Wait.h"
#include "dialogs/Report.h"
#include "window/TF_ProducaoAutomatizada.h"
#include "capture/ReadingThreads.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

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
