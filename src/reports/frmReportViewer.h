#pragma once

#include <QWidget>
#include <memory>

class QString;

namespace lab {

class IReportViewer;

// The report preview window: the report engine's viewer control (rptViewer1) filling the
// window, showing AppState().CurrentReport. A new window for every report; it does not own
// the report but sets CurrentReport to none whenever it closes or goes.
class frmReportViewer : public QWidget {
    Q_OBJECT
public:
    // Creates the viewer control; raises the registry's error when it is not installed.
    explicit frmReportViewer(QWidget* parent = nullptr);
    ~frmReportViewer() override;

    // Settings read by the set-up; give them before the caption.
    void setShowGroupTree(bool show);
    void setDirectPrint(bool print);

    // Sets the viewer up from CurrentReport (once), then shows `caption` as the window's
    // caption. The set-up's own failures are raised to the caller.
    void setCaption(const QString& caption);

    IReportViewer* rptViewer1() const { return m_viewer.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setUpViewer();
    void setUpViewerReportingFailure();
    void placeViewer();
    void printAndClose();

    std::shared_ptr<IReportViewer> m_viewer;
    QWidget* m_viewerWidget = nullptr;
    bool m_showGroupTree = false;
    bool m_directPrint = false;
    bool m_setUp = false;
    bool m_constructed = false;
};

} // namespace lab
