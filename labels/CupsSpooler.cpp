// PrintSpooler over libcups: IPP requests on a connection of each call's own.
#include "labels/PrintSpooler.h"

#include <cups/cups.h>

#include <memory>

namespace labels {

namespace {

// Every request is bounded: the connection gives up after this long without progress.
constexpr int kConnectTimeoutMs = 5000;
// Given to httpSetTimeout: after this many seconds without progress on the connection, the giveUp
// callback decides whether to keep waiting.
constexpr double kRequestTimeoutS = 10.0;

// Lets std::unique_ptr close the connection on every return path, including the early failure
// returns of submit.
struct HttpClose {
    void operator()(http_t* h) const { httpClose(h); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

// Frees responses from cupsDoRequest; requests are not wrapped because cupsDoRequest frees the
// request it is given.
struct IppDelete {
    void operator()(ipp_t* r) const { ippDelete(r); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// Timeout callback: returning 0 tells CUPS to abort the pending operation instead of waiting on,
// so a stalled server fails the call rather than blocking the thread.
int giveUp(http_t*, void*) {
    return 0;
}

// Connects to the server CUPS is configured for, on its IPP port and with its configured
// encryption, waiting up to kConnectTimeoutMs; an empty Http means no connection.
Http connectServer() {
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                kConnectTimeoutMs, nullptr);
    if (http) httpSetTimeout(http, kRequestTimeoutS, giveUp, nullptr);
    return Http(http);
}

QString lastError() {
    return QString::fromUtf8(cupsLastErrorString());
}

QString printerUri(const QString& printer) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", printer.toUtf8().constData());
    return QString::fromUtf8(uri);
}

class CupsSpooler final : public PrintSpooler {
public:
    // An unreachable server and a failed request both give an empty list, the same as a server
    // with no printers; each printer-name attribute in the response adds one name.
    QStringList printers() override {
        QStringList names;
        Http http = connectServer();
        if (!http) return names;
        ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     "printer-name");
        Ipp response(cupsDoRequest(http.get(), request, "/"));
        if (!response) return names;
        for (ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME); a;
             a = ippFindNextAttribute(response.get(), "printer-name", IPP_TAG_NAME))
            names << QString::fromUtf8(ippGetString(a, 0, nullptr));
        return names;
    }

    // Empty when the server cannot be reached, the request fails or the response names no printer.
    QString defaultPrinter() override {
        Http http = connectServer();
        if (!http) return {};
        ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     "printer-name");
        Ipp response(cupsDoRequest(http.get(), request, "/"));
        if (!response) return {};
        ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
        return a ? QString::fromUtf8(ippGetString(a, 0, nullptr)) : QString();
    }

    // Steps run in order: check the printer, create the job, stream the document, close it. The
    // first step that fails is recorded in failed with the CUPS status and message, and jobId
    // stays set once the job exists.
    SpoolResult submit(const QString& printer, const QByteArray& data, const QString& title,
                       Format format) override {
        SpoolResult result;
        // Reads cupsLastError, so it must be called right after the failing CUPS call, before
        // another request replaces that status.
        const auto fail = [&result](SpoolResult::Step step) {
            result.failed = step;
            result.code = static_cast<int>(cupsLastError());
            result.detail = lastError();
            return result;
        };
        Http http = connectServer();
        if (!http) {
            result.failed = SpoolResult::OpenPrinter;
            result.code = static_cast<int>(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE);
            result.detail = QStringLiteral("cannot reach the print server %1")
                                .arg(QString::fromUtf8(cupsServer()));
            return result;
        }
        const QByteArray name = printer.toUtf8(), name8 = title.toUtf8();

        // Open: the printer must exist and take jobs.
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     printerUri(printer).toUtf8().constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     "printer-is-accepting-jobs");
        Ipp response(cupsDoRequest(http.get(), request, "/"));
        // Statuses up to IPP_STATUS_OK_CONFLICTING are successes; anything above, such as an
        // unknown printer, fails the open step.
        if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING)
            return fail(SpoolResult::OpenPrinter);

        result.jobId = cupsCreateJob(http.get(), name.constData(), name8.constData(), 0, nullptr);
        if (result.jobId == 0) return fail(SpoolResult::AddJob);
        // Raw hands the bytes to the printer unfiltered; otherwise they are sent as plain text for
        // CUPS to filter.
        const char* mime = format == Format::Raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_TEXT;
        // The 1 marks this as the job's last document; CUPS answers CONTINUE when it is ready for
        // the data.
        if (cupsStartDocument(http.get(), name.constData(), result.jobId, name8.constData(), mime,
                              1) != HTTP_STATUS_CONTINUE)
            return fail(SpoolResult::TransferData);
        // Empty data skips the write, and the job is closed with no content.
        if (!data.isEmpty() &&
            cupsWriteRequestData(http.get(), data.constData(), static_cast<size_t>(data.size())) !=
                HTTP_STATUS_CONTINUE) {
            // Closes the document before reporting, so the job is not left open waiting for data.
            cupsFinishDocument(http.get(), name.constData());
            return fail(SpoolResult::TransferData);
        }
        if (cupsFinishDocument(http.get(), name.constData()) > IPP_STATUS_OK_CONFLICTING)
            return fail(SpoolResult::Schedule);
        return result;
    }
};

}  // namespace

// One spooler for the process, built on the first call (C++ makes that initialization
// thread-safe); it keeps no state, since each call opens its own connection.
PrintSpooler& printSpooler() {
    static CupsSpooler spooler;
    return spooler;
}

}  // namespace labels
