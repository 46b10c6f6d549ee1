/*
 * Turns printer port and connection failures into short Portuguese operator messages that start
 * with the port name. printerFailureReason chooses words by the step that failed and the errno.
 * For an open failure on a name that resolves to a network socket, it uses the connection wording
 * rather than the device wording.
 */
#include "labels/PrinterFailure.h"

#include "labels/PrinterPorts.h"

#include <cerrno>
#include <cstring>

namespace labels {

namespace {

QString systemWords(int error) {
    return QString::fromLocal8Bit(::strerror(error));
}

bool resolvesToSocket(const QString& port) {
    try {
        return resolvePrinterPort(port).kind == PortTarget::Socket;
    } catch (const PortError&) {
        return false;  // a name that leads nowhere
    }
}

}  // namespace

QString connectionFailureWords(int systemError) {
    switch (systemError) {
        case ECONNREFUSED:
            return QStringLiteral("conexão recusada");
        case ETIMEDOUT:
            return QStringLiteral("sem resposta");
        case EHOSTUNREACH:
        case ENETUNREACH:
            return QStringLiteral("fora da rede");
        // Error 0 on a socket open comes from a host name that getaddrinfo could not resolve.
        // connectPrinterSocket throws that PortError without a system error.
        case 0:
            return QStringLiteral("endereço não encontrado");
        default:
            return QStringLiteral("sem conexão (%1)").arg(systemWords(systemError));
    }
}

QString printerReason(const QString& port, const QString& words) {
    return QStringLiteral("Impressora %1: %2").arg(port, words);
}

QString printerFailureReason(const QString& port, const PortError& e) {
    const int error = e.systemError();
    QString words;
    switch (e.step()) {
        case PortStep::Open:
            // The port name is resolved again here only to choose between socket and device
            // wording. A name whose resolution throws gets device wording, so an empty name, which
            // carries errno 0, reads "porta inválida".
            if (resolvesToSocket(port))
                words = connectionFailureWords(error);
            else if (error == ENOENT || error == ENXIO || error == ENODEV)
                words = QStringLiteral("porta não encontrada");
            else if (error == EACCES || error == EPERM)
                words = QStringLiteral("sem permissão para a porta");
            else if (error == 0)
                words = QStringLiteral("porta inválida");
            else
                words = QStringLiteral("porta não abre (%1)").arg(systemWords(error));
            break;
        case PortStep::Write:
            if (error == ECONNRESET || error == EPIPE)
                words = QStringLiteral("conexão interrompida pela impressora");
            else if (error == ETIMEDOUT)
                words = QStringLiteral("não recebeu a etiqueta a tempo");
            else
                words = QStringLiteral("falha ao enviar a etiqueta (%1)")
                            .arg(error ? systemWords(error) : QStringLiteral("sem detalhe"));
            break;
        case PortStep::Close:
            words = QStringLiteral("falha ao encerrar o envio (%1)")
                        .arg(error ? systemWords(error) : QStringLiteral("sem detalhe"));
            break;
    }
    return printerReason(port, words);
}

}  // namespace labels
