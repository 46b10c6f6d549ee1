// The print spooler the labels reach printers through: the installed
// printers, the default one, and jobs handed over whole. The process's
// spooler is CUPS (printSpooler()); it talks to the server the CUPS client
// settings name (CUPS_SERVER, ~/.cups/client.conf, /etc/cups/client.conf).
//
// Nothing here selects a printer for later calls: every job names its
// printer, so one thread's choice never changes where another thread prints.
//
// Thread-safe: each call opens its own connection to the server, bounded by
// a timeout, and closes it before returning.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace labels {

// What handing a job to the spooler left. A job the spooler took is not yet
// printed: the spooler sends it to the printer afterwards.
struct SpoolResult {
    enum Step { Done, OpenPrinter, AddJob, TransferData, Schedule };
    Step failed = Done;
    int code = 0;    // the spooler's status code of the failed step (IPP status)
    QString detail;  // the spooler's message for it
    int jobId = 0;   // the job, once added
    bool ok() const { return failed == Done; }
};

class PrintSpooler {
public:
    enum class Format {
        Raw,   // the printer receives the bytes untouched (ZPL)
        Text,  // plain text laid out on pages by the printer's driver
    };

    virtual ~PrintSpooler() = default;
    // Installed printers in the spooler's order; empty when the spooler cannot be reached.
    virtual QStringList printers() = 0;
    // The default printer; empty when there is none or the spooler cannot be reached.
    virtual QString defaultPrinter() = 0;
    // Hands `data` to `printer` as one job named `title`.
    virtual SpoolResult submit(const QString& printer, const QByteArray& data, const QString& title,
                               Format format) = 0;
};

// The process's spooler (CUPS). Lives until the process ends.
PrintSpooler& printSpooler();

}  // namespace labels
