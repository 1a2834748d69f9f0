#pragma once

#include <QString>
#include <QWidget>

namespace lab {

// The patient result inquiry window. One object per process, created on first use and
// loaded afresh each time it is shown.
class frmPatientResultInquiry : public QWidget {
    Q_OBJECT
public:
    static frmPatientResultInquiry* instance();

    // Public members for the opener (set before showing, read after it has closed).
    void setFormType(const QString& vNewValue) { m_FormType = vNewValue; }
    QString AdmissionNumber() const { return m_AdmissionNumber; }
    QString HospNum() const { return m_HospNum; }
    bool Valid() const { return m_Valid; }
    void setSearchType(const QString& sType) { m_SearchType = sType; }
    QString searchType() const { return m_SearchType; }
    void setSearchCaption(const QString& vNewValue) { m_SearchCaption = vNewValue; }
    void SizeControls(float& X);
    void setExamMode(bool blnMode) { m_ExamMode = blnMode; }
    void setEditVerified(bool blnA) { m_EditVerified = blnA; }

    // Loads the window afresh and shows it modally; returns when it has closed.
    void showModal();

private:
    frmPatientResultInquiry();

    QString m_SearchType;
    bool m_ExamMode = false;
    QString m_FormType;
    QString m_SearchCaption;
    bool m_EditVerified = false;
    QString m_AdmissionNumber;
    QString m_HospNum;
    bool m_Valid = false;
};

} // namespace lab
