/*
 * Builds the three one-day summary pages, grouped by engine, keyword or URL, from one routine
 * driven by a SummaryKind table of texts, sort fields and grouping field. buildSummary fetches
 * every record of the report day from the vista in the kind's sort order. It walks the records
 * section by section with ForEachSection and asks SummaryRows for each group's rows. The template
 * is filled only after the body is built, because its top 10/20/30 and score values come from the
 * counters on that same SummaryRows object. The page goes through a ReportFileWriter committed at
 * the end.
 */
#include "reports/HtmlSummaryReports.h"

#include "core/modCommon.h"
#include "platform/database/RankingRecordSet.h"
#include "platform/vb/VbError.h"
#include "projects/clsVista.h"
#include "reports/ReportPage.h"
#include "reports/SummaryRows.h"

namespace reports {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Each kind groups by its first sort field, so the records of one group arrive together for
// ForEachSection. urlSection adds the project's URL list under the table.
struct SummaryKind {
    ReportKind kind;
    const char* prefix;
    const char* startText;
    const char* failText;
    const char* doneText; // "" for none
    const char* logTag;
    const char* sort1;
    const char* sort2;
    const char* sort3;
    const char* groupField;
    bool urlSection;
};

const SummaryKind kEngine{ReportKind::Engine,
                          "EngGrp",
                          "Generate Engine Group HTML Report...",
                          "Fail to generate Engine Group HTML Report...",
                          "",
                          "frmReport_CreateEngineGroupHTML error: ",
                          "Engine",
                          "Keyword",
                          "URL",
                          "Engine",
                          true};
const SummaryKind kKeyword{ReportKind::Keyword,
                           "KWGrp",
                           "Generate Keyword Group HTML Report...",
                           "Fail to generate Keyword Group HTML Report.",
                           "",
                           "frmReport_CreateKWGroupHTML_Error: ",
                           "Keyword",
                           "Engine",
                           "URL",
                           "Keyword",
                           true};
const SummaryKind kURL{ReportKind::URL,
                       "URLGrp",
                       "Please wait while creating URL summary report ...",
                       "Failed to generate URL Group HTML Report ",
                       "Completed URL Group HTML Report.",
                       "frmReport_CreateURLGroupHTML error: ",
                       "URL",
                       "Keyword",
                       "Engine",
                       "URL",
                       false};

// Opens the report table and puts the heading row straight after it.
QString tableOpening(const QString& headingRow) {
    return QStringLiteral("<!-- Report Table -->") + kCrLf +
           QStringLiteral("<table cellspacing=\"1\" cellpadding=\"3\" width=\"100%\" bgcolor=\"#D0D0D0\">") +
           headingRow;
}

ReportOutcome buildSummary(const SummaryKind& k, ReportContext& context) {
    // Without a template no file is made and the default outcome is returned.
    const QString templateText = GetTemplate(k.kind, context.interactive);
    if (templateText.isEmpty())
        return {};
    const ReportProgress& progress = context.progress;
    return RunReportBuild(progress, {k.doneText, k.failText, k.logTag}, [&](ReportOutcome& outcome) {
        if (!context.project || !context.vista)
            throw vb::VbError(91);
        const clsProject& project = *context.project;
        progress.Status(QString::fromLatin1(k.startText));
        // A provisional count of ten; once records are found, it restarts with their count plus
        // two.
        progress.Start(10);
        progress.Step();
        // The chosen report date wins, else the first lookup date; with neither, the build fails.
        const vb::Date reportDate = context.reportDate >= 1
                                        ? context.reportDate
                                        : (context.lookupDates.empty() ? 0 : context.lookupDates.front());
        if (reportDate < 1)
            throw vb::VbError(13);
        context.reporter = modCommon::SetReporter();
        outcome.file = context.reportPath(QString::fromLatin1(k.prefix) + vb::DaySerialText(reportDate) +
                                          QStringLiteral(".html"));
        ReportFileWriter writer(outcome.file);

        SummaryRows rows(project);
        const auto heading = [&] {
            return k.kind == ReportKind::Engine    ? rows.GetEngineGroupReportHeader()
                   : k.kind == ReportKind::Keyword ? rows.GetKeywordGroupReportHeader()
                                                   : rows.GetURLGroupReportHeader();
        };
        // The subheading span is one column per engine plus one by URL, otherwise one per URL plus
        // two; for example, 3 URLs give 5.
        const int span =
            k.kind == ReportKind::URL ? project.Engines()->Count() + 1 : project.URLs()->Count() + 2;

        QString body;
        const auto records =
            context.vista->GetAllRecords(reportDate, QString::fromLatin1(k.sort1),
                                         QString::fromLatin1(k.sort2), QString::fromLatin1(k.sort3));
        // There are three possible bodies. The grouped table is used when the day has records. A
        // table with one placeholder row is used when there are none but the project shows
        // keywords without positions. Otherwise the body is a plain message.
        if (records && !records->eof()) {
            progress.Start(records->recordCount() + 2);
            records->moveFirst();
            body = tableOpening(heading());
            ForEachSection(*records, QString::fromLatin1(k.groupField), progress, [&](const QString& group) {
                const QString groupRows = k.kind == ReportKind::Engine ? rows.GetEngineRows(group, *records)
                                          : k.kind == ReportKind::Keyword
                                              ? rows.GetKeywordRows(group, *records)
                                              : rows.GetURLRows(group, *records);
                // Groups with no rows get no subheading. Only the keyword page puts a line end
                // before the closing "</tr>".
                if (!groupRows.isEmpty())
                    body += QStringLiteral("<!-- Begin Repeater Section -->") + QStringLiteral("<tr>") +
                            QStringLiteral("<td colspan=\"") + QString::number(span) +
                            QStringLiteral("\" class=\"SubHeading\">") + HtmlEscape(group) +
                            QStringLiteral("</td>") + (k.kind == ReportKind::Keyword ? kCrLf : QString()) +
                            QStringLiteral("</tr>") + groupRows;
            });
            body += QStringLiteral("</table><br>");
            if (k.urlSection)
                body += URLSection(project);
            records->close();
        } else if (project.ShowNoPosKW()) {
            progress.Step();
            progress.Yield();
            body = kCrLf + tableOpening(heading()) +
                   (k.kind == ReportKind::Engine    ? rows.GetEngineGroupReportRow()
                    : k.kind == ReportKind::Keyword ? rows.GetKWGroupReportRow()
                                                    : rows.GetURLGroupReportRow()) +
                   QStringLiteral("</table><br>");
        } else {
            body = QStringLiteral("<b> No ranking position found on this report date range. </b>");
        }
        // The counters are read here, after every group's rows were built, so they cover the whole
        // body.
        const QString page =
            FillTemplate(templateText, context.styleSheet, context.reporter.get(),
                         {{QStringLiteral("[Date]"), vb::LongDate(reportDate)},
                          {QStringLiteral("[ProjectName]"), project.Name()},
                          {QStringLiteral("[TotalKeywords]"), QString::number(project.Keywords()->Count())},
                          {QStringLiteral("[TotalScans]"), QString::number(project.LinksNum())},
                          {QStringLiteral("[Top10]"), QString::number(rows.counters.top10)},
                          {QStringLiteral("[Top20]"), QString::number(rows.counters.top20)},
                          {QStringLiteral("[Top30]"), QString::number(rows.counters.top30)},
                          {QStringLiteral("[RankingScore]"), QString::number(rows.counters.rankingScore)}});
        // The filled template goes first, then the body, then the footer.
        writer.Write(page);
        writer.Write(body);
        writer.Write(GetReportFooter(context.reporter.get(), vb::Today()));
        // A failed commit is raised, leaving ok false even though file already holds the path.
        if (!writer.Commit())
            throw vb::VbError(75);
        outcome.ok = true;
    });
}

} // namespace

ReportOutcome CreateEngineGroupHTML(ReportContext& context) {
    return buildSummary(kEngine, context);
}

ReportOutcome CreateKWGroupHTML(ReportContext& context) {
    return buildSummary(kKeyword, context);
}

ReportOutcome CreateURLGroupHTML(ReportContext& context) {
    return buildSummary(kURL, context);
}

} // namespace reports
