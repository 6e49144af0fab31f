/*
 * Turns the main window's ranking grid into one HTML page. WriteRankingSummary checks its inputs
 * and opens a ReportFileWriter on RankingSummaryPath. It then fills the template's markers and
 * writes, in this order, the date-compare header, the rows from GetEngGrpDTCmpRows, the project's
 * URL section and the footer, and commits. If anything throws before the commit, the writer is
 * never committed, so its destructor drops the temporary file and an older page of the same name
 * stays as it was.
 */
#include "reports/RankingSummary.h"

#include "core/modCommon.h"
#include "platform/grid/GridTable.h"
#include "platform/vb/VbError.h"
#include "projects/clsProject.h"
#include "reports/DateCompareReports.h"
#include "reports/ReportContext.h"
#include "reports/ReportPage.h"

namespace reports {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A day below serial 1, or any day whose year is 1899 or earlier, counts as no date. Callers use
// this both to reject a missing report date and to leave the compare day out of the file name.
bool isNoDate(vb::Date day) {
    return day < 1 || vb::toQDate(day).year() <= 1899;
}

// The alignment is spliced into the opening tag as given, either empty or a leading-space
// attribute, while the cell text is HTML-escaped.
QString smallCell(const QString& alignment, const QString& text) {
    return QStringLiteral("<td") + alignment + QStringLiteral("><font class=\"fontsmall\">") +
           HtmlEscape(text) + QStringLiteral("</font></td>") + kCrLf;
}

} // namespace

// The folder is built from the project path directly and is not made here; the ReportFileWriter
// constructor creates it when the page is opened.
QString RankingSummaryPath(clsProject& project, vb::Date reportDate, vb::Date compareDate) {
    QString name = QStringLiteral("RankingSummary") + vb::DaySerialText(reportDate);
    if (!isNoDate(compareDate))
        name += QLatin1Char('-') + vb::DaySerialText(compareDate);
    return project.GetPath() + QStringLiteral("/reports/") + name + QStringLiteral(".html");
}

QString GetEngGrpDTCmpRows(const GridTable& grid) {
    try {
        // All six keys are resolved before any row is written. If one is missing, the grid gives
        // no rows at all: the subscript error is caught below, logged, and "" is returned.
        static const char* const dataKeys[] = {"Pos",  "Compare Pos",  "Pos Change",
                                               "Page", "Compare Page", "Page Change"};
        std::vector<int> dataColumns;
        for (const char* key : dataKeys) {
            const int col = grid.ColIndex(QString::fromLatin1(key));
            if (col < 0)
                throw vb::VbError(vb::ErrSubscript);
            dataColumns.push_back(col);
        }
        QString rows;
        // Starts at RowAlt2 and flips before each written row, so the first written row is
        // RowAlt1. Rows skipped for an empty first column do not flip it.
        QString rowClass = QStringLiteral("RowAlt2");
        // Row 0 is the caption row and is never copied.
        for (int row = 1; row < grid.Rows(); ++row) {
            if (grid.TextMatrix(row, 0).isEmpty())
                continue;
            rowClass =
                rowClass == QLatin1String("RowAlt2") ? QStringLiteral("RowAlt1") : QStringLiteral("RowAlt2");
            rows += QStringLiteral("<tr class=\"") + rowClass + QStringLiteral("\">") + kCrLf;
            rows += smallCell(QString(), grid.TextMatrix(row, 0));
            for (int col : dataColumns)
                rows += smallCell(QStringLiteral(" align=\"center\""), grid.TextMatrix(row, col));
            rows += smallCell(QStringLiteral(" align=\"left\""), grid.TextMatrix(row, 1));
            rows += QStringLiteral("</tr>") + kCrLf;
        }
        return rows;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_GetEngGrpDTCmpRows_Error: ") + vb::describe(e));
        return QString();
    }
}

QString GetRankingSummaryFooter(const clsReporter* reporter) {
    return GetReportFooter(reporter, vb::Today());
}

QString WriteRankingSummary(const QString& templateText, const RankingSummaryInputs& in) {
    // Every input check throws before any file is opened, so bad inputs never touch the page on
    // disk.
    if (!in.project || !in.grid || isNoDate(in.reportDate))
        throw vb::VbError(vb::ErrObjectNotSet);
    if (in.engine.isEmpty())
        throw vb::VbError(vb::ErrObjectNotSet); // no engine chosen
    clsProject& project = *in.project;
    const QString path = RankingSummaryPath(project, in.reportDate, in.compareDate);
    ReportFileWriter page(path);
    if (!page.isOpen())
        throw vb::VbError(vb::ErrPathAccess);
    // The style marker stays: the template carries its own style element.
    Placeholders markers{{QStringLiteral("[Date]"), HtmlEscape(vb::LongDate(in.reportDate))},
                         {QStringLiteral("[ProjectName]"), HtmlEscape(project.Name())},
                         {QStringLiteral("[CompareDate]"), isNoDate(in.compareDate)
                                                               ? QStringLiteral("-")
                                                               : HtmlEscape(vb::LongDate(in.compareDate))},
                         {QStringLiteral("[Engine]"), HtmlEscape(in.engine)}};
    // The logo goes in only when the reporter's position says top and SafeLogoURL accepts the
    // address; the address is escaped inside the src attribute.
    if (HasTopLogo(in.reporter))
        markers.emplace_back(QStringLiteral("<!--Logo-->"),
                             QStringLiteral("<center><img src =\"") +
                                 HtmlEscape(SafeLogoURL(in.reporter->LogoURL())) +
                                 QStringLiteral("\"></center>"));
    // FillMarkers matches markers without regard to case and inserts each value as given, which is
    // why every value above was escaped first.
    const QString text = FillMarkers(templateText, markers);
    page.Write(text);
    const DateCompareRows headings(project, in.reportDate, in.compareDate);
    page.Write(
        QStringLiteral("<!-- Report Table -->") +
        QStringLiteral("<table cellspacing=\"1\" cellpadding=\"3\" width=\"100%\" bgcolor=\"#D0D0D0\">") +
        headings.GetEngGrpDTCmpReportHeader() +
        QStringLiteral("<!-- Begin report data Repeater Section -->") + kCrLf);
    // An empty result, from a grid with no filled rows or from a failed column lookup, still gives
    // a complete page: header and footer with no data rows.
    const QString rows = GetEngGrpDTCmpRows(*in.grid);
    if (!rows.isEmpty())
        page.Write(rows);
    page.Write(QStringLiteral("</table><br>") + URLSection(project));
    page.Write(GetRankingSummaryFooter(in.reporter));
    // Write results are not checked along the way. A failed write marks the writer, and it shows
    // up here: Commit then discards the temporary file instead of replacing the page.
    if (!page.Commit())
        throw vb::VbError(vb::ErrPathAccess);
    return path;
}

} // namespace reports
