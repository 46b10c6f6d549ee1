/*
 * Runs a demonstration line as two helper programs: a printer peer that reports the port it
 * listens on, and a feeder that reads the plant file. The constructor starts the printer, reads
 * its port and writes it into the demo station's printer setting, then starts the feeder. Any
 * failure ends whatever was started and throws DemoLineError. The destructor ends both programs
 * and writes the demo label port back into that setting.
 */
#include "host/DemoLine.h"

#include "database/DatabaseError.h"
#include "database/Query.h"
#include "schema/DemoPlant.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

namespace host {

namespace {

// A program that ends politely when asked, and surely soon after.
void endProcess(QProcess& process) {
    // Sends SIGTERM first and waits up to 3 s, then kills and waits up to 3 s more, so this blocks
    // for about 6 s at most.
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// The demo programs end with the host, also when it is killed.
void endWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

}  // namespace

DemoLine::DemoLine(const QString& plantFile, std::shared_ptr<db::Session> session,
                   const QStringList& toolFolders)
    : session_(std::move(session)), toolFolders_(toolFolders) {
    // jobs_ must be valid before anything starts, because its path is the printer's output folder.
    if (!jobs_.isValid())
        throw DemoLineError(QStringLiteral("Não foi possível criar a pasta dos trabalhos da "
                                           "impressora de demonstração (%1).")
                                .arg(jobs_.errorString())
                                .toStdString());
    // The printer: its first line names the port it took.
    printer_.setProgram(program(QStringLiteral("printer-peer")));
    printer_.setArguments(
        {QStringLiteral("--listen"), QStringLiteral("0"), QStringLiteral("--out"), jobs_.path()});
    printer_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The modifier runs in the child before the program starts, so the death signal applies to
    // that program.
    printer_.setChildProcessModifier(endWithParent);
    printer_.start();
    const QDeadlineTimer deadline(10000);
    // Waits until the printer's first line is complete, the printer has ended, or 10 s pass. A
    // printer that ends early leaves a short or empty line, which the check below refuses.
    while (!printer_.canReadLine() && printer_.state() != QProcess::NotRunning &&
           !deadline.hasExpired())
        printer_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    const QByteArray first = printer_.readLine().trimmed();
    bool ok = false;
    // The port follows the 13 characters of "listening on ", so "listening on 40123" gives 40123.
    // A missing prefix, text that is not a number, or port 0 ends the printer and throws.
    if (first.startsWith("listening on "))
        printerPort_ = static_cast<quint16>(first.mid(13).toUInt(&ok));
    if (!ok || printerPort_ == 0) {
        endProcess(printer_);
        throw DemoLineError(QStringLiteral("A impressora de demonstração (%1) não abriu sua porta "
                                           "(%2).")
                                .arg(printer_.program(), QString::fromUtf8(first))
                                .toStdString());
    }
    // One line per job follows; read so that the printer never waits on a full pipe.
    QObject::connect(&printer_, &QProcess::readyReadStandardOutput, &printer_,
                     [this] { printer_.readAllStandardOutput(); });
    // From here on the station's printer setting points at the demo printer, so any later failure
    // must write the label port back.
    setPrinterPort(QStringLiteral("127.0.0.1:%1").arg(printerPort_));

    feeder_.setProgram(program(QStringLiteral("demo-feeder")));
    feeder_.setArguments({QStringLiteral("--database"), plantFile, QStringLiteral("--port"),
                          QStringLiteral("9102")});
    feeder_.setProcessChannelMode(QProcess::ForwardedChannels);
    feeder_.setChildProcessModifier(endWithParent);
    feeder_.start();
    if (!feeder_.waitForStarted(10000)) {
        const QString why = feeder_.errorString();
        endProcess(printer_);
        // The setting is restored before throwing because it has already been changed. The printer
        // failure above throws before any change.
        setPrinterPort(plant::demoLabelPort());
        throw DemoLineError(QStringLiteral("O alimentador da linha de demonstração (%1) não "
                                           "iniciou (%2).")
                                .arg(feeder_.program(), why)
                                .toStdString());
    }
    std::fprintf(stderr,
                 "station-host: linha de demonstração: impressora em 127.0.0.1:%u, uma caixa a "
                 "cada 2 s na linha %d\n",
                 printerPort_, kDemoLineId);
}

DemoLine::~DemoLine() {
    // The feeder ends first, then the printer, and only then is the setting restored.
    endProcess(feeder_);
    endProcess(printer_);
    try {
        setPrinterPort(plant::demoLabelPort());
    } catch (const db::DatabaseError& e) {
        std::fprintf(stderr,
                     "station-host: a porta da impressora da estação de demonstração não voltou "
                     "ao arquivo: %s\n",
                     e.what());
    }
}

QString DemoLine::program(const QString& name) const {
    QStringList folders{QCoreApplication::applicationDirPath()};
    folders += toolFolders_;
    // The application's own folder and the tool folders are searched first, and only then PATH.
    QString path = QStandardPaths::findExecutable(name, folders);
    if (path.isEmpty()) path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        throw DemoLineError(QStringLiteral("O programa %1 da linha de demonstração não foi "
                                           "encontrado; instale o pacote station-tools.")
                                .arg(name)
                                .toStdString());
    return path;
}

void DemoLine::setPrinterPort(const QString& port) {
    // The commit is reached only when ExecSQL did not throw. A DatabaseError from here leaves the
    // constructor uncaught, while the destructor catches it.
    db::Transaction transaction(session_);
    db::Query q(session_);
    q.setSql(
        QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :porta"
                       " WHERE ESTACAO = :estacao"));
    q.ParamByName(QStringLiteral("porta")).setText(port);
    q.ParamByName(QStringLiteral("estacao")).setText(QString::fromLatin1(plant::kDemoStation));
    q.ExecSQL();
    transaction.commit();
}

}  // namespace host
