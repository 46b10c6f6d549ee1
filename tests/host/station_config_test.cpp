// The station's configuration file: the keys read, the lines refused, the
// command line's options over the file's values, the serial port names, and
// the password file's permissions through the configuration.
#include "host/HostOptions.h"
#include "host/StationConfig.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using host::StationConfig;

StationConfig parse(const char* text) {
    return host::parseStationConfig(QString::fromUtf8(text), QStringLiteral("station.conf"));
}

TEST(StationConfig, ReadsEveryKey) {
    const StationConfig c = parse(
        "# estação da linha 3\n"
        "\n"
        "station = LINHA03\n"
        "  Database=postgresql://estacao@servidor:5432/planta  \n"
        "password-file = /etc/station/senha-banco\n"
        "company = 2\n"
        "language = 3\n"
        "start-line = 3\n"
        "zoom = 1,25\n"
        "pending-label-age = 30\n"
        "COM1 = /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n"
        "com3 = /dev/station-scale\r\n");
    EXPECT_EQ(c.station, u"LINHA03");
    EXPECT_EQ(c.database, u"postgresql://estacao@servidor:5432/planta");
    EXPECT_EQ(c.passwordFile, u"/etc/station/senha-banco");
    EXPECT_EQ(c.company, u"2");
    EXPECT_EQ(c.language, u"3");
    EXPECT_EQ(c.startLine, u"3");
    EXPECT_EQ(c.zoom, u"1,25");
    EXPECT_EQ(c.pendingLabelAge, u"30");
    const std::vector<std::pair<QString, QString>> ports{
        {QStringLiteral("COM1"),
         QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0")},
        {QStringLiteral("COM3"), QStringLiteral("/dev/station-scale")}};
    EXPECT_EQ(c.serialPorts, ports);
    EXPECT_EQ(parse("# nada\n\n   # só comentários\n"), StationConfig{});
}

TEST(StationConfig, RefusesWhatItCannotUse) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"station LINHA01\n", "station.conf, linha 1: falta \"=\""},
        {"# a\nestacao = LINHA01\n", "station.conf, linha 2: chave desconhecida \"estacao\""},
        {"station = A\nStation = B\n", "linha 2: a chave \"station\" já foi dada"},
        {"database =\n", "linha 1: a chave \"database\" não tem valor"},
        {"COM0 = /dev/ttyS0\n", "chave desconhecida \"com0\""},
        {"COMX = /dev/ttyS0\n", "chave desconhecida \"comx\""},
        {"station = A\nzoom = 4\n", "linha 2: o zoom \"4\" não é um número de 0,5 a 3"},
        {"zoom = grande\n", "linha 1: o zoom \"grande\" não é um número de 0,5 a 3"},
        {"pending-label-age = dez\n", "\"pending-label-age\" deve ser um número inteiro"},
        {"pending-label-age = -1\n", "\"pending-label-age\" deve ser um número inteiro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const host::ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(host::readStationConfig(QStringLiteral("/nonexistent/station.conf")),
                 host::ConfigError);
}

TEST(StationConfig, CommandLineWinsOverTheFile) {
    const StationConfig file = parse(
        "station = LINHA01\ndatabase = /var/lib/station/planta.db\npassword-file = /a\n"
        "company = 2\nlanguage = 2\nstart-line = 1\nzoom = 1.5\nCOM1 = /dev/ttyUSB0\n");
    const struct {
        QStringList arguments;
        QString StationConfig::*field;
        const char* expected;
    } cases[] = {
        {{"--station", "LINHA09"}, &StationConfig::station, "LINHA09"},
        {{"--database", "/tmp/outra.db"}, &StationConfig::database, "/tmp/outra.db"},
        {{"--password-file", "/b"}, &StationConfig::passwordFile, "/b"},
        {{"--company", "5"}, &StationConfig::company, "5"},
        {{"--language", "1"}, &StationConfig::language, "1"},
        {{"--start-line", "4"}, &StationConfig::startLine, "4"},
        {{"--zoom", "2"}, &StationConfig::zoom, "2"},
        {{"--pending-label-age", "0"}, &StationConfig::pendingLabelAge, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        host::HostOptions options;
        ASSERT_TRUE(
            options.parser.parse(QStringList{QStringLiteral("station-host")} + c.arguments));
        StationConfig expected = file;
        expected.*c.field = QString::fromUtf8(c.expected);
        EXPECT_EQ(host::withCommandLine(file, options), expected);
    }
    // Options left out (also those with a default, as --language) keep the file's values.
    host::HostOptions none;
    ASSERT_TRUE(none.parser.parse({QStringLiteral("station-host")}));
    EXPECT_EQ(host::withCommandLine(file, none), file);
    // A zoom the window cannot use is refused, naming the option.
    host::HostOptions badZoom;
    ASSERT_TRUE(badZoom.parser.parse(
        {QStringLiteral("station-host"), QStringLiteral("--zoom"), QStringLiteral("0")}));
    try {
        host::withCommandLine(file, badZoom);
        ADD_FAILURE() << "accepted";
    } catch (const host::ConfigError& e) {
        EXPECT_NE(std::string(e.what()).find("--zoom: o zoom \"0\""), std::string::npos)
            << e.what();
    }
}

TEST(StationConfig, SerialPortsOfTheEnvironmentWin) {
    const StationConfig c = parse("COM1 = /dev/station-reader\nCOM3 = /dev/station-scale\n");
    EXPECT_EQ(host::serialPortsVariable(c, {}),
              u"COM1=/dev/station-reader;COM3=/dev/station-scale");
    // The variable's entries come last: the serial port names keep the last entry of a name.
    EXPECT_EQ(host::serialPortsVariable(c, QStringLiteral("COM3=/dev/ttyACM0")),
              u"COM1=/dev/station-reader;COM3=/dev/station-scale;COM3=/dev/ttyACM0");
}

TEST(StationConfig, PasswordFileOthersCanReadIsRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString passwordFile = dir.filePath(QStringLiteral("senha-banco"));
    QFile f(passwordFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("segredo\n");
    f.close();
    const QString conf = dir.filePath(QStringLiteral("station.conf"));
    QFile c(conf);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write(QStringLiteral("database = postgresql://estacao@servidor/planta\npassword-file = %1\n")
                .arg(passwordFile)
                .toUtf8());
    c.close();
    const StationConfig config = host::readStationConfig(conf);

    ASSERT_EQ(::chmod(qPrintable(passwordFile), 0644), 0);
    EXPECT_THROW(host::connectionForTarget(config.database, config.passwordFile, {}),
                 host::PasswordFileError);
    ASSERT_EQ(::chmod(qPrintable(passwordFile), 0600), 0);
    EXPECT_EQ(host::connectionForTarget(config.database, config.passwordFile, {})
                  .value(QStringLiteral("PASSWORD")),
              u"segredo");
}

}  // namespace
