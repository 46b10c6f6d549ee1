/*
 * Sends label data to a printer chosen by port name: "GENERIC" becomes a RAW spooler job on the
 * first printer whose name matches, "TSPRN" (and "PRN" for files) becomes a text job on the
 * default printer, and any other name goes to writePrinterPort. EnviarTextoImpressora turns every
 * failure into PrintError. The two file routines turn a spooler result, or the step of a
 * PortError, into the operator's Portuguese message, show it through the LabelRun and report
 * through their return value. Every spooler job carries the same document name.
 */
#include "labels/RawPrinting.h"

#include "equipment/Cp1252.h"
#include "labels/LabelRun.h"
#include "labels/PrinterFailure.h"
#include "labels/PrinterPorts.h"

#include <QFile>

namespace labels {

namespace {

const QString kDocumentName = QStringLiteral("Spooler Document Name");
// Font sizes passed to showMessage: the larger one for port and file failures, the smaller one for
// the longer spooler texts that carry an error code.
constexpr int kPortMessageFont = 20;
constexpr int kSpoolMessageFont = 9;

QString openConnectionMessage(const QString& porta) {
    return QStringLiteral("Problemas ao abrir conexão com a porta ") + porta +
           QStringLiteral(" da impressora !");
}

// A job for the current printer, laid out as text by its driver ("TSPRN", "PRN").
SpoolResult printAsText(const QByteArray& data) {
    PrintSpooler& spooler = printSpooler();
    const QString printer = spooler.defaultPrinter();
    // With no default printer nothing is submitted, and the result reports a failed open-printer
    // step, so callers handle it like a spooler refusal.
    if (printer.isEmpty()) {
        SpoolResult r;
        r.failed = SpoolResult::OpenPrinter;
        r.code = 0x0406;  // IPP not-found
        r.detail = QStringLiteral("no default printer");
        return r;
    }
    return spooler.submit(printer, data, kDocumentName, PrintSpooler::Format::Text);
}

// The label file's lines joined without separator, read whole; the
// operator's message when it cannot be opened or read.
struct LabelFile {
    QByteArray content;
    QString failure;
};

LabelFile readLabelFile(const QString& arquivo) {
    LabelFile result;
    QFile file(arquivo);
    if (!file.open(QIODevice::ReadOnly)) {
        result.failure = QStringLiteral("Problemas ao acessar o arquivo de impressão \"") +
                         arquivo + QStringLiteral("\"!");
        return result;
    }
    const QByteArray bytes = file.readAll();
    // readAll itself reports no failure, so the device's error state decides whether the bytes may
    // be used.
    if (file.error() != QFileDevice::NoError) {
        result.failure = QStringLiteral("Problemas ao ler o arquivo de impressão \"") + arquivo +
                         QStringLiteral("\"!");
        return result;
    }
    // Lines end in CR LF, LF or CR; the bytes stay code page 1252 as written.
    result.content.reserve(bytes.size());
    // Dropping every CR and LF joins the lines: "^XA\r\n^FO10,10\r\n^XZ" becomes "^XA^FO10,10^XZ".
    for (const char c : bytes)
        if (c != '\r' && c != '\n') result.content += c;
    return result;
}

}  // namespace

void EnviarTextoImpressora(const QString& texto, const QString& porta) {
    // A text that is empty or only whitespace returns before any output is opened, so nothing is
    // raised for it.
    if (texto.trimmed().isEmpty()) return;
    try {
        // Case-insensitive match. The spooler is searched for a printer whose name contains
        // "Generic", falling back to the default printer, and the text goes out without the CR LF
        // that the other paths add.
        if (porta.toUpper() == u"GENERIC") {
            if (!ImprimirSpoolRaw(QStringLiteral("Generic"), texto).ok())
                throw PrintError(
                    openConnectionMessage(porta),
                    printerReason(porta, QStringLiteral("o spooler não aceitou a etiqueta")));
            return;
        }
        const QByteArray data = texto.toUtf8() + "\r\n";
        if (porta == u"TSPRN") {
            if (!printAsText(data).ok())
                throw PrintError(
                    openConnectionMessage(porta),
                    printerReason(porta, QStringLiteral("o spooler não aceitou a etiqueta")));
            return;
        }
        // Any other name, "PRN" and a lower-case "tsprn" included, is written straight to the
        // port. A PortError from it is caught below.
        writePrinterPort(porta, data);
    } catch (const PortError& e) {
        // The spooler branches throw PrintError, which is not a PortError, so it passes through
        // unchanged. Port failures get the same operator text plus printerFailureReason.
        throw PrintError(openConnectionMessage(porta), printerFailureReason(porta, e));
    }
}

// Takes the first printer, in the order printers() lists them, whose upper-cased name contains the
// upper-cased part: "generic" matches "Label GENERIC 1".
SpoolResult ImprimirSpoolRaw(const QString& parteNome, const QString& texto,
                             PrintSpooler& spooler) {
    QString printer;
    const QString wanted = parteNome.toUpper();
    for (const QString& name : spooler.printers())
        if (name.toUpper().contains(wanted)) {
            printer = name;
            break;
        }
    if (printer.isEmpty()) printer = spooler.defaultPrinter();
    if (printer.isEmpty()) {
        SpoolResult r;
        r.failed = SpoolResult::OpenPrinter;
        r.code = 0x0406;  // IPP not-found
        r.detail =
            QStringLiteral("no printer named like \"%1\" and no default printer").arg(parteNome);
        return r;
    }
    return spooler.submit(printer, texto.toUtf8(), kDocumentName, PrintSpooler::Format::Raw);
}

bool ImprimirArquivoPorta(LabelRun& run, const QString& arquivo, const QString& porta) {
    if (!QFile::exists(arquivo)) return true;
    const LabelFile file = readLabelFile(arquivo);
    if (!file.failure.isEmpty()) {
        // Nothing of a label read in part reaches the printer.
        run.showMessage(file.failure, kPortMessageFont);
        return true;
    }
    // An empty file, or one holding only line breaks, sends nothing and returns false, the same
    // result as a successful print.
    if (file.content.isEmpty()) return false;

    QString message;
    if (porta.toUpper() == u"GENERIC") {
        // The file's code page 1252 bytes are decoded to text here, because ImprimirSpoolRaw
        // encodes its text as UTF-8 again.
        if (!ImprimirSpoolRaw(porta, equipment::fromCp1252(file.content)).ok())
            message = openConnectionMessage(porta);
    } else if (porta == u"TSPRN" || porta == u"PRN") {
        // An open or add-job failure, a transfer failure and a scheduling failure map to the
        // port's open, write and close messages. Any other result leaves the message empty.
        const SpoolResult r = printAsText(file.content + "\r\n");
        if (r.failed == SpoolResult::OpenPrinter || r.failed == SpoolResult::AddJob)
            message = QStringLiteral("Problemas ao abrir a porta ") + porta +
                      QStringLiteral(" da impressora !");
        else if (r.failed == SpoolResult::TransferData)
            message = QStringLiteral("Problemas ao enviar dados para a impressora !");
        else if (r.failed == SpoolResult::Schedule)
            message = QStringLiteral("Problemas ao fechar a conexão com a impressora !");
    } else {
        try {
            writePrinterPort(porta, file.content + "\r\n");
        } catch (const PortError& e) {
            // Only this port branch fills run.printFailure; spooler failures show a message
            // without it.
            run.printFailure = printerFailureReason(porta, e);
            switch (e.step()) {
                case PortStep::Open:
                    message = QStringLiteral("Problemas ao abrir a porta ") + porta +
                              QStringLiteral(" da impressora !");
                    break;
                case PortStep::Write:
                    message = QStringLiteral("Problemas ao enviar dados para a impressora !");
                    break;
                case PortStep::Close:
                    message = QStringLiteral("Problemas ao fechar a conexão com a impressora !");
                    break;
            }
        }
    }
    // An empty message means the data was handed over, so false tells the caller that nothing was
    // shown.
    if (message.isEmpty()) return false;
    run.showMessage(message, kPortMessageFont);
    return true;
}

int ImprimirArquivoSpool(LabelRun& run, const QString& arquivo, const QString& impressora,
                         PrintSpooler& spooler) {
    const QString printer = impressora.isEmpty() ? spooler.defaultPrinter() : impressora;
    const auto withCode = [](const char* text, int code) {
        return QString::fromUtf8(text) + QStringLiteral("\r\rCódigo Técnico do Erro => ") +
               QString::number(code);
    };
    // The printer must also appear in printers(). A given name that is not installed gets the same
    // not-found message as a missing default printer.
    if (printer.isEmpty() || !spooler.printers().contains(printer)) {
        run.showMessage(
            QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão "
                           "Instale uma ou use impressão diretamente para porta da Impressora "
                           "selecionando por exemplo a porta \"LPT1\"!"),
            kSpoolMessageFont);
        return 0x0406;  // IPP not-found
    }
    QFile file(arquivo);
    QByteArray data;
    if (!file.open(QIODevice::ReadOnly) ||
        (data = file.readAll(), file.error() != QFile::NoError)) {
        const int code = static_cast<int>(file.error());
        run.showMessage(
            withCode("Problemas ao transferir dados da impressão para fila de Impressão!", code),
            kSpoolMessageFont);
        return code;
    }
    const SpoolResult r = spooler.submit(printer, data, kDocumentName, PrintSpooler::Format::Raw);
    if (r.ok()) return 0;
    // A failure that carries no code becomes 1, so a failure is never returned as 0, which means
    // success.
    const int code = r.code != 0 ? r.code : 1;
    switch (r.failed) {
        case SpoolResult::OpenPrinter:
        case SpoolResult::AddJob:
            run.showMessage(
                withCode("Problemas ao adicionar a impressão na fila de Impressão!", code),
                kSpoolMessageFont);
            break;
        case SpoolResult::TransferData:
            run.showMessage(
                withCode("Problemas ao transferir dados da impressão para fila de Impressão!",
                         code),
                kSpoolMessageFont);
            break;
        // Done shares the scheduling message: a result that is not ok after its last step is shown
        // as a scheduling failure.
        case SpoolResult::Schedule:
        case SpoolResult::Done:
            run.showMessage(
                withCode("Problemas ao escalonar impressão na fila de Impressão!", code),
                kSpoolMessageFont);
            break;
    }
    return code;
}

}  // namespace labels
