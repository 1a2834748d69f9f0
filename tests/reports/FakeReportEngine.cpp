#include "FakeReportEngine.h"

namespace fake {

namespace {
QString onOff(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

// Built on first use and returned by reference, so tests can clear the log or add their own
// markers to it.
QStringList& calls() {
    static QStringList log;
    return log;
}

// Case-sensitive match on the start of an entry, with the order kept: "Location" finds "Location
// tb0 -> ..." but not "setLocation tb0 ...".
QStringList callsStartingWith(const QString& prefix) {
    QStringList out;
    for (const QString& c : std::as_const(calls()))
        if (c.startsWith(prefix))
            out << c;
    return out;
}

// install() assigns over this one object, so a reference to it stays valid while its contents are
// replaced.
Engine& engine() {
    static Engine e;
    return e;
}

// Table ------------------------------------------------------------------------------

QString Table::Location() const {
    calls() << QStringLiteral("Location %1 -> %2").arg(m_name, m_location);
    return m_location;
}

void Table::setLocation(const QString& location) {
    calls() << QStringLiteral("setLocation %1 %2").arg(m_name, location);
    m_location = location;
}

void Table::SetLogOnInfo(const QString& serverName, const QString& databaseName,
                         const QString& userId, const QString& password) {
    // All five values go into one arg() call, which substitutes in a single pass; chained calls
    // would expand a "%1" that is part of a value.
    calls() << QStringLiteral("SetLogOnInfo %1 %2|%3|%4|%5")
                   .arg(m_name, serverName, databaseName, userId, password);
    if (m_refuseLogOn)
        throw lab::ReportError(QStringLiteral("Login failed for user '%1'.").arg(userId));
}

// Field ------------------------------------------------------------------------------

void Field::AddCurrentValue(const QString& value) {
    calls() << QStringLiteral("AddCurrentValue %1 %2").arg(m_name, value);
    // A rejected value is in the log but does not reach `values`.
    if (m_reject)
        throw lab::ReportError(
            QStringLiteral("The value \"%1\" is not valid for %2.").arg(value, m_name));
    values << value;
}

// Document ---------------------------------------------------------------------------

Document::Document(int id, const Template& t) : m_id(id), m_failPrintOut(t.failPrintOut) {
    // The failure flags are fixed here, so a test has to set them in the template before the
    // report is opened.
    for (int i = 0; i < t.tableLocations.size(); ++i) {
        const QString name = QStringLiteral("tb%1").arg(i);
        tables.push_back(
            std::make_shared<Table>(name, t.tableLocations.at(i), name == t.refuseLogOnFor));
    }
    // The default index of -1 matches no field.
    for (int i = 0; i < t.fieldNames.size(); ++i)
        fields.push_back(std::make_shared<Field>(t.fieldNames.at(i), i == t.rejectValueAtField));
}

Document::~Document() {
    calls() << QStringLiteral("document %1 released").arg(m_id);
}

void Document::setReportTitle(const QString& title) {
    calls() << QStringLiteral("setReportTitle %1").arg(title);
    m_title = title;
}

// The returned pointers share ownership of the same objects as `tables`, so what the caller
// changes through the interface is what a test reads back.
std::vector<std::shared_ptr<lab::IReportDatabaseTable>> Document::DatabaseTables() {
    calls() << QStringLiteral("DatabaseTables");
    return {tables.begin(), tables.end()};
}

std::vector<std::shared_ptr<lab::IReportParameterField>> Document::ParameterFields() {
    calls() << QStringLiteral("ParameterFields");
    return {fields.begin(), fields.end()};
}

void Document::setDisplayProgressDialog(bool display) {
    calls() << QStringLiteral("setDisplayProgressDialog %1").arg(onOff(display));
}

void Document::PrintOut(bool promptUser) {
    calls() << QStringLiteral("PrintOut %1").arg(onOff(promptUser));
    if (m_failPrintOut)
        throw lab::ReportError(QStringLiteral("No printer is installed."));
}

void Document::ExportToPdf(const QString& path) {
    calls() << QStringLiteral("ExportToPdf %1").arg(path);
}

// Application ------------------------------------------------------------------------

Application::Application() {
    calls() << QStringLiteral("application created");
}
Application::~Application() {
    calls() << QStringLiteral("application released");
}

// An unknown path throws before an id is taken, so ids count the successful opens: 1, 2 and so on.
std::shared_ptr<lab::IReportDocument> Application::OpenReport(const QString& path,
                                                              std::int16_t openMethod) {
    calls() << QStringLiteral("OpenReport %1 %2").arg(path).arg(openMethod);
    const auto it = engine().templates.constFind(path);
    if (it == engine().templates.constEnd())
        throw lab::ReportError(QStringLiteral("%1: the file cannot be opened.").arg(path));
    auto doc = std::make_shared<Document>(engine().nextDocumentId++, it.value());
    // Stored as a weak pointer, so the caller becomes the sole owner of the document.
    engine().documents.push_back(doc);
    return doc;
}

// Viewer -----------------------------------------------------------------------------

Viewer::Viewer() : m_widget(new QWidget) {
    m_widget->setFocusPolicy(Qt::StrongFocus);
    // Copied at creation, so the engine flags must be set before the viewer is made; changing them
    // later does not affect this one.
    failView = engine().failNextViewerView;
    failPrint = engine().failNextViewerPrint;
    calls() << QStringLiteral("viewer created");
}

Viewer::~Viewer() {
    calls() << QStringLiteral("viewer released");
    // The QPointer is null if a parent window has already deleted the widget, and deleting null
    // does nothing, so the widget is not freed twice.
    delete m_widget.data();
}

void Viewer::setReportSource(std::shared_ptr<lab::IReportDocument> report) {
    // An empty pointer gives null here and is logged as "none".
    auto* doc = dynamic_cast<Document*>(report.get());
    calls() << QStringLiteral("setReportSource %1")
                   .arg(doc ? QString::number(doc->id()) : QStringLiteral("none"));
    m_source = std::move(report);
}

void Viewer::Zoom(std::int16_t level) {
    calls() << QStringLiteral("Zoom %1").arg(level);
}

void Viewer::setDisplayGroupTree(bool display) {
    calls() << QStringLiteral("setDisplayGroupTree %1").arg(onOff(display));
}

void Viewer::setEnableGroupTree(bool enable) {
    calls() << QStringLiteral("setEnableGroupTree %1").arg(onOff(enable));
}

void Viewer::ViewReport() {
    calls() << QStringLiteral("ViewReport");
    if (failView)
        throw lab::ReportError(QStringLiteral("The report cannot be shown."));
}

void Viewer::PrintReport() {
    calls() << QStringLiteral("PrintReport");
    if (failPrint)
        throw lab::ReportError(QStringLiteral("No printer is installed."));
}

void Viewer::setPrintButtonClicked(std::function<void(bool&)> handler) {
    m_handler = std::move(handler);
}

// The handler's answer in `useDefault` is dropped and nothing is printed here, so "PrintReport" is
// logged only if the handler calls it.
void Viewer::pressPrintButton() {
    bool useDefault = true;
    if (m_handler)
        m_handler(useDefault);
}

// Session ----------------------------------------------------------------------------

QString Session::ServerName() {
    calls() << QStringLiteral("session ServerName");
    // Counts even while `numbered` is off, and clearing the log does not reset it.
    ++m_serverReads;
    return numbered ? QStringLiteral("%1-%2").arg(server).arg(m_serverReads) : server;
}

QString Session::UserId() {
    calls() << QStringLiteral("session UserId");
    return user;
}

QString Session::serverpassword() {
    calls() << QStringLiteral("session serverpassword");
    return password;
}

// Registration -----------------------------------------------------------------------

void install() {
    // The old state holds just weak pointers, so replacing it destroys no fakes. One that is still
    // alive would log its release into the new log.
    engine() = Engine{};
    calls().clear();
    auto& registry = lab::ComponentRegistry::instance();
    // Every run of the factory makes a new application, and the engine notes it without keeping it
    // alive.
    registry.registerComponent(lab::progid::ReportApplication, [] {
        auto app = std::make_shared<Application>();
        engine().applications.push_back(app);
        return std::static_pointer_cast<lab::Component>(app);
    });
    registry.registerComponent(lab::progid::ReportViewer, [] {
        auto viewer = std::make_shared<Viewer>();
        engine().viewers.push_back(viewer);
        return std::static_pointer_cast<lab::Component>(viewer);
    });
}

// Leaves the engine state and the log as they are.
void uninstall() {
    auto& registry = lab::ComponentRegistry::instance();
    registry.unregisterComponent(lab::progid::ReportApplication);
    registry.unregisterComponent(lab::progid::ReportViewer);
}

} // namespace fake
