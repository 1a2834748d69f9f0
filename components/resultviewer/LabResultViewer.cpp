/*
 * Shows the laboratory results of one admission in a modal window. Show_Results runs two stored
 * procedures with the admission number, hands both record sets to the window's fill and opens it;
 * a standard exception on the way ends in one handler that tells the user. fill finds columns by
 * name, groups the result rows into one tree item per charge slip and moves the slip the user
 * asked for to the top. The constructor builds the window without data, so fill has to run before
 * the window is opened.
 */
#include "LabResultViewer.h"

#include "Connection.h"
#include "DbError.h"
#include "MessageBox.h"
#include "Modal.h"
#include "RecordSet.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <vector>

namespace lab {

namespace {

// Columns of the results list.
enum Column { ExamColumn, ResultColumn, FlagColumn, UnitColumn, RangeColumn, DateColumn };

// Turns a missing column into an error that names the procedure and the column, so that the
// returned index can go to cell() without a further check.
int requiredField(const RecordSet& rs, const QString& name, const QString& procedure) {
    const int index = rs.fieldIndex(name);
    if (index < 0)
        throw DbError(QStringLiteral("%1 returned no column %2.").arg(procedure, name));
    return index;
}

// Takes the text from description() for the two exception types that have one. A pointer
// dynamic_cast gives null for another type, so the chain falls through to what(), read as local
// 8-bit text.
QString describe(const std::exception& e) {
    if (const auto* db = dynamic_cast<const DbError*>(&e))
        return db->description();
    if (const auto* component = dynamic_cast<const ComponentError*>(&e))
        return component->description();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

frmLaboratoryResults::frmLaboratoryResults(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmLaboratoryResults"));
    setWindowTitle(QStringLiteral("Laboratory Results"));
    resize(960, 620);

    auto* layout = new QVBoxLayout(this);
    m_patientGrid = new QGridLayout;
    layout->addLayout(m_patientGrid);
    // addField places its labels in m_patientGrid, so the grid has to exist by now. Each field
    // takes two columns: column 0 puts the caption in 0 and the value in 1, column 2 uses 2 and 3.
    m_name = addField(QStringLiteral("Name :"), QStringLiteral("lblPatientName"), 0, 0);
    m_hospNum = addField(QStringLiteral("Hospital # :"), QStringLiteral("lblHospNum"), 1, 0);
    m_admNum = addField(QStringLiteral("Admission # :"), QStringLiteral("lblAdmNum"), 2, 0);
    m_age = addField(QStringLiteral("Age :"), QStringLiteral("lblAge"), 0, 2);
    m_sex = addField(QStringLiteral("Sex :"), QStringLiteral("lblSex"), 1, 2);
    m_room = addField(QStringLiteral("Room :"), QStringLiteral("lblRoom"), 2, 2);
    QFont big = m_name->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.15);
    m_name->setFont(big);
    // Columns 1 and 3 hold the values; spare width is shared 3 to 1 in favour of the name side.
    m_patientGrid->setColumnStretch(1, 3);
    m_patientGrid->setColumnStretch(3, 1);

    m_results = new QTreeWidget(this);
    m_results->setObjectName(QStringLiteral("tvwResults"));
    m_results->setHeaderLabels({QStringLiteral("Exam"), QStringLiteral("Result"),
                                QStringLiteral("Flag"), QStringLiteral("Unit"),
                                QStringLiteral("Reference Range"), QStringLiteral("Result Date")});
    m_results->setRootIsDecorated(true);
    m_results->setSelectionMode(QAbstractItemView::SingleSelection);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->setAlternatingRowColors(true);
    m_results->header()->setStretchLastSection(false);
    m_results->setColumnWidth(ExamColumn, 300);
    m_results->setColumnWidth(ResultColumn, 110);
    m_results->setColumnWidth(FlagColumn, 60);
    m_results->setColumnWidth(UnitColumn, 100);
    m_results->setColumnWidth(RangeColumn, 150);
    m_results->setColumnWidth(DateColumn, 140);
    layout->addWidget(m_results, 1);

    m_empty = new QLabel(QStringLiteral("No laboratory requests for this patient."), this);
    m_empty->setObjectName(QStringLiteral("lblNoResults"));
    m_empty->hide();
    layout->addWidget(m_empty);

    auto* buttons = new QDialogButtonBox(this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    buttons->addButton(close, QDialogButtonBox::RejectRole);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QLabel* frmLaboratoryResults::addField(const QString& caption, const QString& name, int row,
                                       int column) {
    QGridLayout* grid = m_patientGrid;
    auto* label = new QLabel(caption, this);
    auto* value = new QLabel(this);
    value->setObjectName(name);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(label, row, column);
    grid->addWidget(value, row, column + 1);
    return value;
}

// Writes the patient's labels first, then rebuilds the list. The patient set may have no row, and
// then only the admission number is set. The results must have all their required columns even
// when there are no rows, since these are looked up before the loop.
void frmLaboratoryResults::fill(const QString& admissionNumber, const RecordSet& patient,
                                const RecordSet& results, const QString& csNumber) {
    const QString info = QStringLiteral("Lab_Get_PatientInfo");
    m_admNum->setText(admissionNumber);
    if (patient.RecordCount() > 0) {
        m_name->setText(
            patient.cell(0, requiredField(patient, QStringLiteral("PatientName"), info)));
        m_age->setText(patient.cell(0, requiredField(patient, QStringLiteral("Age"), info)));
        m_sex->setText(patient.cell(0, requiredField(patient, QStringLiteral("Sex"), info)));
        QString room = patient.cell(0, requiredField(patient, QStringLiteral("RoomID"), info));
        // RoomID is required but may be empty, RoomClass is optional: "305" and "Private" give
        // "305 (Private)", an empty room gives "Private" alone.
        const int roomClass = patient.fieldIndex(u"RoomClass");
        if (roomClass >= 0 && !patient.cell(0, roomClass).isEmpty())
            room += room.isEmpty() ? patient.cell(0, roomClass)
                                   : QStringLiteral(" (%1)").arg(patient.cell(0, roomClass));
        m_room->setText(room);
        // The hospital number where the lookup gives one.
        const int hosp = patient.fieldIndex(u"HospNum");
        if (hosp >= 0)
            m_hospNum->setText(patient.cell(0, hosp));
    }

    const QString proc = QStringLiteral("Lab_Get_PatientResults");
    // The columns are looked up before clear(), so a missing one throws while the old list is
    // still in place.
    const int cCS = requiredField(results, QStringLiteral("CSNumber"), proc);
    const int cDate = requiredField(results, QStringLiteral("DateRequested"), proc);
    const int cSection = requiredField(results, QStringLiteral("Section"), proc);
    const int cCode = requiredField(results, QStringLiteral("ExamCode"), proc);
    const int cName = requiredField(results, QStringLiteral("ExamName"), proc);
    const int cResult = requiredField(results, QStringLiteral("Result"), proc);
    const int cUnit = requiredField(results, QStringLiteral("Unit"), proc);
    const int cRange = requiredField(results, QStringLiteral("ReferenceRange"), proc);
    const int cFlag = requiredField(results, QStringLiteral("Flag"), proc);
    const int cResultDate = requiredField(results, QStringLiteral("ResultDate"), proc);

    // Requests in the order the procedure gives them (newest first), each with its exams.
    m_results->clear();
    // The vector keeps the order in which slips first appear and the hash finds a slip's item
    // again, so rows of one slip need not be adjacent. The items join the tree only after the
    // loop, when their order is settled.
    std::vector<QTreeWidgetItem*> requests;
    QHash<QString, QTreeWidgetItem*> byCS;
    QFont requestFont = m_results->font();
    requestFont.setBold(true);
    for (int r = 0; r < results.RecordCount(); ++r) {
        const QString cs = results.cell(r, cCS);
        QTreeWidgetItem* request = byCS.value(cs);
        if (!request) {
            request = new QTreeWidgetItem;
            // Date and section come from the slip's first row. The three-argument arg() replaces
            // in one pass, so a "%2" inside a value is not taken for a placeholder.
            request->setText(ExamColumn,
                             QStringLiteral("Charge Slip %1    %2    %3")
                                 .arg(cs, results.cell(r, cDate), results.cell(r, cSection)));
            request->setData(ExamColumn, Qt::UserRole, cs);
            request->setFont(ExamColumn, requestFont);
            byCS.insert(cs, request);
            requests.push_back(request);
        }
        auto* exam = new QTreeWidgetItem(request);
        const QString code = results.cell(r, cCode);
        const QString name = results.cell(r, cName);
        exam->setText(ExamColumn, code.isEmpty() ? name : QStringLiteral("%1  %2").arg(name, code));
        exam->setText(ResultColumn, results.cell(r, cResult));
        exam->setText(UnitColumn, results.cell(r, cUnit));
        exam->setText(RangeColumn, results.cell(r, cRange));
        exam->setText(DateColumn, results.cell(r, cResultDate));
        // Trimming and upper case make " h " count as "H". Only H and L are shown, coloured and
        // bold; another flag leaves the column blank but stays in the item's user data.
        const QString flag = results.cell(r, cFlag).trimmed().toUpper();
        exam->setData(FlagColumn, Qt::UserRole, flag);
        if (flag == QLatin1String("H") || flag == QLatin1String("L")) {
            const bool high = flag == QLatin1String("H");
            const QColor colour = high ? QColor(200, 0, 0) : QColor(0, 70, 200);
            QFont f = m_results->font();
            f.setBold(true);
            exam->setText(FlagColumn, high ? QStringLiteral("High") : QStringLiteral("Low"));
            for (int c : {ResultColumn, FlagColumn}) {
                exam->setForeground(c, colour);
                exam->setFont(c, f);
            }
        }
    }

    // The charge slip the user searched by comes first.
    QTreeWidgetItem* chosen = csNumber.isEmpty() ? nullptr : byCS.value(csNumber.trimmed());
    // A slip that is not among the results gives null and the order stays. Otherwise it moves to
    // the front and the rest keep their order: 103, 102, 101 with 101 chosen becomes 101, 103,
    // 102.
    if (chosen) {
        std::erase(requests, chosen);
        requests.insert(requests.begin(), chosen);
    }
    for (QTreeWidgetItem* request : requests) {
        m_results->addTopLevelItem(request);
        // Spanning and expanding are kept by the view, so they take effect only once the item is
        // in the tree.
        request->setFirstColumnSpanned(true);
        request->setExpanded(true);
    }
    if (chosen)
        m_results->setCurrentItem(chosen);
    m_empty->setVisible(requests.empty());
}

// ---------------------------------------------------------------------------------------------

LabResultViewer::LabResultViewer(std::shared_ptr<Connection> connection)
    : m_connection(std::move(connection)) {}

// Both procedures run before the window is made, so a failure there shows the message and no
// window. A missing connection is thrown inside the try to take the same path.
void LabResultViewer::Show_Results() {
    try {
        if (!m_connection)
            throw DbError(QStringLiteral("The result viewer has no database connection."));
        const RecordSet patient =
            m_connection->callProcedure(QStringLiteral("Lab_Get_PatientInfo"), {m_IdNumber});
        const RecordSet results =
            m_connection->callProcedure(QStringLiteral("Lab_Get_PatientResults"), {m_IdNumber});
        frmLaboratoryResults window;
        window.fill(m_IdNumber, patient, results, m_CSNumber);
        Modal::exec(&window);
    } catch (const std::exception& e) {
        reportFailure(describe(e));
    }
}

} // namespace lab
