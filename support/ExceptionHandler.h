// The module's application exception handler: every exception that escapes an
// event handler of a module window ends here. Before DBSync it is shown in a
// plain message box; DBSync installs the error window's Translate.
//
// User-interface thread only. Worker threads handle their own errors and never
// reach this handler.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <utility>

namespace module {

using ApplicationExceptionHandler = std::function<void(std::exception_ptr)>;

void setApplicationExceptionHandler(ApplicationExceptionHandler handler);

// Hands the exception to the installed handler. An exception raised by the
// handler itself (for example the database being unreachable while the error
// wording is looked up) is shown in a plain message box instead, as a
// Portuguese sentence with the technical text below it (FailureText.h).
// One error at a time: an exception handed over while another is being shown
// (from the nested event loop of its box) is written to the program's log
// and not shown.
void handleApplicationException(std::exception_ptr error) noexcept;
// True while handleApplicationException shows an error.
bool showingApplicationError();

// Wraps an event handler so that an exception leaving it goes to the
// application exception handler instead of unwinding through Qt.
template <class Handler>
auto guarded(Handler handler) {
    return [handler = std::move(handler)](auto&&... args) {
        try {
            handler(std::forward<decltype(args)>(args)...);
        } catch (...) {
            handleApplicationException(std::current_exception());
        }
    };
}

// The text of an exception as the operator's message: what() of a standard
// exception, or a generic text.
QString exceptionText(std::exception_ptr error);

}  // namespace module
