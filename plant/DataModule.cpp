/*
 * Builds the station module's shared data module: the constructor registers the plant's SQLite
 * program units, installs AfterConnect as Database1's after-connect hook and loads the grid
 * localisation when its file exists. AfterConnect prepares each new connection in a fixed order
 * (role, NLS parameters, default company), while SetEmpresa records the company as session state
 * so a reconnect restores it.
 */
#include "plant/DataModule.h"

#include "schema/PlantSchema.h"
#include "database/Query.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <stdexcept>

namespace zenir {

TDataModule_Library::TDataModule_Library(const QString& hostExecutableFolder) {
    // First in the body, so the units are registered before any connection can be opened through
    // Database1.
    plant::registerPlantProgramUnits();
    Database1.setAfterConnect(&TDataModule_Library::AfterConnect);
    const QString path =
        QDir(hostExecutableFolder).filePath(QStringLiteral("traducaodevexpress.ini"));
    if (QFile::exists(path)) loadGridLocalisation(path);
}

// A file that exists but cannot be opened is ignored and leaves the localiser inactive.
void TDataModule_Library::loadGridLocalisation(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QTextStream in(&file);  // a byte-order mark selects UTF-8 or UTF-16; UTF-8 otherwise
    // Headers are counted from 0, so the second one makes section 1; keys come only from that
    // section, and lines before the first header or from a third section on are ignored.
    int section = -1;
    QString language;
    QHash<QString, QString> texts;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            if (++section == 1) language = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // The key is trimmed and the value kept from just after '=', leading blanks included; eq >
        // 0 skips lines that start with '=', and a repeated key keeps its last value.
        if (section == 1 && eq > 0) texts.insert(line.left(eq).trimmed(), line.mid(eq + 1));
    }
    // Without a second section the localiser state is left unchanged.
    if (section < 1) return;  // the file has no language with index 1
    gridLanguage_ = language;
    gridTexts_ = std::move(texts);
    localizerActive_ = true;
}

void TDataModule_Library::SetEmpresa(double empresa) {
    // Kept by the session, so that a reconnect makes it current again.
    Database1.session()->setSessionState(
        QStringLiteral("SET_EMPRESA"),
        QStringLiteral("BEGIN ZENIR.PKG_ZENIR.SET_EMPRESA(:empresa); END;"),
        {db::Value::real(empresa)});
}

double TDataModule_Library::defaultCompany(const db::ConnectionParams& params) {
    bool ok = false;
    const double company = params.value(QStringLiteral("DEFAULT COMPANY")).trimmed().toDouble(&ok);
    return ok ? company : 1.0;
}

void TDataModule_Library::AfterConnect(db::Session& session) {
    // shared_from_this requires that the session is already owned by a std::shared_ptr.
    db::Query q(session.shared_from_this());
    if (session.dialect() == db::Dialect::Postgres) {
        // pg_roles is not a plant table: the statement passes the adapter unchanged.
        q.setSql(QStringLiteral("SELECT COUNT(*) N FROM pg_roles WHERE rolname = 'zenir_user'"));
        q.Open();
        if (q.Fields(0).AsInteger() > 0)
            session.executeScript(QStringLiteral("SET ROLE zenir_user"));
    }
    // Runs for every dialect, after the role step so it executes under that role.
    q.setSql(QStringLiteral("BEGIN ZENIR.SET_NLS_PARAMETERS; END;"));
    q.ExecSQL();
    q.setSql(QStringLiteral("BEGIN ZENIR.PKG_ZENIR.SET_EMPRESA(:empresa); END;"));
    q.ParamByName(QStringLiteral("empresa")).setFloat(defaultCompany(session.params()));
    q.ExecSQL();
}

void TDataModule_Library::setActiveLanguage(int language) {
    if (language < 1 || language > 3)
        throw std::out_of_range(
            QStringLiteral("language %1 is not one of 1 (Portuguese), 2 (Spanish), 3 (English)")
                .arg(language)
                .toStdString());
    activeLanguage_ = language;
}

}  // namespace zenir
