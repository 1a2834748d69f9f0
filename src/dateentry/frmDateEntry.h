#pragma once

#include <QDialog>

class QLabel;

namespace lab {

// The date entry dialog: asks for a report period and hands it back through AppState
// (EntryDateFrom / EntryDateTo, "CANCEL" in EntryDateFrom after Cancel).
class frmDateEntry : public QDialog {
    Q_OBJECT
public:
    static frmDateEntry* instance();

    // Loads the dialog afresh (if it is not loaded) and returns its title label.
    QLabel* lblTitle();

    // Shows the dialog modally; returns when it has closed.
    void showModal();

private:
    frmDateEntry();
    QLabel* m_title = nullptr;
};

} // namespace lab
