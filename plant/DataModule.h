// The shared data module of the station module (TDataModule_Library): the one
// database component Database1 (alias Data_Base) every query names, its
// after-connect steps, the company operation SetEmpresa, the language
// dispatcher's active language, and the grid localisation loaded by the
// creation handler from "traducaodevexpress.ini" beside the host executable.
//
// One instance lives for the module's life, created on the user-interface
// thread. Database1 may be used from any thread (see Database.h); the other
// members belong to the user-interface thread.
//
// Role: where the backend has roles (PostgreSQL), the after-connect steps
// enable the role ZENIR_USER when the server has it. PostgreSQL's SET ROLE
// takes no password: a login user may take on a role only when it has been
// granted membership, so the membership grant is what protects the role and
// no password is kept or sent by the module. SQLite has no roles.
#pragma once

#include "database/Database.h"

#include <QHash>
#include <QString>

namespace zenir {

class TDataModule_Library {
public:
    // Runs the creation handler: loads the grid localisation file when the
    // folder of the host's executable holds one. Registers the plant's SQLite
    // program units before Database1 can open a connection.
    explicit TDataModule_Library(const QString& hostExecutableFolder);
    TDataModule_Library(const TDataModule_Library&) = delete;
    TDataModule_Library& operator=(const TDataModule_Library&) = delete;

    db::Database Database1{QStringLiteral("Data_Base")};

    // BEGIN ZENIR.PKG_ZENIR.SET_EMPRESA(:empresa); END; on Database1, kept as
    // session state (a reconnect of the session makes the company current again).
    void SetEmpresa(double empresa);

    // The after-connect steps, run on every connection Database1 opens by
    // itself (not on an adopted session): role, SET_NLS_PARAMETERS, and the
    // company of the DEFAULT COMPANY parameter (1 when missing or not a number).
    static void AfterConnect(db::Session& session);
    // DEFAULT COMPANY as the after-connect steps read it.
    static double defaultCompany(const db::ConnectionParams& params);

    // Language dispatcher: 1 Portuguese (active at creation), 2 Spanish, 3 English.
    int ActiveLanguage() const { return activeLanguage_; }
    // Throws std::out_of_range for a language other than 1, 2 or 3.
    void setActiveLanguage(int language);

    // Grid localisation: active when the file was found and has a language
    // with index 1 (its second section); the texts of that section by name.
    bool gridLocalizerActive() const { return localizerActive_; }
    const QString& gridLanguage() const { return gridLanguage_; }
    const QHash<QString, QString>& gridTexts() const { return gridTexts_; }

private:
    void loadGridLocalisation(const QString& path);

    int activeLanguage_ = 1;
    bool localizerActive_ = false;
    QString gridLanguage_;
    QHash<QString, QString> gridTexts_;
};

}  // namespace zenir
