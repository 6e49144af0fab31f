#pragma once

#include "platform/documents/ChartSurface.h"
#include "projects/clsRanking.h"
#include "projects/clsVista.h"

#include <QString>
#include <cstdint>
#include <vector>

// Ranking history and ranking score charts, drawn as bars or lines on a chart surface. A surface
// named "drwReport" (the report window's) is also sized to fit the chart so the saved image grows
// with the data; any other surface keeps its size. Keeps no state between calls.
namespace modGraph {

constexpr uint32_t kSeries1Colour = 255;      // red
constexpr uint32_t kSeries2Colour = 16744576; // light blue
constexpr uint32_t kSeries3Colour = 8454143;  // light yellow

enum CompareKind { CompareEngines = 0, CompareKeywords = 1, CompareURLs = 2 };

void DrawBarChart(const std::vector<RankingPositionRow>& positions, ChartSurface& chart,
                  const clsRanking& ranking, const QString& compareCaption, const QString& dateRangeCaption);
void DrawLineChart(const std::vector<RankingPositionRow>& positions, ChartSurface& chart,
                   const clsRanking& ranking, int compareKind, const QString& compareName1,
                   const QString& compareName2, const QString& dateRangeCaption);
void DrawBarScoreChart(const std::vector<RankingScoreRow>& scores, ChartSurface& chart, const QString& title,
                       const QString& caption);
void DrawLineScoreChart(const std::vector<RankingScoreRow>& scores, ChartSurface& chart, const QString& title,
                        const QString& caption);
void DrawBarScoreURLChart(const NameValueCollection& urlScores, ChartSurface& chart, const QString& dateText);
void DrawLineScoreURLChart(const NameValueCollection& urlScores, ChartSurface& chart,
                           const QString& dateText);

void ResetBarChart(ChartSurface& chart);
void ResetLineScoreChart(ChartSurface& chart);

// max: the largest value; min: the smallest value of at least 1, or 0 when none is positive. Both
// scan into the caller's values (callers pass 0).
void FindArrayMaxMin(const std::vector<RankingPositionRow>& positions, int32_t& max, int32_t& min);
void FindArrayMaxMin(const std::vector<RankingScoreRow>& scores, int32_t& max, int32_t& min);
void FimColMaxMin(const NameValueCollection& items, int32_t& max, int32_t& min);

void DrawHistoryCaptions(ChartSurface& chart, const clsRanking& ranking, const QString& compareCaption,
                         const QString& dateRangeCaption);
void DrawScoreCaptions(ChartSurface& chart, const QString& title, const QString& caption);

// The scale rules, apart so they can be checked without drawing.
struct Scale {
    int32_t yMax = 0;
    int32_t step = 1;
    int32_t plotHeight = 0;
};
Scale HistoryScale(int32_t max, int32_t min);
Scale ScoreScale(int32_t max);
// The texts of the Y labels of a history chart, keyed by height; empty when nothing was found.
std::vector<std::pair<int32_t, QString>> HistoryYLabels(const Scale& scale, int32_t max);
QString LineCompareCaption(int compareKind, const QString& name1, const QString& name2);
QString DateLabel(double day);
// False for a comparison that names nothing: empty or "<None>" (any case).
bool HasCompareSubject(const QString& name);

} // namespace modGraph
