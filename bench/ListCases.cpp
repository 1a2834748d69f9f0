// The patient list cases: a search through the inquiry window's own LoadPatientList against
// the same statement run through SQLite's C API, the list's memory, the header click's sort
// against std::stable_sort, and the cost of the progress bar.

#include "AppState.h"
#include "BenchUtil.h"
#include "BusyCursor.h"
#include "Cases.h"
#include "Connection.h"
#include "DbError.h"
#include "MessageBox.h"
#include "PatientListModel.h"
#include "frmPatientResultInquiry.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeView>
#include <QWindow>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace bench {

namespace {

const QString kProcedure = QStringLiteral("Laboratory..sp_LabLoadPatients_WithExam2");

// The baseline's side: a bare SQLite connection with the two databases attached under the
// names the program uses, running the procedure's own statement.
class PlainSqlite {
public:
    explicit PlainSqlite(const QString& folder) {
        if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK)
            fail();
        attach(QDir(folder).filePath(QStringLiteral("laboratory.sqlite")), "Laboratory");
        attach(QDir(folder).filePath(QStringLiteral("patient_data.sqlite")), "Patient_Data");
    }
    ~PlainSqlite() { sqlite3_close(m_db); }
    PlainSqlite(const PlainSqlite&) = delete;
    PlainSqlite& operator=(const PlainSqlite&) = delete;

    // The statement of a one-statement procedure, from the catalog.
    QByteArray procedureSql(const char* name) {
        sqlite3_stmt* st = prepare("SELECT sql FROM Laboratory.lab_procedure_steps WHERE "
                                   "procedure = ?1 ORDER BY step");
        sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
        QByteArrayList steps;
        while (sqlite3_step(st) == SQLITE_ROW)
            steps << QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (steps.size() != 1)
            throw lab::DbError(QStringLiteral("The procedure %1 has %2 statements; the baseline "
                                              "runs procedures of one statement.")
                                   .arg(QString::fromLatin1(name))
                                   .arg(steps.size()));
        // The catalog keeps the embedded form already; mapped as the program maps it, in case.
        return lab::Connection::mapObjectNames(QString::fromUtf8(steps.first())).toUtf8();
    }

    // Prepares `sql`, binds the named parameters, steps every row and reads every column as
    // text. Returns the number of rows.
    int run(const QByteArray& sql, const QList<std::pair<QByteArray, QByteArray>>& parameters) {
        sqlite3_stmt* st = prepareBound(sql, parameters);
        const int columns = sqlite3_column_count(st);
        int rows = 0;
        std::uint64_t bytes = 0;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                const unsigned char* text = sqlite3_column_text(st, c);
                bytes +=
                    static_cast<std::uint64_t>(sqlite3_column_bytes(st, c)) + (text ? text[0] : 0u);
            }
            ++rows;
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            fail();
        sink(bytes);
        return rows;
    }

    // The detail lines of the statement's query plan.
    QStringList plan(const QByteArray& sql,
                     const QList<std::pair<QByteArray, QByteArray>>& parameters) {
        sqlite3_stmt* st = prepareBound("EXPLAIN QUERY PLAN " + sql, parameters);
        QStringList lines;
        while (sqlite3_step(st) == SQLITE_ROW)
            lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
        return lines;
    }

    QString text(const char* sql) {
        sqlite3_stmt* st = prepare(sql);
        QString v;
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return v;
    }

private:
    [[noreturn]] void fail() { throw lab::DbError(QString::fromUtf8(sqlite3_errmsg(m_db))); }

    sqlite3_stmt* prepare(const QByteArray& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), static_cast<int>(sql.size()), &st, nullptr) !=
            SQLITE_OK)
            fail();
        return st;
    }

    sqlite3_stmt* prepareBound(const QByteArray& sql,
                               const QList<std::pair<QByteArray, QByteArray>>& parameters) {
        sqlite3_stmt* st = prepare(sql);
        const int count = sqlite3_bind_parameter_count(st);
        for (int i = 1; i <= count; ++i) {
            const char* raw = sqlite3_bind_parameter_name(st, i);
            const QByteArray name = raw ? QByteArray(raw + 1) : QByteArray();
            bool bound = false;
            for (const auto& [key, value] : parameters) {
                if (key.compare(name, Qt::CaseInsensitive) == 0) {
                    sqlite3_bind_text(st, i, value.constData(), static_cast<int>(value.size()),
                                      SQLITE_STATIC);
                    bound = true;
                    break;
                }
            }
            if (!bound) {
                sqlite3_finalize(st);
                throw lab::DbError(
                    QStringLiteral("No value for parameter %1.").arg(QString::fromUtf8(raw)));
            }
        }
        return st;
    }

    void attach(const QString& file, const char* alias) {
        sqlite3_stmt* st = prepare(QByteArray("ATTACH DATABASE ?1 AS ") + alias);
        const QByteArray path = QFile::encodeName(file);
        sqlite3_bind_text(st, 1, path.constData(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            fail();
    }

    sqlite3* m_db = nullptr;
};

// One search as the user gives it: a last name or hospital number, in-patients, or every
// patient type (a charge slip box holding only a blank sends type 3 with an empty number).
struct Search {
    QString lastName;
    QString hospNum;
    bool anyType = false;

    QList<std::pair<QByteArray, QByteArray>> parameters() const {
        return {{"LastName", lastName.toUtf8()},
                {"HospNum", hospNum.toUtf8()},
                {"AdmNum", QByteArray("")},
                {"PatientType", anyType ? QByteArray("3") : QByteArray("0")},
                {"CSNumber", QByteArray("")}};
    }
};

// The inquiry window, never shown (except by the progress case), as the program holds it.
class Window {
public:
    Window() : w(lab::frmPatientResultInquiry::instance()) {
        w->setSearchType(QString());
        w->loadForm();
        csBox = w->findChild<QLineEdit*>(QStringLiteral("txtSearchCategory_3"));
        inPatients = w->findChild<QRadioButton*>(QStringLiteral("optPatientType_0"));
        if (!csBox || !inPatients || !w->listModel() || !w->lvwLookUp())
            throw lab::DbError(QStringLiteral("The inquiry window lacks its controls."));
        inPatients->setChecked(true);
    }
    lab::PatientListModel& model() const { return *w->listModel(); }

    // The list as a fresh window has it: empty, sorted by the first column ascending.
    void reset() const {
        model().clearRows();
        model().setSortSettings(0, Qt::AscendingOrder);
    }

    // The program's path: the window's own LoadPatientList.
    int load(const Search& s) const {
        csBox->setText(s.anyType ? QStringLiteral(" ") : QString());
        const int before = messages();
        w->LoadPatientList(s.lastName, s.hospNum, QString(), csBox->text(), QString());
        if (messages() != before)
            throw lab::DbError(
                QStringLiteral("The search showed a message: %1").arg(lastMessage()));
        return model().rowCount();
    }

    // The same steps as LoadPatientList without the progress bar: busy pointer, the call,
    // the fill, the current row and the focus.
    int loadWithoutBar(const Search& s) const {
        csBox->setText(s.anyType ? QStringLiteral(" ") : QString());
        lab::BusyCursor busy;
        w->lvwLookUp()->setEnabled(true);
        lab::RecordSet result = lab::AppState().LabConnection->callProcedure(
            kProcedure, {s.lastName.trimmed(), s.hospNum.trimmed(), QString(),
                         s.anyType ? QStringLiteral("3") : QStringLiteral("0"), QString()});
        const std::vector<int> columns{result.fieldIndex(u"Adm. #"), result.fieldIndex(u"Hosp. #"),
                                       result.fieldIndex(u"Last Name"),
                                       result.fieldIndex(u"First Name"),
                                       result.fieldIndex(u"Middle Name")};
        model().load(result, columns);
        w->lvwLookUp()->setCurrentIndex(model().index(0, 0));
        w->lvwLookUp()->setFocus(Qt::OtherFocusReason);
        result.close();
        return model().rowCount();
    }

    void clickHeader(int section) const { emit w->lvwLookUp()->header()->sectionClicked(section); }

    lab::frmPatientResultInquiry* w;
    QLineEdit* csBox = nullptr;
    QRadioButton* inPatients = nullptr;

    // Boxes the window showed (through the responder the driver installs).
    static int messages();
    static QString lastMessage();
};

int g_messages = 0;
QString g_lastMessage;
int Window::messages() {
    return g_messages;
}
QString Window::lastMessage() {
    return g_lastMessage;
}

void searchExact(const Window& window, PlainSqlite& plain, const QByteArray& sql,
                 const Options& options) {
    // A hospital number from the middle of the in-patients with laboratory requests.
    const QString hospNum = plain.text(
        "SELECT a.HospNum FROM Patient_Data.tbAdmission a WHERE a.HospNum >= (SELECT HospNum "
        "FROM Patient_Data.tbAdmission ORDER BY HospNum LIMIT 1 OFFSET (SELECT count(*) / 2 "
        "FROM Patient_Data.tbAdmission)) AND EXISTS (SELECT 1 FROM Laboratory.tbLabRequest r "
        "WHERE r.AdmNum = a.AdmNum) ORDER BY a.HospNum LIMIT 1");
    if (hospNum.isEmpty())
        throw lab::DbError(QStringLiteral("The database has no in-patient with requests."));
    const Search s{QString(), hospNum, false};

    // The branch for a hospital number must search the admissions by their index.
    const QStringList plan = plain.plan(sql, s.parameters());
    bool usesIndex = false;
    for (const QString& line : plan)
        usesIndex = usesIndex || (line.contains(QStringLiteral("ix_tbAdmission_HospNum")) &&
                                  line.contains(QStringLiteral("HospNum=?")));

    // One search takes well under a millisecond: each timing covers a batch.
    constexpr int kBatch = 50;
    int programRows = 0, plainRows = 0;
    window.reset();
    window.load(s); // warm
    const Pair t = interleave(
        options.rounds,
        [&] {
            for (int i = 0; i < kBatch; ++i)
                programRows = window.load(s);
        },
        [&] {
            for (int i = 0; i < kBatch; ++i)
                plainRows = plain.run(sql, s.parameters());
        });
    if (programRows != plainRows || programRows == 0)
        throw lab::DbError(QStringLiteral("The hospital number search listed %1 rows, the "
                                          "statement returned %2.")
                               .arg(programRows)
                               .arg(plainRows));
    figure("search_exact_ms", t.program / kBatch, 4);
    figure("search_exact_baseline_ms", t.baseline / kBatch, 4);
    figure("search_exact_ratio", t.ratio());
    figure("search_exact_uses_index", usesIndex ? 1 : 0, 0);
}

struct FillResult {
    Pair time;
    int rows = 0;
};

FillResult searchFill(const Window& window, PlainSqlite& plain, const QByteArray& sql,
                      const Search& s, const Options& options) {
    FillResult r;
    int plainRows = 0;
    window.reset();
    r.rows = window.load(s); // warm: the database pages in the cache, the procedure looked up
    plain.run(sql, s.parameters());
    r.time = interleave(
        options.rounds, [&] { r.rows = window.load(s); },
        [&] { plainRows = plain.run(sql, s.parameters()); }, [&] { window.reset(); });
    if (r.rows != plainRows)
        throw lab::DbError(QStringLiteral("The list holds %1 rows, the statement returned %2.")
                               .arg(r.rows)
                               .arg(plainRows));
    return r;
}

// The bytes the list holds per row: resident memory before and after a load, the result
// released (LoadPatientList closes it) and freed memory trimmed before each reading.
void listMemory(const Window& window, const Search& big) {
    window.reset();
    const std::int64_t before = trimmedResidentBytes();
    const int rows = window.load(big);
    const std::int64_t after = trimmedResidentBytes();
    if (rows == 0)
        throw lab::DbError(QStringLiteral("The search for the memory figure found no rows."));
    figure("list_bytes_per_row", static_cast<double>(after - before) / rows, 1);
}

// A click on the "Last Name" header over the loaded list, against std::stable_sort of the same
// texts, in the order the list shows them before the click, with the same comparison and
// direction.
void headerSort(const Window& window, const Options& options) {
    constexpr int kLastName = 2;
    lab::PatientListModel& model = window.model();
    const int rows = model.rowCount();
    std::vector<double> program, baseline;
    std::vector<std::string> input, work;
    for (int round = 0; round < options.rounds; ++round) {
        input.clear();
        input.reserve(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            const QByteArrayView v = model.cellUtf8(r, kLastName);
            input.emplace_back(v.data(), static_cast<std::size_t>(v.size()));
        }
        work = input;
        // The click flips the direction.
        const bool ascending = model.sortOrder() == Qt::DescendingOrder;
        const auto plainSort = [&] {
            if (ascending)
                std::stable_sort(work.begin(), work.end(),
                                 [](const std::string& a, const std::string& b) {
                                     return lab::PatientListModel::compareText(
                                                QByteArrayView(a.data(), qsizetype(a.size())),
                                                QByteArrayView(b.data(), qsizetype(b.size()))) < 0;
                                 });
            else
                std::stable_sort(work.begin(), work.end(),
                                 [](const std::string& a, const std::string& b) {
                                     return lab::PatientListModel::compareText(
                                                QByteArrayView(b.data(), qsizetype(b.size())),
                                                QByteArrayView(a.data(), qsizetype(a.size()))) < 0;
                                 });
        };
        const auto click = [&] { window.clickHeader(kLastName); };
        if (round % 2) {
            baseline.push_back(timeMs(plainSort));
            program.push_back(timeMs(click));
        } else {
            program.push_back(timeMs(click));
            baseline.push_back(timeMs(plainSort));
        }
        if (round == 0) {
            // Both must have come to the same order.
            for (int r = 0; r < rows; ++r) {
                const QByteArrayView v = model.cellUtf8(r, kLastName);
                const std::string& w = work[static_cast<std::size_t>(r)];
                if (v != QByteArrayView(w.data(), qsizetype(w.size())))
                    throw lab::DbError(QStringLiteral("The header click sorted row %1 as '%2', "
                                                      "std::stable_sort as '%3'.")
                                           .arg(r)
                                           .arg(QString::fromUtf8(v))
                                           .arg(QString::fromStdString(w)));
            }
        }
    }
    const Pair t = pairOf(program, baseline);
    figure("sort_rows", rows, 0);
    figure("sort_ms", t.program, 1);
    figure("sort_baseline_ms", t.baseline, 1);
    figure("sort_ratio", t.ratio());
}

// The load with the progress bar on screen against the same load without it.
void progressOverhead(const Window& window, const Search& big, const Options& options) {
    lab::frmPatientResultInquiry* w = window.w;
    w->resize(1200, 800);
    w->show();
    for (int i = 0; i < 200 && !(w->windowHandle() && w->windowHandle()->isExposed()); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QApplication::processEvents();
    int withRows = 0, withoutRows = 0;
    const Pair t = interleave(
        options.rounds, [&] { withRows = window.load(big); },
        [&] { withoutRows = window.loadWithoutBar(big); },
        [&] {
            window.reset();
            // What the last load left to paint is painted here, outside the timing.
            QApplication::processEvents();
        });
    w->hide();
    QApplication::processEvents();
    if (withRows != withoutRows)
        throw lab::DbError(
            QStringLiteral("The loads differ: %1 and %2 rows.").arg(withRows).arg(withoutRows));
    figure("progress_ms", t.program, 1);
    figure("progress_without_ms", t.baseline, 1);
    figure("progress_overhead", t.ratio());
}

} // namespace

void runListCases(BenchData& data, const Options& options) {
    lab::MessageBoxService::setResponder([](const lab::MessageRequest& r) {
        ++g_messages;
        g_lastMessage = r.text;
        note(QStringLiteral("message box: %1").arg(r.text));
        return lab::MsgResult::Ok;
    });
    struct Restore {
        ~Restore() {
            lab::MessageBoxService::setResponder({});
            lab::AppState().LabConnection.reset();
        }
    } restore;

    // The program's connection, configured as start-up configures it.
    auto connection = lab::Connection::openEmbedded(data.folder());
    connection->setDefaultDatabase(QStringLiteral("LABORATORY"));
    connection->setCommandTimeout(120);
    connection->setCursorLocation(lab::Connection::adUseClient);
    lab::AppState().LabConnection = connection;

    PlainSqlite plain(data.folder());
    const QByteArray sql = plain.procedureSql("sp_LabLoadPatients_WithExam2");
    const Window window;

    note(QStringLiteral("hospital number search"));
    searchExact(window, plain, sql, options);

    // About a tenth of the patients' encounters: the last names beginning with M, every
    // patient type; and all of them.
    const Search small{QStringLiteral("M"), QString(), true};
    const Search big{QString(), QString(), true};

    note(QStringLiteral("search filling the list"));
    const FillResult s = searchFill(window, plain, sql, small, options);
    figure("search_fill_rows", s.rows, 0);
    figure("search_fill_ms", s.time.program, 1);
    figure("search_fill_baseline_ms", s.time.baseline, 1);
    figure("search_fill_ratio", s.time.ratio());

    note(QStringLiteral("search filling the list with every patient"));
    const FillResult b = searchFill(window, plain, sql, big, options);
    if (s.rows > 0 && b.rows > 0) {
        const double perMillion = b.time.program / b.rows * 1e6;
        const double perHundredThousand = s.time.program / s.rows * 1e5;
        figure("search_fill_1m_rows", b.rows, 0);
        figure("search_fill_1m_ms", perMillion, 1);
        figure("search_fill_1m_ratio", b.time.ratio());
        figure("search_fill_scaling", perMillion / perHundredThousand);
    }

    note(QStringLiteral("memory of the list"));
    listMemory(window, big);

    note(QStringLiteral("header click"));
    headerSort(window, options);

    note(QStringLiteral("progress bar"));
    progressOverhead(window, big, options);
    window.reset();
}

} // namespace bench
