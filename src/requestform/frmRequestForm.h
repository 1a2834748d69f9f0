#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;

namespace lab {

// The laboratory request form window. One instance at a time, loaded anew on each opening.
class frmRequestForm : public QWidget {
    Q_OBJECT
public:
    static frmRequestForm* instance();

    // Set by the opener before anything else of the window is touched.
    void setIdNumber(const QString& value) { m_IdNumber = value; }
    void setCSNumber(const QString& value) { m_CSNumber = value; }

    // Loads the window (if it is not loaded yet) and returns the named box
    // (txtRefNum, txtHospNum, ...), so that the opener can fill it.
    QLineEdit* box(const QString& name);

    // Shows the window modally; returns when it has closed.
    void showModal();

private:
    frmRequestForm();
    QString m_IdNumber;
    QString m_CSNumber;
};

} // namespace lab
