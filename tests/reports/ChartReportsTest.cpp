/*
 * Checks the chart reports, which draw one GIF per keyword, or one per project, engine or URL
 * score, and then write an HTML page that lists the images. The free tests check image names
 * alone. The fixture tests call the steps in order: HistoryGifFiles or ScoreGifFiles write the
 * images into the report folder and return a run, and HistoryGraphHTML or ScoreHTML turn that run
 * into a page. CreateHistoryReport and CreateScoreReport run both steps together. The window tests
 * drive the same path through the report form's buttons and check which pane and page are shown.
 */
#include "reports/ChartReports.h"
#include "ChartReportsFixture.h"
#include "core/QStringPrinter.h" // tests/core
#include "platform/widgets/WebView.h"
#include "reports/frmReport.h"
#include "reports/modGraph.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace reports;

namespace {

// Returns an empty string when the file cannot be opened, so a missing page fails the content
// checks instead of stopping the test.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Masks off the alpha byte so that the colour compares equal to image pixels, which every check
// masks the same way.
QRgb rgbOf(uint32_t colorRef) {
    return ChartSurface::fromColorRef(colorRef).rgb() & 0xFFFFFF;
}

// Image rows of a page, in order.
QStringList imageRows(const QString& page) {
    // Splits the page at each centred table cell, since each image row of a report sits in one,
    // with any rule before its image tag.
    QStringList rows;
    qsizetype at = 0;
    while ((at = page.indexOf(QLatin1String("<tr><td align=\"center\">"), at)) >= 0) {
        const qsizetype end = page.indexOf(QLatin1String("</td></tr>"), at);
        // The offset 23 is the length of the opening tag searched for, so each entry starts just
        // after it and stops before the closing tag.
        rows << page.mid(at + 23, end - at - 23);
        at = end;
    }
    return rows;
}

} // namespace

// Needs no database, because the names depend only on the choices and the keyword.
TEST(ChartReportNames, ImagesAreNamedByKindTypeNameAndDays) {
    ReportChoices c;
    c.historyFrom = c.scoreFrom = 39814;
    c.historyTo = c.scoreTo = 39844;
    c.scoreDate = 39820;
    struct Case {
        int compareSetting, chartType;
        const char* keyword;
        const char* expected;
    };
    // The compare setting picks the folder: 0 gives URL, 1 gives Engine, and both 2 and 7 give
    // Keyword. Chart type 0 gives Bar and 1 gives Line. Each space becomes an underscore, a slash
    // is written as %2F, and the days 39814 and 39844 are joined as 3981439844.
    const Case history[] = {{0, 0, "web design", "URL/Barweb_design3981439844.gif"},
                            {1, 1, "web design", "Engine/Lineweb_design3981439844.gif"},
                            {2, 0, "Web  Design", "Keyword/BarWeb__Design3981439844.gif"},
                            {7, 1, "shoes", "Keyword/Lineshoes3981439844.gif"},
                            {0, 0, "a/b", "URL/Bara%2Fb3981439844.gif"}};
    for (const Case& k : history) {
        c.compareSetting = k.compareSetting;
        c.chartType = k.chartType;
        EXPECT_EQ(HistoryImagePath(c, QString::fromUtf8(k.keyword)), QString::fromUtf8(k.expected))
            << k.keyword;
    }
    // Score kind 1 names the project, and it keeps the bar type because scoreChartType has not
    // been set yet.
    c.scoreKind = 1;
    EXPECT_EQ(ScoreImagePath(c), QStringLiteral("Score/BarProject3981439844.gif"));
    c.scoreKind = 2;
    c.scoreChartType = 1;
    EXPECT_EQ(ScoreImagePath(c, QStringLiteral("Google CN")),
              QStringLiteral("Score/LineGoogle_CN3981439844.gif"));
    // Kind 3 keeps the line type set above and is named by the single score date alone.
    c.scoreKind = 3;
    EXPECT_EQ(ScoreImagePath(c), QStringLiteral("Score/LineURL39820.gif"));
    // With no score date there is no name, and the path comes back empty.
    c.scoreDate.reset();
    EXPECT_EQ(ScoreImagePath(c), QString());
}

TEST_F(ChartReportsTest, HistoryImagesHoldTheSeriesAndThePageListsThemInOrder) {
    makeHistory();
    ReportContext ctx = context();
    ChartSurface chart;
    chart.Name = QStringLiteral("drwReport");
    // The chart surface keeps its geometry after the call, so the bar and value coordinates below
    // match the image written last.
    const ChartImageRun run = HistoryGifFiles(ctx, chart);
    // Blue shoes has no position for the selection's site but one for the comparison: it gets one.
    ASSERT_EQ(run.written, QStringList({QStringLiteral("URL/Barred_shoes4565845665.gif"),
                                        QStringLiteral("URL/Barblue_shoes4565845665.gif")}));
    EXPECT_TRUE(run.failed.isEmpty());
    EXPECT_TRUE(statuses.contains(QStringLiteral("Create chart for red shoes")));
    EXPECT_EQ(statuses.last(), QString());

    // The last image drawn is blue shoes': read it back and find the bars where the chart put them.
    QImage image(reportFolder() + run.written.last(), "GIF");
    ASSERT_FALSE(image.isNull());
    // Compares sizes to confirm that the GIF is the surface's own image saved at full size.
    EXPECT_EQ(image.size(), chart.image().size());
    // Positions 4 and 6 of the comparison: max 6, drawn as 3 and 1; the selection draws nothing.
    const auto barPixel = [&](int bar, double value) {
        return image.pixel(chart.barCentreX(bar), (chart.valueY(value) + chart.baseLine) / 2) & 0xFFFFFF;
    };
    EXPECT_EQ(barPixel(1, 3), rgbOf(modGraph::kSeries2Colour));
    EXPECT_EQ(barPixel(4, 1), rgbOf(modGraph::kSeries2Colour));
    // A point just above the base line at the selection's first bar must not carry the selection's
    // colour.
    EXPECT_NE(image.pixel(chart.barCentreX(0), chart.baseLine - 3) & 0xFFFFFF,
              rgbOf(modGraph::kSeries1Colour));

    // The page is named by the range alone (from-to days), and every image after the first gets a
    // rule before it.
    const ReportOutcome page = HistoryGraphHTML(ctx, run);
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.file, reportFolder() + QStringLiteral("URL/45658-45665.html"));
    const QString html = readText(page.file);
    EXPECT_EQ(imageRows(html),
              QStringList({QStringLiteral("<img src =\"Barred_shoes4565845665.gif\">"),
                           QStringLiteral("<hr><img src =\"Barblue_shoes4565845665.gif\">")}));
    // The ampersand reaches the page written as an HTML entity.
    EXPECT_TRUE(html.contains(QStringLiteral("Acme &amp; Co")));
    EXPECT_TRUE(html.contains(vb::LongDate(kOlder)));
    EXPECT_FALSE(html.contains(QStringLiteral("could not be written")));
}

TEST_F(ChartReportsTest, RedBarsOfTheSelectionAndLineImagesByTheirOwnName) {
    makeHistory();
    ReportContext ctx = context();
    ctx.choices.compare1 = QStringLiteral("<None>");
    ChartSurface chart;
    chart.Name = QStringLiteral("drwReport");
    // Removing blue shoes leaves red shoes as the only keyword, so exactly one image is written.
    project->Keywords()->Remove(QStringLiteral("blue shoes"));
    ASSERT_EQ(HistoryGifFiles(ctx, chart).written.size(), 1);
    QImage bars(reportFolder() + QStringLiteral("URL/Barred_shoes4565845665.gif"), "GIF");
    ASSERT_FALSE(bars.isNull());
    // Positions 3 and 5: max 5, drawn as 3 and 1.
    EXPECT_EQ(bars.pixel(chart.barCentreX(0), (chart.valueY(3) + chart.baseLine) / 2) & 0xFFFFFF,
              rgbOf(modGraph::kSeries1Colour));
    EXPECT_EQ(bars.pixel(chart.barCentreX(3), (chart.valueY(1) + chart.baseLine) / 2) & 0xFFFFFF,
              rgbOf(modGraph::kSeries1Colour));

    // The same keyword now gives a Line image under its own name, beside the bar image written
    // before.
    ctx.choices.chartType = 1;
    const ChartImageRun lineRun = HistoryGifFiles(ctx, chart);
    ASSERT_EQ(lineRun.written, QStringList{QStringLiteral("URL/Linered_shoes4565845665.gif")});
    QImage line(reportFolder() + QStringLiteral("URL/Linered_shoes4565845665.gif"), "GIF");
    ASSERT_FALSE(line.isNull());
    // After a line chart, the surface's points hold the plotted values, so the first point shows
    // where the line starts.
    const ChartSurface::Point& first = chart.points().front();
    EXPECT_EQ(line.pixel(chart.pointX(first.x), chart.valueY(first.y)) & 0xFFFFFF,
              rgbOf(modGraph::kSeries1Colour));
    // The page of the line type looks for line images only.
    const ReportOutcome page = HistoryGraphHTML(ctx, lineRun);
    EXPECT_EQ(imageRows(readText(page.file)),
              QStringList{QStringLiteral("<img src =\"Linered_shoes4565845665.gif\">")});
}

TEST_F(ChartReportsTest, OneImageThatCannotBeWrittenLeavesTheOthersAndThePage) {
    makeHistory();
    ReportContext ctx = context();
    // A folder where red shoes' image should go: that save fails, blue shoes' goes on.
    ASSERT_TRUE(QDir().mkpath(reportFolder() + QStringLiteral("URL/Barred_shoes4565845665.gif")));
    // Runs the images and the page together: one failed save still leaves the report ok.
    const ReportOutcome page = CreateHistoryReport(ctx);
    ASSERT_TRUE(page.ok);
    const QString html = readText(page.file);
    // Only the image that was written is listed, and the failed keyword is named in a sentence on
    // the page instead.
    EXPECT_EQ(imageRows(html), QStringList{QStringLiteral("<img src =\"Barblue_shoes4565845665.gif\">")});
    EXPECT_TRUE(html.contains(QStringLiteral("These charts could not be written: red shoes")));
    EXPECT_TRUE(log().contains(QStringLiteral("frmReport_HistoryGifFiles_Error: ")));
    EXPECT_TRUE(QFileInfo::exists(reportFolder() + QStringLiteral("URL/Barblue_shoes4565845665.gif")));
}

// Two empty cases give different results. A range without lookups writes an empty but valid page,
// while a project without keywords fails the whole report.
TEST_F(ChartReportsTest, HistoryWithoutKeywordsOrWithoutPositionsWritesNoImage) {
    makeHistory();
    ReportContext ctx = context();
    ctx.choices.historyFrom = kNewer + 1; // a range without lookups
    ChartSurface chart;
    const ChartImageRun emptyRun = HistoryGifFiles(ctx, chart);
    EXPECT_TRUE(emptyRun.written.isEmpty());
    const ReportOutcome empty = HistoryGraphHTML(ctx, emptyRun);
    ASSERT_TRUE(empty.ok);
    EXPECT_TRUE(imageRows(readText(empty.file)).isEmpty());

    // Statuses are cleared so that the last message comes from this run only.
    project->Keywords()->Clear();
    statuses.clear();
    const ReportOutcome none = CreateHistoryReport(ctx);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(statuses.last(), QStringLiteral("Failed to generate graph Report."));
}

// Image names hold neither engine nor URL: a page built for another selection must not show the
// chart an earlier selection left under the same name.
TEST_F(ChartReportsTest, APageShowsOnlyTheImagesItsOwnRunWrote) {
    // Because the names carry no engine or URL, the test checks that each run removes the images
    // it did not write itself.
    makeHistory();
    ReportContext ctx = context();
    ReportOutcome page = CreateHistoryReport(ctx);
    ASSERT_TRUE(page.ok);
    ASSERT_EQ(imageRows(readText(page.file)).size(), 2);
    const QString redShoes = reportFolder() + QStringLiteral("URL/Barred_shoes4565845665.gif");
    ASSERT_TRUE(QFileInfo::exists(redShoes));

    // Yahoo has no rankings: no chart, and Google's are neither shown nor left behind.
    ctx.choices.historyEngine = QStringLiteral("Yahoo");
    page = CreateHistoryReport(ctx);
    ASSERT_TRUE(page.ok);
    EXPECT_TRUE(imageRows(readText(page.file)).isEmpty());
    // The Yahoo run deleted the Google image that had the same name in the folder.
    EXPECT_FALSE(QFileInfo::exists(redShoes));

    // A page never lists an image its run did not write, even one that exists.
    ctx.choices.historyEngine = QStringLiteral("Google");
    // A fresh surface, with Google chosen again, writes both images.
    ChartSurface chart;
    const ChartImageRun run = HistoryGifFiles(ctx, chart);
    ASSERT_EQ(run.written.size(), 2);
    // A run listing only red shoes shows that the page follows the run and not the files on disk.
    ChartImageRun onlyRed;
    onlyRed.written << run.written.first();
    page = HistoryGraphHTML(ctx, onlyRed);
    EXPECT_EQ(imageRows(readText(page.file)),
              QStringList{QStringLiteral("<img src =\"Barred_shoes4565845665.gif\">")});

    // The same for score images by engine: Yahoo's stale image goes.
    ctx.choices.kind = ReportKind::Score;
    ctx.choices.scoreKind = 2;
    const QString staleYahoo = reportFolder() + QStringLiteral("Score/BarYahoo4565845665.gif");
    // A fake GIF stands in for an image a previous engine run left behind under this name.
    tree.writeFile(staleYahoo, "GIF89a");
    page = CreateScoreReport(ctx);
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(imageRows(readText(page.file)),
              QStringList{QStringLiteral("<img src =\"BarGoogle4565845665.gif\">")});
    EXPECT_FALSE(QFileInfo::exists(staleYahoo));
}

// Red shoes ranks for acme on both days, while blue shoes ranks only for rival on the newer day.
TEST_F(ChartReportsTest, ScorePagesByProjectEngineAndUrl) {
    makeRankings(
        {{kOlder, {{"Google", "red shoes", "www.acme.com", 1}}},
         {kNewer,
          {{"Google", "red shoes", "www.acme.com", 2}, {"Google", "blue shoes", "www.rival.com", 3}}}});
    ReportContext ctx = context();
    ctx.choices.kind = ReportKind::Score;

    ctx.choices.scoreKind = 1;
    ReportOutcome page = CreateScoreReport(ctx);
    ASSERT_TRUE(page.ok);
    // Lower-cased before comparing, so the test does not depend on the case used in the project
    // file name.
    EXPECT_EQ(QFileInfo(page.file).fileName().toLower(), QStringLiteral("project45658-45665.html"));
    QString html = readText(page.file);
    EXPECT_EQ(imageRows(html), QStringList{QStringLiteral("<img src =\"BarProject4565845665.gif\">")});
    EXPECT_TRUE(html.contains(QStringLiteral("Ranking score by Project")));
    EXPECT_TRUE(html.contains(QStringLiteral("End Date:")));
    QImage projectImage(reportFolder() + QStringLiteral("Score/BarProject4565845665.gif"), "GIF");
    EXPECT_FALSE(projectImage.isNull());

    // Yahoo has no score: no image, and Google's stands first without a rule.
    ctx.choices.scoreKind = 2;
    ctx.choices.scoreChartType = 1;
    ChartSurface chart;
    // Only Google has rankings, so one line image is written.
    const ChartImageRun engineRun = ScoreGifFiles(ctx, chart);
    EXPECT_EQ(engineRun.written, QStringList{QStringLiteral("Score/LineGoogle4565845665.gif")});
    QImage line(reportFolder() + QStringLiteral("Score/LineGoogle4565845665.gif"), "GIF");
    ASSERT_FALSE(line.isNull());
    // The last plotted point must carry the first series' colour where the line ends.
    const ChartSurface::Point& last = chart.points().back();
    EXPECT_EQ(line.pixel(chart.pointX(last.x), chart.valueY(last.y)) & 0xFFFFFF,
              rgbOf(modGraph::kSeries1Colour));
    // With a single image there is no rule before it.
    page = ScoreHTML(ctx, engineRun);
    EXPECT_EQ(imageRows(readText(page.file)),
              QStringList{QStringLiteral("<img src =\"LineGoogle4565845665.gif\">")});

    // The URL score is drawn for one day, so its page is named by the score date alone and shows
    // one Date heading instead of a range.
    ctx.choices.scoreKind = 3;
    ctx.choices.scoreChartType = 0;
    page = CreateScoreReport(ctx);
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(QFileInfo(page.file).fileName().toLower(), QStringLiteral("url45665.html"));
    html = readText(page.file);
    EXPECT_EQ(imageRows(html), QStringList{QStringLiteral("<img src =\"BarURL45665.gif\">")});
    EXPECT_FALSE(html.contains(QStringLiteral("End Date:")));
    EXPECT_FALSE(html.contains(QStringLiteral("Start Date:")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Date:</b>")));
    EXPECT_TRUE(html.contains(vb::LongDate(kNewer)));
    EXPECT_TRUE(html.contains(QStringLiteral("Ranking score by URL")));

    // Without a score date the page cannot be named: it fails and logs under the ScoreHTML prefix.
    ctx.choices.scoreDate.reset();
    EXPECT_FALSE(ScoreHTML(ctx, {}).ok);
    EXPECT_TRUE(log().contains(QStringLiteral("frmReport_ScoreHTML_Error: ")));
}

// The range lies past every lookup, so no rankings fall inside it.
TEST_F(ChartReportsTest, ProjectScoreImageIsDrawnEvenWithoutLookupsInTheRange) {
    makeHistory();
    ReportContext ctx = context();
    ctx.choices.kind = ReportKind::Score;
    ctx.choices.scoreFrom = kNewer + 1;
    ctx.choices.scoreTo = kNewer + 1;
    ChartSurface chart;
    ctx.choices.scoreKind = 1;
    // The project score still gives one image, while the engine score writes none.
    EXPECT_EQ(ScoreGifFiles(ctx, chart).written.size(), 1);
    ctx.choices.scoreKind = 2;
    EXPECT_TRUE(ScoreGifFiles(ctx, chart).written.isEmpty());
}

TEST_F(ChartReportWindowTest, HistoryButtonBuildsImagesAndShowsThePage) {
    makeHistory();
    open();
    // The report kind's value doubles as the index of its list item.
    clickItem(static_cast<int>(ReportKind::Graph));
    // No history page yet: the options pane in place of the browser.
    EXPECT_TRUE(child<QGroupBox>("fraHistory")->isVisible());
    EXPECT_FALSE(browser()->isVisible());
    child<QComboBox>("cboCompare1")->setCurrentIndex(2); // www.rival.com
    child<QPushButton>("cmdHistoryReport")->click();
    // Building the report and loading the page run through the event loop, so the checks wait
    // until they are done.
    settle();
    EXPECT_FALSE(child<QGroupBox>("fraHistory")->isVisible());
    EXPECT_TRUE(browser()->isVisible());
    EXPECT_EQ(QFileInfo(browser()->LocationPath()).fileName(), QStringLiteral("45658-45665.html"));
    EXPECT_TRUE(QFileInfo::exists(reportFolder() + QStringLiteral("URL/Barred_shoes4565845665.gif")));

    // Another kind and back: the page built last is shown again.
    clickItem(static_cast<int>(ReportKind::URL));
    clickItem(static_cast<int>(ReportKind::Graph));
    EXPECT_EQ(QFileInfo(browser()->LocationPath()).fileName(), QStringLiteral("45658-45665.html"));
}

TEST_F(ChartReportWindowTest, AnotherEngineNeverShowsTheEarlierEnginesChart) {
    makeHistory();
    open();
    clickItem(static_cast<int>(ReportKind::Graph));
    child<QPushButton>("cmdHistoryReport")->click();
    settle();
    // With no comparison chosen, only red shoes gets an image, because blue shoes has no position
    // for acme.
    ASSERT_EQ(imageRows(readText(browser()->LocationPath())).size(), 1);

    // New Report returns to the options, so another engine can be chosen.
    child<QPushButton>("cmdNewReport")->click();
    child<QComboBox>("cboEngines")->setCurrentText(QStringLiteral("Yahoo"));
    child<QPushButton>("cmdHistoryReport")->click();
    settle();
    // The page keeps its range name and is rewritten, now without Google's image.
    EXPECT_EQ(QFileInfo(browser()->LocationPath()).fileName(), QStringLiteral("45658-45665.html"));
    EXPECT_TRUE(imageRows(readText(browser()->LocationPath())).isEmpty());
}

TEST_F(ChartReportWindowTest, ScoreButtonShowsThePageOfTheChosenKind) {
    makeHistory();
    open();
    clickItem(static_cast<int>(ReportKind::Score));
    EXPECT_TRUE(child<QGroupBox>("fraScore")->isVisible());
    // The URL score uses a single date, so the date list replaces the from-date picker.
    child<QRadioButton>("optScore3")->click();
    EXPECT_TRUE(child<QComboBox>("cboDateScore")->isVisible());
    EXPECT_FALSE(child<QWidget>("dtpScoreFrom")->isVisible());
    child<QPushButton>("cmdScoreReport")->click();
    settle();
    // The page is named by the chosen date alone, as in the fixture test above.
    EXPECT_EQ(QFileInfo(browser()->LocationPath()).fileName().toLower(), QStringLiteral("url45665.html"));
}
