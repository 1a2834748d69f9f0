// The per-patient logbook rendered to PDF by the report engine (opened, relocated, logged on
// and given its parameters as the report runner does it), against painting the same texts,
// lines and boxes at the same places with QPainter on a QPdfWriter.

#include "BenchUtil.h"
#include "Cases.h"
#include "ReportDocument.h"
#include "ReportLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace bench {

namespace {

const QString kHospitalAddress = QStringLiteral("123 AGUINALDO HI-WAY, IMUS, CAVITE");
const QString kHospitalCompany = QStringLiteral("SAN LORENZO RUIZ GENERAL HOSPITAL");

QString templatePath() {
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("LRA_Logbook_PerPatient.RPT"));
}

// PrepareReport's steps on the engine: open on a temporary copy, the report title, every
// table moved to LABORATORY and logged on, the four parameters in order.
std::shared_ptr<lab::report::ReportDocument> prepare(const QString& folder,
                                                     const LogbookPatient& p) {
    auto doc = lab::report::ReportDocument::open(templatePath(), 1);
    doc->setReportTitle(kHospitalCompany);
    for (const auto& table : doc->DatabaseTables()) {
        const QString location = table->Location();
        table->setLocation(QStringLiteral("LABORATORY") + location.mid(location.indexOf(u'.')));
        table->SetLogOnInfo(folder, QStringLiteral("LABORATORY"), BenchData::probeUserId(),
                            QString());
    }
    const QStringList values{kHospitalAddress, p.hospNum, p.dateFrom, p.dateTo};
    const auto fields = doc->ParameterFields();
    for (std::size_t i = 0; i < fields.size() && i < std::size_t(values.size()); ++i)
        fields[i]->AddCurrentValue(values.at(qsizetype(i)));
    return doc;
}

// The program's path: from the template to the PDF file.
void enginePdf(const QString& folder, const LogbookPatient& p, const QString& path) {
    prepare(folder, p)->ExportToPdf(path);
}

// The baseline: the laid-out pages' draw items painted with plain QPainter calls, on a
// writer set up as the engine sets up its own.
void plainPdf(const lab::report::LaidOutReport& report, const QString& path) {
    using lab::report::DrawItem;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw lab::ReportError(QStringLiteral("%1 cannot be written.").arg(path));
    QPdfWriter writer(&file);
    writer.setResolution(600);
    writer.setPageLayout(
        QPageLayout(QPageSize(report.pageSize, QPageSize::Point, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    const double scale = writer.logicalDpiX() / 72.0;
    std::vector<QFont> fonts;
    for (const auto& k : report.fonts) {
        QFont f(k.family);
        f.setPointSizeF(k.size);
        f.setBold(k.bold);
        f.setItalic(k.italic);
        f.setUnderline(k.underline);
        fonts.push_back(f);
    }
    const auto map = [scale](const QRectF& r) {
        return QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale);
    };
    for (int page = 0; page < report.pageCount(); ++page) {
        if (page > 0)
            writer.newPage();
        for (const DrawItem& item : report.pages[std::size_t(page)]) {
            if (item.kind == DrawItem::Text) {
                painter.setFont(fonts[item.font]);
                painter.setPen(QColor::fromRgba(item.color));
                painter.drawText(map(item.rect), item.flags, report.textOf(item));
            } else {
                QPen pen(QColor::fromRgba(item.color));
                pen.setWidthF(double(item.penWidth) * scale);
                painter.setPen(pen);
                if (item.kind == DrawItem::Line) {
                    const QRectF r = map(item.rect);
                    painter.drawLine(r.topLeft(), r.bottomRight());
                } else {
                    painter.setBrush(item.hasFill ? QBrush(QColor::fromRgba(item.fill))
                                                  : QBrush(Qt::NoBrush));
                    painter.drawRect(map(item.rect));
                    painter.setBrush(Qt::NoBrush);
                }
            }
        }
    }
    painter.end();
}

} // namespace

void runLogbookCases(BenchData& data, const Options& options) {
    if (!QFileInfo::exists(templatePath()))
        throw lab::ReportError(
            QStringLiteral("The template %1 is not beside labbench.").arg(templatePath()));
    note(QStringLiteral("logbook patients"));
    data.ensureLogbookPatients();
    const QString folder = data.folder();
    const QString enginePath = QDir(data.workFolder()).filePath(QStringLiteral("engine.pdf"));
    const QString plainPath = QDir(data.workFolder()).filePath(QStringLiteral("plain.pdf"));

    // The 5,000-exam logbook against the plain painting of its own pages.
    note(QStringLiteral("logbook of 5,000 exams"));
    const LogbookPatient p = BenchData::logbook5000();
    const auto laidOut = prepare(folder, p)->run();
    enginePdf(folder, p, enginePath); // warm: fonts, the database's pages
    plainPdf(*laidOut, plainPath);
    const Pair t = interleave(
        options.rounds, [&] { enginePdf(folder, p, enginePath); },
        [&] { plainPdf(*laidOut, plainPath); });
    const int pages = laidOut->pageCount();
    figure("logbook_pdf_pages", pages, 0);
    figure("logbook_pdf_ms", t.program, 1);
    figure("logbook_pdf_baseline_ms", t.baseline, 1);
    figure("logbook_pdf_ratio", t.ratio());
    if (pages > 0)
        figure("logbook_pdf_bytes_per_page",
               static_cast<double>(QFileInfo(enginePath).size()) / pages, 0);

    // Ten pages against five hundred, per page.
    note(QStringLiteral("logbooks of about 10 and 500 pages"));
    const LogbookPatient small = BenchData::logbookSmall();
    const LogbookPatient large = BenchData::logbookLarge();
    const int smallPages = prepare(folder, small)->PageCount();
    const int largePages = prepare(folder, large)->PageCount();
    if (smallPages < 1 || largePages < 1)
        throw lab::ReportError(QStringLiteral("A logbook of the linearity case has no pages."));
    enginePdf(folder, small, enginePath);
    // Interleaved, so that the machine's noise falls on both sizes alike.
    const Pair lin = interleave(
        options.rounds, [&] { enginePdf(folder, large, enginePath); },
        [&] { enginePdf(folder, small, enginePath); });
    const double smallMs = lin.baseline;
    const double largeMs = lin.program;
    figure("logbook_pdf_small_pages", smallPages, 0);
    figure("logbook_pdf_small_ms", smallMs, 1);
    figure("logbook_pdf_large_pages", largePages, 0);
    figure("logbook_pdf_large_ms", largeMs, 1);
    figure("logbook_pdf_linearity", (largeMs / largePages) / (smallMs / smallPages));
}

} // namespace bench
