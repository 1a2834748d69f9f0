/*
 * Shows a query result in a table whose cells are addressed with the headers counted in, so grid
 * position (r, c) is table item (r - 1, c - 1). fillFrom drops the old columns, copies the texts
 * and then applies the widths again from m_widths, which outlives the columns. setColWidth and
 * fillFrom share applyWidth, so widths may be given before or after the data.
 */
#include "RequestGrid.h"

#include "Platform.h"
#include "RecordSet.h"

#include <QHeaderView>

namespace lab {

RequestGrid::RequestGrid(QWidget* parent) : QTableWidget(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setSectionsClickable(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(this, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { emit rowDoubleClicked(row + 1); });
}

void RequestGrid::clearGrid() {
    clear();
    setRowCount(0);
    setColumnCount(0);
}

void RequestGrid::fillFrom(const RecordSet& result) {
    clearGrid();
    const int cols = result.fieldCount();
    const int rows = result.RecordCount();
    setColumnCount(cols);
    setRowCount(rows);
    setHorizontalHeaderLabels(result.fieldNames());
    // The fixed column shows no numbering.
    QStringList blanks;
    for (int r = 0; r < rows; ++r)
        blanks << QString();
    setVerticalHeaderLabels(blanks);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            setItem(r, c, new QTableWidgetItem(result.cell(r, c)));
    // Removing the columns also dropped their size and hidden state, so the remembered widths go
    // on last, once the new columns exist.
    for (auto it = m_widths.cbegin(); it != m_widths.cend(); ++it)
        applyWidth(it.key());
}

QString RequestGrid::TextMatrix(int row, int col) const {
    if (row < 0 || col <= 0 || row >= Rows() || col >= Cols())
        return QString();
    if (row == 0) {
        const QTableWidgetItem* h = horizontalHeaderItem(col - 1);
        return h ? h->text() : QString();
    }
    const QTableWidgetItem* cell = item(row - 1, col - 1);
    return cell ? cell->text() : QString();
}

void RequestGrid::setColWidth(int col, double twips) {
    if (col < 0)
        return;
    // Negative widths are stored as 0, which leaves -1 free for applyWidth to mean that no width
    // was given.
    m_widths.insert(col, twips < 0 ? 0 : twips);
    applyWidth(col);
}

void RequestGrid::applyWidth(int col) {
    const double twips = m_widths.value(col, -1);
    if (twips < 0)
        return;
    if (col == 0) {
        verticalHeader()->setVisible(twips > 0);
        verticalHeader()->setFixedWidth(twipsToPixelsX(twips));
        return;
    }
    if (col >= Cols())
        return;
    setColumnHidden(col - 1, twips == 0);
    if (twips > 0)
        setColumnWidth(col - 1, twipsToPixelsX(twips));
}

// Reads the width on screen, not m_widths: a column the user has dragged reports its new size
// until the next fill puts a remembered one back.
double RequestGrid::ColWidth(int col) const {
    if (col == 0)
        return verticalHeader()->isHidden() ? 0 : pixelsToTwipsX(verticalHeader()->width());
    if (col >= Cols() || isColumnHidden(col - 1))
        return 0;
    return pixelsToTwipsX(columnWidth(col - 1));
}

bool RequestGrid::isColHidden(int col) const {
    // isHidden reads the header's own flag, which is right even before the window is shown.
    if (col == 0)
        return verticalHeader()->isHidden();
    return col < Cols() && isColumnHidden(col - 1);
}

} // namespace lab
