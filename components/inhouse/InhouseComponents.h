#pragma once

// The four in-house components the program creates at start-up. They keep what they are
// given and let it be read back; the hospital's own versions do more, this program needs
// nothing else of them.

#include "Components.h"

#include <QString>
#include <memory>

namespace lab::inhouse {

// Pellomar.clsPatientSearch
class clsPatientSearch final : public IPatientSearch {
public:
    void InitConnection(const QString& connectionString, QString& mtsServerName) override {
        m_connectionString = connectionString;
        m_serverName = mtsServerName;
        m_initialised = true;
    }
    bool isInitialised() const { return m_initialised; }
    QString connectionString() const { return m_connectionString; }
    QString serverName() const { return m_serverName; }

private:
    QString m_connectionString;
    QString m_serverName;
    bool m_initialised = false;
};

// Quiventa.clsCodeSearch
class clsCodeSearch final : public ICodeSearch {
public:
    void setMTS_Server(const QString& server) override { m_server = server; }
    void Initialize_Classes() override { m_classesInitialised = true; }
    void setCompanyName(const QString& name) override { m_companyName = name; }
    void setSearchMode(bool mode) override { m_searchMode = mode; }
    void setConnection(std::shared_ptr<Connection> connection) override {
        m_connection = std::move(connection);
    }

    QString MTS_Server() const { return m_server; }
    bool classesInitialised() const { return m_classesInitialised; }
    QString CompanyName() const { return m_companyName; }
    bool SearchMode() const { return m_searchMode; }
    std::shared_ptr<Connection> connection() const { return m_connection; }

private:
    QString m_server;
    bool m_classesInitialised = false;
    QString m_companyName;
    bool m_searchMode = false;
    std::shared_ptr<Connection> m_connection;
};

// Rastolin.clslabexams
class clslabexams final : public ILabExams {};

// Sovereth.clsMain
class clsMain final : public ISoverethMain {};

} // namespace lab::inhouse
