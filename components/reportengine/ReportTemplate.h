#pragma once

// The report template (.RPT): an XML description of a banded report, read into the model below.
// Positions and sizes are kept in points (1/72 inch). docs/report-templates.md describes the
// format for template authors.

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace lab::report {

struct SourcePos {
    int line = 0;
    int column = 0;
};

enum class Align { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

enum Border : unsigned {
    BorderNone = 0,
    BorderTop = 1,
    BorderBottom = 2,
    BorderLeft = 4,
    BorderRight = 8,
    BorderAll = 15
};

struct Style {
    QString family = QStringLiteral("Liberation Sans");
    double size = 9.0; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QRgb color = 0xff000000;
    Align align = Align::Left;
    VAlign valign = VAlign::Top;
    unsigned borders = BorderNone;
    double borderWidth = 0.5; // points
};

// How a value is written: dates re-written with a pattern, numbers with fixed decimals.
struct Format {
    enum class Kind { None, Date, Number, Upper, Lower };
    Kind kind = Kind::None;
    QString pattern;      // Date: a Qt date-time pattern
    int decimals = 0;     // Number
    bool grouped = false; // Number: thousands separators
};

// One piece of a text: literal text, or a value filled in when the report runs.
struct Segment {
    enum class Kind {
        Literal,
        Column,    // a field of a table's row
        Parameter, // a parameter field's value
        PageNumber,
        TotalPages,
        PrintDate,
        PrintTime,
        ReportTitle,
        RecordNumber, // the detail row's number, from 1
        RecordCount,  // rows of the report
        GroupCount    // rows of the current group (group footers)
    };
    Kind kind = Kind::Literal;
    QString text;      // Literal: the text; Column: the column name
    QString tableName; // Column: the table named in the reference (may be empty)
    int parameter = -1;
    Format format;
    SourcePos pos;
    // Resolved when the report runs.
    mutable int table = -1;
    mutable int column = -1;
};

// "Field=V1|V2": true when the field's value is one of the values.
struct Condition {
    bool present = false;
    QString source; // as written in the template
    SourcePos pos;
    Segment field;
    QStringList values;
};

struct ReportObject {
    enum class Kind { Text, Field, Line, Box };
    Kind kind = Kind::Text;
    QRectF rect; // Line: from topLeft to bottomRight
    Style style;
    QList<Segment> segments;
    bool suppressIfEmpty = false;
    bool grow = false; // the object (and its band) grows to hold wrapped text
    Condition highlight;
    QRgb highlightColor = 0xffc00000;
    bool highlightBold = true;
    double lineWidth = 0.5;
    QString source; // text or field reference as written in the template
    bool hasFill = false;
    QRgb fill = 0xffffffff;
    SourcePos pos;
};

struct Band {
    bool present = false;
    double height = 0; // points
    QList<ReportObject> objects;
    Condition highlight;          // applied to every object without a condition of its own
    Condition suppressIfEmpty;    // the band is left out when this field is empty (values unused)
    bool repeatOnNewPage = false; // group headers: printed again at the top of a new page
    SourcePos pos;
};

struct Group {
    QString keySource;
    Segment key;
    Band header;
    Band footer;
    SourcePos pos;
};

struct Query {
    QString dialect; // "", "sqlite" or "sqlserver"
    QString sql;
    SourcePos pos;
};

struct TableDef {
    QString name;
    QString location; // DATABASE.owner.object
    QList<Query> queries;
    SourcePos pos;
};

struct ParameterDef {
    QString name;
    QString prompt;
};

struct Template {
    QString fileName; // as errors name it
    QSizeF pageSize{595.276, 841.89};
    double marginLeft = 36, marginTop = 36, marginRight = 36, marginBottom = 36;
    QList<ParameterDef> parameters;
    QList<TableDef> tables;
    int detailTable = 0; // the table whose rows make the detail band
    Band reportHeader, pageHeader, detail, pageFooter, reportFooter;
    QList<Group> groups; // outermost first
};

// Reads and checks a template. Raises lab::ReportError "<displayName>:<line>:<col>: <what>".
Template parseTemplateFile(const QString& path, const QString& displayName);
Template parseTemplateText(const QByteArray& xml, const QString& displayName);

// Parses "text {Field} {?Param} {PageNumber}" into segments; exposed for the tests and the tools.
QList<Segment> parsePlaceholders(const QString& text, const Template& tpl, SourcePos pos,
                                 const QString& displayName);

// Writes a value through a format.
QString applyFormat(const QString& value, const Format& format);

} // namespace lab::report
