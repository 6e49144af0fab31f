#pragma once

#include "platform/documents/ChartSurface.h"
#include "reports/ReportContext.h"

#include <QString>
#include <QStringList>
#include <functional>

// The ranking history and ranking score reports: chart images drawn from the ranking database and
// saved as GIF files under the report folder, and the HTML pages that show them. Images and pages
// are named from the window's choices (ReportChoices); the page finds the images by those names.
namespace reports {

// "Bar" or "Line" (chart type 0 or 1).
QString ChartTypePrefix(int chartType);
// The image of one keyword's history, relative to the report folder:
// "URL/", "Engine/" or "Keyword/", the prefix, the keyword (spaces as "_"), the two day serials.
QString HistoryImagePath(const ReportChoices& choices, const QString& keyword);
// The score image of the project (kind 1), of one engine (kind 2) or of the own URLs (kind 3),
// relative to the report folder; "" for kind 3 without a date.
QString ScoreImagePath(const ReportChoices& choices, const QString& engine = QString());

// What an image run did: the images written (paths relative to the report folder) and the names
// (keywords or engines) whose image could not be drawn or saved.
struct ChartImageRun {
    QStringList written;
    QStringList failed;
};

// Saves a drawn chart; replaceable so a test can make one save fail.
using ChartSaver = std::function<bool(const ChartSurface& chart, const QString& path)>;

// One history image per project keyword that has a position in the range. An image that fails is
// logged and the run goes on with the next keyword. An image of a name the run draws nothing for
// (no position, no score, or a failed save) is removed: it would show an earlier selection.
ChartImageRun HistoryGifFiles(ReportContext& context, ChartSurface& chart, const ChartSaver& save = {});
// The score image(s) of the chosen score kind.
ChartImageRun ScoreGifFiles(ReportContext& context, ChartSurface& chart, const ChartSaver& save = {});

// The pages: exactly the images `run` wrote, in one table, the failed ones named under it.
ReportOutcome HistoryGraphHTML(ReportContext& context, const ChartImageRun& run);
ReportOutcome ScoreHTML(ReportContext& context, const ChartImageRun& run);

// Images then page, as the report window's two buttons build them.
ReportOutcome CreateHistoryReport(ReportContext& context);
ReportOutcome CreateScoreReport(ReportContext& context);

} // namespace reports
