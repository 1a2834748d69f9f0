/*
 * Turns the text of a procedure script into procedures with their parameters and ordered steps. It
 * reads line by line: header and condition lines are recognised by pattern, and other lines
 * collect in a buffer until SQLite considers the statement complete. The finished statement, with
 * any condition waiting for it, is then added to each procedure of the current group. Nothing is
 * executed here, and any error abandons the whole file.
 */
#include "ProcedureScript.h"

#include "Installation.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace lab::admin {

namespace {

// Whitespace and comments only: nothing that SQLite would run.
bool onlyComments(const QString& text) {
    static const QRegularExpression comments(QStringLiteral(R"((--[^\n]*)|(/\*.*?\*/))"),
                                             QRegularExpression::DotMatchesEverythingOption);
    return QString(text).remove(comments).trimmed().isEmpty();
}

} // namespace

QList<ProcedureScript> parseProcedureScript(const QString& text, const QString& fileName) {
    static const QRegularExpression header(
        QStringLiteral(R"(^\s*--\s*procedure:\s*(\w+)\s*\(([^)]*)\)\s*$)"));
    static const QRegularExpression when(QStringLiteral(R"(^\s*--\s*when:\s*(.*\S)\s*$)"));
    static const QRegularExpression param(QStringLiteral(R"(^@?(\w+)$)"));

    QList<ProcedureScript> result;
    // Headers that follow one another with no statement between them name one procedure
    // under several names: every statement that follows goes to each of them.
    qsizetype groupStart = 0;
    QString buffer;
    QString pendingWhen;
    int line = 0;
    // Throws, so the code after a call to it is not reached. It captures line by reference and
    // therefore reports the line being read at that moment.
    auto fail = [&](const QString& what) {
        throw AdminError(QStringLiteral("%1, line %2: %3").arg(fileName).arg(line).arg(what));
    };

    const QStringList lines = text.split(u'\n');
    for (const QString& raw : lines) {
        ++line;
        const QString l = QString(raw).remove(u'\r');
        if (const auto m = header.match(l); m.hasMatch()) {
            if (!onlyComments(buffer))
                fail(QStringLiteral("the statement before this line does not end with ';'"));
            // Only comments can be left here, so comments standing above a header are dropped and
            // do not join the next procedure's first statement.
            buffer.clear();
            if (!pendingWhen.isEmpty())
                fail(QStringLiteral("a '-- when:' line is not followed by a statement"));
            ProcedureScript proc;
            proc.name = m.captured(1);
            const QString params = m.captured(2).trimmed();
            if (!params.isEmpty()) {
                for (const QString& p : params.split(u',')) {
                    // The @ is optional and not stored, so "@Id" and "Id" both give Id. An empty
                    // item, as in (A,,B), does not match and is rejected.
                    const auto pm = param.match(p.trimmed());
                    if (!pm.hasMatch())
                        fail(QStringLiteral("'%1' is not a parameter name").arg(p.trimmed()));
                    proc.parameters << pm.captured(1);
                }
            }
            // The previous procedure having no steps yet means no statement came between the two
            // headers. With headers A and B, then a statement, then header C, A and B share
            // groupStart 0, and C starts a new group at 2.
            const bool sameGroup = !result.isEmpty() && result.last().steps.isEmpty();
            if (sameGroup && proc.parameters != result.last().parameters)
                fail(QStringLiteral("%1 shares the statements of %2 but not its parameters")
                         .arg(proc.name, result.last().name));
            if (!sameGroup)
                groupStart = result.size();
            result << proc;
            continue;
        }
        if (const auto m = when.match(l); m.hasMatch()) {
            if (result.isEmpty())
                fail(QStringLiteral("'-- when:' before any '-- procedure:' line"));
            if (!onlyComments(buffer))
                fail(QStringLiteral("the statement before this line does not end with ';'"));
            // Held until the next complete statement takes it. The line itself does not enter the
            // buffer, so it is not part of the stored SQL.
            pendingWhen = m.captured(1);
            continue;
        }
        buffer += l;
        buffer += u'\n';
        const QByteArray utf8 = buffer.toUtf8();
        // sqlite3_complete() ignores semicolons inside string literals and comments, so a
        // statement may contain them and span several lines.
        if (sqlite3_complete(utf8.constData()) && !onlyComments(buffer)) {
            if (result.isEmpty())
                fail(QStringLiteral("a statement before any '-- procedure:' line"));
            for (qsizetype i = groupStart; i < result.size(); ++i)
                result[i].steps.append({buffer.trimmed(), pendingWhen});
            buffer.clear();
            pendingWhen.clear();
        }
    }
    if (!onlyComments(buffer))
        fail(QStringLiteral("the last statement does not end with ';'"));
    if (!pendingWhen.isEmpty())
        fail(QStringLiteral("a '-- when:' line is not followed by a statement"));
    // Catches a header at the end of the file with nothing after it, which the checks inside the
    // loop cannot see.
    for (const ProcedureScript& p : std::as_const(result))
        if (p.steps.isEmpty())
            throw AdminError(
                QStringLiteral("%1: procedure %2 has no statement").arg(fileName, p.name));
    return result;
}

} // namespace lab::admin
