// From process start to the main window shown: the start-up probe (the program's main with a
// scripted login) against a minimal Qt Widgets program showing one window, each run as a
// process and timed from its start to its exit.

#include "BenchUtil.h"
#include "Cases.h"
#include "Installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <sodium.h>
#include <sqlite3.h>

namespace bench {

namespace {

QString sibling(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// Runs `program` once, writing `input` to its standard input; milliseconds from its start to
// the moment it reports its window shown (the line "shown" on its standard output). The run
// must then end normally; a run that fails, never reports or does not end raises.
double runProcess(const QString& program, const QProcessEnvironment& env, const QByteArray& input) {
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    process.start(program, {});
    if (!process.waitForStarted(30000))
        throw lab::admin::AdminError(
            QStringLiteral("%1 did not start: %2").arg(program, process.errorString()));
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    double shownMs = -1;
    QByteArray out;
    while (shownMs < 0 && process.state() != QProcess::NotRunning && t.elapsed() < 120000) {
        if (process.waitForReadyRead(1000)) {
            out += process.readAllStandardOutput();
            if (out.contains("shown\n"))
                shownMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        }
    }
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        throw lab::admin::AdminError(
            QStringLiteral("%1 did not end within two minutes.").arg(program));
    }
    if (shownMs < 0 && (process.readAllStandardOutput().contains("shown\n")))
        shownMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || shownMs < 0)
        throw lab::admin::AdminError(
            QStringLiteral("%1 ended with status %2 without showing its window: %3")
                .arg(program)
                .arg(process.exitCode())
                .arg(QString::fromLocal8Bit(process.readAllStandardError().trimmed())));
    return shownMs;
}

// The stored Argon2id hash of the probe's user, read straight from the database.
QByteArray storedHash(const QString& folder) {
    sqlite3* db = nullptr;
    const QByteArray path =
        QFile::encodeName(QDir(folder).filePath(QStringLiteral("laboratory.sqlite")));
    QByteArray hash;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT PasswordHash FROM tbUsers WHERE UserID = ?1", -1, &st,
                               nullptr) == SQLITE_OK) {
            const QByteArray user = BenchData::probeUserId().toUtf8();
            sqlite3_bind_text(st, 1, user.constData(), int(user.size()), SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
                hash = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return hash;
}

} // namespace

void runStartupCases(BenchData& data, const Options& options) {
    const QString probe = sibling(QStringLiteral("labbench_startup"));
    const QString minimal = sibling(QStringLiteral("labbench_minimal_window"));
    for (const QString& program : {probe, minimal})
        if (!QFileInfo(program).isExecutable())
            throw lab::admin::AdminError(QStringLiteral("%1 is not beside labbench.").arg(program));

    // The session component's settings and the single-instance lock live in the run's own
    // folder: a copy of the program the developer has open does not get in the way.
    const QDir work(data.workFolder());
    const QString settingsFile = work.filePath(QStringLiteral("session.ini"));
    {
        QSettings ini(settingsFile, QSettings::IniFormat);
        ini.setValue(QStringLiteral("database/backend"), QStringLiteral("sqlite"));
        ini.setValue(QStringLiteral("database/path"), data.folder());
        ini.sync();
        if (ini.status() != QSettings::NoError)
            throw lab::admin::AdminError(
                QStringLiteral("The settings file %1 cannot be written.").arg(settingsFile));
    }
    const QString lockFolder = work.filePath(QStringLiteral("lock"));
    QDir().mkpath(lockFolder);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LAB_SESSION_CONFIG"), settingsFile);
    env.insert(QStringLiteral("LAB_INSTANCE_LOCK_DIR"), lockFolder);
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    // A fresh random password for the probe's user, handed over on standard input only.
    QString password = data.resetProbeUser();
    QByteArray login = (BenchData::probeUserId() + u'\n' + password + u'\n').toUtf8();

    // What the login's password check costs on its own (the same stored hash, verified as
    // the session component verifies it), to tell it apart from the rest of the start-up.
    const QByteArray hash = storedHash(data.folder());
    QByteArray secret = password.toUtf8();
    password.fill(u'\0');
    if (sodium_init() < 0 || hash.isEmpty())
        throw lab::admin::AdminError(QStringLiteral("The probe user's hash cannot be checked."));
    std::vector<double> check;
    for (int i = 0; i < options.rounds; ++i)
        check.push_back(timeMs([&] {
            if (crypto_pwhash_str_verify(hash.constData(), secret.constData(),
                                         static_cast<unsigned long long>(secret.size())) != 0)
                throw lab::admin::AdminError(
                    QStringLiteral("The probe user's password does not verify."));
        }));
    sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));

    runProcess(minimal, env, {}); // warm: the libraries in the page cache
    runProcess(probe, env, login);
    const Pair t = interleave(
        options.rounds, [&] { runProcess(probe, env, login); },
        [&] { runProcess(minimal, env, {}); });
    login.fill('\0');
    figure("startup_ms", t.program, 1);
    figure("startup_baseline_ms", t.baseline, 1);
    figure("startup_ratio", t.ratio());
    const double checkMs = median(check);
    figure("startup_password_check_ms", checkMs, 1);
    if (t.baseline > 0)
        figure("startup_ratio_without_password_check", (t.program - checkMs) / t.baseline);
}

} // namespace bench
