/*
 * Stores forty days of rankings for two keywords, two sites and two engines in a fresh database,
 * opens the report window one day after the last of them, and saves pictures of the history and
 * score report options and their pages.
 */
#include "ChartReportsFixture.h"
#include "ShotFolder.h"

#include <QComboBox>
#include <QPushButton>

using namespace reports;

namespace {

class ChartReportPictures : public ChartReportWindowTest {};

} // namespace

// The report window's chart panes and pages over six weeks of lookups.
TEST_F(ChartReportPictures, ChartPanesAndPages) {
    makeDatabase({});
    for (int day = 0; day < 40; ++day) {
        setToday(kOlder + day);
        auto rankings = std::make_shared<RankingCollection>();
        // Positions cycle with the day so the charts have movement; on day 3 they come to 22, 16,
        // 12 and 4.
        const RankingLine rows[] = {{"Google", "red shoes", "www.acme.com", 1 + (day * 7) % 23},
                                    {"Google", "red shoes", "www.rival.com", 1 + (day * 5) % 17},
                                    {"Yahoo", "red shoes", "www.acme.com", 3 + (day * 3) % 29},
                                    {"Google", "blue shoes", "www.acme.com", 1 + day % 9}};
        for (const RankingLine& row : rows) {
            auto ranking = storedRanking(row.engine, row.keyword, row.url, kOlder + day,
                                         {row.pos, 1, 1000, 31 - row.pos});
            rankings->Add(ranking, ranking->Key());
        }
        bool newTable = false;
        vista->SaveRankingData(rankings, newTable);
    }
    // Today lands one day after the newest stored ranking.
    setToday(kOlder + 40);
    open();
    window->resize(1000, 720);
    const auto grab = [&](const char* name) {
        settle();
        window->grab().save(shotPath(QString::fromLatin1(name)));
    };
    clickItem(static_cast<int>(ReportKind::Graph));
    child<QComboBox>("cboCompare1")->setCurrentIndex(2);
    grab("report-history-options");
    child<QPushButton>("cmdHistoryReport")->click();
    grab("report-history-page");
    clickItem(static_cast<int>(ReportKind::Score));
    grab("report-score-options");
    child<QPushButton>("cmdScoreReport")->click();
    grab("report-score-page");
}
