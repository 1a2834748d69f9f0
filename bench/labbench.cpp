// labbench: the program's speed and memory, side by side with the plainest way of doing the
// same work, in the same run. See README.md beside this file for what each figure means.

#include "AppState.h"
#include "BenchData.h"
#include "BenchUtil.h"
#include "Cases.h"
#include "ComponentRegistry.h"
#include "DbError.h"
#include "Installation.h"
#include "Modal.h"

#include <QApplication>
#include <QStandardPaths>
#include <QStringList>
#include <QWidget>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

namespace {

// The caller picks the stream: --help prints to standard output and exits with 0, while a rejected
// command line prints to standard error and main returns 2.
void usage(FILE* to) {
    std::fputs("usage: labbench [--patients N] [--data DIR] [--keep] [--rounds R] [--only LIST]\n"
               "  --patients N  patients of the database created for the run (default "
               "1000000)\n"
               "  --data DIR    reuse the seeded data folder DIR (created and seeded with N\n"
               "                patients when it holds no database yet; kept)\n"
               "  --keep        keep the temporary data folder of the run\n"
               "  --rounds R    timed rounds of each case (default 5); figures are medians\n"
               "  --only LIST   run only these case groups: list, logbook, startup\n",
               to);
}

// Reads the options from left to right into o and stops at the first bad one. Options already read
// stay stored in o, so the caller must not use it after a false return.
bool parse(const QStringList& args, bench::Options& o) {
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const auto value = [&](QString& out) {
            if (i + 1 >= args.size())
                return false;
            // Moves the outer loop's index too, so the value is not read again as an option. With
            // "--rounds 7" at indexes 1 and 2, this takes index 2 and the loop goes on at 3.
            out = args.at(++i);
            return true;
        };
        QString v;
        bool ok = true;
        if (a == u"--patients") {
            ok = value(v);
            // The conversion overwrites ok, but a missing value is still caught: v is then empty
            // and does not convert. "0" converts and is turned down by the range check below.
            o.patients = v.toLongLong(&ok);
            ok = ok && o.patients > 0;
        } else if (a == u"--rounds") {
            ok = value(v);
            o.rounds = v.toInt(&ok);
            ok = ok && o.rounds > 0;
        } else if (a == u"--data") {
            ok = value(o.dataDir) && !o.dataDir.isEmpty();
        } else if (a == u"--only") {
            ok = value(v);
            o.only = v.split(u',', Qt::SkipEmptyParts);
            // One unknown name rejects the whole list. Empty parts were dropped by the split, so
            // "list,,startup" gives two groups.
            for (const QString& group : std::as_const(o.only))
                ok = ok && (group == u"list" || group == u"logbook" || group == u"startup");
        } else if (a == u"--keep") {
            o.keep = true;
        } else if (a == u"--help" || a == u"-h") {
            usage(stdout);
            std::exit(0);
        } else {
            ok = false;
        }
        if (!ok) {
            // a was bound before the index moved, so for "--rounds abc" the message names
            // --rounds, not abc.
            std::fprintf(stderr, "labbench: bad argument %s\n", a.toLocal8Bit().constData());
            return false;
        }
    }
    return true;
}

// The casts try the program's own exception types first, for their description; other exceptions
// fall back to what(), decoded with the local 8-bit encoding.
QString describe(const std::exception& e) {
    if (const auto* db = dynamic_cast<const lab::DbError*>(&e))
        return db->description();
    if (const auto* component = dynamic_cast<const lab::ComponentError*>(&e))
        return component->description();
    if (const auto* admin = dynamic_cast<const lab::admin::AdminError*>(&e))
        return admin->description();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which loads its platform plugin when constructed. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("labbench"));
    // Nothing the benchmark does may touch a developer's own settings.
    QStandardPaths::setTestModeEnabled(true);

    bench::Options options;
    if (!parse(QApplication::arguments(), options)) {
        usage(stderr);
        return 2;
    }

    // No window of the program may wait for anyone during the run.
    lab::Modal::setHook([](QWidget* w) {
        bench::note(QStringLiteral("unexpected modal window %1").arg(w->objectName()));
        return 0;
    });

    int failures = 0;
    // Turns an exception into a note and a count, so one failed group does not stop the groups
    // after it.
    const auto guarded = [&failures](const char* name, const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            ++failures;
            bench::note(QStringLiteral("%1 failed: %2").arg(QLatin1String(name), describe(e)));
        }
    };

    {
        // The inner scope destroys the data while the modal hook is still set and before the
        // application state is reset.
        std::unique_ptr<bench::BenchData> data;
        // If the constructor throws, data stays null, the groups are skipped and the run ends with
        // status 1.
        guarded("data folder", [&] { data = std::make_unique<bench::BenchData>(options); });
        if (data) {
            bench::note(
                QStringLiteral("%1 patients, %2 rounds").arg(data->patients()).arg(options.rounds));
            if (options.runs("list"))
                guarded("patient list", [&] { bench::runListCases(*data, options); });
            if (options.runs("logbook"))
                guarded("logbook", [&] { bench::runLogbookCases(*data, options); });
            if (options.runs("startup"))
                guarded("start-up", [&] { bench::runStartupCases(*data, options); });
        }
    }
    lab::Modal::setHook({});
    lab::resetAppState();

    std::printf("labbench: %d figures\n", bench::figureCount());
    std::fflush(stdout);
    if (failures)
        bench::note(QStringLiteral("%1 case(s) failed").arg(failures));
    return failures ? 1 : 0;
}
