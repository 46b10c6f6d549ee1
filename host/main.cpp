// station-host: plays the plant's ERP for the station module. It opens the
// plant database, writes the "*BDE*" session rows, loads the module and calls
// its exports in their order: DBSync, Ex_F_ProducaoAutomatizada, LibExit.
//
//   station-host [--config FILE] [--station NAME] [--database TARGET] [--password-file FILE]
//                [--modal | --non-modal] [--close-after SECONDS] [--language N] [--company N]
//                [--module PATH] [--start-line ID]
//   station-host --demo-line [--close-after SECONDS]
//   station-host [--database TARGET] --search "SELECT ..." [--multi] [--close-after SECONDS]
//
// The settings come from the configuration file (host/StationConfig.h:
// /etc/station/station.conf when it exists, or --config FILE); an option on
// the command line wins over the file. --demo-line runs the demo plant's
// Torfresma line by itself (host/DemoLine.h). Under systemd the host tells
// the service manager when the window shows and pings its watchdog from the
// window's event loop (host/ServiceNotifier.h); its messages go to the
// journal with their priorities.
//
// TARGET is a SQLite file or postgresql://user@host:port/database, its
// password from --password-file or STATION_DB_PASSWORD (HostOptions.h);
// without it the demo plant in the user's data folder is used (created when
// missing). Exit status 0 when every step succeeded; 1 when one failed, which
// is told on standard error and in a message window. --search opens the
// multi-selection lookup instead of the station (host/SearchCommand.h).
#include "database/ConnectionParams.h"
#include "database/DatabaseError.h"
#include "schema/DemoPlant.h"
#include "host/ErpSession.h"
#include "module/HostHandle.h"
#include "schema/PlantSchema.h"
#include "database/Session.h"
#include "host/SessionRows.h"
#include "host/SearchCommand.h"
#include "host/ShiftReportCommand.h"
#include "host/HostOptions.h"
#include "host/DemoLine.h"
#include "host/QuitOnSignal.h"
#include "host/ServiceNotifier.h"
#include "host/StationConfig.h"
#include "support/JournalStream.h"
#include "support/FailureText.h"
#include "support/PortugueseLocale.h"
#include "window/ScreenScale.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>

#include <cstdio>
#include <stdexcept>

namespace {

// A start-up step that failed: which step, and the failure as the operator reads it.
struct StepFailure : std::runtime_error {
    StepFailure(const QString& stepName, const FailureText& why)
        : std::runtime_error(QStringLiteral("%1: %2").arg(stepName, toMessage(why)).toStdString()),
          step(stepName),
          failure(why) {}
    QString step;
    FailureText failure;
};

template <class Step>
void step(const QString& name, Step&& work) {
    try {
        work();
    } catch (const StepFailure&) {
        throw;
    } catch (const db::TargetError& e) {
        // The person who wrote the command line reads what to change.
        throw StepFailure(name, {QString::fromUtf8(e.what()), {}});
    } catch (const host::PasswordFileError& e) {
        throw StepFailure(name, {QString::fromUtf8(e.what()), {}});
    } catch (const host::DemoLineError& e) {
        throw StepFailure(name, {QString::fromUtf8(e.what()), {}});
    } catch (const std::exception& e) {
        throw StepFailure(name, describeFailure(e));
    }
}

QString defaultPlant() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/station");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/demo-plant.db");
}

// Creates the demo plant at `path` when no file is there.
void ensureDemoPlant(const QString& path) {
    if (QFileInfo::exists(path)) return;
    db::ConnectionParams p = host::connectionForTarget(path, {}, {});
    p.set(QStringLiteral("CREATE"), QStringLiteral("1"));
    auto session = db::Session::open(p);
    try {
        plant::createPlant(*session);
        plant::buildDemoPlant(*session, QDateTime::currentDateTime());
    } catch (...) {
        session.reset();
        QFile::remove(path);
        throw;
    }
    std::fprintf(stderr, "station-host: planta de demonstração criada em %s\n", qPrintable(path));
}

class ModuleLibrary {
public:
    explicit ModuleLibrary(const QString& path) {
        handle_ = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) throw std::runtime_error(dlerror());
    }
    ~ModuleLibrary() {
        if (handle_) dlclose(handle_);
    }
    template <class Function>
    Function resolve(const char* name) {
        void* symbol = dlsym(handle_, name);
        if (!symbol)
            throw std::runtime_error(
                QStringLiteral("o módulo não exporta %1").arg(QLatin1String(name)).toStdString());
        return reinterpret_cast<Function>(symbol);
    }

private:
    void* handle_ = nullptr;
};

// The folder of the installed station's libraries (libstation-module.so,
// libstation-opc.so) and demo programs; a host in a build tree finds them
// beside itself first.
QString installedLibraryFolder() {
    return QStringLiteral(STATION_LIBRARY_DIR);
}

QString defaultModulePath() {
    const QString built =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/libstation-module.so");
    if (QFileInfo::exists(built)) return built;
    return installedLibraryFolder() + QStringLiteral("/libstation-module.so");
}

// The OPC client library is looked for beside the executable (a build
// tree); an installed host names the library folder's copy.
void useInstalledOpcLibrary() {
    if (qEnvironmentVariableIsSet("STATION_OPC_LIBRARY")) return;
    if (QFileInfo::exists(QCoreApplication::applicationDirPath() +
                          QStringLiteral("/libstation-opc.so")))
        return;
    const QString installed = installedLibraryFolder() + QStringLiteral("/libstation-opc.so");
    if (QFileInfo::exists(installed)) qputenv("STATION_OPC_LIBRARY", installed.toLocal8Bit());
}

bool haveDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// --start-line: once the station window shows, chooses the line in its list
// and presses "Iniciar", as an operator of a kiosk station would. Gives up
// (exit status 1) when the line is not in the list or cannot be started.
class LineStarter : public QObject {
public:
    LineStarter(double lineId, int& status, QObject* parent)
        : QObject(parent), lineId_(lineId), status_(status) {
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { attempt(); });
        timer_.start();
    }

private:
    void attempt() {
        QWidget* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == u"F_ProducaoAutomatizada") window = w;
        if (!window) {
            if (++tries_ > 300) fail("a janela da estação não abriu");
            return;
        }
        timer_.stop();
        auto* list = window->findChild<QComboBox*>(QStringLiteral("DBLookupComboBox1"));
        auto* start = window->findChild<QPushButton*>(QStringLiteral("btnInicio"));
        if (!list || !start)
            return fail("a janela da estação não tem lista de linhas ou botão Iniciar");
        int row = -1;
        for (int i = 0; i < list->count(); ++i)
            if (list->itemData(i).toDouble() == lineId_) row = i;
        if (row < 0)
            return fail(QStringLiteral("a linha %1 não está na lista de linhas da estação")
                            .arg(lineId_)
                            .toStdString());
        list->setCurrentIndex(row);
        Q_EMIT list->activated(row);  // what choosing it with the mouse does
        if (!start->isEnabled() || start->text() != u"Iniciar")
            return fail("a linha não pode ser iniciada pela janela");
        // Pressed from the event loop, so that a warning the start shows (a
        // modal box) is seen here while it waits for someone to close it.
        start_ = start;
        QTimer::singleShot(0, start, &QPushButton::click);
        disconnect(&timer_, nullptr, this, nullptr);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { watchStart(); });
        timer_.start();
    }
    // After the press: the line runs ("Parar"), or the start was refused with
    // a warning, whose text is the failure.
    void watchStart() {
        if (!start_ || start_->text() != u"Iniciar") {
            timer_.stop();
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible() && box->icon() == QMessageBox::Warning)
                return fail("a linha não foi iniciada: " + box->text().toStdString());
        }
    }
    void fail(const std::string& why) {
        timer_.stop();
        std::fprintf(stderr, "station-host: --start-line: %s\n", why.c_str());
        status_ = 1;
    }

    const double lineId_;
    int& status_;
    QTimer timer_;
    int tries_ = 0;
    QPointer<QPushButton> start_;
};

// Ends the station as its operator would: "Parar" while the line runs, then,
// once the line stopped (or after 15 s), the window closes and the host's
// event loops end.
class LineStopper : public QObject {
public:
    explicit LineStopper(QObject* parent) : QObject(parent) {
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { attempt(); });
        timer_.start();
        attempt();
    }

private:
    void attempt() {
        QPushButton* start = nullptr;
        QWidget* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == u"F_ProducaoAutomatizada") window = w;
        if (window) start = window->findChild<QPushButton*>(QStringLiteral("btnInicio"));
        const bool running = start && start->text() != u"Iniciar";
        if (running && !pressed_ && start->isEnabled()) {
            pressed_ = true;
            start->click();
            return;
        }
        if (running && ++tries_ < 150) return;
        timer_.stop();
        if (window) window->close();
        QCoreApplication::exit(0);
    }

    QTimer timer_;
    bool pressed_ = false;
    int tries_ = 0;
};

// The failure on standard error and, where someone can see it, in a message
// window (a station started from a desktop icon has no terminal).
void reportStartFailure(const QString& stepName, const FailureText& failure, double closeAfter) {
    const QString text =
        QStringLiteral("station-host: falha ao %1: %2").arg(stepName, failure.sentence);
    std::fprintf(stderr, "%s\n", qPrintable(text));
    if (!failure.detail.isEmpty())
        std::fprintf(stderr, "station-host: detalhe: %s\n", qPrintable(failure.detail));
    support::toJournal(support::JournalPriority::Error, text);
    if (!qApp || QGuiApplication::platformName() == u"offscreen" ||
        QGuiApplication::platformName() == u"minimal")
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Produção Automática"),
                    QStringLiteral("Falha ao %1.\n\n%2").arg(stepName, failure.sentence),
                    QMessageBox::Ok);
    box.setInformativeText(failure.detail);
    if (closeAfter >= 0)
        QTimer::singleShot(static_cast<int>(closeAfter * 1000), &box, &QMessageBox::close);
    box.exec();
}

}  // namespace

int main(int argc, char** argv) {
    // Without TZ the C library checks /etc/localtime again on every local-time
    // conversion (a file-system call per date value, several per box). Naming
    // the same file once keeps the zone loaded; a zone change needs a restart.
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
    // The command line first: --help and its mistakes need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    host::blankPasswordArguments(argc, argv);
    host::HostOptions options;
    QCommandLineParser& parser = options.parser;
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "station-host: %s\n", qPrintable(host::commandLineError(parser)));
        return 1;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(host::helpText(options)), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "station-host: argumento inesperado: %s\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        return 1;
    }
    const bool demo = parser.isSet(options.demoLine);
    if (demo && (parser.isSet(options.database) || parser.isSet(options.search))) {
        std::fprintf(stderr,
                     "station-host: --demo-line usa a planta de demonstração; não "
                     "combina com --database nem --search\n");
        return 1;
    }
    host::StationConfig settings;
    try {
        const QString configFile = parser.isSet(options.config)
                                       ? parser.value(options.config)
                                       : QString::fromLatin1(host::kDefaultConfigFile);
        if (parser.isSet(options.config) || QFileInfo::exists(configFile))
            settings = host::readStationConfig(configFile);
    } catch (const host::ConfigError& e) {
        std::fprintf(stderr, "station-host: %s\n", e.what());
        support::toJournal(support::JournalPriority::Error, QString::fromUtf8(e.what()));
        return 1;
    }
    try {
        settings = host::withCommandLine(std::move(settings), options);
    } catch (const host::ConfigError& e) {
        std::fprintf(stderr, "station-host: %s\n", e.what());
        return 1;
    }
    if (demo) {
        // The demo plant's own station and line, whatever the file says.
        settings.database.clear();
        settings.passwordFile.clear();
        settings.station = QString::fromLatin1(plant::kDemoStation);
        settings.startLine = QString::number(host::kDemoLineId);
    }
    if (!settings.station.isEmpty()) qputenv("ClientName", settings.station.toLocal8Bit());
    if (!settings.zoom.isEmpty()) qputenv(ScreenScale::kZoomVariable, settings.zoom.toLocal8Bit());
    if (!settings.pendingLabelAge.isEmpty()) {
        if (!host::wholeMinutes(settings.pendingLabelAge)) {
            std::fprintf(stderr,
                         "station-host: --pending-label-age deve ser um número inteiro de "
                         "minutos: %s\n",
                         qPrintable(settings.pendingLabelAge));
            return 1;
        }
        qputenv("STATION_PENDING_LABEL_MAX_AGE_MIN", settings.pendingLabelAge.trimmed().toLatin1());
    }
    if (!settings.serialPorts.empty())
        qputenv("STATION_SERIAL_PORTS",
                host::serialPortsVariable(settings, qEnvironmentVariable("STATION_SERIAL_PORTS"))
                    .toLocal8Bit());
    const QString language = settings.language.isEmpty() ? QStringLiteral("1") : settings.language;
    const QString company = settings.company.isEmpty() ? QStringLiteral("1") : settings.company;
    // The shift report needs no display: it draws its charts offscreen.
    if (parser.isSet(options.shiftReport) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "station-host: sem tela gráfica (DISPLAY não definido); a estação precisa "
                     "de uma\n");
        return 4;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("station-host"));
    module::usePortuguese();
    useInstalledOpcLibrary();
    host::ServiceNotifier service(nullptr);
    const bool modal = !parser.isSet(options.nonModal);
    double closeAfter = -1;

    std::shared_ptr<db::Session> session;
    // The module outlives a failed start: the objects DBSync created live in
    // its code, so it is released (LibExit) before it is unloaded, and the
    // failure's message window runs while it is still loaded.
    std::unique_ptr<ModuleLibrary> loaded;
    module::LibExitFunction libExit = nullptr;
    bool moduleToRelease = false;
    int status = 0;
    try {
        if (parser.isSet(options.closeAfter)) {
            bool ok = false;
            closeAfter = parser.value(options.closeAfter).toDouble(&ok);
            if (!ok || closeAfter < 0)
                throw StepFailure(QStringLiteral("ler --close-after"),
                                  {QStringLiteral("O valor não é um número de segundos."),
                                   parser.value(options.closeAfter)});
        }
        plant::registerPlantProgramUnits();
        QString target = settings.database;
        step(QStringLiteral("ler o endereço do banco de dados (--database)"),
             [&] { db::ConnectionParams::fromTarget(target); });
        if (host::targetHasPassword(target))
            std::fprintf(stderr,
                         "station-host: aviso: a senha escrita em --database fica visível para "
                         "todos os usuários do computador; use --password-file ou %s\n",
                         host::kPasswordVariable);
        step(QStringLiteral("preparar a planta de demonstração"), [&] {
            if (target.isEmpty()) {
                target = defaultPlant();
                ensureDemoPlant(target);
            }
        });
        db::ConnectionParams params;
        step(QStringLiteral("ler a senha do banco de dados"), [&] {
            params = host::connectionForTarget(target, settings.passwordFile,
                                               qgetenv(host::kPasswordVariable));
        });
        step(QStringLiteral("abrir o banco de dados da planta"),
             [&] { session = host::openErpSession(params, company.toInt()); });
        if (parser.isSet(options.shiftReport)) {
            host::ShiftReportCommand report;
            bool ok = false;
            report.line = parser.value(options.shiftReport).toDouble(&ok);
            if (parser.isSet(options.date))
                report.day = QDate::fromString(parser.value(options.date), Qt::ISODate);
            report.output = parser.value(options.output);
            if (!ok || (parser.isSet(options.date) && !report.day.isValid()) ||
                report.output.isEmpty())
                throw StepFailure(QStringLiteral("ler --shift-report"),
                                  {QStringLiteral("Informe a linha (número), --date AAAA-MM-DD e "
                                                  "-o ARQUIVO.pdf."),
                                   parser.value(options.shiftReport)});
            return host::runShiftReport(session, report);
        }
        if (parser.isSet(options.search)) {
            host::SearchCommand search{
                parser.value(options.search), parser.isSet(options.multi), {}};
            if (closeAfter >= 0) search.closeAfterSeconds = closeAfter;
            return host::runSearchCommand(session, search);
        }
        const QString modulePath =
            parser.isSet(options.module) ? parser.value(options.module) : defaultModulePath();
        module::DBSyncFunction dbSync = nullptr;
        module::ExFProducaoAutomatizadaFunction open = nullptr;
        step(QStringLiteral("carregar o módulo da estação"), [&] {
            loaded = std::make_unique<ModuleLibrary>(modulePath);
            dbSync = loaded->resolve<module::DBSyncFunction>("DBSync");
            open = loaded->resolve<module::ExFProducaoAutomatizadaFunction>(
                "Ex_F_ProducaoAutomatizada");
            libExit = loaded->resolve<module::LibExitFunction>("LibExit");
        });

        step(QStringLiteral("gravar as linhas de sessão"),
             [&] { host::writeSessionRows(*session, params, language.toInt(), company.toInt()); });
        step(QStringLiteral("sincronizar o módulo com a sessão (DBSync)"), [&] {
            moduleToRelease = true;
            dbSync(0, module::toHandle(&session), 0);
        });

        if (closeAfter >= 0) {
            // Closes whatever the operator would see: the window, or a message in front of it.
            auto* closer = new QTimer(&app);
            closer->setInterval(static_cast<int>(closeAfter * 1000));
            QObject::connect(closer, &QTimer::timeout, &app, [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible()) w->close();
            });
            closer->start();
        }
        std::unique_ptr<host::DemoLine> demoLine;
        std::unique_ptr<host::QuitOnSignal> quitOnSignal;
        if (demo) {
            step(QStringLiteral("iniciar a linha de demonstração"), [&] {
                demoLine = std::make_unique<host::DemoLine>(target, session,
                                                            QStringList{installedLibraryFolder()});
            });
            // Ctrl+C ends the demo in order: the demo station gets its printer port back.
            quitOnSignal = std::make_unique<host::QuitOnSignal>([&app] { new LineStopper(&app); });
        }
        if (!settings.startLine.isEmpty()) {
            bool ok = false;
            const double line = settings.startLine.toDouble(&ok);
            if (!ok || line <= 0)
                throw StepFailure(QStringLiteral("ler --start-line"),
                                  {QStringLiteral("O valor não é o código de uma linha de "
                                                  "produção."),
                                   settings.startLine});
            new LineStarter(line, status, &app);
        }
        const QString life = QStringLiteral("station-host: estação %1 aberta sobre %2")
                                 .arg(qEnvironmentVariable("ClientName"), params.describe());
        support::toJournal(support::JournalPriority::Notice, life);
        QTimer::singleShot(0, &app, [&service, life] { service.ready(life); });
        step(QStringLiteral("abrir a janela da estação"), [&] { open(0, modal ? 1 : 0); });
        if (!modal) {
            bool anyVisible = false;
            for (QWidget* w : QApplication::topLevelWidgets())
                anyVisible = anyVisible || w->isVisible();
            if (anyVisible) app.exec();
        }
        service.stopping();
        moduleToRelease = false;
        step(QStringLiteral("liberar o módulo (LibExit)"), [&] { libExit(); });
    } catch (const StepFailure& e) {
        reportStartFailure(e.step, e.failure, closeAfter);
        status = 1;
    } catch (const std::exception& e) {
        reportStartFailure(QStringLiteral("iniciar a estação"), describeFailure(e), closeAfter);
        status = 1;
    }
    if (moduleToRelease) {
        try {
            libExit();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "station-host: falha ao liberar o módulo (LibExit): %s\n",
                         e.what());
            status = 1;
        }
    }
    loaded.reset();
    // Rows the module did not consume must not keep the password.
    if (session) {
        try {
            if (host::countSessionRows(*session) > 0) host::clearSessionRows(*session);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "station-host: removendo as linhas de sessão: %s\n", e.what());
            status = 1;
        }
    }
    support::toJournal(support::JournalPriority::Notice,
                       QStringLiteral("station-host: fim (estado %1)").arg(status));
    return status;
}
