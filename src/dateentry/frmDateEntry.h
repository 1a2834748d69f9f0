#pragma once

#include <QDialog>

class QCloseEvent;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QFrame;
class QLabel;
class QPushButton;
class QShowEvent;
class QWidget;

namespace lab {

// The date entry dialog: asks for a report period (or year) and hands it back through
// AppState: EntryDateFrom / EntryDateTo (ISO 8601 text), EntryYear, EntryDivision,
// EntrySemester; "CANCEL" in EntryDateFrom after Cancel, Esc or the close box.
//
// One object per process. Its controls are built afresh at each load (first touch of a
// control, or showModal) and dropped again when it closes, as each showing starts from the
// initial values. Which fields OK writes depends on which of the three frames is visible;
// a caller that wants another layout than the date range hides fraNoTime and shows the
// other frame before showModal.
class frmDateEntry : public QDialog {
    Q_OBJECT
public:
    static frmDateEntry* instance();

    // Loads the dialog afresh (if it is not loaded) and returns its title label.
    QLabel* lblTitle();

    // The other controls, each loading the dialog as lblTitle() does.
    QFrame* fraNoTime();
    QFrame* fraWithTime();
    QFrame* fraYear();
    QDateEdit* dtStart();
    QDateEdit* dtEnd();
    QDateTimeEdit* dtStartWithTime();
    QDateTimeEdit* dtEndWithTime();
    QDateEdit* dtYear();
    QComboBox* cboDivision();
    QComboBox* cboSemester();
    QPushButton* cmdDate(int index);

    // Shows the dialog modally; returns when it has closed. The dialog is unloaded then.
    void showModal();

    bool isLoaded() const { return m_content != nullptr; }

    // The text forms of the dates written to AppState.
    static QString dateText(const QDate& date);
    static QString dateTimeText(const QDateTime& dateTime);

public slots:
    void accept() override; // "&Ok"
    void reject() override; // "&Cancel", Esc, the close box

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    frmDateEntry();
    void ensureLoaded();
    void load();
    void unload();
    void applyOk();
    void applyCancel();

    QWidget* m_content = nullptr;
    QLabel* m_title = nullptr;
    QFrame* m_fraNoTime = nullptr;
    QFrame* m_fraWithTime = nullptr;
    QFrame* m_fraYear = nullptr;
    QDateEdit* m_dtStart = nullptr;
    QDateEdit* m_dtEnd = nullptr;
    QDateTimeEdit* m_dtStartWithTime = nullptr;
    QDateTimeEdit* m_dtEndWithTime = nullptr;
    QDateEdit* m_dtYear = nullptr;
    QComboBox* m_cboDivision = nullptr;
    QComboBox* m_cboSemester = nullptr;
    QPushButton* m_cmdDate[2] = {nullptr, nullptr};
    bool m_answered = false;
};

} // namespace lab
