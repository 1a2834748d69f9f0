// The patient list's sort keys: a header click must give exactly the order of a stable sort
// by PatientListModel::compareText, whatever the texts hold. The keys hold the first sixteen
// bytes of the case-folded text, so the cases press on what a key cannot see: texts that tie
// on those bytes, case folding that changes a text's length, bytes that are not UTF-8, and
// NUL bytes that look like the key's padding. The texts come from a real database result.

#include "PatientListModel.h"
#include "RecordSet.h"
#include "TempDataFolder.h"

#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>

using lab::PatientListModel;

namespace {

const QStringList kHeaders{QStringLiteral("Adm. #"), QStringLiteral("Hosp. #"),
                           QStringLiteral("Last Name"), QStringLiteral("First Name"),
                           QStringLiteral("Middle Name")};

QByteArray hex(const QByteArray& bytes) {
    return bytes.toHex().toUpper();
}

} // namespace

class tst_listsort : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void headerClickMatchesStableSort_data();
    void headerClickMatchesStableSort();

private:
    std::unique_ptr<labtest::TempDataFolder> m_data;
};

void tst_listsort::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    m_data = std::make_unique<labtest::TempDataFolder>();
}

void tst_listsort::headerClickMatchesStableSort_data() {
    QTest::addColumn<QByteArrayList>("starts");
    QTest::addColumn<QByteArrayList>("atoms");

    const QByteArray n16("DELA CRUZ-SANTOS"); // sixteen bytes
    QTest::newRow("names around sixteen bytes")
        << QByteArrayList{"", n16.left(15), n16, n16 + "A", n16.toLower() + "b", "DELA CRUZ"}
        << QByteArrayList{"A", "a", "B", "z", " ", "-", "0", "9"};

    // Ñ and É keep their length when folded; the Kelvin sign (three bytes) folds to 'k',
    // capital sharp s (three bytes) to 'ß' (two): a key of folded bytes holds more text than
    // sixteen bytes of the original.
    QTest::newRow("case folding that changes lengths")
        << QByteArrayList{"",
                          "PEÑA",
                          "peña",
                          "CASTAÑEDA CASTAÑ",
                          "\xE2\x84\xAA\xE2\x84\xAA\xE2\x84\xAA",
                          "kkk",
                          "\xE1\xBA\x9E\xE1\xBA\x9E",
                          "\xC3\x9F\xC3\x9F"}
        << QByteArrayList{"N",
                          "Ñ",
                          "ñ",
                          "É",
                          "e",
                          "\xE2\x84\xAA",
                          "k",
                          "K",
                          "\xE1\xBA\x9E",
                          "\xC3\x9F",
                          "\xF0\x9F\x98\x80",
                          "\xCE\xA3",
                          "\xCF\x82"};

    // A lone continuation byte, a cut-off sequence, bytes that never start one, NUL.
    QTest::newRow("bytes that are not UTF-8, and NUL")
        << QByteArrayList{"",
                          "ABCDEFGHIJKLMNOP",
                          "ABCDEFGHIJKLMNO\xFF",
                          QByteArray("AB\0", 3),
                          "AB",
                          "\x80",
                          "\xC3"}
        << QByteArrayList{"A",    "b",    QByteArray("\0", 1), "\x80",
                          "\xBF", "\xC3", "\xE2\x84",          "\xF8",
                          "\xFF", "Ñ",    "\xF4\x8F\xBF\xBF",  "\xF7\xBF\xBF\xBF"};
}

// From a display order with ties (sorted first by a column of three values), clicking
// "Last Name" either way gives std::stable_sort's order of the rows as they were shown.
void tst_listsort::headerClickMatchesStableSort() {
    QFETCH(QByteArrayList, starts);
    QFETCH(QByteArrayList, atoms);

    QRandomGenerator random(20240611);
    QList<QByteArray> names;
    for (int i = 0; i < 2000; ++i) {
        QByteArray v = starts.at(random.bounded(starts.size()));
        const int length = random.bounded(8);
        for (int k = 0; k < length; ++k)
            v += atoms.at(random.bounded(atoms.size()));
        names << v;
    }
    // Ties that the starts alone would not give often enough.
    for (int i = 0; i < 200; ++i)
        names << names.at(random.bounded(names.size()));

    // Bytes as they are: hex literals cast to text, so that what is not UTF-8 stays so.
    QByteArray sql = "WITH t(i, v, g) AS (VALUES ";
    for (int i = 0; i < names.size(); ++i)
        sql += (i ? ", (" : "(") + QByteArray::number(i) + ", CAST(X'" + hex(names.at(i)) +
               "' AS TEXT), '" + QByteArray(1, char('x' + random.bounded(3))) + "')";
    sql += ") SELECT printf('%05d', i) AS \"Adm. #\", '' AS \"Hosp. #\", v AS \"Last Name\", "
           "g AS \"First Name\", '' AS \"Middle Name\" FROM t ORDER BY (i * 7919) % " +
           QByteArray::number(names.size());
    const auto connection = m_data->connect();
    lab::RecordSet rs = connection->query(QString::fromUtf8(sql));
    QCOMPARE(rs.RecordCount(), int(names.size()));
    for (int r = 0; r < rs.RecordCount(); ++r)
        QCOMPARE(rs.cellUtf8(r, 2).toByteArray(), names.at(rs.cell(r, 0).toInt()));

    PatientListModel model;
    model.setHeaders(kHeaders);
    model.load(rs, {0, 1, 2, 3, 4});
    QCOMPARE(model.rowCount(), int(names.size()));

    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder, Qt::AscendingOrder}) {
        model.sort(3, order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
        QList<int> expected;
        for (int r = 0; r < model.rowCount(); ++r)
            expected << model.cellText(r, 0).toInt();
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const int c = PatientListModel::compareText(names.at(a), names.at(b));
            return order == Qt::AscendingOrder ? c < 0 : c > 0;
        });
        model.sort(2, order);
        for (int r = 0; r < model.rowCount(); ++r) {
            const int got = model.cellText(r, 0).toInt();
            if (got != expected.at(r))
                QFAIL(qPrintable(QStringLiteral("row %1: got '%2' (%3), expected '%4' (%5)")
                                     .arg(r)
                                     .arg(QString::fromLatin1(hex(names.at(got))))
                                     .arg(got)
                                     .arg(QString::fromLatin1(hex(names.at(expected.at(r)))))
                                     .arg(expected.at(r))));
        }
    }
}

QTEST_MAIN(tst_listsort)
#include "tst_listsort.moc"
