#include "support/ExceptionHandler.h"

#include "support/FailureText.h"

#include <QMessageBox>

#include <mutex>

namespace module {
namespace {

ApplicationExceptionHandler& installed() {
    static ApplicationExceptionHandler handler;
    return handler;
}

// The failure in Portuguese, its technical text below.
void showPlain(std::exception_ptr error) noexcept {
    const FailureText failure = describeFailure(error);
    try {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"), failure.sentence,
                        QMessageBox::Ok);
        box.setInformativeText(failure.detail);
        box.exec();
    } catch (...) {
        qCritical("%s", qPrintable(toMessage(failure)));
    }
}

// Set while an error is being shown: its box runs a nested event loop, in
// which queued work may fail again. One error is shown at a time; the others
// go to the program's log.
bool& showingError() {
    static bool showing = false;
    return showing;
}

}  // namespace

void setApplicationExceptionHandler(ApplicationExceptionHandler handler) {
    installed() = std::move(handler);
}

QString exceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido");
    }
}

void handleApplicationException(std::exception_ptr error) noexcept {
    if (showingError()) {
        qWarning("error while another is shown (not shown): %s",
                 qPrintable(toMessage(describeFailure(error))));
        return;
    }
    showingError() = true;
    if (!installed()) {
        showPlain(error);
    } else {
        try {
            installed()(error);
        } catch (...) {
            showPlain(std::current_exception());
        }
    }
    showingError() = false;
}

bool showingApplicationError() {
    return showingError();
}

}  // namespace module
