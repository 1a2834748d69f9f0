/*
 * Lets the user search for patients by one criterion, lists the matches and opens results, a
 * logbook report or the request form for the chosen row. The mode text m_SearchType steers it:
 * empty, "A" or "B" decides the list's columns, the stored procedure and what activating a row
 * does, so it has to be set before showModal rebuilds the controls. A search runs from
 * SearchPatients through LoadPatientList into the list model; a selected row then fills m_HospNum,
 * m_AdmissionNumber and m_PatientInfo for the screens that follow. Layout is kept in twips under
 * each control's name, which the splitter code reads and rewrites.
 */
#include "frmPatientResultInquiry.h"

#include "AppState.h"
#include "BusyCursor.h"
#include "ComponentRegistry.h"
#include "DbError.h"
#include "ImageList.h"
#include "MessageBox.h"
#include "Modal.h"
#include "PatientListModel.h"
#include "Platform.h"
#include "ReportRunner.h"
#include "frmDateEntry.h"
#include "frmRequestForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QValidator>
#include <cmath>

namespace lab {

namespace {

const QString kMessage = QStringLiteral("Message");
const QString kFillInCategory =
    QStringLiteral("Please fill in one of the Search Categories first!");

// Window size before it is maximized, in twips.
constexpr double kDesignWidth = 12180;
constexpr double kDesignHeight = 8910;

// Criterion boxes take what is pasted or dropped into them as they take typed text: upper
// case and without apostrophes. (Typed keys are already changed by the window's key
// handling; this covers text that never was a key press.)
class CriterionValidator final : public QValidator {
public:
    using QValidator::QValidator;
    // The text is split at the cursor so that the cursor can be put back after characters vanish:
    // "o'b" before the cursor becomes "OB", and the position goes from 3 to 2. Taking the new
    // position from the changed head also covers letters whose upper case is longer. The answer is
    // Acceptable for whatever comes in, so the box never refuses input and still emits
    // returnPressed.
    State validate(QString& input, int& pos) const override {
        QString head = input.left(pos);
        QString tail = input.mid(pos);
        head.remove(u'\'');
        tail.remove(u'\'');
        head = head.toUpper();
        tail = tail.toUpper();
        input = head + tail;
        pos = static_cast<int>(head.size());
        return Acceptable;
    }
};

// The rounded-rectangle shape drawn around the list legend.
class RoundedShape final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::WindowText), 1));
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen is centred on its path, so the rectangle is drawn half a pixel inside
        // the widget; on the edge itself, half of the line would be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// Turns a caught exception into text for the user. The two known error types supply their own
// description; what is left falls back to what(), decoded in the local 8-bit encoding.
QString describe(const std::exception& e) {
    if (const auto* db = dynamic_cast<const DbError*>(&e))
        return db->description();
    if (const auto* component = dynamic_cast<const ComponentError*>(&e))
        return component->description();
    return QString::fromLocal8Bit(e.what());
}

// Pixels (possibly fractional, as mouse positions are) to twips, through the one conversion.
double pixelsToTwipsXF(double pixels) {
    // Converting 1000 pixels and dividing afterwards keeps the fraction that a conversion of whole
    // pixels would lose. If 1000 pixels come to 15000 twips, 2.5 pixels give 37.5.
    return pixels * pixelsToTwipsX(1000) / 1000.0;
}

// A date the date entry dialog handed back (ISO 8601, possibly with a time of day) in the
// month/day/year form of the logbook parameters; empty when the text is no date.
QString logbookDate(const QString& text) {
    const QString t = text.trimmed();
    // The first ten characters are enough for yyyy-MM-dd, whatever time of day follows. Parsing
    // the whole text as a date and time is the second try, for text whose date part does not fit
    // in those ten.
    QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    if (!d.isValid()) {
        const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
        if (dt.isValid())
            d = dt.date();
    }
    // The slashes and leading zeros are fixed here rather than taken from the user's locale.
    // Callers test for the empty result instead of a separate error flag.
    return d.isValid() ? d.toString(QStringLiteral("MM/dd/yyyy")) : QString();
}

} // namespace

// One window serves the whole program. It is built on the first call, which must come after the
// QApplication exists, and it is not deleted here, so callers must not take ownership.
frmPatientResultInquiry* frmPatientResultInquiry::instance() {
    static frmPatientResultInquiry* window = new frmPatientResultInquiry();
    return window;
}

frmPatientResultInquiry::frmPatientResultInquiry() {
    setObjectName(QStringLiteral("frmPatientResultInquiry"));
    setWindowTitle(QStringLiteral("Patient's Result Inquiry"));
    resize(twipsToPixelsX(kDesignWidth), twipsToPixelsY(kDesignHeight));
    // The design geometry was laid out for a small 8-point sans serif; Liberation Sans has
    // its metrics (the platform's default font stands in where it is missing).
    QFont small(QStringLiteral("Liberation Sans"));
    small.setPointSizeF(8);
    // The font is set before loadForm because buildControls derives its bold and narrow fonts from
    // the window's font, and the children inherit it.
    setFont(small);
    loadForm();
}

// ---------------------------------------------------------------------------------------------
// Loading and layout

void frmPatientResultInquiry::loadForm() {
    // Everything the previous showing left behind goes; the fields stay.
    if (QWidget* focus = focusWidget())
        focus->clearFocus();
    // The pointers go first: the event filter looks at them while the old controls go.
    for (QLineEdit*& box : m_txtSearchCategory)
        box = nullptr;
    for (QRadioButton*& option : m_optPatientType)
        option = nullptr;
    m_cmdSearch = nullptr;
    m_pbLoading = nullptr;
    m_lvwLookUp = nullptr;
    m_imgSplitter = nullptr;
    m_picSplitter = nullptr;
    m_mnuPrint = nullptr;
    // The model is a child of the window but not a widget, so the search for child widgets below
    // does not find it. It is kept aside and deleted after the view that shows it.
    PatientListModel* oldModel = m_model;
    m_model = nullptr;
    // Direct children only: deleting a frame also deletes the controls inside it, so a recursive
    // list would hold pointers to widgets that are already gone. The popup menu is a direct child
    // too and goes with them.
    const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        delete child;
    delete oldModel;
    // These entries hold raw pointers to the widgets just deleted, so they must go before anything
    // is placed or resized again.
    m_placed.clear();
    m_SplitterMoving = false;

    // The order matters: SetUpListColumns works on the model and the view that buildControls
    // creates.
    buildControls();
    SetUpListColumns();
}

// Registers a control under its name and gives it its first geometry. The exact twips are stored
// beside the widget, so later layout steps start from them and not from rounded pixels. Positions
// are relative to the widget's parent, and a name used twice would replace the earlier entry.
QWidget* frmPatientResultInquiry::place(QWidget* widget, const QString& name, const QRectF& twips) {
    widget->setObjectName(name);
    m_placed.insert(name, Placed{widget, twips});
    widget->setGeometry(twipsToPixelsX(twips.left()), twipsToPixelsY(twips.top()),
                        twipsToPixelsX(twips.width()), twipsToPixelsY(twips.height()));
    return widget;
}

// Updates the stored rectangle and the widget together; changing only one of them would make the
// next splitter step start from a wrong position. An unknown name is ignored.
void frmPatientResultInquiry::setTwips(const QString& name, const QRectF& twips) {
    auto it = m_placed.find(name);
    if (it == m_placed.end())
        return;
    it->twips = twips;
    it->widget->setGeometry(twipsToPixelsX(twips.left()), twipsToPixelsY(twips.top()),
                            twipsToPixelsX(twips.width()), twipsToPixelsY(twips.height()));
}

// Reads the stored rectangle, not the widget's pixels. An unknown name yields the rectangle of a
// default-constructed entry and no error.
QRectF frmPatientResultInquiry::twipsGeometry(const QString& name) const {
    return m_placed.value(name).twips;
}

double frmPatientResultInquiry::windowWidthTwips() const {
    // This is the width of the window with its frame, not just of the client area, and the
    // splitter limits are reckoned from it.
    return pixelsToTwipsX(frameGeometry().width());
}

QLineEdit* frmPatientResultInquiry::searchBox(int index) const {
    // Index 0 is the last name, 1 the hospital number, 2 the admission number, 3 the charge slip
    // number and 4 the hidden OR number. Other indexes give null.
    return (index >= 0 && index < 5) ? m_txtSearchCategory[index] : nullptr;
}

// Creates each control under its parent, places it by name and connects it. It expects loadForm to
// have removed the previous set, since it overwrites the member pointers without looking at them.
// The names given here are the keys that SizeControls and the splitter methods use, so the two
// sides must change together.
void frmPatientResultInquiry::buildControls() {
    QFont bold = font();
    bold.setBold(true);

    // --- left pane: heading block ---
    auto* frame2 = new QFrame(this);
    frame2->setFrameShape(QFrame::StyledPanel);
    place(frame2, QStringLiteral("Frame2"), {60, 180, 3795, 495});
    auto* heading = new QLabel(QStringLiteral("Patient Searching"), frame2);
    heading->setFont(bold);
    heading->setAlignment(Qt::AlignCenter);
    place(heading, QStringLiteral("lblPatientSearching"), {60, 90, 3675, 315});

    // --- patient type block ---
    auto* frame3 = new QFrame(this);
    frame3->setFrameShape(QFrame::StyledPanel);
    place(frame3, QStringLiteral("Frame3"), {60, 600, 3795, 795});
    place(new QLabel(QStringLiteral("Patient Type"), frame3), QStringLiteral("lblPatientType"),
          {120, 60, 3555, 255});
    const QString typeCaptions[3] = {QStringLiteral("&In Patient"),
                                     QStringLiteral("&Regular Patient"),
                                     QStringLiteral("&Cash Patient")};
    const QRectF typeGeometry[3] = {
        {60, 360, 1020, 300}, {1110, 360, 1380, 300}, {2520, 360, 1245, 300}};
    // The three captions side by side are wider than the block in the window's own face; the
    // narrow face of the same family lets each show whole.
    QFont narrow = font();
    narrow.setFamilies({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow")});
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(typeCaptions[i], frame3);
        option->setFont(narrow);
        place(option, QStringLiteral("optPatientType_%1").arg(i), typeGeometry[i]);
        // The clicked signal comes from the user's action and not from setChecked, so preselecting
        // the first option below does not clear the boxes or raise the message in
        // patientTypeClicked.
        connect(option, &QRadioButton::clicked, this, [this, i] { patientTypeClicked(i); });
        m_optPatientType[i] = option;
    }
    m_optPatientType[0]->setChecked(true);

    // --- criteria, search button, progress bar and legend ---
    auto* picture1 = new QFrame(this);
    picture1->setFrameShape(QFrame::StyledPanel);
    place(picture1, QStringLiteral("Picture1"), {0, 1440, 3855, 6795});
    auto* category = new QLabel(QStringLiteral("Search Category"), picture1);
    category->setFont(bold);
    place(category, QStringLiteral("lblSearchCategory"), {120, 60, 3615, 285});

    // The index is the box's place in m_txtSearchCategory and part of its name, while the array
    // order is the order on screen. The top belongs to the label; the box sits 240 twips lower, so
    // a label at 420 has its box at 660.
    struct Criterion {
        int index;
        QString caption;
        double top;
    };
    // Screen order top to bottom; the OR number (index 4) is never shown.
    const Criterion criteria[5] = {{3, QStringLiteral("Charge Slip &Number:"), 420},
                                   {4, QStringLiteral("O&R Number"), 1080},
                                   {0, QStringLiteral(" &Lastname :"), 1080},
                                   {1, QStringLiteral("&Hospital Number :"), 1740},
                                   {2, QStringLiteral("&Admission Number :"), 2400}};
    for (const Criterion& c : criteria) {
        auto* label = new QLabel(c.caption, picture1);
        place(label, QStringLiteral("lblSearchCategory_%1").arg(c.index), {375, c.top, 3105, 240});
        auto* box = new QLineEdit(picture1);
        place(box, QStringLiteral("txtSearchCategory_%1").arg(c.index),
              {375, c.top + 240, 3105, 315});
        // The box is the validator's parent, so the two are deleted together.
        box->setValidator(new CriterionValidator(box));
        box->installEventFilter(this);
        // The buddy link makes the caption's mnemonic move the focus to the box. That counts as a
        // visit, so criterionFocused then empties the boxes.
        label->setBuddy(box);
        // Return forgets the previous patient's numbers even when the boxes are empty;
        // SearchPatients itself clears them only once it has found a filled box.
        connect(box, &QLineEdit::returnPressed, this, [this] {
            m_HospNum.clear();
            m_AdmissionNumber.clear();
            SearchPatients();
        });
        m_txtSearchCategory[c.index] = box;
        // The hidden box is still created, because the loops over the five boxes and the search
        // use each pointer without a null check.
        if (c.index == 4) {
            label->hide();
            box->hide();
        }
    }

    m_cmdSearch = new QPushButton(QStringLiteral("&Search"), picture1);
    m_cmdSearch->setAutoDefault(false);
    m_cmdSearch->setDefault(false);
    place(m_cmdSearch, QStringLiteral("cmdSearch"), {375, 3120, 1455, 435});
    connect(m_cmdSearch, &QPushButton::clicked, this, [this] { SearchPatients(); });

    m_pbLoading = new QProgressBar(picture1);
    // A range of 0 to 0 would turn the bar into Qt's moving busy indicator, so the maximum is at
    // least 1 even before a search.
    m_pbLoading->setRange(0, 1);
    m_pbLoading->setValue(0);
    m_pbLoading->setTextVisible(false);
    m_pbLoading->hide();
    place(m_pbLoading, QStringLiteral("pbLoading"), {375, 3660, 3105, 255});

    // The shape is created before the legend's labels and so lies beneath them; siblings made
    // later are stacked on top.
    place(new RoundedShape(picture1), QStringLiteral("fraLegend"), {375, 4080, 3105, 1575});
    auto* legend = new QLabel(QStringLiteral("LEGEND :"), picture1);
    legend->setFont(bold);
    place(legend, QStringLiteral("lblLegend"), {495, 4170, 2400, 255});
    const struct {
        ImageList1::Key key;
        QString text;
    } legendLines[3] = {{ImageList1::Key::In, QStringLiteral("In-Patient")},
                        {ImageList1::Key::Out, QStringLiteral("Out-Patient")},
                        {ImageList1::Key::Cash, QStringLiteral("Cash Patient")}};
    for (int i = 0; i < 3; ++i) {
        // The three lines start at 4530, 4890 and 5250. The last text ends at 5505, inside the
        // shape, whose lower edge is at 4080 + 1575 = 5655.
        const double top = 4530 + 360.0 * i;
        auto* dot = new QLabel(picture1);
        dot->setPixmap(ImageList1::pixmap(legendLines[i].key));
        place(dot, QStringLiteral("imgLegend_%1").arg(i), {615, top, 240, 240});
        place(new QLabel(legendLines[i].text, picture1), QStringLiteral("lblLegend_%1").arg(i),
              {915, top, 2400, 255});
    }

    // --- right pane: the patient list ---
    auto* frame5 = new QFrame(this);
    frame5->setFrameShape(QFrame::StyledPanel);
    place(frame5, QStringLiteral("Frame5"), {3960, 180, 7995, 8055});
    // The model belongs to the window and not to Frame5, which is why loadForm has to delete it
    // separately.
    m_model = new PatientListModel(this);
    m_lvwLookUp = new QTreeView(frame5);
    m_lvwLookUp->setModel(m_model);
    m_lvwLookUp->setRootIsDecorated(false);
    m_lvwLookUp->setItemsExpandable(false);
    m_lvwLookUp->setExpandsOnDoubleClick(false);
    m_lvwLookUp->setUniformRowHeights(true); // a million rows: no per-row height queries
    m_lvwLookUp->setAllColumnsShowFocus(true);
    m_lvwLookUp->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvwLookUp->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lvwLookUp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvwLookUp->setIconSize(QSize(16, 16));
    m_lvwLookUp->setSortingEnabled(false); // header clicks are handled here (columnClicked)
    // Without clickable sections the header would emit no sectionClicked, and columnClicked would
    // never run.
    m_lvwLookUp->header()->setSectionsClickable(true);
    // The sort direction is shown by the images that columnClicked sets on the model, so Qt's own
    // indicator stays off.
    m_lvwLookUp->header()->setSortIndicatorShown(false);
    m_lvwLookUp->header()->setStretchLastSection(false);
    m_lvwLookUp->header()->setSectionsMovable(false);
    place(m_lvwLookUp, QStringLiteral("lvwLookUp"), {60, 180, 7815, 7815});
    // Keys reach the view itself while mouse events reach its viewport, so the filter goes on
    // both.
    m_lvwLookUp->installEventFilter(this);
    m_lvwLookUp->viewport()->installEventFilter(this);
    connect(m_lvwLookUp->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { columnClicked(section); });

    // --- splitter: an invisible handle, and the grey bar shown while dragging ---
    m_imgSplitter = new QWidget(this);
    m_imgSplitter->setCursor(Qt::SizeHorCursor);
    place(m_imgSplitter, QStringLiteral("imgSplitter"), {3900, 240, 90, 8025});
    m_imgSplitter->installEventFilter(this);
    // The handle overlaps the right pane: it ends at 3900 + 90 = 3990, while Frame5 starts at
    // 3960. Keeping it on top makes its full width available to the mouse.
    m_imgSplitter->raise();
    m_picSplitter = new QWidget(this);
    // A plain child widget lets its parent's background show through; filling it is what makes the
    // grey palette colour visible.
    m_picSplitter->setAutoFillBackground(true);
    QPalette grey = m_picSplitter->palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    m_picSplitter->setPalette(grey);
    place(m_picSplitter, QStringLiteral("picSplitter"), {3900, 240, 45, 8005});
    m_picSplitter->hide();

    // --- popup menu of the logbook mode ---
    m_mnuPrint = new QMenu(QStringLiteral("&Print"), this);
    m_mnuPrint->setObjectName(QStringLiteral("mnuPrint"));
    QAction* requestForm = m_mnuPrint->addAction(QStringLiteral("&Request Form"));
    // showPrintMenu finds the action by this name, so both places must use the same text.
    requestForm->setObjectName(QStringLiteral("mnuRequestForm"));

    // Tab order: charge slip number, Search, last name, list, hospital number, admission
    // number, patient type.
    QWidget::setTabOrder(m_txtSearchCategory[3], m_cmdSearch);
    // Each call puts its second widget directly after its first, so the calls form a chain and
    // must stay in this order.
    QWidget::setTabOrder(m_cmdSearch, m_txtSearchCategory[0]);
    QWidget::setTabOrder(m_txtSearchCategory[0], m_lvwLookUp);
    QWidget::setTabOrder(m_lvwLookUp, m_txtSearchCategory[1]);
    QWidget::setTabOrder(m_txtSearchCategory[1], m_txtSearchCategory[2]);
    QWidget::setTabOrder(m_txtSearchCategory[2], m_optPatientType[0]);
    QWidget::setTabOrder(m_optPatientType[0], m_optPatientType[1]);
    QWidget::setTabOrder(m_optPatientType[1], m_optPatientType[2]);
    m_txtSearchCategory[3]->setFocus(Qt::OtherFocusReason);
    // Focus set on a window that is not yet visible can be lost, so showEvent sets it once more
    // for this load.
    m_focusOnShow = true;
}

// Builds the columns for the current mode. Positions are a contract: cells 0 and 1 are read as
// admission and hospital number, and PrintCrossmatchLogbook reads the extra column of mode "B" as
// cell 5. LoadPatientList must fill the columns in the same order.
void frmPatientResultInquiry::SetUpListColumns() {
    QStringList headers{QStringLiteral("Adm. #"), QStringLiteral("Hosp. #"),
                        QStringLiteral("Last Name"), QStringLiteral("First Name"),
                        QStringLiteral("Middle Name")};
    QList<double> widths{1100, 1100, 1800, 1800, 1800};
    if (m_SearchType == QLatin1String("B")) {
        headers << QStringLiteral("RequestNum");
        widths << 1800;
    }
    // The headers come before the widths because a width can only be given to a column that
    // exists. Both lists must have the same length.
    m_model->setHeaders(headers);
    // Before any header click: first column, ascending, no header images; so the first
    // click sorts descending.
    m_model->setSortSettings(0, Qt::AscendingOrder);
    for (int i = 0; i < widths.size(); ++i)
        m_lvwLookUp->setColumnWidth(i, twipsToPixelsX(widths.at(i)));
    // The list stays disabled until a search finds something. activateRow uses this state to tell
    // the user on a double-click that there are no records.
    m_lvwLookUp->setEnabled(false);
}

void frmPatientResultInquiry::showModal() {
    // Each showing starts from fresh controls, so the columns follow the m_SearchType that is set
    // at this moment.
    loadForm();
    openMaximized(this);
    Modal::exec(this);
}

// ---------------------------------------------------------------------------------------------
// Splitter and SizeControls

void frmPatientResultInquiry::splitterPressed() {
    const QRectF img = twipsGeometry(QStringLiteral("imgSplitter"));
    // The division is done in whole twips, so the fraction is dropped: the 90-twip handle gives a
    // bar of 45, and a width of 91 would give the same.
    const double width = static_cast<double>(static_cast<long>(std::lround(img.width())) / 2);
    // The bar is put back on the handle at each press, so that a drag starts where the panes now
    // meet and not where the last drag ended.
    setTwips(QStringLiteral("picSplitter"),
             QRectF(img.left(), img.top(), width, img.height() - 20));
    m_picSplitter->show();
    m_picSplitter->raise();
    m_SplitterMoving = true;
}

void frmPatientResultInquiry::splitterMoved(double xWithinHandlePixels) {
    if (!m_SplitterMoving)
        return;
    // The handle stays put during the drag, so its left edge plus the pointer's offset within it
    // gives the position in the window. With the handle at 3900 and an offset of 1500 twips, the
    // bar goes to 5400.
    const QRectF img = twipsGeometry(QStringLiteral("imgSplitter"));
    // Mouse positions come in whole twips, as they would from whole pixels.
    const double p = img.left() + std::round(pixelsToTwipsXF(xWithinHandlePixels));
    // The bar keeps 500 twips from either side: in a window 12180 wide, a position of 11900
    // becomes 11680. SizeControls applies the stricter limit of 750 on release, so the panes can
    // settle a little away from the bar.
    const double width = windowWidthTwips();
    double left = p;
    if (p < 500)
        left = 500;
    else if (p > width - 500)
        left = width - 500;
    QRectF bar = twipsGeometry(QStringLiteral("picSplitter"));
    bar.moveLeft(left);
    setTwips(QStringLiteral("picSplitter"), bar);
}

void frmPatientResultInquiry::splitterReleased() {
    // A release without a preceding press leaves the layout alone.
    if (!m_SplitterMoving)
        return;
    // SizeControls takes its argument by reference and may move it into range, so it needs a
    // variable here; the adjusted value is not used afterwards.
    float x = static_cast<float>(twipsGeometry(QStringLiteral("picSplitter")).left());
    SizeControls(x);
    m_picSplitter->hide();
    m_SplitterMoving = false;
}

// Lays out both panes around the dividing position X, given in twips, and writes the limited value
// back to the caller. With X = 5000 in a window of 12180, Frame2 becomes 4940 wide and the
// criterion boxes it touches 4250; Frame5 starts at 5080 with a width of 12180 - 5240 = 6940, and
// the list gets 6790. Tops and heights do not change.
void frmPatientResultInquiry::SizeControls(float& X) {
    const float width = static_cast<float>(windowWidthTwips());
    if (X < 750)
        X = 750;
    // The upper limit is applied last and wins in a narrow window: at a width of 600, X first
    // becomes 750 and then -150, which is why the widths below need a floor.
    if (X > width - 750)
        X = width - 750;
    // A window narrower than 1500 twips would ask for negative widths: they stop at zero.
    const auto nonNegative = [](float v) { return v < 0 ? 0.0f : v; };
    // Both helpers read the stored rectangle, change one value and write it back, so the other
    // three keep their exact twips.
    const auto setWidth = [this](const QString& name, float w) {
        QRectF r = twipsGeometry(name);
        r.setWidth(w);
        setTwips(name, r);
    };
    const auto setLeft = [this](const QString& name, float left) {
        QRectF r = twipsGeometry(name);
        r.moveLeft(left);
        setTwips(name, r);
    };
    setWidth(QStringLiteral("Frame2"), nonNegative(X - 60));
    setWidth(QStringLiteral("Frame3"), nonNegative(X - 60));
    setWidth(QStringLiteral("fraLegend"), nonNegative(X - 750));
    for (int i = 0; i < 3; ++i)
        setWidth(QStringLiteral("txtSearchCategory_%1").arg(i), nonNegative(X - 750));
    setWidth(QStringLiteral("Picture1"), nonNegative(X));
    setLeft(QStringLiteral("imgSplitter"), X);
    setLeft(QStringLiteral("Frame5"), X + 80);
    // The width is read back after it was stored, so a Picture1 that stopped at zero counts as
    // zero here and not as the negative X. Frame5 hands its stored width on to the list in the
    // same way.
    const float picture1 = static_cast<float>(twipsGeometry(QStringLiteral("Picture1")).width());
    setWidth(QStringLiteral("Frame5"), nonNegative(width - (picture1 + 240)));
    const float frame5 = static_cast<float>(twipsGeometry(QStringLiteral("Frame5")).width());
    setWidth(QStringLiteral("lvwLookUp"), nonNegative(frame5 - 150));
}

// ---------------------------------------------------------------------------------------------
// Events

void frmPatientResultInquiry::showEvent(QShowEvent* event) {
    // The window sees every key before the focused control (see handleWindowKey).
    if (!m_appFilterInstalled) {
        // From here on, each event of the application passes through eventFilter until hideEvent
        // removes the filter. The flag keeps the two calls paired.
        qApp->installEventFilter(this);
        m_appFilterInstalled = true;
    }
    QWidget::showEvent(event);
    // A fresh load opens with the focus in the charge slip number box.
    if (m_focusOnShow) {
        // The flag is dropped after one use, so showing the window again without a reload leaves
        // the focus where it was.
        m_focusOnShow = false;
        m_txtSearchCategory[3]->setFocus(Qt::OtherFocusReason);
    }
}

void frmPatientResultInquiry::hideEvent(QHideEvent* event) {
    // Once hidden, the window must not go on handling the application's keys, so the filter is
    // taken off before the base class runs.
    if (m_appFilterInstalled) {
        qApp->removeEventFilter(this);
        m_appFilterInstalled = false;
    }
    QWidget::hideEvent(event);
}

// Escape and the window's close button both end up here. No is the default answer, and anything
// but Yes keeps the window open with its mode and list unchanged.
void frmPatientResultInquiry::closeEvent(QCloseEvent* event) {
    const MsgResult answer =
        MessageBoxService::show(QStringLiteral("Are you sure you want to exit?"), kMessage,
                                MsgIcon::Question, MsgButtons::YesNo, MsgResult::No);
    if (answer != MsgResult::Yes) {
        event->ignore();
        return;
    }
    // The mode is dropped only after the user has confirmed. The next showing is therefore a plain
    // result inquiry unless the caller sets a mode again.
    m_SearchType.clear();
    event->accept();
}

// Returns true when the key has been dealt with and must not travel on. A typed "a" is swallowed
// and sent again as "A"; the new event passes through the same filter, is found unchanged and is
// let through, so the repetition ends after one round.
bool frmPatientResultInquiry::handleWindowKey(QWidget* receiver, QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    const QString text = event->text();
    // Keys without text, such as arrows and function keys, go on untouched. Control characters
    // have no upper case and so also pass the comparison below unchanged.
    if (text.isEmpty())
        return false;
    QString changed = text;
    changed.remove(u'\'');
    if (changed.isEmpty())
        return true; // an apostrophe never reaches a control
    changed = changed.toUpper();
    if (changed == text)
        return false;
    // The replacement keeps the key code, modifiers and repeat data, so the control sees the same
    // key press with only its text changed.
    QKeyEvent upper(event->type(), event->key(), event->modifiers(), changed, event->isAutoRepeat(),
                    event->count());
    QCoreApplication::sendEvent(receiver, &upper);
    return true;
}

// Serves two registrations: one on the whole application while the window is visible, and one on
// single controls. The same event can therefore arrive twice for one control, so a second pass
// must do no harm: by then text is in upper case, and empty boxes are merely emptied again.
bool frmPatientResultInquiry::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();

    // The application filter also sees events for objects that are not widgets, so the type is
    // checked before the cast.
    if (type == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Keys for other windows are left alone. isAncestorOf does not cross window borders, so
        // message boxes and the popup menu keep their own key handling even if they are children
        // of this window.
        if (widget == this || isAncestorOf(widget)) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (watched != m_lvwLookUp || key->key() != Qt::Key_Escape) {
                if (handleWindowKey(widget, key))
                    return true;
            }
            if (watched == m_lvwLookUp &&
                (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
                // Return acts on the selected row without a word when there is none; the flag
                // reserves the message about missing records for double-clicks.
                activateRow(false);
                return true;
            }
            if (watched == m_lvwLookUp && key->key() == Qt::Key_Escape) {
                close();
                return true;
            }
        }
        return false;
    }

    if (type == QEvent::FocusIn) {
        for (QLineEdit* box : m_txtSearchCategory) {
            if (box && watched == box) {
                const auto reason = static_cast<QFocusEvent*>(event)->reason();
                // Coming back from another window (a message box, the result viewer) is no
                // new visit to the box.
                if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                    criterionFocused();
                break;
            }
        }
        return false;
    }

    if (m_lvwLookUp && watched == m_lvwLookUp->viewport()) {
        if (type == QEvent::MouseButtonDblClick) {
            // The row under the pointer is the one meant, as its first press selected it.
            if (m_lvwLookUp->isEnabled()) {
                // Filters run before a disabled widget discards its mouse events, so a
                // double-click on a disabled list still gets here. A double-click below the last
                // row finds no index and leaves the selection as it is; activateRow then acts on
                // the row already selected.
                const QModelIndex index =
                    m_lvwLookUp->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
                if (index.isValid())
                    m_lvwLookUp->setCurrentIndex(index);
            }
            activateRow(true);
            // The event stops here, so the view does not add its own double-click handling.
            return true;
        }
        if (type == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The menu belongs to mode "A". A right press selects the row under the pointer first,
            // because OpenRequestForm works on the selection and not on the mouse position.
            if (mouse->button() == Qt::RightButton && m_SearchType == QLatin1String("A")) {
                if (m_lvwLookUp->isEnabled()) {
                    const QModelIndex index = m_lvwLookUp->indexAt(mouse->position().toPoint());
                    if (index.isValid())
                        m_lvwLookUp->setCurrentIndex(index);
                }
                showPrintMenu(mouse->globalPosition().toPoint());
                return true;
            }
        }
        return false;
    }

    if (m_imgSplitter && watched == m_imgSplitter) {
        // Qt sends the moves and the release to the widget that received the press, so the drag
        // goes on when the pointer leaves the narrow handle. The position is relative to the
        // handle, as splitterMoved expects.
        switch (type) {
        case QEvent::MouseButtonPress:
            splitterPressed();
            return true;
        case QEvent::MouseMove:
            splitterMoved(static_cast<QMouseEvent*>(event)->position().x());
            return true;
        case QEvent::MouseButtonRelease:
            splitterReleased();
            return true;
        default:
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Search panel

void frmPatientResultInquiry::criterionFocused() {
    // At most one category holds text: moving to another box discards what was typed.
    for (QLineEdit* box : m_txtSearchCategory)
        box->clear();
}

// Switching the patient type starts over: numbers, criteria and rows all go, so that no row of the
// former type can still be opened. The index is the option's position, 0 to 2; the value 3 is set
// only by a search on a charge slip number.
void frmPatientResultInquiry::patientTypeClicked(int index) {
    m_AdmissionNumber.clear();
    m_HospNum.clear();
    // This value lasts until the next search, where LoadPatientList works it out again from the
    // box and the options.
    m_PatientType = static_cast<std::int16_t>(index);
    for (QLineEdit* box : m_txtSearchCategory)
        box->clear();
    m_model->clearRows(); // the enabled flag stays as it is
    MessageBoxService::show(kFillInCategory, kMessage, MsgIcon::Exclamation);
    m_txtSearchCategory[0]->setFocus(Qt::OtherFocusReason);
    // In mode "A" this second call overrides the first, so the focus ends in the charge slip
    // number box.
    if (m_SearchType == QLatin1String("A"))
        m_txtSearchCategory[3]->setFocus(Qt::OtherFocusReason);
}

// Checks that there is something to search for and passes the five boxes on in index order. With
// nothing filled in it shows the message, moves the focus to the mode's main box and leaves the
// list and the remembered numbers alone.
void frmPatientResultInquiry::SearchPatients() {
    bool filled = false;
    for (QLineEdit* box : m_txtSearchCategory) {
        // A box holding nothing but spaces passes this test but is trimmed before the call, so the
        // procedure receives empty text for it.
        if (!box->text().isEmpty()) { // blanks count as filled
            filled = true;
            break;
        }
    }
    if (!filled) {
        MessageBoxService::show(kFillInCategory, kMessage, MsgIcon::Exclamation);
        (m_SearchType == QLatin1String("A") ? m_txtSearchCategory[3] : m_txtSearchCategory[0])
            ->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_AdmissionNumber.clear();
    m_HospNum.clear();
    LoadPatientList(m_txtSearchCategory[0]->text().trimmed(),
                    m_txtSearchCategory[1]->text().trimmed(),
                    m_txtSearchCategory[2]->text().trimmed(), m_txtSearchCategory[3]->text(),
                    m_txtSearchCategory[4]->text());
}

// ---------------------------------------------------------------------------------------------
// Patient list

void frmPatientResultInquiry::LoadPatientList(const QString& LastName,
                                              const QString& HospitalNumber, const QString& AdmNum,
                                              const QString& CSNumber, const QString& ORNumber) {
    // The busy cursor is put back by finish below, which each way out calls, so that message boxes
    // appear with the normal pointer.
    BusyCursor busy;
    m_pbLoading->setValue(0);
    m_pbLoading->show();
    m_lvwLookUp->setEnabled(true);

    // A charge slip number outranks the options: with text in that box the type is 3, whichever
    // option is checked. The test looks at the box itself and not at the CSNumber argument.
    if (!m_txtSearchCategory[3]->text().isEmpty())
        m_PatientType = 3;
    else if (m_optPatientType[0]->isChecked())
        m_PatientType = 0;
    else if (m_optPatientType[1]->isChecked())
        m_PatientType = 1;
    else
        m_PatientType = 2;

    const QString lastName = LastName.trimmed();
    const QString hospNum = HospitalNumber.trimmed();
    const QString admNum = AdmNum.trimmed();
    const QString csNumber = CSNumber.trimmed();
    const QString orNumber = ORNumber.trimmed();
    const QString patientType = QString::number(m_PatientType);
    QString procedure;
    QStringList parameters;
    // The parameters go by position and the procedures differ in their order: the logbook one
    // starts with the charge slip number and is the only one to receive the OR number. Swapping
    // entries would search the wrong field without any error here.
    if (m_SearchType == QLatin1String("A")) {
        procedure = QStringLiteral("Laboratory..sp_LabLoadPatients_Logbook");
        parameters = {csNumber, orNumber, lastName, hospNum, admNum, patientType};
    } else if (m_SearchType == QLatin1String("B")) {
        procedure = QStringLiteral("Laboratory..sp_LabLoadPatients_WithCrossmatch");
        parameters = {lastName, hospNum, admNum, patientType, csNumber};
    } else {
        procedure = QStringLiteral("Laboratory..sp_LabLoadPatients_WithExam2");
        parameters = {lastName, hospNum, admNum, patientType, csNumber};
    }

    // Shared clean-up for success and failure. It runs before a message box is shown, so the box
    // does not appear over a leftover progress bar.
    const auto finish = [this, &busy] {
        busy.restore();
        m_pbLoading->setValue(0);
        m_pbLoading->hide();
    };

    RecordSet result;
    try {
        // The local shared pointer keeps the connection alive for the length of the call. A
        // missing connection is thrown as a DbError, so it takes the same path to the user as a
        // failed query.
        const std::shared_ptr<Connection> connection = AppState().LabConnection;
        if (!connection)
            throw DbError(QStringLiteral("The program is not connected to the database."));
        result = connection->callProcedure(procedure, parameters);
    } catch (const std::exception& e) {
        // The list keeps its previous rows; it stays usable only if it has any.
        finish();
        m_lvwLookUp->setEnabled(m_model->rowCount() > 0);
        MessageBoxService::show(describe(e), applicationTitle(), MsgIcon::None, MsgButtons::Ok);
        return;
    }

    const int count = result.RecordCount();
    // The bar needs a maximum of at least 1: an empty result gives 1, and 250 records give 250.
    m_pbLoading->setMaximum(count < 1 ? 1 : count);
    if (count == 0) {
        m_model->clearRows();
        m_lvwLookUp->setEnabled(false);
    } else {
        m_lvwLookUp->setEnabled(true);
        // The entries follow the headers set in SetUpListColumns. The first two also decide each
        // row's icon in the model, so they must stay the admission and hospital numbers.
        std::vector<int> columns{result.fieldIndex(u"Adm. #"), result.fieldIndex(u"Hosp. #"),
                                 result.fieldIndex(u"Last Name"), result.fieldIndex(u"First Name"),
                                 result.fieldIndex(u"Middle Name")};
        if (m_SearchType == QLatin1String("B"))
            columns.push_back(result.fieldIndex(u"RequestNum"));

        // The bar advances with the rows, but is repainted at a human rate only; user input
        // waits until the list is complete.
        QElapsedTimer painted;
        painted.start();
        const auto progress = [this, &painted](int rowsDone) {
            // With 10000 rows the model reports at 2048, 4096, 6144, 8192 and 10000, but reports
            // that come within 30 ms of the last repaint are skipped.
            if (painted.elapsed() < 30)
                return;
            m_pbLoading->setValue(rowsDone);
            // Keys and clicks remain queued while the bar repaints, so a second search cannot
            // start in the middle of this fill.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            painted.restart();
        };
        try {
            m_model->load(result, columns, progress, 2048);
        } catch (const std::exception& e) {
            // A fill that broke off may have left the list incomplete, so it is emptied; after a
            // failed query the old rows can stay because the model was not touched.
            m_model->clearRows();
            finish();
            m_lvwLookUp->setEnabled(false);
            MessageBoxService::show(describe(e), applicationTitle(), MsgIcon::None, MsgButtons::Ok);
            return;
        }
        // The last progress report can fall inside the 30 ms pause, so the bar is filled
        // explicitly.
        m_pbLoading->setValue(m_pbLoading->maximum());
        // The first row in display order becomes current and selected, and the list takes the
        // focus, so Return can open it at once.
        m_lvwLookUp->setCurrentIndex(m_model->index(0, 0));
        m_lvwLookUp->setFocus(Qt::OtherFocusReason);
    }
    result.close();
    finish();
}

// The direction flips on each click, whichever column is clicked: a first click on one column
// sorts descending, and a next click on a different column sorts that one ascending.
void frmPatientResultInquiry::columnClicked(int section) {
    const Qt::SortOrder order =
        m_model->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    for (int i = 0; i < m_model->columnCount(); ++i)
        m_model->setHeaderImage(i, i != section                  ? ImageList1::Key::Blank
                                   : order == Qt::AscendingOrder ? ImageList1::Key::ArrowUp
                                                                 : ImageList1::Key::ArrowDown);
    // The model also keeps this order for the next click and the next fill, since the direction is
    // read from it at the top.
    m_model->sort(section, order);
    // The current row can land far from the visible part in the new order, so the view follows it.
    if (m_lvwLookUp->currentIndex().isValid())
        m_lvwLookUp->scrollTo(m_lvwLookUp->currentIndex());
}

// Gives the display row of the selection, or -1 without one. The number suits the model's cellText
// but loses its meaning once the list is sorted or filled again.
int frmPatientResultInquiry::selectedRow() const {
    const QModelIndexList rows = m_lvwLookUp->selectionModel()->selectedRows(0);
    return rows.isEmpty() ? -1 : rows.first().row();
}

void frmPatientResultInquiry::activateRow(bool byDoubleClick) {
    if (byDoubleClick && !m_lvwLookUp->isEnabled()) {
        MessageBoxService::show(QStringLiteral("No records found!\r\nSorry you can't proceed!"),
                                applicationTitle(), MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    const int row = selectedRow();
    if (row < 0)
        return; // rows but none selected: nothing to act on
    // An empty mode opens the results and "B" prints the crossmatch logbook; any other mode prints
    // the patient's logbook, for which only the hospital number is needed.
    if (m_SearchType.isEmpty())
        OpenPatientResults(row);
    else if (m_SearchType == QLatin1String("B"))
        PrintCrossmatchLogbook(row);
    else
        PrintPatientLogbook(m_model->cellText(row, 1));
}

// ---------------------------------------------------------------------------------------------
// Results and patient information

void frmPatientResultInquiry::OpenPatientResults(int row) {
    // Remembers the chosen patient, loads the details and hands over to the result viewer.
    // Failures from any step meet in the one handler below, which restores the pointer, releases
    // the viewer and reports the text.
    BusyCursor busy;
    try {
        m_ResultViewer =
            ComponentRegistry::instance().createAs<IResultViewer>(progid::ResultViewer);
        // Both numbers are stored before LoadPatientInfo, which takes the admission number from
        // the member and not from an argument.
        m_HospNum = m_model->cellText(row, 1);
        m_AdmissionNumber = m_model->cellText(row, 0);
        LoadPatientInfo();
        // Reached only if the details were loaded without an exception.
        m_Valid = true;
        // In this mode the work ends with the patient's numbers and details in the members, and
        // the viewer is released without being shown.
        if (m_ExamMode) {
            busy.restore();
            m_ResultViewer.reset();
            return;
        }
        const std::shared_ptr<ISessionUser> user = AppState().CurrentUser;
        if (!user)
            throw ComponentError(QStringLiteral("No user is logged in."));
        // The viewer receives its patient, user and charge slip number before Show_Results, and
        // the pointer is restored first so that the viewer does not open under a busy cursor.
        m_ResultViewer->setIdNumber(m_AdmissionNumber);
        m_ResultViewer->setUserId(user->EmployeeCode());
        m_ResultViewer->setCSNumber(m_txtSearchCategory[3]->text());
        m_ResultViewer->setViewMode(QStringLiteral("0"));
        busy.restore();
        m_ResultViewer->Show_Results();
        m_ResultViewer.reset();
    } catch (const std::exception& e) {
        busy.restore();
        m_ResultViewer.reset();
        reportFailure(describe(e));
    }
}

// Reads the details for m_AdmissionNumber into m_PatientInfo. It reports nothing itself:
// connection, query and field errors are thrown to the caller, which must catch them.
void frmPatientResultInquiry::LoadPatientInfo() {
    const std::shared_ptr<Connection> connection = AppState().LabConnection;
    if (!connection)
        throw DbError(QStringLiteral("The program is not connected to the database."));
    // The request-form mode reads the details the request form shows.
    const QString procedure = m_SearchType == QLatin1String("A")
                                  ? QStringLiteral("Lab_Get_PatientInfo_RequestForm")
                                  : QStringLiteral("Lab_Get_PatientInfo");
    RecordSet result = connection->callProcedure(procedure, {m_AdmissionNumber});
    PatientInfoRecord info; // no row: the previous patient's details do not linger
    if (result.RecordCount() > 0) {
        // If several rows come back, the first one is used.
        result.moveFirst();
        // Every field is read before any is stored, so a missing column changes nothing.
        info.PatientName = result.field(u"PatientName");
        info.Sex = result.field(u"Sex");
        info.Age = result.field(u"Age");
        info.CivilStatus = result.field(u"CivilStatus");
        info.RoomID = result.field(u"RoomID");
        info.RoomClass = result.field(u"RoomClass");
        info.HouseStreet = result.field(u"HouseStreet");
        info.Barangay = result.field(u"Barangay");
        info.ZipCode = result.field(u"ZipCode");
        info.Province = result.field(u"Province");
        info.Physician = result.field(u"Physician");
        info.RefNum = result.field(u"RefNum");
        info.ORNum = result.field(u"ORNum");
    }
    result.close();
    // The record is replaced as a whole in the last step, so an exception on the way leaves the
    // previous details complete and not half overwritten.
    m_PatientInfo = info;
}

// ---------------------------------------------------------------------------------------------
// Logbooks

void frmPatientResultInquiry::PrintCrossmatchLogbook(int row) {
    try {
        // The values go to the report in this order: the request number from cell 5, a column
        // present in mode "B" only, and then the hospital's address. The per-patient logbook puts
        // the address first, so the two lists are not interchangeable.
        const QStringList values{m_model->cellText(row, 5), AppState().HospitalAddress};
        PrepareReport(programFile(QStringLiteral("Lab_LogbookCrossmatch.RPT")),
                      QStringLiteral("LABORATORY"), values);
        OutputReport(false, QStringLiteral("LRA Logbook"), false);
    } catch (const std::exception& e) {
        reportFailure(describe(e));
    }
}

void frmPatientResultInquiry::PrintPatientLogbook(const QString& hospitalNumber) {
    try {
        // The date dialog returns its answer through AppState: the word "CANCEL" in the from date
        // means that the user gave up, and the method ends without a message. The title is set on
        // each use, before the dialog is shown.
        frmDateEntry* dates = frmDateEntry::instance();
        dates->lblTitle()->setText(QStringLiteral("LRA Logbook"));
        dates->showModal();
        if (AppState().EntryDateFrom == QLatin1String("CANCEL"))
            return;
        const QString from = logbookDate(AppState().EntryDateFrom);
        const QString to = logbookDate(AppState().EntryDateTo);
        // One unreadable date is enough to stop the report. The message quotes the dialog's raw
        // texts, because the converted value is empty for the date that failed.
        if (from.isEmpty() || to.isEmpty()) {
            reportFailure(QStringLiteral("The period \"%1\" to \"%2\" is not a pair of dates.")
                              .arg(AppState().EntryDateFrom, AppState().EntryDateTo));
            return;
        }
        const QStringList values{AppState().HospitalAddress, hospitalNumber, from, to};
        PrepareReport(programFile(QStringLiteral("LRA_Logbook_PerPatient.RPT")),
                      QStringLiteral("LABORATORY"), values);
        OutputReport(false, QStringLiteral("LRA Logbook"), false);
    } catch (const std::exception& e) {
        reportFailure(describe(e));
    }
}

// ---------------------------------------------------------------------------------------------
// Popup menu and request form

void frmPatientResultInquiry::showPrintMenu(const QPoint& globalPos) {
    // Shows the menu and only notes whether its action was picked; dismissing it leaves chosen
    // false and nothing further happens.
    QAction* requestForm = m_mnuPrint->findChild<QAction*>(QStringLiteral("mnuRequestForm"));
    bool chosen = false;
    if (Modal::hasHook()) {
        // Driven from outside (the tests): the hook receives the menu and may trigger it.
        const auto connection =
            connect(requestForm, &QAction::triggered, this, [&chosen] { chosen = true; });
        // This way of running the menu takes no position, so the menu is moved to the pointer
        // first.
        m_mnuPrint->move(globalPos);
        Modal::exec(m_mnuPrint);
        // The handler writes to the local variable chosen through a reference. Left connected, it
        // would write to a variable that no longer exists at the next trigger.
        disconnect(connection);
        if (m_mnuPrint->isVisible())
            m_mnuPrint->hide();
    } else {
        // A popup menu runs its own modal loop, placed at the pointer.
        chosen = m_mnuPrint->exec(globalPos) == requestForm;
    }
    // Runs once the menu has gone, so that the request form is not opened from inside the
    // menu's own event handling.
    if (chosen)
        OpenRequestForm();
}

// Fills the request form for the selected row and shows it. Without a selection it returns
// silently, as when the menu was opened over an empty list.
void frmPatientResultInquiry::OpenRequestForm() {
    const int row = selectedRow();
    if (row < 0)
        return;
    try {
        m_HospNum = m_model->cellText(row, 1);
        m_AdmissionNumber = m_model->cellText(row, 0);
        LoadPatientInfo();

        frmRequestForm* form = frmRequestForm::instance();
        const QString typed = m_txtSearchCategory[3]->text();
        form->setIdNumber(m_AdmissionNumber);
        // A charge slip number typed for the search takes precedence; with an empty box the
        // patient's RefNum is used.
        form->setCSNumber(typed.isEmpty() ? m_PatientInfo.RefNum : typed);
        // Pairs box names of the request form with values. The names do not match in every case:
        // txtRefNum receives ORNum, since RefNum is used for the charge slip number above, and
        // txtTown receives Province.
        const std::pair<const char*, QString> boxes[] = {
            {"txtRefNum", m_PatientInfo.ORNum},
            {"txtHospNum", m_HospNum},
            {"txtPatientName", m_PatientInfo.PatientName},
            {"txtAge", m_PatientInfo.Age},
            {"txtSex", m_PatientInfo.Sex},
            {"txtRoomNum", m_PatientInfo.RoomID},
            {"txtRoomClass", m_PatientInfo.RoomClass},
            {"txtAdmNum", m_AdmissionNumber},
            {"txtHouse", m_PatientInfo.HouseStreet},
            {"txtBarangay", m_PatientInfo.Barangay},
            {"txtZipCode", m_PatientInfo.ZipCode},
            {"txtTown", m_PatientInfo.Province},
            {"txtPhysician", m_PatientInfo.Physician},
        };
        for (const auto& [name, value] : boxes) {
            // A name the form does not know ends in an exception before showModal, so a partly
            // filled form is not shown. Boxes earlier in the table have already been changed by
            // then.
            QLineEdit* box = form->box(QString::fromLatin1(name));
            if (!box)
                throw ComponentError(
                    QStringLiteral("The request form has no box %1.").arg(QLatin1String(name)));
            box->setText(value);
        }
        form->showModal();
    } catch (const std::exception& e) {
        reportFailure(describe(e));
    }
}

} // namespace lab
