/*
 * Tests the chart module: how it scales axes and finds the highest and lowest positions, the
 * captions it builds, and what it draws onto a ChartSurface. After each drawing function runs, the
 * tests read back the surface's geometry fields, its recorded bars, labels, texts and points, and
 * pixels from its rendered image or from a GIF saved from it. The helpers build a sample ranking,
 * position rows on consecutive days, and name/value score collections. A surface named drwReport
 * or DRWREPORT is sized by the drawing call. A drwGraph surface given a width and height keeps
 * them.
 */
#include "reports/modGraph.h"

#include "platform/vb/VbDate.h"
#include "support/TempTree.h"

#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace modGraph;

namespace {

// Converts to std::string so that gtest prints readable values when a check fails.
std::string str(const QString& text) {
    return text.toStdString();
}

// The keyword, engine and URL reappear in the chart title and in the caption texts.
clsRanking sampleRanking() {
    clsRanking ranking;
    ranking.setKeyword(QStringLiteral("blue widgets"));
    ranking.setEngine(QStringLiteral("Google"));
    ranking.setURL(QStringLiteral("http://www.example.com/"));
    return ranking;
}

// One row per position, on consecutive day serials from a fixed date, with both compared columns
// zero. A position of 0 stands for not found.
std::vector<RankingPositionRow> positionRows(std::initializer_list<int32_t> selected) {
    std::vector<RankingPositionRow> rows;
    int32_t day = int32_t(vb::DateSerial(2026, 3, 1));
    for (int32_t position : selected)
        rows.push_back({day++, position, 0, 0});
    return rows;
}

NameValueCollection urlScores(std::initializer_list<std::pair<const char*, const char*>> items) {
    NameValueCollection collection;
    for (const auto& [name, value] : items)
        collection.Add(std::make_shared<clsNameValue>(QString::fromUtf8(name), QString::fromUtf8(value)));
    return collection;
}

// Samples a few pixels inside the bar, above the base line.
QRgb barPixel(const ChartSurface& chart, const QImage& image, int barIndex, double value) {
    const int top = chart.valueY(value);
    return image.pixel(chart.barCentreX(barIndex), (top + chart.baseLine) / 2) & 0xFFFFFF;
}

// Goes through the surface's own colour-ref conversion, so the expected colour matches what the
// surface paints.
QRgb rgbOf(uint32_t colorRef) {
    return ChartSurface::fromColorRef(colorRef).rgb() & 0xFFFFFF;
}

} // namespace

// Every plotHeight here equals (yMax / step + 1) * 20: for example 35 / 4 = 8, and (8 + 1) * 20 =
// 180. Label keys count up from the top, and the text is max + 1 - key. With max 35, key 4 shows
// 32, and key 36 would show 0, so it is blank.
TEST(ChartScale, HistoryScaleAndLabels) {
    struct Case {
        int32_t max, min, yMax, step, plotHeight;
        std::vector<std::pair<int32_t, const char*>> labels;
    };
    const Case cases[] = {
        {8, 3, 7, 1, 160, {{1, "8"}, {2, "7"}, {3, "6"}, {4, "5"}, {5, "4"}, {6, "3"}, {7, "2"}, {8, "1"}}},
        {35,
         2,
         35,
         4,
         180,
         {{4, "32"},
          {8, "28"},
          {12, "24"},
          {16, "20"},
          {20, "16"},
          {24, "12"},
          {28, "8"},
          {32, "4"},
          {36, ""}}},
        {0, 0, 2, 1, 60, {}}, // nothing found: no labels, nothing divides by zero
        {1, 1, 2, 1, 60, {{1, "1"}, {2, ""}, {3, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        const Scale scale = HistoryScale(c.max, c.min);
        EXPECT_EQ(scale.yMax, c.yMax);
        EXPECT_EQ(scale.step, c.step);
        EXPECT_EQ(scale.plotHeight, c.plotHeight);
        const auto labels = HistoryYLabels(scale, c.max);
        ASSERT_EQ(labels.size(), c.labels.size());
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(labels[i].first, c.labels[i].first);
            EXPECT_EQ(str(labels[i].second), c.labels[i].second);
        }
    }
}

// 95 rounds up to a step of 10 and a top of 100, while 100 gives a step of 11 and a top of 110. 0
// still gives a step of 1, so nothing divides by zero. plotHeight follows the same (yMax / step +
// 1) * 20 rule.
TEST(ChartScale, ScoreScale) {
    struct Case {
        int32_t max, step, yMax;
    };
    for (const Case& c : {Case{95, 10, 100}, Case{100, 11, 110}, Case{0, 1, 1}, Case{9, 1, 10}}) {
        const Scale scale = ScoreScale(c.max);
        EXPECT_EQ(scale.step, c.step) << c.max;
        EXPECT_EQ(scale.yMax, c.yMax) << c.max;
        EXPECT_EQ(scale.plotHeight, (c.yMax / c.step + 1) * 20) << c.max;
    }
}

// Zeros are skipped when the minimum is found, and the compared columns count as well. For
// example, 9, 2 and 12 give a maximum of 12 and a minimum of 2.
TEST(ChartScale, MaxAndMin) {
    struct Case {
        const char* what;
        std::vector<RankingPositionRow> rows;
        int32_t max, min;
    };
    const Case cases[] = {
        {"mixed", positionRows({5, 3, 0, 8}), 8, 3},
        {"first not found", positionRows({0, 0, 7, 4}), 7, 4},
        {"none found", positionRows({0, 0, 0}), 0, 0},
        {"empty", {}, 0, 0},
        {"compared columns count", {{1, 9, 2, 0}, {2, 0, 0, 12}}, 12, 2},
    };
    for (const Case& c : cases) {
        int32_t max = 0, min = 0;
        FindArrayMaxMin(c.rows, max, min);
        EXPECT_EQ(max, c.max) << c.what;
        EXPECT_EQ(min, c.min) << c.what;
    }
    int32_t max = 0, min = 0;
    // Score values are parsed as text. "0" is skipped for the minimum, and "12.4" becomes 12.
    FimColMaxMin(urlScores({{"a", "0"}, {"b", "40"}, {"c", "12.4"}}), max, min);
    EXPECT_EQ(max, 40);
    EXPECT_EQ(min, 12);
}

// When the first name is <None> in any case, it stands alone. When the first name is empty, the
// caption reads None. A second name is appended after a comma as given, even when it is empty.
TEST(ChartCaptions, LineCompareCaption) {
    struct Case {
        int kind;
        const char *name1, *name2, *expected;
    };
    const Case cases[] = {
        {CompareURLs, "<None>", "<none>", "Compare URL: <None>"},
        {CompareURLs, "http://a.com/", "<None>", "Compare URL: http://a.com/, <None>"},
        {CompareKeywords, "", "", "Compare Keyword: None"},
        {CompareKeywords, "red", "", "Compare Keyword: red, "},
        {CompareEngines, "<None>", "<None>", "Compare Engine: <None>"},
        {CompareEngines, "Bing", "Yahoo", "Compare Engine: Bing, Yahoo"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(LineCompareCaption(c.kind, QString::fromUtf8(c.name1), QString::fromUtf8(c.name2))),
                  c.expected);
}

// Positions 5, 3, 0 and 8 have a maximum of 8, so bar values are 9 - position: 4, 6 and 1, while
// the not-found 0 stays 0. Each date takes three places, with its value at 3i and its date name at
// 3i + 1. Four dates still fill ten dates' worth of places, 30 in all.
TEST(ChartDrawing, HistoryBarsOnTheReportSurface) {
    ChartSurface chart;
    chart.Name = QStringLiteral("DRWREPORT");
    DrawBarChart(positionRows({5, 3, 0, 8}), chart, sampleRanking(), QStringLiteral("Compare Keyword: "),
                 QStringLiteral("Date Range: x"));
    EXPECT_EQ(chart.yMax, 7);
    EXPECT_EQ(chart.yStep, 1);
    EXPECT_EQ(chart.plotHeight, 160);
    EXPECT_EQ(chart.baseLine, 240);
    EXPECT_EQ(chart.xExtent, 30);
    // The surface size is 15 times the image size: 370 * 15 high and 665 * 15 wide, as the image
    // checks below confirm.
    EXPECT_FLOAT_EQ(chart.Height, (240 + 130) * 15);
    EXPECT_FLOAT_EQ(chart.Width, (30 * 20 + 40 + 25) * 15);
    EXPECT_EQ(chart.plotWidth, 30 * 20 + 25 - 2);
    ASSERT_EQ(chart.bars().size(), 30u);
    const double expected[] = {4, 6, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chart.bars()[size_t(3 * i)].value, expected[i]);
        EXPECT_EQ(str(chart.bars()[size_t(3 * i + 1)].name), str(DateLabel(vb::DateSerial(2026, 3, 1 + i))));
    }
    EXPECT_EQ(str(chart.bars()[4].name), "02/Mar");
    for (size_t i = 12; i < 30; ++i)
        EXPECT_EQ(chart.bars()[i].value, 0);
    EXPECT_EQ(chart.yLabels().size(), 8u);
    EXPECT_EQ(str(chart.title), "Keyword:   blue widgets");
    ASSERT_EQ(chart.texts().size(), 3u);
    // Engine and date range share one line, separated by 25 spaces.
    EXPECT_EQ(str(chart.texts()[0].text), "Engine: Google" + std::string(25, ' ') + "Date Range: x");
    EXPECT_EQ(str(chart.texts()[1].text), "Ranking URL: http://www.example.com/");
    EXPECT_EQ(chart.texts()[2].y, 240 + 90);

    const QImage& image = chart.image();
    EXPECT_EQ(image.width(), 665);
    EXPECT_EQ(image.height(), 370);
    // Bars 0, 3 and 9 are the value places of the first, second and fourth dates, with heights 4,
    // 6 and 1.
    EXPECT_EQ(barPixel(chart, image, 0, 4), rgbOf(kSeries1Colour));
    EXPECT_EQ(barPixel(chart, image, 3, 6), rgbOf(kSeries1Colour));
    EXPECT_EQ(barPixel(chart, image, 9, 1), rgbOf(kSeries1Colour));
}

// The computed report width of 5475 is raised to the minimum of 6200, and plotWidth is that width
// over 15, less 42. A drwGraph surface keeps its given 9000 by 5000: 9000 / 15 = 600, less 42.
// Twelve line points give an extent of 13. Twelve bar dates give 36 places, above the ten-date
// minimum.
TEST(ChartDrawing, NarrowReportChartKeepsTheMinimumWidthAndOtherSurfacesKeepTheirSize) {
    ChartSurface report;
    report.Name = QStringLiteral("drwReport");
    DrawBarScoreChart({{QStringLiteral("3/1/2026"), QStringLiteral("12")}}, report, QStringLiteral("t"),
                      QStringLiteral("c"));
    // (15 * 20 + 40 + 25) * 15 = 5475: below the minimum.
    EXPECT_FLOAT_EQ(report.Width, 6200);
    EXPECT_EQ(report.plotWidth, int(std::lround(6200.0 / 15 - 42)));

    ChartSurface shown;
    shown.Name = QStringLiteral("drwGraph");
    shown.Width = 9000;
    shown.Height = 5000;
    DrawLineChart(positionRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), shown, sampleRanking(),
                  CompareKeywords, QString(), QString(), QString());
    EXPECT_FLOAT_EQ(shown.Width, 9000);
    EXPECT_FLOAT_EQ(shown.Height, 5000);
    EXPECT_EQ(shown.plotWidth, 600 - 42);
    EXPECT_EQ(shown.xExtent, 13);
    EXPECT_EQ(shown.keyX, 600 - 42 - 120);
    EXPECT_EQ(str(shown.texts()[2].text), "Compare Keyword: None");

    ChartSurface bars;
    DrawBarChart(positionRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), bars, sampleRanking(), QString(),
                 QString());
    EXPECT_EQ(bars.xExtent, 36);
    EXPECT_EQ(bars.bars().size(), 36u);
}

// Empty, all-not-found and single-date series must still render an image, with a step of at least
// 1. An empty score series gets a top of 1.
TEST(ChartDrawing, DegenerateSeriesStillDraw) {
    struct Case {
        const char* what;
        std::vector<RankingPositionRow> rows;
    };
    const Case cases[] = {
        {"empty", {}}, {"none found", positionRows({0, 0, 0})}, {"single date", positionRows({4})}};
    for (const Case& c : cases) {
        ChartSurface bars, lines;
        bars.Name = lines.Name = QStringLiteral("drwReport");
        DrawBarChart(c.rows, bars, sampleRanking(), QString(), QString());
        DrawLineChart(c.rows, lines, sampleRanking(), CompareEngines, QStringLiteral("<None>"),
                      QStringLiteral("<None>"), QString());
        EXPECT_FALSE(bars.image().isNull()) << c.what;
        EXPECT_FALSE(lines.image().isNull()) << c.what;
        EXPECT_GE(bars.yStep, 1) << c.what;
    }
    ChartSurface scores;
    DrawLineScoreChart({}, scores, QStringLiteral("t"), QString());
    EXPECT_FALSE(scores.image().isNull());
    EXPECT_EQ(scores.yMax, 1);
    ChartSurface urls;
    DrawBarScoreURLChart(urlScores({{"http://a.com/", "0"}}), urls, QStringLiteral("3/1/2026"));
    EXPECT_FALSE(urls.image().isNull());
}

// Every pair of drawn y labels must lie at least one text line apart, from two positions up to 40
// positions spread from 1 to 97.
TEST(ChartDrawing, YLabelsNeverPrintOverEachOther) {
    struct Case {
        const char* what;
        std::vector<RankingPositionRow> rows;
    };
    std::vector<RankingPositionRow> wide;
    for (int32_t i = 0; i < 40; ++i)
        wide.push_back({int32_t(vb::DateSerial(2026, 3, 1)) + i, 1 + (i * 7) % 97, 0, 0});
    const Case cases[] = {{"two dates", positionRows({1, 2})},
                          {"one place", positionRows({1})},
                          {"positions 8 to 10: one label above the top", positionRows({10, 8})},
                          {"positions 1 to 97", wide}};
    for (const Case& c : cases) {
        ChartSurface bars, lines;
        bars.Name = lines.Name = QStringLiteral("drwGraph");
        bars.Width = lines.Width = 9000;
        bars.Height = lines.Height = 5000;
        DrawBarChart(c.rows, bars, sampleRanking(), QString(), QString());
        DrawLineChart(c.rows, lines, sampleRanking(), CompareEngines, QStringLiteral("<None>"),
                      QStringLiteral("<None>"), QString());
        for (const ChartSurface* chart : {&bars, &lines}) {
            const int line = QFontMetrics(chart->textFont).height();
            const auto& drawn = chart->drawnYLabels();
            EXPECT_FALSE(drawn.empty()) << c.what;
            for (size_t i = 0; i < drawn.size(); ++i)
                for (size_t j = i + 1; j < drawn.size(); ++j)
                    EXPECT_GE(std::abs(drawn[i].at - drawn[j].at), line)
                        << c.what << ": " << str(drawn[i].text) << " and " << str(drawn[j].text);
        }
    }
}

// A caption drawn at or below the base line must start below the lowest date name. This holds for
// score bars, score lines and a history bar chart.
TEST(ChartDrawing, CaptionsUnderTheAxisStartBelowTheUprightDateNames) {
    const std::vector<RankingScoreRow> scores{{QStringLiteral("12/7/2026"), QStringLiteral("120")},
                                              {QStringLiteral("12/14/2026"), QStringLiteral("150")}};
    ChartSurface bars, lines, history;
    for (ChartSurface* chart : {&bars, &lines, &history}) {
        chart->Name = QStringLiteral("drwGraph");
        chart->Width = 9000;
        chart->Height = 5000;
    }
    DrawBarScoreChart(scores, bars, QStringLiteral("Score"),
                      QStringLiteral("Date Range: 12/7/2026 To: 12/14/2026"));
    DrawLineScoreChart(scores, lines, QStringLiteral("Score"),
                       QStringLiteral("Date Range: 12/7/2026 To: 12/14/2026"));
    DrawBarChart(positionRows({3, 2}), history, sampleRanking(), QStringLiteral("Compare URL: rival.com"),
                 QStringLiteral("Date Range: a To: b"));
    for (const ChartSurface* chart : {&bars, &lines, &history}) {
        ASSERT_FALSE(chart->drawnTexts().empty());
        EXPECT_GT(chart->namesBottom(), chart->baseLine);
        for (const auto& text : chart->drawnTexts())
            if (text.y >= chart->baseLine)
                EXPECT_GT(text.y, chart->namesBottom()) << str(text.text);
    }
}

TEST(ChartDrawing, AComparisonOfNothingIsNeitherDrawnNorListed) {
    for (const QString& none : {QStringLiteral("<None>"), QStringLiteral("<none>"), QString()}) {
        ChartSurface chart;
        DrawLineChart(positionRows({3, 2}), chart, sampleRanking(), CompareURLs, QStringLiteral("rival.com"),
                      none, QString());
        QStringList series;
        for (const auto& point : chart.points())
            if (!series.contains(point.series))
                series << point.series;
        EXPECT_EQ(series,
                  (QStringList{QStringLiteral("http://www.example.com/"), QStringLiteral("rival.com")}))
            << str(none);
        for (const auto& point : chart.points())
            EXPECT_NE(point.colour, kSeries3Colour);
    }
}

// For 365 dates the extent stays at 3 * 365, although each place is narrower than 3 pixels. Bars
// are drawn at least 3 pixels wide and packed together.
TEST(ChartDrawing, AYearOfBarsKeepsAVisibleWidthAndTheDesktopFont) {
    std::vector<RankingPositionRow> year;
    for (int32_t i = 0; i < 365; ++i)
        year.push_back({int32_t(vb::DateSerial(2025, 1, 1)) + i, 1 + i % 20, 2 + i % 15, 0});
    ChartSurface chart;
    chart.Name = QStringLiteral("drwGraph");
    chart.Width = 1100 * 15;
    chart.Height = 500 * 15;
    DrawBarChart(year, chart, sampleRanking(), QString(), QString());
    EXPECT_EQ(chart.xExtent, 3 * 365); // the scale stays as set
    EXPECT_LT(chart.barPlaceWidth(), 3);
    EXPECT_GE(chart.barWidth(), 3);
    EXPECT_TRUE(chart.barsPacked());
    // Along the base line every run of one bar colour is at least the minimum width: no hairlines,
    // no bar covering its neighbour.
    const QImage& image = chart.image();
    // One row above the base line, so the scan crosses every bar.
    const int y = chart.baseLine - 1;
    int run = 0, runs = 0;
    QRgb colour = 0xFFFFFF;
    for (int x = chart.LeftOffset() + 1; x < chart.LeftOffset() + chart.plotWidth; ++x) {
        const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
        if (pixel == colour) {
            ++run;
            continue;
        }
        // Runs of white and of 0xDCDCDC are not bar colours, so they are neither checked nor
        // counted.
        if (colour != 0xFFFFFF && colour != 0xDCDCDC) {
            EXPECT_GE(run, 3) << "at x " << x;
            ++runs;
        }
        colour = pixel;
        run = 1;
    }
    // More than 100 bar runs shows the bars are not merged into a few blocks.
    EXPECT_GT(runs, 100);

    // Chart text is the desktop's own font (at the chart's sizes), kerned as usual.
    EXPECT_EQ(chart.textFont.family(), QGuiApplication::font().family());
    EXPECT_TRUE(chart.textFont.kerning());
    EXPECT_EQ(chart.textFont.pointSize(), 8);
    EXPECT_EQ(chart.titleFont.pointSize(), 10);
}

// URL names are cut to 30 characters for bars and to 50 for line labels. A single score item still
// fills 15 bar places, and the line chart has an extent of 11.
TEST(ChartDrawing, UrlNamesAreCutForBarsAndLines) {
    const auto items = urlScores({{"http://www.example.com/a/very/long/path/to/a/page.html", "30"}});
    ChartSurface bars, lines;
    DrawBarScoreURLChart(items, bars, QStringLiteral("3/1/2026"));
    DrawLineScoreURLChart(items, lines, QStringLiteral("3/1/2026 10:00:00 AM"));
    EXPECT_EQ(bars.bars().front().name.size(), 30);
    EXPECT_EQ(bars.bars().size(), 15u);
    EXPECT_EQ(lines.xLabels().front().text.size(), 50);
    EXPECT_EQ(str(bars.title), "Date: 3/1/2026");
    EXPECT_EQ(lines.xExtent, 11);
}

// Saves a bar chart and a line chart as GIF and reads them back. Size, series colours at known
// spots and file mode 0644 must survive. A path in a missing folder must make SaveGif return
// false.
TEST(ChartImages, GifReadsBackWithSizeColoursAndMode) {
    TempTree tree;
    ChartSurface chart;
    chart.Name = QStringLiteral("drwReport");
    std::vector<RankingPositionRow> rows = positionRows({2, 6, 1});
    // Fills the compared columns so that all three series colours appear.
    rows[0].Pos2 = 4;
    rows[1].Pos3 = 3;
    DrawBarChart(rows, chart, sampleRanking(), QString(), QString());
    const QString barsPath = tree.path(QStringLiteral("bars.gif"));
    ASSERT_TRUE(chart.SaveGif(barsPath));
    QImage image(barsPath, "GIF");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), chart.image().size());
    // max 6: positions 2, 4 and 3 are drawn at 5, 3 and 4.
    EXPECT_EQ(barPixel(chart, image, 0, 5), rgbOf(kSeries1Colour));
    EXPECT_EQ(barPixel(chart, image, 1, 3), rgbOf(kSeries2Colour));
    EXPECT_EQ(barPixel(chart, image, 5, 4), rgbOf(kSeries3Colour));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(barsPath).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    ChartSurface line;
    DrawLineScoreChart({{QStringLiteral("3/1/2026"), QStringLiteral("20")},
                        {QStringLiteral("3/2/2026"), QStringLiteral("50")}},
                       line, QStringLiteral("Score"), QString());
    const QString linePath = tree.path(QStringLiteral("line.gif"));
    ASSERT_TRUE(line.SaveGif(linePath));
    QImage lineImage(linePath, "GIF");
    // The second point of the score line, at 50, must show in the first series colour.
    EXPECT_EQ(lineImage.pixel(line.pointX(2), line.valueY(50)) & 0xFFFFFF, rgbOf(kSeries1Colour));

    EXPECT_FALSE(line.SaveGif(tree.path(QStringLiteral("no/such/folder/x.gif"))));
}
