// The program's composition root: the real outside components go into the registry, then the
// main window runs the start-up and the event loop takes over.

#include "AppState.h"
#include "ComponentRegistry.h"
#include "InhouseRegistration.h"
#include "ReportEngineRegistration.h"
#include "ResultViewerRegistration.h"
#include "SessionRegistration.h"
#include "frmInquiryMenu.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("labinquiry"));
    QApplication::setOrganizationName(QStringLiteral("Orlenta"));

    lab::ComponentRegistry& registry = lab::ComponentRegistry::instance();
    lab::registerSessionComponent(registry);
    lab::registerInhouseComponents(registry);
    lab::registerResultViewer(registry, [] { return lab::AppState().LabConnection; });
    lab::registerReportEngine(registry);

    int status = 0;
    {
        lab::frmInquiryMenu window;
        const auto result = window.Startup();
        status = result == lab::frmInquiryMenu::StartupResult::Running
                     ? app.exec()
                     : lab::frmInquiryMenu::exitCode(result);
    }
    // The session, its connection and the code search component go while Qt is still up:
    // the connection's database driver cannot be closed after the application object.
    lab::resetAppState();
    return status;
}
