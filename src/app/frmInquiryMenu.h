#pragma once

#include "SingleInstance.h"

#include <QMainWindow>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;

namespace lab {

// The program's main window. Its load step, Startup(), is the program's whole start-up: the
// login, the single-instance rule, the connection, the hospital information and the in-house
// components. Its menu opens the patient result inquiry window modally.
class frmInquiryMenu : public QMainWindow {
    Q_OBJECT
public:
    enum class StartupResult {
        Running,        // logged in, the window is shown
        NotLoggedIn,    // the login was given up: nothing shown, the program ends quietly
        AlreadyRunning, // another copy runs: told so, the program ends
        Failed,         // a failure was reported: the program ends with an error status
    };

    explicit frmInquiryMenu(QWidget* parent = nullptr);
    ~frmInquiryMenu() override;

    // Runs the start-up and reports a failure in it (its description, in a box with the
    // application's title); never throws.
    StartupResult Startup();

    // The start-up itself; failures come out as exceptions (DbError, ComponentError, ...).
    StartupResult Form_Load();

    // Exit status for the program after a start-up that did not end in Running.
    static int exitCode(StartupResult result);

    // Text of a status bar panel, 1 or 2.
    QString statusPanelText(int panel) const;

    // The design's places, in twips.
    static constexpr int imageLeftTwips = 480;
    static constexpr int imageTopTwips = 480;
    static constexpr int imageSizePixels = 188;
    static constexpr int labelLeftTwips = 240;
    static constexpr int labelWidthTwips = 5400;
    static constexpr int labelHeightTwips = 600;
    static constexpr int labelGapTwips = 120;

private:
    void buildControls();
    void buildMenu();
    void mnuInquiry_Click();
    void mnuLogbook_Click();
    void mnuCrossmatch_Click();
    void mnuExit_Click();
    // Runs a menu action; a failure in it is reported and the window stays usable.
    void guarded(const std::function<void()>& action);

    QLabel* m_image = nullptr;
    QLabel* m_banner = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_panel1 = nullptr;
    QLabel* m_panel2 = nullptr;
    SingleInstance m_instance;
};

// Runs `action` and turns any failure coming out of it into its description; empty when it
// succeeded.
QString failureDescription(const std::function<void()>& action);

} // namespace lab
