/*
 * Builds the main window and runs the program's start-up from it. The constructor only lays out
 * the controls and the menu; Startup then calls Form_Load and turns anything it throws into a
 * reported text and a Failed result. Form_Load fills the shared AppState in steps that build on
 * each other: login, instance lock, connection, hospital row, components. The menu entries that
 * open the inquiry window use the same conversion of exceptions to text, through guarded.
 */
#include "frmInquiryMenu.h"

#include "AppState.h"
#include "ComponentRegistry.h"
#include "Components.h"
#include "Connection.h"
#include "DbError.h"
#include "MessageBox.h"
#include "Platform.h"
#include "frmPatientResultInquiry.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QSvgRenderer>
#include <exception>

namespace lab {

namespace {

const QColor backgroundColour(78, 137, 190);
const QColor bannerColour(255, 255, 192);

QPixmap emblem(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content; starting transparent lets the window's colour show
    // wherever the drawing leaves gaps.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/app/emblem.svg"));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

// Courier New, or a font of the same metrics where it is not installed.
QFont bannerFont() {
    // The substitution table belongs to the whole application, so the static makes sure the names
    // are added once, however often the font is asked for.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("Courier New"),
                                   {QStringLiteral("Liberation Mono"), QStringLiteral("Cousine"),
                                    QStringLiteral("DejaVu Sans Mono")});
        return true;
    }();
    (void)substituted;
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(21.75);
    return font;
}

} // namespace

QString failureDescription(const std::function<void()>& action) {
    // The two project exception types are caught ahead of std::exception so that their own
    // description is used and not what().
    try {
        action();
        return {};
    } catch (const DbError& e) {
        return e.description();
    } catch (const ComponentError& e) {
        return e.description();
    } catch (const std::exception& e) {
        const QString what = QString::fromLocal8Bit(e.what());
        // An empty what() is replaced by a fixed text because callers read an empty string as
        // success.
        return what.isEmpty() ? QStringLiteral("An unexpected error occurred.") : what;
    } catch (...) {
        return QStringLiteral("An unexpected error occurred.");
    }
}

frmInquiryMenu::frmInquiryMenu(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmInquiryMenu"));
    setWindowTitle(QStringLiteral("Orlenta System"));
    buildControls();
    buildMenu();
    // The window opens maximized, covering the screen's working area from the start, so
    // that the login dialog it owns appears centred while the window itself is still hidden.
    openMaximized(this);
}

frmInquiryMenu::~frmInquiryMenu() = default;

void frmInquiryMenu::buildControls() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, backgroundColour);
    setPalette(pal);
    setAutoFillBackground(true);

    // The controls keep their design places: the central area has no layout, so resizing
    // the window moves nothing.
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("picBackground"));
    area->setAutoFillBackground(true);
    area->setPalette(pal);
    setCentralWidget(area);

    // Each control is given a Qt parent, which deletes it; the members are plain pointers that own
    // nothing.
    m_image = new QLabel(area);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setPixmap(emblem(imageSizePixels));
    // The place is in twips but the size is already in pixels. At 96 dots per inch a pixel is 15
    // twips, so 480 twips are 32 pixels.
    m_image->setGeometry(twipsToPixelsX(imageLeftTwips), twipsToPixelsY(imageTopTwips),
                         imageSizePixels, imageSizePixels);

    m_banner = new QLabel(QStringLiteral("Orlenta System"), area);
    m_banner->setObjectName(QStringLiteral("Label1"));
    m_banner->setFont(bannerFont());
    QPalette bannerPal = m_banner->palette();
    bannerPal.setColor(QPalette::WindowText, bannerColour);
    m_banner->setPalette(bannerPal);
    m_banner->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // QRect::bottom() is the last row inside the image, hence the + 1. At 96 dots per inch the
    // image covers rows 32 to 219, the next free row is 220, and the gap of 120 twips (8 pixels)
    // puts the banner at 228.
    m_banner->setGeometry(twipsToPixelsX(labelLeftTwips),
                          m_image->geometry().bottom() + 1 + twipsToPixelsY(labelGapTwips),
                          twipsToPixelsX(labelWidthTwips), twipsToPixelsY(labelHeightTwips));

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar->setSizeGripEnabled(true);
    QPalette barPal = m_statusBar->palette();
    // A child widget inherits its parent's palette, so the bar would turn blue unless this role is
    // taken from the application's palette.
    barPal.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    m_statusBar->setPalette(barPal);
    m_statusBar->setAutoFillBackground(true);
    m_panel1 = new QLabel(QStringLiteral("User's Initial :"), m_statusBar);
    m_panel1->setObjectName(QStringLiteral("StatusBar1_Panel1"));
    m_panel1->setFrameShape(QFrame::StyledPanel);
    m_panel1->setFrameShadow(QFrame::Sunken);
    m_panel1->setMinimumWidth(twipsToPixelsX(1800));
    // Stays empty until Form_Load writes the user's initials into it after the login.
    m_panel2 = new QLabel(m_statusBar);
    m_panel2->setObjectName(QStringLiteral("StatusBar1_Panel2"));
    m_panel2->setFrameShape(QFrame::StyledPanel);
    m_panel2->setFrameShadow(QFrame::Sunken);
    m_panel2->setMinimumWidth(twipsToPixelsX(1800));
    m_statusBar->addWidget(m_panel1);
    // The stretch of 1 gives this panel all the spare width; the caption panel keeps to the width
    // it needs.
    m_statusBar->addWidget(m_panel2, 1);
    setStatusBar(m_statusBar);
}

void frmInquiryMenu::buildMenu() {
    // The menu bar and the status bar keep the system's colours, not the window's blue.
    QPalette barPal = menuBar()->palette();
    barPal.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    barPal.setColor(QPalette::Button, QApplication::palette().color(QPalette::Button));
    menuBar()->setPalette(barPal);
    menuBar()->setAutoFillBackground(true);
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Result Inquiry"));
    file->setObjectName(QStringLiteral("mnuFile"));
    // The menu and the action that stands for it in the menu bar are separate objects, so the name
    // is set on both and a lookup by name finds either.
    file->menuAction()->setObjectName(QStringLiteral("mnuFile"));

    // The ampersands give the four entries the access keys L, B, C and X; a new entry needs a
    // letter of its own.
    QAction* inquiry = file->addAction(QStringLiteral("&Laboratory Result Inquiry"));
    inquiry->setObjectName(QStringLiteral("mnuInquiry"));
    connect(inquiry, &QAction::triggered, this, &frmInquiryMenu::mnuInquiry_Click);

    QAction* logbook = file->addAction(QStringLiteral("Laboratory Log&book"));
    logbook->setObjectName(QStringLiteral("mnuLogbook"));
    connect(logbook, &QAction::triggered, this, &frmInquiryMenu::mnuLogbook_Click);

    QAction* crossmatch = file->addAction(QStringLiteral("&Crossmatch Logbook"));
    crossmatch->setObjectName(QStringLiteral("mnuCrossmatch"));
    connect(crossmatch, &QAction::triggered, this, &frmInquiryMenu::mnuCrossmatch_Click);

    file->addSeparator();
    QAction* exitProgram = file->addAction(QStringLiteral("E&xit Program"));
    exitProgram->setObjectName(QStringLiteral("mnuExit"));
    connect(exitProgram, &QAction::triggered, this, &frmInquiryMenu::mnuExit_Click);
}

// Panels count from 1; another number gives an empty string.
QString frmInquiryMenu::statusPanelText(int panel) const {
    if (panel == 1)
        return m_panel1->text();
    if (panel == 2)
        return m_panel2->text();
    return {};
}

// Giving up the login and finding another copy running are normal endings and give 0.
int frmInquiryMenu::exitCode(StartupResult result) {
    return result == StartupResult::Failed ? 1 : 0;
}

frmInquiryMenu::StartupResult frmInquiryMenu::Startup() {
    StartupResult result = StartupResult::Failed;
    // failureDescription runs a function without a return value, so the result comes out through
    // the captured variable. If Form_Load throws, the assignment never happens.
    const QString failure = failureDescription([&] { result = Form_Load(); });
    if (failure.isEmpty())
        return result;
    reportFailure(failure);
    return StartupResult::Failed;
}

frmInquiryMenu::StartupResult frmInquiryMenu::Form_Load() {
    ComponentRegistry& registry = ComponentRegistry::instance();
    AppStateData& app = AppState();

    // 1-4: the session component logs the user in; its dialog belongs to this window, which
    // exists but is not shown yet.
    app.CurrentUser = registry.createAs<ISessionUser>(progid::SessionUser);
    // clsCurrentUser compares this with the user's trimmed DeptCode and refuses the login if they
    // differ. It and the parent handle must be set before ShowMain.
    app.CurrentUser->setPasswordDeptCode(QStringLiteral("3"));
    app.CurrentUser->sethwndParentForm(nativeHandle(this));
    // Returns once the dialog has closed. A failure comes out as an exception, while a login given
    // up shows only in Connected(); an empty optional there counts as not logged in too.
    app.CurrentUser->ShowMain();

    // 5: no login, no program; nothing is said.
    if (app.CurrentUser->Connected() != std::optional<bool>(true))
        return StartupResult::NotLoggedIn;

    // 6: one copy per user; checked after the login, so a second copy asks for it first.
    if (!m_instance.acquire()) {
        MessageBoxService::show(QStringLiteral("Program already loaded!"),
                                QStringLiteral("Laboratory Module"), MsgIcon::Information,
                                MsgButtons::Ok);
        return StartupResult::AlreadyRunning;
    }

    // 7-8: configure the session's connection, each setting through its own read, and keep it.
    const auto sessionConnection = [&app] {
        // Asked for afresh on each use, so a null pointer is turned into a clear error before any
        // of the settings below is applied to it.
        std::shared_ptr<Connection> connection = app.CurrentUser->sqlconnection();
        if (!connection)
            throw ComponentError(
                QStringLiteral("%1 reported a login but handed out no database connection.")
                    .arg(progid::SessionUser));
        return connection;
    };
    sessionConnection()->setDefaultDatabase(QStringLiteral("LABORATORY"));
    sessionConnection()->setCommandTimeout(120);
    sessionConnection()->setCursorLocation(Connection::adUseClient);
    // clsCurrentUser hands out the same shared connection each time, so the settings just made are
    // on the one stored here.
    app.LabConnection = sessionConnection();

    // 9-10: the user's initials, then the window.
    m_panel2->setText(app.CurrentUser->Initial());
    // The window is already visible when the remaining steps run, so a failure in them is reported
    // over it.
    showMaximized();

    // 11: the hospital's identity, from the first row only; a null reads as "".
    {
        RecordSet rs =
            app.LabConnection->query(QStringLiteral("select * from Patient_Data..tbHospitalInfo"));
        // With no row the hospital fields keep their present values, empty at program start, and
        // start-up continues.
        if (!rs.atEnd()) {
            app.HospitalCompany = rs.field(u"Company");
            app.HospitalAddress = rs.field(u"address1");
            app.HospitalTitle = rs.field(u"Title");
            app.HospitalTinNo = rs.field(u"TinNo");
            app.MtsServerName = rs.field(u"mtsservername");
        }
        rs.close();
    }

    // 12: the in-house components, in this order.
    const auto patientSearch = registry.createAs<IPatientSearch>(progid::PatientSearch);
    app.CodeSearch = registry.createAs<ICodeSearch>(progid::CodeSearch);
    const auto labExams = registry.createAs<ILabExams>(progid::LabExams);
    const auto soverethMain = registry.createAs<ISoverethMain>(progid::SoverethMain);

    // 13: the code search component.
    app.CodeSearch->setMTS_Server(app.MtsServerName);
    // The server and company names used in this step and the next come from the hospital row, so
    // step 11 has to run first.
    app.CodeSearch->Initialize_Classes();
    app.CodeSearch->setCompanyName(app.HospitalCompany);
    app.CodeSearch->setSearchMode(true);
    app.CodeSearch->setConnection(app.LabConnection);

    // 14: the patient search component.
    patientSearch->InitConnection(app.LabConnection->ConnectionString(), app.MtsServerName);

    // 15: the local components go with this scope; CurrentUser, LabConnection and
    // CodeSearch stay.
    return StartupResult::Running;
}

// Qt does not support exceptions leaving a slot, so a menu action that can throw has to be run
// through here.
void frmInquiryMenu::guarded(const std::function<void()>& action) {
    const QString failure = failureDescription(action);
    if (!failure.isEmpty())
        reportFailure(failure);
}

void frmInquiryMenu::mnuInquiry_Click() {
    guarded([] { frmPatientResultInquiry::instance()->showModal(); });
}

void frmInquiryMenu::mnuLogbook_Click() {
    guarded([] {
        frmPatientResultInquiry* inquiry = frmPatientResultInquiry::instance();
        // Set before showModal, so the type is in place when the window opens; the crossmatch
        // entry does the same with "B".
        inquiry->setSearchType(QStringLiteral("A"));
        inquiry->showModal();
    });
}

void frmInquiryMenu::mnuCrossmatch_Click() {
    guarded([] {
        frmPatientResultInquiry* inquiry = frmPatientResultInquiry::instance();
        inquiry->setSearchType(QStringLiteral("B"));
        inquiry->showModal();
    });
}

void frmInquiryMenu::mnuExit_Click() {
    // Qt ends the event loop when the last window closes, unless quitOnLastWindowClosed has been
    // turned off, so no explicit quit is made.
    close();
}

} // namespace lab
