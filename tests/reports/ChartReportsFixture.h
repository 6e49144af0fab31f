#pragma once

#include "ReportFixture.h"
#include "ReportWindowDriver.h"
#include "support/StoredRanking.h"

#include <vector>

// A project with two engines and two sites, its rankings made day by day.
class ChartReportsTest : public ReportFixture {
protected:
    // The database with the given rankings on each day.
    void makeRankings(std::initializer_list<std::pair<int, std::vector<RankingLine>>> days) {
        makeDatabase({});
        for (const auto& [day, rows] : days) {
            setToday(day);
            auto rankings = std::make_shared<RankingCollection>();
            for (const RankingLine& row : rows) {
                auto ranking = storedRanking(row.engine, row.keyword, row.url, day,
                                             {row.pos, 1, 1000, row.pos > 0 ? 31 - row.pos : 0});
                rankings->Add(ranking, ranking->Key());
            }
            bool newTable = false;
            vista->SaveRankingData(rankings, newTable);
        }
        setToday(kNewer);
    }

    // Red shoes ranks for both sites on Google on both days; blue shoes is never found.
    void makeHistory() {
        makeRankings({{kOlder,
                       {{"Google", "red shoes", "www.acme.com", 3},
                        {"Google", "red shoes", "www.rival.com", 1},
                        {"Google", "blue shoes", "www.rival.com", 4}}},
                      {kNewer,
                       {{"Google", "red shoes", "www.acme.com", 5},
                        {"Google", "red shoes", "www.rival.com", 2},
                        {"Google", "blue shoes", "www.rival.com", 6}}}});
    }

    reports::ReportContext context() {
        installTemplates();
        reports::ReportContext result = reports::MakeReportContext(project, vista, 0, 0, false);
        reports::ReportChoices& c = result.choices;
        c.kind = reports::ReportKind::Graph;
        c.compareSetting = 0;
        c.historyEngine = QStringLiteral("Google");
        c.historyURL = QStringLiteral("www.acme.com");
        c.compare1 = QStringLiteral("www.rival.com");
        c.compare2 = QStringLiteral("<None>");
        c.historyFrom = c.scoreFrom = kOlder;
        c.historyTo = c.scoreTo = kNewer;
        c.scoreDate = kNewer;
        result.progress.status = [this](const QString& text) { statuses << text; };
        return result;
    }

    QStringList statuses;
};

// The report window's two chart kinds through their panes and buttons.
class ChartReportWindowTest : public ReportWindowDriver<ChartReportsTest> {
protected:
    void open() {
        installTemplates();
        showWindow();
    }
};
