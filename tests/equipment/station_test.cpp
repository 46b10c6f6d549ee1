// The station's peripheral parameters on the demo plant (both backends), and
// the device set-up of its lines with the line peers: a reader-and-scale
// station on pseudo-terminals, an IP-scale station on loopback, the scale
// port search, and the vendor lines.
#include "tests/equipment/PeerProcess.h"
#include "tests/schema/PlantFixture.h"

#include "equipment/Cp1252.h"
#include "database/Database.h"
#include "equipment/LinkThread.h"
#include "schema/DemoPlant.h"
#include "equipment/PeripheralSetup.h"
#include "database/Query.h"
#include "equipment/ScalePortSearch.h"
#include "equipment/SerialPortRoutines.h"
#include "equipment/SerialSettings.h"
#include "equipment/VendorLinks.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

using namespace equipment;
using testsupport::PeerProcess;
using testsupport::RecordedMessages;
using testsupport::waitFor;

namespace {

// The demo plant's station name as a QString, used by load() and by each PeripheralSetup that is
// not given another station.
const QString kStation = QString::fromLatin1(plant::kDemoStation);

// Fixture: each test works on the demo plant with pt-BR as the default locale, a temporary folder
// for the COMn links, and recorders in place of the window's boxes and dialogs.
class StationTest : public testsupport::DemoPlantTest {
protected:
    void SetUp() override {
        DemoPlantTest::SetUp();
        // database works on the fixture's session, so the updates made through run() are what
        // load() and the set-up code read.
        database.adopt(session);
        // Weights are formatted by the default locale: with pt-BR, 1.25 reads "1,25", as the scale
        // checks below expect.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }
    void TearDown() override {
        // Sets the default back to the C locale so no later test inherits pt-BR.
        QLocale::setDefault(QLocale::c());
        DemoPlantTest::TearDown();
    }
    // Path of COMn inside the test's folder; the peers create their pseudo-terminal links under
    // these names, and the tests wait for them to appear.
    QString com(int n) const { return dir.filePath(QStringLiteral("COM%1").arg(n)); }
    // COMn names lead into a folder of this test, where the peers link their terminals.
    SerialPortNames portNames() const {
        // "{n}" stands for the port number, so a port named COM5 opens the COM5 entry of this
        // folder.
        return SerialPortNames(dir.filePath(QStringLiteral("COM{n}")));
    }
    // Reads company 1's peripheral parameters for a station; item 0 gives the default scale item,
    // load(2) reaches the IP item and load(99) an item with no row.
    TParametrizacaoPeriferico load(int item = 0, const QString& station = kStation) {
        return CarregaParametrosPeriferico(database, 1, station, item);
    }

    QTemporaryDir dir;
    db::Database database;
    // Keeps what each port and socket reads, per source; tests poll it, take from it or wait on
    // its generation count.
    ReceiveBuffers buffers;
    // Records the message boxes, dialogs and log lines the code would show, so tests can assert on
    // them.
    RecordedMessages messages;
    QObject window;  // owner of the ports and sockets, as the station window
};

// Item fields win where set; where the item's column is NULL the station's value shows through, as
// with BitsSegundos and the IP item's port.
TEST_F(StationTest, DefaultItemTakesItemValuesOverStationValues) {
    const TParametrizacaoPeriferico r = load();
    EXPECT_TRUE(r.Parametrizado);
    EXPECT_EQ(r.Balanca, QStringLiteral("TOLEDO 9091"));
    EXPECT_EQ(r.TipoRotinaBalanca, QStringLiteral("G"));
    EXPECT_EQ(r.PortaComunicacao, QStringLiteral("COM3"));
    EXPECT_EQ(r.BitsSegundos, 9600);  // NULL on the item: the station's value
    EXPECT_EQ(r.CaracterInicio, 2);
    EXPECT_EQ(r.CaracterFim, 13);
    EXPECT_EQ(r.PosicoesInicioPeso, 4);
    EXPECT_EQ(r.TamanhoString, 6);
    EXPECT_EQ(r.NumeroDecimais, 3);
    EXPECT_EQ(r.CaracterEstab, QStringLiteral(" "));
    EXPECT_EQ(r.TempoEspera, 50);
    EXPECT_EQ(r.PortaComunicacaoLeitor, QStringLiteral("COM1"));
    EXPECT_EQ(r.StringFimLeitor, QStringLiteral("\r"));
    EXPECT_EQ(r.balancaComunicacao, QStringLiteral("S"));
    EXPECT_EQ(r.detectar_porta_serial, 1);
    EXPECT_EQ(r.id_parametro_balanca_item.toDouble(), 1.0);
    EXPECT_EQ(r.id_parametro_balanca.toDouble(), 1.0);
    EXPECT_EQ(r.portaImpressora1, plant::demoLabelPort());

    // The IP item: its model has no routine, so the routine is "G".
    const TParametrizacaoPeriferico ip = load(2);
    EXPECT_EQ(ip.balancaComunicacao, QStringLiteral("I"));
    EXPECT_EQ(ip.balancaIP, QStringLiteral("192.168.0.50"));
    EXPECT_EQ(ip.balancaIpPorta, 4001);
    EXPECT_EQ(ip.TipoRotinaBalanca, QStringLiteral("G"));
    EXPECT_EQ(ip.Balanca, QStringLiteral("BALANÇA IP GENÉRICA"));
    EXPECT_EQ(ip.PortaComunicacao, QStringLiteral("COM3"));  // NULL on the item: the station's port
}

TEST_F(StationTest, StationOrItemWithoutRowGivesTheInitialRecord) {
    // An unknown station and an item without a row both give the initial record: not parametrised,
    // both stabilisation flags on, no port and a zero item id.
    for (const TParametrizacaoPeriferico& r : {load(0, QStringLiteral("NOWHERE")), load(99)}) {
        EXPECT_FALSE(r.Parametrizado);
        EXPECT_EQ(r.UtilizaEstabilizacaoBalanca, 1);
        EXPECT_EQ(r.UtilizaEstabilizacaoBalancao, 1);
        EXPECT_EQ(r.PortaComunicacao, QString());
        EXPECT_EQ(r.id_parametro_balanca_item.toInt(), 0);
    }
}

TEST_F(StationTest, ConversionsAndNarrowFields) {
    struct Case {
        const char* paridade;
        TParidadePeriferico parity;
    } parities[] = {
        {"ímpar", ppImpar}, {"ÍMPAR", ppImpar}, {"IMPAR", ppEspaco}, {"par", ppPar},
        {"Marca", ppMarca}, {"", ppNenhum},     {"nenhum", ppNenhum}};  // "": NULL, the station's
    // Parity text is matched ignoring case but not accents: "IMPAR" without the accent is not
    // taken as odd and gives ppEspaco.
    for (const Case& c : parities) {
        SCOPED_TRACE(c.paridade);
        // Only item 1's PARIDADE changes; load() reads the default item, which is item 1.
        run(QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA_ITEM SET PARIDADE = :p WHERE "
                           "ID_PARAMETRO_BALANCA_ITEM = 1"),
            {{"p", db::Value::text(QString::fromUtf8(c.paridade))}});
        EXPECT_EQ(load().Paridade, c.parity);
    }
    // Empty text given straight to textToParity gives ppEspaco, so the ppNenhum the table expects
    // for "" comes from the station's value, not from the text.
    EXPECT_EQ(textToParity(u""), ppEspaco);
    // Changes several item columns at once; INICIO_STRING set to NULL checks the station fallback
    // for a numeric field.
    run(QStringLiteral(
        "UPDATE ZENIR_PCP.PARAMETRO_BALANCA_ITEM SET CONTROLE_FLUXO = 'hardware', BITS_PARADA = "
        "1.5,"
        " IP_PORTA = 40001, INICIO_STRING = NULL WHERE ID_PARAMETRO_BALANCA_ITEM = 1"));
    run(
        QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET CONTROLE_FLUXO_LEITOR = 'XON', "
                       "BITS_PARADA_LEITOR = NULL"));
    TParametrizacaoPeriferico r = load();
    EXPECT_EQ(r.ControleFluxo, cfHardware);
    EXPECT_EQ(r.ControleFluxoLeitor, cfNenhum);  // unknown text: the initial value
    EXPECT_EQ(r.BitsParada, 1.5);
    EXPECT_EQ(r.BitsParadaLeitor, 0.0);  // NULL: AbrePortaLeitor makes it two stop bits
    EXPECT_EQ(static_cast<quint16>(r.balancaIpPorta), 40001);  // the low 16 bits
    EXPECT_EQ(r.CaracterInicio, 2);                            // NULL on the item: the station's

    // One SerialSettings filled twice, reader first and scale second, each call setting stopBits
    // from its own record field.
    SerialSettings s;
    applyReaderSettings(s, r);
    EXPECT_EQ(s.stopBits, StopBits::Two);
    // BITS_PARADA 1.5 from the item maps to OneAndHalf.
    applyScaleSettings(s, r);
    EXPECT_EQ(s.stopBits, StopBits::OneAndHalf);
}

TEST_F(StationTest, ScaleItemQueries) {
    db::Query q(database);
    // kQ_Balanca returns the station's default scale item: with the demo data, item 1 at index 0.
    q.setSql(QString::fromUtf8(kQ_Balanca));
    q.ParamByName(QStringLiteral("NOME_ESTACAO")).setText(kStation);
    q.ParamByName(QStringLiteral("CODIGO_EMPRESA")).setInteger(1);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).AsInteger(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("INDICE")).AsInteger(), 0);
    EXPECT_EQ(q.FieldByName(QStringLiteral("NOME_MODELO_BALANCA")).AsString(),
              QStringLiteral("TOLEDO 9091"));

    // The IP item made the default: its key "IP:port" sorts after COM3.
    run(
        QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA_ITEM SET PADRAO = 1 - PADRAO WHERE "
                       "ID_PARAMETRO_BALANCA = 1"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).AsInteger(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("INDICE")).AsInteger(), 1);

    db::Query list(database);
    // kQ_ListaBalanca gives both items of the station, the COM3 item first and then the IP item,
    // whose PORTA is NULL.
    list.setSql(QString::fromUtf8(kQ_ListaBalanca));
    list.ParamByName(QStringLiteral("NOME_ESTACAO")).setText(kStation);
    list.ParamByName(QStringLiteral("CODIGO_EMPRESA")).setInteger(1);
    list.Open();
    ASSERT_EQ(list.RecordCount(), 2);
    EXPECT_EQ(list.FieldByName(QStringLiteral("PORTA")).AsString(), QStringLiteral("COM3"));
    EXPECT_EQ(list.FieldByName(QStringLiteral("INDICE")).AsInteger(), 0);
    list.Next();
    EXPECT_TRUE(list.FieldByName(QStringLiteral("PORTA")).IsNull());
    EXPECT_EQ(list.FieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).AsInteger(), 2);

    db::Query producao(database);
    producao.setSql(QString::fromUtf8(kQ_ParametrosProducao));
    producao.ParamByName(QStringLiteral("NOME_ESTACAO")).setText(kStation);
    producao.ParamByName(QStringLiteral("CODIGO_EMPRESA")).setInteger(1);
    producao.Open();
    ASSERT_FALSE(producao.Eof());
    EXPECT_EQ(producao.FieldByName(QStringLiteral("PORTA_IMPRESSORA_1")).AsString(),
              plant::demoLabelPort());
    // -1 means the production-parameter query has no FORMA_ENVIO_PESO column at all.
    EXPECT_EQ(producao.FieldIndex(QStringLiteral("FORMA_ENVIO_PESO")), -1);
}

TEST_F(StationTest, ReaderAndScaleStationOnPseudoTerminals) {
    const QString code = QStringLiteral("0000012340000004711R10050");  // 25 characters
    // The reader peer sends the code, ended by a carriage return, after 1.5 s and then every 200
    // ms; the buffer later holds it without the leading blank.
    PeerProcess reader(
        QStringLiteral("reader-peer"),
        {QStringLiteral("--pty"), com(1), QStringLiteral("--stop"), QStringLiteral("\\r"),
         QStringLiteral("--delay"), QStringLiteral("1500"), QStringLiteral("--interval"),
         QStringLiteral("200"), QStringLiteral("--repeat"), QStringLiteral("0"),
         QStringLiteral(" ") + code});
    // Toledo 9091 continuous output as the demo station reads it: stability at 2, weight at 4.
    PeerProcess scale(QStringLiteral("scale-peer"),
                      {QStringLiteral("--pty"), com(3), QStringLiteral("--layout"),
                       QStringLiteral("raw"), QStringLiteral("--interval"), QStringLiteral("20"),
                       QStringLiteral("\\x020 0001250000000\\r")});
    // Both links must exist before set-up, or opening COM1 and COM3 would fail.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(com(1)) && QFile::exists(com(3)); }));

    PeripheralSetup setup(database, buffers, messages, kStation, &window, portNames());
    setup.VerificarPerifericos(loadStationLine(database, 1));
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.boxes.join(u'\n').toStdString();
    EXPECT_TRUE(messages.dialogs.isEmpty());
    ASSERT_TRUE(setup.ComPortLeitor->isOpen());
    ASSERT_TRUE(setup.ComPortBalanca->isOpen());
    EXPECT_EQ(setup.ComPortBalanca->settings.port,
              QStringLiteral("COM3"));  // the scale answered where it was
    // The port the scale answered on is what stays stored on item 1.
    EXPECT_EQ(one(QStringLiteral("SELECT PORTA FROM ZENIR_PCP.PARAMETRO_BALANCA_ITEM WHERE "
                                 "ID_PARAMETRO_BALANCA_ITEM = 1"))
                  .toText(),
              QStringLiteral("COM3"));

    ASSERT_TRUE(waitFor([&] { return !buffers.vRetornoComPortLeitor().isEmpty(); }));
    EXPECT_EQ(buffers.vRetornoComPortLeitor(), code);
    ASSERT_TRUE(waitFor([&] { return !buffers.vRetornoComPortBalanca().isEmpty(); }));
    // The start character 2 and end character 13 are stripped: the buffer holds only the frame
    // body.
    EXPECT_EQ(buffers.vRetornoComPortBalanca(), QStringLiteral("0 0001250000000"));

    // LeituraGenerica gives nothing while pesagemAtiva is false.
    EXPECT_EQ(setup.LeituraGenerica(buffers.vRetornoComPortBalanca()),
              QString());  // outside a weighing window
    setup.pesagemAtiva = true;
    // Counting from 1, six characters from position 4 of "0 0001250000000" are "001250"; with
    // three decimals that is 1.250, printed "1,25" in pt-BR.
    EXPECT_EQ(setup.LeituraGenerica(buffers.vRetornoComPortBalanca()), QStringLiteral("1,25"));
    EXPECT_EQ(setup.Peso_Gravar, 1.25);
    // Position 2 of the body holds the blank configured as CaracterEstab.
    EXPECT_TRUE(setup.objBalanca->PesoEstavel());  // blank at position 2
    setup.close();
    EXPECT_FALSE(setup.ComPortBalanca->isOpen());
}

TEST_F(StationTest, ScalePortSearchFollowsAScaleMovedFromCom3ToCom5) {
    // A pseudo-terminal nobody writes to, linked as COM3: the stored port opens but stays silent,
    // so the search has to move on.
    testsupport::Pty quietCom3;
    ASSERT_EQ(
        ::symlink(quietCom3.path().toLocal8Bit().constData(), com(3).toLocal8Bit().constData()), 0);
    PeerProcess scale(QStringLiteral("scale-peer"),
                      {QStringLiteral("--pty"), com(5), QStringLiteral("--layout"),
                       QStringLiteral("raw"), QStringLiteral("--interval"), QStringLiteral("10"),
                       QStringLiteral("\\x020 0002500000000\\r")});
    ASSERT_TRUE(waitFor([&] { return QFile::exists(com(5)); }));

    TParametrizacaoPeriferico r = load();
    SerialPort port{portNames()};
    // Opening the stored port, COM3, succeeds even though no scale speaks there.
    ASSERT_TRUE(AbrePortaBalanca(port, r, messages));
    QStringList probed;
    DetectaPortaBalanca(database, r, port, messages, &probed);
    // The search tries the stored port first, then COM1 upwards, and stops at COM5, the first that
    // answers; COM3 appears twice because the numbered pass tries it again.
    EXPECT_EQ(probed, (QStringList{"COM3", "COM1", "COM2", "COM3", "COM4", "COM5"}));
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.settings.port, QStringLiteral("COM5"));
    // The port found is written back to item 1.
    EXPECT_EQ(one(QStringLiteral("SELECT PORTA FROM ZENIR_PCP.PARAMETRO_BALANCA_ITEM WHERE "
                                 "ID_PARAMETRO_BALANCA_ITEM = 1"))
                  .toText(),
              QStringLiteral("COM5"));
    EXPECT_TRUE(messages.dialogs.isEmpty());

    // No scale anywhere: the "not found" dialog, nothing stored.
    scale.finish(0);
    TParametrizacaoPeriferico moved = load();
    RecordedMessages m;
    SerialPort lonely{portNames()};
    lonely.settings.port = QStringLiteral("COM5");
    ::unlink(com(5).toLocal8Bit().constData());
    DetectaPortaBalanca(database, moved, lonely, m);
    EXPECT_EQ(m.dialogs, QStringList{QStringLiteral(
                             "Atenção! Balança não localizada! Verifique se a Balança está ligada "
                             "e conectada na Estação de Trabalho!!")});
}

TEST_F(StationTest, IpScaleStationOnLoopback) {
    PeerProcess scale(QStringLiteral("scale-peer"),
                      {QStringLiteral("--listen"), QStringLiteral("0"), QStringLiteral("--layout"),
                       QStringLiteral("raw"), QStringLiteral("--interval"), QStringLiteral("20"),
                       QStringLiteral("\\x020 0000850000000\\r")});
    // "--listen 0" lets the system choose the port; the peer reports the one it got.
    const quint16 port = scale.listeningPort();
    PeerProcess reader(QStringLiteral("reader-peer"),
                       {QStringLiteral("--pty"), com(1), QStringLiteral("--delay"),
                        QStringLiteral("1500"), QStringLiteral("0000012340000004711R10050")});
    ASSERT_TRUE(waitFor([&] { return QFile::exists(com(1)); }));
    run(QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA_ITEM SET IP = '127.0.0.1', IP_PORTA = "
                       ":p, TAMANHO_BUFFER = 15"
                       " WHERE ID_PARAMETRO_BALANCA_ITEM = 3"),
        {{"p", db::Value::integer(port)}});
    PeripheralSetup setup(database, buffers, messages, QStringLiteral("LINHA05"), &window,
                          portNames());
    setup.VerificarPerifericos(loadStationLine(database, 5));
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.boxes.join(u'\n').toStdString();
    ASSERT_TRUE(setup.ssClientBalanca->active());
    EXPECT_EQ(setup.parametroPeriferico.balancaComunicacao, QStringLiteral("I"));

    setup.pesagemAtiva = true;
    QString weight;
    // Each pass takes what arrived since the last and asks geraStringLeitura for a whole frame;
    // LeituraGenerica runs only when one came out.
    ASSERT_TRUE(waitFor([&] {
        QString frame;
        // Each read of the scale's stream is consumed once: re-feeding it
        // would splice a frame split over two reads with old text.
        setup.objBalanca->geraStringLeitura(buffers.take(ReceiveBuffers::ssClientBalanca), frame);
        if (!frame.isEmpty()) weight = setup.LeituraGenerica(frame);
        return !weight.isEmpty();
    }));
    // Six characters from position 4 of "0 0000850000000" are "000850", which is 0.850 with three
    // decimals.
    EXPECT_EQ(weight, QStringLiteral("0,85"));
    ASSERT_TRUE(waitFor([&] { return !buffers.vRetornoComPortLeitor().isEmpty(); }));
    EXPECT_EQ(buffers.vRetornoComPortLeitor(), QStringLiteral("0000012340000004711R10050"));
    setup.close();
    EXPECT_FALSE(setup.ssClientBalanca->active());
}

TEST_F(StationTest, StationWithoutDefaultScaleDoesNotStart) {
    // No item is the default any longer, so set-up must stop with SetupAbandoned after showing the
    // dialog.
    run(QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA_ITEM SET PADRAO = 0"));
    PeripheralSetup setup(database, buffers, messages, kStation, &window, portNames());
    EXPECT_THROW(setup.VerificarPerifericos(loadStationLine(database, 1)), SetupAbandoned);
    EXPECT_EQ(messages.dialogs,
              QStringList{QStringLiteral(
                  "ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique.")});
}

TEST_F(StationTest, VendorLinesOpenTheirSockets) {
    // Aplipack: the demo line's server on 127.0.0.1, moved to the peer's port.
    PeerProcess aplipack(QStringLiteral("aplipack-peer"),
                         {QStringLiteral("--listen"), QStringLiteral("0"),
                          QStringLiteral("AB0012345X001234005 0.850")});
    run(QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = :p WHERE "
                       "ID_LINHA_PRODUCAO = 2"),
        {{"p", db::Value::integer(aplipack.listeningPort())}});
    PeripheralSetup aplipackLine(database, buffers, messages, kStation, &window, portNames());
    aplipackLine.VerificarPerifericos(loadStationLine(database, 2));
    EXPECT_EQ(aplipackLine.vEsteira, QStringLiteral("Aplipack"));
    ASSERT_TRUE(aplipackLine.ssClientAutomatizacao->active());
    // The peer sends its text once connected; it lands in the automation client's buffer.
    ASSERT_TRUE(waitFor([&] { return !buffers.vRetornossClientAutomatizacao().isEmpty(); }));
    EXPECT_EQ(buffers.vRetornossClientAutomatizacao(), QStringLiteral("AB0012345X001234005 0.850"));
    EXPECT_FALSE(aplipackLine.ComPortLeitor);  // a vendor line opens nothing else

    // Torfresma on a free port, vendor host 127.0.0.1.
    run(
        QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = 0, "
                       "HOST_AUTOMATIZACAO = '127.0.0.1'"
                       " WHERE ID_LINHA_PRODUCAO = 3"));
    // With PORT_AUTOMATIZACAO 0 the Torfresma server listens on a free port, which the vendor peer
    // learns from listeningPort.
    PeripheralSetup torfresmaLine(database, buffers, messages, kStation, &window, portNames());
    torfresmaLine.VerificarPerifericos(loadStationLine(database, 3));
    ASSERT_TRUE(torfresmaLine.ssServerAutomatizacao->active());
    PeerProcess vendor(QStringLiteral("torfresma-peer"),
                       {QStringLiteral("--port"),
                        QString::number(torfresmaLine.ssServerAutomatizacao->listeningPort()),
                        QStringLiteral("ERRO1")});
    // The vendor's message must arrive before the reply, so the reply has a connection to go to.
    ASSERT_TRUE(waitFor([&] { return buffers.vRetornossServerAutomatizacao() == u"ERRO1"; }));
    enviaRespostaTorfresma(*torfresmaLine.ssServerAutomatizacao,
                           respostaTorfresmaRejeitada(
                               QStringLiteral("ERROR_0024: Timeout do leitor (ERRO1) Torfresma")));
    // finish returns the peer's output: the reply after "resposta: ", the rejection carrying "400:
    // " before its text.
    EXPECT_EQ(vendor.finish(),
              QStringLiteral("resposta: 400: ERROR_0024: Timeout do leitor (ERRO1) Torfresma\n"));
    torfresmaLine.close();
    aplipackLine.close();
    EXPECT_FALSE(torfresmaLine.ssServerAutomatizacao->active());
}

// A Torfresma line whose server was handed to the link thread reads the
// vendor's message and sends the reply while the thread that set it up runs
// no event loop at all (the window busy with a refresh or a message box).
TEST_F(StationTest, TorfresmaLinkOnTheLinkThreadAnswersWhileTheOwnerIsBusy) {
    // The same Torfresma set-up as above, this time with its server handed to links.
    run(
        QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = 0, "
                       "HOST_AUTOMATIZACAO = '127.0.0.1' WHERE ID_LINHA_PRODUCAO = 3"));
    LinkThread links;
    auto line = std::make_unique<PeripheralSetup>(database, buffers, messages, kStation, &window,
                                                  portNames(), &links);
    line->VerificarPerifericos(loadStationLine(database, 3));
    quint16 port = 0;
    // call runs the closure on the link thread and returns once it has run, as the check on port
    // right after relies on.
    links.call([&] { port = line->ssServerAutomatizacao->listeningPort(); });
    ASSERT_NE(port, 0);

    // The vendor, on a plain blocking socket: nothing here runs Qt's events.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // Receives time out after kHangDeadlineMs, counted in whole seconds, so a missing reply fails
    // the test instead of hanging it.
    const timeval wait{testsupport::kHangDeadlineMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // Taken before sending, so a write that lands at once still counts as a change.
    const std::uint64_t before = buffers.generation();
    ASSERT_EQ(::send(fd, "ERRO1", 5, 0), 5);
    // Sleeps on the buffers' own signal of a write, not on Qt events.
    const std::atomic<bool> noStop{false};
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHangDeadlineMs);
    // Each pass sleeps until generation moves past seen or the deadline comes, then looks at the
    // buffer again.
    for (std::uint64_t seen = before; buffers.vRetornossServerAutomatizacao() != u"ERRO1" &&
                                      std::chrono::steady_clock::now() < deadline;
         seen = buffers.generation())
        buffers.waitForChange(seen, noStop,
                              std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now()));
    ASSERT_EQ(buffers.vRetornossServerAutomatizacao(), QStringLiteral("ERRO1"));

    // From another thread, as the reading thread replies.
    std::thread([&] { line->enviarRespostaTorfresma(respostaTorfresmaOk(), 0); }).join();
    char reply[64] = {};
    const ssize_t n = ::recv(fd, reply, sizeof reply - 1, 0);
    // Compared as Cp1252 bytes, the encoding sent on the wire; a failed recv gives an empty array
    // and so a mismatch.
    EXPECT_EQ(QByteArray(reply, n > 0 ? static_cast<int>(n) : 0), toCp1252(respostaTorfresmaOk()));

    // Closing releases the server on its thread; a later reply sends nothing.
    line->closeVendorLinks();
    // After closeVendorLinks the server pointer is null.
    EXPECT_TRUE(line->ssServerAutomatizacao.isNull());
    line->enviarRespostaTorfresma(respostaTorfresmaOk(), 0);
    // Waits for the link thread to run an empty task before the socket is checked.
    links.call([] {});
    // recv returning 0 is the station's orderly close: the reply made after closing sent no bytes.
    EXPECT_EQ(::recv(fd, reply, sizeof reply, 0), 0);  // the station closed the connection
    ::close(fd);
    // The set-up is destroyed while links still runs.
    line.reset();
}

}  // namespace
