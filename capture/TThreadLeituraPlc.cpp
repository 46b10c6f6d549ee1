// TThreadLeitura's PLC link ("Asuan" lines): the OPC library, the PLC tag
// names of the station, the server connection and the tag registration, and
// the tag writes of the handshake. Window's thread (construction, queued work).
#include "capture/TThreadLeitura.h"

#include "capture/ErrorCatalogue.h"
#include "capture/OpcClientLibrary.h"
#include "database/Query.h"

#include <QDebug>
#include <QList>

#include <algorithm>

namespace capture {

namespace {
QString catalogue(int code) {
    return ErrorCatalogue::text(code);
}
}  // namespace

void TThreadLeitura::configurarPlc() {
    QtdeTagLeitura = 31;
    try {
        opc_ = &loadOpcClientLibrary(opcLibraryPath());
        db::Query q(link_.database());
        q.setSql(link_.statementText(QStringLiteral("Q_ParametrosPLC")));
        q.ParamByName(QStringLiteral("codigo_empresa")).setFloat(line_.codigoEmpresa);
        q.ParamByName(QStringLiteral("estacao")).setText(link_.nomeEstacao());
        q.Open();
        TagServer = q.FieldByName(QStringLiteral("PLC_TAG_SERVER")).AsString();
        TagIdent = q.FieldByName(QStringLiteral("PLC_TAG_IDENTIFICADOR")).AsString();
        TagRead = q.FieldByName(QStringLiteral("PLC_TAG_READ_ITEM1")).AsString();
        TagWrite = q.FieldByName(QStringLiteral("PLC_TAG_WRITE_ITEM1")).AsString();
    } catch (const std::exception& e) {
        // The operator sees the code only; the cause goes to the program's log.
        qWarning().noquote() << "PLC link set-up:" << e.what();
        configurationError_ = catalogue(ErrorCatalogue::ERROR_9994);
        link_.flags().setErroThread(true);
        link_.flags().setReiniciaThread(false);
        configurationFailed_ = true;
        writeEvent(constructionRow(line_.windowLine, configurationError_));
    }

    ConectaServidorOPC(TagServer);
    try {
        AdicionaItemOPC(TagWrite, 98);
        AdicionaItemOPC(TagIdent, 99);
        for (int i = 0; i <= QtdeTagLeitura; ++i)
            AdicionaItemOPC(TagRead + QStringLiteral("[%1]").arg(i), i);
    } catch (const std::exception& e) {
        qWarning().noquote() << "PLC tag registration:" << e.what();
        configurationError_ = catalogue(ErrorCatalogue::ERROR_9993);
        link_.flags().setErroThread(true);
        link_.flags().setReiniciaThread(false);
        configurationFailed_ = true;
        writeEvent(constructionRow(line_.windowLine, configurationError_));
    }
}

void TThreadLeitura::ConectaServidorOPC(const QString& serverName) {
    if (line_.supplier != Supplier::Asuan) return;
    try {
        if (!opc_) throw OpcLibraryError("the OPC client library is not loaded");
        const QByteArray server = serverName.toLatin1().left(100);
        myconnectionhandle_ = opc_->ConnectOPC(QByteArray(), server, -1);
        mygrouphandle = opc_->AddOPCGroup(myconnectionhandle_, QByteArray(), 0, 0.0f);
        const int count = std::min(opc_->NumberOfOPCItems(myconnectionhandle_), 100);
        QList<QByteArray> names;  // read as the server offers them; nothing else uses them
        for (int i = 0; i < count; ++i) names.append(opc_->GetOPCItemName(myconnectionhandle_, i));
        if (myconnectionhandle_ == -1) {
            link_.equipmentMessages().warningBox(catalogue(ErrorCatalogue::ERROR_9995));
            throw OpcLibraryError("the OPC server refused the connection: " +
                                  serverName.toStdString());
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "OPC connection:" << e.what();
        configurationError_ = catalogue(ErrorCatalogue::ERROR_9995);
        link_.flags().setErroThread(true);
        link_.flags().setReiniciaThread(false);
        configurationFailed_ = true;
    }
}

void TThreadLeitura::AdicionaItemOPC(const QString& tagName, int tagIndex) {
    if (line_.supplier != Supplier::Asuan) return;
    ++mynumselecteditems;
    try {
        if (!opc_) throw OpcLibraryError("the OPC client library is not loaded");
        myitemhandle[tagIndex] =
            opc_->AddOPCItem(myconnectionhandle_, mygrouphandle, tagName.toLatin1().left(99));
    } catch (const std::exception& e) {
        qWarning().noquote() << "OPC item" << tagName << ":" << e.what();
        configurationError_ = catalogue(ErrorCatalogue::ERROR_9996);
        link_.flags().setErroThread(true);
        link_.flags().setReiniciaThread(false);
        configurationFailed_ = true;
        // No box's line is known while the thread is built: the row takes
        // the window's line so that it shows in that line's grid.
        writeEvent(constructionRow(line_.windowLine, configurationError_));
    }
}

void TThreadLeitura::EscreveItemOPC(int tagIndex, const QString& value) {
    if (line_.supplier != Supplier::Asuan || !opc_ || myconnectionhandle_ == -1) return;
    const auto item = myitemhandle.find(tagIndex);
    if (item == myitemhandle.end()) return;
    opc_->WriteOPCItem(myconnectionhandle_, mygrouphandle, item->second, value);
}

}  // namespace capture
