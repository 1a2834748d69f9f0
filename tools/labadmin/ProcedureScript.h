#pragma once

// Reading the procedure scripts: each .sql file of the schema's procedures folder holds one
// or more stored procedures as plain SQL, so that a person can read and edit them:
//
//     -- procedure: Name(Param1, Param2)
//     -- comments ...
//     -- when: @Param2 = '1'        (optional: the next statement runs only when this holds)
//     SELECT ... WHERE x = @Param1;
//     UPDATE ...;
//
// Every complete statement (ended by ';') is one step, in file order; comments before a
// statement stay with it. Several '-- procedure:' lines in a row, with the same parameters,
// give one procedure several names.

#include <QList>
#include <QString>
#include <QStringList>

namespace lab::admin {

struct ProcedureStep {
    QString sql;
    QString runWhen;
};

struct ProcedureScript {
    QString name;
    QStringList parameters;
    QList<ProcedureStep> steps;
};

// Parses one file's text. Fails with AdminError naming `fileName` and the line.
QList<ProcedureScript> parseProcedureScript(const QString& text, const QString& fileName);

} // namespace lab::admin
