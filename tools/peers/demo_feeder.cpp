// demo-feeder: the vendor system of the demo plant's Torfresma line (line 3).
// Every interval it sends the station one box, as the Torfresma client does:
// mostly good boxes, with the usual share of refusals (a pre-label sent
// twice, a box under the product's weight, a box with too many pieces).
//
// The pool of pre-labels renews itself: before each new box the feeder
// registers a fresh pre-label for line 3 in the demo database, as the plant's
// pre-labelling does, and keeps the line's order open (its planned weight
// stays ahead of what was produced), so the demo runs for as long as it is
// left running. It never touches what the station does with a box.
//
//   demo-feeder --database FILE [--host HOST] [--port PORT] [--interval MS] [--count N]
//
// One line per box on standard output: "HH:MM:SS.ZZZ caixa N pre-etiqueta ID: RESPOSTA".
// Runs until killed, or after --count boxes. Exit status 0 after --count
// boxes, 1 when the database cannot be opened, 2 for a wrong command line.
#include "database/ConnectionParams.h"
#include "database/DatabaseError.h"
#include "database/Query.h"
#include "database/Session.h"
#include "equipment/Cp1252.h"
#include "tools/peers/PeerSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTcpSocket>
#include <QThread>

#include <chrono>
#include <cstdio>

namespace {

constexpr char kPeer[] = "demo-feeder";
constexpr int kLine = 3;     // LINHA 03 - TORFRESMA
constexpr int kProduct = 1;  // its order's product, 100101
constexpr int kProductCode = 100101;

constexpr char kDescription[] =
    "The demo plant's Torfresma line: sends the station one box every interval (mostly good\n"
    "boxes, some refused), each on a new connection, and prints the station's reply. Before\n"
    "each new box it registers a fresh pre-label for line 3 in the demo database and keeps\n"
    "the line's order open, so the demo runs for as long as it is left running.\n"
    "\n"
    "Exit status: 0 after --count boxes, 1 the database cannot be opened, 2 a wrong\n"
    "command line.";

// What one box of the cycle is.
enum class BoxKind { Good, SentTwice, TooLight, TooManyPieces };

// Ten boxes: seven good ones, then one refusal of each kind.
BoxKind kindOf(int box) {
    switch (box % 10) {
        case 7:
            return BoxKind::SentTwice;
        case 8:
            return BoxKind::TooLight;
        case 9:
            return BoxKind::TooManyPieces;
        default:
            return BoxKind::Good;
    }
}

// The Torfresma message of one box: product (9), pre-label (10), temperature,
// line type, a zero, pieces (positions 23-24), a separator and the weight in
// grams ending in "g".
QByteArray message(std::int64_t preLabel, int pieces, int grams) {
    const QString text = QStringLiteral("%1%2R10%3%%4g")
                             .arg(kProductCode, 9, 10, QLatin1Char('0'))
                             .arg(preLabel, 10, 10, QLatin1Char('0'))
                             .arg(pieces, 2, 10, QLatin1Char('0'))
                             .arg(grams);
    return equipment::toCp1252(text);
}

// Registers a fresh pre-label for the demo line and keeps the line's open
// items of the product planned at least 1000 kg ahead of their production.
// Returns the pre-label's id. Throws db::DatabaseError.
std::int64_t freshPreLabel(const std::shared_ptr<db::Session>& session) {
    db::Transaction transaction(session);
    db::Query q(session);
    q.setSql(QStringLiteral("SELECT ZENIR_PCP.SQ_PRE_ETIQUETA.NEXTVAL ID FROM DUAL"));
    q.Open();
    const std::int64_t id = q.Fields(0).AsInteger();
    q.setSql(QStringLiteral(
        "INSERT INTO ZENIR_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_ALFA, ID_LINHA_PRODUCAO,"
        " SEQUENCIAL_PRODUTO, DATA_CRIACAO, AMOSTRA, AMOSTRA_AUTOMATICA)"
        " VALUES (:id, :alfa, :linha, :seq, SYSDATE, 'N', 0)"));
    q.ParamByName(QStringLiteral("id")).setInteger(id);
    q.ParamByName(QStringLiteral("alfa"))
        .setText(QStringLiteral("D%1").arg(id, 6, 10, QLatin1Char('0')));
    q.ParamByName(QStringLiteral("linha")).setInteger(kLine);
    q.ParamByName(QStringLiteral("seq")).setInteger(kProduct);
    q.ExecSQL();
    q.setSql(QStringLiteral(
        "UPDATE ZENIR_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = NVL(QUANTIDADE_PRODUZIDA, 0) "
        "+ 1000 WHERE SITUACAO = 'A' AND SEQUENCIAL_PRODUTO = :seq AND TIPO_UNIDADE_MEDIDA = 'P'"
        " AND NVL(QUANTIDADE_PRODUZIR, 0) - NVL(QUANTIDADE_PRODUZIDA, 0) < 500"
        " AND ID_TABELA_PCP IN (SELECT ID_TABELA_PCP FROM ZENIR_PCP.TABELA_PCP"
        " WHERE ID_LINHA_PRODUCAO = :linha)"));
    q.ParamByName(QStringLiteral("seq")).setInteger(kProduct);
    q.ParamByName(QStringLiteral("linha")).setInteger(kLine);
    q.ExecSQL();
    transaction.commit();
    return id;
}

// Sends one message on a new connection and returns the station's reply,
// or what went wrong in brackets. Waits up to `connectWait` for the station
// to listen (the line may not be started yet).
QString sendBox(const QString& host, quint16 port, const QByteArray& bytes,
                std::chrono::milliseconds connectWait) {
    const auto giveUp = std::chrono::steady_clock::now() + connectWait;
    QTcpSocket socket;
    for (;;) {
        socket.connectToHost(host, port);
        if (socket.waitForConnected(2000)) break;
        socket.abort();
        if (std::chrono::steady_clock::now() >= giveUp)
            return QStringLiteral("[sem conexão com a estação em %1:%2]").arg(host).arg(port);
        QThread::msleep(500);  // a station not up yet announces nothing: try again, spaced
    }
    socket.write(bytes);
    QByteArray reply;
    // A reply ends when the station has nothing more to say for a moment.
    while (socket.waitForReadyRead(reply.isEmpty() ? 20000 : 200)) reply += socket.readAll();
    socket.disconnectFromHost();
    if (reply.isEmpty()) return QStringLiteral("[sem resposta]");
    return equipment::fromCp1252(reply).trimmed();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(kDescription));
    p.addHelpOption();
    p.addOptions({
        {"database", "The demo plant's SQLite file (required).", "FILE"},
        {"host", "The station's host. Default: 127.0.0.1.", "HOST", "127.0.0.1"},
        {"port", "The line's port at the station. Default: 9102.", "PORT", "9102"},
        {"interval", "Milliseconds from one box to the next. Default: 2000.", "MS", "2000"},
        {"count", "Boxes to send before ending; 0 runs until killed. Default: 0.", "N", "0"},
    });
    p.process(app);
    if (!p.isSet("database"))
        peers::usageError(kPeer, QStringLiteral("--database FILE is required"));
    const quint16 port = peers::portOption(kPeer, "port", p.value("port"), false);
    const int interval = peers::countOption(kPeer, "interval", p.value("interval"));
    const int count = peers::countOption(kPeer, "count", p.value("count"));

    std::shared_ptr<db::Session> session;
    try {
        db::ConnectionParams params = db::ConnectionParams::fromTarget(p.value("database"));
        if (params.isPostgres())
            peers::usageError(kPeer, QStringLiteral("--database: the demo plant is a SQLite file"));
        params.set(QStringLiteral("USER NAME"), QStringLiteral("STATION"));
        session = db::Session::open(params);
    } catch (const db::DatabaseError& e) {
        std::fprintf(stderr, "%s: %s: %s\n", kPeer, qPrintable(p.value("database")), e.what());
        return 1;
    } catch (const db::TargetError& e) {
        std::fprintf(stderr, "%s: %s\n", kPeer, e.what());
        return 1;
    }

    std::int64_t lastGood = 0;
    for (int box = 0; count == 0 || box < count; ++box) {
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(interval);
        const BoxKind kind = kindOf(box);
        std::int64_t preLabel = lastGood;
        if (kind != BoxKind::SentTwice || lastGood == 0) {
            try {
                preLabel = freshPreLabel(session);
            } catch (const db::DatabaseError& e) {
                // The station may hold the file for a moment: the box waits for the next turn.
                std::fprintf(stderr, "%s: caixa %d: pré-etiqueta não registrada: %s\n", kPeer,
                             box + 1, e.what());
                QThread::msleep(static_cast<unsigned long>(interval));
                continue;
            }
        }
        // Good boxes weigh 18 to 24 kg in four to six pieces, well inside the product's
        // limits (12 kg and two pieces up) once the packaging is taken off; the light one
        // is far below them.
        int grams = 18000 + (box * 1537) % 6000;
        int pieces = 4 + box % 3;
        if (kind == BoxKind::TooLight) grams = 9750;
        if (kind == BoxKind::TooManyPieces) pieces = 9;
        const QString reply = sendBox(p.value("host"), port, message(preLabel, pieces, grams),
                                      std::chrono::minutes(5));
        if (kind == BoxKind::Good && reply.startsWith(u"200")) lastGood = preLabel;
        std::printf("%s caixa %d pre-etiqueta %lld: %s\n",
                    qPrintable(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))),
                    box + 1, static_cast<long long>(preLabel), qPrintable(reply));
        std::fflush(stdout);
        // The next box comes at its turn (--interval): the line's pace, on purpose.
        const auto left = next - std::chrono::steady_clock::now();
        if (left > std::chrono::milliseconds(0))
            QThread::msleep(static_cast<unsigned long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
    }
    return 0;
}
