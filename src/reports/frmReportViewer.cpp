#include "frmReportViewer.h"

#include "AppState.h"
#include "ComponentRegistry.h"
#include "MessageBox.h"
#include "Platform.h"
#include "ReportEngine.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <exception>

namespace lab {

namespace {

QString describe(const std::exception& e) {
    if (const auto* c = dynamic_cast<const ComponentError*>(&e))
        return c->description();
    return QString::fromUtf8(e.what());
}

} // namespace

frmReportViewer::frmReportViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmReportViewer"));
    setWindowTitle(QStringLiteral("View Report"));

    m_viewer = ComponentRegistry::instance().createAs<IReportViewer>(progid::ReportViewer);
    m_viewerWidget = m_viewer->widget();
    if (m_viewerWidget) {
        m_viewerWidget->setParent(this);
        m_viewerWidget->setObjectName(QStringLiteral("rptViewer1"));
        m_viewerWidget->show();
        setFocusProxy(m_viewerWidget);
    }
    m_viewer->setPrintButtonClicked([this](bool&) { printAndClose(); });

    // Esc closes the window wherever the focus is inside it (the viewer keeps the focus).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    openMaximized(this);
    m_constructed = true;
}

frmReportViewer::~frmReportViewer() {
    AppState().CurrentReport.reset();
    if (m_viewer) {
        // The control may outlive this window elsewhere; it must not call back into it.
        m_viewer->setPrintButtonClicked({});
        // The control is released before the window's children go, so that a control that
        // deletes its own widget does so while the widget still exists.
        QPointer<QWidget> widget = m_viewerWidget;
        m_viewer.reset();
        delete widget.data();
    }
}

void frmReportViewer::setShowGroupTree(bool show) {
    m_showGroupTree = show;
}

void frmReportViewer::setDirectPrint(bool print) {
    m_directPrint = print;
}

void frmReportViewer::setCaption(const QString& caption) {
    setUpViewer();
    setWindowTitle(caption);
}

void frmReportViewer::setUpViewer() {
    if (m_setUp)
        return;
    m_setUp = true;
    // L1 to L4.
    m_viewer->setReportSource(AppState().CurrentReport);
    m_viewer->Zoom(1);
    m_viewer->setDisplayGroupTree(m_showGroupTree);
    m_viewer->setEnableGroupTree(m_showGroupTree);
    if (m_directPrint)
        m_viewer->PrintReport();
    else
        m_viewer->ViewReport();
}

// For the set-up run from an event handler, where nothing may be raised to a caller.
void frmReportViewer::setUpViewerReportingFailure() {
    try {
        setUpViewer();
    } catch (const std::exception& e) {
        reportFailure(describe(e));
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void frmReportViewer::placeViewer() {
    if (!m_viewerWidget)
        return;
    // A minimized window has no client area to fill.
    const int height = isMinimized() ? 0 : this->height();
    m_viewerWidget->setGeometry(0, 0, width(), height);
}

void frmReportViewer::printAndClose() {
    try {
        m_viewer->PrintReport();
    } catch (const std::exception& e) {
        // The preview stays open: the user can read it or try again.
        reportFailure(describe(e));
        return;
    }
    close();
}

void frmReportViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setUpViewerReportingFailure();
    placeViewer();
}

void frmReportViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeViewer();
}

void frmReportViewer::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (!m_constructed)
        return;
    if (event->type() == QEvent::WindowTitleChange)
        setUpViewerReportingFailure(); // a caption set some other way than setCaption
    else if (event->type() == QEvent::WindowStateChange)
        placeViewer();
}

void frmReportViewer::closeEvent(QCloseEvent* event) {
    AppState().CurrentReport.reset();
    QWidget::closeEvent(event);
}

void frmReportViewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace lab
