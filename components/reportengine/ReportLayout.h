#pragma once

// A report laid out into pages. The layout runs once per report run and keeps every page as a
// list of draw items (texts, lines, boxes) in points; painting a page on any device (PDF,
// printer, the viewer's screen at a zoom) only walks that list.

#include "RecordSet.h"
#include "ReportTemplate.h"

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace lab::report {

struct FontKey {
    QString family;
    double size = 9;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const FontKey&) const = default;
};

struct DrawItem {
    enum Kind : std::uint8_t { Text, Line, Box };
    QRectF rect; // points; a line runs from topLeft to bottomRight
    QString text;
    QRgb color = 0xff000000;
    QRgb fill = 0;
    float penWidth = 0.5f;
    std::uint16_t font = 0;
    std::uint16_t flags = 0; // Qt alignment and wrapping flags
    Kind kind = Text;
    bool hasFill = false;
    // Where the page count goes into `text` once the pages are counted (offsets in the text
    // as laid out), or -1 for none.
    std::int32_t totalPagesSlot = -1;
};

struct LaidOutReport {
    QSizeF pageSize; // points
    std::vector<FontKey> fonts;
    std::vector<std::vector<DrawItem>> pages;
    // Offsets for the page count, per item with totalPagesSlot >= 0.
    std::vector<std::vector<int>> totalPagesOffsets;
    struct GroupEntry {
        QString label;
        int page = 0;
        int level = 0;
    };
    std::vector<GroupEntry> groups;

    int pageCount() const { return static_cast<int>(pages.size()); }
    // The text an item shows, with the page count filled in.
    QString textOf(const DrawItem& item) const;
};

struct LayoutInput {
    const Template* tpl = nullptr;
    const std::vector<RecordSet>* tables = nullptr; // one per template table, in order
    QStringList parameterValues;                    // may be shorter than the parameters
    QString reportTitle;
    QDateTime printed;
};

// Raises lab::ReportError for a field that none of the tables has.
LaidOutReport layOut(const LayoutInput& input);

// Paints one page with its top-left at `origin` (device pixels), `scale` device pixels per point.
void paintPage(const LaidOutReport& report, int page, QPainter& painter, double scale,
               QPointF origin = QPointF());

// Paints pages [from, to] (0-based) on a paged device that `painter` is active on, with newPage()
// between them.
void paintPages(const LaidOutReport& report, QPainter& painter, QPagedPaintDevice& device, int from,
                int to);

} // namespace lab::report
