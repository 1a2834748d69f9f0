/*
 * Stores a result cell by cell and reads it back by row and column. Each append adds its text to
 * one shared buffer and then finishCell() records where it ends; nulls are marked in a separate
 * bitmap. Cells have no row markers, so position alone tells the row, and they must arrive row by
 * row in field order. Reads by cursor or by coordinates pass checkCell() before touching the
 * buffers.
 */
#include "RecordSet.h"

#include "DbError.h"

namespace lab {

RecordSet::RecordSet(QStringList fieldNames) : m_names(std::move(fieldNames)) {}

void RecordSet::reserveRows(std::size_t rows) {
    m_ends.reserve(rows * static_cast<std::size_t>(fieldCount()));
}

void RecordSet::finishCell() {
    // Offsets are 32-bit, so the text of all cells together must not exceed UINT32_MAX bytes.
    if (m_text.size() > UINT32_MAX)
        throw DbError(QStringLiteral("The result is too large to be held by the client."));
    m_ends.push_back(static_cast<std::uint32_t>(m_text.size()));
    ++m_cells;
    const auto cols = static_cast<std::size_t>(fieldCount());
    // A row counts only once its last cell is in; until then checkCell() rejects reads of it.
    if (cols > 0 && m_cells % cols == 0)
        ++m_rows;
}

void RecordSet::appendCell(const char* utf8, std::size_t length) {
    if (length)
        m_text.insert(m_text.end(), utf8, utf8 + length);
    finishCell();
}

void RecordSet::appendCell(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    appendCell(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void RecordSet::appendNull() {
    const std::size_t index = m_cells;
    // One bit per cell, 64 to a word: cell 70 is bit 6 of word 1. The bitmap grows only when a
    // null arrives. The bit is set before finishCell(), which advances m_cells.
    if (m_nullBits.size() <= index / 64)
        m_nullBits.resize(index / 64 + 1, 0);
    m_nullBits[index / 64] |= std::uint64_t(1) << (index % 64);
    finishCell();
}

// The field names survive, so fieldIndex() still answers, but cell reads throw from here on.
void RecordSet::close() {
    m_open = false;
    m_text = {};
    m_ends = {};
    m_nullBits = {};
    m_rows = 0;
    m_current = 0;
    m_cells = 0;
}

int RecordSet::fieldIndex(QStringView name) const {
    for (int i = 0; i < m_names.size(); ++i) {
        if (QStringView(m_names.at(i)).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::size_t RecordSet::cellIndex(int row, int col) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(fieldCount()) +
           static_cast<std::size_t>(col);
}

void RecordSet::checkCell(int row, int col) const {
    if (!m_open)
        throw DbError(QStringLiteral("The result is closed."));
    if (row < 0 || row >= m_rows)
        throw DbError(QStringLiteral("Either the beginning or the end of the result has been "
                                     "reached; there is no current row."));
    if (col < 0 || col >= fieldCount())
        throw DbError(QStringLiteral("The result has no field at position %1.").arg(col));
}

QByteArrayView RecordSet::cellUtf8(int row, int col) const {
    checkCell(row, col);
    const std::size_t index = cellIndex(row, col);
    // A cell starts where the previous one ends. The cells "ab", null, "c" give the ends 2, 2, 3,
    // so the null reads as the empty range 2 to 2.
    const std::uint32_t begin = index == 0 ? 0 : m_ends[index - 1];
    const std::uint32_t end = m_ends[index];
    return QByteArrayView(m_text.data() + begin, static_cast<qsizetype>(end - begin));
}

bool RecordSet::cellIsNull(int row, int col) const {
    checkCell(row, col);
    const std::size_t index = cellIndex(row, col);
    // Cells beyond the bitmap's end come after the last null's word and are therefore not null.
    return index / 64 < m_nullBits.size() && (m_nullBits[index / 64] >> (index % 64)) & 1;
}

QString RecordSet::field(int col) const { return cell(m_current, col); }

QString RecordSet::field(QStringView name) const {
    const int col = fieldIndex(name);
    if (col < 0)
        throw DbError(QStringLiteral("The result has no field named '%1'.").arg(name));
    return field(col);
}

bool RecordSet::isNull(int col) const { return cellIsNull(m_current, col); }

} // namespace lab
