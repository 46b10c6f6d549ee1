// TThreadLeitura's PLC link ("Asuan" lines): the OPC library, the PLC tag
// names of the station, the server connection and the tag registration; and
// the window's own write to a tag. Window's thread (construction, the stop).
//
// A set-up that fails writes one event row for the failure, whatever its
// size (a missing library or server is not 35 rows): the library or the tag
// names ERROR_9994, the server ERROR_9995, tags the server does not have
// ERROR_9993; each cause goes to the monitoring log. The line then stops for
// good when started.
#include "capture/TThreadLeitura.h"

#include "capture/ErrorCatalogue.h"
#include "capture/AsuanSource.h"
#include "capture/CaptureStatements.h"
#include "capture/OpcClientLibrary.h"
#include "capture/PlcLink.h"
#include "database/Query.h"

#include <QDebug>
#include <QStringList>

#include <stdexcept>

namespace capture {

int TThreadLeitura::myconnectionhandle() const {
    return plc_ ? plc_->myconnectionhandle() : -1;
}

void TThreadLeitura::plcSetUpFailed(int code, const QString& cause, bool retryable) {
    qWarning().noquote() << "PLC link set-up:" << cause;
    configurationError_ = catalogueMessage(code);
    station_.flags.setErroThread(true);
    station_.flags.setReiniciaThread(retryable);
    configurationFailed_ = true;
    retryConfiguration_ = retryable;
    station_.log.Monitoragem(configurationError_ + QStringLiteral(" - ") + cause);
    // One row per stop: the restarts that follow a failed one write none.
    if (retryable && start_.retry) return;
    // No box's line is known while the thread is built: the row takes the
    // window's line so that it shows in that line's grid.
    writeEvent(constructionRow(line_.windowLine, configurationError_));
}

void TThreadLeitura::setUpPlc() {
    QtdeTagLeitura = 31;
    OpcClientLibrary* library = nullptr;
    try {
        library = &loadOpcClientLibrary(opcLibraryPath());
        db::Query q(station_.database);
        q.setSql(statements::Q_ParametrosPLC());
        q.ParamByName(QStringLiteral("codigo_empresa")).setFloat(line_.codigoEmpresa);
        q.ParamByName(QStringLiteral("estacao")).setText(line_.nomeEstacao);
        q.Open();
        if (q.Eof())
            throw std::runtime_error("no PLC parameters for company " +
                                     QString::number(line_.codigoEmpresa, 'f', 0).toStdString() +
                                     " and station " + line_.nomeEstacao.toStdString());
        TagServer = q.FieldByName(QStringLiteral("PLC_TAG_SERVER")).AsString().trimmed();
        TagIdent = q.FieldByName(QStringLiteral("PLC_TAG_IDENTIFICADOR")).AsString().trimmed();
        TagRead = q.FieldByName(QStringLiteral("PLC_TAG_READ_ITEM1")).AsString().trimmed();
        TagWrite = q.FieldByName(QStringLiteral("PLC_TAG_WRITE_ITEM1")).AsString().trimmed();
        QStringList missing;
        if (TagServer.isEmpty()) missing << QStringLiteral("PLC_TAG_SERVER");
        if (TagIdent.isEmpty()) missing << QStringLiteral("PLC_TAG_IDENTIFICADOR");
        if (TagRead.isEmpty()) missing << QStringLiteral("PLC_TAG_READ_ITEM1");
        if (TagWrite.isEmpty()) missing << QStringLiteral("PLC_TAG_WRITE_ITEM1");
        if (!missing.isEmpty())
            throw std::runtime_error("PLC parameters of station " +
                                     line_.nomeEstacao.toStdString() + " without " +
                                     missing.join(QStringLiteral(", ")).toStdString());
    } catch (const std::exception& e) {
        // The station's own restart with the database taking no statements:
        // the window tries the whole start again later.
        if (start_.restart && DatabaseOutage::isOutage(e)) throw;
        // Nothing can be connected or registered without them.
        plcSetUpFailed(ErrorCatalogue::ERROR_9994, QString::fromUtf8(e.what()));
        return;
    }
    plc_ = std::make_shared<PlcLink>(*library, TagWrite, TagIdent, TagRead);

    ConectaServidorOPC(TagServer);
    if (configurationFailed_) return;

    QStringList failed;
    QString why;
    if (!AdicionaItemOPC(TagWrite, PlcLink::kDsr, why)) failed << why;
    if (!AdicionaItemOPC(TagIdent, PlcLink::kDtr, why)) failed << why;
    for (int i = 0; i <= QtdeTagLeitura; ++i)
        if (!AdicionaItemOPC(TagRead + QStringLiteral("[%1]").arg(i), i, why)) failed << why;
    if (!failed.isEmpty()) {
        for (const QString& f : std::as_const(failed)) station_.log.Monitoragem(f);
        plcSetUpFailed(ErrorCatalogue::ERROR_9993, QStringLiteral("%1 de %2 tags não registradas")
                                                       .arg(failed.size())
                                                       .arg(mynumselecteditems));
    }
}

void TThreadLeitura::ConectaServidorOPC(const QString& serverName) {
    if (line_.supplier != Supplier::Asuan || !plc_) return;
    QString cause;
    try {
        if (plc_->connect(serverName.toLatin1()) != -1) return;
        cause = QStringLiteral("the OPC server %1 refused the connection").arg(serverName);
    } catch (const std::exception& e) {
        cause = QString::fromUtf8(e.what());
    }
    if (start_.restart) {
        // The station's own restart: the PLC out of reach is an outage, as
        // during a run; the window tries again with its back-off.
        plcSetUpFailed(ErrorCatalogue::ERROR_9995, cause, true);
        return;
    }
    deviceReport_.warningBox(catalogueMessage(ErrorCatalogue::ERROR_9995));
    plcSetUpFailed(ErrorCatalogue::ERROR_9995, cause);
}

bool TThreadLeitura::AdicionaItemOPC(const QString& tagName, int tagIndex, QString& why) {
    if (line_.supplier != Supplier::Asuan || !plc_) return true;
    ++mynumselecteditems;
    try {
        plc_->addItem(tagIndex, tagName.toLatin1());
        return true;
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
        return false;
    }
}

void TThreadLeitura::EscreveItemOPC(int tagIndex, const QString& value) {
    if (line_.supplier != Supplier::Asuan || !plc_) return;
    try {
        plc_->write(tagIndex, value);
    } catch (const std::exception& e) {
        // The window's own write (the stop's DSR = 0): the line stops anyway.
        station_.log.Monitoragem(monitor::falhaEscritaPlc(QString::fromUtf8(e.what())));
    }
}

}  // namespace capture
