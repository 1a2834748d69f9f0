#pragma once

// A stand-in for the report engine: it records what each opened report was given (template path, title, tables' locations, parameter values).

#include "Components.h"
#include "ReportEngine.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace fakes {

// What one opened report received.
struct OpenedReport {
    QString path;
    QString title;
    QStringList values; // the parameter fields' values, in the fields' order
    QStringList locations;
};

struct EngineLog {
    std::vector<OpenedReport> reports;
    int fieldCount = 18;
    bool failOpen = false; // OpenReport raises the engine's error
    int previewsShown = 0;
    QStringList previewCaptions;
};
EngineLog& engine();

// Registers the fake application object and viewer control under the engine's names.
void registerFakeEngine();

} // namespace fakes
