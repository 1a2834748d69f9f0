#pragma once

#include "Components.h"

#include <QHash>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace lab {

class PatientListModel;

// The patient result inquiry window. One object per process, created on first use and
// loaded afresh each time it is shown: every showing rebuilds its controls from their design
// values, while the fields below (AdmissionNumber, HospNum, Valid, PatientInfo, ...) keep
// their values for the whole process.
//
// Modes (SearchType): "" looks a patient's results up, "A" prints per-patient logbooks and
// opens request forms, "B" prints crossmatch logbooks; any other value behaves as "" for the
// search and prints per-patient logbooks.
class frmPatientResultInquiry : public QWidget {
    Q_OBJECT
public:
    static frmPatientResultInquiry* instance();

    // Details of the patient last picked, named after the database columns.
    struct PatientInfoRecord {
        QString PatientName, Sex, Age, CivilStatus, RoomID, RoomClass, HouseStreet, Barangay,
            ZipCode, Province, Physician, RefNum, ORNum;
        bool operator==(const PatientInfoRecord&) const = default;
    };

    // --- public members for the opener (set before showing, read after it has closed) ---
    void setFormType(const QString& vNewValue) { m_FormType = vNewValue; }
    QString AdmissionNumber() const { return m_AdmissionNumber; }
    QString HospNum() const { return m_HospNum; }
    bool Valid() const { return m_Valid; }
    void setSearchType(const QString& sType) { m_SearchType = sType; }
    QString searchType() const { return m_SearchType; }
    void setSearchCaption(const QString& vNewValue) { m_SearchCaption = vNewValue; }
    // Lays the two panes out around the splitter position X (twips); clamps X in place.
    void SizeControls(float& X);
    void setExamMode(bool blnMode) { m_ExamMode = blnMode; }
    void setEditVerified(bool blnA) { m_EditVerified = blnA; }

    // Loads the window afresh and shows it modally (maximized); returns when it has closed.
    void showModal();

    // --- read-back of the stored-only members and the shared state ---
    QString formType() const { return m_FormType; }
    QString searchCaption() const { return m_SearchCaption; }
    bool examMode() const { return m_ExamMode; }
    bool editVerified() const { return m_EditVerified; }
    std::int16_t PatientType() const { return m_PatientType; }
    const PatientInfoRecord& PatientInfo() const { return m_PatientInfo; }
    bool SplitterMoving() const { return m_SplitterMoving; }
    // Whether a result viewer instance is currently held (only while results are opened).
    bool holdsResultViewer() const { return static_cast<bool>(m_ResultViewer); }

    // --- operations, public so that the benchmark and the tests can drive them ---
    // The window's load step: rebuilds every control from its design values and sets the
    // list's columns up for the current SearchType. Runs at construction and at every
    // showModal().
    void loadForm();
    // Checks that a criterion is filled and loads the list from the criteria boxes.
    void SearchPatients();
    // Fills the patient list from the mode's procedure. Works on a window never shown.
    void LoadPatientList(const QString& LastName, const QString& HospitalNumber,
                         const QString& AdmNum, const QString& CSNumber, const QString& ORNumber);

    PatientListModel* listModel() const { return m_model; }
    QTreeView* lvwLookUp() const { return m_lvwLookUp; }
    // The design (or last laid-out) geometry of a named control, in twips; positions are
    // relative to the control's parent (lvwLookUp within Frame5, the search boxes within
    // Picture1). An empty rectangle for an unknown name.
    QRectF twipsGeometry(const QString& name) const;
    // The window's outer width in twips, as the layout uses it.
    double windowWidthTwips() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    frmPatientResultInquiry();

    void buildControls();
    void SetUpListColumns();
    QWidget* place(QWidget* widget, const QString& name, const QRectF& twips);
    void setTwips(const QString& name, const QRectF& twips);
    QLineEdit* searchBox(int index) const;

    bool handleWindowKey(QWidget* receiver, QKeyEvent* event);
    void criterionFocused();
    void patientTypeClicked(int index);
    void columnClicked(int section);
    void activateRow(bool byDoubleClick);
    int selectedRow() const;
    void showPrintMenu(const QPoint& globalPos);

    void OpenPatientResults(int row);
    void LoadPatientInfo();
    void PrintCrossmatchLogbook(int row);
    void PrintPatientLogbook(const QString& hospitalNumber);
    void OpenRequestForm();

    void splitterPressed();
    void splitterMoved(double xWithinHandlePixels);
    void splitterReleased();

    // --- fields shared by the window's operations ---
    QString m_SearchType;
    bool m_ExamMode = false;
    QString m_FormType;
    QString m_SearchCaption;
    bool m_EditVerified = false;
    QString m_AdmissionNumber;
    QString m_HospNum;
    bool m_Valid = false;
    std::int16_t m_PatientType = 0;
    PatientInfoRecord m_PatientInfo;
    std::shared_ptr<IResultViewer> m_ResultViewer;
    bool m_SplitterMoving = false;

    // --- controls (rebuilt at every load) ---
    struct Placed {
        QWidget* widget = nullptr;
        QRectF twips;
    };
    QHash<QString, Placed> m_placed;
    QLineEdit* m_txtSearchCategory[5] = {};
    QRadioButton* m_optPatientType[3] = {};
    QPushButton* m_cmdSearch = nullptr;
    QProgressBar* m_pbLoading = nullptr;
    QTreeView* m_lvwLookUp = nullptr;
    PatientListModel* m_model = nullptr;
    QWidget* m_imgSplitter = nullptr;
    QWidget* m_picSplitter = nullptr;
    QMenu* m_mnuPrint = nullptr;
    bool m_appFilterInstalled = false;
    bool m_focusOnShow = false;
};

} // namespace lab
