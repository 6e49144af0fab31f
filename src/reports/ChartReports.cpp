/*
 * Builds the history and score chart reports in two passes. HistoryGifFiles and ScoreGifFiles
 * query clsVista, draw each chart with modGraph on one shared ChartSurface and save it as an image
 * under the report folder. HistoryGraphHTML and ScoreHTML then fill a report template and list
 * those images. A ChartImageRun carries the images that were written and the names that failed
 * from the first pass to the second. Each image path encodes the selection and the dates, and a
 * name that gets no image this run has its old file removed. Errors are caught and logged, so each
 * pass still finishes its progress and returns what it has.
 */
#include "reports/ChartReports.h"

#include "core/modCommon.h"
#include "core/modQZSock.h"
#include "platform/storage/Paths.h"
#include "platform/vb/VbError.h"
#include "projects/clsVista.h"
#include "reports/ReportPage.h"
#include "reports/modGraph.h"

#include <QDir>
#include <QFile>

namespace reports {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// The first entry of the URL and engine compare lists. listChoice turns it into an empty text,
// which leaves that compare ranking unasked.
const QString kNone = QStringLiteral("<None>");

// Day serials in image names give each date range its own file, so a different range never
// overwrites an earlier chart.
QString serial(vb::Date date) {
    return vb::DaySerialText(date);
}

// The result must match the folders that HistoryGifFiles creates: 0 gives URL, 1 gives Engine, and
// any other value gives Keyword.
QString historyFolder(int compareSetting) {
    return compareSetting == 0   ? QStringLiteral("URL/")
           : compareSetting == 1 ? QStringLiteral("Engine/")
                                 : QStringLiteral("Keyword/");
}

// An image named after a keyword or engine: spaces as "_", encoded as every report name; a long
// one is cut, never the dates and extension after it.
QString imageName(const QString& prefix, const QString& name, const QString& suffix) {
    QString spaced = name;
    spaced.replace(QLatin1Char(' '), QLatin1Char('_'));
    // The suffix is passed apart from the name so that only the prefix and the name are shortened.
    // For example, the keyword "red shoes" becomes "red_shoes" before it is URL-encoded and
    // escaped.
    return paths::fitComponent(prefix + modQZSock::FileNameEscapes(modQZSock::URLEncode(spaced)), suffix);
}

QString dateRangeText(vb::Date from, vb::Date to) {
    return QStringLiteral("Date Range: ") + vb::ShortDate(from) + QStringLiteral(" To: ") + vb::ShortDate(to);
}

// A query ranking for PopThreeArray. An empty engine, keyword or URL (for example from listChoice
// on "<None>") keeps that slot from being asked for.
RankingPtr makeRanking(const QString& engine, const QString& keyword, const QString& url) {
    auto ranking = std::make_shared<clsRanking>();
    ranking->setEngine(engine);
    ranking->setKeyword(keyword);
    ranking->setURL(url);
    return ranking;
}

// A compare list's text stands for nothing while "<None>" (entry 0) is chosen.
QString listChoice(const QString& text) {
    return text.compare(kNone, Qt::CaseInsensitive) == 0 ? QString() : text;
}

bool saveChart(const ChartSaver& save, const ChartSurface& chart, const QString& path) {
    // A null image means nothing was drawn. It counts as a failed save, so the caller removes the
    // old file and names the chart as failed.
    if (chart.image().isNull())
        return false;
    // A saver passed in by the caller takes the place of the surface's own SaveGif.
    return save ? save(chart, path) : chart.SaveGif(path);
}

// An image of this name left by an earlier run shows another selection (its name holds neither
// engine nor URL): a run that draws none for the name removes it.
void removeStaleImage(const ReportContext& context, const QString& image) {
    const QString path = context.reportPath(image);
    // A file that cannot be removed is only logged. The run goes on, and the old image stays on
    // disk.
    if (paths::fileExists(path) && !QFile::remove(path))
        modCommon::WriteLog(QStringLiteral("frmReport_RemoveStaleImage_Error: cannot remove ") + path);
}

// mkpath also makes missing parent folders. A failure throws VbError(76), which ends the caller's
// whole run in its catch.
void makeFolders(const QString& reportFolder, const QStringList& folders) {
    for (const QString& folder : folders)
        if (!QDir().mkpath(reportFolder + folder))
            throw vb::VbError(76);
}

QString imageRow(const QString& fileName, bool first) {
    // Only the first row has no <hr> above it, so rules separate the images but never come before
    // the first one.
    return QStringLiteral("<tr><td align=\"center\">") + (first ? QString() : QStringLiteral("<hr>")) +
           QStringLiteral("<img src =\"") + RelativeLink(fileName) + QStringLiteral("\">") +
           QStringLiteral("</td></tr>");
}

QString tableOpening() {
    return QStringLiteral("<!-- Report Table -->") + kCrLf +
           QStringLiteral("<table cellspacing=\"1\" cellpadding=\"3\" width=\"100%\" bgcolor=\"#D0D0D0\" "
                          "class=\"MainTable\">") +
           kCrLf;
}

// The table of the images the run wrote, in order; the failed ones named under it.
QString imageTable(const QString& reportFolder, const ChartImageRun& run) {
    // Only files that exist now are listed, so a name recorded as written but gone since is left
    // out of the table.
    QString body = tableOpening();
    bool first = true;
    for (const QString& image : run.written) {
        if (!paths::fileExists(reportFolder + image))
            continue;
        // Only the file name after the last '/' goes to RelativeLink. The folder part of the run's
        // path is dropped here.
        body += imageRow(image.mid(image.lastIndexOf(QLatin1Char('/')) + 1), first);
        first = false;
    }
    body += QStringLiteral("</table><br>");
    if (!run.failed.isEmpty())
        body += QStringLiteral("<p class=\"Note\">These charts could not be written: ") +
                HtmlEscape(run.failed.join(QStringLiteral(", "))) + QStringLiteral("</p>");
    return body;
}

QString scoreKindCaption(int scoreKind) {
    // Kind 1 means project and 2 means engine; every other value means URL, the same mapping that
    // ScoreImagePath and ScoreGifFiles use.
    return scoreKind == 1   ? QStringLiteral("Ranking score by Project")
           : scoreKind == 2 ? QStringLiteral("Ranking score by Engine")
                            : QStringLiteral("Ranking score by URL");
}

} // namespace

QString ChartTypePrefix(int chartType) {
    // 0 gives Bar, and every other chart type gives Line.
    return chartType == 0 ? QStringLiteral("Bar") : QStringLiteral("Line");
}

QString HistoryImagePath(const ReportChoices& c, const QString& keyword) {
    // For example, comparing engines (1) as a bar chart (0) for the keyword "blue car" gives
    // "Engine/" followed by the escaped "Bar" + "blue_car" and the two day serials, ending in
    // ".gif".
    return historyFolder(c.compareSetting) +
           imageName(ChartTypePrefix(c.chartType), keyword,
                     serial(c.historyFrom) + serial(c.historyTo) + QStringLiteral(".gif"));
}

QString ScoreImagePath(const ReportChoices& c, const QString& engine) {
    // Kind 1 makes one file per range, with no engine in the name. Kind 2 makes one file per
    // engine and range. Any other kind makes one file per single date, and an empty path when no
    // date was chosen.
    const QString prefix = QStringLiteral("Score/") + ChartTypePrefix(c.scoreChartType);
    if (c.scoreKind == 1)
        return prefix + QStringLiteral("Project") + serial(c.scoreFrom) + serial(c.scoreTo) +
               QStringLiteral(".gif");
    if (c.scoreKind == 2)
        return QStringLiteral("Score/") +
               imageName(ChartTypePrefix(c.scoreChartType), engine,
                         serial(c.scoreFrom) + serial(c.scoreTo) + QStringLiteral(".gif"));
    return c.scoreDate ? prefix + QStringLiteral("URL") + serial(*c.scoreDate) + QStringLiteral(".gif")
                       : QString();
}

// Draws one chart per keyword, comparing the selected engine and URL with two compare rankings
// that differ from it in one field. Progress counts one step per keyword plus one.
ChartImageRun HistoryGifFiles(ReportContext& context, ChartSurface& chart, const ChartSaver& save) {
    ChartImageRun run;
    const ReportProgress& progress = context.progress;
    const ReportChoices& c = context.choices;
    try {
        // With no project or no database, VbError(91) goes to the catch below, and an empty run is
        // returned.
        if (!context.project || !context.vista)
            throw vb::VbError(91);
        makeFolders(context.reportFolder,
                    {QStringLiteral("URL"), QStringLiteral("Engine"), QStringLiteral("Keyword")});
        const KeywordCollection& keywords = *context.project->Keywords();
        progress.Start(keywords.Count() + 1);
        const QString dateRange = dateRangeText(c.historyFrom, c.historyTo);
        // Only URL and engine compare texts go through listChoice. Keyword compare texts (setting
        // 2) are used exactly as given.
        const QString text1 = c.compareSetting == 2 ? c.compare1 : listChoice(c.compare1);
        const QString text2 = c.compareSetting == 2 ? c.compare2 : listChoice(c.compare2);
        const QString captionStart = c.compareSetting == 0   ? QStringLiteral("Compare URL: ")
                                     : c.compareSetting == 1 ? QStringLiteral("Compare Engine: ")
                                                             : QStringLiteral("Compare Keyword: ");
        // The caption shows the raw list texts, including "<None>", not the filtered ones.
        const QString caption = captionStart + c.compare1 + QStringLiteral(", ") + c.compare2;
        const int lineKind = c.compareSetting == 0   ? modGraph::CompareURLs
                             : c.compareSetting == 1 ? modGraph::CompareEngines
                                                     : modGraph::CompareKeywords;
        std::vector<RankingPositionRow> rows;
        for (int i = 1; i <= keywords.Count(); ++i) {
            progress.Yield();
            // A missing keyword item gives an empty keyword. No ranking is then asked for,
            // PopThreeArray returns false, and that name's image is removed.
            const QString keyword = keywords.Item(i) ? keywords.Item(i)->Keyword() : QString();
            const RankingPtr selection = makeRanking(c.historyEngine, keyword, c.historyURL);
            progress.Step();
            progress.Status(QStringLiteral("Create chart for ") + keyword);
            RankingPtr compare1, compare2;
            // Each compare ranking copies the selection and varies only the field being compared:
            // URL, engine or keyword.
            if (c.compareSetting == 0) {
                compare1 = makeRanking(c.historyEngine, keyword, text1);
                compare2 = makeRanking(c.historyEngine, keyword, text2);
            } else if (c.compareSetting == 1) {
                compare1 = makeRanking(text1, keyword, c.historyURL);
                compare2 = makeRanking(text2, keyword, c.historyURL);
            } else {
                compare1 = makeRanking(c.historyEngine, text1, c.historyURL);
                compare2 = makeRanking(c.historyEngine, text2, c.historyURL);
            }
            const QString image = HistoryImagePath(c, keyword);
            // The rows are reused for each keyword and cleared first, so the positions of one
            // keyword never reach the next keyword's chart.
            rows.clear();
            if (!context.vista->PopThreeArray(rows, selection, compare1, compare2, c.historyFrom,
                                              c.historyTo)) {
                removeStaleImage(context, image); // no position in the range: no image
                continue;
            }
            if (c.chartType == 0)
                modGraph::DrawBarChart(rows, chart, *selection, caption, dateRange);
            else
                modGraph::DrawLineChart(rows, chart, *selection, lineKind, c.compare1, c.compare2, dateRange);
            if (saveChart(save, chart, context.reportPath(image))) {
                run.written << image;
            } else {
                // One image that cannot be written costs that image only.
                removeStaleImage(context, image);
                run.failed << keyword;
                modCommon::WriteLog(QStringLiteral("frmReport_HistoryGifFiles_Error: ") +
                                    QStringLiteral("cannot write ") + context.reportPath(image));
            }
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmReport_HistoryGifFiles_Error: ") + vb::describe(e));
    }
    // Progress is finished and its status cleared whether the loop ended or threw.
    progress.Finish();
    progress.Status(QString());
    return run;
}

// Draws the score chart or charts for one of three kinds: one for the whole project, one per
// engine, or one of URL scores on a single date.
ChartImageRun ScoreGifFiles(ReportContext& context, ChartSurface& chart, const ChartSaver& save) {
    ChartImageRun run;
    const ReportProgress& progress = context.progress;
    const ReportChoices& c = context.choices;
    // Saves the shared surface as it is now. On failure it removes the old file under that name,
    // so the folder never keeps a chart of an earlier selection, and it records the name as
    // failed.
    const auto keep = [&](const QString& image, const QString& name) {
        if (saveChart(save, chart, context.reportPath(image))) {
            run.written << image;
        } else {
            removeStaleImage(context, image);
            run.failed << name;
            modCommon::WriteLog(QStringLiteral("frmReport_ScoreGifFiles_Error: ") +
                                QStringLiteral("cannot write ") + context.reportPath(image));
        }
    };
    try {
        if (!context.project || !context.vista)
            throw vb::VbError(91);
        makeFolders(context.reportFolder, {QStringLiteral("Score")});
        const clsProject& project = *context.project;
        const QString dateRange = dateRangeText(c.scoreFrom, c.scoreTo);
        const auto draw = [&](const std::vector<RankingScoreRow>& rows, const QString& title) {
            if (c.scoreChartType == 0)
                modGraph::DrawBarScoreChart(rows, chart, title, dateRange);
            else
                modGraph::DrawLineScoreChart(rows, chart, title, dateRange);
        };
        std::vector<RankingScoreRow> rows;
        if (c.scoreKind == 1) {
            progress.Start(2);
            progress.Step();
            progress.Status(QStringLiteral("Creating score chart report for project: ") + project.Name());
            // The result of GetScores is ignored here, so the project chart is drawn and saved
            // even when every day's total is 0.
            context.vista->GetScores(rows, c.scoreFrom, c.scoreTo, project.URLs(), QString());
            draw(rows, QStringLiteral("Ranking score for: ") + project.Name());
            keep(ScoreImagePath(c), project.Name());
        } else if (c.scoreKind == 2) {
            const EngineCollection& engines = *project.Engines();
            progress.Start(engines.Count() + 1);
            for (int i = 1; i <= engines.Count(); ++i) {
                const QString engine = engines.Item(i);
                progress.Step();
                progress.Status(QStringLiteral("Create score chart report for ") + engine);
                rows.clear();
                // An engine with no day total above 0 gets no chart, and its old image is removed.
                if (!context.vista->GetScores(rows, c.scoreFrom, c.scoreTo, project.URLs(), engine)) {
                    removeStaleImage(context, ScoreImagePath(c, engine));
                    continue;
                }
                draw(rows, QStringLiteral("Ranking score for ") + engine);
                keep(ScoreImagePath(c, engine), engine);
            }
        } else {
            progress.Start(2);
            progress.Step();
            progress.Status(QStringLiteral("Create URL score chart report"));
            // By URL without a date, VbError(13) ends the pass in the catch, and no image is made.
            if (!c.scoreDate)
                throw vb::VbError(13);
            const NameValueCollectionPtr scores = context.vista->GetURLScores(*c.scoreDate, project.URLs());
            // A null result (a query error) or an empty collection removes the image. The single
            // ("", "0") entry returned for a day without a table has Count 1, so it is still
            // drawn.
            if (scores && scores->Count() > 0) {
                if (c.scoreChartType == 0)
                    modGraph::DrawBarScoreURLChart(*scores, chart, vb::ShortDate(*c.scoreDate));
                else
                    modGraph::DrawLineScoreURLChart(*scores, chart, vb::ShortDate(*c.scoreDate));
                keep(ScoreImagePath(c), QStringLiteral("URL"));
            } else {
                removeStaleImage(context, ScoreImagePath(c));
            }
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmReport_ScoreGifFiles_Error: ") + vb::describe(e));
    }
    progress.Finish();
    progress.Status(QString());
    return run;
}

// Writes the graph report only when the project has keywords. An empty template, or no keywords,
// returns an outcome that is not ok.
ReportOutcome HistoryGraphHTML(ReportContext& context, const ChartImageRun& run) {
    ReportOutcome outcome;
    const QString templateText = GetTemplate(ReportKind::Graph, context.interactive);
    if (templateText.isEmpty())
        return outcome;
    const ReportProgress& progress = context.progress;
    const ReportChoices& c = context.choices;
    try {
        if (!context.project)
            throw vb::VbError(91);
        const clsProject& project = *context.project;
        const KeywordCollection& keywords = *project.Keywords();
        if (keywords.Count() > 0) {
            progress.Status(QStringLiteral("Generate Graph report..."));
            progress.Start(keywords.Count());
            progress.Step();
            // The reporter is set before FillTemplate and GetReportFooter, which both read it.
            context.reporter = modCommon::SetReporter();
            const QString relative = ReportRelativePath(c);
            makeFolders(context.reportFolder, {relative.left(relative.lastIndexOf(QLatin1Char('/')))});
            const QString file = context.reportPath(relative);
            ReportFileWriter writer(file);
            writer.Write(FillTemplate(templateText, context.styleSheet, context.reporter.get(),
                                      {{QStringLiteral("[StartDate]"), vb::LongDate(c.historyFrom)},
                                       {QStringLiteral("[EndDate]"), vb::LongDate(c.historyTo)},
                                       {QStringLiteral("[ProjectName]"), project.Name()}}));
            // This loop only moves the progress bar. The images were made by HistoryGifFiles, and
            // the table below lists them.
            for (int i = 1; i <= keywords.Count(); ++i)
                progress.Step();
            writer.Write(imageTable(context.reportFolder, run));
            writer.Write(GetReportFooter(context.reporter.get(), vb::Today()));
            // A failed commit throws VbError(75), so outcome.ok stays false and no file is
            // reported.
            if (!writer.Commit())
                throw vb::VbError(75);
            progress.Finish();
            outcome.ok = true;
            outcome.file = file;
        }
        // Reached without an exception. The status reads as failed only when there were no
        // keywords to report.
        progress.Status(outcome.ok ? QString() : QStringLiteral("Failed to generate graph Report."));
    } catch (const std::exception& e) {
        progress.Status(outcome.ok ? QStringLiteral("Completed graph Report.")
                                   : QStringLiteral("Fail to generate graph Report."));
        progress.Finish();
        modCommon::WriteLog(QStringLiteral("frmReport_HistoryGraphHTML_Error: ") + vb::describe(e));
    }
    return outcome;
}

// Fills the score template and lists the images of the run. For the URL kind, the template is
// reshaped to show a single date.
ReportOutcome ScoreHTML(ReportContext& context, const ChartImageRun& run) {
    ReportOutcome outcome;
    QString templateText = GetTemplate(ReportKind::Score, context.interactive);
    if (templateText.isEmpty())
        return outcome;
    const ReportChoices& c = context.choices;
    try {
        if (!context.project)
            throw vb::VbError(91);
        const clsProject& project = *context.project;
        context.reporter = modCommon::SetReporter();
        const QString relative = ReportRelativePath(c);
        // ReportRelativePath is empty in one case: by URL without a date.
        if (relative.isEmpty())
            throw vb::VbError(13); // by URL without a date
        makeFolders(context.reportFolder, {QStringLiteral("Score")});
        const QString file = context.reportPath(relative);
        ReportFileWriter writer(file);
        Placeholders placeholders{{QStringLiteral("[ProjectName]"), project.Name()}};
        if (c.scoreKind != 1 && c.scoreKind != 2) {
            // ReplaceNoCase removes the End Date row only when the template holds this exact
            // markup, ignoring case. Otherwise the row stays with [EndDate] unfilled.
            templateText =
                ReplaceNoCase(templateText,
                              QStringLiteral("<tr><td width=15% align=\"left\"><b>End Date:</b></td>"
                                             "<td width=\"85%\">[EndDate]</td></tr>"),
                              QString());
            templateText =
                ReplaceNoCase(templateText, QStringLiteral("Start Date:"), QStringLiteral("Date:"));
            placeholders.emplace_back(QStringLiteral("[StartDate]"), vb::LongDate(*c.scoreDate));
        } else {
            placeholders.emplace_back(QStringLiteral("[StartDate]"), vb::LongDate(c.scoreFrom));
            placeholders.emplace_back(QStringLiteral("[EndDate]"), vb::LongDate(c.scoreTo));
        }
        placeholders.emplace_back(QStringLiteral("[ReportType]"), scoreKindCaption(c.scoreKind));
        writer.Write(FillTemplate(templateText, context.styleSheet, context.reporter.get(), placeholders));
        writer.Write(imageTable(context.reportFolder, run));
        writer.Write(GetReportFooter(context.reporter.get(), vb::Today()));
        if (!writer.Commit())
            throw vb::VbError(75);
        outcome.ok = true;
        outcome.file = file;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmReport_ScoreHTML_Error: ") + vb::describe(e));
    }
    return outcome;
}

ReportOutcome CreateHistoryReport(ReportContext& context) {
    // One named surface is reused for every image of the run. The HTML is written from whatever
    // the image pass managed, even when it made no image.
    ChartSurface chart;
    chart.Name = QStringLiteral("drwReport");
    const ChartImageRun run = HistoryGifFiles(context, chart);
    return HistoryGraphHTML(context, run);
}

ReportOutcome CreateScoreReport(ReportContext& context) {
    // As for the history report: one surface for all score images, then the HTML from the run that
    // the image pass returned.
    ChartSurface chart;
    chart.Name = QStringLiteral("drwReport");
    const ChartImageRun run = ScoreGifFiles(context, chart);
    return ScoreHTML(context, run);
}

} // namespace reports
