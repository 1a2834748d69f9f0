// rptrender: renders a report template against an embedded data folder into a PDF file, for
// trying out templates without the program.
//
//   rptrender TEMPLATE --data DIR [-p VALUE ...] [--company TEXT] [--database NAME] -o OUT.pdf
//
// Exit status: 0 written, 1 the report failed (message on stderr), 2 bad arguments.

#include "DbError.h"
#include "ReportDocument.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>

namespace {

const char* const kUsage =
    "usage: rptrender TEMPLATE --data DIR [-p VALUE ...] [--company TEXT] [--database NAME]\n"
    "                 -o OUT.pdf\n"
    "\n"
    "Renders the report template TEMPLATE into the PDF file OUT.pdf, reading its tables from\n"
    "the embedded data folder DIR.\n"
    "\n"
    "  --data DIR       the data folder (laboratory.sqlite, patient_data.sqlite)\n"
    "  -p VALUE         a parameter value; repeat in the template's parameter order\n"
    "  --company TEXT   the report title (the hospital's name)\n"
    "  --database NAME  move every table to database NAME first, as the program does\n"
    "  -o OUT.pdf       the PDF file to write\n";

// Returns 2, so that main can end with "return usage(...)" right where it finds the mistake. The
// problem line is left out when the text is empty. The usage text goes to stderr here, while
// --help writes it to stdout and ends with 0.
int usage(const QString& problem) {
    if (!problem.isEmpty())
        std::fprintf(stderr, "rptrender: %s\n", problem.toLocal8Bit().constData());
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

// Works in three steps: read the arguments, check that template, data folder and output were
// given, then render. The report is opened only after the checks pass, so a bad command line
// leaves the output file untouched.
int main(int argc, char** argv) {
    // A renderer to file never shows a window.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication chooses its platform plugin while it is constructed, so the variable has to
    // be set before this line. A value already in the environment is kept.
    QGuiApplication app(argc, argv);

    QString templatePath, dataDir, output, company, database;
    // Tells an empty title given with --company from no title given; only the first replaces the
    // report's title.
    bool haveCompany = false;
    QStringList values;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read the
        // value again as an option or template. At the last argument it returns false and leaves i
        // alone. The value is not inspected: in "-p -5" the parameter value is "-5".
        auto next = [&](QString* into) {
            if (i + 1 >= args.size())
                return false;
            *into = args[++i];
            return true;
        };
        if (a == u"-h" || a == u"--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == u"--data") {
            if (!next(&dataDir))
                return usage(QStringLiteral("--data needs a folder"));
        } else if (a == u"-p" || a == u"--param") {
            QString v;
            if (!next(&v))
                return usage(QStringLiteral("-p needs a value"));
            values << v;
        } else if (a == u"--company") {
            if (!next(&company))
                return usage(QStringLiteral("--company needs a text"));
            haveCompany = true;
        } else if (a == u"--database") {
            // An empty name is refused because an empty database means "not given" in the table
            // loop below.
            if (!next(&database) || database.isEmpty())
                return usage(QStringLiteral("--database needs a name"));
        } else if (a == u"-o" || a == u"--output") {
            if (!next(&output))
                return usage(QStringLiteral("-o needs a file name"));
        } else if (a.startsWith(u'-') && a.size() > 1) {
            // A single "-" has size 1 and is taken as the template path instead.
            return usage(QStringLiteral("unknown option %1").arg(a));
        } else if (templatePath.isEmpty()) {
            templatePath = a;
        } else {
            return usage(QStringLiteral("more than one template given"));
        }
    }
    if (templatePath.isEmpty())
        return usage(QStringLiteral("no template given"));
    if (dataDir.isEmpty())
        return usage(QStringLiteral("no data folder given (--data DIR)"));
    if (output.isEmpty())
        return usage(QStringLiteral("no output file given (-o OUT.pdf)"));
    if (!QFileInfo(dataDir).isDir()) {
        std::fprintf(stderr, "rptrender: the data folder %s does not exist\n",
                     dataDir.toLocal8Bit().constData());
        return 1;
    }

    try {
        auto doc = lab::report::ReportDocument::open(templatePath, 1);
        if (haveCompany)
            doc->setReportTitle(company);
        for (const auto& table : doc->DatabaseTables()) {
            if (!database.isEmpty()) {
                const QString loc = table->Location();
                // Only the part before the first dot is exchanged: with database NEW,
                // "OLD.dbo.Exam" has its dot at 3, keeps ".dbo.Exam" and becomes "NEW.dbo.Exam".
                const qsizetype dot = loc.indexOf(u'.');
                table->setLocation(database + (dot >= 0 ? loc.mid(dot) : QString()));
            }
            table->SetLogOnInfo(dataDir,
                                database.isEmpty() ? QStringLiteral("LABORATORY") : database,
                                QString(), QString());
        }
        const auto fields = doc->ParameterFields();
        // Values are paired with fields by position and the shorter list ends the loop: with three
        // fields and two values the third field gets none here.
        for (std::size_t i = 0; i < fields.size() && i < std::size_t(values.size()); ++i)
            fields[i]->AddCurrentValue(values[int(i)]);
        doc->ExportToPdf(output);
        std::printf("%s: %d page(s)\n", output.toLocal8Bit().constData(), doc->PageCount());
    } catch (const lab::ComponentError& e) {
        std::fprintf(stderr, "%s\n", e.description().toLocal8Bit().constData());
        return 1;
    } catch (const lab::DbError& e) {
        std::fprintf(stderr, "%s\n", e.description().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
