#pragma once

// Recording stand-ins for the outside pieces the inquiry window drives, and a fixture that
// replaces the window's procedures in a fresh data folder by ones that record what they
// were sent and return exactly the rows a test puts in.

#include "Components.h"
#include "Connection.h"
#include "ReportEngine.h"
#include "TempDataFolder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

namespace labtest {

// Every call a result viewer receives, in order, across instances ("#n" marks instance n).
struct ViewerLog {
    QStringList calls;
    int created = 0;
    int alive = 0;
    static ViewerLog& get();
};

class FakeResultViewer final : public lab::IResultViewer {
public:
    FakeResultViewer();
    ~FakeResultViewer() override;
    void setIdNumber(const QString& v) override;
    void setUserId(const QString& v) override;
    void setCSNumber(const QString& v) override;
    void setViewMode(const QString& v) override;
    void Show_Results() override;

private:
    int m_instance;
};

void registerFakeResultViewer();

// --- report engine: records the template opened and the parameter values it receives ---
struct ReportLog {
    QStringList opened;            // template paths
    QList<QStringList> parameters; // values per opened report
    bool failOpen = false;
    static ReportLog& get();
};
void registerFakeReportEngine();

// --- database fixture ---
struct PatientRow {
    std::optional<QString> adm, hosp, last, first, middle, request;
};

class InquiryDatabase {
public:
    InquiryDatabase();
    std::shared_ptr<lab::Connection> connection() const { return m_connection; }

    void setPatients(const QList<PatientRow>& rows);
    // Details returned by both patient lookups for `adm` (in the order given); a null
    // optional stands for NULL.
    void addPatientInfo(const QString& adm, const QList<std::optional<QString>>& thirteen);
    // Calls recorded by the fixture procedures: name followed by the parameters.
    QList<QStringList> calls() const;
    void clearCalls();
    void dropProcedure(const QString& name);
    // Lets the request form open for any admission and charge slip: its lookup returns one
    // open exam of the charge slip asked for.
    void allowRequestForms();
    // A new connection to the same folder (procedure definitions are cached per connection).
    std::shared_ptr<lab::Connection> reconnect() const { return m_folder.connect(); }
    void execute(const QString& sql) { m_connection->execute(sql); }
    QString path() const { return m_folder.path(); }

private:
    void replaceProcedure(const QString& name, const QStringList& parameters,
                          const QStringList& steps);
    TempDataFolder m_folder;
    std::shared_ptr<lab::Connection> m_connection;
};

} // namespace labtest
