#include "ExceptionHandler.h"

#include <QMessageBox>

#include <mutex>

namespace module {
namespace {

ApplicationExceptionHandler& installed() {
    static ApplicationExceptionHandler handler;
    return handler;
}

void showPlain(const QString& text) noexcept {
    try {
        QMessageBox::critical(nullptr, QStringLiteral("Erro"), text);
    } catch (...) {
        qCritical("%s", qPrintable(text));
    }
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
    if (!installed()) {
        showPlain(exceptionText(error));
        return;
    }
    try {
        installed()(error);
    } catch (...) {
        showPlain(exceptionText(std::current_exception()));
    }
}

}  // namespace module
