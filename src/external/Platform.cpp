/*
 * Converts between twips and pixels, finds the program's folder, maximizes windows and maps
 * widgets to 32-bit handles and back. The conversions ask the primary screen for its DPI on each
 * call, one axis at a time. The folder comes from a process-wide override if one is set, else from
 * the application object.
 */
#include "Platform.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace lab {

namespace {

double dpiX() {
    const QScreen* s = QGuiApplication::primaryScreen();
    // Without a primary screen 96 DPI is assumed, so 15 twips make a pixel.
    return s ? s->logicalDotsPerInchX() : 96.0;
}
double dpiY() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}

QString& folderOverride() {
    static QString f;
    return f;
}

} // namespace

// Rounds to the nearest pixel, so a round trip can drift: at 96 DPI 100 twips give 6.67, hence 7
// pixels, which convert back to 105 twips.
int twipsToPixelsX(double twips) {
    return static_cast<int>(std::lround(twips * dpiX() / 1440.0));
}
int twipsToPixelsY(double twips) {
    return static_cast<int>(std::lround(twips * dpiY() / 1440.0));
}
double pixelsToTwipsX(int pixels) {
    return pixels * 1440.0 / dpiX();
}
double pixelsToTwipsY(int pixels) {
    return pixels * 1440.0 / dpiY();
}

QString programFolder() {
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

void setProgramFolder(const QString& folder) {
    folderOverride() = QDir::cleanPath(folder);
}

QString programFile(const QString& fileName) {
    return programFolder() + u'/' + fileName;
}

void openMaximized(QWidget* window) {
    if (!window)
        return;
    if (const QScreen* s = window->screen())
        window->setGeometry(s->availableGeometry());
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

std::int32_t nativeHandle(QWidget* window) {
    return window ? static_cast<std::int32_t>(window->winId()) : 0;
}

QWidget* widgetForHandle(std::int32_t handle) {
    if (handle == 0)
        return nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        // internalWinId() is 0 for a widget that has no native window and, unlike winId(), does
        // not create one, so the search leaves the widgets as they were. The id is narrowed
        // exactly as in nativeHandle() before comparing.
        if (w->internalWinId() && static_cast<std::int32_t>(w->internalWinId()) == handle)
            return w;
    }
    return nullptr;
}

} // namespace lab
