/*
 * Shows a laid-out report one page at a time, with a toolbar, a group tree and a choice of zoom.
 * Setting a source only stores it and empties the view; viewReport must then be called to run the
 * document, rebuild the tree and refresh the page. Page number, zoom level and report live in
 * ReportViewerWidget, and PageView asks for them again at every paint, so a change needs only a
 * resize or an update. ReportViewerControl is a thin front that forwards to the widget for as long
 * as the widget exists.
 */
#include "ReportViewer.h"

#include "DbError.h"
#include "MessageBox.h"
#include "Modal.h"
#include "ReportDocument.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lab::report {

namespace {

constexpr int kPageGap = 12; // pixels around the page in the view

// Runs `work`, telling any failure in the program's failure box.
template <typename F> bool guarded(F&& work) {
    // The specific types are caught before std::exception, which would otherwise take any of them
    // derived from it. Something thrown that matches none of the three handlers still leaves this
    // function.
    try {
        work();
        return true;
    } catch (const ComponentError& e) {
        lab::reportFailure(e.description());
    } catch (const DbError& e) {
        lab::reportFailure(e.description());
    } catch (const std::exception& e) {
        lab::reportFailure(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

} // namespace

// Draws the current page only; other pages are never painted until they are shown.
class ReportViewerWidget::PageView : public QWidget {
public:
    explicit PageView(ReportViewerWidget* owner) : QWidget(nullptr), m_owner(owner) {
        setObjectName(QStringLiteral("pagView"));
        setAutoFillBackground(false);
    }

    // Must be called after any change of report or zoom, because the scroll area takes its scroll
    // range from this widget's size. At 96 dpi and 100%, a page 595.276 points wide gives
    // int(793.70) + 24 = 817 pixels.
    void updateSize() {
        const LaidOutReport* r = m_owner->laidOut();
        if (!r || r->pageCount() == 0) {
            resize(1, 1);
            return;
        }
        const double s = m_owner->pageScale();
        resize(int(r->pageSize.width() * s) + 2 * kPageGap,
               int(r->pageSize.height() * s) + 2 * kPageGap);
        // A resize to the same size paints nothing, so a new report with the same page size would
        // leave the old page on screen without this.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        const LaidOutReport* r = m_owner->laidOut();
        if (!r || r->pageCount() == 0)
            return;
        const double s = m_owner->pageScale();
        const QRectF page(kPageGap, kPageGap, r->pageSize.width() * s, r->pageSize.height() * s);
        // The shadow goes down before the white page, which covers all but its right and bottom
        // edges. Its 3 pixel offset stays within the gap around the page.
        p.fillRect(page.translated(3, 3), QColor(0, 0, 0, 80));
        p.fillRect(page, Qt::white);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Keeps objects that reach past the page edge from being drawn over the surrounding gap.
        p.setClipRect(page);
        paintPage(*r, m_owner->currentPage(), p, s, page.topLeft());
    }

private:
    ReportViewerWidget* m_owner;
};

ReportViewerWidget::ReportViewerWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rptViewer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbrViewer"));
    auto action = [&](const QString& name, const QString& text, QStyle::StandardPixmap icon) {
        auto* a = bar->addAction(style()->standardIcon(icon), text);
        a->setObjectName(name);
        a->setToolTip(text);
        return a;
    };
    m_print = action(u"actPrint"_qs, tr("Print"), QStyle::SP_DialogOkButton);
    m_export = action(u"actExportPdf"_qs, tr("Save as PDF"), QStyle::SP_DialogSaveButton);
    m_tree = action(u"actGroupTree"_qs, tr("Group Tree"), QStyle::SP_FileDialogListView);
    m_tree->setCheckable(true);
    // Checked before the toggled signal is connected below, since that handler reaches
    // updateGroupTree, which needs m_groups and m_view.
    m_tree->setChecked(true);
    bar->addSeparator();
    m_first = action(u"actFirstPage"_qs, tr("First Page"), QStyle::SP_MediaSkipBackward);
    m_previous = action(u"actPreviousPage"_qs, tr("Previous Page"), QStyle::SP_MediaSeekBackward);
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("lblPageNumber"));
    m_pageLabel->setContentsMargins(6, 0, 6, 0);
    bar->addWidget(m_pageLabel);
    m_next = action(u"actNextPage"_qs, tr("Next Page"), QStyle::SP_MediaSeekForward);
    m_last = action(u"actLastPage"_qs, tr("Last Page"), QStyle::SP_MediaSkipForward);
    bar->addSeparator();
    m_zoom = new QComboBox(this);
    m_zoom->setObjectName(QStringLiteral("cboZoom"));
    // The item data is what setZoom takes: 1 and 2 stand for the fitted modes, larger values are
    // percentages. Percentages start at 25, so the two ranges cannot collide.
    m_zoom->addItem(tr("Page Width"), 1);
    m_zoom->addItem(tr("Whole Page"), 2);
    for (int pct : {25, 50, 75, 100, 125, 150, 200, 300, 400})
        m_zoom->addItem(QStringLiteral("%1%").arg(pct), pct);
    bar->addWidget(m_zoom);
    layout->addWidget(bar);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splViewer"));
    m_groups = new QTreeWidget(m_splitter);
    m_groups->setObjectName(QStringLiteral("treGroups"));
    m_groups->setHeaderHidden(true);
    m_scroll = new QScrollArea(m_splitter);
    m_scroll->setObjectName(QStringLiteral("scrPages"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PageView(this);
    m_scroll->setWidget(m_view);
    // Installed once m_view exists, because eventFilter uses it without a test.
    m_scroll->installEventFilter(this);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({180, 800});
    layout->addWidget(m_splitter, 1);

    connect(m_first, &QAction::triggered, this, [this] { showPage(0); });
    connect(m_previous, &QAction::triggered, this, [this] { showPage(m_page - 1); });
    connect(m_next, &QAction::triggered, this, [this] { showPage(m_page + 1); });
    connect(m_last, &QAction::triggered, this, [this] { showPage(pageCount() - 1); });
    connect(m_print, &QAction::triggered, this, &ReportViewerWidget::printButtonClicked);
    connect(m_export, &QAction::triggered, this, &ReportViewerWidget::exportPdf);
    connect(m_tree, &QAction::toggled, this, [this](bool on) {
        m_displayTree = on;
        updateGroupTree();
    });
    // The activated signal comes from a user's choice only, so the setCurrentIndex calls in
    // setZoom do not lead back here.
    connect(m_zoom, &QComboBox::activated, this, &ReportViewerWidget::zoomChosen);
    connect(m_groups, &QTreeWidget::itemActivated, this, &ReportViewerWidget::groupChosen);
    // One gesture can send both a click and an activation. The second call finds the page already
    // current and merely refreshes the controls.
    connect(m_groups, &QTreeWidget::itemClicked, this, &ReportViewerWidget::groupChosen);
    setZoom(100);
    updateControls();
}

ReportViewerWidget::~ReportViewerWidget() = default;

// Does not run the report. Navigation is disabled until viewReport succeeds, while print and
// export depend on the source alone and become available at once.
void ReportViewerWidget::setReportSource(std::shared_ptr<IReportDocument> report) {
    m_source = std::move(report);
    m_report.reset();
    m_page = 0;
    m_groups->clear();
    m_view->updateSize();
    updateControls();
}

// Returns false when the source is null or is not a ReportDocument, leaving m_report as it was.
// Failures of run() pass through to the caller. The tree is rebuilt only when run() hands back a
// different result object.
bool ReportViewerWidget::ensureRun() {
    auto doc = std::dynamic_pointer_cast<ReportDocument>(m_source);
    if (!doc)
        return false;
    const std::shared_ptr<const LaidOutReport> laid = doc->run();
    if (laid != m_report) {
        m_report = laid;
        m_groups->clear();
        std::vector<QTreeWidgetItem*> parents;
        for (int i = 0; i < int(m_report->groups.size()); ++i) {
            const auto& g = m_report->groups[std::size_t(i)];
            // parents holds the latest item at each level, and shrinking it forgets deeper items
            // of an earlier branch. For levels 0, 1, 1, 0, 1 the second and third items go under
            // the first, and the fifth under the fourth. If a level is skipped, as in 0 then 2,
            // the slot for level 1 is null and the item is placed at the top.
            parents.resize(std::size_t(g.level) + 1);
            QTreeWidgetItem* item = g.level == 0 || !parents[std::size_t(g.level) - 1]
                                        ? new QTreeWidgetItem(m_groups)
                                        : new QTreeWidgetItem(parents[std::size_t(g.level) - 1]);
            item->setText(0, g.label.isEmpty() ? tr("(empty)") : g.label);
            // The page index counts from 0, as showPage expects when groupChosen reads it back.
            item->setData(0, Qt::UserRole, g.page);
            parents[std::size_t(g.level)] = item;
        }
        if (m_page >= m_report->pageCount())
            m_page = 0;
    }
    return true;
}

void ReportViewerWidget::viewReport() {
    if (!m_source)
        return;
    // Dropped first so that ensureRun sees a change and rebuilds the tree even if run() returns
    // the same object as before.
    m_report.reset();
    m_page = 0;
    try {
        ensureRun();
    } catch (...) {
        // Nothing is shown of a report that failed; the caller is told.
        m_groups->clear();
        applyZoom();
        updateControls();
        throw;
    }
    applyZoom();
    updateControls();
    updateGroupTree();
}

int ReportViewerWidget::pageCount() const {
    return m_report ? m_report->pageCount() : 0;
}

void ReportViewerWidget::showPage(int page) {
    if (!m_report)
        return;
    // The inner max keeps the upper bound from falling to -1 with no pages, which std::clamp does
    // not allow. With 7 pages, a request for 9 gives 6 and one for -1 gives 0, so callers may step
    // past either end.
    const int p = std::clamp(page, 0, std::max(0, pageCount() - 1));
    if (p != m_page) {
        m_page = p;
        m_scroll->verticalScrollBar()->setValue(0);
        m_view->update();
    }
    updateControls();
}

void ReportViewerWidget::updateControls() {
    const int n = pageCount();
    m_pageLabel->setText(n > 0 ? tr("Page %1 of %2").arg(m_page + 1).arg(n) : QString());
    m_first->setEnabled(n > 0 && m_page > 0);
    m_previous->setEnabled(n > 0 && m_page > 0);
    m_next->setEnabled(n > 0 && m_page < n - 1);
    m_last->setEnabled(n > 0 && m_page < n - 1);
    m_print->setEnabled(m_source != nullptr);
    m_export->setEnabled(m_source != nullptr);
}

// Takes 1 for page width, 2 for whole page, or a percentage held to 25..400: 10 becomes 25 and 500
// becomes 400.
void ReportViewerWidget::setZoom(int level) {
    if (level != 1 && level != 2)
        level = std::clamp(level, 25, 400);
    m_zoomLevel = level;
    const int idx = m_zoom->findData(level);
    if (idx >= 0) {
        m_zoom->setCurrentIndex(idx);
    } else {
        m_zoom->setEditable(false);
        // A level missing from the list, such as 110, has no item to select. Clearing the
        // selection lets the placeholder show "110%" instead.
        m_zoom->setCurrentIndex(-1);
        m_zoom->setPlaceholderText(QStringLiteral("%1%").arg(level));
    }
    applyZoom();
}

void ReportViewerWidget::zoomChosen(int index) {
    setZoom(m_zoom->itemData(index).toInt());
}

// Gives pixels per point. At 96 dpi, 150% yields 96 / 72 * 1.5 = 2. The fitted modes fall back to
// 100% while there is no report or its page size is empty, which also avoids dividing by zero.
double ReportViewerWidget::pageScale() const {
    const double dpiScale = logicalDpiX() / 72.0;
    if (m_zoomLevel > 2 || !m_report || m_report->pageSize.isEmpty())
        return dpiScale * (m_zoomLevel > 2 ? m_zoomLevel : 100) / 100.0;
    // The fitted page never needs a horizontal scroll bar; fit width leaves room for the
    // vertical one when the page is taller than the view.
    const QSizeF page = m_report->pageSize;
    // Measured from the scroll area's outer size, which stays the same when a scroll bar comes or
    // goes, so the fitted scale cannot swing back and forth. The floor of 10 keeps the scale
    // positive in a tiny window.
    const int frame = 2 * m_scroll->frameWidth();
    const double h = std::max(10, m_scroll->height() - frame - 2 * kPageGap);
    double w = std::max(10, m_scroll->width() - frame - 2 * kPageGap);
    if (m_zoomLevel == 2)
        return std::min(w / page.width(), h / page.height());
    // With 776 by 576 pixels free, a page of 595.276 by 841.89 points fitted to the width would be
    // about 1097 pixels high. That exceeds 576, so a 16 pixel scroll bar would leave 760 and a
    // scale of about 1.277.
    if (w / page.width() * page.height() > h)
        w = std::max(10.0, w - style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    return w / page.width();
}

void ReportViewerWidget::applyZoom() {
    m_view->updateSize();
}

bool ReportViewerWidget::eventFilter(QObject* watched, QEvent* e) {
    // The fitted zooms follow the page view's size (window resized, group tree shown or hidden).
    if (watched == m_scroll && e->type() == QEvent::Resize && m_zoomLevel <= 2)
        m_view->updateSize();
    // The resize is only observed here and still reaches the scroll area, which needs it for its
    // own layout.
    return QWidget::eventFilter(watched, e);
}

void ReportViewerWidget::setDisplayGroupTree(bool display) {
    m_displayTree = display;
    m_tree->setChecked(display);
    // setChecked emits toggled only when the state changes, so the tree is updated here for the
    // case where the button already matched.
    updateGroupTree();
}

void ReportViewerWidget::setEnableGroupTree(bool enable) {
    m_enableTree = enable;
    m_tree->setEnabled(enable);
    updateGroupTree();
}

// Both flags must be set. Disabling the tree leaves m_displayTree alone, so enabling it again
// brings back the user's earlier choice.
bool ReportViewerWidget::groupTreeShown() const {
    return m_displayTree && m_enableTree;
}

void ReportViewerWidget::updateGroupTree() {
    m_groups->setVisible(groupTreeShown());
    if (m_zoomLevel <= 2)
        applyZoom();
}

void ReportViewerWidget::groupChosen(QTreeWidgetItem* item) {
    if (item)
        showPage(item->data(0, Qt::UserRole).toInt());
}

// Lets failures through: the toolbar path wraps this call in guarded, whereas
// ReportViewerControl::PrintReport passes them to its caller.
void ReportViewerWidget::printReport() {
    if (!m_source)
        return;
    m_source->PrintOut(true);
}

void ReportViewerWidget::exportPdf() {
    if (!m_source)
        return;
    QFileDialog dialog(this, tr("Save Report as PDF"));
    dialog.setObjectName(QStringLiteral("dlgSaveAsPdf"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(tr("PDF files (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (Modal::exec(&dialog) != QDialog::Accepted)
        return;
    // value(0) yields an empty string when nothing is selected, where indexing the list would be
    // invalid.
    const QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty())
        return;
    guarded([&] { m_source->ExportToPdf(path); });
}

void ReportViewerWidget::setPrintButtonClicked(std::function<void(bool&)> handler) {
    m_printHandler = std::move(handler);
}

void ReportViewerWidget::printButtonClicked() {
    // Without a handler the flag starts true and the report is printed directly. With one it
    // starts false, so printing follows only if the handler sets it to true.
    bool useDefault = !m_printHandler;
    if (m_printHandler) {
        // The handler may close (and destroy) the window holding this viewer.
        QPointer<ReportViewerWidget> self(this);
        // The copy keeps the callable alive while it runs, even if the handler replaces
        // m_printHandler or destroys this viewer. After the call no member may be touched until
        // self has been tested.
        auto handler = m_printHandler;
        guarded([&] { handler(useDefault); });
        if (!self)
            return;
    }
    if (useDefault)
        guarded([&] { printReport(); });
}

// --- the component -------------------------------------------------------------------------

ReportViewerControl::ReportViewerControl() : m_widget(new ReportViewerWidget()) {}

// A window that owns the widget may delete it before this control goes, so the forwarding methods
// test m_widget and do nothing when it is null.
ReportViewerControl::~ReportViewerControl() {
    // A widget embedded in a window belongs to that window; a loose one goes with the control.
    if (m_widget && !m_widget->parent())
        delete m_widget.data();
}

QWidget* ReportViewerControl::widget() {
    return m_widget;
}

void ReportViewerControl::setReportSource(std::shared_ptr<IReportDocument> report) {
    if (m_widget)
        m_widget->setReportSource(std::move(report));
}

void ReportViewerControl::Zoom(std::int16_t level) {
    if (m_widget)
        m_widget->setZoom(level);
}

void ReportViewerControl::setDisplayGroupTree(bool display) {
    if (m_widget)
        m_widget->setDisplayGroupTree(display);
}

void ReportViewerControl::setEnableGroupTree(bool enable) {
    if (m_widget)
        m_widget->setEnableGroupTree(enable);
}

// Not guarded: a report that fails to run throws to the caller, after the widget has refreshed its
// view and controls.
void ReportViewerControl::ViewReport() {
    if (m_widget)
        m_widget->viewReport();
}

void ReportViewerControl::PrintReport() {
    if (m_widget)
        m_widget->printReport();
}

void ReportViewerControl::setPrintButtonClicked(std::function<void(bool&)> handler) {
    if (m_widget)
        m_widget->setPrintButtonClicked(std::move(handler));
}

} // namespace lab::report
