#pragma once

// The report viewer control: a toolbar (pages, zoom, group tree, print, save as PDF), the group
// tree and the current page drawn at the zoom. ViewReport and PrintReport raise a failure of the
// report (its queries, printing) to their caller as lab::ReportError; what the user starts from
// the control's own toolbar is told with lab::reportFailure, and the control stays usable.

#include "ReportEngine.h"
#include "ReportLayout.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QScrollArea;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace lab::report {

class ReportDocument;

class ReportViewerWidget : public QWidget {
    Q_OBJECT
public:
    explicit ReportViewerWidget(QWidget* parent = nullptr);
    ~ReportViewerWidget() override;

    void setReportSource(std::shared_ptr<IReportDocument> report);
    std::shared_ptr<IReportDocument> reportSource() const { return m_source; }
    // 1 fits the page width, 2 the whole page, 25..400 a percentage.
    void setZoom(int level);
    int zoomLevel() const { return m_zoomLevel; }
    // Device pixels per point at which the page is drawn now.
    double pageScale() const;
    void setDisplayGroupTree(bool display);
    void setEnableGroupTree(bool enable);
    bool groupTreeShown() const;
    // Runs the report if it has not run, and shows page 1.
    void viewReport();
    // Prints through the print dialog (or the administrator's print-to-file setting).
    void printReport();
    void exportPdf();
    void setPrintButtonClicked(std::function<void(bool&)> handler);

    int currentPage() const { return m_page; } // 0-based
    int pageCount() const;
    void showPage(int page);
    const LaidOutReport* laidOut() const { return m_report.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    class PageView;
    void printButtonClicked();
    void zoomChosen(int index);
    void groupChosen(QTreeWidgetItem* item);
    void updateControls();
    void updateGroupTree();
    void applyZoom();
    bool ensureRun();

    std::shared_ptr<IReportDocument> m_source;
    std::shared_ptr<const LaidOutReport> m_report;
    std::function<void(bool&)> m_printHandler;
    int m_page = 0;
    int m_zoomLevel = 100;
    bool m_displayTree = true;
    bool m_enableTree = true;

    QAction* m_first = nullptr;
    QAction* m_previous = nullptr;
    QAction* m_next = nullptr;
    QAction* m_last = nullptr;
    QAction* m_print = nullptr;
    QAction* m_export = nullptr;
    QAction* m_tree = nullptr;
    QComboBox* m_zoom = nullptr;
    QLabel* m_pageLabel = nullptr;
    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_groups = nullptr;
    QScrollArea* m_scroll = nullptr;
    PageView* m_view = nullptr;
};

// The viewer as an outside component; the widget it hands out may be embedded anywhere.
class ReportViewerControl final : public IReportViewer {
public:
    ReportViewerControl();
    ~ReportViewerControl() override;
    QWidget* widget() override;
    void setReportSource(std::shared_ptr<IReportDocument> report) override;
    void Zoom(std::int16_t level) override;
    void setDisplayGroupTree(bool display) override;
    void setEnableGroupTree(bool enable) override;
    void ViewReport() override;
    void PrintReport() override;
    // The handler runs when the print button is pressed, with useDefault false; the viewer
    // prints by itself afterwards only when the handler sets useDefault to true. Without a
    // handler the button prints through the print dialog.
    void setPrintButtonClicked(std::function<void(bool& useDefault)> handler) override;

    ReportViewerWidget* viewer() const { return m_widget; }

private:
    QPointer<ReportViewerWidget> m_widget;
};

} // namespace lab::report
