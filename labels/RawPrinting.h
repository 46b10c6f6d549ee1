// The four routines that bring a label to its printer:
//   EnviarTextoImpressora  a text in memory to a port (template layouts and
//                          record layouts with a unicode field);
//   ImprimirSpoolRaw       a text in memory as a RAW spooler job;
//   ImprimirArquivoPorta   a rendered label file to a port;
//   ImprimirArquivoSpool   a rendered label file as a spooler job.
// Port names are those of PrinterPorts.h plus three of the routines' own:
// "GENERIC" (any case) goes to the spooler as a RAW job, to the first printer
// whose name holds the word; "TSPRN" (exact case) and, for label files,
// "PRN" go to the current printer as text, laid out by its driver.
//
// The current printer is the spooler's default printer. Nothing here selects
// a printer for later prints: a GENERIC print goes to the printer it matched
// without changing where the other prints of the process go.
//
// Every failure is reported: EnviarTextoImpressora raises PrintError,
// ImprimirSpoolRaw returns the spooler's result, the two label-file routines
// show their messages through the run and report by their result.
//
// Thread: the label thread of the run given (or any thread for the two that
// take no run); each call opens and closes its own output.
#pragma once

#include "labels/PrintSpooler.h"

#include <QString>

#include <stdexcept>

namespace labels {

struct LabelRun;

// A label that could not be sent; what() is the operator's text, reason()
// why, naming the printer (PrinterFailure.h), empty when not known.
class PrintError : public std::runtime_error {
public:
    explicit PrintError(const QString& text, const QString& reason = {})
        : std::runtime_error(text.toStdString()), reason_(reason) {}
    QString text() const { return QString::fromStdString(what()); }
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

// Sends `texto` (UTF-8, then CR LF) to the port. A blank text sends nothing.
// Throws PrintError("Problemas ao abrir conexão com a porta <porta> da impressora !").
void EnviarTextoImpressora(const QString& texto, const QString& porta);

// Sends `texto` (UTF-8) as one RAW job to the first installed printer whose
// name contains `parteNome` (any case), or to the current printer when none
// does. Returns what the spooler did with it.
SpoolResult ImprimirSpoolRaw(const QString& parteNome, const QString& texto,
                             PrintSpooler& spooler = printSpooler());

// Sends the label file (code page 1252; its lines joined, then CR LF) to the
// port. Returns true when the file was missing or a failure was shown to the
// operator (a port's failure also in run.printFailure); a file that could not
// be read whole sends nothing.
bool ImprimirArquivoPorta(LabelRun& run, const QString& arquivo, const QString& porta);

// Hands the label file to the spooler as one RAW job of `impressora` (empty:
// the current printer). Returns 0 when the job was taken, else the spooler's
// status code of the failed step (after showing its message).
int ImprimirArquivoSpool(LabelRun& run, const QString& arquivo, const QString& impressora,
                         PrintSpooler& spooler = printSpooler());

}  // namespace labels
