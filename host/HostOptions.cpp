/*
 * Builds station-host's option parser and its Portuguese help, and provides helpers that find or
 * blank passwords in the arguments and describe parse errors. The HostOptions constructor
 * registers every option on its own parser. helpText rewrites Qt's English lines of that parser's
 * help and appends notes on the database target. targetHasPassword and blankPasswordArguments both
 * rest on db::ConnectionParams::blankPasswords: the first works on a copy, the second in place.
 */
#include "host/HostOptions.h"

#include <QRegularExpression>

namespace host {

// Each option gets its names, a Portuguese description and, when it takes a value, that value's
// name. Only language and company carry a default, "1", and output answers to both -o and
// --output.
HostOptions::HostOptions()
    : config(QStringLiteral("config"),
             QStringLiteral("Lê a configuração da estação de FILE (padrão: "
                            "/etc/station/station.conf, quando existe); as opções da linha de "
                            "comando valem sobre o arquivo."),
             QStringLiteral("FILE")),
      station(QStringLiteral("station"),
              QStringLiteral("Nome da estação (em vez da variável ClientName)."),
              QStringLiteral("NAME")),
      database(QStringLiteral("database"),
               QStringLiteral("Planta: arquivo SQLite ou URI postgresql://usuario@servidor:porta/"
                              "banco (sem a senha: veja --password-file)."),
               QStringLiteral("TARGET")),
      passwordFile(QStringLiteral("password-file"),
                   QStringLiteral("Lê a senha do banco PostgreSQL da primeira linha de FILE "
                                  "(só o dono pode ter acesso: chmod 600 FILE)."),
                   QStringLiteral("FILE")),
      modal(QStringLiteral("modal"), QStringLiteral("Abre a janela de modo modal (padrão).")),
      nonModal(QStringLiteral("non-modal"),
               QStringLiteral("Abre a janela de modo não modal e roda o laço de eventos.")),
      closeAfter(QStringLiteral("close-after"),
                 QStringLiteral("Fecha a janela após SECONDS segundos."),
                 QStringLiteral("SECONDS")),
      language(QStringLiteral("language"), QStringLiteral("Parâmetro de sessão LANGUAGE (1 a 3)."),
               QStringLiteral("N"), QStringLiteral("1")),
      company(QStringLiteral("company"), QStringLiteral("Parâmetro de sessão DEFAULT COMPANY."),
              QStringLiteral("N"), QStringLiteral("1")),
      module(QStringLiteral("module"), QStringLiteral("Caminho do módulo da estação."),
             QStringLiteral("PATH")),
      search(QStringLiteral("search"),
             QStringLiteral("Abre a pesquisa sobre este SELECT em vez da estação e imprime os "
                            "valores escolhidos."),
             QStringLiteral("SQL")),
      multi(QStringLiteral("multi"),
            QStringLiteral("Com --search: seleção múltipla (a primeira coluna é SEL).")),
      startLine(QStringLiteral("start-line"),
                QStringLiteral("Escolhe a linha ID na janela da estação e a inicia."),
                QStringLiteral("ID")),
      demoLine(QStringLiteral("demo-line"),
               QStringLiteral("Demonstração: inicia a linha 3 da planta de demonstração, com uma "
                              "caixa a cada 2 s e as etiquetas numa impressora de teste.")),
      shiftReport(QStringLiteral("shift-report"),
                  QStringLiteral("Grava o relatório do turno da linha ID (o dia de --date) em PDF "
                                 "(-o), sem abrir a janela."),
                  QStringLiteral("ID")),
      date(QStringLiteral("date"),
           QStringLiteral("Com --shift-report: o dia de produção, AAAA-MM-DD (padrão: o dia de "
                          "produção em curso)."),
           QStringLiteral("DATA")),
      output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
             QStringLiteral("Com --shift-report: o arquivo PDF a gravar."),
             QStringLiteral("ARQUIVO")),
      zoom(QStringLiteral("zoom"),
           QStringLiteral("Multiplica o texto, as linhas da grade e os botões da janela da "
                          "estação (de 0,5 a 3; padrão 1)."),
           QStringLiteral("FATOR")),
      pendingLabelAge(QStringLiteral("pending-label-age"),
                      QStringLiteral("Etiquetas pendentes com mais de MIN minutos não são "
                                     "impressas sozinhas, só listadas ao operador (padrão: 10)."),
                      QStringLiteral("MIN")) {
    parser.setApplicationDescription(
        QStringLiteral("Abre a janela da estação sobre o banco de dados de uma planta."));
    // Adds Qt's help options, whose English lines helpText later translates.
    parser.addHelpOption();
    // An option not listed here is unknown to the parser, so parse() refuses it and
    // commandLineError names it.
    parser.addOptions({config, station, database, passwordFile, modal, nonModal, closeAfter,
                       language, company, module, search, multi, startLine, demoLine, shiftReport,
                       date, output, zoom, pendingLabelAge});
}

// Works on the parser's text alone, so the help can be built before any application object exists.
QString helpText(const HostOptions& options) {
    // Qt's own lines of the help, in Portuguese (no translator exists yet:
    // the help is shown before, and without, an application object).
    QString text = options.parser.helpText();
    // The literal form covers Qt's placeholder for the program name. The regular expression covers
    // any other name written after "Usage: ", and its ^ without the multiline option matches only
    // at the very start.
    text.replace(QLatin1String("Usage: <executable_name>"), QLatin1String("Uso: station-host"));
    text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                 QStringLiteral("Uso: station-host"));
    // replace leaves the text unchanged when Qt's wording differs, so an unmatched line simply
    // stays in English.
    text.replace(QLatin1String("[options]"), QStringLiteral("[opções]"));
    text.replace(QLatin1String("\nOptions:\n"), QStringLiteral("\nOpções:\n"));
    text.replace(QLatin1String("Displays help on commandline options."),
                 QLatin1String("Mostra esta ajuda."));
    text.replace(QLatin1String("Displays help including Qt specific options."),
                 QStringLiteral("Mostra esta ajuda e as opções do Qt."));
    // %1 becomes kPasswordVariable's text, so the note names the variable the password lookup
    // uses.
    return text +
           QStringLiteral(
               "\nSem --database abre a planta de demonstração em "
               "~/.local/share/station/demo-plant.db (criada quando falta).\n"
               "A senha do PostgreSQL vem, nesta ordem, da URI, de --password-file FILE ou da "
               "variável de ambiente %1.\nNão a escreva na URI: a linha de comando fica visível "
               "para todos os usuários do computador (ps).\n")
               .arg(QLatin1String(kPasswordVariable));
}

bool targetHasPassword(const QString& target) {
    const QByteArray written = target.toUtf8();
    // blankPasswords writes into the buffer it is given, so it gets a copy and the comparison
    // shows whether it changed anything.
    QByteArray blanked = written;
    db::ConnectionParams::blankPasswords(blanked.data());
    return blanked != written;
}

void blankPasswordArguments(int argc, char** argv) {
    // Starts at 1, past the program name; each argument is overwritten in place, in the memory ps
    // reads.
    for (int i = 1; i < argc; ++i) db::ConnectionParams::blankPasswords(argv[i]);
}

QString commandLineError(const QCommandLineParser& parser) {
    // Qt gives the names without dashes: "--foo --bar" becomes "opção desconhecida: foo bar".
    if (!parser.unknownOptionNames().isEmpty())
        return QStringLiteral("opção desconhecida: %1").arg(parser.unknownOptionNames().join(u' '));
    // Any other mistake, such as a missing value, keeps Qt's own English text.
    return parser.errorText();
}

}  // namespace host
