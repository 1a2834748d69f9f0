/*
 * Turns a template and its fetched tables into pages of draw items measured in points, and paints
 * those pages on a device. Layout first resolves column references, then walks the detail rows
 * once, opening and closing groups, and moves the position m_y down the page, turning the page
 * when a band does not fit. Measuring a band leaves its evaluated objects in m_prepared and
 * place() consumes them, so no other band may be measured in between. The total page count is
 * unknown until the end, so its places are stored as offsets, which textOf() fills in while
 * painting.
 */
#include "ReportLayout.h"

#include "ReportEngine.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <memory>

namespace lab::report {

// The offsets refer to the stored text, which lacks the numbers, and ascend because the text was
// built from left to right. With text "Page 1 of ", offset 10 and 12 pages, the result is "Page 1
// of 12".
QString LaidOutReport::textOf(const DrawItem& item) const {
    if (item.totalPagesSlot < 0)
        return item.text;
    const QString total = QString::number(pageCount());
    const auto& offsets = totalPagesOffsets[static_cast<std::size_t>(item.totalPagesSlot)];
    QString out;
    out.reserve(item.text.size() + offsets.size() * total.size());
    int from = 0;
    for (int at : offsets) {
        out += QStringView(item.text).mid(from, at - from);
        out += total;
        from = at;
    }
    out += QStringView(item.text).mid(from);
    return out;
}

namespace {

// Growing text is measured at this fixed resolution, whatever device is painted on later, so the
// page breaks do not depend on the printer.
constexpr double kMeasureDpi = 1200.0;

// `wrap` must be the same for measuring and painting an object. Both follow its grow setting;
// otherwise the painted lines would not fill the height that was measured.
int alignmentFlags(const Style& s, bool wrap) {
    int f = 0;
    switch (s.align) {
    case Align::Left:
        f |= Qt::AlignLeft;
        break;
    case Align::Center:
        f |= Qt::AlignHCenter;
        break;
    case Align::Right:
        f |= Qt::AlignRight;
        break;
    }
    switch (s.valign) {
    case VAlign::Top:
        f |= Qt::AlignTop;
        break;
    case VAlign::Middle:
        f |= Qt::AlignVCenter;
        break;
    case VAlign::Bottom:
        f |= Qt::AlignBottom;
        break;
    }
    if (wrap)
        f |= Qt::TextWordWrap;
    return f;
}

// The size comes from the caller and k.size is ignored here, because painting needs a size scaled
// for its device while measuring uses the plain one.
QFont fontFor(const FontKey& k, double pointSize) {
    QFont f(k.family);
    f.setPointSizeF(pointSize);
    f.setBold(k.bold);
    f.setItalic(k.italic);
    f.setUnderline(k.underline);
    return f;
}

// Holds the state of a single layout run. It keeps references to the input, template and tables,
// which must outlive it, and run() moves the result out, so an object serves once.
class Layout {
public:
    explicit Layout(const LayoutInput& in)
        : m_in(in), m_tpl(*in.tpl), m_tables(*in.tables),
          m_rows(m_tpl.detailTable >= 0 && m_tpl.detailTable < int(m_tables.size())
                     ? m_tables[std::size_t(m_tpl.detailTable)].RecordCount()
                     : 0) {
        m_out.pageSize = m_tpl.pageSize;
        // The lowest point a body band may reach. On a page 842 points high with a bottom margin
        // of 28 and a page footer of 20, it is 794.
        m_footerTop = m_tpl.pageSize.height() - m_tpl.marginBottom -
                      (m_tpl.pageFooter.present ? m_tpl.pageFooter.height : 0.0);
        // Formatted once, so that all pages carry the same time.
        m_printedIso = in.printed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    LaidOutReport run() {
        resolveAll();
        const auto& groups = m_tpl.groups;
        m_groupStart.assign(std::size_t(groups.size()), 0);
        m_groupOpen.assign(std::size_t(groups.size()), false);

        // The first page exists before a group opens, since bands are placed on the last page in
        // the list. With no rows, the loop is skipped and the report still gets its headers and
        // footers.
        startPage(0);
        for (int row = 0; row < m_rows; ++row) {
            // The outermost group whose key changed at this row; every group inside it breaks.
            int breakAt = int(groups.size());
            if (row == 0) {
                breakAt = 0;
            } else {
                // The outermost change decides. If group 1 of groups 0 to 2 changes, groups 2 and
                // 1 close, groups 1 and 2 open again, and group 0 stays open, even if the key of
                // group 2 kept its value.
                for (int g = 0; g < groups.size(); ++g)
                    if (keyChanged(g, row)) {
                        breakAt = g;
                        break;
                    }
            }
            // Groups close from the inside out and with the previous row, so that a footer shows
            // the last row of the group it ends.
            if (row > 0)
                for (int g = int(groups.size()) - 1; g >= breakAt; --g)
                    closeGroup(g, row - 1);
            for (int g = breakAt; g < groups.size(); ++g)
                openGroup(g, row);
            emitBand(m_tpl.detail, Ctx{row, 0}, row, true);
            // Set after the band is placed: if this row turns the page, the footer of the page
            // left behind still shows the row before.
            m_lastRow = row;
        }
        if (m_rows > 0)
            for (int g = int(groups.size()) - 1; g >= 0; --g)
                closeGroup(g, m_rows - 1);
        // Without rows this passes row -1, for which cellOf() returns an empty value.
        emitBand(m_tpl.reportFooter, Ctx{m_rows - 1, 0}, m_rows - 1, false);
        finishPage();
        return std::move(m_out);
    }

private:
    struct Ctx {
        int row;        // the detail row the band shows (-1: none)
        int groupCount; // rows of the current group (group footers)
    };

    // --- references -----------------------------------------------------------------------

    void resolveSegment(const Segment& s) const {
        if (s.kind != Segment::Kind::Column)
            return;
        // The indexes are stored in the template's segment, which later runs use again. A changed
        // query may return other columns, so old values are cleared first.
        s.table = -1;
        s.column = -1;
        auto lookIn = [&](int t) {
            const int c = m_tables[std::size_t(t)].fieldIndex(s.text);
            if (c >= 0) {
                s.table = t;
                s.column = c;
            }
            return c >= 0;
        };
        // A field with a table name is looked up in that table alone. There is no fallback to the
        // others, so a misspelt column raises an error.
        if (!s.tableName.isEmpty()) {
            for (int t = 0; t < m_tpl.tables.size(); ++t)
                if (m_tpl.tables[t].name.compare(s.tableName, Qt::CaseInsensitive) == 0)
                    if (!lookIn(t))
                        unknownField(s, m_tpl.tables[t].name);
            return;
        }
        // The detail table comes first: a name found in several tables then follows the current
        // row instead of staying on the first row of another table.
        if (m_tpl.detailTable >= 0 && m_tpl.detailTable < int(m_tables.size()) &&
            lookIn(m_tpl.detailTable))
            return;
        for (int t = 0; t < int(m_tables.size()); ++t)
            if (lookIn(t))
                return;
        unknownField(s, QString());
    }

    // Lists the fields that were available, limited to one table when the reference named it, so
    // that a typing error can be seen from the message.
    [[noreturn]] void unknownField(const Segment& s, const QString& table) const {
        QStringList where;
        for (int t = 0; t < int(m_tables.size()); ++t) {
            if (!table.isEmpty() && m_tpl.tables[t].name != table)
                continue;
            where << QStringLiteral("%1 has %2")
                         .arg(m_tpl.tables[t].name,
                              m_tables[std::size_t(t)].fieldNames().join(QStringLiteral(", ")));
        }
        throw lab::ReportError(QStringLiteral("%1:%2:%3: unknown field '%4' (%5)")
                                   .arg(m_tpl.fileName)
                                   .arg(s.pos.line)
                                   .arg(s.pos.column)
                                   .arg(s.text, where.join(QStringLiteral("; "))));
    }

    void resolveBand(const Band& b) const {
        resolveSegment(b.highlight.field);
        resolveSegment(b.suppressIfEmpty.field);
        for (const auto& o : b.objects) {
            for (const auto& s : o.segments)
                resolveSegment(s);
            resolveSegment(o.highlight.field);
        }
    }

    // Must run before a band is evaluated, because cellOf() takes the resolved indexes for
    // granted. It also means that an unknown field stops the report even if its band would never
    // be shown.
    void resolveAll() const {
        for (const Band* b : {&m_tpl.reportHeader, &m_tpl.pageHeader, &m_tpl.detail,
                              &m_tpl.pageFooter, &m_tpl.reportFooter})
            resolveBand(*b);
        for (const auto& g : m_tpl.groups) {
            resolveSegment(g.key);
            resolveBand(g.header);
            resolveBand(g.footer);
        }
    }

    // --- values ---------------------------------------------------------------------------

    QByteArrayView cellOf(const Segment& s, int row) const {
        const RecordSet& rs = m_tables[std::size_t(s.table)];
        // The detail table follows the current row; other tables are read at their first row
        // throughout. An empty table or row -1 gives an empty value.
        const int r = s.table == m_tpl.detailTable ? row : 0;
        if (r < 0 || r >= rs.RecordCount())
            return {};
        return rs.cellUtf8(r, s.column);
    }

    // Appends the value of `s` to `out`; a page count is noted in `pageCountAt` (offsets into out).
    void appendValue(const Segment& s, const Ctx& ctx, QString& out,
                     std::vector<int>* pageCountAt) {
        QString v;
        switch (s.kind) {
        case Segment::Kind::Literal:
            // Literal text returns at once and so skips applyFormat().
            out += s.text;
            return;
        case Segment::Kind::Column:
            v = QString::fromUtf8(cellOf(s, ctx.row));
            break;
        case Segment::Kind::Parameter:
            v = m_in.parameterValues.value(s.parameter);
            break;
        case Segment::Kind::PageNumber:
            // startPage() appends the page before placing bands, so the size of the list is the
            // current page number, counted from 1.
            v = QString::number(m_out.pages.size());
            break;
        case Segment::Kind::TotalPages:
            // The number is not known yet, so its place in the text is noted instead. Callers that
            // pass null get an empty value.
            if (pageCountAt) {
                pageCountAt->push_back(int(out.size()));
                return;
            }
            break;
        case Segment::Kind::PrintDate:
        case Segment::Kind::PrintTime:
            // Date and time both start from the full time stamp and differ just by the segment's
            // format, applied below.
            v = m_printedIso;
            break;
        case Segment::Kind::ReportTitle:
            v = m_in.reportTitle;
            break;
        case Segment::Kind::RecordNumber:
            v = ctx.row >= 0 ? QString::number(ctx.row + 1) : QString();
            break;
        case Segment::Kind::RecordCount:
            v = QString::number(m_rows);
            break;
        case Segment::Kind::GroupCount:
            v = QString::number(ctx.groupCount);
            break;
        }
        out += applyFormat(v, s.format);
    }

    // Compares the formatted value, trimmed and without regard to case, so the wanted values must
    // be written as the format shows them. One match is enough; an absent condition does not hold.
    bool conditionHolds(const Condition& c, const Ctx& ctx) {
        if (!c.present)
            return false;
        QString v;
        appendValue(c.field, ctx, v, nullptr);
        v = v.trimmed();
        for (const QString& want : c.values)
            if (v.compare(want, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    // A band without this condition is shown even when its fields are empty.
    bool bandSuppressed(const Band& b, const Ctx& ctx) {
        if (!b.suppressIfEmpty.present)
            return false;
        QString v;
        appendValue(b.suppressIfEmpty.field, ctx, v, nullptr);
        return v.trimmed().isEmpty();
    }

    // Needs a row above 0. Neighbouring rows are compared, so the data must arrive sorted by the
    // key: A, B, A makes three groups. A key from a table other than the detail table reads the
    // same cell twice and never changes.
    bool keyChanged(int g, int row) const {
        const Segment& k = m_tpl.groups[g].key;
        return cellOf(k, row) != cellOf(k, row - 1);
    }

    // --- fonts and measuring --------------------------------------------------------------

    std::uint16_t fontIndex(const FontKey& key) {
        // Fonts are appended and never removed, so an index stored in a draw item stays valid.
        for (std::size_t i = 0; i < m_out.fonts.size(); ++i)
            if (m_out.fonts[i] == key)
                return std::uint16_t(i);
        m_out.fonts.push_back(key);
        return std::uint16_t(m_out.fonts.size() - 1);
    }

    // Metrics are made once per font index. They are bound to a one-pixel image that exists for
    // its resolution: 1200 / 0.0254 gives 47244 dots per metre.
    const QFontMetricsF& metrics(std::uint16_t font) {
        auto it = m_metrics.find(font);
        if (it == m_metrics.end()) {
            if (m_measureDevice.isNull()) {
                m_measureDevice = QImage(1, 1, QImage::Format_ARGB32);
                const int dpm = int(kMeasureDpi / 0.0254 + 0.5);
                m_measureDevice.setDotsPerMeterX(dpm);
                m_measureDevice.setDotsPerMeterY(dpm);
            }
            const FontKey& k = m_out.fonts[font];
            it = m_metrics.insert(
                font, std::make_shared<QFontMetricsF>(fontFor(k, k.size), &m_measureDevice));
        }
        return *it.value();
    }

    // --- bands ----------------------------------------------------------------------------

    struct Prepared {
        // Borrowed from the template, not owned.
        const ReportObject* object;
        QString text;
        std::vector<int> totals;
        std::uint16_t font;
        QRgb color;
        QRectF rect;
    };

    // Evaluates the band's objects for `ctx` and works out its height (grown objects included).
    double bandHeight(const Band& b, const Ctx& ctx) {
        prepare(b, ctx);
        // The declared height is a minimum. If the band is 20 points high and an object reaches
        // down to 34, the result is 34. Objects left out as empty are not in the list and do not
        // count.
        double h = b.height;
        for (const auto& p : m_prepared)
            h = std::max(h, p.rect.bottom());
        return h;
    }

    void prepare(const Band& b, const Ctx& ctx) {
        m_prepared.clear();
        const bool bandHighlight = conditionHolds(b.highlight, ctx);
        for (const auto& o : b.objects) {
            Prepared p{&o, {}, {}, 0, o.style.color, o.rect};
            if (o.kind == ReportObject::Kind::Text || o.kind == ReportObject::Kind::Field) {
                // An object that shows values is empty when every value is empty (its
                // literal text, like a label, does not count); one without values when its
                // text is.
                bool showsValues = false, anyValue = false;
                for (const auto& s : o.segments) {
                    const qsizetype before = p.text.size();
                    appendValue(s, ctx, p.text, &p.totals);
                    if (s.kind != Segment::Kind::Literal) {
                        showsValues = true;
                        // A total page count has added an offset but no text so far, so it is
                        // recognised as a value by its kind.
                        anyValue = anyValue ||
                                   !QStringView(p.text).mid(before).trimmed().isEmpty() ||
                                   s.kind == Segment::Kind::TotalPages;
                    }
                }
                if (o.suppressIfEmpty && (showsValues ? !anyValue : p.text.trimmed().isEmpty()))
                    continue;
                // An object's own condition replaces the band's, even when its own does not hold
                // and the band's does.
                const bool hl =
                    o.highlight.present ? conditionHolds(o.highlight, ctx) : bandHighlight;
                FontKey key{o.style.family, o.style.size, o.style.bold, o.style.italic,
                            o.style.underline};
                if (hl) {
                    p.color = o.highlightColor;
                    key.bold = key.bold || o.highlightBold;
                }
                p.font = fontIndex(key);
                // At 1200 dpi one point is 16.67 units. A box 100 points wide is measured as 1667
                // units; if the wrapped text needs 600, the height is 36 points. The declared
                // height remains the minimum, and the huge box height keeps the text from being
                // limited.
                if (o.grow && !p.text.isEmpty()) {
                    const double k = kMeasureDpi / 72.0;
                    const QRectF box(0, 0, o.rect.width() * k, 1e9);
                    const QRectF need =
                        metrics(p.font).boundingRect(box, alignmentFlags(o.style, true), p.text);
                    p.rect.setHeight(std::max(o.rect.height(), need.height() / k));
                }
            }
            m_prepared.push_back(std::move(p));
        }
    }

    // Emits the band prepared last at the current position.
    void place(const Band&, const Ctx&, double height) {
        auto& page = m_out.pages.back();
        const double x0 = m_tpl.marginLeft;
        const double y0 = m_y;
        // Text and offsets are moved out below, so a prepared band can be placed once and must be
        // prepared again for another use.
        for (auto& p : m_prepared) {
            const ReportObject& o = *p.object;
            const QRectF r = p.rect.translated(x0, y0);
            switch (o.kind) {
            case ReportObject::Kind::Line: {
                DrawItem d;
                d.kind = DrawItem::Line;
                d.rect = r;
                d.color = o.style.color;
                d.penWidth = float(o.lineWidth);
                page.push_back(std::move(d));
                break;
            }
            case ReportObject::Kind::Box: {
                DrawItem d;
                d.kind = DrawItem::Box;
                d.rect = r;
                d.color = o.style.color;
                d.penWidth = float(o.lineWidth);
                d.hasFill = o.hasFill;
                d.fill = o.fill;
                page.push_back(std::move(d));
                break;
            }
            case ReportObject::Kind::Text:
            case ReportObject::Kind::Field: {
                // An object without text gets no text item, but its borders are still drawn, as
                // for an empty table cell.
                if (!p.text.isEmpty() || !p.totals.empty()) {
                    DrawItem d;
                    d.kind = DrawItem::Text;
                    d.rect = r;
                    d.text = std::move(p.text);
                    d.color = p.color;
                    d.font = p.font;
                    d.flags = std::uint16_t(alignmentFlags(o.style, o.grow));
                    if (!p.totals.empty()) {
                        // The slot is the index of the entry appended next, so it must be read
                        // before push_back().
                        d.totalPagesSlot = int(m_out.totalPagesOffsets.size());
                        m_out.totalPagesOffsets.push_back(std::move(p.totals));
                    }
                    page.push_back(std::move(d));
                }
                addBorders(page, r, o.style);
                break;
            }
            }
        }
        m_y += height;
    }

    // Borders become separate lines around the rectangle passed in, which for growing text is
    // already the grown one.
    static void addBorders(std::vector<DrawItem>& page, const QRectF& r, const Style& s) {
        if (s.borders == BorderNone)
            return;
        auto line = [&](QPointF a, QPointF b) {
            DrawItem d;
            d.kind = DrawItem::Line;
            d.rect = QRectF(a, b);
            d.color = s.color;
            d.penWidth = float(s.borderWidth);
            page.push_back(std::move(d));
        };
        if (s.borders & BorderTop)
            line(r.topLeft(), r.topRight());
        if (s.borders & BorderBottom)
            line(r.bottomLeft(), r.bottomRight());
        if (s.borders & BorderLeft)
            line(r.topLeft(), r.bottomLeft());
        if (s.borders & BorderRight)
            line(r.topRight(), r.bottomRight());
    }

    // Places a band without asking for room. Page headers, page footers and repeated group headers
    // come this way; ensureRoom() would turn the page in the middle of a page turn.
    void placeBand(const Band& b, const Ctx& ctx) {
        if (!b.present || bandSuppressed(b, ctx))
            return;
        const double h = bandHeight(b, ctx);
        place(b, ctx, h);
    }

    // --- pages ----------------------------------------------------------------------------

    void startPage(int row) {
        // The page must be added first, as place() writes to the last page and the page number is
        // the size of the list.
        m_out.pages.emplace_back();
        m_y = m_tpl.marginTop;
        if (m_out.pages.size() == 1)
            placeBand(m_tpl.reportHeader, Ctx{row < m_rows ? row : -1, 0});
        placeBand(m_tpl.pageHeader, Ctx{row < m_rows ? row : -1, 0});
        // Marks where the headers end. A position still here means that the page holds no body
        // band yet.
        m_bodyTop = m_y;
    }

    void finishPage() {
        if (!m_tpl.pageFooter.present)
            return;
        // The footer is placed at its fixed position by moving m_y there for the moment, and the
        // body position is put back afterwards.
        const double keep = m_y;
        m_y = m_footerTop;
        placeBand(m_tpl.pageFooter, Ctx{m_lastRow, 0});
        m_y = keep;
    }

    // Starts a new page when a band of height h does not fit under what the page holds already.
    // A band taller than a whole page is placed on a fresh page and runs over its bottom.
    bool ensureRoom(double h, int row, bool repeatGroups) {
        // With the footer top at 794, a band of 20 at position 780 would end at 800 and moves on.
        // At the top of the body it stays, since a new page would offer no more room. The 0.01
        // absorbs rounding in the sums.
        if (m_y + h <= m_footerTop + 0.01 || m_y <= m_bodyTop + 0.01)
            return false;
        // The band prepared for measuring is kept aside while the page turns.
        std::vector<Prepared> kept = std::move(m_prepared);
        // The old page gets its footer before the new page is added; afterwards its page number
        // would be one too high.
        finishPage();
        startPage(row);
        if (repeatGroups) {
            for (int g = 0; g < m_tpl.groups.size(); ++g) {
                const Band& hb = m_tpl.groups[g].header;
                if (m_groupOpen[std::size_t(g)] && hb.present && hb.repeatOnNewPage)
                    placeBand(hb, Ctx{row, 0});
            }
        }
        // Repeated group headers count as part of the page's top. Otherwise a tall band following
        // them would turn the page again and leave one with nothing but headers.
        m_bodyTop = m_y;
        m_prepared = std::move(kept);
        return true;
    }

    // Places a band at the current position, on a new page when it does not fit. A band that
    // moved to a new page is evaluated again there (its page number changed).
    void emitBand(const Band& b, const Ctx& ctx, int row, bool repeatGroups) {
        if (!b.present || bandSuppressed(b, ctx))
            return;
        double h = bandHeight(b, ctx);
        if (ensureRoom(h, row, repeatGroups))
            h = bandHeight(b, ctx);
        place(b, ctx, h);
    }

    void openGroup(int g, int row) {
        const Group& grp = m_tpl.groups[g];
        // closeGroup() counts the group's rows from here.
        m_groupStart[std::size_t(g)] = row;
        const Band& hb = grp.header;
        Ctx ctx{row, 0};
        double h = 0;
        if (hb.present && !bandSuppressed(hb, ctx)) {
            // The header keeps with the first detail row of its group.
            double detail = 0;
            if (m_tpl.detail.present && !bandSuppressed(m_tpl.detail, ctx))
                detail = bandHeight(m_tpl.detail, ctx);
            h = bandHeight(hb, ctx);
            // A header of 20 and a detail row of 15 need 35 points together, so a header is not
            // left alone at the bottom. Headers of inner groups are not part of this sum.
            ensureRoom(h + detail, row, true);
            // Evaluated again: measuring the detail or turning the page prepared other bands.
            h = bandHeight(hb, ctx);
        }
        // Set after the page turn above: were the group open already, the new page would repeat
        // its header and then place it a second time.
        m_groupOpen[std::size_t(g)] = true;
        {
            QString label;
            appendValue(grp.key, ctx, label, nullptr);
            // Recorded after a possible page turn, so the page index, counted from 0, is the one
            // the group starts on. Groups without a visible header are listed too.
            m_out.groups.push_back({label, int(m_out.pages.size()) - 1, g});
        }
        if (hb.present && !bandSuppressed(hb, ctx))
            place(hb, ctx, h);
    }

    void closeGroup(int g, int lastRow) {
        const Band& fb = m_tpl.groups[g].footer;
        // A group that started at row 3 and ends at row 7 has 7 - 3 + 1 = 5 rows.
        Ctx ctx{lastRow, lastRow - m_groupStart[std::size_t(g)] + 1};
        emitBand(fb, ctx, lastRow, true);
        // Cleared after the footer, so that a page turned for the footer still repeats the group's
        // header.
        m_groupOpen[std::size_t(g)] = false;
    }

    const LayoutInput& m_in;
    const Template& m_tpl;
    const std::vector<RecordSet>& m_tables;
    // Its initialiser reads m_tpl and m_tables, and members are initialised in the order of
    // declaration, so it must stay below them.
    const int m_rows;
    LaidOutReport m_out;
    double m_y = 0;
    double m_bodyTop = 0;
    double m_footerTop = 0;
    int m_lastRow = -1;
    QString m_printedIso;
    std::vector<int> m_groupStart;
    std::vector<bool> m_groupOpen;
    std::vector<Prepared> m_prepared;
    QImage m_measureDevice;
    QHash<std::uint16_t, std::shared_ptr<QFontMetricsF>> m_metrics;
};

} // namespace

LaidOutReport layOut(const LayoutInput& input) {
    Layout layout(input);
    return layout.run();
}

void paintPage(const LaidOutReport& report, int index, QPainter& painter, double scale,
               QPointF origin) {
    // A page index outside the report paints nothing.
    if (index < 0 || index >= report.pageCount())
        return;
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    // Fonts are sized for this device so that one point of the page is `scale` pixels.
    std::vector<QFont> fonts;
    fonts.reserve(report.fonts.size());
    // QFont sizes are in points of the device, so the scale is converted back. At 96 dpi and scale
    // 2, a 10-point font becomes 10 * 2 * 72 / 96 = 15 points, which is 20 pixels. The lower limit
    // keeps the size above zero, as QFont requires.
    for (const auto& k : report.fonts)
        fonts.push_back(fontFor(k, std::max(0.1, k.size * scale * 72.0 / dpi)));

    int currentFont = -1;
    QRgb currentColour = 0;
    bool havePen = false;
    // Maps page points to device pixels: scaled first, then moved by the origin, which is in
    // pixels already.
    auto map = [&](const QRectF& r) {
        return QRectF(origin.x() + r.x() * scale, origin.y() + r.y() * scale, r.width() * scale,
                      r.height() * scale);
    };
    for (const DrawItem& item : report.pages[std::size_t(index)]) {
        switch (item.kind) {
        case DrawItem::Text: {
            // Font and pen are set when they differ from the previous text item, which saves state
            // changes on pages with many cells.
            if (item.font != currentFont && item.font < fonts.size()) {
                painter.setFont(fonts[item.font]);
                currentFont = item.font;
            }
            if (!havePen || currentColour != item.color) {
                painter.setPen(QColor::fromRgba(item.color));
                currentColour = item.color;
                havePen = true;
            }
            if (item.totalPagesSlot < 0)
                painter.drawText(map(item.rect), item.flags, item.text);
            else
                painter.drawText(map(item.rect), item.flags, report.textOf(item));
            break;
        }
        case DrawItem::Line:
        case DrawItem::Box: {
            QPen pen(QColor::fromRgba(item.color));
            pen.setWidthF(std::max(0.0, double(item.penWidth) * scale));
            painter.setPen(pen);
            // The line's pen has replaced the text pen, so the next text item must set its own
            // again even if its colour is the same.
            havePen = false;
            const QRectF r = map(item.rect);
            // For a line, the rectangle's opposite corners are its two end points.
            if (item.kind == DrawItem::Line) {
                painter.drawLine(r.topLeft(), r.bottomRight());
            } else {
                painter.setBrush(item.hasFill ? QBrush(QColor::fromRgba(item.fill))
                                              : QBrush(Qt::NoBrush));
                painter.drawRect(r);
                // The fill is taken off again so that it does not carry over to what is painted
                // next.
                painter.setBrush(Qt::NoBrush);
            }
            break;
        }
        }
    }
}

void paintPages(const LaidOutReport& report, QPainter& painter, QPagedPaintDevice& device, int from,
                int to) {
    // One point is 1/72 inch, so at 600 dpi a point is 8.33 pixels.
    const double scale = device.logicalDpiX() / 72.0;
    bool first = true;
    for (int i = std::max(0, from); i <= std::min(to, report.pageCount() - 1); ++i) {
        // The painter starts on a first page already; asking for a new one there would leave a
        // blank sheet in front.
        if (!first)
            device.newPage();
        first = false;
        paintPage(report, i, painter, scale);
    }
}

} // namespace lab::report
