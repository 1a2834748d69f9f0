// The patient list's model on its own: the icon rule, the text comparison, loading from a
// result and sorting.

#include "PatientListModel.h"
#include "RecordSet.h"
#include "tst_inquiry.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using lab::ImageList1;
using lab::PatientListModel;
using lab::RecordSet;

namespace {

// The position of a name here is the column number that the tests pass to sort() and cellText(): 0
// is the admission number, 2 the last name, 3 the first name.
const QStringList kHeaders{QStringLiteral("Adm. #"), QStringLiteral("Hosp. #"),
                           QStringLiteral("Last Name"), QStringLiteral("First Name"),
                           QStringLiteral("Middle Name")};

// A result shaped as the procedures return it; "<null>" stands for NULL.
RecordSet result(const QList<QStringList>& rows,
                 const QStringList& names = {QStringLiteral("Adm. #"), QStringLiteral("Hosp. #"),
                                             QStringLiteral("Last Name"),
                                             QStringLiteral("First Name"),
                                             QStringLiteral("Middle Name")}) {
    // Cells go in one after another with no row marker, so each inner list needs as many entries
    // as there are names; a short row would shift the cells after it.
    RecordSet rs(names);
    for (const QStringList& row : rows)
        for (const QString& cell : row) {
            if (cell == QLatin1String("<null>"))
                rs.appendNull();
            else
                rs.appendCell(cell);
        }
    return rs;
}

// Reads top to bottom in the model's present order. The sorting tests give each row its own number
// in column 0, so this list shows which row ended up where.
QStringList column(const PatientListModel& m, int c) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.cellText(r, c);
    return out;
}

} // namespace

// The rows expect "In" for an admission number that reads as a number. Where it does not, a T of
// either case in the hospital number gives "Cash", and anything else gives "Out".
void PatientListModelTest::iconRule_data() {
    QTest::addColumn<QString>("adm");
    QTest::addColumn<QString>("hosp");
    QTest::addColumn<QString>("icon");
    QTest::newRow("digits") << "2005001"
                            << "H1"
                            << "In";
    QTest::newRow("digits with blanks around") << "  123  "
                                               << ""
                                               << "In";
    QTest::newRow("signed decimal with exponent") << "-1.5e3"
                                                  << ""
                                                  << "In";
    QTest::newRow("leading point") << ".5"
                                   << ""
                                   << "In";
    QTest::newRow("trailing point") << "12."
                                    << ""
                                    << "In";
    QTest::newRow("empty adm, T in hosp") << ""
                                          << "T123"
                                          << "Cash";
    // The t stands between digits and in lower case, so a check for a leading capital T would fail
    // here.
    QTest::newRow("empty adm, lower t in hosp") << ""
                                                << "  5t5 "
                                                << "Cash";
    QTest::newRow("empty adm, digits hosp") << ""
                                            << "12345"
                                            << "Out";
    QTest::newRow("letters adm, empty hosp") << "OPD-7"
                                             << ""
                                             << "Out";
    QTest::newRow("letters adm with T hosp") << "OPD-7"
                                             << "TX9"
                                             << "Cash";
    // An exponent mark needs digits after it: "1e" is not a number, while "-1.5e3" above is.
    QTest::newRow("exponent without digits") << "1e"
                                             << ""
                                             << "Out";
    QTest::newRow("sign only") << "+"
                               << ""
                               << "Out";
    QTest::newRow("digits then letter") << "12a"
                                        << ""
                                        << "Out";
    QTest::newRow("blanks only") << "   "
                                 << ""
                                 << "Out";
    // Blanks around a number are ignored, but one inside it makes the text non-numeric. Removing
    // all blanks before the check would turn this into 123 and wrongly give "In".
    QTest::newRow("inner blank") << "12 3"
                                 << ""
                                 << "Out";
}

void PatientListModelTest::iconRule() {
    QFETCH(QString, adm);
    QFETCH(QString, hosp);
    QFETCH(QString, icon);
    QCOMPARE(ImageList1::name(PatientListModel::iconFor(adm.toUtf8(), hosp.toUtf8())), icon);
}

void PatientListModelTest::compareText_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    // Numbers compare as text: '1' comes before '9' at the first character, so the lengths never
    // matter.
    QTest::newRow("100 before 99") << "100"
                                   << "99" << -1;
    QTest::newRow("10 before 9") << "10"
                                 << "9" << -1;
    QTest::newRow("case ignored") << "dela Cruz"
                                  << "DELA CRUZ" << 0;
    QTest::newRow("N tilde case ignored") << "PEÑA"
                                          << "peña" << 0;
    QTest::newRow("shorter first") << "SANTOS"
                                   << "SANTOSA" << -1;
    QTest::newRow("empty first") << ""
                                 << "A" << -1;
    QTest::newRow("both empty") << ""
                                << "" << 0;
    // The third character decides: N is the single byte 0x4E in UTF-8, while Ñ starts with 0xC3,
    // so PENZ comes first although Z follows A in the last place.
    QTest::newRow("non-ASCII after ASCII") << "PENZ"
                                           << "PEÑA" << -1;
    // The first difference is the eleventh character, so a comparison that stopped after a short
    // prefix would return 0.
    QTest::newRow("long shared prefix") << "ABCDEFGHIJ1"
                                        << "abcdefghij2" << -1;
}

void PatientListModelTest::compareText() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    // The result must be exactly -1, 0 or 1, not just carry the right sign. Swapping the arguments
    // must negate it, which sorting relies on for a consistent order.
    QCOMPARE(PatientListModel::compareText(a.toUtf8(), b.toUtf8()), expected);
    QCOMPARE(PatientListModel::compareText(b.toUtf8(), a.toUtf8()), -expected);
}

void PatientListModelTest::itemModelTester() {
    PatientListModel model;
    // Attached before the first change, so it watches the signals and indexes of every step below
    // and reports a broken model contract as a test failure. Much of this test's value lies in the
    // calls themselves, not in the comparisons.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setHeaders(kHeaders);
    model.load(result({{"3", "H3", "C", "c", "c"},
                       {"1", "<null>", "A", "a", "a"},
                       {"2", "T2", "B", "b", "b"}}),
               {0, 1, 2, 3, 4});
    QCOMPARE(model.rowCount(), 3);
    model.sort(2, Qt::DescendingOrder);
    model.setHeaderImage(2, ImageList1::Key::ArrowDown);
    model.sort(1, Qt::AscendingOrder);
    model.clearRows();
    model.load(result({{"9", "H9", "Z", "z", "z"}}), {0, 1, 2, 3, 4});
    // Changing the headers also drops the rows: the one just loaded is gone and the count is 0.
    model.setHeaders(kHeaders + QStringList{QStringLiteral("RequestNum")});
    QCOMPARE(model.columnCount(), 6);
    QCOMPARE(model.rowCount(), 0);
}

void PatientListModelTest::loadMapsColumnsAndNulls() {
    PatientListModel model;
    model.setHeaders(kHeaders + QStringList{QStringLiteral("RequestNum")});
    // Columns in another order, one extra, and NULLs.
    const QStringList names{QStringLiteral("Last Name"),  QStringLiteral("Extra"),
                            QStringLiteral("Adm. #"),     QStringLiteral("Hosp. #"),
                            QStringLiteral("First Name"), QStringLiteral("Middle Name"),
                            QStringLiteral("RequestNum")};
    // Each entry of the last argument gives the source column for the list column at that
    // position. List column 0 reads source 2 ("Adm. #"), list column 2 reads source 0 ("Last
    // Name"), and source 1 ("Extra") is not shown.
    model.load(result({{"<null>", "x", "<null>", "T77", "Ana", "<null>", "R1"},
                       {"Ñoño", "y", "OPD9", "<null>", "Bo", "M", "R2"}},
                      names),
               {2, 3, 0, 4, 5, 6});
    QCOMPARE(model.rowCount(), 2);
    // Sorted by the first column ascending: "" before "OPD9".
    QCOMPARE(column(model, 0), (QStringList{"", "OPD9"}));
    QCOMPARE(column(model, 1), (QStringList{"T77", ""}));
    QCOMPARE(column(model, 2), (QStringList{"", "Ñoño"}));
    QCOMPARE(column(model, 4), (QStringList{"", "M"}));
    QCOMPARE(column(model, 5), (QStringList{"R1", "R2"}));
    // NULL counts as an empty admission number, so the T in "T77" decides the icon.
    QCOMPARE(model.rowIcon(0), ImageList1::Key::Cash);
    QCOMPARE(model.rowIcon(1), ImageList1::Key::Out); // not numeric, no hospital number
    QCOMPARE(model.data(model.index(1, 0), PatientListModel::IconKeyRole).toString(),
             QStringLiteral("Out"));
    QVERIFY(!model.data(model.index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());

    // A list column without a source column stays empty.
    model.load(result({{"<null>", "x", "5", "H", "F", "M", "R"}}, names), {2, 3, -1});
    // The map has three entries for six columns: column 2 is mapped to -1 and column 5 has no
    // entry at all, and both must read as empty text.
    QCOMPARE(model.cellText(0, 0), QStringLiteral("5"));
    QCOMPARE(model.cellText(0, 2), QString());
    QCOMPARE(model.cellText(0, 5), QString());
}

void PatientListModelTest::sortIsStableAndFlips() {
    PatientListModel model;
    model.setHeaders(kHeaders);
    model.load(result({{"1", "", "DOE", "B", ""},
                       {"2", "", "ABE", "A", ""},
                       {"3", "", "doe", "A", ""},
                       {"4", "", "ABE", "C", ""}}),
               {0, 1, 2, 3, 4});
    // First names are B, A, A, C for rows 1 to 4. Rows 2 and 3 tie on A and keep their loaded
    // order, giving 2, 3, 1, 4.
    model.sort(3, Qt::AscendingOrder);
    QCOMPARE(column(model, 0), (QStringList{"2", "3", "1", "4"}));
    // Equal last names keep the first-name order they had.
    model.sort(2, Qt::AscendingOrder);
    // DOE and doe are equal, so row 3 stays ahead of row 1 as the first-name sort left them.
    QCOMPARE(column(model, 0), (QStringList{"2", "4", "3", "1"}));
    model.sort(2, Qt::DescendingOrder);
    // The two name groups change places but the order inside each stays. Simply reversing the list
    // would give 1, 3, 4, 2 and fail.
    QCOMPARE(column(model, 0), (QStringList{"3", "1", "2", "4"}));
}

void PatientListModelTest::sortKeepsPersistentRows() {
    PatientListModel model;
    model.setHeaders(kHeaders);
    model.load(result({{"1", "", "C", "", ""}, {"2", "", "A", "", ""}, {"3", "", "B", "", ""}}),
               {0, 1, 2, 3, 4});
    // A persistent index must follow its row when the layout changes, otherwise views would keep a
    // selection on a different patient. This one starts on patient 2, last name "A", which is
    // first when ascending and last of three when descending.
    const QPersistentModelIndex second(model.index(1, 2));
    QCOMPARE(model.cellText(second.row(), 0), QStringLiteral("2"));
    model.sort(2, Qt::AscendingOrder);
    QCOMPARE(second.row(), 0);
    QCOMPARE(second.column(), 2);
    model.sort(2, Qt::DescendingOrder);
    QCOMPARE(second.row(), 2);
}

void PatientListModelTest::loadUsesCurrentSortAndReportsProgress() {
    PatientListModel model;
    model.setHeaders(kHeaders);
    // Set while the model is still empty and with no sort() call afterwards, so the descending
    // order checked below can come only from load().
    model.setSortSettings(2, Qt::DescendingOrder);
    QList<QStringList> rows;
    for (int i = 0; i < 10; ++i)
        rows << QStringList{QString::number(i), "", QString(QChar(u'A' + i)), "", ""};
    // The spies are created after setHeaders(), so only signals sent by load() are counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QList<int> progress;
    model.load(
        result(rows), {0, 1, 2, 3, 4}, [&](int done) { progress << done; }, 3);
    QCOMPARE(model.cellText(0, 2), QStringLiteral("J"));
    QCOMPARE(model.cellText(9, 2), QStringLiteral("A"));
    // With a step of 3 and 10 rows, progress is reported after rows 3, 6 and 9, then once more at
    // 10 so that the last report equals the total.
    QCOMPARE(progress, (QList<int>{3, 6, 9, 10}));
    QCOMPARE(inserts.count(), 0); // no signal per row
    QVERIFY(resets.count() <= 2);
}

// The prefix shortcut of the sort must give exactly the order of the plain comparison.
void PatientListModelTest::sortMatchesPlainComparison() {
    // Letters in both cases, two-byte letters, digits and signs make ties by case and non-ASCII
    // differences frequent.
    const QStringList alphabet{"A", "a", "B", "b", "Ñ", "ñ", "1", "9", "0", " ", "-", "É", "z"};
    // The fixed seed yields the same values on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    QList<QStringList> rows;
    QList<QByteArray> values;
    for (int i = 0; i < 3000; ++i) {
        // About two thirds of the values keep these eight shared characters, so their order
        // depends on what follows. The others start empty and may stay empty, since the random
        // length runs from 0 to 11.
        QString v = QStringLiteral("SAME-PRE");
        if (random.bounded(3) == 0)
            v.clear();
        const int length = random.bounded(12);
        for (int k = 0; k < length; ++k)
            v += alphabet.at(random.bounded(alphabet.size()));
        // Column 0 holds the index into values, which lets the rows be matched to their text after
        // sorting.
        rows << QStringList{QString::number(i), "", v, "", ""};
        values << v.toUtf8();
    }
    PatientListModel model;
    model.setHeaders(kHeaders);
    model.load(result(rows), {0, 1, 2, 3, 4});
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        model.sort(0, Qt::AscendingOrder); // back to the returned order (by row number text)
        // The starting order is read from the model rather than counted up, because row numbers
        // sort as text: 0, 1, 10, 100, 1000 and so on, with 2 much later. Ties keep this order, so
        // both sorts must start from it.
        QList<int> expected;
        for (int r = 0; r < model.rowCount(); ++r)
            expected << model.cellText(r, 0).toInt();
        // Descending tests for c > 0 instead of negating the ascending result. Equal values then
        // give false in both directions, as stable_sort requires, and keep their starting order.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const int c = PatientListModel::compareText(values.at(a), values.at(b));
            return order == Qt::AscendingOrder ? c < 0 : c > 0;
        });
        model.sort(2, order);
        QList<int> got;
        for (int r = 0; r < model.rowCount(); ++r)
            got << model.cellText(r, 0).toInt();
        // Comparing row numbers rather than texts also exposes equal values that changed places.
        QCOMPARE(got, expected);
    }
}
