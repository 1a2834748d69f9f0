/*
 * Runs the modal window that shows a patient's laboratory requests, saves the exams of one and
 * previews its printed form. Form_Load fills the list for m_IdNumber, LoadRequestDetails the exam
 * grid for one charge slip, and cmdPrint_Click saves the rows of that grid, opens the report and
 * loads the details again. The texts in the boxes and grids are the working state: saving and
 * printing read them back from the widgets. The widgets hang under m_content, which ensureLoaded
 * builds at need and unload deletes, so the identity number must be set before the first accessor
 * is used.
 */
#include "frmRequestForm.h"

#include "AppState.h"
#include "ColourButton.h"
#include "DbError.h"
#include "MessageBox.h"
#include "Modal.h"
#include "Platform.h"
#include "RecordSet.h"
#include "ReportRunner.h"
#include "RequestGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace lab {

namespace {

// The window's outer size, in twips.
constexpr double WindowWidthTwips = 11400;
constexpr double WindowHeightTwips = 10800;

// Column widths of the two grids, in twips (0 hides the column).
constexpr double ListWidths[] = {500, 3000, 4000};
// Index 0 is the fixed column, so an entry's index is the field's number in DetailField. Fields 5
// and 7 to 11 are hidden, yet TextMatrix still reads them for the lists and the saves.
constexpr double DetailWidths[] = {500, 1500, 1000, 3000, 1000, 0, 2000, 0, 0, 0, 0, 0};

// Fields of the request details result, by position from 1.
enum DetailField {
    FieldChargeSlip = 1,
    FieldExamCode = 2,
    FieldSection = 4,
    FieldRequestDetailId = 5,
    FieldDialysis = 7,
    FieldTransplant = 8,
    FieldDateRequested = 9,
    FieldPriority = 10,
    FieldRemarks = 11,
    FieldPrintState = 12,
};
// Fields of the request list result.
enum ListField { ListChargeSlip = 1, ListORNumber = 2 };

// The values are tab indexes, so they must follow the order of the addTab calls in buildWindow.
enum Page { PageList = 0, PageDetails = 1, PageCytology = 2, PagePathology = 3 };

const QString PrintCaption = QStringLiteral("&Print Request Form");
const QString RePrintCaption = QStringLiteral("Re-Print Request Form");

QString describe(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Throws instead of returning null, so a missing connection reaches the user through the same
// catch blocks as a failed query.
std::shared_ptr<Connection> connection() {
    auto c = AppState().LabConnection;
    if (!c)
        throw DbError(QStringLiteral("There is no connection to the laboratory database."));
    return c;
}

RecordSet callProcedure(const QString& name, const QStringList& parameters) {
    return connection()->callProcedure(name, parameters);
}

// Mode "0" goes with an empty charge slip and asks for the admission's list of requests; mode "1"
// goes with a charge slip and asks for that request's exam rows. Both results are read by
// position, through ListField and DetailField.
RecordSet requestInfo(const QString& admission, const QString& chargeSlip, const QString& mode) {
    return callProcedure(QStringLiteral("Lab_Get_RequestFormInfo"), {admission, chargeSlip, mode});
}

// Read afresh at every use: the session component's values are never cached.
QString employeeCode() {
    auto user = AppState().CurrentUser;
    if (!user)
        throw ComponentError(QStringLiteral("No user is logged in."));
    return user->EmployeeCode();
}

// Leading and trailing blanks removed (spaces only, as the admission and section texts are
// typed).
QString trimBlanks(const QString& text) {
    // The two ends move inwards until each meets a character other than a space. For "  HEMA "
    // begin stops at 2 and end at 6, which leaves 4 characters; a text of spaces alone ends with
    // begin equal to end and gives the empty text.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

// A list position from a code of the database: a whole number within the list, else none.
int listPosition(const QString& code, const QComboBox* list) {
    // With the three dialysis entries, "1" gives 1, while "3", "-1" and an empty text give -1.
    // Setting -1 on a combo box clears its selection, so an unknown code shows as blank, not as
    // the first entry.
    bool ok = false;
    const int position = code.toInt(&ok);
    if (!ok || position < 0 || position >= list->count())
        return -1;
    return position;
}

// The picture beside the title: a laboratory flask, drawn here.
QPixmap flaskPicture(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 32.0;
    QPainterPath flask;
    flask.moveTo(12 * s, 3 * s);
    flask.lineTo(20 * s, 3 * s);
    flask.lineTo(20 * s, 5 * s);
    flask.lineTo(19 * s, 5 * s);
    flask.lineTo(19 * s, 13 * s);
    flask.lineTo(27 * s, 27 * s);
    flask.quadTo(28 * s, 29 * s, 25.5 * s, 29 * s);
    flask.lineTo(6.5 * s, 29 * s);
    flask.quadTo(4 * s, 29 * s, 5 * s, 27 * s);
    flask.lineTo(13 * s, 13 * s);
    flask.lineTo(13 * s, 5 * s);
    flask.lineTo(12 * s, 5 * s);
    flask.closeSubpath();
    // The surface at height 19 meets the sloping sides: the right one runs from (19, 13) to (27,
    // 27), so at 19 it is at about 22.4. Below that the points repeat the flask's, so both shapes
    // share the same base.
    QPainterPath liquid;
    liquid.moveTo(9.6 * s, 19 * s);
    liquid.lineTo(22.4 * s, 19 * s);
    liquid.lineTo(27 * s, 27 * s);
    liquid.quadTo(28 * s, 29 * s, 25.5 * s, 29 * s);
    liquid.lineTo(6.5 * s, 29 * s);
    liquid.quadTo(4 * s, 29 * s, 5 * s, 27 * s);
    liquid.closeSubpath();
    p.fillPath(flask, QColor(235, 245, 255));
    p.fillPath(liquid, QColor(200, 40, 60));
    p.setPen(QPen(QColor(30, 60, 110), 1.6 * s));
    p.drawPath(flask);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QPointF(12 * s, 24 * s), 1.3 * s, 1.3 * s);
    p.drawEllipse(QPointF(17 * s, 22 * s), 0.9 * s, 0.9 * s);
    return pixmap;
}

// The decorative band beside the title.
class TitleShape : public QWidget {
public:
    explicit TitleShape(QWidget* parent) : QWidget(parent) {
        setMinimumHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(12);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().topRight());
        g.setColorAt(0, QColor(30, 60, 110));
        g.setColorAt(1, QColor(30, 60, 110, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 4, 4);
    }
};

} // namespace

// --- the window ------------------------------------------------------------------------------

frmRequestForm* frmRequestForm::instance() {
    // Created at the first call, which must come after the application object exists, as for any
    // widget. The same window is handed out from then on; unload empties it but does not delete
    // it.
    static frmRequestForm* window = new frmRequestForm();
    return window;
}

frmRequestForm::frmRequestForm()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmRequestForm"));
    setWindowTitle(QStringLiteral("Request Form"));
    setModal(true);
    setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// m_content doubles as the mark that the window is loaded. buildWindow comes first because
// Form_Load fills the grids and lists it creates; a failed load is kept in m_loadFailed for
// showModal to act on.
void frmRequestForm::ensureLoaded() {
    if (m_content)
        return;
    buildWindow();
    m_loadFailed = !Form_Load();
}

// A loaded but hidden window still holds the list of the former patient, so it is emptied and the
// next accessor loads it for the new number. This also clears the boxes: fill them after this
// call, not before. A window on screen keeps its content.
void frmRequestForm::setIdNumber(const QString& value) {
    if (isLoaded() && !isVisible())
        unload();
    m_IdNumber = value;
}

QLineEdit* frmRequestForm::box(const QString& name) {
    ensureLoaded();
    return m_boxes.value(name, nullptr);
}

// Like the accessors below it, this builds and loads the window on first use, which queries the
// database; the pointer it returns dies with the next unload.
QLabel* frmRequestForm::lblRequestTitle() {
    ensureLoaded();
    return m_lblRequestTitle;
}
QTabWidget* frmRequestForm::tabMain() {
    ensureLoaded();
    return m_tabMain;
}
RequestGrid* frmRequestForm::grdExams() {
    ensureLoaded();
    return m_grdExams;
}
RequestGrid* frmRequestForm::grdRequests() {
    ensureLoaded();
    return m_grdRequests;
}
QComboBox* frmRequestForm::cboDialysis() {
    ensureLoaded();
    return m_cboDialysis;
}
QComboBox* frmRequestForm::cboTransplant() {
    ensureLoaded();
    return m_cboTransplant;
}
ColourButton* frmRequestForm::cmdPrint() {
    ensureLoaded();
    return m_cmdPrint;
}
QPushButton* frmRequestForm::cmdClose() {
    ensureLoaded();
    return m_cmdClose;
}

QString frmRequestForm::boxText(const QString& name) const {
    const QLineEdit* edit = m_boxes.value(name, nullptr);
    return edit ? edit->text() : QString();
}

void frmRequestForm::setBoxText(const QString& name, const QString& text) {
    if (QLineEdit* edit = m_boxes.value(name, nullptr))
        edit->setText(text);
}

// Works in the order load, size, details, exec, unload. What the caller has put in the boxes
// through box stays, because ensureLoaded does nothing on a window already loaded. Each way out
// unloads, so the next opening starts from fresh widgets.
void frmRequestForm::showModal() {
    ensureLoaded();
    if (m_loadFailed) {
        // Form_Load has already told the user what went wrong, perhaps as early as the caller's
        // first accessor, so this leaves without a second message.
        unload();
        return;
    }
    const QSize least = minimumSizeHint();
    setFixedSize(qMax(twipsToPixelsX(WindowWidthTwips), least.width()),
                 qMax(twipsToPixelsY(WindowHeightTwips), least.height()));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // The first activation runs as the window is shown; a request that turns out to have a
    // result, or details that cannot be read, end the opening here.
    if (LoadRequestDetails(m_CSNumber) != LoadOutcome::Shown) {
        unload();
        return;
    }
    Modal::exec(this);
    unload();
}

// Deleting m_content deletes the widgets under it, so the pointers and the box table that refer to
// them must be cleared here too; a new widget member needs its line as well. With m_content at
// null, ensureLoaded builds again. The shell and m_IdNumber remain.
void frmRequestForm::unload() {
    hide();
    delete m_content;
    m_content = nullptr;
    m_boxes.clear();
    m_captions = 0;
    m_lblRequestTitle = nullptr;
    m_tabMain = nullptr;
    m_grdExams = nullptr;
    m_grdRequests = nullptr;
    m_cboDialysis = nullptr;
    m_cboTransplant = nullptr;
    m_cmdPrint = nullptr;
    m_cmdClose = nullptr;
    m_loadFailed = false;
}

void frmRequestForm::closeWindow() {
    // reject ends the dialog but leaves the widgets alive. They must outlast this call, since it
    // can run inside a click of one of their own buttons; showModal unloads them afterwards.
    reject();
}

void frmRequestForm::cmdClose_Click() {
    closeWindow();
}

// --- layout ----------------------------------------------------------------------------------

QLineEdit* frmRequestForm::addBox(const QString& name, QWidget* parent) {
    // The name serves as object name and as key in m_boxes, so it must be unique: a second box of
    // the same name would take the first one's place in the table. Read-only stops typing, not
    // setText.
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    m_boxes.insert(name, edit);
    return edit;
}

QLabel* frmRequestForm::addCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("lblCaption_%1").arg(m_captions++));
    return label;
}

void frmRequestForm::buildWindow() {
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    layout()->addWidget(m_content);

    auto* main = new QVBoxLayout(m_content);
    main->addWidget(buildTitle());
    main->addWidget(buildPatientFrame());
    main->addWidget(buildAddressFrame());

    m_tabMain = new QTabWidget(m_content);
    m_tabMain->setObjectName(QStringLiteral("tabMain"));
    m_tabMain->addTab(buildListPage(), QStringLiteral("&List of Patient's Requests"));
    m_tabMain->addTab(buildDetailsPage(), QStringLiteral("&Request Details"));
    m_tabMain->addTab(buildCytologyPage(), QStringLiteral("Re&quests for Cytology Exam"));
    m_tabMain->addTab(buildPathologyPage(), QStringLiteral("A&natomic and Clinical Pathology"));
    main->addWidget(m_tabMain, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cmdPrint = new ColourButton(PrintCaption, m_content);
    m_cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    m_cmdClose = new QPushButton(QStringLiteral("&Close"), m_content);
    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // Enter in the window presses nothing: only Esc has a meaning of its own.
    for (QPushButton* b : {static_cast<QPushButton*>(m_cmdPrint), m_cmdClose}) {
        // A push button in a dialog is an auto-default button from the start, so clearing the
        // default alone would still let Enter press the one with the focus.
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumWidth(twipsToPixelsX(2000));
    }
    buttons->addWidget(m_cmdPrint);
    buttons->addWidget(m_cmdClose);
    main->addLayout(buttons);

    connect(m_cmdPrint, &QPushButton::clicked, this, &frmRequestForm::cmdPrint_Click);
    connect(m_cmdClose, &QPushButton::clicked, this, &frmRequestForm::cmdClose_Click);
    connect(m_grdExams, &RequestGrid::rowDoubleClicked, this, &frmRequestForm::grdExams_DblClick);
}

QWidget* frmRequestForm::buildTitle() {
    auto* title = new QWidget(m_content);
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    auto* picture = new QLabel(title);
    picture->setObjectName(QStringLiteral("imgLogo"));
    picture->setPixmap(flaskPicture(40));
    picture->setFixedSize(40, 40);
    row->addWidget(picture);
    m_lblRequestTitle = new QLabel(QStringLiteral("Laboratory Request Form"), title);
    m_lblRequestTitle->setObjectName(QStringLiteral("lblRequestTitle"));
    QFont font = m_lblRequestTitle->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.6);
    m_lblRequestTitle->setFont(font);
    QPalette pal = m_lblRequestTitle->palette();
    pal.setColor(QPalette::WindowText, QColor(30, 60, 110));
    m_lblRequestTitle->setPalette(pal);
    row->addWidget(m_lblRequestTitle);
    auto* shape = new TitleShape(title);
    shape->setObjectName(QStringLiteral("Shape1"));
    row->addWidget(shape, 1);
    return title;
}

QGroupBox* frmRequestForm::buildPatientFrame() {
    auto* frame = new QGroupBox(QStringLiteral("Patient's Info"), m_content);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);
    // Three columns of caption and box; the boxes stretch.
    for (int c : {1, 3, 5})
        grid->setColumnStretch(c, 1);

    grid->addWidget(addCaption(QStringLiteral("Name :"), frame), 0, 0);
    grid->addWidget(addBox(QStringLiteral("txtPatientName"), frame), 0, 1, 1, 3);
    grid->addWidget(addCaption(QStringLiteral("Charge Slip # :"), frame), 0, 4);
    grid->addWidget(addBox(QStringLiteral("txtCSNum"), frame), 0, 5);

    grid->addWidget(addCaption(QStringLiteral("Admission # :"), frame), 1, 0);
    grid->addWidget(addBox(QStringLiteral("txtAdmNum"), frame), 1, 1);
    grid->addWidget(addCaption(QStringLiteral("Age :"), frame), 1, 2);
    grid->addWidget(addBox(QStringLiteral("txtAge"), frame), 1, 3);
    grid->addWidget(addCaption(QStringLiteral("O.R. Number  :"), frame), 1, 4);
    grid->addWidget(addBox(QStringLiteral("txtRefNum"), frame), 1, 5);

    grid->addWidget(addCaption(QStringLiteral("Hospital     # :"), frame), 2, 0);
    grid->addWidget(addBox(QStringLiteral("txtHospNum"), frame), 2, 1);
    grid->addWidget(addCaption(QStringLiteral("Sex :"), frame), 2, 2);
    grid->addWidget(addBox(QStringLiteral("txtSex"), frame), 2, 3);
    grid->addWidget(addCaption(QStringLiteral("Requesting Physician:"), frame), 2, 4, 1, 2);

    grid->addWidget(addCaption(QStringLiteral("Room Num. :"), frame), 3, 0);
    grid->addWidget(addBox(QStringLiteral("txtRoomNum"), frame), 3, 1);
    grid->addWidget(addCaption(QStringLiteral("Classification :"), frame), 3, 2);
    grid->addWidget(addBox(QStringLiteral("txtRoomClass"), frame), 3, 3);
    grid->addWidget(addBox(QStringLiteral("txtPhysician"), frame), 3, 4, 1, 2);
    return frame;
}

QFrame* frmRequestForm::buildAddressFrame() {
    auto* frame = new QFrame(m_content);
    frame->setObjectName(QStringLiteral("Frame2"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(frame);
    grid->addWidget(addCaption(QStringLiteral("St./House No."), frame), 0, 0);
    grid->addWidget(addBox(QStringLiteral("txtHouse"), frame), 0, 1, 1, 3);
    grid->addWidget(addCaption(QStringLiteral("Barangay"), frame), 0, 4);
    grid->addWidget(addBox(QStringLiteral("txtBarangay"), frame), 0, 5);
    grid->addWidget(addCaption(QStringLiteral("Town/Province"), frame), 1, 0);
    QLineEdit* zip = addBox(QStringLiteral("txtZipCode"), frame);
    zip->setMaximumWidth(twipsToPixelsX(1000));
    grid->addWidget(zip, 1, 1);
    // The button is there as the window has always shown it; it has no action.
    auto* town = new QToolButton(frame);
    town->setObjectName(QStringLiteral("cmdTown"));
    town->setText(QStringLiteral("..."));
    grid->addWidget(town, 1, 2);
    grid->addWidget(addBox(QStringLiteral("txtTown"), frame), 1, 3, 1, 3);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);
    return frame;
}

QWidget* frmRequestForm::buildListPage() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);

    auto* fraExams = new QGroupBox(page);
    fraExams->setObjectName(QStringLiteral("fraExams"));
    auto* examsLayout = new QVBoxLayout(fraExams);
    m_grdExams = new RequestGrid(fraExams);
    m_grdExams->setObjectName(QStringLiteral("grdExams"));
    examsLayout->addWidget(m_grdExams);
    row->addWidget(fraExams, 1);

    auto* frame4 = new QGroupBox(QStringLiteral("&Date/Time"), page);
    frame4->setObjectName(QStringLiteral("Frame4"));
    auto* grid = new QGridLayout(frame4);
    // Read once for the three pairs, so their dates and times belong to the same moment even when
    // the page is built at midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char* caption;
        const char* date;
        const char* time;
    } pairs[] = {{"Collection :", "dtCollectDate", "dtCollectTime"},
                 {"Received :", "DTPicker1", "DTPicker2"},
                 {"Requested :", "DTPicker3", "DTPicker4"}};
    int r = 0;
    for (const auto& pair : pairs) {
        grid->addWidget(addCaption(QString::fromLatin1(pair.caption), frame4), r, 0);
        auto* date = new QDateEdit(now.date(), frame4);
        date->setObjectName(QString::fromLatin1(pair.date));
        date->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
        date->setCalendarPopup(true);
        grid->addWidget(date, r, 1);
        auto* time = new QTimeEdit(now.time(), frame4);
        time->setObjectName(QString::fromLatin1(pair.time));
        time->setDisplayFormat(QStringLiteral("hh:mm AP"));
        grid->addWidget(time, r, 2);
        ++r;
    }
    grid->setRowStretch(r, 1);
    row->addWidget(frame4);
    return page;
}

QWidget* frmRequestForm::buildDetailsPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);

    auto* frame6 = new QGroupBox(page);
    frame6->setObjectName(QStringLiteral("Frame6"));
    auto* row = new QHBoxLayout(frame6);
    row->addWidget(addCaption(QStringLiteral("Dialysis :"), frame6));
    m_cboDialysis = new QComboBox(frame6);
    m_cboDialysis->setObjectName(QStringLiteral("cboDialysis"));
    m_cboDialysis->setMinimumWidth(twipsToPixelsX(2200));
    row->addWidget(m_cboDialysis);
    row->addSpacing(twipsToPixelsX(400));
    row->addWidget(addCaption(QStringLiteral("Transplant :"), frame6));
    m_cboTransplant = new QComboBox(frame6);
    m_cboTransplant->setObjectName(QStringLiteral("cboTransplant"));
    m_cboTransplant->setMinimumWidth(twipsToPixelsX(2200));
    row->addWidget(m_cboTransplant);
    row->addStretch(1);
    column->addWidget(frame6);

    auto* frame5 = new QGroupBox(QStringLiteral("Exams Requested"), page);
    frame5->setObjectName(QStringLiteral("Frame5"));
    auto* inner = new QVBoxLayout(frame5);
    m_grdRequests = new RequestGrid(frame5);
    m_grdRequests->setObjectName(QStringLiteral("grdRequests"));
    inner->addWidget(m_grdRequests);
    column->addWidget(frame5, 1);
    return page;
}

QWidget* frmRequestForm::buildCytologyPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    const struct {
        const char* caption;
        const char* box;
    } frames[] = {{"&Specimen", "txtSpecimen"},
                  {"&Brief Clinical History", "txtHistory"},
                  {"&X-Ray Findings", "txtXray"},
                  {"C&linical Impression", "txtImpression"},
                  {"&Remarks", "txtRemarks"}};
    int i = 0;
    for (const auto& f : frames) {
        auto* frame = new QGroupBox(QString::fromLatin1(f.caption), page);
        auto* inner = new QVBoxLayout(frame);
        auto* text = new QPlainTextEdit(frame);
        text->setObjectName(QString::fromLatin1(f.box));
        inner->addWidget(text);
        // Two frames to a row: i = 3 gives row 1, column 1. The fifth, i = 4, starts row 2 and
        // spans both columns.
        grid->addWidget(frame, i / 2, i % 2, 1, i == 4 ? 2 : 1);
        ++i;
    }
    return page;
}

QWidget* frmRequestForm::buildPathologyPage() {
    // Nine boxes do not fit the page's height: they scroll.
    auto* page = new QScrollArea;
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* outer = new QVBoxLayout(inner);
    auto* frame = new QGroupBox(inner);
    auto* grid = new QGridLayout(frame);
    const char* captions[] = {
        "Source of Tissue",
        "Type of Operation",
        "Findings of Operation",
        "Previous Operation/s",
        "Previous radiation therapy and dates",
        "Menstrual History",
        "PertinentClinical Data(Past diseases, Present illness, and duration)",
        "Clinical Diagnosis",
        "Any question desired to be answered by pathological examination:"};
    for (int i = 0; i < 9; ++i) {
        auto* label = new QLabel(QString::fromLatin1(captions[i]), frame);
        label->setWordWrap(true);
        auto* text = new QPlainTextEdit(frame);
        text->setObjectName(i == 0 ? QStringLiteral("txtTissue")
                                   : QStringLiteral("Text%1").arg(i + 1));
        text->setMaximumHeight(text->fontMetrics().height() * 3);
        // Five boxes go in the left column and four in the right, each taking two rows, label
        // above text: i = 4 is at row 8, column 0, and i = 5 at row 0, column 1.
        const int r = (i % 5) * 2;
        const int c = i / 5;
        grid->addWidget(label, r, c);
        grid->addWidget(text, r + 1, c);
    }
    outer->addWidget(frame);
    page->setWidget(inner);
    return page;
}

// --- loading and activation ------------------------------------------------------------------

bool frmRequestForm::Form_Load() {
    // L1
    InitRequestLists();
    // L2: the cytology and pathology pages are shown but cannot be opened.
    m_tabMain->setTabEnabled(PageCytology, false);
    m_tabMain->setTabEnabled(PagePathology, false);
    m_tabMain->setCurrentIndex(PageList);
    // L3
    try {
        // The column widths were given by InitRequestLists while the grid was empty; fillFrom
        // applies them to the columns this result brings.
        RecordSet list = requestInfo(m_IdNumber, QString(), QStringLiteral("0"));
        if (list.RecordCount() > 0)
            m_grdExams->fillFrom(list);
        list.close();
    } catch (const std::exception& e) {
        reportFailure(describe(e));
        return false;
    }
    return true;
}

void frmRequestForm::InitRequestLists() {
    m_cboDialysis->clear();
    // The order of the entries is the meaning of the database codes: listPosition takes a code as
    // an index, so "1" selects Pre-Dialysis. Adding an entry anywhere but at the end would shift
    // the ones after it.
    m_cboDialysis->addItems(
        {QStringLiteral("None"), QStringLiteral("Pre-Dialysis"), QStringLiteral("Post-Dialysis")});
    m_cboDialysis->setCurrentIndex(0);
    m_cboTransplant->clear();
    m_cboTransplant->addItems({QStringLiteral("Non-Transplant"), QStringLiteral("Transplant")});
    m_cboTransplant->setCurrentIndex(0);
    for (int c = 0; c < 3; ++c)
        m_grdExams->setColWidth(c, ListWidths[c]);
}

// Loads one request's exams and leaves the window on the details page. Failed means the query
// threw and the details on screen are untouched; Closed means no rows came back and the window was
// told to close; Shown means grid, lists and button follow the rows just read. Called by showModal
// at opening and by cmdPrint_Click after printing.
frmRequestForm::LoadOutcome frmRequestForm::LoadRequestDetails(const QString& chargeSlip) {
    // A1
    RecordSet details;
    try {
        details = requestInfo(m_IdNumber, chargeSlip, QStringLiteral("1"));
    } catch (const std::exception& e) {
        reportFailure(describe(e));
        return LoadOutcome::Failed;
    }
    // A2: a request with a result can no longer be printed.
    if (details.RecordCount() == 0) {
        details.close();
        MessageBoxService::show(QStringLiteral("Sorry, but you cannot print requests with result."),
                                QStringLiteral("Request with Result cannot be printed"),
                                MsgIcon::Information, MsgButtons::Ok);
        // During the opening there is no dialog loop yet to end, so showModal also needs Closed to
        // stop; after printing, this call is what ends the window.
        closeWindow();
        return LoadOutcome::Closed;
    }
    // A3
    m_grdRequests->fillFrom(details);
    details.close();
    ShowRequestDetails();
    // A4
    m_tabMain->setCurrentIndex(PageDetails);
    setBoxText(QStringLiteral("txtCSNum"), chargeSlip);
    // Counterpart of the disabling in SaveAndPrintRequest: after a save the button comes back
    // here, or in cmdPrint_Click when the reload fails.
    m_cmdPrint->setEnabled(true);
    return LoadOutcome::Shown;
}

// Derives the lists and the print button from the grid's texts, so it must come after fillFrom.
// Without an exam row TextMatrix gives empty texts: both lists go blank and the button offers a
// first print.
void frmRequestForm::ShowRequestDetails() {
    for (int c = 0; c < 12; ++c)
        m_grdRequests->setColWidth(c, DetailWidths[c]);

    // Only the first exam row speaks for the request.
    m_cboDialysis->setCurrentIndex(
        listPosition(m_grdRequests->TextMatrix(1, FieldDialysis), m_cboDialysis));
    m_cboTransplant->setCurrentIndex(
        listPosition(m_grdRequests->TextMatrix(1, FieldTransplant), m_cboTransplant));

    // The state is compared exactly: "y" or " Y" is not a printed request.
    const QString state = m_grdRequests->TextMatrix(1, FieldPrintState);
    // "Y" has been printed and may be printed again straight away; "D" has a duplicate already and
    // gets the colour that makes cmdPrint_Click ask first; anything else, an empty state included,
    // counts as not printed.
    if (state == QLatin1String("Y")) {
        m_cmdPrint->setText(RePrintCaption);
        m_cmdPrint->resetBackColor();
    } else if (state == QLatin1String("D")) {
        m_cmdPrint->setText(RePrintCaption);
        // The colour carries the state to cmdPrint_Click, which compares it as a number. rgb()
        // reports full opacity, so DuplicateColour must have its alpha at 255 for the two to
        // match.
        m_cmdPrint->setBackColor(QColor::fromRgb(DuplicateColour));
    } else {
        m_cmdPrint->setText(PrintCaption);
        m_cmdPrint->resetBackColor();
    }
}

// Switches the window to another request of the same patient. It runs the same query as
// LoadRequestDetails, but a request without rows leaves the window open, since another can still
// be picked from the list.
void frmRequestForm::grdExams_DblClick(int row) {
    if (!m_content || row < 1 || row >= m_grdExams->Rows())
        return;
    const QString chargeSlip = m_grdExams->TextMatrix(row, ListChargeSlip);
    const QString orNumber = m_grdExams->TextMatrix(row, ListORNumber);
    RecordSet details;
    try {
        details = requestInfo(m_IdNumber, chargeSlip, QStringLiteral("1"));
    } catch (const std::exception& e) {
        reportFailure(describe(e));
        return;
    }
    if (details.RecordCount() == 0) {
        // The window goes on showing the request it showed, numbers included.
        details.close();
        MessageBoxService::show(QStringLiteral("Sorry, but you cannot print requests with result."),
                                QStringLiteral("Request with Result cannot be printed"),
                                MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    // The numbers change after the query has succeeded, so the boxes and the exam grid refer to
    // the same request; cmdPrint_Click takes the charge slip to reload from this box.
    setBoxText(QStringLiteral("txtCSNum"), chargeSlip);
    setBoxText(QStringLiteral("txtRefNum"), orNumber);
    m_grdRequests->fillFrom(details);
    details.close();
    ShowRequestDetails();
    m_tabMain->setCurrentIndex(PageDetails);
}

// --- saving and printing ---------------------------------------------------------------------

void frmRequestForm::cmdPrint_Click() {
    // Works in three steps: ask when the button has the duplicate colour, save and print, then
    // reload. The reload runs even when the user says No or the save failed, because that is what
    // brings the button back to its state.
    if (!m_content || !m_cmdPrint->isEnabled())
        return;
    // The request on screen: the one saved, printed and reloaded afterwards.
    const QString chargeSlip = boxText(QStringLiteral("txtCSNum"));

    // C1, C2
    if (m_cmdPrint->BackColor().rgb() == DuplicateColour) {
        MessageRequest question;
        question.text =
            QStringLiteral("A duplicate copy of this request form has already been printed.") +
            u'\n' + QStringLiteral("Are you sure you would like to produce another copy?");
        question.caption = QStringLiteral("Request With Duplicate Copy");
        question.icon = MsgIcon::Question;
        question.buttons = MsgButtons::YesNo;
        question.defaultButton = MsgResult::Yes;
        if (MessageBoxService::show(question) == MsgResult::Yes)
            SaveAndPrintRequest();
    } else {
        SaveAndPrintRequest();
    }

    // C3, which is also the window's activation once the preview has closed: the button
    // shows what the database now holds for the request.
    if (LoadRequestDetails(chargeSlip) == LoadOutcome::Failed && m_cmdPrint)
        m_cmdPrint->setEnabled(true); // the details on screen stay; the user may try again
}

// Stores the exam rows of the grid for the current user and then opens the preview. Clean-up and
// saves share one try block: an error in either skips the remaining rows and the report. False
// means just that; the button stays disabled for the caller to settle.
bool frmRequestForm::SaveAndPrintRequest() {
    // S1: only the reload enables the button again.
    m_cmdPrint->setEnabled(false);

    // The report gets one section and one charge slip for the whole request: the section of the
    // first row and the slip of the last. For rows with sections " Hema" and "Chem" the report
    // gets "HEMA".
    QString firstSection;
    QString lastChargeSlip;
    try {
        // S2
        callProcedure(QStringLiteral("Lab_CleanUp_tbLabRequestForm"), {employeeCode()});
        // S3
        firstSection = trimBlanks(m_grdRequests->TextMatrix(1, FieldSection)).toUpper();
        // S4: one save per exam row, in grid order, values as the grid shows them.
        for (int r = 1; r < m_grdRequests->Rows(); ++r) {
            const auto field = [&](int col) { return m_grdRequests->TextMatrix(r, col); };
            // The parameters go by position, twelve in all, so their order is fixed; the last
            // three are sent empty. The section goes as the grid has it, not in the trimmed
            // capitals used for the report.
            callProcedure(QStringLiteral("Lab_SaveRequestForm"),
                          {QStringLiteral("LB"), field(FieldExamCode), field(FieldRequestDetailId),
                           employeeCode(), field(FieldChargeSlip), field(FieldDateRequested),
                           field(FieldSection), field(FieldPriority), field(FieldRemarks),
                           QString(), QString(), QString()});
            lastChargeSlip = field(FieldChargeSlip);
        }
    } catch (const std::exception& e) {
        // A form whose exams were not all saved is not printed.
        reportFailure(describe(e));
        return false;
    }
    // S5
    PrintRequestReport(firstSection, lastChargeSlip);
    // True tells that the saves went through. PrintRequestReport shows its own errors and returns
    // nothing, so a failed preview still ends here.
    return true;
}

// Tells the kind of patient from the form of the admission number. "12345" and " 1E5 " are numbers
// and give IN-PATIENT; "T100C" gives REGULAR-PATIENT CASH BASIS, "T100" CASH BASIS; "R100", "t100"
// and an empty text fall through to REGULAR-PATIENT.
QString frmRequestForm::classificationText(const QString& admissionNumber) {
    // A number: digits with an optional sign, decimal point or exponent, blanks around it.
    static const QRegularExpression number(
        QStringLiteral("^[ \\t]*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?[ \\t]*$"));
    if (number.match(admissionNumber).hasMatch())
        return QStringLiteral("IN-PATIENT");
    // Blanks are dropped for the test of the first letter alone: " T5C" still counts as a T
    // number, whereas "T5C " ends in a blank and gives CASH BASIS.
    const QString trimmed = trimBlanks(admissionNumber);
    if (trimmed.startsWith(u'T')) {
        // The last character as the box shows it: a blank after the C makes it plain cash.
        if (admissionNumber.endsWith(u'C'))
            return QStringLiteral("REGULAR-PATIENT CASH BASIS");
        return QStringLiteral("CASH BASIS");
    }
    return QStringLiteral("REGULAR-PATIENT");
}

// Builds the report's values in a fixed order; they travel as a plain list, so one added or moved
// shifts those after it. Ten come straight from boxes on screen. The two lists give their visible
// text, which is empty when no entry is selected. employeeCode throws when no user is logged in,
// so the call belongs inside a try block.
QStringList frmRequestForm::reportParameters(const QString& firstSection,
                                             const QString& lastChargeSlip) {
    return {AppState().HospitalAddress,
            QString(),
            boxText(QStringLiteral("txtHospNum")),
            boxText(QStringLiteral("txtAdmNum")),
            boxText(QStringLiteral("txtPatientName")),
            boxText(QStringLiteral("txtAge")),
            boxText(QStringLiteral("txtSex")),
            boxText(QStringLiteral("txtRoomNum")),
            boxText(QStringLiteral("txtRoomClass")),
            boxText(QStringLiteral("txtCSNum")),
            boxText(QStringLiteral("txtRefNum")),
            firstSection,
            m_cboTransplant->currentText(),
            m_cboDialysis->currentText(),
            boxText(QStringLiteral("txtPhysician")),
            classificationText(boxText(QStringLiteral("txtAdmNum"))),
            employeeCode(),
            lastChargeSlip};
}

// Prepares the report first and then shows it, as OutputReport is given nothing that names the
// report.
void frmRequestForm::PrintRequestReport(const QString& firstSection,
                                        const QString& lastChargeSlip) {
    try {
        // P1, P2
        const QStringList parameters = reportParameters(firstSection, lastChargeSlip);
        // P3
        PrepareReport(programFile(QStringLiteral("LabRequestForm.RPT")),
                      QStringLiteral("LABORATORY"), parameters);
        // P4: the preview is modal; the user prints from there.
        OutputReport(false, QStringLiteral("LABORATORY REQUEST FORM"), false);
    } catch (const std::exception& e) {
        // The exams are saved by now, so an error here is shown and goes no further;
        // cmdPrint_Click continues with the reload.
        reportFailure(describe(e));
    }
}

} // namespace lab
