#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace lab {

// A client-side result: every row is fetched when the result is opened, so the row count is
// known at once. Rows are read once from the first on through a cursor (atEnd / moveNext), and
// fields are read by position or by name. A null field read as text gives the empty text.
//
// Cells are kept as UTF-8 in one buffer with an end offset per cell, so a result of a million
// rows costs little more than its text.
class RecordSet {
public:
    RecordSet() = default;
    explicit RecordSet(QStringList fieldNames);

    // --- filling (used by the database client) ---
    void reserveRows(std::size_t rows);
    void appendCell(const char* utf8, std::size_t length);
    void appendCell(const QString& text);
    void appendNull();
    // Every cell of a row has to be appended before the next row starts.

    // --- shape ---
    bool isOpen() const { return m_open; }
    void close();
    int RecordCount() const { return m_open ? m_rows : 0; }
    int fieldCount() const { return static_cast<int>(m_names.size()); }
    const QStringList& fieldNames() const { return m_names; }
    QString fieldName(int col) const { return m_names.value(col); }
    // Position of a field by name (case-insensitive, as the database compares names); -1 when absent.
    int fieldIndex(QStringView name) const;

    // --- cursor ---
    bool atEnd() const { return !m_open || m_current >= m_rows; }
    bool atStart() const { return m_current == 0; }
    void moveFirst() { m_current = 0; }
    void moveNext() {
        if (m_current < m_rows)
            ++m_current;
    }
    int currentRow() const { return m_current; }

    // Fields of the current row. Reading past the end, or a field that does not exist, raises
    // DbError with a description naming what was asked for.
    QString field(int col) const;
    QString field(QStringView name) const;
    bool isNull(int col) const;

    // --- direct access (row, column), for whoever copies a whole result ---
    QByteArrayView cellUtf8(int row, int col) const;
    QString cell(int row, int col) const { return QString::fromUtf8(cellUtf8(row, col)); }
    bool cellIsNull(int row, int col) const;

    std::size_t textBytes() const { return m_text.size(); }

private:
    std::size_t cellIndex(int row, int col) const;
    void checkCell(int row, int col) const;
    void finishCell();

    QStringList m_names;
    std::vector<char> m_text;
    std::vector<std::uint32_t> m_ends;
    std::vector<std::uint64_t> m_nullBits;
    int m_rows = 0;
    int m_current = 0;
    std::size_t m_cells = 0;
    bool m_open = true;
};

} // namespace lab
