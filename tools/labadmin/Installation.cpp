/*
 * Creates the two SQLite databases of a data folder from scripts held as Qt resources, and later
 * seeds them and maintains their users. Creation runs the schema scripts, stores the parsed
 * procedure scripts as catalog rows, then attaches both files to compile what was stored; a
 * failure in any of these steps removes the files again. Seeding and the user functions open an
 * existing folder through Connection instead of a raw handle. Problems detected here are thrown as
 * AdminError, and a DbError from the connection calls made here is translated to it.
 */
#include "Installation.h"

#include "Connection.h"
#include "ProcedureScript.h"
#include "Seeder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <sodium.h>
#include <sqlite3.h>
#include <vector>

namespace lab::admin {

namespace {

const QString kLaboratoryFile = QStringLiteral("laboratory.sqlite");
const QString kPatientDataFile = QStringLiteral("patient_data.sqlite");

QString schemaScript(const QString& name) {
    QFile f(QStringLiteral(":/schema/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw AdminError(
            QStringLiteral("The schema script %1 is missing from this build.").arg(name));
    return QString::fromUtf8(f.readAll());
}

// The procedure scripts, in name order.
QStringList procedureScripts() {
    QStringList names;
    QDirIterator it(QStringLiteral(":/schema/procedures"), {QStringLiteral("*.sql")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        names << QStringLiteral("procedures/") + it.fileName();
    }
    // Directory iteration promises no order, so sorting keeps the load order the same on each run.
    // The names are relative to :/schema/, which is the form schemaScript() takes.
    names.sort();
    return names;
}

// One sqlite3 handle, closed on every path out.
class Handle {
public:
    Handle(const QString& path, int flags) {
        const QByteArray p = path.toUtf8();
        // SQLite usually hands back a handle even when opening fails, and it carries the error
        // text. It is closed here because a constructor that throws never gets its destructor run.
        // A null handle means SQLite could not allocate one.
        if (sqlite3_open_v2(p.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            const QString message =
                m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
            sqlite3_close(m_db);
            m_db = nullptr;
            throw AdminError(
                QStringLiteral("The database %1 cannot be opened: %2").arg(path, message));
        }
        // Waits up to 10 seconds for a lock held by another connection before a call fails as
        // busy.
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~Handle() { sqlite3_close(m_db); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    sqlite3* get() const { return m_db; }

    // Runs every statement in the text in turn and stops at the first error; statements before it
    // keep their effect unless the caller opened a transaction. The what argument prefixes the
    // error, for example with the script's name.
    void exec(const QString& sql, const QString& what) {
        char* message = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
            sqlite3_free(message);
            throw AdminError(QStringLiteral("%1: %2").arg(what, text));
        }
    }

private:
    sqlite3* m_db = nullptr;
};

void bindText(sqlite3* db, sqlite3_stmt* st, int index, const QString& value) {
    const QByteArray bytes = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because bytes is gone when
    // this function returns, before the statement is stepped. An empty string is bound as empty
    // text, not as NULL.
    if (sqlite3_bind_text(st, index, bytes.constData(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        throw AdminError(QString::fromUtf8(sqlite3_errmsg(db)));
}

// Runs a statement that returns no rows and readies it for reuse. Clearing the bindings sets each
// parameter back to NULL, and loadProcedures() relies on this for steps without a condition.
void stepOnce(sqlite3* db, sqlite3_stmt* st, const QString& what) {
    if (sqlite3_step(st) != SQLITE_DONE)
        throw AdminError(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(db))));
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
}

// Fills the procedure catalog of the laboratory database from the procedure scripts.
void loadProcedures(Handle& lab) {
    sqlite3* db = lab.get();
    // Both pointers start as null and sqlite3_finalize() accepts null, so the cleanup works
    // whichever of the two was prepared.
    sqlite3_stmt* proc = nullptr;
    sqlite3_stmt* step = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO lab_procedures (name, parameters) VALUES (?1, ?2)", -1,
                       &proc, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO lab_procedure_steps (procedure, step, sql, run_when) "
                       "VALUES (?1, ?2, ?3, ?4)",
                       -1, &step, nullptr);
    try {
        if (!proc || !step)
            throw AdminError(QString::fromUtf8(sqlite3_errmsg(db)));
        for (const QString& file : procedureScripts()) {
            for (const ProcedureScript& p : parseProcedureScript(schemaScript(file), file)) {
                bindText(db, proc, 1, p.name);
                bindText(db, proc, 2, p.parameters.join(u','));
                stepOnce(db, proc, QStringLiteral("%1: procedure %2").arg(file, p.name));
                for (qsizetype i = 0; i < p.steps.size(); ++i) {
                    bindText(db, step, 1, p.name);
                    // Steps are numbered from 1 in file order, so the first statement, at index 0,
                    // is stored as step 1.
                    sqlite3_bind_int64(step, 2, i + 1);
                    bindText(db, step, 3, p.steps.at(i).sql);
                    // Without a condition, parameter 4 stays unbound and run_when is stored as
                    // NULL.
                    if (!p.steps.at(i).runWhen.isEmpty())
                        bindText(db, step, 4, p.steps.at(i).runWhen);
                    stepOnce(db, step, QStringLiteral("%1: procedure %2").arg(file, p.name));
                }
            }
        }
    } catch (...) {
        // The statements must be finalized before the exception reaches the owner of the handle,
        // because sqlite3_close() refuses to close a connection that still has open statements.
        sqlite3_finalize(proc);
        sqlite3_finalize(step);
        throw;
    }
    sqlite3_finalize(proc);
    sqlite3_finalize(step);
}

// Prepares every step of every procedure against both databases, so that a mistake in a
// procedure script shows when the databases are made, not when a user first calls it.
void checkProcedures(const QString& folder) {
    // An empty in-memory database serves as the main one, and the two files are attached under the
    // names the SQL uses, so a step may refer to Laboratory and Patient_Data together.
    Handle check(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3* db = check.get();
    for (const auto& [file, alias] :
         {std::pair{kLaboratoryFile, "Laboratory"}, std::pair{kPatientDataFile, "Patient_Data"}}) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           QStringLiteral("ATTACH DATABASE ?1 AS %1")
                               .arg(QLatin1StringView(alias))
                               .toUtf8()
                               .constData(),
                           -1, &st, nullptr);
        // The path is bound as a value, so a quote character in a folder name needs no escaping.
        bindText(db, st, 1, QDir(folder).filePath(file));
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw AdminError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    sqlite3_stmt* steps = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT s.procedure, s.step, s.sql, s.run_when, p.parameters "
                       "FROM Laboratory.lab_procedure_steps s "
                       "JOIN Laboratory.lab_procedures p ON p.name = s.procedure "
                       "ORDER BY s.procedure, s.step",
                       -1, &steps, nullptr);
    QString failure;
    // Stops at the first step with a problem; the message is thrown only after the statement has
    // been finalized.
    while (failure.isEmpty() && sqlite3_step(steps) == SQLITE_ROW) {
        const auto text = [&](int c) {
            // A NULL column gives a null pointer, which fromUtf8() turns into a null string, so a
            // NULL run_when reads as no condition.
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(steps, c)));
        };
        const QString name = text(0);
        // A procedure without parameters stores an empty string; skipping empty parts makes that
        // an empty list instead of a list with one empty name.
        const QStringList declared = text(4).split(u',', Qt::SkipEmptyParts);
        const QString condition = text(3);
        // Compiles the statement and then its condition. A condition is only an expression, so it
        // is wrapped to be compilable: @Param2 = '1' becomes SELECT (@Param2 = '1'). Preparing
        // resolves tables and columns but runs nothing, so the new databases are not changed.
        for (const QString& full :
             {text(2),
              condition.isEmpty() ? QString() : QStringLiteral("SELECT (%1)").arg(condition)}) {
            if (full.isEmpty())
                continue;
            sqlite3_stmt* st = nullptr;
            const QByteArray bytes = full.toUtf8();
            if (sqlite3_prepare_v2(db, bytes.constData(), -1, &st, nullptr) != SQLITE_OK) {
                failure = QStringLiteral("Procedure %1, step %2: %3")
                              .arg(name, text(1), QString::fromUtf8(sqlite3_errmsg(db)));
                break;
            }
            for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
                const char* p = sqlite3_bind_parameter_name(st, i);
                // SQLite reports a name with its prefix, so p + 1 turns @Param1 into Param1 before
                // the comparison, which ignores case. A plain ? has no name and is passed over.
                if (p && !declared.contains(QString::fromUtf8(p + 1), Qt::CaseInsensitive))
                    failure = QStringLiteral("Procedure %1, step %2 uses %3, which it does not "
                                             "declare.")
                                  .arg(name, text(1), QString::fromUtf8(p));
            }
            sqlite3_finalize(st);
        }
    }
    sqlite3_finalize(steps);
    if (!failure.isEmpty())
        throw AdminError(failure);
}

// Also removes the side files SQLite may keep next to a database, since a leftover journal could
// be taken as belonging to a later database of the same name. Removing a file that is not there
// just returns false.
void removeDatabaseFiles(const QString& path) {
    for (const QString& suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(path + suffix);
}

std::shared_ptr<Connection> openFolder(const QString& dataFolder) {
    try {
        return Connection::openEmbedded(dataFolder);
    } catch (const DbError& e) {
        throw AdminError(e.description());
    }
}

QString hashPassword(const QString& password) {
    // Returns 1 when the library is already initialised, so only a negative result is a failure
    // and repeated calls do no harm.
    if (sodium_init() < 0)
        throw AdminError(QStringLiteral("The password library could not be initialised."));
    if (password.isEmpty())
        throw AdminError(QStringLiteral("The password must not be empty."));
    const QByteArray bytes = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    // The result is a terminated ASCII string that carries its own salt and cost settings, so it
    // is all that needs storing, and hashing the same password twice gives different strings.
    if (crypto_pwhash_str(hash, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw AdminError(QStringLiteral("Not enough memory to hash the password."));
    return QString::fromLatin1(hash);
}

} // namespace

void createDataFolder(const QString& dataFolder) {
    if (dataFolder.isEmpty())
        throw AdminError(QStringLiteral("No data folder given."));
    const QString folder = QDir::cleanPath(dataFolder);
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        throw AdminError(QStringLiteral("The data folder %1 is not a folder.").arg(folder));
    if (!QDir().mkpath(folder))
        throw AdminError(QStringLiteral("The data folder %1 cannot be created.").arg(folder));
    const QString labPath = QDir(folder).filePath(kLaboratoryFile);
    const QString patientPath = QDir(folder).filePath(kPatientDataFile);
    // Both files are checked before either is made. This must stay ahead of the try block, whose
    // cleanup deletes both paths and would otherwise destroy existing databases.
    for (const QString& path : {labPath, patientPath})
        if (QFileInfo::exists(path))
            throw AdminError(
                QStringLiteral("The database %1 already exists; it is not overwritten.").arg(path));

    try {
        {
            Handle patients(patientPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            patients.exec(schemaScript(QStringLiteral("patient_data.sql")),
                          QStringLiteral("patient_data.sql"));
            patients.exec(schemaScript(QStringLiteral("patient_data_indexes.sql")),
                          QStringLiteral("patient_data_indexes.sql"));
        }
        {
            Handle lab(labPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            for (const QString& script :
                 {QStringLiteral("laboratory.sql"), QStringLiteral("laboratory_indexes.sql"),
                  QStringLiteral("laboratory_reference.sql")})
                lab.exec(schemaScript(script), script);
            // One transaction covers the whole catalog, which avoids a commit for each row
            // inserted.
            lab.exec(QStringLiteral("BEGIN"), QStringLiteral("procedures"));
            loadProcedures(lab);
            lab.exec(QStringLiteral("COMMIT"), QStringLiteral("procedures"));
        }
        checkProcedures(folder);
    } catch (...) {
        removeDatabaseFiles(labPath);
        removeDatabaseFiles(patientPath);
        throw;
    }
}

SeedSummary seedDataFolder(const QString& dataFolder, std::int64_t patients, std::uint64_t seed) {
    if (patients < 0)
        throw AdminError(QStringLiteral("The number of patients must not be negative."));
    // Opening through the client checks the folder and names the path in any failure.
    openFolder(dataFolder);
    return runSeeder(QDir::cleanPath(dataFolder), patients, seed);
}

void addUser(const QString& dataFolder, const NewUser& user, const QString& password) {
    if (user.userId.trimmed().isEmpty())
        throw AdminError(QStringLiteral("The user ID must not be empty."));
    // Hashing comes first, so an empty password is rejected before the database is opened.
    const QString hash = hashPassword(password);
    auto c = openFolder(dataFolder);
    try {
        // The trimmed ID is used for the lookup as well as the insert, so " anna " and "anna"
        // count as the same user.
        if (c->query(QStringLiteral("SELECT 1 FROM Laboratory.tbUsers WHERE UserID = ?"),
                     {user.userId.trimmed()})
                .RecordCount() > 0)
            throw AdminError(
                QStringLiteral("The user %1 already exists.").arg(user.userId.trimmed()));
        c->execute(
            QStringLiteral("INSERT INTO Laboratory.tbUsers (UserID, FullName, Initials, "
                           "EmployeeCode, DeptCode, PasswordHash) VALUES (?, ?, ?, ?, ?, ?)"),
            {user.userId.trimmed(), user.name, user.initials, user.employeeCode, user.deptCode,
             hash});
    } catch (const DbError& e) {
        throw AdminError(e.description());
    }
}

void setPassword(const QString& dataFolder, const QString& userId, const QString& password) {
    const QString hash = hashPassword(password);
    auto c = openFolder(dataFolder);
    try {
        // An UPDATE that matches no row is not an error in SQL, so an unknown user has to be
        // detected beforehand.
        if (c->query(QStringLiteral("SELECT 1 FROM Laboratory.tbUsers WHERE UserID = ?"),
                     {userId.trimmed()})
                .RecordCount() == 0)
            throw AdminError(QStringLiteral("There is no user %1.").arg(userId.trimmed()));
        c->execute(
            QStringLiteral("UPDATE Laboratory.tbUsers SET PasswordHash = ? WHERE UserID = ?"),
            {hash, userId.trimmed()});
    } catch (const DbError& e) {
        throw AdminError(e.description());
    }
}

} // namespace lab::admin
