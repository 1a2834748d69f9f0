#pragma once

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class QToolButton;

namespace lab {

class ColourButton;
class RecordSet;
class RequestGrid;

// The laboratory request form window: one patient's requests (page 0), the exams of one
// request with its dialysis, transplant and print state (page 1), and saving and printing the
// request form of that request.
//
// One object per process. Its controls are built afresh at each load (the first touch of a
// box, or showModal) and dropped again when it closes, so each opening starts from the values
// its opener hands over.
class frmRequestForm : public QDialog {
    Q_OBJECT
public:
    // Light yellow (red 255, green 255, blue 192; &HC0FFFF in the blue-green-red notation of
    // the system's colour values): the print button's colour for a request whose duplicate
    // copy has been printed.
    static constexpr QRgb DuplicateColour = 0xFFFFFFC0;

    static frmRequestForm* instance();

    // Set by the opener before anything else of the window is touched: the patient's
    // admission number (read while loading) and the charge slip of the request to show.
    // Setting IdNumber starts a new opening: a window left loaded by an opening that never
    // showed it is loaded afresh for the new patient.
    void setIdNumber(const QString& value);
    void setCSNumber(const QString& value) { m_CSNumber = value; }
    QString IdNumber() const { return m_IdNumber; }
    QString CSNumber() const { return m_CSNumber; }

    // Loads the window (if it is not loaded yet) and returns the named box (txtRefNum,
    // txtHospNum, txtPatientName, txtAge, txtSex, txtRoomNum, txtRoomClass, txtAdmNum,
    // txtHouse, txtBarangay, txtZipCode, txtTown, txtPhysician, txtCSNum), so that the opener
    // can fill it; nullptr for a name that is not one of them.
    QLineEdit* box(const QString& name);

    // Shows the window modally; returns when it has closed. The window is unloaded then.
    // When it cannot load, or the request to show already has a result, it tells the user
    // and returns without staying open.
    void showModal();

    bool isLoaded() const { return m_content != nullptr; }

    // --- controls, for the window's own tests (each loads the window as box() does) ---
    QLabel* lblRequestTitle();
    QTabWidget* tabMain();
    RequestGrid* grdExams();
    RequestGrid* grdRequests();
    QComboBox* cboDialysis();
    QComboBox* cboTransplant();
    ColourButton* cmdPrint();
    QPushButton* cmdClose();

    // The classification printed on the form, from an admission number as the box shows it.
    static QString classificationText(const QString& admissionNumber);

private slots:
    void cmdPrint_Click();
    void cmdClose_Click();
    // Picks the request in `row` (from 1) of the request list and shows its exams.
    void grdExams_DblClick(int row);

private:
    enum class LoadOutcome { Shown, Closed, Failed };

    frmRequestForm();
    void ensureLoaded();
    void buildWindow();
    QWidget* buildTitle();
    QGroupBox* buildPatientFrame();
    QFrame* buildAddressFrame();
    QWidget* buildListPage();
    QWidget* buildDetailsPage();
    QWidget* buildCytologyPage();
    QWidget* buildPathologyPage();
    void unload();

    bool Form_Load();
    void InitRequestLists();
    LoadOutcome LoadRequestDetails(const QString& chargeSlip);
    void ShowRequestDetails();
    bool SaveAndPrintRequest();
    void PrintRequestReport(const QString& firstSection, const QString& lastChargeSlip);
    QStringList reportParameters(const QString& firstSection, const QString& lastChargeSlip);
    void closeWindow();

    QString m_IdNumber;
    QString m_CSNumber;
    bool m_loadFailed = false;

    QLineEdit* addBox(const QString& name, QWidget* parent);
    QLabel* addCaption(const QString& text, QWidget* parent);
    QString boxText(const QString& name) const;
    void setBoxText(const QString& name, const QString& text);

    QWidget* m_content = nullptr;
    QHash<QString, QLineEdit*> m_boxes;
    int m_captions = 0; // lblCaption_n labels made so far
    QLabel* m_lblRequestTitle = nullptr;
    QTabWidget* m_tabMain = nullptr;
    RequestGrid* m_grdExams = nullptr;
    RequestGrid* m_grdRequests = nullptr;
    QComboBox* m_cboDialysis = nullptr;
    QComboBox* m_cboTransplant = nullptr;
    ColourButton* m_cmdPrint = nullptr;
    QPushButton* m_cmdClose = nullptr;
};

} // namespace lab
