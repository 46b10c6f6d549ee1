/*
 * Shows the equipment code's warnings and errors on the window's thread, whichever thread asks.
 * `onWindowThread` runs the box directly when already on that thread. Otherwise it blocks the
 * caller through a blocking queued call until the box closes. `labelMessage` and `question` run on
 * the calling thread, and `monitor` only forwards to the stored callback.
 */
#include "window/StationMessageBoxes.h"

#include "dialogs/TF_MensagemPadrao.h"

#include <QMessageBox>
#include <QThread>
#include <QWidget>

StationMessageBoxes::StationMessageBoxes(QWidget& window,
                                         std::function<void(const QString&)> monitor)
    : window_(window), monitor_(std::move(monitor)) {}

void StationMessageBoxes::onWindowThread(const std::function<void()>& f) {
    // A blocking queued call made from the window's own thread would deadlock, so that case calls
    // f directly.
    if (QThread::currentThread() == window_.thread())
        f();
    else
        QMetaObject::invokeMethod(&window_, f, Qt::BlockingQueuedConnection);
}

void StationMessageBoxes::warningBox(const QString& text) {
    // Capturing `text` by reference holds because the caller is blocked until the lambda has
    // returned.
    onWindowThread([&] {
        QMessageBox box(QMessageBox::Warning, QString::fromUtf16(equipment::kCaptionAdvertencia),
                        text, QMessageBox::Ok, &window_);
        box.exec();
    });
}

void StationMessageBoxes::warningDialog(const QString& text) {
    onWindowThread([&] { QMessageBox::warning(&window_, QStringLiteral("Aviso"), text); });
}

void StationMessageBoxes::errorMessage(const QString& text) {
    onWindowThread([&] { QMessageBox::critical(&window_, QStringLiteral("Erro"), text); });
}

void StationMessageBoxes::labelMessage(const QString& texto, int tamanhoFonte) {
    // The label thread's messages always sound the error.
    ExibeMensagemPadrao(texto, tamanhoFonte, true);
}

// No is the default button, and only an explicit Yes returns true.
bool StationMessageBoxes::question(const QString& text) {
    return QMessageBox::question(&window_, QString::fromUtf16(equipment::kCaptionAdvertencia), text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}
