/*
 * Gives one Connection two ways to reach the laboratory data: EmbeddedImpl works on SQLite files,
 * OdbcImpl goes through Qt's ODBC driver. Connection itself only stores settings in its Impl and
 * forwards calls. On the SQLite side, mapObjectNames() turns SQL Server style names into SQLite
 * ones, and procedures are read from catalog tables, cached by lookUp() and run step by step in
 * one transaction. Both sides return rows as text in a RecordSet and report failures as DbError.
 * Prepared statements and Qt handles must be let go before the Qt connection is removed.
 */
#include "Connection.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <sqlite3.h>

namespace lab {

namespace {

// Qt keeps connections in a process-wide table by name, and adding a name that is in use would
// replace the earlier connection. The atomic counter gives a new name each time: lab-connection-0,
// lab-connection-1 and so on.
QString uniqueConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("lab-connection-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Splits `Laboratory..name`, `Laboratory.dbo.name`, `Laboratory.name` and `name` into
// database and object.
bool splitProcedureName(const QString& full, QString* database, QString* object) {
    // Group 1 is the database and group 2 the object; an owner between the dots is matched but not
    // captured, so Laboratory..name and Laboratory.dbo.name give the same pair. A bare name leaves
    // the database empty, and lookUp() then fills in the default.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(?:\[?(\w+)\]?\.(?:\[?\w*\]?\.)?)?\[?(\w+)\]?\s*$)"));
    const auto m = re.match(full);
    if (!m.hasMatch())
        return false;
    *database = m.captured(1);
    *object = m.captured(2);
    return true;
}

bool isIdentifier(const QString& name) {
    static const QRegularExpression ident(QStringLiteral(R"(^\w+$)"));
    return ident.match(name).hasMatch();
}

} // namespace

// For example, SELECT Code FROM Laboratory..Tests WHERE Code = 'a..b' becomes SELECT Code FROM
// Laboratory.Tests WHERE Code = 'a..b': SQLite knows a schema and a table but no owner in between,
// and the dots inside the literal are data.
QString Connection::mapObjectNames(const QString& sql) {
    // Walk the text, copying quoted parts unchanged, and rewrite `a..b` / `a.dbo.b` elsewhere.
    static const QRegularExpression names(QStringLiteral(R"((\b\w+)\.(?:dbo)?\.(\w+))"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(sql.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
        // Comments are copied whole, so that an apostrophe in one, as in the word don't, is not
        // taken for the start of a string.
        if ((c == u'-' && next == u'-') || (c == u'/' && next == u'*')) {
            const bool line = c == u'-';
            qsizetype j = line ? sql.indexOf(u'\n', i + 2) : sql.indexOf(u"*/", i + 2);
            j = j < 0 ? sql.size() : j + (line ? 1 : 2);
            out += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype j = i + 1;
            while (j < sql.size()) {
                if (sql.at(j) == close) {
                    // A doubled quote stands for one quote inside the text: in 'it''s' the middle
                    // pair is stepped over and the last quote ends it. Brackets have no such pair
                    // here.
                    if (close != u']' && j + 1 < sql.size() && sql.at(j + 1) == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += QStringView(sql).mid(i, qMin(j + 1, sql.size()) - i);
            i = j + 1;
            continue;
        }
        qsizetype j = i;
        while (j < sql.size() && sql.at(j) != u'\'' && sql.at(j) != u'"' && sql.at(j) != u'[') {
            if (j + 1 < sql.size() && ((sql.at(j) == u'-' && sql.at(j + 1) == u'-') ||
                                       (sql.at(j) == u'/' && sql.at(j + 1) == u'*')))
                break;
            ++j;
        }
        if (j == i) {
            // A lone '-' or '/' that starts no comment.
            out += c;
            ++i;
            continue;
        }
        QString plain = sql.mid(i, j - i);
        plain.replace(names, QStringLiteral("\\1.\\2"));
        out += plain;
        i = j;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

class Connection::Impl {
public:
    virtual ~Impl() = default;
    virtual Backend backend() const = 0;
    virtual RecordSet query(const QString& sql, const QStringList& parameters) = 0;
    virtual RecordSet callProcedure(const QString& name, const QStringList& parameters) = 0;
    virtual QString connectionString() const = 0;
    virtual void applyDefaultDatabase() {}
    virtual void applyCommandTimeout() {}

    QString defaultDatabase;
    int commandTimeout = 30;
    int cursorLocation = adUseServer;
};

// --- embedded -------------------------------------------------------------------------------

namespace {

// One stored procedure as read from the catalog tables. The lists statements, mappedStatements,
// prepared and conditions run in parallel, with one entry per step, so a change to one needs the
// same change to the others. The parameters stand in declared order, without their @ sign.
struct ProcedureDefinition {
    QString name;
    QStringList parameters;
    QStringList statements;
    // The statements with their object names mapped to the embedded form, once, at look-up.
    QList<QByteArray> mappedStatements;
    // Each statement prepared at its first run and kept for the next calls (the connection
    // finalizes them when it closes); SQLite prepares one again itself when the schema changes.
    mutable std::vector<sqlite3_stmt*> prepared;
    // Per statement: an expression over the parameters; the statement runs only when it is
    // true. Empty: always.
    QStringList conditions;
    // True when some statement may write: the call then takes the write lock up front, so
    // that a busy database is waited for (up to the command timeout) before anything runs.
    bool writes = false;
};

// The description of a failure; a busy database says how long it was waited for.
QString errorText(sqlite3* db, int rc, int timeoutSeconds) {
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    // The low byte is the primary code and the rest only refines it: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff is 5, SQLITE_BUSY.
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        return QStringLiteral("The laboratory database is locked by another user or program; "
                              "gave up after waiting %1 seconds (%2).")
            .arg(timeoutSeconds)
            .arg(message);
    return message;
}

// upper() and lower() with full Unicode case mapping (SQLite's own change only A-Z), so that
// a search for "peña" finds "PEÑA".
void caseFunction(sqlite3_context* context, int, sqlite3_value** argv, bool upper) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its length: the call may convert the value to UTF-8, and the byte
    // count has to be that of the converted text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    const QString in = QString::fromUtf8(text, bytes);
    const QByteArray out = (upper ? in.toUpper() : in.toLower()).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, since the local array is gone when
    // this function returns.
    sqlite3_result_text(context, out.constData(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}
void upperFunction(sqlite3_context* c, int n, sqlite3_value** v) {
    caseFunction(c, n, v, true);
}
void lowerFunction(sqlite3_context* c, int n, sqlite3_value** v) {
    caseFunction(c, n, v, false);
}

// Holds one SQLite statement for the length of a scope, either its own, compiled here and
// finalized at the end, or one lent from a procedure's cache. The destructor does the clearing up,
// so an exception in run() leaves no statement active.
class Statement {
public:
    Statement(sqlite3* db, const QByteArray& sql, int timeoutSeconds = 0)
        : m_db(db), m_timeout(timeoutSeconds) {
        // SQLite compiles only the first statement of the text and points tail at what follows;
        // runScript() goes on from there.
        const char* tail = nullptr;
        const int rc =
            sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &m_stmt, &tail);
        // On failure SQLite sets m_stmt to null, so nothing is lost although the destructor does
        // not run for a constructor that throws.
        if (rc != SQLITE_OK)
            throw DbError(errorText(db, rc, m_timeout));
        m_tail = tail ? QByteArray(tail).trimmed() : QByteArray();
    }
    // A statement prepared and kept by the connection: it is reset, not finalized, at the end.
    Statement(sqlite3* db, sqlite3_stmt* kept, int timeoutSeconds)
        : m_db(db), m_timeout(timeoutSeconds), m_stmt(kept), m_kept(true) {}
    ~Statement() {
        // The reset ends the statement's hold on the database, and clearing the bindings keeps one
        // call's values from staying for the next.
        if (m_kept) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        } else {
            sqlite3_finalize(m_stmt);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }
    const QByteArray& tail() const { return m_tail; }

    // The value goes in as text, whatever the column's type; the index counts from 1. SQLite
    // copies the bytes, which live only as long as this call.
    void bindText(int index, const QString& value) {
        const QByteArray bytes = value.toUtf8();
        if (sqlite3_bind_text(m_stmt, index, bytes.constData(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

    // Steps through every row; when the statement returns columns they are collected.
    RecordSet run() {
        // Text that holds only blanks or a comment compiles to a null statement, which gives a
        // record set with no columns.
        const int columns = m_stmt ? sqlite3_column_count(m_stmt) : 0;
        QStringList names;
        names.reserve(columns);
        for (int c = 0; c < columns; ++c)
            names << QString::fromUtf8(sqlite3_column_name(m_stmt, c));
        RecordSet rs(names);
        if (!m_stmt)
            return rs;
        for (;;) {
            const int rc = sqlite3_step(m_stmt);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                throw DbError(errorText(m_db, rc, m_timeout));
            for (int c = 0; c < columns; ++c) {
                // The type is asked before the text is read, since reading can convert the value
                // and make a later answer about its type unreliable.
                if (sqlite3_column_type(m_stmt, c) == SQLITE_NULL) {
                    rs.appendNull();
                } else {
                    const auto* text =
                        reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
                    rs.appendCell(text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, c)));
                }
            }
        }
        return rs;
    }

private:
    sqlite3* m_db;
    int m_timeout;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_kept = false;
    QByteArray m_tail;
};

// Runs on an in-memory main database that Qt opens, with the two data files attached as Laboratory
// and Patient_Data. Statements go straight to SQLite through the handle of Qt's driver, which
// gives access to the busy wait, custom functions and kept statements.
class EmbeddedImpl final : public Connection::Impl {
public:
    EmbeddedImpl(const QString& folder) : m_folder(QDir::cleanPath(folder)) {
        const QFileInfo dir(m_folder);
        if (!dir.exists())
            throw DbError(QStringLiteral("The data folder %1 does not exist.").arg(m_folder));
        if (!dir.isDir())
            throw DbError(QStringLiteral("The data folder %1 is not a folder.").arg(m_folder));
        // SQLite would create a missing file when it is attached and take one of zero bytes for an
        // empty database, so both are refused before anything is opened.
        for (const char* file : {"laboratory.sqlite", "patient_data.sqlite"}) {
            const QFileInfo f(QDir(m_folder).filePath(QString::fromLatin1(file)));
            if (!f.exists())
                throw DbError(QStringLiteral("The database %1 does not exist.").arg(f.filePath()));
            if (!f.isReadable() || !f.isFile())
                throw DbError(QStringLiteral("The database %1 cannot be read.").arg(f.filePath()));
            if (f.size() == 0)
                throw DbError(QStringLiteral("The database %1 is empty.").arg(f.filePath()));
        }

        m_name = uniqueConnectionName();
        // A failure from here on must not leave the Qt connection (and the files it holds
        // open) behind: the destructor does not run for a constructor that throws.
        try {
            open();
        } catch (...) {
            release();
            throw;
        }
    }

    ~EmbeddedImpl() override { release(); }

    Connection::Backend backend() const override { return Connection::Backend::Embedded; }

    QString connectionString() const override {
        return QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=%2")
            .arg(m_folder,
                 defaultDatabase.isEmpty() ? QStringLiteral("Laboratory") : defaultDatabase);
    }

    void applyCommandTimeout() override {
        // Seconds become milliseconds, 30 giving 30000; zero or less means that a lock is reported
        // at once without waiting.
        sqlite3_busy_timeout(m_db, qMax(0, commandTimeout) * 1000);
    }

    // Runs each statement of the text in turn and opens no transaction itself, so what ran before
    // a failure stays unless the caller has one open and rolls it back.
    RecordSet query(const QString& sql, const QStringList& parameters) override {
        const QByteArray text = Connection::mapObjectNames(sql).toUtf8();
        return runScript(text, [&](Statement& st) {
            // Each statement takes its values from the start of the list again: in a script of two
            // statements with one question mark each, both get the first value. Too few values
            // raise an error; spare ones are ignored.
            const int count = sqlite3_bind_parameter_count(st.get());
            for (int i = 1; i <= count; ++i) {
                if (i > parameters.size())
                    throw DbError(QStringLiteral("The query expects %1 parameters, %2 given.")
                                      .arg(count)
                                      .arg(parameters.size()));
                st.bindText(i, parameters.at(i - 1));
            }
        });
    }

    // Runs the steps in catalog order and returns the rows of the last step that had columns. The
    // number of values must match the declaration exactly, as bindNamed() pairs them by position.
    RecordSet callProcedure(const QString& name, const QStringList& parameters) override {
        const ProcedureDefinition& proc = lookUp(name);
        if (parameters.size() != proc.parameters.size())
            throw DbError(QStringLiteral("Procedure or function '%1' expects %2 parameters, "
                                         "%3 were supplied.")
                              .arg(proc.name)
                              .arg(proc.parameters.size())
                              .arg(parameters.size()));

        // The whole procedure runs inside one transaction (a savepoint when the caller has
        // one open): a failing statement leaves nothing half-written. A procedure that writes
        // takes the write lock first; taken later, after a read, SQLite would fail at once
        // instead of waiting for the other writer.
        const bool own = sqlite3_get_autocommit(m_db) != 0;
        exec(own ? (proc.writes ? "BEGIN IMMEDIATE" : "BEGIN") : "SAVEPOINT lab_procedure");
        try {
            RecordSet result(QStringList{});
            for (qsizetype i = 0; i < proc.statements.size(); ++i) {
                // The condition is tested just before its step and inside the transaction, so it
                // sees what the earlier steps have changed.
                if (!proc.conditions.at(i).isEmpty() && !holds(proc, i, parameters))
                    continue;
                Statement st(m_db, preparedStep(proc, i), commandTimeout);
                bindNamed(st, proc, parameters);
                RecordSet rs = st.run();
                // A step without columns, such as a plain UPDATE, leaves the rows of an earlier
                // SELECT in place; a SELECT that finds no rows still has columns and replaces
                // them.
                if (rs.fieldCount() > 0)
                    result = std::move(rs);
            }
            exec(own ? "COMMIT" : "RELEASE lab_procedure");
            return result;
        } catch (...) {
            // The step's statement has already been reset by its destructor. sqlite3_exec() is
            // called directly because exec() could throw and hide the first error. ROLLBACK TO
            // undoes the work but keeps the savepoint, so RELEASE has to remove it.
            sqlite3_exec(m_db,
                         own ? "ROLLBACK" : "ROLLBACK TO lab_procedure; RELEASE lab_procedure",
                         nullptr, nullptr, nullptr);
            throw;
        }
    }

private:
    // Fills an empty slot when the step runs. lookUp() leaves it empty when the statement could
    // not be compiled yet, for instance because an earlier step creates its table.
    sqlite3_stmt* preparedStep(const ProcedureDefinition& proc, qsizetype i) {
        sqlite3_stmt*& slot = proc.prepared.at(static_cast<std::size_t>(i));
        if (!slot) {
            const QByteArray& sql = proc.mappedStatements.at(i);
            const int rc = sqlite3_prepare_v3(m_db, sql.constData(), static_cast<int>(sql.size()),
                                              SQLITE_PREPARE_PERSISTENT, &slot, nullptr);
            if (rc != SQLITE_OK) {
                sqlite3_finalize(slot);
                slot = nullptr;
                throw DbError(errorText(m_db, rc, commandTimeout));
            }
        }
        return slot;
    }

    // The order counts: the main database is opened, its handle fetched, the functions added and
    // the busy wait set before the files are attached, so that attaching waits for a locked file
    // too. The last part makes sure that the folder holds a procedure catalog.
    void open() {
        {
            // The QSqlDatabase lives only in this block; release() can remove the connection
            // properly only when no copy of it is left.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            db.setDatabaseName(QStringLiteral(":memory:"));
            if (!db.open())
                throw DbError(db.lastError().text());
            // The handle stays Qt's property: it is used here but closed only through the
            // QSqlDatabase.
            const QVariant handle = db.driver()->handle();
            if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
                throw DbError(QStringLiteral("The SQLite driver did not hand out its handle."));
            m_db = *static_cast<sqlite3* const*>(handle.constData());
        }
        for (const auto& [name, fn] :
             {std::pair{"upper", &upperFunction}, std::pair{"lower", &lowerFunction}}) {
            if (sqlite3_create_function(m_db, name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                        fn, nullptr, nullptr) != SQLITE_OK)
                throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)));
        }
        applyCommandTimeout();
        attach(QStringLiteral("laboratory.sqlite"), QStringLiteral("Laboratory"));
        attach(QStringLiteral("patient_data.sqlite"), QStringLiteral("Patient_Data"));
        try {
            Statement check(m_db, "SELECT count(*) FROM Laboratory.lab_procedures");
            check.run();
            // run_when is an optional column; without it the steps run unconditionally.
            Statement columns(m_db, "SELECT count(*) FROM pragma_table_info('lab_procedure_steps', "
                                    "'Laboratory') WHERE name = 'run_when'");
            m_haveConditions = columns.run().cell(0, 0) != "0";
        } catch (const DbError& e) {
            throw DbError(QStringLiteral("%1 is not a laboratory data folder: %2")
                              .arg(m_folder, e.description()));
        }
    }

    // Finalizes the kept statements first, as SQLite does not close a database with statements
    // left. The block then lets the local QSqlDatabase go before removeDatabase(), which needs the
    // connection to be out of use. This also serves a half-finished open(), when there are no
    // procedures yet.
    void release() {
        for (const ProcedureDefinition& proc : std::as_const(m_procedures))
            for (sqlite3_stmt* st : proc.prepared)
                sqlite3_finalize(st);
        m_procedures.clear();
        m_db = nullptr;
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    void attach(const QString& file, const QString& alias) {
        Statement st(m_db, QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(alias).toUtf8());
        st.bindText(1, QDir(m_folder).filePath(file));
        try {
            st.run();
        } catch (const DbError& e) {
            throw DbError(QStringLiteral("The database %1 cannot be opened: %2")
                              .arg(QDir(m_folder).filePath(file), e.description()));
        }
        try {
            // Reading the schema table touches the file itself, so a file that cannot be read is
            // reported here with its path and not at some later query.
            Statement probe(
                m_db, QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(alias).toUtf8());
            probe.run();
        } catch (const DbError& e) {
            throw DbError(QStringLiteral("The database %1 cannot be read: %2")
                              .arg(QDir(m_folder).filePath(file), e.description()));
        }
    }

    void exec(const char* sql) {
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw DbError(errorText(m_db, rc, commandTimeout));
    }

    // Each round compiles the first statement of what is left, runs it and goes on with the tail.
    // A later statement is compiled only after the earlier ones ran, so it may use a table they
    // created. The rows of the last statement with columns are returned.
    template <typename Bind> RecordSet runScript(const QByteArray& script, Bind bind) {
        RecordSet result(QStringList{});
        QByteArray rest = script;
        while (!rest.trimmed().isEmpty()) {
            Statement st(m_db, rest, commandTimeout);
            bind(st);
            RecordSet rs = st.run();
            if (rs.fieldCount() > 0)
                result = std::move(rs);
            rest = st.tail();
        }
        return result;
    }

    void bindNamed(Statement& st, const ProcedureDefinition& proc, const QStringList& values) {
        // Parameters are referred to in the procedure's SQL as @Name (or ?N by position); the
        // caller's values are matched to them by the order the catalog declares.
        const int count = sqlite3_bind_parameter_count(st.get());
        for (int i = 1; i <= count; ++i) {
            // The name is null for a plain question mark and otherwise includes its first
            // character: ?3 gives position 2, and @Code is looked up as Code, without regard to
            // case.
            const char* raw = sqlite3_bind_parameter_name(st.get(), i);
            int position = -1;
            if (!raw) {
                position = i - 1;
            } else if (raw[0] == '?') {
                position = QByteArray(raw + 1).toInt() - 1;
            } else {
                const QString pname = QString::fromUtf8(raw + 1);
                for (int p = 0; p < proc.parameters.size(); ++p)
                    if (proc.parameters.at(p).compare(pname, Qt::CaseInsensitive) == 0)
                        position = p;
                if (position < 0)
                    throw DbError(QStringLiteral("Procedure '%1' refers to an undeclared "
                                                 "parameter %2.")
                                      .arg(proc.name, QString::fromUtf8(raw)));
            }
            if (position < 0 || position >= values.size())
                throw DbError(QStringLiteral("Procedure '%1' refers to parameter %2, which "
                                             "was not supplied.")
                                  .arg(proc.name)
                                  .arg(position + 1));
            st.bindText(i, values.at(position));
        }
    }

    // Wraps the condition so that it yields 1 only when true; a NULL result falls to ELSE and the
    // step is skipped. With the condition @Kind = 'A' and the value B the answer is 0.
    bool holds(const ProcedureDefinition& proc, qsizetype step, const QStringList& values) {
        Statement st(m_db,
                     QStringLiteral("SELECT CASE WHEN (%1) THEN 1 ELSE 0 END")
                         .arg(Connection::mapObjectNames(proc.conditions.at(step)))
                         .toUtf8(),
                     commandTimeout);
        bindNamed(st, proc, values);
        const RecordSet rs = st.run();
        return rs.RecordCount() > 0 && rs.cell(0, 0) == u"1";
    }

    // Finds a procedure by name, reading the catalog the first time and the cache after that, so
    // later changes to its catalog entry are not seen until a new connection. A failed look-up is
    // not cached and will be tried again. The reference points into m_procedures and must not be
    // held across another look-up, which may move the entries.
    const ProcedureDefinition& lookUp(const QString& fullName) {
        QString database, object;
        if (!splitProcedureName(fullName, &database, &object))
            throw DbError(QStringLiteral("Could not find stored procedure '%1'.").arg(fullName));
        if (database.isEmpty())
            database =
                isIdentifier(defaultDatabase) ? defaultDatabase : QStringLiteral("Laboratory");
        // Laboratory..GetTests, laboratory.dbo.gettests and, with that default database, plain
        // GetTests share the key laboratory.gettests.
        const QString key = (database + u'.' + object).toLower();
        auto it = m_procedures.find(key);
        if (it != m_procedures.end())
            return it.value();

        const QString notFound =
            QStringLiteral("Could not find stored procedure '%1'.").arg(fullName);
        bool known = false;
        {
            Statement list(m_db, "SELECT name FROM pragma_database_list");
            const RecordSet names = list.run();
            for (int r = 0; r < names.RecordCount(); ++r)
                known = known || names.cell(r, 0).compare(database, Qt::CaseInsensitive) == 0;
        }
        if (!known)
            throw DbError(notFound);

        ProcedureDefinition def;
        try {
            Statement head(m_db,
                           QStringLiteral("SELECT name, parameters FROM %1.lab_procedures "
                                          "WHERE name = ?1 COLLATE NOCASE")
                               .arg(database)
                               .toUtf8(),
                           commandTimeout);
            head.bindText(1, object);
            RecordSet h = head.run();
            if (h.RecordCount() == 0)
                throw DbError(notFound);
            def.name = h.cell(0, 0);
            // The text "@Code, @From" gives Code and From, the form in which bindNamed() compares
            // names.
            const QString params = h.cell(0, 1).trimmed();
            if (!params.isEmpty())
                for (const QString& p : params.split(u',', Qt::SkipEmptyParts))
                    def.parameters << p.trimmed().remove(u'@');
            Statement body(m_db,
                           QStringLiteral("SELECT sql, %2 FROM %1.lab_procedure_steps "
                                          "WHERE procedure = ?1 COLLATE NOCASE "
                                          "ORDER BY step")
                               .arg(database, m_haveConditions ? QStringLiteral("run_when")
                                                               : QStringLiteral("NULL"))
                               .toUtf8(),
                           commandTimeout);
            body.bindText(1, object);
            RecordSet b = body.run();
            for (int r = 0; r < b.RecordCount(); ++r) {
                def.statements << b.cell(r, 0);
                def.conditions << b.cell(r, 1).trimmed();
            }
        } catch (const DbError& e) {
            // A database without a catalog has no procedures; any other failure (a locked or
            // damaged database) is told as it is.
            if (e.description() == notFound || e.description().contains(u"no such table"))
                throw DbError(notFound);
            throw;
        }
        // Compiling the steps now shows whether the procedure writes, which callProcedure() must
        // know before it begins the transaction.
        for (const QString& statement : std::as_const(def.statements)) {
            sqlite3_stmt* st = nullptr;
            const QByteArray text = Connection::mapObjectNames(statement).toUtf8();
            def.mappedStatements << text;
            // A statement that cannot be prepared yet (it may need an earlier step) counts
            // as writing; its own error comes when it runs.
            if (sqlite3_prepare_v3(m_db, text.constData(), static_cast<int>(text.size()),
                                   SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
                sqlite3_finalize(st);
                st = nullptr;
                def.writes = true;
            } else if (st && !sqlite3_stmt_readonly(st)) {
                def.writes = true;
            }
            def.prepared.push_back(st); // kept for the calls; prepared again there if null
        }
        // The stored copy takes over the prepared statements: the local definition has no
        // destructor that finalizes them, and release() does it for the cached entries.
        return m_procedures.insert(key, def).value();
    }

    QString m_folder;
    QString m_name;
    sqlite3* m_db = nullptr;
    // Keyed by database.object in lower case; owns the prepared statements.
    QHash<QString, ProcedureDefinition> m_procedures;
    bool m_haveConditions = false;
};

} // namespace

// --- ODBC -----------------------------------------------------------------------------------

namespace {

// Sends SQL through Qt's ODBC driver. With m_sqlServer set, names such as Laboratory..Tests go out
// unchanged, since SQL Server understands them; otherwise query() maps them as for SQLite.
class OdbcImpl final : public Connection::Impl {
public:
    OdbcImpl(const QString& odbc, bool sqlServer) : m_sqlServer(sqlServer) {
        m_name = uniqueConnectionName();
        m_display = redact(odbc);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
        db.setDatabaseName(odbc);
        if (!db.open()) {
            // The error text is copied first and the local object cleared, since the connection
            // should be removed only when no QSqlDatabase refers to it. The destructor will not do
            // this for a constructor that throws.
            const QString error = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw DbError(QStringLiteral("Cannot connect to %1: %2").arg(m_display, error));
        }
    }

    ~OdbcImpl() override {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    Connection::Backend backend() const override { return Connection::Backend::Odbc; }
    QString connectionString() const override { return m_display; }

    void applyDefaultDatabase() override {
        if (m_sqlServer && !defaultDatabase.isEmpty()) {
            // USE takes no bound parameter, so the name goes into the text and must be a plain
            // word: Laboratory gives USE [Laboratory].
            static const QRegularExpression ident(QStringLiteral(R"(^\w+$)"));
            if (!ident.match(defaultDatabase).hasMatch())
                throw DbError(QStringLiteral("'%1' is not a database name.").arg(defaultDatabase));
            run(QStringLiteral("USE [%1]").arg(defaultDatabase), {});
        }
    }

    RecordSet query(const QString& sql, const QStringList& parameters) override {
        return run(m_sqlServer ? sql : Connection::mapObjectNames(sql), parameters);
    }

    RecordSet callProcedure(const QString& name, const QStringList& parameters) override {
        // The name becomes part of the text, so only one to three dotted parts of word characters
        // and brackets pass. Laboratory..GetTests with two values becomes EXEC
        // Laboratory..GetTests ?, ?
        static const QRegularExpression valid(QStringLiteral(R"(^[\w\[\]]+(\.[\w\[\]]*){0,2}$)"));
        if (!valid.match(name).hasMatch())
            throw DbError(QStringLiteral("Could not find stored procedure '%1'.").arg(name));
        QStringList marks;
        for (int i = 0; i < parameters.size(); ++i)
            marks << QStringLiteral("?");
        return run(QStringLiteral("EXEC %1 %2").arg(name, marks.join(QStringLiteral(", "))),
                   parameters);
    }

private:
    // The connection string without its password. A value in braces may hold ';' (and '}}'
    // for a brace), so the string is split by hand rather than at every ';'.
    static QString redact(const QString& odbc) {
        // For example, DSN=lab;PWD={x;y};UID=reader splits into three parts, as the semicolon in
        // braces is kept, and comes out as DSN=lab;UID=reader.
        QStringList parts;
        QString current;
        bool braced = false;
        for (qsizetype i = 0; i < odbc.size(); ++i) {
            const QChar c = odbc.at(i);
            if (braced) {
                current += c;
                if (c == u'}') {
                    if (i + 1 < odbc.size() && odbc.at(i + 1) == u'}')
                        current += odbc.at(++i);
                    else
                        braced = false;
                }
            } else if (c == u';') {
                parts << current;
                current.clear();
            } else {
                if (c == u'{')
                    braced = true;
                current += c;
            }
        }
        parts << current;
        QStringList kept;
        for (const QString& part : std::as_const(parts)) {
            if (part.trimmed().isEmpty())
                continue;
            const QString key = part.section(u'=', 0, 0).trimmed().toUpper();
            if (key == u"PWD" || key == u"PASSWORD")
                continue;
            kept << part.trimmed();
        }
        return kept.join(u';');
    }

    RecordSet run(const QString& sql, const QStringList& parameters) {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throw DbError(q.lastError().databaseText().isEmpty() ? q.lastError().text()
                                                                 : q.lastError().databaseText());
        for (const QString& p : parameters)
            q.addBindValue(p.isNull() ? QString(u""_qs) : p);
        if (!q.exec())
            throw DbError(q.lastError().databaseText().isEmpty() ? q.lastError().text()
                                                                 : q.lastError().databaseText());
        // Skip row counts and other results that carry no columns.
        while (!q.isSelect()) {
            if (!q.nextResult())
                return RecordSet(QStringList{});
        }
        const QSqlRecord record = q.record();
        QStringList names;
        for (int c = 0; c < record.count(); ++c)
            names << record.fieldName(c);
        RecordSet rs(names);
        const int columns = record.count();
        while (q.next()) {
            for (int c = 0; c < columns; ++c) {
                const QVariant v = q.value(c);
                if (v.isNull())
                    rs.appendNull();
                else
                    rs.appendCell(v.toString());
            }
        }
        // next() returns false at the end and on a failure alike; only the error tells a complete
        // result from a broken one.
        if (q.lastError().isValid())
            throw DbError(q.lastError().databaseText().isEmpty() ? q.lastError().text()
                                                                 : q.lastError().databaseText());
        return rs;
    }

    QString m_name;
    QString m_display;
    bool m_sqlServer;
};

} // namespace

// --- Connection -----------------------------------------------------------------------------

Connection::Connection(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
// Defined here because the unique_ptr can delete Impl only where that class is complete.
Connection::~Connection() = default;

// The connection comes back open or not at all: a failure to open throws DbError.
std::shared_ptr<Connection> Connection::openEmbedded(const QString& dataFolder) {
    return std::shared_ptr<Connection>(new Connection(std::make_unique<EmbeddedImpl>(dataFolder)));
}

std::shared_ptr<Connection> Connection::openOdbc(const QString& odbcConnectionString,
                                                 bool sqlServerDialect) {
    return std::shared_ptr<Connection>(
        new Connection(std::make_unique<OdbcImpl>(odbcConnectionString, sqlServerDialect)));
}

Connection::Backend Connection::backend() const {
    return d->backend();
}
QString Connection::DefaultDatabase() const {
    return d->defaultDatabase;
}
// Over ODBC to SQL Server this sends USE at once; the embedded side reads the name at the next
// look-up of a procedure given without a database.
void Connection::setDefaultDatabase(const QString& database) {
    d->defaultDatabase = database;
    d->applyDefaultDatabase();
}
int Connection::CommandTimeout() const {
    return d->commandTimeout;
}
void Connection::setCommandTimeout(int seconds) {
    d->commandTimeout = seconds;
    d->applyCommandTimeout();
}
int Connection::CursorLocation() const {
    return d->cursorLocation;
}
void Connection::setCursorLocation(int location) {
    d->cursorLocation = location;
}
QString Connection::ConnectionString() const {
    return d->connectionString();
}

RecordSet Connection::query(const QString& sql, const QStringList& parameters) {
    return d->query(sql, parameters);
}

void Connection::execute(const QString& sql, const QStringList& parameters) {
    d->query(sql, parameters);
}

RecordSet Connection::callProcedure(const QString& name, const QStringList& parameters) {
    return d->callProcedure(name, parameters);
}

} // namespace lab
