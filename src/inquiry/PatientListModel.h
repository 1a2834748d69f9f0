#pragma once

#include "ImageList.h"

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace lab {

class RecordSet;

// The rows of the patient list `lvwLookUp`.
//
// A search can return a million rows, so nothing per cell is kept as a QString or QVariant:
// all cell text lives as UTF-8 in one buffer with an end offset per cell, each row carries a
// one-byte icon, and the display order is a permutation of the stored rows. Sorting works on
// that permutation; the stored rows never move.
class PatientListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Qt::UserRole on column 0 gives the row icon's image key ("In", "Out", "Cash").
    static constexpr int IconKeyRole = Qt::UserRole;

    explicit PatientListModel(QObject* parent = nullptr);

    // Replaces the columns (and drops every row and every header image).
    void setHeaders(const QStringList& headers);
    QStringList headers() const { return m_headers; }

    // --- rows ---
    // Called every `progressEvery` rows with the number of rows copied so far, and once more
    // with the total at the end.
    using Progress = std::function<void(int rowsDone)>;

    // Replaces the rows by those of `result`. `sourceColumns` gives, for each list column in
    // order, the result column it is filled from (-1: the cell stays empty; missing entries
    // count as -1). Each row's icon follows from its first two cells (iconFor). After the
    // fill the rows stand in the current sort order.
    void load(const RecordSet& result, const std::vector<int>& sourceColumns,
              const Progress& progress = {}, int progressEvery = 4096);
    void clearRows();

    // Cells of a row in display order.
    QByteArrayView cellUtf8(int row, int column) const;
    QString cellText(int row, int column) const;
    ImageList1::Key rowIcon(int row) const;

    // --- sorting ---
    // Re-sorts the rows (a stable sort: rows that compare equal keep their current order).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Sets the sort key and direction the next fill uses, without re-sorting now.
    void setSortSettings(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // --- header images ---
    void setHeaderImage(int section, ImageList1::Key key);
    ImageList1::Key headerImage(int section) const;

    // Bytes held for the rows (text, offsets, icons, order).
    std::size_t memoryBytes() const;

    // --- the rules, exposed for tests ---
    // "In" when the trimmed admission number is numeric; else "Cash" when the trimmed hospital
    // number contains a T (either case); else "Out".
    static ImageList1::Key iconFor(QByteArrayView admissionNumber, QByteArrayView hospitalNumber);
    // Optional sign, digits with an optional decimal part, optional exponent; empty is not.
    static bool isNumeric(QByteArrayView text);
    // Text comparison of the sort, ignoring case (see the .cpp).
    static int compareText(QByteArrayView a, QByteArrayView b);

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Store {
        int columns = 0;
        int rows = 0;
        std::vector<char> text;
        std::vector<std::uint32_t> ends;  // end offset of each cell, row-major
        std::vector<std::uint8_t> icons;  // ImageList1::Key per stored row
        std::vector<std::uint32_t> order; // display row -> stored row
        QByteArrayView cell(std::uint32_t storedRow, int column) const;
    };
    static void sortStore(Store& store, int column, Qt::SortOrder order);

    QStringList m_headers;
    std::vector<ImageList1::Key> m_headerImages;
    Store m_store;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace lab
