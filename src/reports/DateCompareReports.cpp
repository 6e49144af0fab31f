/*
 * Builds the keyword-grouped and engine-grouped date comparison pages. Each row sets a ranking's
 * position and result page on the report day beside the compare day, with the change between them.
 * buildComparison picks the two days, takes the project's keywords or engines as sections, asks
 * the vista for each section's rankings and turns them into rows through DateCompareRows. The page
 * is written through a ReportFileWriter that is committed only at the end. CompareCells and
 * ChangeText give plain cells, which CompareHeadings and DropRiseSigns complete for the plain-text
 * and spreadsheet comparisons; the row methods here wrap them in HTML with alternating RowAlt1 and
 * RowAlt2 classes.
 */
#include "reports/DateCompareReports.h"

#include "core/modCommon.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"
#include "projects/clsProject.h"
#include "projects/clsVista.h"
#include "reports/ReportPage.h"

#include <algorithm>

namespace reports {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The text goes in as given, so callers escape anything that is not a number.
QString cell(const QString& text) {
    return QStringLiteral("<td align=\"center\"><font class=\"fontsmall\">") + text +
           QStringLiteral("</font></td>") + kCrLf;
}

// Only positive values get an explicit sign: a rise reads "+4", while zero and drops keep their
// own form, "0" and "-3".
QString plusFormat(int value) {
    return value > 0 ? QStringLiteral("+") + QString::number(value) : QString::number(value);
}

} // namespace

// Results are keyed by short-date text. A compare date below 1 leaves the compare key empty, which
// makes every "then" lookup miss and keeps the change columns empty.
DateCompareRows::DateCompareRows(const clsProject& project, vb::Date reportDate, vb::Date compareDate)
    : m_project(project), m_reportKey(vb::ShortDate(reportDate)),
      m_compareKey(compareDate >= 1 ? vb::ShortDate(compareDate) : QString()) {}

// The change is then minus now, so a better, smaller position is positive: then 7 and now 3 give
// "+4". With bound 100, a value of 5 found only now gives "+95", a 5 found only then gives "-95",
// and a new value already past the bound, such as 120, gives "0".
QString DateCompareRows::ChangeText(const QString& now, const QString& then, int bound) {
    if (now.isEmpty() && then.isEmpty())
        return QString();
    if (then.isEmpty()) {
        const int n = now.toInt();
        return plusFormat(std::max(bound, n) - n); // new: gained from beyond the scanned depth
    }
    if (now.isEmpty()) {
        const int t = then.toInt();
        return QString::number(t - std::max(bound, t)); // lost
    }
    return plusFormat(then.toInt() - now.toInt());
}

QStringList DateCompareRows::CompareCells(const clsRanking& ranking, bool byKeyword) const {
    const int links = m_project.LinksNum();
    // One more than the pages the scanned links fill at ten per page: 100 links give 11, 95 give
    // 10 and 0 give 1.
    const int pageBound = links / 10 + 1;
    const auto results = ranking.RankingResults();
    // An empty key or a date without a result yields nullptr, so that side's cells stay empty.
    const auto result = [&](const QString& key) -> RankingResultPtr {
        return !key.isEmpty() && modCommon::ExistsInCollection(results, key) ? results->Item(key) : nullptr;
    };
    const RankingResultPtr now = result(m_reportKey);
    const RankingResultPtr then = result(m_compareKey);
    // A zero or negative position or page counts as not found and shows as an empty cell, which
    // ChangeText then treats as missing.
    const auto text = [](int value) { return value > 0 ? QString::number(value) : QString(); };
    const QString posNow = now ? text(now->CurPos()) : QString();
    const QString pageNow = now ? text(now->Page()) : QString();
    const QString posThen = then ? text(then->CurPos()) : QString();
    const QString pageThen = then ? text(then->Page()) : QString();
    const bool compared = !m_compareKey.isEmpty();
    // The order matches CompareHeadings; the first and last cells swap between URL, keyword and
    // engine with the grouping.
    return {byKeyword ? ranking.URL() : ranking.Keyword(),
            posNow,
            posThen,
            compared ? ChangeText(posNow, posThen, links) : QString(),
            pageNow,
            pageThen,
            compared ? ChangeText(pageNow, pageThen, pageBound) : QString(),
            byKeyword ? ranking.Engine() : ranking.URL()};
}

// A null collection yields no cells. Items are read 1-based. A null item is raised as an error, so
// it is logged with the grouping's tag like any failure inside `use`, and the loop goes on with
// the next ranking.
void DateCompareRows::ForEachCompareCells(const RankingCollectionPtr& rankings, bool byKeyword,
                                          const std::function<void(const QStringList& cells)>& use) const {
    if (!rankings)
        return;
    const QString tag = byKeyword ? QStringLiteral("frmReport_GetKWGrpDTCmpRows_Error: ")
                                  : QStringLiteral("frmReport_GetEngGrpDTCmpRows_Error: ");
    for (int i = 1; i <= rankings->Count(); ++i) {
        try {
            const RankingPtr& ranking = rankings->Item(i);
            if (!ranking)
                throw vb::VbError(91);
            use(CompareCells(*ranking, byKeyword));
        } catch (const std::exception& e) {
            modCommon::WriteLog(tag + vb::describe(e));
        }
    }
}

QString DateCompareRows::rows(const RankingCollectionPtr& rankings, bool byKeyword) const {
    QString html;
    // Each row flips the class before using it, so a keyword section starts with RowAlt2 and an
    // engine section starts with RowAlt1.
    QString rowClass = byKeyword ? QStringLiteral("RowAlt1") : QStringLiteral("RowAlt2");
    ForEachCompareCells(rankings, byKeyword, [&](const QStringList& cells) {
        rowClass =
            rowClass == QLatin1String("RowAlt2") ? QStringLiteral("RowAlt1") : QStringLiteral("RowAlt2");
        QString row = QStringLiteral("<tr class=\"") + rowClass + QStringLiteral("\">") + kCrLf +
                      QStringLiteral("<td><font class=\"fontsmall\">") + HtmlEscape(cells[0]) +
                      QStringLiteral("</font></td>") + kCrLf;
        // Cells 1 to 6 are numbers or empty and go in unescaped; only the name cells 0 and 7 are
        // escaped.
        for (int c = 1; c <= 6; ++c)
            row += cell(cells[c]);
        // By keyword the last cell is the engine, left-aligned inside a centred cell; by engine it
        // is the URL, centred.
        if (byKeyword)
            row += QStringLiteral("<td align=\"center\"><div align=\"left\"><font class=\"fontsmall\">") +
                   HtmlEscape(cells[7]) + QStringLiteral("</font></div></td>") + kCrLf;
        else
            row += cell(HtmlEscape(cells[7]));
        html += row + QStringLiteral("</tr>") + kCrLf;
    });
    return html;
}

QString DateCompareRows::GetKWGrpDTCmpRows(const RankingCollectionPtr& rankings) const {
    return rows(rankings, true);
}

QString DateCompareRows::GetEngGrpDTCmpRows(const RankingCollectionPtr& rankings) const {
    return rows(rankings, false);
}

// Each name gets a nine-column row, and the first row is RowAlt2. Null items arrive as empty names
// and still take a row.
QString DateCompareRows::nameRows(const QStringList& names) const {
    QString html;
    QString rowClass = QStringLiteral("RowAlt1");
    for (const QString& name : names) {
        rowClass =
            rowClass == QLatin1String("RowAlt2") ? QStringLiteral("RowAlt1") : QStringLiteral("RowAlt2");
        html += QStringLiteral("<tr class=\"") + rowClass + QStringLiteral("\">") + kCrLf +
                QStringLiteral(
                    "<td colspan=\"9\" align=\"center\"><div align=\"left\"><font class=\"fontsmall\">") +
                HtmlEscape(name) + QStringLiteral("</font></div></td>") + kCrLf + QStringLiteral("</tr>") +
                kCrLf;
    }
    return html;
}

// Lists every project URL whatever section it is written under; used when no keyword section had
// positions.
QString DateCompareRows::GetKWNoPosGrpDTCmpRows() const {
    QStringList names;
    const auto& urls = *m_project.URLs();
    for (int i = 1; i <= urls.Count(); ++i)
        names << (urls.Item(i) ? urls.Item(i)->URL() : QString());
    return nameRows(names);
}

QString DateCompareRows::GetEngNoKWPosGrpDTCmpRows() const {
    QStringList names;
    const auto& keywords = *m_project.Keywords();
    for (int i = 1; i <= keywords.Count(); ++i)
        names << (keywords.Item(i) ? keywords.Item(i)->Keyword() : QString());
    return nameRows(names);
}

// Builds two heading rows. The cells passed in carry rowspan 2, Position and Page span three
// columns each, and the second row puts Current, Compare and Change under each of them. The result
// ends with "</tr>" and no line end, which the caller adds.
QString DateCompareRows::header(const QString& firstCell, const QString& lastCell) const {
    QString html = QStringLiteral("<tr>") + kCrLf + firstCell + kCrLf +
                   QStringLiteral("<td class=\"Heading\" align=\"center\" colspan=\"3\">Position</td>") +
                   kCrLf + QStringLiteral("<td class=\"Heading\" align=\"center\" colspan=\"3\">Page</td>") +
                   kCrLf + lastCell + kCrLf + QStringLiteral("</tr>") + kCrLf + QStringLiteral("<tr>") +
                   kCrLf;
    for (int twice = 0; twice < 2; ++twice)
        for (const char* caption : {"Current", "Compare", "Change"})
            html += QStringLiteral("<td class=\"Heading\" align=\"center\"><font class=\"headingsmall\">") +
                    QString::fromLatin1(caption) + QStringLiteral("</font></td>") + kCrLf;
    return html + QStringLiteral("</tr>");
}

QString DateCompareRows::GetKWGrpDTCmpReportHeader() const {
    return header(
        QStringLiteral("<td class=\"Heading\" rowspan=\"2\">URL</td>"),
        QStringLiteral(
            "<td class=\"Heading\" align=\"center\" rowspan=\"2\"><div align=\"left\">Engine</div></td>"));
}

QString DateCompareRows::GetEngGrpDTCmpReportHeader() const {
    return header(
        QStringLiteral("<td class=\"Heading\" rowspan=\"2\">Search term</td>"),
        QStringLiteral(
            "<td class=\"Heading\" align=\"center\" rowspan=\"2\"><div align=\"left\">URL</div></td>"));
}

// Automatic runs take the first two lookup dates, with any missing one as 0. Manual runs take the
// chosen dates, with a compare date below 1 made 0.
CompareDays CompareDaysOf(const ReportContext& context) {
    if (context.automatic)
        return {context.lookupDates.empty() ? 0 : context.lookupDates.front(),
                context.lookupDates.size() > 1 ? context.lookupDates[1] : 0};
    return {context.reportDate, context.compareDate >= 1 ? context.compareDate : 0};
}

// The compare day joins the name only when it is at least 1, so a one-day comparison gets a name
// of its own.
QString CompareFileName(const char* prefix, const CompareDays& days, const QString& extension) {
    return QString::fromLatin1(prefix) + vb::DaySerialText(days.report) +
           (days.compare >= 1 ? QLatin1Char('-') + vb::DaySerialText(days.compare) : QString()) + extension;
}

// A null keyword still adds an empty name, which keeps one section per keyword.
QStringList CompareSectionNames(const clsProject& project, bool byKeyword) {
    QStringList names;
    if (byKeyword) {
        const auto& keywords = *project.Keywords();
        for (int i = 1; i <= keywords.Count(); ++i)
            names << (keywords.Item(i) ? keywords.Item(i)->Keyword() : QString());
    } else {
        const auto& engines = *project.Engines();
        for (int i = 1; i <= engines.Count(); ++i)
            names << engines.Item(i);
    }
    return names;
}

// Engine sections pass "Keyword" as the final argument and keyword sections pass an empty string.
// Both days go in, with the compare day as 0 when there is none.
RankingCollectionPtr CompareSectionRankings(clsVista& vista, bool byKeyword, const QString& name,
                                            const CompareDays& days) {
    return vista.GetRankingReport(byKeyword ? clsVista::ByKeyword : clsVista::ByEngine, name, days.report,
                                  days.compare, byKeyword ? QString() : QStringLiteral("Keyword"));
}

QStringList CompareHeadings(bool byKeyword) {
    return {byKeyword ? QStringLiteral("URL") : QStringLiteral("Search term"),
            QStringLiteral("Pos"),
            QStringLiteral("Compare Pos"),
            QStringLiteral("Pos Change"),
            QStringLiteral("Page"),
            QStringLiteral("Compare Page"),
            QStringLiteral("Page Change"),
            byKeyword ? QStringLiteral("Engine") : QStringLiteral("URL")};
}

// Only the change cells at 3 and 6 are touched, and only when the list is long enough: "+4"
// becomes "4", while "-95" and "" stay.
void DropRiseSigns(QStringList& cells) {
    for (int i : {3, 6})
        if (i < cells.size() && cells[i].startsWith(QLatin1Char('+')))
            cells[i].remove(0, 1);
}

namespace {

// Per-kind texts, file prefix and log tag, so one build routine serves both comparisons.
struct CompareKind {
    ReportKind kind;
    const char* prefix;
    const char* startText;
    const char* doneText;
    const char* failText;
    const char* logTag;
};

const CompareKind kKeywordCompare{ReportKind::KWGrpDTCmp,
                                  "KWDTCmp",
                                  "Generate Keyword group date compare Report...",
                                  "",
                                  "Failed to create Keyword Summary Date compare HTML report.",
                                  "frmReport_CreateKWGrpDTCmpHTML Error: "};
const CompareKind kEngineCompare{ReportKind::EngGrpDTCmp,
                                 "EngDTCmp",
                                 "Generate Engine Group date Compare Report...",
                                 "Done",
                                 "Failt to generate Engine Group date Compare Report.",
                                 "frmReport_CreateEngGrpDTCmpHTML Error: "};

QString sectionHeading(const QString& name) {
    return QStringLiteral("<tr>") + kCrLf + QStringLiteral("<td colspan=\"9\" class=\"SubHeading\">") +
           HtmlEscape(name) + QStringLiteral("</td>") + kCrLf + QStringLiteral("</tr>") + kCrLf;
}

ReportOutcome buildComparison(const CompareKind& k, ReportContext& context) {
    const QString templateText = GetTemplate(k.kind, context.interactive);
    // Nothing is built without a template or a report day. Automatic runs need at least one lookup
    // date, and manual runs need a report date of at least 1.
    if (templateText.isEmpty() || (context.automatic ? context.lookupDates.empty() : context.reportDate < 1))
        return {};
    const ReportProgress& progress = context.progress;
    // Errors thrown inside the lambda reach RunReportBuild with the kind's done, fail and log
    // texts. outcome.ok is set only after the page was committed.
    return RunReportBuild(progress, {k.doneText, k.failText, k.logTag}, [&](ReportOutcome& outcome) {
        if (!context.project || !context.vista)
            throw vb::VbError(91);
        const clsProject& project = *context.project;
        const bool byKeyword = k.kind == ReportKind::KWGrpDTCmp;
        const CompareDays days = CompareDaysOf(context);
        const QStringList names = CompareSectionNames(project, byKeyword);
        progress.Status(QString::fromLatin1(k.startText));
        // Progress counts one step up front, one per section and one more; the fallback pass below
        // steps once more per section.
        progress.Start(static_cast<int>(names.size()) + 2);
        progress.Step();
        // The reporter is set before the template is filled and kept on the context for the
        // footer.
        context.reporter = modCommon::SetReporter();
        outcome.file = context.reportPath(CompareFileName(k.prefix, days, QStringLiteral(".html")));
        ReportFileWriter writer(outcome.file);
        writer.Write(FillTemplate(templateText, context.styleSheet, context.reporter.get(),
                                  {{QStringLiteral("[Date]"), vb::LongDate(days.report)},
                                   {QStringLiteral("[ProjectName]"), project.Name()},
                                   {QStringLiteral("[CompareDate]"),
                                    days.compare >= 1 ? vb::LongDate(days.compare) : QStringLiteral("-")}}));
        const DateCompareRows rows(project, days.report, days.compare);
        writer.Write(
            QStringLiteral("<!-- Report Table -->") +
            QStringLiteral("<table cellspacing=\"1\" cellpadding=\"3\" width=\"100%\" bgcolor=\"#D0D0D0\">") +
            (byKeyword ? rows.GetKWGrpDTCmpReportHeader() : rows.GetEngGrpDTCmpReportHeader()) + kCrLf +
            QStringLiteral("<!-- Begin report data Repeater Section -->"));
        bool anySection = false;
        for (const QString& name : names) {
            progress.Step();
            progress.Yield();
            const RankingCollectionPtr rankings =
                CompareSectionRankings(*context.vista, byKeyword, name, days);
            const QString sectionRows =
                byKeyword ? rows.GetKWGrpDTCmpRows(rankings) : rows.GetEngGrpDTCmpRows(rankings);
            // A section whose rankings give no rows gets no heading at all.
            if (sectionRows.isEmpty())
                continue;
            anySection = true;
            writer.Write(sectionHeading(name) + sectionRows);
        }
        // Runs only when no section produced a row and the project shows keywords without
        // positions. Each section heading is then repeated with the full name list as rows: URLs
        // by keyword, keywords by engine.
        if (!anySection && project.ShowNoPosKW()) {
            for (const QString& name : names) {
                progress.Step();
                progress.Yield();
                const QString nameRows =
                    byKeyword ? rows.GetKWNoPosGrpDTCmpRows() : rows.GetEngNoKWPosGrpDTCmpRows();
                if (!nameRows.isEmpty())
                    writer.Write(sectionHeading(name) + nameRows);
            }
        }
        writer.Write(QStringLiteral("</table><br>") + URLSection(project));
        writer.Write(GetReportFooter(context.reporter.get(), vb::Today()));
        // A failed commit is raised, so the outcome stays not ok.
        if (!writer.Commit())
            throw vb::VbError(75);
        outcome.ok = true;
    });
}

} // namespace

ReportOutcome CreateKWGrpDTCmpHTML(ReportContext& context) {
    return buildComparison(kKeywordCompare, context);
}

ReportOutcome CreateEngGrpDTCmpHTML(ReportContext& context) {
    return buildComparison(kEngineCompare, context);
}

} // namespace reports
