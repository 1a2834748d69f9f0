#pragma once

#include <QHash>
#include <QString>
#include <QTableWidget>

namespace lab {

class RecordSet;

// A read-only grid filled from a query result, addressed as the laboratory's grids are:
// row 0 is the header row holding the column names the database returned, column 0 a narrow
// fixed column without data, and field n (from 1) of result row r (from 1) sits at (r, n).
//
// The header row is the table's horizontal header and the fixed column its vertical header,
// so that both stay in place while the data scroll.
class RequestGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit RequestGrid(QWidget* parent = nullptr);

    // Replaces the grid's contents with every row and column of `result`.
    void fillFrom(const RecordSet& result);
    void clearGrid();

    // Rows and columns counted as the grid addresses them (header row and fixed column
    // included): an empty grid has one row and one column.
    int Rows() const { return rowCount() + 1; }
    int Cols() const { return columnCount() + 1; }
    // The text at (row, col); row 0 gives the column names, column 0 is always empty, and a
    // cell outside the grid reads as the empty text.
    QString TextMatrix(int row, int col) const;

    // Column width in twips; 0 hides the column. A width set before the grid is filled is
    // kept and applied when the column arrives.
    void setColWidth(int col, double twips);
    double ColWidth(int col) const;
    bool isColHidden(int col) const;

signals:
    // A data row (1 and up) was double-clicked.
    void rowDoubleClicked(int row);

private:
    void applyWidth(int col);

    QHash<int, double> m_widths; // twips, by grid column
};

} // namespace lab
