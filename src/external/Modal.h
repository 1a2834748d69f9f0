#pragma once

#include <functional>

class QWidget;

namespace lab {

// Every modal window of the program is shown through here. In production a dialog runs its
// own loop; any other widget is shown application-modal and waited for until it closes.
// Tests install a hook that receives the window instead, drives it and returns.
class Modal {
public:
    using Hook = std::function<int(QWidget*)>;

    // Shows `window` modally and returns when it has closed (a dialog's result, else 0).
    static int exec(QWidget* window);

    static void setHook(Hook hook);
    static bool hasHook();

    // The default behaviour, for a hook that wants the real thing for some windows.
    static int execForReal(QWidget* window);
};

} // namespace lab
