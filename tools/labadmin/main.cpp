// labadmin: administration of an embedded laboratory installation.

#include "Connection.h"
#include "Installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// main also prints this text to standard error after each UsageError, so it has to keep in step
// with the option lists that run hands to parse.
const char* const kUsage =
    "usage:\n"
    "  labadmin init     --data DIR\n"
    "  labadmin seed     --data DIR --patients N [--seed S]\n"
    "  labadmin call     --data DIR PROCEDURE [ARG ...]\n"
    "  labadmin add-user --data DIR --user ID --name NAME --initials I --employee-code C\n"
    "                    --dept D [--password-stdin]\n"
    "  labadmin passwd   --data DIR --user ID [--password-stdin]\n"
    "\n"
    "init creates laboratory.sqlite and patient_data.sqlite in DIR (never over existing ones);\n"
    "seed fills a fresh folder with demo data; call runs one stored procedure and prints its\n"
    "result as tab-separated text with a header row. Passwords are asked for on the terminal,\n"
    "or read as one line of standard input with --password-stdin; never give one as an\n"
    "argument.\n";

// Thrown for a badly formed command line, as opposed to an operation that failed. It has no base
// class, so only its own handler in main catches it; that handler prints the message with the
// usage text and ends with status 2.
struct UsageError {
    QString message;
};

// Converts to the locale's 8-bit encoding for the terminal. The temporary byte array lives until
// the end of the full expression, so the pointer stays valid during fputs.
void printErr(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// Options of the form --name VALUE and the flags given; positional arguments in order. For
// `call`, everything after the procedure name is positional, whatever it looks like.
struct Arguments {
    // Keys are stored without the leading dashes, so lookups use "data", not "--data".
    QHash<QString, QString> options;
    QStringList flags;
    QStringList positional;
};

// Walks the words once, left to right, and knows only the names the caller passes in valued and
// flags; any other word starting with two dashes is an error. With restIsPositional set, "--data D
// P --data X" gives the option data=D and the positionals P, --data, X, so options of the command
// itself must come before the first positional.
Arguments parse(const QStringList& args, const QStringList& valued, const QStringList& flags,
                bool restIsPositional) {
    Arguments a;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // This test has to come before the check for dashes; otherwise a procedure argument such
        // as --x would be refused as an unknown option.
        if (restIsPositional && !a.positional.isEmpty()) {
            a.positional << arg;
            continue;
        }
        // A single dash does not make an option: -5 ends up among the positionals.
        if (arg.startsWith(u"--")) {
            const QString name = arg.mid(2);
            if (valued.contains(name)) {
                // A valued option takes the next word whatever it looks like, so only the end of
                // the list counts as a missing value.
                if (i + 1 >= args.size())
                    throw UsageError{QStringLiteral("%1 needs a value").arg(arg)};
                if (a.options.contains(name))
                    throw UsageError{QStringLiteral("%1 given twice").arg(arg)};
                // The increment steps over the value, so that the loop does not meet it again as a
                // positional.
                a.options.insert(name, args.at(++i));
            } else if (flags.contains(name)) {
                // A repeated flag is harmless, because flags are only tested for presence.
                a.flags << name;
            } else if (name == u"password") {
                // Gets its own message instead of "unknown option", since words on a command line
                // can show up in process listings and shell history.
                throw UsageError{QStringLiteral("a password is never given on the command "
                                                "line; use the prompt or --password-stdin")};
            } else {
                throw UsageError{QStringLiteral("unknown option %1").arg(arg)};
            }
        } else {
            a.positional << arg;
        }
    }
    return a;
}

QString required(const Arguments& a, const QString& name) {
    // A missing option and one given as an empty string both yield an empty value here, so both
    // are refused.
    const QString v = a.options.value(name);
    if (v.isEmpty())
        throw UsageError{QStringLiteral("--%1 is required").arg(name)};
    return v;
}

// The data folder of an existing installation: it has to be there and readable.
QString existingFolder(const Arguments& a) {
    // A missing --data is a UsageError and ends with status 2; the folder checks below throw
    // AdminError and end with status 1 without the usage text.
    const QString dir = required(a, QStringLiteral("data"));
    const QFileInfo info(dir);
    if (!info.exists())
        throw lab::admin::AdminError(QStringLiteral("The data folder %1 does not exist.").arg(dir));
    if (!info.isDir())
        throw lab::admin::AdminError(
            QStringLiteral("The data folder %1 is not a folder.").arg(dir));
    // On a directory, the execute permission is what allows files inside it to be reached; read
    // permission alone only lets the names be listed.
    if (!info.isReadable() || !info.isExecutable())
        throw lab::admin::AdminError(QStringLiteral("The data folder %1 cannot be read.").arg(dir));
    return dir;
}

// Returns a null string at end of input, which password rejects together with a blank line.
QString readLine() {
    std::string line;
    if (!std::getline(std::cin, line))
        return QString();
    // getline removes the line feed but leaves the carriage return of input with CRLF line ends,
    // which would otherwise become part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// Asks on the terminal with echo off.
QString askHidden(const char* prompt) {
    // Opens the controlling terminal itself, so the prompt works even when standard input or
    // output is redirected. It is opened for update because prompt and answer share the stream.
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        throw lab::admin::AdminError(QStringLiteral(
            "There is no terminal to ask for the password on; use --password-stdin."));
    const int fd = fileno(tty);
    termios saved{};
    const bool canHide = tcgetattr(fd, &saved) == 0;
    if (canHide) {
        termios quiet = saved;
        // Only echo is cleared; line mode stays on, so backspace still works and input arrives
        // when Enter is pressed.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards anything typed before the prompt appeared.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::fputs(prompt, tty);
    // The prompt may still sit in the buffer, and a stream opened for update needs a flush between
    // writing and reading.
    std::fflush(tty);
    std::string line;
    for (int c = std::fgetc(tty); c != EOF && c != '\n'; c = std::fgetc(tty))
        line.push_back(static_cast<char>(c));
    // The settings belong to the terminal, not to this process, and would outlast it, so they are
    // put back before returning.
    if (canHide)
        tcsetattr(fd, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the cursor is moved to a new line here.
    std::fputc('\n', tty);
    std::fclose(tty);
    return QString::fromStdString(line);
}

// Takes the password from one line of standard input or from two matching prompts; both ways then
// pass the same check for emptiness.
QString password(const Arguments& a) {
    QString pw;
    if (a.flags.contains(u"password-stdin")) {
        pw = readLine();
    } else {
        pw = askHidden("Password: ");
        if (askHidden("Password again: ") != pw)
            throw lab::admin::AdminError(QStringLiteral("The two passwords differ."));
    }
    if (pw.isEmpty())
        throw lab::admin::AdminError(QStringLiteral("The password must not be empty."));
    return pw;
}

// Tabs, line breaks and backslashes in a value are written as \t, \n, \r and \\, so that
// every row stays one line of tab-separated fields.
QString escaped(const QString& v) {
    QString out;
    out.reserve(v.size());
    for (const QChar c : v) {
        // The backslash must be escaped too, or the output would be ambiguous: a real tab becomes
        // \t, while a backslash followed by the letter t becomes \\t.
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

// Picks the command from the first word, and each branch parses the rest with its own option
// lists. Success returns 0; failures leave as exceptions, which main turns into a message and an
// exit status.
int run(const QStringList& all) {
    // The emptiness test must stay first, because first() may not be called on an empty list.
    if (all.isEmpty() || all.first() == u"help" || all.first() == u"--help" ||
        all.first() == u"-h") {
        // Requested help goes to standard output with status 0; a call without any words is an
        // error, so the text goes to standard error with status 2.
        std::fputs(kUsage, all.isEmpty() ? stderr : stdout);
        return all.isEmpty() ? 2 : 0;
    }
    const QString command = all.first();
    const QStringList args = all.mid(1);
    const QString data = QStringLiteral("data");

    if (command == u"init") {
        const Arguments a = parse(args, {data}, {}, false);
        if (!a.positional.isEmpty())
            throw UsageError{QStringLiteral("unexpected argument %1").arg(a.positional.first())};
        // Uses required rather than existingFolder, so a folder that does not exist yet is not
        // refused here.
        const QString dir = required(a, data);
        lab::admin::createDataFolder(dir);
        std::printf("Created the laboratory databases in %s\n",
                    QDir::toNativeSeparators(dir).toLocal8Bit().constData());
        return 0;
    }
    if (command == u"seed") {
        const Arguments a =
            parse(args, {data, QStringLiteral("patients"), QStringLiteral("seed")}, {}, false);
        if (!a.positional.isEmpty())
            throw UsageError{QStringLiteral("unexpected argument %1").arg(a.positional.first())};
        const QString dir = existingFolder(a);
        bool ok = false;
        const qlonglong patients = required(a, QStringLiteral("patients")).toLongLong(&ok);
        // ok is false for text, fractions and numbers too large for 64 bits; zero patients is
        // accepted.
        if (!ok || patients < 0)
            throw UsageError{QStringLiteral("--patients needs a whole number of 0 or more")};
        // The fixed default means that runs without --seed all use the same seed.
        qulonglong seed = 1;
        if (a.options.contains(QStringLiteral("seed"))) {
            seed = a.options.value(QStringLiteral("seed")).toULongLong(&ok);
            if (!ok)
                throw UsageError{QStringLiteral("--seed needs a whole number")};
        }
        QElapsedTimer timer;
        timer.start();
        const auto s = lab::admin::seedDataFolder(dir, patients, seed);
        // The casts make each argument match %lld whatever integer type the summary uses. The
        // timer counts milliseconds, so 2340 is printed as 2.3 s.
        std::printf("Seeded %lld patients, %lld admissions, %lld requests, %lld exams, "
                    "%lld crossmatches in %.1f s\n",
                    static_cast<long long>(s.patients), static_cast<long long>(s.admissions),
                    static_cast<long long>(s.requests), static_cast<long long>(s.exams),
                    static_cast<long long>(s.crossmatches), timer.elapsed() / 1000.0);
        return 0;
    }
    if (command == u"call") {
        const Arguments a = parse(args, {data}, {}, true);
        if (a.positional.isEmpty())
            throw UsageError{QStringLiteral("call needs a procedure name")};
        const QString dir = existingFolder(a);
        auto c = lab::Connection::openEmbedded(dir);
        c->setDefaultDatabase(QStringLiteral("LABORATORY"));
        c->setCommandTimeout(120);
        c->setCursorLocation(lab::Connection::adUseClient);
        // The first positional is the procedure name and the others are its arguments, passed as
        // strings in the order given. The call comes before any output, so if it throws, nothing
        // has been written to standard output.
        const lab::RecordSet rs = c->callProcedure(a.positional.first(), a.positional.mid(1));
        QTextStream out(stdout);
        // The table is UTF-8 whatever the locale, unlike the messages of the other commands.
        out.setEncoding(QStringConverter::Utf8);
        // A result without columns prints nothing; one with columns but no rows still prints its
        // header.
        if (rs.fieldCount() > 0) {
            QStringList header;
            for (const QString& n : rs.fieldNames())
                header << escaped(n);
            out << header.join(u'\t') << '\n';
            for (int r = 0; r < rs.RecordCount(); ++r) {
                QStringList row;
                for (int col = 0; col < rs.fieldCount(); ++col)
                    row << escaped(rs.cell(r, col));
                out << row.join(u'\t') << '\n';
            }
        }
        return 0;
    }
    if (command == u"add-user") {
        const Arguments a =
            parse(args,
                  {data, QStringLiteral("user"), QStringLiteral("name"), QStringLiteral("initials"),
                   QStringLiteral("employee-code"), QStringLiteral("dept")},
                  {QStringLiteral("password-stdin")}, false);
        if (!a.positional.isEmpty())
            throw UsageError{QStringLiteral("unexpected argument %1").arg(a.positional.first())};
        const QString dir = existingFolder(a);
        lab::admin::NewUser user;
        user.userId = required(a, QStringLiteral("user"));
        user.name = required(a, QStringLiteral("name"));
        user.initials = required(a, QStringLiteral("initials"));
        user.employeeCode = required(a, QStringLiteral("employee-code"));
        user.deptCode = required(a, QStringLiteral("dept"));
        // The password is obtained last, so a missing option is reported before anyone is
        // prompted, and addUser starts only once the password has been accepted.
        lab::admin::addUser(dir, user, password(a));
        std::printf("Added user %s\n", user.userId.toLocal8Bit().constData());
        return 0;
    }
    if (command == u"passwd") {
        const Arguments a =
            parse(args, {data, QStringLiteral("user")}, {QStringLiteral("password-stdin")}, false);
        if (!a.positional.isEmpty())
            throw UsageError{QStringLiteral("unexpected argument %1").arg(a.positional.first())};
        const QString dir = existingFolder(a);
        const QString user = required(a, QStringLiteral("user"));
        lab::admin::setPassword(dir, user, password(a));
        std::printf("Changed the password of %s\n", user.toLocal8Bit().constData());
        return 0;
    }
    // Reached only when no command matched, since each branch above returns.
    throw UsageError{QStringLiteral("unknown command %1").arg(command)};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // Drops the program name, so that run sees the command as its first word.
    args.removeFirst();
    try {
        return run(args);
    } catch (const UsageError& e) {
        printErr(QStringLiteral("labadmin: %1").arg(e.message));
        std::fputs(kUsage, stderr);
        return 2;
    } catch (const lab::admin::AdminError& e) {
        printErr(QStringLiteral("labadmin: %1").arg(e.description()));
    } catch (const lab::DbError& e) {
        printErr(QStringLiteral("labadmin: %1").arg(e.description()));
    } catch (const std::exception& e) {
        printErr(QStringLiteral("labadmin: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    // Shared by the handlers that do not return themselves: the command line was understood, but
    // the work failed.
    return 1;
}
