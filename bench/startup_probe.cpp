// The start-up probe of the benchmark: what the program's main does (the same component
// registrations, the same start-up of frmInquiryMenu), with the login dialog answered by a
// Modal hook that enters a user id and password, and an exit as soon as the main window has
// been shown (reporting "shown" on standard output at that moment). The user id and the password
// arrive as two lines on standard input, never on the command line. Any message box is written to
// standard error and ends the probe with a failure status, so that it never waits for anyone.

#include "AppState.h"
#include "ComponentRegistry.h"
#include "InhouseRegistration.h"
#include "MessageBox.h"
#include "Modal.h"
#include "ReportEngineRegistration.h"
#include "ResultViewerRegistration.h"
#include "SessionRegistration.h"
#include "frmInquiryMenu.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

void wipe(std::string& s) {
    for (char& c : s)
        c = '\0';
    s.clear();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("labinquiry"));
    QApplication::setOrganizationName(QStringLiteral("Orlenta"));

    lab::ComponentRegistry& registry = lab::ComponentRegistry::instance();
    lab::registerSessionComponent(registry);
    lab::registerInhouseComponents(registry);
    lab::registerResultViewer(registry, [] { return lab::AppState().LabConnection; });
    lab::registerReportEngine(registry);

    std::string userId, password;
    std::getline(std::cin, userId);
    std::getline(std::cin, password);

    bool failed = false;
    lab::MessageBoxService::setResponder([&failed](const lab::MessageRequest& r) {
        std::fprintf(stderr, "message box: %s\n", r.text.toLocal8Bit().constData());
        failed = true;
        return lab::MsgResult::Ok;
    });
    lab::Modal::setHook([&](QWidget* w) -> int {
        auto* dialog = qobject_cast<QDialog*>(w);
        auto* user = w->findChild<QLineEdit*>(QStringLiteral("txtUserId"));
        auto* secret = w->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
        auto* ok = w->findChild<QPushButton*>(QStringLiteral("cmdOK"));
        if (!dialog || !user || !secret || !ok) {
            std::fprintf(stderr, "an unexpected modal window: %s\n",
                         w->objectName().toLocal8Bit().constData());
            failed = true;
            return 0;
        }
        dialog->show();
        user->setText(QString::fromStdString(userId));
        secret->setText(QString::fromStdString(password));
        wipe(password);
        ok->click();
        if (dialog->isVisible()) {
            // The login was refused; the dialog would wait for another attempt.
            std::fprintf(stderr, "the login was refused\n");
            failed = true;
            dialog->reject();
        }
        return dialog->result();
    });

    int status = 0;
    {
        lab::frmInquiryMenu window;
        const auto result = window.Startup();
        if (result == lab::frmInquiryMenu::StartupResult::Running && !failed) {
            // Shown: the event loop takes the window's first events, then the probe ends.
            QTimer::singleShot(0, &app, [&app] {
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                app.quit();
            });
            status = app.exec();
        } else {
            status = result == lab::frmInquiryMenu::StartupResult::Running
                         ? 1
                         : std::max(1, lab::frmInquiryMenu::exitCode(result));
        }
    }
    lab::Modal::setHook({});
    lab::MessageBoxService::setResponder({});
    lab::resetAppState();
    return failed ? 1 : status;
}
