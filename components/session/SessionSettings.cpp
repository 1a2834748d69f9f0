/*
 * Reads the login's database settings from an INI file, checks them before a connection is tried,
 * and turns the SQL Server ones into an ODBC connection string. Loading stops at the first bad
 * entry by throwing, so a caller gets either a checked record for one backend or nothing. The
 * sqlite branch returns early and leaves the SQL Server fields at their defaults.
 */
#include "SessionSettings.h"

#include "ComponentRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

namespace lab::session {

namespace {

// load relies on this not returning: the code after each check takes the check as passed.
[[noreturn]] void fail(const QString& file, const QString& what) {
    throw ComponentError(QStringLiteral("Session settings %1: %2").arg(file, what));
}

// QSettings splits a value at commas into a list; a path or a name may hold commas.
QString text(const QSettings& ini, const QString& key) {
    const QVariant v = ini.value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", ")).trimmed();
    return v.toString().trimmed();
}

} // namespace

QString SessionSettings::settingsFile() {
    const QString fromEnv = qEnvironmentVariable("LAB_SESSION_CONFIG");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("session.ini"));
}

SessionSettings SessionSettings::load(const QString& file) {
    SessionSettings s;
    s.file = file;
    const QFileInfo info(file);
    if (!info.exists())
        fail(file, QStringLiteral("the file does not exist."));
    if (!info.isFile() || !info.isReadable())
        fail(file, QStringLiteral("the file cannot be read."));

    const QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        fail(file, QStringLiteral("the file is not a valid settings file."));

    const QString backend = text(ini, QStringLiteral("database/backend")).toLower();
    // A missing or blank backend counts as sqlite; case does not matter, since the text has been
    // lower-cased.
    if (backend.isEmpty() || backend == u"sqlite") {
        s.backend = Backend::Sqlite;
        const QString path = text(ini, QStringLiteral("database/path"));
        if (path.isEmpty())
            fail(file, QStringLiteral("[database] path is missing (the data folder of the "
                                      "sqlite backend)."));
        // With the settings in /etc/lab/session.ini, path=../data becomes /etc/data; an absolute
        // path is only tidied.
        s.path = QDir::cleanPath(info.absoluteDir().absoluteFilePath(path));
        return s;
    }
    // The message reads the key again to show it as it was typed, not lower-cased.
    if (backend != u"sqlserver")
        fail(file, QStringLiteral("[database] backend=%1 is not a known backend "
                                  "(sqlite or sqlserver).")
                       .arg(text(ini, QStringLiteral("database/backend"))));

    s.backend = Backend::SqlServer;
    const QString driver = text(ini, QStringLiteral("database/driver"));
    if (!driver.isEmpty())
        s.driver = driver;
    s.server = text(ini, QStringLiteral("database/server"));
    if (s.server.isEmpty())
        fail(file, QStringLiteral("[database] server is missing (the SQL Server host)."));
    const QString port = text(ini, QStringLiteral("database/port"));
    if (!port.isEmpty()) {
        bool ok = false;
        const int value = port.toInt(&ok);
        // Text such as 14x3 fails through ok; 0 and 65536 parse but fail the range test.
        if (!ok || value < 1 || value > 65535)
            fail(file,
                 QStringLiteral("[database] port=%1 is not a port number (1 to 65535).").arg(port));
        s.port = value;
    }
    const QString database = text(ini, QStringLiteral("database/database"));
    if (!database.isEmpty())
        s.database = database;
    return s;
}

QString odbcBraced(const QString& value) {
    QString escaped = value;
    // A value a}b comes out as {a}}b}.
    escaped.replace(u'}', QStringLiteral("}}"));
    return u'{' + escaped + u'}';
}

QString odbcConnectionString(const SessionSettings& s, const QString& userId,
                             const QString& password) {
    // All six values are filled in by one arg call, so a %1 inside a password is left as typed.
    // With one arg call per value it would be taken for a place to fill.
    return QStringLiteral("DRIVER=%1;SERVER=%2;PORT=%3;DATABASE=%4;UID=%5;PWD=%6;TDS_Version=7.4")
        .arg(odbcBraced(s.driver), odbcBraced(s.server), QString::number(s.port),
             odbcBraced(s.database), odbcBraced(userId), odbcBraced(password));
}

} // namespace lab::session
