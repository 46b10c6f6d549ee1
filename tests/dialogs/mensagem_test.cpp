// Standard message window: what ExibeMensagemPadrao shows, the error sound
// (file or beep), and the hand-off from a worker thread.
#include "dialogs/TF_MensagemPadrao.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {

// What the open message window looked like when it was closed with OK.
struct Seen {
    QString text;
    int pointSize = 0;
    bool simVisible = true;
    bool okVisible = false;
    bool naoVisible = true;
    bool onTop = false;
    TF_MensagemPadrao::SomErro som = TF_MensagemPadrao::SomErro::Nenhum;
    QThread* thread = nullptr;
};

// Polls for the modal message window on the user-interface thread, records
// it and presses OK.
class Closer {
public:
    Closer() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* w = qobject_cast<TF_MensagemPadrao*>(QApplication::activeModalWidget());
            if (!w || !w->isVisible()) return;
            seen.text = w->lblMsg()->text();
            seen.pointSize = w->lblMsg()->font().pointSize();
            seen.simVisible = w->btnSim()->isVisible();
            seen.okVisible = w->btnOk()->isVisible();
            seen.naoVisible = w->btnNao()->isVisible();
            seen.onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            seen.som = w->ultimoSomErro();
            seen.thread = QThread::currentThread();
            ++closed;
            QTest::mouseClick(w->btnOk(), Qt::LeftButton);
        });
        timer_.start();
    }
    Seen seen;
    int closed = 0;

private:
    QTimer timer_;
};

// Sets STATION_ERROR_SOUND for one test.
class SoundSetting {
public:
    explicit SoundSetting(const QString& path) {
        qputenv(TF_MensagemPadrao::kErrorSoundVariable, path.toLocal8Bit());
    }
    ~SoundSetting() { qunsetenv(TF_MensagemPadrao::kErrorSoundVariable); }
};

TEST(MensagemPadrao, ShowsTrimmedTextWithOkOnly) {
    Closer closer;
    const int result =
        ExibeMensagemPadrao(QStringLiteral("  Etiqueta não impressa  \n"), 18, false);
    EXPECT_EQ(result, QMessageBox::Ok);
    EXPECT_EQ(closer.closed, 1);
    EXPECT_EQ(closer.seen.text.toStdString(), "Etiqueta não impressa");
    EXPECT_EQ(closer.seen.pointSize, 18);
    EXPECT_FALSE(closer.seen.simVisible);
    EXPECT_TRUE(closer.seen.okVisible);
    EXPECT_FALSE(closer.seen.naoVisible);
    EXPECT_TRUE(closer.seen.onTop);
    EXPECT_EQ(closer.seen.som, TF_MensagemPadrao::SomErro::Nenhum);
}

TEST(MensagemPadrao, ErrorSoundFileOrBeep) {
    QTemporaryDir dir;
    {
        SoundSetting missing(dir.filePath(QStringLiteral("nao_existe.wav")));
        Closer closer;
        ExibeMensagemPadrao(QStringLiteral("Erro"), 12, true);
        EXPECT_EQ(closer.seen.som, TF_MensagemPadrao::SomErro::Beep);
    }
    {
        // A file that exists is handed to the player, even one it cannot play.
        const QString path = dir.filePath(QStringLiteral("erro.wav"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
        file.close();
        SoundSetting present(path);
        Closer closer;
        ExibeMensagemPadrao(QStringLiteral("Erro"), 12, true);
        EXPECT_EQ(closer.seen.som, TF_MensagemPadrao::SomErro::Arquivo);
    }
    {
        TF_MensagemPadrao window;
        window.setArquivoSomErro(QString());
        window.setDisparaSomErro(true);
        QSignalSpy beeps(&window, &TF_MensagemPadrao::beeped);
        window.show();
        EXPECT_EQ(beeps.count(), 1);
    }
}

TEST(MensagemPadrao, WorkerThreadWaitsForUiThread) {
    Closer closer;
    std::atomic<bool> done{false};
    int result = 0;
    std::thread worker([&] {
        result = ExibeMensagemPadraoSincronizada(QStringLiteral("Da thread"), 14, false);
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(result, QMessageBox::Ok);
    EXPECT_EQ(closer.seen.text.toStdString(), "Da thread");
    EXPECT_EQ(closer.seen.thread, qApp->thread());

    // Called on the user-interface thread, it simply shows the window.
    EXPECT_EQ(ExibeMensagemPadraoSincronizada(QStringLiteral("Direto"), 14, false),
              QMessageBox::Ok);
    EXPECT_EQ(closer.closed, 2);
}

}  // namespace
