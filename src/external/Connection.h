#pragma once

#include "DbError.h"
#include "RecordSet.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace lab {

// One open connection to the laboratory database: the program's `LabConnection`.
//
// Two backends sit behind the same interface:
//  - embedded: SQLite. A data folder holds laboratory.sqlite and patient_data.sqlite, attached
//    as `Laboratory` and `Patient_Data`. Stored procedures are SQL kept in the catalog tables
//    `Laboratory.lab_procedures` / `lab_procedure_steps` and run here with bound parameters.
//  - ODBC (SQL Server through FreeTDS, or any ODBC source): procedures run as
//    `EXEC name ?, ?, ...`.
//
// Every call is synchronous; every result is client-side (all rows fetched at open). Any
// failure raises DbError carrying the database's own description.
class Connection {
public:
    enum class Backend { Embedded, Odbc };

    // ADO's cursor location codes, kept as the program sets them.
    static constexpr int adUseServer = 2;
    static constexpr int adUseClient = 3;

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the embedded databases of `dataFolder`. Fails with an error naming the path when
    // the folder or a database in it is missing, unreadable or not a laboratory database.
    static std::shared_ptr<Connection> openEmbedded(const QString& dataFolder);

    // Opens an ODBC connection. `odbcConnectionString` may hold credentials; it is used to
    // connect and then forgotten. `sqlServerDialect` is true for SQL Server (procedures are
    // called with EXEC, DefaultDatabase issues USE).
    static std::shared_ptr<Connection> openOdbc(const QString& odbcConnectionString,
                                                bool sqlServerDialect);

    Backend backend() const;

    // --- the connection's settings ---
    QString DefaultDatabase() const;
    void setDefaultDatabase(const QString& database);
    int CommandTimeout() const; // seconds
    void setCommandTimeout(int seconds);
    int CursorLocation() const;
    void setCursorLocation(int location);
    // A description of where the connection goes (driver, server or data folder, database),
    // never holding a password.
    QString ConnectionString() const;

    // --- commands ---
    // A literal query. `db..object` names are understood on every backend.
    RecordSet query(const QString& sql, const QStringList& parameters = {});
    // A statement whose result, if any, is not needed.
    void execute(const QString& sql, const QStringList& parameters = {});
    // A stored procedure by name (`Laboratory..name`, `Laboratory.dbo.name` or `name`), with
    // positional text parameters, always bound. Returns the procedure's result (empty when
    // the procedure returns none).
    RecordSet callProcedure(const QString& name, const QStringList& parameters = {});

    // Maps T-SQL `db..object` and `db.dbo.object` names to the embedded form `db.object`,
    // outside quoted text. Exposed for the report engine, which builds queries of its own.
    static QString mapObjectNames(const QString& sql);

    class Impl;

private:
    explicit Connection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace lab
