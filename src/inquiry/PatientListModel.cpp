#include "PatientListModel.h"

#include "DbError.h"
#include "RecordSet.h"

#include <QChar>
#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace lab {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView v) {
    qsizetype b = 0, e = v.size();
    while (b < e && isBlank(v[b]))
        ++b;
    while (e > b && isBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char32_t foldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? char32_t(c + ('a' - 'A')) : char32_t(c);
}

// Decodes one UTF-8 sequence at `i` (advancing it). A malformed byte stands for itself,
// placed above every real code point so that the order stays total.
char32_t decodeUtf8(QByteArrayView s, qsizetype& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b0 >= 0xF0 && b0 < 0xF8) {
        extra = 3;
        cp = b0 & 0x07;
    } else if (b0 >= 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else {
        ++i;
        return 0x110000u + b0;
    }
    if (i + extra >= s.size()) {
        ++i;
        return 0x110000u + b0;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0x110000u + b0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += extra + 1;
    return cp;
}

char32_t foldCodePoint(char32_t cp) {
    if (cp < 0x80)
        return foldAscii(static_cast<unsigned char>(cp));
    if (cp > 0x10FFFF)
        return cp;
    return QChar::toCaseFolded(cp);
}

// Sort key of one row for the sort column: the first sixteen bytes of the case-folded text,
// big-endian in two integers, so that nearly every comparison of the sort ends on integer
// compares without touching the text. The bytes are the UTF-8 of the folded code points,
// and UTF-8 orders as the code points do, so comparing keys gives compareText's order.
// A text of up to sixteen folded bytes is held whole; between two longer texts whose first
// sixteen bytes tie, compareText decides, and so it does for a text holding bytes that are
// not UTF-8 (compareText places those above every code point, which no byte prefix mirrors).
struct SortKey {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
    std::uint32_t position = 0; // the row's display position before the sort
    std::uint32_t meta = 0;     // the kind in the top two bits, the folded length below
};
constexpr std::uint32_t kKeyFallback = 0;
constexpr std::uint32_t kKeyPrefix = 1u << 30; // longer than sixteen folded bytes
constexpr std::uint32_t kKeyWhole = 2u << 30;
constexpr std::uint32_t kKeyKindMask = 3u << 30;
constexpr std::size_t kKeyBytes = 16;

SortKey makeKey(QByteArrayView s, std::uint32_t position) {
    SortKey k;
    k.position = position;
    unsigned char bytes[kKeyBytes] = {};
    std::size_t n = 0; // folded bytes so far
    const auto put = [&](unsigned char b) {
        if (n < kKeyBytes)
            bytes[n] = b;
        ++n;
    };
    qsizetype i = 0;
    const qsizetype size = s.size();
    while (i < size && n <= kKeyBytes) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            put(static_cast<unsigned char>(foldAscii(c)));
            ++i;
            continue;
        }
        const char32_t cp = foldCodePoint(decodeUtf8(s, i));
        if (cp > 0x10FFFF)
            return k;    // not UTF-8: kKeyFallback
        if (cp < 0x80) { // folded into ASCII (the Kelvin sign becomes 'k')
            put(static_cast<unsigned char>(cp));
            continue;
        }
        if (cp < 0x800) {
            put(static_cast<unsigned char>(0xC0 | (cp >> 6)));
        } else if (cp < 0x10000) {
            put(static_cast<unsigned char>(0xE0 | (cp >> 12)));
            put(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
        } else {
            put(static_cast<unsigned char>(0xF0 | (cp >> 18)));
            put(static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F)));
            put(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
        }
        put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    }
    for (std::size_t b = 0; b < 8; ++b) {
        k.hi = (k.hi << 8) | bytes[b];
        k.lo = (k.lo << 8) | bytes[b + 8];
    }
    k.meta = n <= kKeyBytes ? (kKeyWhole | static_cast<std::uint32_t>(n)) : kKeyPrefix;
    return k;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Rules

bool PatientListModel::isNumeric(QByteArrayView text) {
    const QByteArrayView s = trimmed(text);
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && isDigit(s[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

ImageList1::Key PatientListModel::iconFor(QByteArrayView admissionNumber,
                                          QByteArrayView hospitalNumber) {
    if (isNumeric(admissionNumber))
        return ImageList1::Key::In;
    const QByteArrayView hosp = trimmed(hospitalNumber);
    for (char c : hosp)
        if (c == 'T' || c == 't')
            return ImageList1::Key::Cash;
    return ImageList1::Key::Out;
}

// Cells compare as text, so numbers sort by their characters (100 before 99). Case is
// ignored: the list is read by people, who expect "de la Cruz" next to "DE LA CRUZ", and the
// names come from several systems that do not agree on case. ASCII letters fold on the fast
// path; anything else is decoded and folded by Unicode's simple case folding, and code
// points are compared in order (UTF-8 byte order is code point order).
int PatientListModel::compareText(QByteArrayView a, QByteArrayView b) {
    qsizetype i = 0, j = 0;
    const qsizetype na = a.size(), nb = b.size();
    while (i < na && j < nb) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        char32_t fa, fb;
        if ((ca | cb) < 0x80) {
            fa = foldAscii(ca);
            fb = foldAscii(cb);
            ++i;
            ++j;
        } else {
            fa = foldCodePoint(ca < 0x80 ? (++i, char32_t(ca)) : decodeUtf8(a, i));
            fb = foldCodePoint(cb < 0x80 ? (++j, char32_t(cb)) : decodeUtf8(b, j));
        }
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return 0;
}

// ---------------------------------------------------------------------------------------------

PatientListModel::PatientListModel(QObject* parent) : QAbstractTableModel(parent) {}

QByteArrayView PatientListModel::Store::cell(std::uint32_t storedRow, int column) const {
    const std::size_t index =
        static_cast<std::size_t>(storedRow) * static_cast<std::size_t>(columns) +
        static_cast<std::size_t>(column);
    const std::uint32_t begin = index == 0 ? 0 : ends[index - 1];
    return QByteArrayView(text.data() + begin, static_cast<qsizetype>(ends[index] - begin));
}

void PatientListModel::setHeaders(const QStringList& headers) {
    beginResetModel();
    m_headers = headers;
    m_headerImages.assign(static_cast<std::size_t>(headers.size()), ImageList1::Key::None);
    m_store = Store{};
    m_store.columns = static_cast<int>(headers.size());
    if (m_sortColumn >= m_store.columns)
        m_sortColumn = 0;
    endResetModel();
}

void PatientListModel::clearRows() {
    if (m_store.rows == 0 && m_store.text.empty())
        return;
    beginResetModel();
    const int columns = m_store.columns;
    m_store = Store{};
    m_store.columns = columns;
    endResetModel();
}

void PatientListModel::load(const RecordSet& result, const std::vector<int>& sourceColumns,
                            const Progress& progress, int progressEvery) {
    // The list is emptied first; the new rows are gathered apart and handed to the view in
    // one reset, so that a repaint during the fill never sees half a model.
    clearRows();

    Store s;
    s.columns = m_store.columns;
    const int rows = result.RecordCount();
    const int columns = s.columns;
    std::vector<int> source(static_cast<std::size_t>(columns), -1);
    for (int c = 0; c < columns && c < static_cast<int>(sourceColumns.size()); ++c) {
        const int src = sourceColumns[static_cast<std::size_t>(c)];
        source[static_cast<std::size_t>(c)] = (src >= 0 && src < result.fieldCount()) ? src : -1;
    }

    // Exact sizes first, so that the buffers are allocated once and hold no slack.
    std::size_t bytes = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (source[static_cast<std::size_t>(c)] >= 0)
                bytes += static_cast<std::size_t>(
                    result.cellUtf8(r, source[static_cast<std::size_t>(c)]).size());
    if (bytes > std::numeric_limits<std::uint32_t>::max())
        throw DbError(QStringLiteral("The result is too large to be listed."));
    s.text.resize(bytes);
    s.ends.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    s.icons.resize(static_cast<std::size_t>(rows));

    if (progressEvery < 1)
        progressEvery = 1;
    std::uint32_t offset = 0;
    std::size_t cellIndex = 0;
    char* out = s.text.data();
    for (int r = 0; r < rows; ++r) {
        QByteArrayView first, second;
        for (int c = 0; c < columns; ++c) {
            const int src = source[static_cast<std::size_t>(c)];
            QByteArrayView v;
            if (src >= 0)
                v = result.cellUtf8(r, src);
            if (!v.isEmpty()) {
                std::memcpy(out + offset, v.data(), static_cast<std::size_t>(v.size()));
                offset += static_cast<std::uint32_t>(v.size());
            }
            s.ends[cellIndex++] = offset;
            if (c == 0)
                first = v;
            else if (c == 1)
                second = v;
        }
        s.icons[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(iconFor(first, second));
        if (progress && (r + 1) % progressEvery == 0)
            progress(r + 1);
    }
    s.rows = rows;
    s.order.resize(static_cast<std::size_t>(rows));
    std::iota(s.order.begin(), s.order.end(), 0u);
    sortStore(s, m_sortColumn, m_sortOrder);
    if (progress)
        progress(rows);

    beginResetModel();
    m_store = std::move(s);
    endResetModel();
}

QByteArrayView PatientListModel::cellUtf8(int row, int column) const {
    if (row < 0 || row >= m_store.rows || column < 0 || column >= m_store.columns)
        return {};
    return m_store.cell(m_store.order[static_cast<std::size_t>(row)], column);
}

QString PatientListModel::cellText(int row, int column) const {
    return QString::fromUtf8(cellUtf8(row, column));
}

ImageList1::Key PatientListModel::rowIcon(int row) const {
    if (row < 0 || row >= m_store.rows)
        return ImageList1::Key::None;
    return static_cast<ImageList1::Key>(
        m_store.icons[m_store.order[static_cast<std::size_t>(row)]]);
}

// ---------------------------------------------------------------------------------------------
// Sorting

void PatientListModel::sortStore(Store& store, int column, Qt::SortOrder order) {
    const std::size_t n = store.order.size();
    if (n < 2 || column < 0 || column >= store.columns)
        return;
    // The keys are made in storage order, so that the text is read once from front to back
    // (not in the display order, which after a sort jumps all over it). Each key carries its
    // row's current display position, which breaks ties: the sort is thus stable with
    // respect to the order shown before it, as the header click needs.
    std::vector<SortKey> keys(n);
    {
        std::vector<std::uint32_t> position(n);
        for (std::size_t i = 0; i < n; ++i)
            position[store.order[i]] = static_cast<std::uint32_t>(i);
        for (std::size_t stored = 0; stored < n; ++stored)
            keys[stored] =
                makeKey(store.cell(static_cast<std::uint32_t>(stored), column), position[stored]);
    }

    const auto compare = [&store, column](const SortKey& a, const SortKey& b) -> int {
        const std::uint32_t ka = a.meta & kKeyKindMask, kb = b.meta & kKeyKindMask;
        if (ka != kKeyFallback && kb != kKeyFallback) {
            if (a.hi != b.hi)
                return a.hi < b.hi ? -1 : 1;
            if (a.lo != b.lo)
                return a.lo < b.lo ? -1 : 1;
            if (ka == kKeyWhole && kb == kKeyWhole)
                return a.meta == b.meta ? 0 : (a.meta < b.meta ? -1 : 1);
            // A whole text whose bytes (padded with zeros) tie with a longer one's first
            // sixteen is the start of it, so it comes first.
            if (ka == kKeyWhole)
                return -1;
            if (kb == kKeyWhole)
                return 1;
        }
        return compareText(store.cell(store.order[a.position], column),
                           store.cell(store.order[b.position], column));
    };
    const bool ascending = order == Qt::AscendingOrder;
    std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
        const int c = ascending ? compare(a, b) : compare(b, a);
        return c != 0 ? c < 0 : a.position < b.position;
    });

    std::vector<std::uint32_t> sorted(n);
    for (std::size_t i = 0; i < n; ++i)
        sorted[i] = store.order[keys[i].position];
    store.order = std::move(sorted);
}

void PatientListModel::setSortSettings(int column, Qt::SortOrder order) {
    m_sortColumn = column;
    m_sortOrder = order;
}

void PatientListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= m_store.columns)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    if (m_store.rows < 2)
        return;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> storedOf;
    storedOf.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        storedOf.push_back(m_store.order[static_cast<std::size_t>(index.row())]);

    sortStore(m_store, column, order);

    if (!before.isEmpty()) {
        std::vector<std::uint32_t> displayOf(m_store.order.size());
        for (std::size_t i = 0; i < m_store.order.size(); ++i)
            displayOf[m_store.order[i]] = static_cast<std::uint32_t>(i);
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            after.append(index(static_cast<int>(displayOf[storedOf[static_cast<std::size_t>(i)]]),
                               before.at(i).column()));
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---------------------------------------------------------------------------------------------
// Header images

void PatientListModel::setHeaderImage(int section, ImageList1::Key key) {
    if (section < 0 || section >= static_cast<int>(m_headerImages.size()))
        return;
    if (m_headerImages[static_cast<std::size_t>(section)] == key)
        return;
    m_headerImages[static_cast<std::size_t>(section)] = key;
    emit headerDataChanged(Qt::Horizontal, section, section);
}

ImageList1::Key PatientListModel::headerImage(int section) const {
    if (section < 0 || section >= static_cast<int>(m_headerImages.size()))
        return ImageList1::Key::None;
    return m_headerImages[static_cast<std::size_t>(section)];
}

std::size_t PatientListModel::memoryBytes() const {
    return m_store.text.capacity() + m_store.ends.capacity() * sizeof(std::uint32_t) +
           m_store.icons.capacity() + m_store.order.capacity() * sizeof(std::uint32_t);
}

// ---------------------------------------------------------------------------------------------
// QAbstractItemModel

int PatientListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_store.rows;
}

int PatientListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_store.columns;
}

QVariant PatientListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::DecorationRole:
        if (index.column() == 0)
            return ImageList1::icon(rowIcon(index.row()));
        return {};
    case IconKeyRole:
        if (index.column() == 0)
            return ImageList1::name(rowIcon(index.row()));
        return {};
    default:
        return {};
    }
}

QVariant PatientListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return m_headers.at(section);
    case Qt::DecorationRole: {
        const ImageList1::Key key = headerImage(section);
        if (key == ImageList1::Key::None)
            return {};
        return ImageList1::icon(key);
    }
    default:
        return {};
    }
}

Qt::ItemFlags PatientListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace lab
