/*
 * Turns a report template written in XML into a Template, and later formats the values that its
 * texts show. parseTemplateFile reads the bytes and hands them to parseTemplateText, which runs
 * one Parser over them. The Parser works in two steps: it first walks the elements in document
 * order and keeps field references as plain text, then resolve() turns those texts into Segments
 * through parsePlaceholders, once the parameters and tables are known. Problems are raised as
 * lab::ReportError, those in the XML with file, line and column, so a caller gets either a
 * complete Template or an exception. applyFormat works on its own, on one value and the Format
 * kept in a Segment.
 */
#include "ReportTemplate.h"

#include "ReportEngine.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QPageSize>
#include <QRegularExpression>
#include <QTimeZone>
#include <QXmlStreamReader>

namespace lab::report {

namespace {

// Marked noreturn because callers rely on it: boolean() and choice() end in an error call instead
// of a return, and code after a failed check may assume that the check passed.
[[noreturn]] void fail(const QString& file, SourcePos pos, const QString& what) {
    throw lab::ReportError(
        QStringLiteral("%1:%2:%3: %4").arg(file).arg(pos.line).arg(pos.column).arg(what));
}

// Named styles and the report's default style, as attribute sets applied in order.
using Attributes = QHash<QString, QString>;

// Holds the state for reading one document, so an instance serves for one parse() call. The read
// methods share m_xml as a cursor: each is entered with the reader on its element's start tag and
// leaves it on the matching end tag. The readNextStartElement() loops depend on this; a method
// that stopped early or read too far would make its caller take a child for a sibling or end too
// soon.
class Parser {
public:
    Parser(const QByteArray& xml, const QString& file) : m_xml(xml), m_file(file) {}

    Template parse() {
        m_tpl.fileName = m_file;
        bool sawRoot = false;
        // readReport() consumes everything up to the closing </report>. The loop then goes on to
        // the end of the document, so that malformed content after the root is still noticed by
        // the hasError() check below.
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (m_xml.name() != u"report")
                    error(QStringLiteral("the template's root element must be <report>, not <%1>")
                              .arg(m_xml.name()));
                sawRoot = true;
                readReport();
            }
        }
        if (m_xml.hasError())
            xmlError();
        if (!sawRoot)
            fail(m_file, {1, 1}, QStringLiteral("the file holds no <report> element"));
        // Has to wait until the whole document is read, because a band may stand before the
        // <parameters> or <tables> that it refers to.
        resolve();
        return m_tpl;
    }

private:
    // The reader's current position, which is just past the token read last. A method that needs
    // the position of its own start tag for a later message must store it before reading on, as
    // readTables() does for a query.
    SourcePos here() const {
        return {static_cast<int>(m_xml.lineNumber()), static_cast<int>(m_xml.columnNumber())};
    }
    [[noreturn]] void error(const QString& what) const { fail(m_file, here(), what); }
    [[noreturn]] void xmlError() const { fail(m_file, here(), m_xml.errorString()); }

    // --- attribute helpers ----------------------------------------------------------------

    Attributes attributes(const QStringList& allowed) {
        // Must be called while the reader is still on the start tag, since the attributes are gone
        // after the next read. An unlisted name is refused rather than skipped, so a misspelt
        // attribute cannot pass unnoticed; an empty list refuses any attribute.
        Attributes out;
        for (const auto& a : m_xml.attributes()) {
            const QString name = a.name().toString();
            if (!allowed.contains(name))
                error(QStringLiteral("<%1> has no attribute '%2'").arg(m_xml.name(), name));
            out.insert(name, a.value().toString());
        }
        return out;
    }

    double length(const QString& text, const QString& what) const {
        // Accepts an optional minus sign, a decimal point and a lower-case unit, with spaces
        // around them. "12", "-3.5pt" and ".5in" match, while "5.", "+5", "1e2" and "5 MM" do not.
        // The sign is let through here, so a caller that needs a positive length has to check for
        // it.
        static const QRegularExpression re(
            QStringLiteral(R"(^\s*(-?\d+(?:\.\d+)?|-?\.\d+)\s*(pt|mm|cm|in)?\s*$)"));
        const auto m = re.match(text);
        if (!m.hasMatch())
            error(QStringLiteral("%1 '%2' is not a length (a number of points, or with mm, cm "
                                 "or in)")
                      .arg(what, text));
        const double v = m.captured(1).toDouble();
        const QString unit = m.captured(2);
        // A point is 1/72 inch, so 25.4mm, 2.54cm and 1in all give 72. For example "10mm" becomes
        // 10 * 72 / 25.4, about 28.35 points. A number without a unit is already in points.
        if (unit == u"mm")
            return v * 72.0 / 25.4;
        if (unit == u"cm")
            return v * 72.0 / 2.54;
        if (unit == u"in")
            return v * 72.0;
        return v;
    }

    bool boolean(const QString& text, const QString& what) const {
        const QString t = text.trimmed().toLower();
        if (t == u"true" || t == u"yes" || t == u"1")
            return true;
        if (t == u"false" || t == u"no" || t == u"0")
            return false;
        error(QStringLiteral("%1 must be true or false, not '%2'").arg(what, text));
    }

    // One of a fixed set of words, as its value; anything else is an error naming the words.
    template <typename T>
    T choice(const QString& text, const QString& what,
             std::initializer_list<std::pair<QStringView, T>> words) const {
        // Gathers the words passed over so far, so that the error can name them: align="middle"
        // reports "left, center or right". The comparison is exact, without trimming or
        // lower-casing, unlike boolean(). The list must hold at least one word, because takeLast()
        // needs an entry.
        QStringList names;
        for (const auto& [word, value] : words) {
            if (text == word)
                return value;
            names << word.toString();
        }
        const QString last = names.takeLast();
        error(QStringLiteral("%1 must be %2 or %3, not '%4'")
                  .arg(what, names.join(QStringLiteral(", ")), last, text));
    }

    QRgb colour(const QString& text, const QString& what) const {
        // Takes what QColor understands, such as "red" or "#ff0000". rgba() keeps the alpha
        // channel, so "#80ff0000" stays a half-transparent red.
        const QColor c = QColor::fromString(text.trimmed());
        if (!c.isValid())
            error(QStringLiteral("%1 '%2' is not a colour").arg(what, text));
        return c.rgba();
    }

    // Shared by <report>, <style>, <text> and <field>. A new style attribute needs an entry here,
    // or attributes() refuses it, and a branch in applyStyle(), or it is accepted without effect.
    static const QStringList& styleAttributeNames() {
        static const QStringList names{QStringLiteral("font"),      QStringLiteral("size"),
                                       QStringLiteral("bold"),      QStringLiteral("italic"),
                                       QStringLiteral("underline"), QStringLiteral("color"),
                                       QStringLiteral("align"),     QStringLiteral("valign"),
                                       QStringLiteral("border"),    QStringLiteral("border-width")};
        return names;
    }

    // Changes only what the set names and leaves the rest of the style alone, which is what makes
    // layering work: the report's default first, then a named style, then the object's own
    // attributes. Names that are not style attributes, such as "x" or "name", are ignored, so
    // callers can pass an element's complete set.
    void applyStyle(Style& style, const Attributes& a) const {
        if (a.contains(u"font"_qs))
            style.family = a.value(u"font"_qs);
        if (a.contains(u"size"_qs)) {
            // The size is a bare number of points, not a length() with a unit, so "9pt" is
            // refused. Zero and negative sizes are refused too.
            bool ok = false;
            style.size = a.value(u"size"_qs).toDouble(&ok);
            if (!ok || style.size <= 0)
                error(QStringLiteral("size '%1' is not a font size in points")
                          .arg(a.value(u"size"_qs)));
        }
        if (a.contains(u"bold"_qs))
            style.bold = boolean(a.value(u"bold"_qs), u"bold"_qs);
        if (a.contains(u"italic"_qs))
            style.italic = boolean(a.value(u"italic"_qs), u"italic"_qs);
        if (a.contains(u"underline"_qs))
            style.underline = boolean(a.value(u"underline"_qs), u"underline"_qs);
        if (a.contains(u"color"_qs))
            style.color = colour(a.value(u"color"_qs), u"color"_qs);
        if (a.contains(u"align"_qs))
            style.align = choice<Align>(
                a.value(u"align"_qs), u"align"_qs,
                {{u"left", Align::Left}, {u"center", Align::Center}, {u"right", Align::Right}});
        if (a.contains(u"valign"_qs))
            style.valign = choice<VAlign>(
                a.value(u"valign"_qs), u"valign"_qs,
                {{u"top", VAlign::Top}, {u"middle", VAlign::Middle}, {u"bottom", VAlign::Bottom}});
        if (a.contains(u"border"_qs)) {
            // Starts from no borders, so the attribute replaces an inherited set instead of adding
            // to it. The words are then taken from left to right and "none" clears what came
            // before: "top,none,left" leaves only the left border, and an empty value leaves none.
            unsigned b = BorderNone;
            for (const QString& part : a.value(u"border"_qs).split(u',', Qt::SkipEmptyParts)) {
                const QString p = part.trimmed();
                if (p == u"none")
                    b = BorderNone;
                else if (p == u"all")
                    b |= BorderAll;
                else if (p == u"top")
                    b |= BorderTop;
                else if (p == u"bottom")
                    b |= BorderBottom;
                else if (p == u"left")
                    b |= BorderLeft;
                else if (p == u"right")
                    b |= BorderRight;
                else
                    error(QStringLiteral("border '%1' is not one of none, all, top, bottom, "
                                         "left, right")
                              .arg(p));
            }
            style.borders = b;
        }
        if (a.contains(u"border-width"_qs))
            style.borderWidth = length(a.value(u"border-width"_qs), u"border-width"_qs);
    }

    // Skips to the end of the current element, refusing any child element.
    void expectEmpty() {
        // Comments and white space are passed over. A child's start tag is an error, so the first
        // end tag met belongs to the element being skipped, and the reader stops on it. Invalid
        // means that the XML itself is broken, which is why leaving the loop ends in xmlError().
        while (m_xml.readNext() != QXmlStreamReader::Invalid) {
            if (m_xml.isEndElement())
                return;
            if (m_xml.isStartElement())
                error(QStringLiteral("<%1> is not allowed here").arg(m_xml.name()));
            if (m_xml.isCharacters() && !m_xml.isWhitespace())
                error(QStringLiteral("text is not allowed here"));
        }
        xmlError();
    }

    QString readText() {
        // Returns the text with entities decoded and its white space kept, and leaves the reader
        // on the end tag. A child element inside the text puts the reader in an error state, which
        // is raised below.
        const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            xmlError();
        return text;
    }

    // --- elements -------------------------------------------------------------------------

    void readReport() {
        const Attributes a =
            attributes(QStringList{QStringLiteral("version")} + styleAttributeNames());
        // The default style must be complete before any child is read, because readObject() copies
        // it into each object at once; later changes to m_default would not reach those objects.
        applyStyle(m_default, a);
        // readNextStartElement() returns false both at the closing tag and on broken XML. The
        // hasError() check after the loop tells the two apart; without it a truncated file would
        // pass for a short report. The other element loops follow the same pattern.
        while (m_xml.readNextStartElement()) {
            const auto n = m_xml.name();
            if (n == u"page")
                readPage();
            else if (n == u"style")
                readStyleDef();
            else if (n == u"parameters")
                readParameters();
            else if (n == u"tables")
                readTables();
            else if (n == u"report-header")
                readBand(m_tpl.reportHeader);
            else if (n == u"page-header")
                readBand(m_tpl.pageHeader);
            else if (n == u"group")
                readGroup();
            else if (n == u"detail")
                readBand(m_tpl.detail, true);
            else if (n == u"page-footer")
                readBand(m_tpl.pageFooter);
            else if (n == u"report-footer")
                readBand(m_tpl.reportFooter);
            else
                error(QStringLiteral("<%1> is not a part of a report").arg(n));
        }
        if (m_xml.hasError())
            xmlError();
    }

    void readPage() {
        const Attributes a = attributes({u"size"_qs, u"orientation"_qs, u"width"_qs, u"height"_qs,
                                         u"margin"_qs, u"margin-left"_qs, u"margin-top"_qs,
                                         u"margin-right"_qs, u"margin-bottom"_qs});
        // Works on a copy of the size and stores it only after the checks. The order of the steps
        // matters: the named size comes first, then an explicit width or height overrides it, and
        // only then is the orientation applied to the result.
        QSizeF size = m_tpl.pageSize;
        if (a.contains(u"size"_qs)) {
            const QString s = a.value(u"size"_qs).toLower();
            // Left without a value here because error() does not return: code after the chain is
            // reached only through a branch that set it.
            QPageSize::PageSizeId id;
            if (s == u"a4")
                id = QPageSize::A4;
            else if (s == u"a5")
                id = QPageSize::A5;
            else if (s == u"letter")
                id = QPageSize::Letter;
            else if (s == u"legal")
                id = QPageSize::Legal;
            else
                error(QStringLiteral("page size '%1' is not A4, A5, Letter or Legal")
                          .arg(a.value(u"size"_qs)));
            size = QPageSize(id).size(QPageSize::Point);
        }
        if (a.contains(u"width"_qs))
            size.setWidth(length(a.value(u"width"_qs), u"width"_qs));
        if (a.contains(u"height"_qs))
            size.setHeight(length(a.value(u"height"_qs), u"height"_qs));
        if (a.contains(u"orientation"_qs)) {
            const QString o = a.value(u"orientation"_qs);
            const bool landscape = o == u"landscape";
            if (!landscape && o != u"portrait")
                error(QStringLiteral("orientation must be portrait or landscape, not '%1'").arg(o));
            // Swaps the sides only when their shape disagrees with the word asked for. A4 is 595
            // by 842 points, so "landscape" makes it 842 by 595, while width="842" height="595"
            // with "landscape" stays as it is. For a square page the swap changes nothing.
            if (landscape != (size.width() > size.height()))
                size.transpose();
        }
        // The common margin is applied before the single sides, so margin="36" margin-left="72"
        // gives 72 on the left and 36 on the other three.
        if (a.contains(u"margin"_qs)) {
            const double m = length(a.value(u"margin"_qs), u"margin"_qs);
            m_tpl.marginLeft = m_tpl.marginTop = m_tpl.marginRight = m_tpl.marginBottom = m;
        }
        if (a.contains(u"margin-left"_qs))
            m_tpl.marginLeft = length(a.value(u"margin-left"_qs), u"margin-left"_qs);
        if (a.contains(u"margin-top"_qs))
            m_tpl.marginTop = length(a.value(u"margin-top"_qs), u"margin-top"_qs);
        if (a.contains(u"margin-right"_qs))
            m_tpl.marginRight = length(a.value(u"margin-right"_qs), u"margin-right"_qs);
        if (a.contains(u"margin-bottom"_qs))
            m_tpl.marginBottom = length(a.value(u"margin-bottom"_qs), u"margin-bottom"_qs);
        if (size.width() <= 0 || size.height() <= 0)
            error(QStringLiteral("the page has no size"));
        // Compares with the final size, after any swap, since a margin that fits the long side may
        // not fit the short one. A sum equal to the side is refused as well: on a page 842 points
        // high, two margins of 421 leave nothing to print on.
        if (m_tpl.marginTop + m_tpl.marginBottom >= size.height() ||
            m_tpl.marginLeft + m_tpl.marginRight >= size.width())
            error(QStringLiteral("the margins leave no room on the page"));
        m_tpl.pageSize = size;
        expectEmpty();
    }

    void readStyleDef() {
        const Attributes a = attributes(QStringList{u"name"_qs} + styleAttributeNames());
        const QString name = a.value(u"name"_qs);
        if (name.isEmpty())
            error(QStringLiteral("<style> needs a name"));
        // Kept as raw attributes, so that a style overrides only what it names when it is applied.
        // Its values are checked at that time too, which means a bad colour in a style is reported
        // at the object that uses it. A second style with the same name replaces the first for the
        // objects that follow.
        m_styles.insert(name, a);
        expectEmpty();
    }

    void readParameters() {
        attributes({});
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"parameter")
                error(QStringLiteral("<%1> is not allowed in <parameters>").arg(m_xml.name()));
            const Attributes a = attributes({u"name"_qs, u"prompt"_qs});
            ParameterDef p{a.value(u"name"_qs).trimmed(), a.value(u"prompt"_qs)};
            // The name is later written as {?Name}, so this pattern also keeps out the characters
            // that would break a placeholder, such as braces and '|'.
            static const QRegularExpression ident(QStringLiteral(R"(^[A-Za-z_]\w*$)"));
            if (!ident.match(p.name).hasMatch())
                error(QStringLiteral("parameter name '%1' must be a letter followed by letters, "
                                     "digits or _")
                          .arg(p.name));
            // Compared without regard to case because parsePlaceholders() looks names up that way;
            // "From" and "FROM" could not be told apart there.
            for (const auto& q : m_tpl.parameters)
                if (q.name.compare(p.name, Qt::CaseInsensitive) == 0)
                    error(QStringLiteral("parameter '%1' is declared twice").arg(p.name));
            // The position in this list matters: a parameter Segment stores the index, and
            // LayoutInput::parameterValues goes by the same order.
            m_tpl.parameters << p;
            expectEmpty();
        }
        if (m_xml.hasError())
            xmlError();
    }

    void readTables() {
        attributes({});
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"table")
                error(QStringLiteral("<%1> is not allowed in <tables>").arg(m_xml.name()));
            TableDef t;
            t.pos = here();
            const Attributes a = attributes({u"name"_qs, u"location"_qs});
            t.name = a.value(u"name"_qs).trimmed();
            t.location = a.value(u"location"_qs).trimmed();
            if (t.name.isEmpty())
                error(QStringLiteral("<table> needs a name"));
            if (!t.location.contains(u'.'))
                error(QStringLiteral("the location '%1' of table %2 is not a dotted name "
                                     "DATABASE.owner.object")
                          .arg(t.location, t.name));
            for (const auto& o : m_tpl.tables)
                if (o.name.compare(t.name, Qt::CaseInsensitive) == 0)
                    error(QStringLiteral("table '%1' is declared twice").arg(t.name));
            while (m_xml.readNextStartElement()) {
                if (m_xml.name() != u"query")
                    error(QStringLiteral("<%1> is not allowed in <table>").arg(m_xml.name()));
                Query q;
                // Taken before readText() moves the reader past the query, so that the duplicate
                // check below and the {table} check in resolve() can point to where the query
                // begins.
                q.pos = here();
                const Attributes qa = attributes({u"dialect"_qs});
                // Lower-cased before the checks, so "SQLite" and "sqlite" count as the same
                // dialect. A query without a dialect is stored under the empty name, and a table
                // can have one of those beside the two named ones.
                q.dialect = qa.value(u"dialect"_qs).toLower();
                if (!q.dialect.isEmpty() && q.dialect != u"sqlite" && q.dialect != u"sqlserver")
                    error(QStringLiteral("dialect must be sqlite or sqlserver, not '%1'")
                              .arg(q.dialect));
                q.sql = readText();
                for (const auto& o : t.queries)
                    if (o.dialect == q.dialect)
                        fail(m_file, q.pos,
                             QStringLiteral("table %1 has two queries for the same dialect")
                                 .arg(t.name));
                t.queries << q;
            }
            if (m_xml.hasError())
                xmlError();
            // Tables keep their document order, which Template::detailTable and
            // LayoutInput::tables index into.
            m_tpl.tables << t;
        }
        if (m_xml.hasError())
            xmlError();
    }

    void readGroup() {
        Group g;
        g.pos = here();
        const Attributes a = attributes({u"field"_qs});
        // Only the text of the key is kept here. resolve() checks that it names a table field,
        // since the tables may not have been read yet.
        g.keySource = a.value(u"field"_qs).trimmed();
        if (g.keySource.isEmpty())
            error(QStringLiteral("<group> needs the field it groups by"));
        while (m_xml.readNextStartElement()) {
            // Both bands are optional and may come in either order; readBand() refuses a second
            // one of the same kind. Only the header accepts the "repeat" attribute.
            if (m_xml.name() == u"group-header")
                readBand(g.header, false, true);
            else if (m_xml.name() == u"group-footer")
                readBand(g.footer);
            else
                error(QStringLiteral("<%1> is not allowed in <group>").arg(m_xml.name()));
        }
        if (m_xml.hasError())
            xmlError();
        m_tpl.groups << g;
    }

    // Splits a condition into its field and its values, and leaves the field as text for
    // resolveCondition(). With needValues, "Flag=H|L" gives the source "Flag" and the values "H"
    // and "L". Without it the whole text is the field name, as a band's suppress-if-empty needs.
    Condition condition(const QString& text, bool needValues) {
        Condition c;
        c.present = true;
        c.pos = here();
        if (needValues) {
            // The first '=' is the divider, so a value may contain more of them: "Code=a=b" tests
            // for "a=b". Zero is refused along with -1, because it means that there is no field
            // name before the sign. "Flag=" is accepted and gives a single empty value.
            const int eq = text.indexOf(u'=');
            if (eq <= 0)
                error(QStringLiteral("highlight-when '%1' must read Field=Value or "
                                     "Field=Value1|Value2")
                          .arg(text));
            c.source = text.left(eq).trimmed();
            c.values = text.mid(eq + 1).split(u'|');
            for (QString& v : c.values)
                v = v.trimmed();
        } else {
            c.source = text.trimmed();
        }
        return c;
    }

    void readBand(Band& band, bool detail = false, bool groupHeader = false) {
        // Each band is stored in one fixed Band object, so a second element of the same kind would
        // mix its objects with those of the first.
        if (band.present)
            error(QStringLiteral("<%1> appears twice").arg(m_xml.name()));
        band.present = true;
        band.pos = here();
        QStringList allowed{u"height"_qs, u"highlight-when"_qs, u"suppress-if-empty"_qs};
        if (detail)
            allowed << u"table"_qs;
        if (groupHeader)
            allowed << u"repeat"_qs;
        const Attributes a = attributes(allowed);
        if (!a.contains(u"height"_qs))
            error(QStringLiteral("<%1> needs a height").arg(m_xml.name()));
        band.height = length(a.value(u"height"_qs), u"height"_qs);
        if (band.height < 0)
            error(QStringLiteral("height must not be negative"));
        if (a.contains(u"highlight-when"_qs))
            band.highlight = condition(a.value(u"highlight-when"_qs), true);
        // For a band this attribute names the field to look at, whereas on a text or field object
        // the attribute of the same name is a plain true or false.
        if (a.contains(u"suppress-if-empty"_qs))
            band.suppressIfEmpty = condition(a.value(u"suppress-if-empty"_qs), false);
        if (a.contains(u"repeat"_qs))
            band.repeatOnNewPage = boolean(a.value(u"repeat"_qs), u"repeat"_qs);
        // Kept as a name because <tables> may follow the detail band; resolve() turns it into an
        // index.
        if (a.contains(u"table"_qs))
            m_detailTableName = a.value(u"table"_qs).trimmed();
        while (m_xml.readNextStartElement())
            band.objects << readObject();
        if (m_xml.hasError())
            xmlError();
    }

    ReportObject readObject() {
        ReportObject o;
        o.pos = here();
        const auto n = m_xml.name();
        const QStringList common{u"x"_qs, u"y"_qs, u"width"_qs, u"height"_qs};
        if (n == u"line") {
            o.kind = ReportObject::Kind::Line;
            // On a line "width" is the thickness of the pen, not an extent. The end points come
            // from x1, y1, x2 and y2, and one left out counts as 0.
            const Attributes a =
                attributes({u"x1"_qs, u"y1"_qs, u"x2"_qs, u"y2"_qs, u"width"_qs, u"color"_qs});
            auto len = [&](const QString& k) {
                return a.contains(k) ? length(a.value(k), k) : 0.0;
            };
            // Built from two points and not normalised, so the direction survives. A line from
            // (0,10) to (50,0) has a height of -10 and still rises to the right; normalising it
            // would turn it into the falling diagonal.
            o.rect = QRectF(QPointF(len(u"x1"_qs), len(u"y1"_qs)),
                            QPointF(len(u"x2"_qs), len(u"y2"_qs)));
            if (a.contains(u"width"_qs))
                o.lineWidth = length(a.value(u"width"_qs), u"width"_qs);
            o.style = m_default;
            if (a.contains(u"color"_qs))
                o.style.color = colour(a.value(u"color"_qs), u"color"_qs);
            expectEmpty();
            return o;
        }
        if (n == u"box") {
            o.kind = ReportObject::Kind::Box;
            const Attributes a =
                attributes(common + QStringList{u"line-width"_qs, u"color"_qs, u"fill"_qs});
            o.rect = rect(a);
            o.style = m_default;
            if (a.contains(u"line-width"_qs))
                o.lineWidth = length(a.value(u"line-width"_qs), u"line-width"_qs);
            if (a.contains(u"color"_qs))
                o.style.color = colour(a.value(u"color"_qs), u"color"_qs);
            if (a.contains(u"fill"_qs)) {
                // A separate flag, because no colour value could stand for "no fill": a template
                // may ask for any of them, a fully transparent one included.
                o.hasFill = true;
                o.fill = colour(a.value(u"fill"_qs), u"fill"_qs);
            }
            expectEmpty();
            return o;
        }
        const bool field = n == u"field";
        if (!field && n != u"text")
            error(QStringLiteral("<%1> is not a report object (text, field, line, box)").arg(n));
        o.kind = field ? ReportObject::Kind::Field : ReportObject::Kind::Text;
        QStringList allowed =
            common + styleAttributeNames() +
            QStringList{u"style"_qs,          u"suppress-if-empty"_qs, u"grow"_qs,
                        u"highlight-when"_qs, u"highlight-color"_qs,   u"highlight-bold"_qs};
        if (field)
            allowed << u"name"_qs << u"format"_qs;
        const Attributes a = attributes(allowed);
        o.rect = rect(a);
        o.style = m_default;
        if (a.contains(u"style"_qs)) {
            // The style is looked up while reading, so it must be defined above the object that
            // uses it. The name has to match exactly, case included.
            const auto it = m_styles.constFind(a.value(u"style"_qs));
            if (it == m_styles.constEnd())
                error(QStringLiteral("style '%1' is not defined (define it with <style> before "
                                     "it is used)")
                          .arg(a.value(u"style"_qs)));
            applyStyle(o.style, it.value());
        }
        // Applied after the named style, so the object's own attributes win: with a style that
        // sets bold="yes", an object with bold="no" prints in normal weight.
        applyStyle(o.style, a);
        if (a.contains(u"suppress-if-empty"_qs))
            o.suppressIfEmpty = boolean(a.value(u"suppress-if-empty"_qs), u"suppress-if-empty"_qs);
        if (a.contains(u"grow"_qs))
            o.grow = boolean(a.value(u"grow"_qs), u"grow"_qs);
        if (a.contains(u"highlight-when"_qs))
            o.highlight = condition(a.value(u"highlight-when"_qs), true);
        if (a.contains(u"highlight-color"_qs))
            o.highlightColor = colour(a.value(u"highlight-color"_qs), u"highlight-color"_qs);
        if (a.contains(u"highlight-bold"_qs))
            o.highlightBold = boolean(a.value(u"highlight-bold"_qs), u"highlight-bold"_qs);
        if (field) {
            const QString name = a.value(u"name"_qs).trimmed();
            if (name.isEmpty())
                error(QStringLiteral("<field> needs the name of what it shows"));
            // The name is about to be wrapped in braces. One that began with '{' would form "{{",
            // which parsePlaceholders() reads as a literal brace, and a '}' inside would end the
            // placeholder early.
            if (name.contains(u'{') || name.contains(u'}'))
                error(
                    QStringLiteral("<field> name '%1' is a single name, without braces").arg(name));
            // A field is a text holding one placeholder.
            o.source = u'{' + name;
            // name="Result" with format="number:2" becomes "{Result|number:2}", so fields and
            // texts go through the same parser and later code needs no special case for a field.
            if (a.contains(u"format"_qs))
                o.source += u'|' + a.value(u"format"_qs);
            o.source += u'}';
            expectEmpty();
        } else {
            o.source = readText();
        }
        return o;
    }

    // For boxes, texts and fields: x and y default to 0, but the extent has to be given.
    QRectF rect(const Attributes& a) {
        auto len = [&](const QString& k) { return a.contains(k) ? length(a.value(k), k) : 0.0; };
        if (!a.contains(u"width"_qs) || !a.contains(u"height"_qs))
            error(QStringLiteral("<%1> needs a width and a height").arg(m_xml.name()));
        return QRectF(len(u"x"_qs), len(u"y"_qs), len(u"width"_qs), len(u"height"_qs));
    }

    // --- after reading: references checked against parameters and tables -----------------

    void resolveCondition(Condition& c) {
        if (!c.present)
            return;
        // Wrapping the source in braces gives it the same name lookup as a text. A condition may
        // therefore also test a parameter ("?Name") or a special such as PageNumber; only a group
        // key is limited to table fields.
        const auto segs = parsePlaceholders(u'{' + c.source + u'}', m_tpl, c.pos, m_file);
        c.field = segs.value(0);
    }

    void resolveBand(Band& band) {
        resolveCondition(band.highlight);
        resolveCondition(band.suppressIfEmpty);
        for (auto& o : band.objects) {
            if (o.kind == ReportObject::Kind::Text || o.kind == ReportObject::Kind::Field)
                o.segments = parsePlaceholders(o.source, m_tpl, o.pos, m_file);
            resolveCondition(o.highlight);
        }
    }

    void resolve() {
        if (m_tpl.tables.isEmpty() && m_tpl.detail.present) {
            // A report without tables prints its detail band once per (no) row: nothing.
        }
        // -1 marks "not found" during the search. Without a name on the detail band, detailTable
        // keeps the value the Template started with.
        if (!m_detailTableName.isEmpty()) {
            m_tpl.detailTable = -1;
            for (int i = 0; i < m_tpl.tables.size(); ++i)
                if (m_tpl.tables[i].name.compare(m_detailTableName, Qt::CaseInsensitive) == 0)
                    m_tpl.detailTable = i;
            if (m_tpl.detailTable < 0)
                fail(m_file, m_tpl.detail.pos,
                     QStringLiteral("the detail's table '%1' is not declared in <tables>")
                         .arg(m_detailTableName));
        }
        for (Band* b : {&m_tpl.reportHeader, &m_tpl.pageHeader, &m_tpl.detail, &m_tpl.pageFooter,
                        &m_tpl.reportFooter})
            resolveBand(*b);
        for (auto& g : m_tpl.groups) {
            const auto segs = parsePlaceholders(u'{' + g.keySource + u'}', m_tpl, g.pos, m_file);
            g.key = segs.value(0);
            // Page numbers, parameters and other specials parse without trouble but do not come
            // from a record, so a group cannot be formed by them.
            if (g.key.kind != Segment::Kind::Column)
                fail(m_file, g.pos,
                     QStringLiteral("a group is formed by a table field, not '%1'")
                         .arg(g.keySource));
            resolveBand(g.header);
            resolveBand(g.footer);
        }
        // The SQL is kept as written and does not go through parsePlaceholders(), so {table} is
        // looked for as plain text, in lower case.
        for (const auto& t : m_tpl.tables)
            for (const auto& q : t.queries)
                if (!q.sql.contains(QStringLiteral("{table}")))
                    fail(m_file, q.pos,
                         QStringLiteral("the query of table %1 must read from {table} (the "
                                        "table's location)")
                             .arg(t.name));
    }

    QXmlStreamReader m_xml;
    QString m_file;
    Template m_tpl;
    Style m_default;
    // The unparsed attributes by style name, filled while reading and applied in readObject().
    QHash<QString, Attributes> m_styles;
    QString m_detailTableName;
};

// Reads "yyyy-MM-dd", "yyyy-MM-dd HH:mm[:ss[.zzz]]" (or with T) and "MM/dd/yyyy [HH:mm[:ss]]".
bool parseDateTime(const QString& v, QDate* date, QTime* time) {
    // Reads exactly `len` digits at `at`, and checks the length first so that no index runs past
    // the end of the text. `out` is written only on success.
    auto num = [&](qsizetype at, int len, int* out) {
        if (at + len > v.size())
            return false;
        int n = 0;
        for (int k = 0; k < len; ++k) {
            const QChar c = v.at(at + k);
            if (!c.isDigit())
                return false;
            n = n * 10 + c.digitValue();
        }
        *out = n;
        return true;
    };
    int y = 0, mo = 0, d = 0;
    qsizetype rest = 0;
    // The places of the separators tell the two forms apart: "2024-03-05" has '-' at 4 and 7,
    // "03/05/2024" has '/' at 2 and 5 with the month first. Parts must be padded with zeros, so
    // "3/5/2024" is not taken as a date.
    if (v.size() >= 10 && v.at(4) == u'-' && v.at(7) == u'-') {
        if (!num(0, 4, &y) || !num(5, 2, &mo) || !num(8, 2, &d))
            return false;
        rest = 10;
    } else if (v.size() >= 10 && v.at(2) == u'/' && v.at(5) == u'/') {
        if (!num(0, 2, &mo) || !num(3, 2, &d) || !num(6, 4, &y))
            return false;
        rest = 10;
    } else {
        return false;
    }
    *date = QDate(y, mo, d);
    // Catches days that do not exist, such as 2023-02-30. The date has been written by now even
    // when the result is false, so callers must not use the outputs after a failure.
    if (!date->isValid())
        return false;
    *time = QTime(0, 0);
    if (rest == v.size())
        return true;
    const QChar sep = v.at(rest);
    if (sep != u' ' && sep != u'T')
        return false;
    int h = 0, mi = 0, sec = 0, ms = 0;
    // With the date in places 0 to 9, the separator is at 10, the hours at 11, ':' at 13 and the
    // minutes at 14. The size test has to stand before v.at(rest + 3), because a text that ends
    // after the hours has no such place.
    if (!num(rest + 1, 2, &h) || rest + 3 >= v.size() || v.at(rest + 3) != u':' ||
        !num(rest + 4, 2, &mi))
        return false;
    qsizetype at = rest + 6;
    if (at < v.size() && v.at(at) == u':') {
        if (!num(at + 1, 2, &sec))
            return false;
        at += 3;
        if (at < v.size() && v.at(at) == u'.') {
            qsizetype k = at + 1;
            int digits = 0;
            // Keeps the first three digits as milliseconds and drops the rest without rounding, so
            // ".1239" gives 123. Shorter fractions are filled up below: ".5" reads 5, then becomes
            // 50 and 500.
            while (k < v.size() && v.at(k).isDigit()) {
                if (digits < 3)
                    ms = ms * 10 + v.at(k).digitValue();
                ++digits;
                ++k;
            }
            for (; digits < 3; ++digits)
                ms *= 10;
            at = k;
        }
    }
    // Anything left over makes the text no date, so a value with a trailing "Z", an offset or "AM"
    // is refused rather than read with part of its meaning lost.
    if (at != v.size())
        return false;
    *time = QTime(h, mi, sec, ms);
    return time->isValid();
}

// Returns false for an unknown format and leaves `out` untouched, so the caller can quote the text
// in its message. The words must be in lower case. An empty format is accepted and gives a Format
// with its default values.
bool parseFormat(const QString& text, Format* out) {
    const QString t = text.trimmed();
    Format f;
    if (t.isEmpty()) {
    } else if (t.startsWith(u"date:")) {
        f.kind = Format::Kind::Date;
        // Takes the rest of the text whole instead of splitting it at ':', so a time pattern
        // works: "date:HH:mm" has the pattern "HH:mm".
        f.pattern = t.mid(5);
        if (f.pattern.isEmpty())
            return false;
    } else if (t == u"number" || t.startsWith(u"number:")) {
        f.kind = Format::Kind::Number;
        // "number:2:grouped" splits into three parts and gives two decimals with grouping, while
        // "number" alone keeps the default decimals. Grouping needs the decimals before it: in
        // "number:grouped" the second part is not a number, so it is refused.
        const QStringList parts = t.split(u':');
        if (parts.size() > 3)
            return false;
        if (parts.size() >= 2) {
            bool ok = false;
            f.decimals = parts[1].toInt(&ok);
            if (!ok || f.decimals < 0 || f.decimals > 10)
                return false;
        }
        if (parts.size() == 3) {
            if (parts[2] != u"grouped")
                return false;
            f.grouped = true;
        }
    } else if (t == u"upper") {
        f.kind = Format::Kind::Upper;
    } else if (t == u"lower") {
        f.kind = Format::Kind::Lower;
    } else {
        return false;
    }
    *out = f;
    return true;
}

} // namespace

// Cuts a text into literal and placeholder segments in reading order. "Page {PageNumber} of
// {TotalPages}" gives the literal "Page ", a page number, the literal " of " and a page count. The
// template's parameters and tables must already be filled in, since names are checked against
// them. An empty text gives an empty list.
QList<Segment> parsePlaceholders(const QString& text, const Template& tpl, SourcePos pos,
                                 const QString& file) {
    QList<Segment> out;
    QString literal;
    auto flush = [&] {
        if (!literal.isEmpty()) {
            Segment s;
            s.kind = Segment::Kind::Literal;
            s.text = literal;
            out << s;
            literal.clear();
        }
    };
    // The keys are in lower case because the lookup lower-cases the name. These names win over a
    // table field of the same name; such a field can still be reached with its table in front, as
    // in {Orders.PrintDate}.
    static const QHash<QString, Segment::Kind> specials{
        {u"pagenumber"_qs, Segment::Kind::PageNumber},
        {u"totalpages"_qs, Segment::Kind::TotalPages},
        {u"printdate"_qs, Segment::Kind::PrintDate},
        {u"printtime"_qs, Segment::Kind::PrintTime},
        {u"reporttitle"_qs, Segment::Kind::ReportTitle},
        {u"recordnumber"_qs, Segment::Kind::RecordNumber},
        {u"recordcount"_qs, Segment::Kind::RecordCount},
        {u"groupcount"_qs, Segment::Kind::GroupCount}};

    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        // Doubled braces are tested before a placeholder is looked for, otherwise "{{" would open
        // one. "{{{Name}}}" reads as a literal '{', the placeholder Name and a literal '}'. A
        // single '}' outside a placeholder is kept as it is.
        if (c == u'{' && i + 1 < text.size() && text.at(i + 1) == u'{') {
            literal += u'{';
            i += 2;
            continue;
        }
        if (c == u'}' && i + 1 < text.size() && text.at(i + 1) == u'}') {
            literal += u'}';
            i += 2;
            continue;
        }
        if (c != u'{') {
            literal += c;
            ++i;
            continue;
        }
        const qsizetype end = text.indexOf(u'}', i + 1);
        if (end < 0)
            fail(file, pos,
                 QStringLiteral("'{' without its '}' in \"%1\" (write {{ for a brace)").arg(text));
        const QString inner = text.mid(i + 1, end - i - 1);
        i = end + 1;
        // Stores the literal gathered so far before the placeholder's segment is added; otherwise
        // the text in front of a placeholder would end up behind it.
        flush();

        Segment s;
        s.pos = pos;
        QString name = inner;
        // Only the first '|' divides the name from the format, so a date pattern may contain
        // further ones.
        const qsizetype bar = inner.indexOf(u'|');
        if (bar >= 0) {
            name = inner.left(bar);
            if (!parseFormat(inner.mid(bar + 1), &s.format))
                fail(file, pos,
                     QStringLiteral("format '%1' is not one of date:PATTERN, number, "
                                    "number:DECIMALS, number:DECIMALS:grouped, upper, lower")
                         .arg(inner.mid(bar + 1)));
        }
        name = name.trimmed();
        if (name.isEmpty())
            fail(file, pos, QStringLiteral("an empty {} in \"%1\"").arg(text));
        if (name.startsWith(u'?')) {
            const QString pname = name.mid(1).trimmed();
            s.kind = Segment::Kind::Parameter;
            for (int p = 0; p < tpl.parameters.size(); ++p)
                if (tpl.parameters[p].name.compare(pname, Qt::CaseInsensitive) == 0)
                    s.parameter = p;
            if (s.parameter < 0)
                fail(file, pos,
                     QStringLiteral("unknown parameter '%1' (declare it in <parameters>)")
                         .arg(pname));
            s.text = pname;
        } else if (specials.contains(name.toLower())) {
            s.kind = specials.value(name.toLower());
            // The two print specials get a default pattern only when the template gives no format.
            // The time uses the Date kind as well, because a single pattern covers both dates and
            // times.
            if (s.kind == Segment::Kind::PrintDate && s.format.kind == Format::Kind::None) {
                s.format.kind = Format::Kind::Date;
                s.format.pattern = QStringLiteral("MM/dd/yyyy");
            }
            if (s.kind == Segment::Kind::PrintTime && s.format.kind == Format::Kind::None) {
                s.format.kind = Format::Kind::Date;
                s.format.pattern = QStringLiteral("hh:mm AP");
            }
        } else {
            s.kind = Segment::Kind::Column;
            // Split at the first dot, so {T.a.b} means the field "a.b" of table T. Only the table
            // is checked here; whether the field exists is found out when layOut() has the record
            // sets.
            const qsizetype dot = name.indexOf(u'.');
            if (dot >= 0) {
                s.tableName = name.left(dot).trimmed();
                s.text = name.mid(dot + 1).trimmed();
                bool known = false;
                for (const auto& t : tpl.tables)
                    known = known || t.name.compare(s.tableName, Qt::CaseInsensitive) == 0;
                if (!known)
                    fail(file, pos,
                         QStringLiteral("unknown table '%1' in {%2}").arg(s.tableName, name));
            } else {
                s.text = name;
            }
            if (tpl.tables.isEmpty())
                fail(file, pos,
                     QStringLiteral("unknown field '%1': the report has no tables").arg(name));
        }
        out << s;
    }
    flush();
    return out;
}

// Text that does not fit the format comes back unchanged, spaces included, so a result such as
// "<0.5" or "n/a" in a number column still prints as it was stored.
QString applyFormat(const QString& value, const Format& format) {
    switch (format.kind) {
    case Format::Kind::None:
        return value;
    case Format::Kind::Upper:
        return value.toUpper();
    case Format::Kind::Lower:
        return value.toLower();
    case Format::Kind::Number: {
        bool ok = false;
        // Reads the number with a decimal point whatever the system's locale is. A value that
        // already holds separators, such as "1,234", is not a number here and is returned as it
        // stands.
        const double d = value.trimmed().toDouble(&ok);
        if (!ok)
            return value;
        // With two decimals, 1234.5 prints as "1,234.50" when grouped and as "1234.50" when not.
        // The locale is fixed, so a report looks the same on every machine.
        if (format.grouped)
            return QLocale(QLocale::English, QLocale::UnitedStates)
                .toString(d, 'f', format.decimals);
        return QString::number(d, 'f', format.decimals);
    }
    case Format::Kind::Date: {
        const QString v = value.trimmed();
        if (v.isEmpty())
            return value;
        QDate date;
        QTime time;
        if (!parseDateTime(v, &date, &time))
            return value;
        // UTC: the value is written as it stands, without a time zone looked up per value.
        return QLocale::c().toString(QDateTime(date, time, Qt::UTC), format.pattern);
    }
    }
    return value;
}

Template parseTemplateText(const QByteArray& xml, const QString& displayName) {
    return Parser(xml, displayName).parse();
}

// `path` is only used to open the file; messages show `displayName`, both when the file cannot be
// read and for errors inside the template.
Template parseTemplateFile(const QString& path, const QString& displayName) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw lab::ReportError(QStringLiteral("%1: the template cannot be read: %2")
                                   .arg(displayName, f.errorString()));
    return parseTemplateText(f.readAll(), displayName);
}

} // namespace lab::report
