#pragma once

#include <QString>
#include <cstdint>

class QWidget;

namespace lab {

// Twips (1/1440 inch) to pixels at the screen's logical DPI, and back. Positions and sizes
// the design gives in twips stay in twips in the code and are converted here only.
int twipsToPixelsX(double twips);
int twipsToPixelsY(double twips);
double pixelsToTwipsX(int pixels);
double pixelsToTwipsY(int pixels);

// The folder holding the program's executable, without a trailing separator. Tests may point
// it elsewhere.
QString programFolder();
void setProgramFolder(const QString& folder);
// The program's folder followed by a file name: programFile("LabRequestForm.RPT").
QString programFile(const QString& fileName);

// Marks a window to open maximized, and first gives it the screen's working area, so that it
// fills the screen also where no window manager maximizes it.
void openMaximized(QWidget* window);

// A window's native handle as the 32-bit integer outside components take, and back.
std::int32_t nativeHandle(QWidget* window);
QWidget* widgetForHandle(std::int32_t handle);

} // namespace lab
