/*
 * Draws the report charts onto a ChartSurface: rank-history bar and line charts with up to two
 * comparison series, score-by-date bar and line charts, and score-by-URL bar and line charts for
 * one date. Each Draw function runs the same pipeline: reset the surface, find the data's max and
 * min, derive a Scale, apply the scale and then the size (the size needs the scale's baseline),
 * add bars or points with their labels, add captions, then call Draw. Ranks are flipped so that
 * rank 1 is drawn tallest. Most Draw functions log errors through modCommon::WriteLog instead of
 * throwing them.
 */
#include "reports/modGraph.h"

#include "core/modCommon.h"
#include "platform/vb/VbDate.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"

#include <cmath>
#include <exception>

namespace modGraph {
namespace {

// Factor between chart units and surface size: applySize multiplies by it to set Height and Width,
// and divides Width by it to get plotWidth back.
constexpr int kTwips = 15;
// Smallest Width the report surface gets, in the same scaled units as Width.
constexpr float kMinReportWidth = 6200;

// Text that does not parse as a number gives 0, so a blank or non-numeric total counts the same as
// a zero score.
int32_t scoreValue(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? vb::CLng(value) : 0;
}

// Turns a rank into a bar height so better ranks draw taller. For example, with max 12, rank 1
// gives 12 and rank 12 gives 1. A position of 0 or less means no ranking and stays 0.
int32_t drawnPosition(int32_t position, int32_t max) {
    return position > 0 ? max + 1 - position : 0;
}

// Fits the report surface to the chart, then the plot to the surface.
void applySize(ChartSurface& chart, int extraBelowBase) {
    // Only the surface named drwReport, in any letter case, is resized. Other surfaces keep their
    // Height and Width and only get plotWidth recomputed. For example, baseLine 200 plus 130 below
    // it gives Height 330*15 = 4950.
    if (chart.Name.compare(QLatin1String("drwReport"), Qt::CaseInsensitive) == 0) {
        chart.Height = float((chart.baseLine + extraBelowBase) * kTwips);
        const float width = float(std::lround((chart.xExtent * 20 + chart.LeftOffset() + 25) * kTwips));
        // Few columns would give a narrow surface, so the width is clamped up to kMinReportWidth.
        chart.Width = width > kMinReportWidth ? width : kMinReportWidth;
    }
    // Runs after any resize so plotWidth follows the new Width.
    chart.plotWidth = int(std::lround(chart.Width / kTwips - chart.LeftOffset() - 2));
}

// Must run before applySize, which reads baseLine. For example, plotHeight 120 with baseOffset 80
// puts the baseline at 200, leaving 80 units under the plot.
void applyScale(ChartSurface& chart, const Scale& scale, int baseOffset) {
    chart.yMax = scale.yMax;
    chart.yStep = scale.step;
    chart.plotHeight = scale.plotHeight;
    chart.baseLine = scale.plotHeight + baseOffset;
}

void addHistoryYLabels(ChartSurface& chart, const Scale& scale, int32_t max) {
    for (const auto& [at, text] : HistoryYLabels(scale, max))
        chart.AddYLabel(at, text);
}

// Score charts are labelled with the score at every step of the value axis.
void addScoreYLabels(ChartSurface& chart, const Scale& scale) {
    // For example, step 4 and yMax 40 give eleven labels: 0, 4, ..., 40.
    for (int32_t t = 0; t <= scale.yMax; t += scale.step)
        chart.AddYLabel(t, QString::number(t));
}

// A day that vb::ParseDate can't read is shown as its raw text instead of a dd/MMM label.
QString scoreDateLabel(const QString& dayText) {
    const auto day = vb::ParseDate(dayText);
    return day ? DateLabel(*day) : dayText;
}

void setBoldTitleFont(ChartSurface& chart, bool setSize) {
    chart.titleFont.setBold(true);
    if (setSize)
        chart.titleFont.setPointSize(10);
}

} // namespace

// The axis spans the rank range plus 2, with about ten steps. For example, max 12 and min 3 give
// yMax 11, step 11/10+1 = 2 and plotHeight (11/2+1)*20 = 120.
Scale HistoryScale(int32_t max, int32_t min) {
    Scale scale;
    scale.yMax = max - min + 2;
    scale.step = scale.yMax / 10 + 1;
    scale.plotHeight = (scale.yMax / scale.step + 1) * 20;
    return scale;
}

// Rounds the axis top to the next multiple of step that lies strictly above max. For example, max
// 37 gives step 4, yMax (9+1)*4 = 40 and plotHeight (10+1)*20 = 220. Max 40 gives step 5 and yMax
// 45. Max 0 gives step 1 and yMax 1.
Scale ScoreScale(int32_t max) {
    Scale scale;
    // A negative score (none is expected) would give a step of 0 or less; keep it at least 1.
    scale.step = std::max(1, max / 10 + 1);
    scale.yMax = (max / scale.step + 1) * scale.step;
    scale.plotHeight = (scale.yMax / scale.step + 1) * 20;
    return scale;
}

// Labels each step height with the rank drawn there (max+1-height, the inverse of drawnPosition).
// Heights whose rank would be below 1 get empty text. No data (max 0 or less) gives no labels.
std::vector<std::pair<int32_t, QString>> HistoryYLabels(const Scale& scale, int32_t max) {
    std::vector<std::pair<int32_t, QString>> labels;
    if (max <= 0)
        return labels;
    // The bound is tested before t advances, so the last label is the first multiple of step above
    // yMax. For example, yMax 10 and step 2 give labels at 2, 4, ..., 10 and 12.
    for (int32_t t = 0, k = 1; scale.yMax >= t; ++k) {
        t = scale.step * k;
        const int32_t position = max + 1 - t;
        labels.emplace_back(t, position >= 1 ? QString::number(position) : QString());
    }
    return labels;
}

// Engine and URL comparisons count as absent when both names are "<None>" (in any case); keyword
// comparisons count as absent when both names are empty. Any other kind gives an empty caption.
QString LineCompareCaption(int compareKind, const QString& name1, const QString& name2) {
    const QString none = QStringLiteral("<None>");
    auto same = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    switch (compareKind) {
    case CompareEngines:
        if (same(name1, none) && same(name2, none))
            return QStringLiteral("Compare Engine: <None>");
        return QStringLiteral("Compare Engine: ") + name1 + QStringLiteral(", ") + name2;
    case CompareKeywords:
        if (name1.isEmpty() && name2.isEmpty())
            return QStringLiteral("Compare Keyword: None");
        return QStringLiteral("Compare Keyword: ") + name1 + QStringLiteral(", ") + name2;
    case CompareURLs:
        if (same(name1, none) && same(name2, none))
            return QStringLiteral("Compare URL: <None>");
        return QStringLiteral("Compare URL: ") + name1 + QStringLiteral(", ") + name2;
    default:
        return QString();
    }
}

// Blank text and "<None>" in any case, after trimming, both mean no comparison.
bool HasCompareSubject(const QString& name) {
    const QString text = name.trimmed();
    return !text.isEmpty() && text.compare(QLatin1String("<None>"), Qt::CaseInsensitive) != 0;
}

QString DateLabel(double day) {
    return vb::FormatDate(day, QStringLiteral("dd/MMM"));
}

// Max is only raised, so the caller must start it at 0. Min becomes the smallest positive value
// seen; zeros (no ranking) are skipped unless min is still 0. Empty input leaves both values as
// passed in.
void FindArrayMaxMin(const std::vector<RankingPositionRow>& positions, int32_t& max, int32_t& min) {
    if (positions.empty())
        return;
    min = positions.front().Pos1;
    for (const RankingPositionRow& row : positions)
        for (int32_t value : {row.Pos1, row.Pos2, row.Pos3}) {
            if (value > max)
                max = value;
            // While min is 0 it takes whatever value comes next, so a leading unranked row doesn't
            // pin min at 0. Min stays 0 only if every value is 0.
            if (min == 0)
                min = value;
            else if (value >= 1 && value < min)
                min = value;
        }
}

// Same rules as the rank overload, applied to each row's Total after scoreValue rounding.
void FindArrayMaxMin(const std::vector<RankingScoreRow>& scores, int32_t& max, int32_t& min) {
    if (scores.empty())
        return;
    min = scoreValue(scores.front().Total);
    for (const RankingScoreRow& row : scores) {
        const int32_t value = scoreValue(row.Total);
        if (value > max)
            max = value;
        if (min == 0)
            min = value;
        else if (value >= 1 && value < min)
            min = value;
    }
}

// Items are indexed from 1 to Count(). If an item throws, the error is logged and max and min keep
// what was found before it.
void FimColMaxMin(const NameValueCollection& items, int32_t& max, int32_t& min) {
    try {
        for (int i = 1; i <= items.Count(); ++i) {
            const int32_t value = scoreValue(items.Item(i)->Value());
            if (value > max)
                max = value;
            if (min == 0)
                min = value;
            else if (value >= 1 && value < min)
                min = value;
        }
    } catch (const std::exception& error) {
        modCommon::WriteLog(QStringLiteral("modGraph_FimColMaxMin_Error: ") +
                            QString::fromUtf8(error.what()));
    }
}

// Clears the surface and puts fixed values into numbered settings slots, whose meaning lies in
// ChartSurface. Callers then override some of these slots per chart.
void ResetBarChart(ChartSurface& chart) {
    chart.Clear();
    chart.kind = ChartSurface::Bars;
    chart.title.clear();
    chart.settings[45] = 0;
    chart.settings[46] = 0;
    chart.settings[57] = 0.0;
    chart.settings[62] = 5.0;
    chart.settings[51] = true;
    chart.settings[30] = false;
    chart.settings[50] = false;
}

// Line and score charts share this reset. A failure is logged and leaves the surface partly reset.
void ResetLineScoreChart(ChartSurface& chart) {
    try {
        chart.Clear();
        chart.kind = ChartSurface::Lines;
        chart.title.clear();
        chart.settings[62] = 0.0;
        chart.settings[51] = true;
        chart.settings[30] = false;
        chart.settings[59] = 2;
        chart.settings[68] = 0;
        chart.settings[61] = 4;
        chart.settings[60] = 1;
    } catch (const std::exception& error) {
        modCommon::WriteLog(QStringLiteral("modGraph_ResetLineScoreChart_Error: ") +
                            QString::fromUtf8(error.what()));
    }
}

// The title sits at a fixed position. The engine/date line, the URL line and the comparison
// caption are stacked 60, 75 and 90 units below the baseline, which is why history charts reserve
// 130 units below it.
void DrawHistoryCaptions(ChartSurface& chart, const clsRanking& ranking, const QString& compareCaption,
                         const QString& dateRangeCaption) {
    chart.title = QStringLiteral("Keyword:   ") + ranking.Keyword();
    chart.showTitle = true;
    setBoldTitleFont(chart, true);
    chart.titleX = 60;
    chart.titleY = 5;
    const int x = chart.LeftOffset() + 20;
    chart.AddText(QStringLiteral("Engine: ") + ranking.Engine() + QString(25, QLatin1Char(' ')) +
                      dateRangeCaption,
                  x, chart.baseLine + 60);
    chart.AddText(QStringLiteral("Ranking URL: ") + ranking.URL(), x, chart.baseLine + 75);
    chart.AddText(compareCaption, x, chart.baseLine + 90);
    chart.textFont.setPointSize(8);
}

// The title and the caption both start 20 units right of the left offset. The caption sits 40
// units below the baseline.
void DrawScoreCaptions(ChartSurface& chart, const QString& title, const QString& caption) {
    chart.title = title;
    chart.showTitle = true;
    setBoldTitleFont(chart, true);
    chart.titleX = chart.LeftOffset() + 20;
    chart.titleY = 20;
    chart.AddText(caption, chart.LeftOffset() + 20, chart.baseLine + 40);
}

// Each date row becomes a group of three bars: the ranking's own position and the two comparison
// positions.
void DrawBarChart(const std::vector<RankingPositionRow>& positions, ChartSurface& chart,
                  const clsRanking& ranking, const QString& compareCaption, const QString& dateRangeCaption) {
    try {
        ResetBarChart(chart);
        chart.settings[54] = false;
        int32_t max = 0, min = 0;
        FindArrayMaxMin(positions, max, min);
        const Scale scale = HistoryScale(max, min);
        const int rows = int(positions.size());
        // Up to ten rows use 30 columns, which is ten groups of three; more rows get three columns
        // each.
        chart.xExtent = rows <= 10 ? 30 : 3 * rows;
        chart.barsPerGroup = 3;
        applyScale(chart, scale, 80);
        applySize(chart, 130);
        chart.settings[65] = true;
        chart.settings[97] = false;
        for (const RankingPositionRow& row : positions) {
            chart.AddBar(QString(), drawnPosition(row.Pos1, max), kSeries1Colour);
            // Only the middle bar of a group carries the date, so the label sits under the group's
            // centre.
            chart.AddBar(DateLabel(row.DaySerial), drawnPosition(row.Pos2, max), kSeries2Colour);
            chart.AddBar(QString(), drawnPosition(row.Pos3, max), kSeries3Colour);
        }
        // Pads with empty groups up to ten, so a short history keeps the same layout as a full
        // one.
        for (int group = rows + 1; group <= 10; ++group)
            for (int i = 0; i < 3; ++i)
                chart.AddBar(QString(), 0,
                             i == 0   ? kSeries1Colour
                             : i == 1 ? kSeries2Colour
                                      : kSeries3Colour);
        // Labels are prepared only after all bars exist; the rank labels on the value axis come
        // after that.
        chart.PrepareLabels();
        addHistoryYLabels(chart, scale, max);
        DrawHistoryCaptions(chart, ranking, compareCaption, dateRangeCaption);
        chart.Draw();
    } catch (const std::exception& error) {
        modCommon::WriteLog(QStringLiteral("modGraph_DrawBarChart: ") + QString::fromUtf8(error.what()));
    }
}

void DrawLineChart(const std::vector<RankingPositionRow>& positions, ChartSurface& chart,
                   const clsRanking& ranking, int compareKind, const QString& compareName1,
                   const QString& compareName2, const QString& dateRangeCaption) {
    try {
        ResetLineScoreChart(chart);
        chart.settings[58] = false;
        int32_t max = 0, min = 0;
        FindArrayMaxMin(positions, max, min);
        const Scale scale = HistoryScale(max, min);
        const int rows = int(positions.size());
        // One column per row plus one, with at least eleven columns, so up to ten points always
        // spread over the same width.
        chart.xExtent = rows <= 10 ? 11 : rows + 1;
        applyScale(chart, scale, 90);
        applySize(chart, 130);
        chart.settings[30] = true;
        chart.settings[65] = true;
        chart.settings[64] = true;
        chart.keyY = 30;
        // The key goes 120 units in from the right edge of the plot. When the plot is too narrow
        // for that, it starts at the left offset.
        chart.keyX = chart.plotWidth >= 121 ? chart.plotWidth - 120 : chart.LeftOffset();
        chart.PrepareLabels();
        const QString compareCaption = LineCompareCaption(compareKind, compareName1, compareName2);
        // The first series is named after whichever field is being compared. Any kind other than
        // engines or keywords falls back to the URL.
        const QString subject = compareKind == CompareEngines    ? ranking.Engine()
                                : compareKind == CompareKeywords ? ranking.Keyword()
                                                                 : ranking.URL();
        // A comparison left at "<None>" (or empty) has nothing to show: no line along the axis, no key.
        const bool drawCompare1 = HasCompareSubject(compareName1);
        const bool drawCompare2 = HasCompareSubject(compareName2);
        // Points use x positions 1 to rows, matching the x labels added alongside them.
        for (int i = 1; i <= rows; ++i) {
            const RankingPositionRow& row = positions[size_t(i - 1)];
            chart.AddPoint(i, drawnPosition(row.Pos1, max), kSeries1Colour, subject);
            if (drawCompare1)
                chart.AddPoint(i, drawnPosition(row.Pos2, max), kSeries2Colour, compareName1);
            if (drawCompare2)
                chart.AddPoint(i, drawnPosition(row.Pos3, max), kSeries3Colour, compareName2);
            chart.AddXLabel(i, DateLabel(row.DaySerial));
        }
        addHistoryYLabels(chart, scale, max);
        DrawHistoryCaptions(chart, ranking, compareCaption, dateRangeCaption);
        chart.Draw();
    } catch (const std::exception& error) {
        modCommon::WriteLog(QStringLiteral("modGraph_DrawLineChart: ") + QString::fromUtf8(error.what()));
    }
}

void DrawBarScoreChart(const std::vector<RankingScoreRow>& scores, ChartSurface& chart, const QString& title,
                       const QString& caption) {
    try {
        ResetBarChart(chart);
        chart.settings[54] = true;
        chart.settings[65] = false;
        chart.settings[64] = false;
        int32_t max = 0, min = 0;
        FindArrayMaxMin(scores, max, min);
        const Scale scale = ScoreScale(max);
        const int rows = int(scores.size());
        // Bars are spaced for at least fifteen columns, and the padding below fills the unused
        // ones.
        chart.xExtent = rows <= 15 ? 15 : rows + 1;
        applyScale(chart, scale, 80);
        addScoreYLabels(chart, scale);
        applySize(chart, 100);
        chart.settings[97] = true;
        for (const RankingScoreRow& row : scores)
            chart.AddBar(scoreDateLabel(row.Day), scoreValue(row.Total), kSeries1Colour);
        for (int i = rows + 1; i <= 15; ++i)
            chart.AddBar(QString(), 0, kSeries1Colour);
        DrawScoreCaptions(chart, title, caption);
        chart.Draw();
    } catch (const std::exception& error) {
        modCommon::WriteLog(QStringLiteral("modGraph_DrawBarScoreChart: ") + QString::fromUtf8(error.what()));
    }
}

void DrawLineScoreChart(const std::vector<RankingScoreRow>& scores, ChartSurface& chart, const QString& title,
                        const QString& caption) {
    try {
        ResetLineScoreChart(chart);
        chart.settings[58] = false;
        chart.settings[65] = false;
        int32_t max = 0, min = 0;
        FindArrayMaxMin(scores, max, min);
        const Scale scale = ScoreScale(max);
        const int rows = int(scores.size());
        chart.xExtent = rows <= 10 ? 11 : rows + 1;
        applyScale(chart, scale, 80);
        addScoreYLabels(chart, scale);
        applySize(chart, 100);
        chart.settings[64] = true;
        chart.PrepareLabels();
        for (int i = 1; i <= rows; ++i) {
            const RankingScoreRow& row = scores[size_t(i - 1)];
            // Points use the unrounded total, so a fractional score plots at its exact height on
            // the scale built from rounded values. Non-numeric text plots at 0.
            chart.AddPoint(i, row.Total.trimmed().toDouble(), kSeries1Colour, QString());
            chart.AddXLabel(i, scoreDateLabel(row.Day));
        }
        DrawScoreCaptions(chart, title, caption);
        chart.Draw();
    } catch (const std::exception& error) {
        modCommon::WriteLog(QStringLiteral("modGraph_DrawLineScoreChart: ") +
                            QString::fromUtf8(error.what()));
    }
}

// Unlike the other Draw functions, this one has no catch, so an exception from the surface reaches
// the caller. FimColMaxMin still logs its own errors.
void DrawBarScoreURLChart(const NameValueCollection& urlScores, ChartSurface& chart,
                          const QString& dateText) {
    ResetBarChart(chart);
    chart.settings[54] = true;
    chart.settings[65] = false;
    chart.settings[64] = false;
    chart.settings[50] = false;
    int32_t max = 0, min = 0;
    FimColMaxMin(urlScores, max, min);
    const Scale scale = ScoreScale(max);
    const int rows = urlScores.Count();
    chart.xExtent = rows <= 15 ? 15 : rows + 1;
    applyScale(chart, scale, 80);
    addScoreYLabels(chart, scale);
    applySize(chart, 120);
    chart.settings[97] = true;
    for (int i = 1; i <= rows; ++i) {
        const NameValuePtr& item = urlScores.Item(i);
        // URL names are cut to 30 characters for the bar labels.
        chart.AddBar(vb::Left(item->Name(), 30), scoreValue(item->Value()), kSeries1Colour);
    }
    // Pads to fifteen bars, as the date score chart does.
    for (int i = rows + 1; i <= 15; ++i)
        chart.AddBar(QString(), 0, kSeries1Colour);
    chart.title = QStringLiteral("Date: ") + dateText;
    chart.showTitle = true;
    setBoldTitleFont(chart, true);
    chart.titleX = chart.LeftOffset() + 20;
    chart.Draw();
}

void DrawLineScoreURLChart(const NameValueCollection& urlScores, ChartSurface& chart,
                           const QString& dateText) {
    try {
        ResetLineScoreChart(chart);
        chart.settings[58] = true;
        int32_t max = 0, min = 0;
        FimColMaxMin(urlScores, max, min);
        const Scale scale = ScoreScale(max);
        const int rows = urlScores.Count();
        chart.xExtent = rows <= 10 ? 11 : rows + 1;
        applyScale(chart, scale, 80);
        addScoreYLabels(chart, scale);
        // Reserves 200 units below the baseline, where the other score charts reserve 80 to 120;
        // the x labels here are URL names of up to 50 characters.
        applySize(chart, 200);
        chart.settings[64] = true;
        chart.PrepareLabels();
        for (int i = 1; i <= rows; ++i) {
            const NameValuePtr& item = urlScores.Item(i);
            chart.AddPoint(i, item->Value().trimmed().toDouble(), kSeries1Colour, QString());
            chart.AddXLabel(i, vb::Left(item->Name(), 50));
        }
        chart.title = QStringLiteral("Date: ") + dateText;
        chart.showTitle = true;
        // The title is bold but keeps the font's current point size, and its position is left as
        // it was.
        setBoldTitleFont(chart, false);
        chart.Draw();
    } catch (const std::exception& error) {
        modCommon::WriteLog(QStringLiteral("modGraph_DrawLineScoreURLChart: ") +
                            QString::fromUtf8(error.what()));
    }
}

} // namespace modGraph
