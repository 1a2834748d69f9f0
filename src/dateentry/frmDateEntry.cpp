/*
 * Shows one shared dialog in three layouts (date range, date range with times, year with division)
 * and writes what the user chose into AppState. An accessor or showModal() builds the controls
 * through ensureLoaded(), so a caller can set them up first and those settings are still there
 * when the dialog appears. OK, Cancel and the close box end in applyOk() or applyCancel(), and
 * m_answered makes sure that one load gives at most one answer. showModal() drops the controls
 * afterwards, so pointers got from the accessors must not be kept beyond it.
 */
#include "frmDateEntry.h"

#include "AppState.h"
#include "Modal.h"
#include "Platform.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace lab {

namespace {

// Written to EntryDateFrom in place of a date; neither dateText() nor dateTimeText() can produce
// it.
const QString Cancelled = QStringLiteral("CANCEL");

// Sizes in twips.
constexpr int PickerWidth = 1900;
constexpr int CaptionWidth = 1200;
constexpr int ButtonWidth = 1100;
// A twip is 1/1440 inch, so 480 twips are a third of an inch, or 32 pixels at 96 pixels per inch.
constexpr int PictureSize = 480;

// The locale's short date format, always with a four-digit year: a two-digit year would
// make the century a guess when the user types one in.
QString shortDateFormat() {
    // For example "M/d/yy" becomes "M/d/yyyy". A format that already has "yyyy" must skip the
    // replacement, which would otherwise stretch it to eight letters.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

// The title band's picture: a small calendar sheet.
QPixmap calendarPicture(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The measures are fractions of the side, so the picture scales as a whole: at size 32 the
    // sheet starts at (2.56, 4.48) and is 26.88 wide and 24.96 high.
    const qreal s = size;
    const QRectF sheet(s * 0.08, s * 0.14, s * 0.84, s * 0.78);
    p.setPen(QPen(QColor(70, 70, 70), qMax(1.0, s / 24)));
    p.setBrush(Qt::white);
    p.drawRoundedRect(sheet, s * 0.08, s * 0.08);
    const QRectF band(sheet.left(), sheet.top(), sheet.width(), sheet.height() * 0.28);
    p.setBrush(QColor(190, 30, 45));
    p.drawRoundedRect(band, s * 0.08, s * 0.08);
    // Rings.
    p.setBrush(QColor(70, 70, 70));
    p.setPen(Qt::NoPen);
    for (const qreal x : {0.3, 0.7})
        p.drawRoundedRect(QRectF(s * x - s * 0.04, s * 0.06, s * 0.08, s * 0.18), s * 0.03,
                          s * 0.03);
    // Day squares, one of them marked.
    const qreal cell = sheet.width() / 5.0;
    const qreal top = band.bottom() + cell * 0.35;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            // The sheet is five cells wide and holds four columns: the squares start 0.6 cell in
            // and the last one ends at 0.6 + 3 + 0.6 = 4.2 cells, which leaves a margin on both
            // sides.
            const QRectF day(sheet.left() + cell * (0.6 + col), top + row * cell * 0.95, cell * 0.6,
                             cell * 0.55);
            p.setBrush(row == 1 && col == 2 ? QColor(190, 30, 45) : QColor(150, 150, 150));
            p.drawRect(day);
        }
    }
    return pixmap;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setMinimumWidth(twipsToPixelsX(CaptionWidth));
    return label;
}

} // namespace

// Created at the first call and never deleted, so no widget destructor runs during static
// destruction, after the application object is gone.
frmDateEntry* frmDateEntry::instance() {
    static frmDateEntry* dialog = new frmDateEntry();
    return dialog;
}

frmDateEntry::frmDateEntry() : QDialog(nullptr) {
    setObjectName(QStringLiteral("frmDateEntry"));
    setWindowTitle(QStringLiteral("Date Entry"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSizeConstraint(QLayout::SetFixedSize); // fixed size: the user cannot resize it
}

// 5 March 2024 gives "2024-03-05"; an invalid date gives an empty string.
QString frmDateEntry::dateText(const QDate& date) {
    return date.toString(Qt::ISODate);
}

// 5 March 2024, seven minutes past two in the afternoon, gives "2024-03-05T14:07"; seconds and
// time zone are left out.
QString frmDateEntry::dateTimeText(const QDateTime& dateTime) {
    return dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
}

// m_content doubles as the loaded flag, so settings made on the controls before showModal() are
// kept and not built over.
void frmDateEntry::ensureLoaded() {
    if (!m_content)
        load();
}

void frmDateEntry::load() {
    // A new load is a new question: without this reset, the answer of the previous showing would
    // keep accept() and reject() from writing anything.
    m_answered = false;
    m_content = new QWidget(this);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, twipsToPixelsY(120));

    // Title band.
    auto* band = new QFrame(m_content);
    band->setObjectName(QStringLiteral("fraTitle"));
    band->setFrameShape(QFrame::StyledPanel);
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, Qt::white);
    bandPalette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    band->setPalette(bandPalette);
    auto* bandLayout = new QHBoxLayout(band);
    auto* picture = new QLabel(band);
    picture->setObjectName(QStringLiteral("imgTitle"));
    picture->setPixmap(calendarPicture(twipsToPixelsX(PictureSize)));
    m_title = new QLabel(QStringLiteral("Report Date"), band);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    m_title->setFont(titleFont);
    bandLayout->addWidget(picture);
    bandLayout->addWidget(m_title, 1);
    layout->addWidget(band);

    // The three layouts, stacked in one place; only the date range is visible at load.
    auto* stack = new QGridLayout();
    stack->setContentsMargins(twipsToPixelsX(120), 0, twipsToPixelsX(120), 0);
    layout->addLayout(stack);

    m_fraNoTime = new QFrame(m_content);
    m_fraNoTime->setObjectName(QStringLiteral("fraNoTime"));
    {
        auto* g = new QGridLayout(m_fraNoTime);
        m_dtStart = new QDateEdit(m_fraNoTime);
        m_dtStart->setObjectName(QStringLiteral("dtStart"));
        m_dtEnd = new QDateEdit(m_fraNoTime);
        m_dtEnd->setObjectName(QStringLiteral("dtEnd"));
        for (QDateEdit* picker : {m_dtStart, m_dtEnd}) {
            picker->setDisplayFormat(shortDateFormat());
            picker->setCalendarPopup(true);
            picker->setMinimumWidth(twipsToPixelsX(PickerWidth));
        }
        g->addWidget(caption(QStringLiteral("Start Date"), m_fraNoTime), 0, 0);
        g->addWidget(m_dtStart, 0, 1);
        g->addWidget(caption(QStringLiteral("End Date"), m_fraNoTime), 1, 0);
        g->addWidget(m_dtEnd, 1, 1);
    }
    stack->addWidget(m_fraNoTime, 0, 0);

    m_fraWithTime = new QFrame(m_content);
    m_fraWithTime->setObjectName(QStringLiteral("fraWithTime"));
    {
        auto* g = new QGridLayout(m_fraWithTime);
        m_dtStartWithTime = new QDateTimeEdit(m_fraWithTime);
        m_dtStartWithTime->setObjectName(QStringLiteral("dtStartWithTime"));
        m_dtEndWithTime = new QDateTimeEdit(m_fraWithTime);
        m_dtEndWithTime->setObjectName(QStringLiteral("dtEndWithTime"));
        for (QDateTimeEdit* picker : {m_dtStartWithTime, m_dtEndWithTime}) {
            picker->setDisplayFormat(QStringLiteral("MM/dd/yyyy hh:mm AP"));
            picker->setCalendarPopup(true);
            picker->setMinimumWidth(twipsToPixelsX(PickerWidth));
        }
        g->addWidget(caption(QStringLiteral("Start Date"), m_fraWithTime), 0, 0);
        g->addWidget(m_dtStartWithTime, 0, 1);
        g->addWidget(caption(QStringLiteral("End Date"), m_fraWithTime), 1, 0);
        g->addWidget(m_dtEndWithTime, 1, 1);
    }
    stack->addWidget(m_fraWithTime, 0, 0);
    m_fraWithTime->hide();

    m_fraYear = new QFrame(m_content);
    m_fraYear->setObjectName(QStringLiteral("fraYear"));
    {
        auto* g = new QGridLayout(m_fraYear);
        m_dtYear = new QDateEdit(m_fraYear);
        m_dtYear->setObjectName(QStringLiteral("dtYear"));
        // Only the year can be edited; month and day keep today's values and applyOk() does not
        // read them.
        m_dtYear->setDisplayFormat(QStringLiteral("yyyy"));
        m_dtYear->setMinimumWidth(twipsToPixelsX(PickerWidth));
        m_cboDivision = new QComboBox(m_fraYear);
        m_cboDivision->setObjectName(QStringLiteral("cboDivision"));
        m_cboDivision->addItems(
            {QStringLiteral("ACP"), QStringLiteral("HTM"), QStringLiteral("IMM")});
        m_cboSemester = new QComboBox(m_fraYear);
        m_cboSemester->setObjectName(QStringLiteral("cboSemester"));
        // The order matters: applyOk() writes the index plus one as the semester number.
        m_cboSemester->addItems({QStringLiteral("1st Semester"), QStringLiteral("2nd Semester")});
        g->addWidget(caption(QStringLiteral("Report Year"), m_fraYear), 0, 0);
        g->addWidget(m_dtYear, 0, 1);
        g->addWidget(caption(QStringLiteral("Division Code"), m_fraYear), 1, 0);
        g->addWidget(m_cboDivision, 1, 1);
        g->addWidget(m_cboSemester, 2, 1);
        // Hidden on the combo box itself, so it stays hidden when a caller shows fraYear; the
        // semester is asked for and written only after the caller shows this box too.
        m_cboSemester->hide();
    }
    stack->addWidget(m_fraYear, 0, 0);
    m_fraYear->hide();

    // Buttons.
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(twipsToPixelsX(120), 0, twipsToPixelsX(120), 0);
    buttons->addStretch(1);
    const QString texts[2] = {QStringLiteral("&Ok"), QStringLiteral("&Cancel")};
    for (int i = 0; i < 2; ++i) {
        m_cmdDate[i] = new QPushButton(texts[i], m_content);
        m_cmdDate[i]->setObjectName(QStringLiteral("cmdDate_%1").arg(i));
        m_cmdDate[i]->setFlat(true);
        m_cmdDate[i]->setMinimumWidth(twipsToPixelsX(ButtonWidth));
        buttons->addWidget(m_cmdDate[i]);
    }
    connect(m_cmdDate[0], &QPushButton::clicked, this, &frmDateEntry::accept);
    connect(m_cmdDate[1], &QPushButton::clicked, this, &frmDateEntry::reject);
    layout->addLayout(buttons);

    // Initial values.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    m_dtStart->setDate(today);
    m_dtEnd->setDate(today);
    // The seconds are cut off because neither the picker nor dateTimeText() shows them.
    const QDateTime toTheMinute(today, QTime(now.time().hour(), now.time().minute()));
    m_dtStartWithTime->setDateTime(toTheMinute);
    m_dtEndWithTime->setDateTime(toTheMinute);
    m_dtYear->setDate(today);
    m_cboDivision->setCurrentIndex(0);
    // No semester is chosen in advance, so applyOk() can tell an untouched box from a choice.
    m_cboSemester->setCurrentIndex(-1);

    // The local variable named layout hides the member function, hence the explicit this; the cast
    // relies on the QVBoxLayout that the constructor installed.
    static_cast<QVBoxLayout*>(this->layout())->addWidget(m_content);
}

void frmDateEntry::unload() {
    // Deleting the container deletes the controls inside it, so the pointers below must be cleared
    // with it; a null m_content makes the next accessor call load() again.
    delete m_content;
    m_content = nullptr;
    m_title = nullptr;
    m_fraNoTime = m_fraWithTime = m_fraYear = nullptr;
    m_dtStart = m_dtEnd = m_dtYear = nullptr;
    m_dtStartWithTime = m_dtEndWithTime = nullptr;
    m_cboDivision = m_cboSemester = nullptr;
    m_cmdDate[0] = m_cmdDate[1] = nullptr;
}

QLabel* frmDateEntry::lblTitle() {
    ensureLoaded();
    return m_title;
}
QFrame* frmDateEntry::fraNoTime() {
    ensureLoaded();
    return m_fraNoTime;
}
QFrame* frmDateEntry::fraWithTime() {
    ensureLoaded();
    return m_fraWithTime;
}
QFrame* frmDateEntry::fraYear() {
    ensureLoaded();
    return m_fraYear;
}
QDateEdit* frmDateEntry::dtStart() {
    ensureLoaded();
    return m_dtStart;
}
QDateEdit* frmDateEntry::dtEnd() {
    ensureLoaded();
    return m_dtEnd;
}
QDateTimeEdit* frmDateEntry::dtStartWithTime() {
    ensureLoaded();
    return m_dtStartWithTime;
}
QDateTimeEdit* frmDateEntry::dtEndWithTime() {
    ensureLoaded();
    return m_dtEndWithTime;
}
QDateEdit* frmDateEntry::dtYear() {
    ensureLoaded();
    return m_dtYear;
}
QComboBox* frmDateEntry::cboDivision() {
    ensureLoaded();
    return m_cboDivision;
}
QComboBox* frmDateEntry::cboSemester() {
    ensureLoaded();
    return m_cboSemester;
}
QPushButton* frmDateEntry::cmdDate(int index) {
    ensureLoaded();
    return index == 0 || index == 1 ? m_cmdDate[index] : nullptr;
}

void frmDateEntry::showModal() {
    ensureLoaded();
    Modal::exec(this);
    // A driver that returned without closing the dialog has given no answer.
    if (isVisible())
        hide();
    unload();
}

// Writes only the fields of the layout in use and leaves the others in AppState as they were.
// Setting m_answered keeps a close event that follows from replacing this answer with a cancel.
void frmDateEntry::applyOk() {
    m_answered = true;
    AppStateData& state = AppState();
    // The first visible frame decides, by its own visible setting (the dialog itself may
    // not be on the screen).
    if (m_fraWithTime->isVisibleTo(this)) {
        state.EntryDateFrom = dateTimeText(m_dtStartWithTime->dateTime());
        state.EntryDateTo = dateTimeText(m_dtEndWithTime->dateTime());
        // This asks for the combo box's own hidden flag, not its frame's: the division is written
        // here even while fraYear is hidden, unless the caller has hidden the combo box itself.
        if (!m_cboDivision->isHidden())
            state.EntryDivision = m_cboDivision->currentText();
    } else if (m_fraNoTime->isVisibleTo(this)) {
        state.EntryDateFrom = dateText(m_dtStart->date());
        state.EntryDateTo = dateText(m_dtEnd->date());
    } else if (m_fraYear->isVisibleTo(this)) {
        state.EntryYear = QString::number(m_dtYear->date().year());
        state.EntryDivision = m_cboDivision->currentText();
        if (!m_cboSemester->isHidden()) {
            // Index 0, "1st Semester", becomes "1", and index 1 becomes "2".
            const int index = m_cboSemester->currentIndex();
            // Nothing selected is a missing value.
            state.EntrySemester = index < 0 ? QString() : QString::number(index + 1);
        }
    }
}

// Only EntryDateFrom tells of a cancel, in the year layout too; the other fields keep their
// values.
void frmDateEntry::applyCancel() {
    m_answered = true;
    AppState().EntryDateFrom = Cancelled;
}

void frmDateEntry::accept() {
    // Without controls there is nothing to read, so an accept() before loading does nothing.
    if (!m_content)
        return;
    if (!m_answered)
        applyOk();
    QDialog::accept();
}

void frmDateEntry::reject() {
    if (m_content && !m_answered)
        applyCancel();
    QDialog::reject();
}

void frmDateEntry::showEvent(QShowEvent* event) {
    ensureLoaded();
    QDialog::showEvent(event);
    // The size must be final before the centre is worked out, as the visible frame decides how
    // large the dialog is.
    adjustSize();
    if (const QScreen* screen =
            this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void frmDateEntry::closeEvent(QCloseEvent* event) {
    // The close box counts as Cancel.
    if (m_content && !m_answered)
        applyCancel();
    // The base class calls reject() for a visible dialog; with m_answered set, that does not write
    // the cancel again.
    QDialog::closeEvent(event);
}

} // namespace lab
