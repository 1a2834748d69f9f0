#pragma once

#include "Components.h"

#include <QDialog>
#include <QString>
#include <memory>

class QGridLayout;
class QLabel;
class QTreeWidget;

namespace lab {

class Connection;
class RecordSet;

// The window of the result viewer: the patient on top, then every request of the admission
// with its exams, results, units, reference ranges and flags.
class frmLaboratoryResults : public QDialog {
    Q_OBJECT
public:
    explicit frmLaboratoryResults(QWidget* parent = nullptr);

    // Fills the window from the results of Lab_Get_PatientInfo and Lab_Get_PatientResults.
    // The request of `csNumber` (when not empty) is listed first and selected.
    void fill(const QString& admissionNumber, const RecordSet& patient, const RecordSet& results,
              const QString& csNumber);

    QTreeWidget* results() const { return m_results; }

private:
    QLabel* addField(const QString& caption, const QString& name, int row, int column);

    QGridLayout* m_patientGrid = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_hospNum = nullptr;
    QLabel* m_admNum = nullptr;
    QLabel* m_age = nullptr;
    QLabel* m_sex = nullptr;
    QLabel* m_room = nullptr;
    QTreeWidget* m_results = nullptr;
    QLabel* m_empty = nullptr;
};

// tavrulen.labresultviewer: shows a patient's laboratory results in frmLaboratoryResults.
class LabResultViewer final : public IResultViewer {
public:
    explicit LabResultViewer(std::shared_ptr<Connection> connection);

    void setIdNumber(const QString& admissionNumber) override { m_IdNumber = admissionNumber; }
    void setUserId(const QString& employeeCode) override { m_UserId = employeeCode; }
    void setCSNumber(const QString& chargeSlip) override { m_CSNumber = chargeSlip; }
    void setViewMode(const QString& mode) override { m_ViewMode = mode; }
    // Reads the admission's results and shows them modally; returns when the window has
    // closed. A failing database is reported to the user and ends the call.
    void Show_Results() override;

    QString IdNumber() const { return m_IdNumber; }
    QString UserId() const { return m_UserId; }
    QString CSNumber() const { return m_CSNumber; }
    QString ViewMode() const { return m_ViewMode; }

private:
    std::shared_ptr<Connection> m_connection;
    QString m_IdNumber;
    QString m_UserId;
    QString m_CSNumber;
    QString m_ViewMode;
};

} // namespace lab
