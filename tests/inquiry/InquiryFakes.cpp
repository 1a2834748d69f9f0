/*
 * Stands in for the result viewer, the report engine and the stored procedures, so that tests can
 * see what the code under test asked of them. The fake components keep their records in two
 * process-wide logs, which the register functions reset before installing the factories.
 * InquiryDatabase defines procedures as rows of SQL steps; those set up by its constructor first
 * note their arguments in fx_calls and then select from fixture tables. A test fills those tables,
 * runs the code, and reads the arguments back with calls().
 */
#include "InquiryFakes.h"

#include "ComponentRegistry.h"
#include "RecordSet.h"

#include <QLabel>

namespace labtest {

ViewerLog& ViewerLog::get() {
    // One log for the whole process, so a test can read it without holding the viewer that the
    // registry created.
    static ViewerLog log;
    return log;
}

// The incremented total doubles as this viewer's number, which prefixes its log lines and keeps
// several viewers apart.
FakeResultViewer::FakeResultViewer() : m_instance(++ViewerLog::get().created) {
    ++ViewerLog::get().alive;
}
FakeResultViewer::~FakeResultViewer() {
    // Lets a test see that a viewer was really released, while created keeps counting up.
    --ViewerLog::get().alive;
}
void FakeResultViewer::setIdNumber(const QString& v) {
    // The value is filled in last, so a percent sequence inside it is not taken for a placeholder.
    // The entry reads like "#1 IdNumber=1001", and the list keeps the order in which properties
    // were set.
    ViewerLog::get().calls << QStringLiteral("#%1 IdNumber=%2").arg(m_instance).arg(v);
}
void FakeResultViewer::setUserId(const QString& v) {
    ViewerLog::get().calls << QStringLiteral("#%1 UserId=%2").arg(m_instance).arg(v);
}
void FakeResultViewer::setCSNumber(const QString& v) {
    ViewerLog::get().calls << QStringLiteral("#%1 CSNumber=%2").arg(m_instance).arg(v);
}
void FakeResultViewer::setViewMode(const QString& v) {
    ViewerLog::get().calls << QStringLiteral("#%1 ViewMode=%2").arg(m_instance).arg(v);
}
void FakeResultViewer::Show_Results() {
    ViewerLog::get().calls << QStringLiteral("#%1 Show_Results").arg(m_instance);
}

void registerFakeResultViewer() {
    // Resetting restarts the numbering and empties the call list. Viewers from an earlier test
    // should be gone by now, since their destructors would still lower the new alive count.
    ViewerLog::get() = ViewerLog{};
    lab::ComponentRegistry::instance().registerComponent(
        lab::progid::ResultViewer, [] { return std::make_shared<FakeResultViewer>(); });
}

// --- report engine ---------------------------------------------------------------------------

ReportLog& ReportLog::get() {
    static ReportLog log;
    return log;
}

namespace {

// A parameter that keeps no value itself: what it is given goes into the log under the number of
// its report.
class FakeField final : public lab::IReportParameterField {
public:
    FakeField(int report, int index) : m_report(report), m_index(index) {}
    QString Name() const override { return QStringLiteral("p%1").arg(m_index); }
    void AddCurrentValue(const QString& value) override {
        // The index is valid because OpenReport() adds an empty list before it creates the
        // document. Values are appended in call order, whichever field receives them.
        ReportLog::get().parameters[m_report] << value;
    }

private:
    int m_report;
    int m_index;
};

class FakeDocument final : public lab::IReportDocument {
public:
    explicit FakeDocument(int report) : m_report(report) {}
    QString ReportTitle() const override { return m_title; }
    void setReportTitle(const QString& title) override { m_title = title; }
    // With no tables, a caller looping over them has nothing to do.
    std::vector<std::shared_ptr<lab::IReportDatabaseTable>> DatabaseTables() override { return {}; }
    std::vector<std::shared_ptr<lab::IReportParameterField>> ParameterFields() override {
        std::vector<std::shared_ptr<lab::IReportParameterField>> fields;
        // Six parameters, named p0 to p5. Each call builds new field objects, but they write to
        // the same log entry, so fetching the fields twice loses nothing.
        for (int i = 0; i < 6; ++i)
            fields.push_back(std::make_shared<FakeField>(m_report, i));
        return fields;
    }
    void setDisplayProgressDialog(bool) override {}
    void PrintOut(bool) override {}
    void ExportToPdf(const QString&) override {}
    int PageCount() override { return 1; }

private:
    int m_report;
    QString m_title;
};

class FakeApplication final : public lab::IReportApplication {
public:
    std::shared_ptr<lab::IReportDocument> OpenReport(const QString& path, std::int16_t) override {
        // Thrown before anything is logged, so a failed open leaves neither a path nor a parameter
        // list behind.
        if (ReportLog::get().failOpen)
            throw lab::ComponentError(
                QStringLiteral("The report engine cannot open %1.").arg(path));
        // Both lists grow together, so one index serves them: the first report opened gets number
        // 0, and its values land in parameters[0].
        ReportLog::get().opened << path;
        ReportLog::get().parameters << QStringList();
        return std::make_shared<FakeDocument>(static_cast<int>(ReportLog::get().opened.size() - 1));
    }
};

class FakeViewer final : public lab::IReportViewer {
public:
    QWidget* widget() override {
        // Created on first use and then reused, so repeated calls return the same label.
        if (!m_widget)
            m_widget = new QLabel(QStringLiteral("report"));
        return m_widget;
    }
    void setReportSource(std::shared_ptr<lab::IReportDocument>) override {}
    void Zoom(std::int16_t) override {}
    void setDisplayGroupTree(bool) override {}
    void setEnableGroupTree(bool) override {}
    void ViewReport() override {}
    void PrintReport() override {}
    void setPrintButtonClicked(std::function<void(bool&)>) override {}

private:
    QWidget* m_widget = nullptr; // owned by the preview window once embedded
};

} // namespace

void registerFakeReportEngine() {
    // This also puts failOpen back to its default, so a test that wants opening to fail must set
    // it after this call.
    ReportLog::get() = ReportLog{};
    lab::ComponentRegistry::instance().registerComponent(
        lab::progid::ReportApplication, [] { return std::make_shared<FakeApplication>(); });
    lab::ComponentRegistry::instance().registerComponent(
        lab::progid::ReportViewer, [] { return std::make_shared<FakeViewer>(); });
}

// --- database fixture ------------------------------------------------------------------------

namespace {
// The order matters: the fx_info table, the SELECT of the info procedures and addPatientInfo() all
// follow it, so value 0 is PatientName and value 12 is ORNum.
const char* const kInfoColumns[13] = {
    "PatientName", "Sex",     "Age",      "CivilStatus", "RoomID", "RoomClass", "HouseStreet",
    "Barangay",    "ZipCode", "Province", "Physician",   "RefNum", "ORNum"};
} // namespace

InquiryDatabase::InquiryDatabase() {
    m_connection = m_folder.connect();
    auto& c = *m_connection;
    // seq is filled in by SQLite on each insert, which gives calls() the order of the calls. The
    // meaning of p1 to p6 depends on the procedure.
    c.execute(QStringLiteral("CREATE TABLE Laboratory.fx_calls (seq INTEGER PRIMARY KEY, "
                             "proc TEXT, p1 TEXT, p2 TEXT, p3 TEXT, p4 TEXT, p5 TEXT, p6 TEXT)"));
    c.execute(QStringLiteral("CREATE TABLE Laboratory.fx_patients (seq INTEGER PRIMARY KEY, "
                             "adm TEXT, hosp TEXT, last TEXT, first TEXT, middle TEXT, "
                             "request TEXT)"));
    QStringList infoColumns;
    for (const char* name : kInfoColumns)
        infoColumns << QStringLiteral("%1 TEXT").arg(QLatin1String(name));
    c.execute(QStringLiteral("CREATE TABLE Laboratory.fx_info (seq INTEGER PRIMARY KEY, "
                             "adm TEXT, %1)")
                  .arg(infoColumns.join(u", ")));

    // The placeholder takes an optional extra column. The query has no WHERE clause, so a search
    // returns all of fx_patients whatever its arguments; tests check the arguments through
    // fx_calls instead.
    const QString listColumns =
        QStringLiteral("SELECT adm AS \"Adm. #\", hosp AS \"Hosp. #\", last AS \"Last Name\", "
                       "first AS \"First Name\", middle AS \"Middle Name\"%1 "
                       "FROM Laboratory.fx_patients ORDER BY seq");
    const QStringList fiveParams{QStringLiteral("LastName"), QStringLiteral("HospNum"),
                                 QStringLiteral("AdmNum"), QStringLiteral("PatientType"),
                                 QStringLiteral("CSNumber")};
    // Step 1 records the arguments and step 2 returns the rows. Here p1 is the last name and p5
    // the charge slip number.
    replaceProcedure(
        QStringLiteral("sp_LabLoadPatients_WithExam2"), fiveParams,
        {QStringLiteral("INSERT INTO Laboratory.fx_calls (proc, p1, p2, p3, p4, p5) VALUES "
                        "('sp_LabLoadPatients_WithExam2', @LastName, @HospNum, @AdmNum, "
                        "@PatientType, @CSNumber)"),
         listColumns.arg(QString())});
    // Same parameters as above, but the result has a sixth column, RequestNum.
    replaceProcedure(
        QStringLiteral("sp_LabLoadPatients_WithCrossmatch"), fiveParams,
        {QStringLiteral("INSERT INTO Laboratory.fx_calls (proc, p1, p2, p3, p4, p5) VALUES "
                        "('sp_LabLoadPatients_WithCrossmatch', @LastName, @HospNum, @AdmNum, "
                        "@PatientType, @CSNumber)"),
         listColumns.arg(QStringLiteral(", request AS \"RequestNum\""))});
    // The parameter order differs from the two above: p1 is CSNumber and p3 is LastName, so
    // expected calls must be written accordingly.
    replaceProcedure(
        QStringLiteral("sp_LabLoadPatients_Logbook"),
        {QStringLiteral("CSNumber"), QStringLiteral("ORNumber"), QStringLiteral("LastName"),
         QStringLiteral("HospNum"), QStringLiteral("AdmNum"), QStringLiteral("PatientType")},
        {QStringLiteral("INSERT INTO Laboratory.fx_calls (proc, p1, p2, p3, p4, p5, p6) VALUES "
                        "('sp_LabLoadPatients_Logbook', @CSNumber, @ORNumber, @LastName, "
                        "@HospNum, @AdmNum, @PatientType)"),
         listColumns.arg(QString())});
    QStringList select;
    for (const char* name : kInfoColumns)
        select << QLatin1String(name);
    // Unlike the patient lists, these two filter by admission number: an unknown one gives no
    // rows, and several rows for one come back in insertion order.
    for (const QString& name :
         {QStringLiteral("Lab_Get_PatientInfo"), QStringLiteral("Lab_Get_PatientInfo_RequestForm")})
        replaceProcedure(
            name, {QStringLiteral("AdmNum")},
            {QStringLiteral("INSERT INTO Laboratory.fx_calls (proc, p1) VALUES ('%1', @AdmNum)")
                 .arg(name),
             QStringLiteral("SELECT %1 FROM Laboratory.fx_info WHERE adm = @AdmNum ORDER BY seq")
                 .arg(select.join(u", "))});
}

// Defines a procedure as one row with its comma-joined parameter names plus one row per SQL
// statement, numbered from 1. Parameter names therefore must not contain commas.
void InquiryDatabase::replaceProcedure(const QString& name, const QStringList& parameters,
                                       const QStringList& steps) {
    auto& c = *m_connection;
    // The old steps must go too: if a three-step procedure were replaced by a two-step one, its
    // third step would otherwise remain.
    c.execute(QStringLiteral("DELETE FROM Laboratory.lab_procedure_steps WHERE procedure = ?1"),
              {name});
    c.execute(QStringLiteral("DELETE FROM Laboratory.lab_procedures WHERE name = ?1"), {name});
    c.execute(QStringLiteral("INSERT INTO Laboratory.lab_procedures (name, parameters) "
                             "VALUES (?1, ?2)"),
              {name, parameters.join(u',')});
    for (int i = 0; i < steps.size(); ++i)
        c.execute(QStringLiteral("INSERT INTO Laboratory.lab_procedure_steps "
                                 "(procedure, step, sql) VALUES (?1, ?2, ?3)"),
                  {name, QString::number(i + 1), steps.at(i)});
}

// Not part of the constructor, so a test has to call it to get this definition. The procedure
// returns one fixed row that echoes the charge slip number, ignores AdmNum and Mode, and writes
// nothing to fx_calls, so calls() does not show it.
void InquiryDatabase::allowRequestForms() {
    replaceProcedure(
        QStringLiteral("Lab_Get_RequestFormInfo"),
        {QStringLiteral("AdmNum"), QStringLiteral("CSNumber"), QStringLiteral("Mode")},
        {QStringLiteral("SELECT @CSNumber AS \"Charge Slip #\", 'CBC' AS \"Exam Code\", "
                        "'COMPLETE BLOOD COUNT' AS \"Exam\", 'HEMATOLOGY' AS \"Section\", "
                        "1 AS \"RequestDetailID\", 'BLOOD' AS \"Specimen\", 0 AS \"Dialysis\", "
                        "0 AS \"Transplant\", '2005-03-01 10:00' AS \"Date Requested\", "
                        "'ROUTINE' AS \"Priority\", '' AS \"Remarks\", 'N' AS \"Print State\"")});
}

// Removes the steps as well as the definition; replaceProcedure() can define the name again later.
void InquiryDatabase::dropProcedure(const QString& name) {
    m_connection->execute(
        QStringLiteral("DELETE FROM Laboratory.lab_procedure_steps WHERE procedure = ?1"), {name});
    m_connection->execute(QStringLiteral("DELETE FROM Laboratory.lab_procedures WHERE name = ?1"),
                          {name});
}

namespace {
// Appends one value to an INSERT: a bound parameter, or NULL.
void addValue(const std::optional<QString>& v, QStringList& sqlValues, QStringList& params) {
    // A missing value becomes a literal NULL and adds no parameter. An empty string is a value and
    // is still bound.
    if (!v) {
        sqlValues << QStringLiteral("NULL");
        return;
    }
    // Appended before the number is taken, so placeholders match positions in params even after a
    // NULL: "1001", none, "H1" gives ?1, NULL, ?2.
    params << *v;
    sqlValues << QStringLiteral("?%1").arg(params.size());
}
} // namespace

void InquiryDatabase::setPatients(const QList<PatientRow>& rows) {
    // The new rows replace the old set; an empty list leaves searches without results. The
    // procedures return rows in the order of this list.
    m_connection->execute(QStringLiteral("DELETE FROM Laboratory.fx_patients"));
    for (const PatientRow& r : rows) {
        QStringList values, params;
        // The order must match the column list of the INSERT below.
        for (const auto* v : {&r.adm, &r.hosp, &r.last, &r.first, &r.middle, &r.request})
            addValue(*v, values, params);
        m_connection->execute(QStringLiteral("INSERT INTO Laboratory.fx_patients "
                                             "(adm, hosp, last, first, middle, request) "
                                             "VALUES (%1)")
                                  .arg(values.join(u", ")),
                              params);
    }
}

// Adds a row without clearing earlier ones, unlike setPatients().
void InquiryDatabase::addPatientInfo(const QString& adm,
                                     const QList<std::optional<QString>>& thirteen) {
    QStringList values, params;
    addValue(adm, values, params);
    QStringList names{QStringLiteral("adm")};
    for (int i = 0; i < 13; ++i) {
        // value() yields an empty optional past the end of the list, so a short list is allowed:
        // with two entries, PatientName and Sex are set and the other eleven columns become NULL.
        addValue(thirteen.value(i), values, params);
        names << QLatin1String(kInfoColumns[i]);
    }
    m_connection->execute(QStringLiteral("INSERT INTO Laboratory.fx_info (%1) VALUES (%2)")
                              .arg(names.join(u", "), values.join(u", ")),
                          params);
}

// Returns one list per recorded call, oldest first: the procedure name, then its arguments.
QList<QStringList> InquiryDatabase::calls() const {
    lab::RecordSet rs = m_connection->query(QStringLiteral(
        "SELECT proc, p1, p2, p3, p4, p5, p6 FROM Laboratory.fx_calls ORDER BY seq"));
    QList<QStringList> out;
    for (int r = 0; r < rs.RecordCount(); ++r) {
        QStringList call;
        // NULL arguments are left out, both unused columns and parameters passed as NULL, so a
        // call with just p1 gives two entries. A NULL in the middle moves later arguments forward,
        // so positions then no longer match p1 to p6.
        for (int c = 0; c < 7; ++c)
            if (c == 0 || !rs.cellIsNull(r, c))
                call << rs.cell(r, c);
        out << call;
    }
    return out;
}

void InquiryDatabase::clearCalls() {
    // Only the record is emptied; procedures, patients and patient info stay, so a test can set up
    // with some calls and then check just the later ones.
    m_connection->execute(QStringLiteral("DELETE FROM Laboratory.fx_calls"));
}

} // namespace labtest
