#pragma once

// The session component's own settings: which database the login goes to.
//
//   [database]
//   backend=sqlite            ; the default
//   path=<data folder>        ; relative paths are taken from the settings file's folder
//
//   [database]
//   backend=sqlserver
//   driver=FreeTDS            ; ODBC driver name, default FreeTDS
//   server=<host>
//   port=1433                 ; default 1433
//   database=LABORATORY       ; default LABORATORY
//
// The file is named by the environment variable LAB_SESSION_CONFIG, or else is session.ini in
// the application's configuration folder.

#include <QString>

namespace lab::session {

struct SessionSettings {
    enum class Backend { Sqlite, SqlServer };

    QString file; // the settings file that was read
    Backend backend = Backend::Sqlite;
    QString path; // sqlite: the data folder, absolute
    QString driver = QStringLiteral("FreeTDS");
    QString server;
    int port = 1433;
    QString database = QStringLiteral("LABORATORY");

    // The settings file to read: $LAB_SESSION_CONFIG, else session.ini in AppConfigLocation.
    static QString settingsFile();

    // Reads and checks `file`. Raises lab::ComponentError naming the file and the key at fault.
    static SessionSettings load(const QString& file);
    static SessionSettings load() { return load(settingsFile()); }
};

// One value of an ODBC connection string, braced so that ';', '=' or braces inside it cannot
// end the value and add keys of their own: {value} with every '}' doubled.
QString odbcBraced(const QString& value);

// DRIVER={..};SERVER={..};PORT=..;DATABASE={..};UID={..};PWD={..};TDS_Version=7.4
QString odbcConnectionString(const SessionSettings& settings, const QString& userId,
                             const QString& password);

} // namespace lab::session
