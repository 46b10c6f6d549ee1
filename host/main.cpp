// station-host: plays the plant's ERP for the station module. It opens the
// plant database, writes the "*BDE*" session rows, loads the module and calls
// its exports in their order: DBSync, Ex_F_ProducaoAutomatizada, LibExit.
//
//   station-host [--database TARGET] [--modal | --non-modal] [--close-after SECONDS]
//                [--language N] [--company N] [--module PATH] [--start-line ID]
//   station-host [--database TARGET] --search "SELECT ..." [--multi] [--close-after SECONDS]
//
// TARGET is a SQLite file or postgresql://user:password@host:port/database;
// without it the demo plant in the user's data folder is used (created when
// missing). Exit status 0 when every step succeeded. --search opens the
// multi-selection lookup instead of the station (host/SearchCommand.h).
#include "ConnectionParams.h"
#include "DatabaseError.h"
#include "DemoPlant.h"
#include "host/ErpSession.h"
#include "HostHandle.h"
#include "PlantSchema.h"
#include "Session.h"
#include "SessionRows.h"
#include "host/SearchCommand.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>

#include <cstdio>
#include <stdexcept>

namespace {

struct StepFailure : std::runtime_error {
    StepFailure(const QString& step, const QString& why)
        : std::runtime_error(QStringLiteral("%1: %2").arg(step, why).toStdString()) {}
};

template <class Step>
void step(const QString& name, Step&& work) {
    try {
        work();
    } catch (const StepFailure&) {
        throw;
    } catch (const std::exception& e) {
        throw StepFailure(name, QString::fromUtf8(e.what()));
    }
}

QString defaultPlant() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/station");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/demo-plant.db");
}

db::ConnectionParams connectionFor(const QString& target) {
    db::ConnectionParams p = db::ConnectionParams::fromTarget(target);
    if (!p.isPostgres() && !p.contains(QStringLiteral("USER NAME")))
        p.set(QStringLiteral("USER NAME"), QStringLiteral("STATION"));
    return p;
}

// Creates the demo plant at `path` when no file is there.
void ensureDemoPlant(const QString& path) {
    if (QFileInfo::exists(path)) return;
    db::ConnectionParams p = connectionFor(path);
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
    std::fprintf(stderr, "station-host: demo plant created in %s\n", qPrintable(path));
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
            throw std::runtime_error(QStringLiteral("the module has no export %1")
                                         .arg(QLatin1String(name))
                                         .toStdString());
        return reinterpret_cast<Function>(symbol);
    }

private:
    void* handle_ = nullptr;
};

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
            if (++tries_ > 300) fail("the station window did not open");
            return;
        }
        timer_.stop();
        auto* list = window->findChild<QComboBox*>(QStringLiteral("DBLookupComboBox1"));
        auto* start = window->findChild<QPushButton*>(QStringLiteral("btnInicio"));
        if (!list || !start) return fail("the station window has no line list or start button");
        int row = -1;
        for (int i = 0; i < list->count(); ++i)
            if (list->itemData(i).toDouble() == lineId_) row = i;
        if (row < 0)
            return fail(QStringLiteral("line %1 is not in the station's line list")
                            .arg(lineId_)
                            .toStdString());
        list->setCurrentIndex(row);
        Q_EMIT list->activated(row);  // what choosing it with the mouse does
        if (!start->isEnabled() || start->text() != u"Iniciar")
            return fail("the line cannot be started from the window");
        start->click();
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
};

}  // namespace

int main(int argc, char** argv) {
    if (!haveDisplay()) {
        std::fprintf(
            stderr,
            "station-host: no graphical display (DISPLAY is not set); the station needs one\n");
        return 4;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("station-host"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Opens the station window on a plant database."));
    parser.addHelpOption();
    const QCommandLineOption databaseOption(
        QStringLiteral("database"), QStringLiteral("Plant: SQLite file or postgresql:// URI."),
        QStringLiteral("TARGET"));
    const QCommandLineOption modalOption(QStringLiteral("modal"),
                                         QStringLiteral("Open the window modally (default)."));
    const QCommandLineOption nonModalOption(
        QStringLiteral("non-modal"),
        QStringLiteral("Open the window non-modally and run the event loop."));
    const QCommandLineOption closeAfterOption(QStringLiteral("close-after"),
                                              QStringLiteral("Close the window after SECONDS."),
                                              QStringLiteral("SECONDS"));
    const QCommandLineOption languageOption(QStringLiteral("language"),
                                            QStringLiteral("LANGUAGE session parameter (1-3)."),
                                            QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption companyOption(QStringLiteral("company"),
                                           QStringLiteral("DEFAULT COMPANY session parameter."),
                                           QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption moduleOption(
        QStringLiteral("module"), QStringLiteral("Path of the station module."),
        QStringLiteral("PATH"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/libstation-module.so"));
    const QCommandLineOption searchOption(
        QStringLiteral("search"),
        QStringLiteral("Open the lookup on this SELECT instead of the station; print the chosen "
                       "values."),
        QStringLiteral("SQL"));
    const QCommandLineOption multiOption(
        QStringLiteral("multi"),
        QStringLiteral("With --search: multi-selection (the first column is SEL)."));
    const QCommandLineOption startLineOption(
        QStringLiteral("start-line"),
        QStringLiteral("Choose the line ID in the station window and start it."),
        QStringLiteral("ID"));
    parser.addOptions({databaseOption, modalOption, nonModalOption, closeAfterOption,
                       languageOption, companyOption, moduleOption, searchOption, multiOption,
                       startLineOption});
    parser.process(app);
    const bool modal = !parser.isSet(nonModalOption);

    std::shared_ptr<db::Session> session;
    int status = 0;
    try {
        plant::registerPlantProgramUnits();
        QString target = parser.value(databaseOption);
        step(QStringLiteral("preparing the demo plant"), [&] {
            if (target.isEmpty()) {
                target = defaultPlant();
                ensureDemoPlant(target);
            }
        });
        const db::ConnectionParams params = connectionFor(target);
        step(QStringLiteral("opening the plant database"), [&] {
            session = host::openErpSession(params, parser.value(companyOption).toInt());
        });
        if (parser.isSet(searchOption)) {
            host::SearchCommand search{parser.value(searchOption), parser.isSet(multiOption), {}};
            if (parser.isSet(closeAfterOption))
                search.closeAfterSeconds = parser.value(closeAfterOption).toDouble();
            return host::runSearchCommand(session, search);
        }
        ModuleLibrary* library = nullptr;
        step(QStringLiteral("loading the station module"),
             [&] { library = new ModuleLibrary(parser.value(moduleOption)); });
        std::unique_ptr<ModuleLibrary> loaded(library);
        const auto dbSync = loaded->resolve<module::DBSyncFunction>("DBSync");
        const auto open =
            loaded->resolve<module::ExFProducaoAutomatizadaFunction>("Ex_F_ProducaoAutomatizada");
        const auto libExit = loaded->resolve<module::LibExitFunction>("LibExit");

        step(QStringLiteral("writing the session rows"), [&] {
            host::writeSessionRows(*session, params, parser.value(languageOption).toInt(),
                                   parser.value(companyOption).toInt());
        });
        step(QStringLiteral("DBSync"), [&] { dbSync(0, module::toHandle(&session), 0); });

        if (parser.isSet(closeAfterOption)) {
            bool ok = false;
            const double seconds = parser.value(closeAfterOption).toDouble(&ok);
            if (!ok || seconds < 0)
                throw StepFailure(QStringLiteral("--close-after"),
                                  QStringLiteral("not a number of seconds"));
            // Closes whatever the operator would see: the window, or a message in front of it.
            auto* closer = new QTimer(&app);
            closer->setInterval(static_cast<int>(seconds * 1000));
            QObject::connect(closer, &QTimer::timeout, &app, [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible()) w->close();
            });
            closer->start();
        }
        if (parser.isSet(startLineOption)) {
            bool ok = false;
            const double line = parser.value(startLineOption).toDouble(&ok);
            if (!ok || line <= 0)
                throw StepFailure(QStringLiteral("--start-line"),
                                  QStringLiteral("not a production line id"));
            new LineStarter(line, status, &app);
        }
        step(QStringLiteral("Ex_F_ProducaoAutomatizada"), [&] { open(0, modal ? 1 : 0); });
        if (!modal) {
            bool anyVisible = false;
            for (QWidget* w : QApplication::topLevelWidgets())
                anyVisible = anyVisible || w->isVisible();
            if (anyVisible) app.exec();
        }
        step(QStringLiteral("LibExit"), [&] { libExit(); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "station-host: %s\n", e.what());
        status = 1;
    }
    // Rows the module did not consume must not keep the password.
    if (session) {
        try {
            if (host::countSessionRows(*session) > 0) host::clearSessionRows(*session);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "station-host: removing the session rows: %s\n", e.what());
            status = 1;
        }
    }
    return status;
}
