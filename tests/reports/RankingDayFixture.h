#pragma once

#include "ReportFixture.h"

#include <QRegularExpression>
#include <functional>
#include <initializer_list>
#include <tuple>
#include <vector>

// One ranking of a lookup day: engine, keyword, URL and position (0: not found).
using RankingRow = std::tuple<const char*, const char*, const char*, int>;

// The report fixture with lookup days saved from ranking rows, and readers of the report pages.
class RankingDayFixture : public ReportFixture {
protected:
    // One lookup on `day` with these rankings; `count` gives a ranking's result count from its
    // position, `score` (when set) its score. Today is back at kNewer afterwards.
    void saveLookup(int day, std::initializer_list<RankingRow> rows, const std::function<int(int)>& count,
                    const std::function<int(int)>& score = {}) {
        setToday(day);
        auto rankings = std::make_shared<RankingCollection>();
        for (const auto& [engine, keyword, url, pos] : rows) {
            const StoredResult stored{pos, pos > 0 ? (pos - 1) / 10 + 1 : 0, count(pos),
                                      score ? std::optional<int>(score(pos)) : std::nullopt};
            auto ranking = storedRanking(engine, keyword, url, day, stored);
            rankings->Add(ranking, ranking->Key());
        }
        bool created = false;
        vista->SaveRankingData(rankings, created);
        setToday(kNewer);
    }

    QString page(const reports::ReportOutcome& outcome) const {
        return QString::fromUtf8(tree.readFile(outcome.file));
    }

    // Texts of the cells of a page's data rows.
    static std::vector<QStringList> dataRows(const QString& html) {
        std::vector<QStringList> rows;
        static const QRegularExpression row(QStringLiteral("<tr class=\"RowAlt[12]\">(.*?)</tr>"),
                                            QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression cell(QStringLiteral("<font class=\"fontsmall\">(.*?)</font>"));
        for (auto r = row.globalMatch(html); r.hasNext();) {
            QStringList cells;
            for (auto c = cell.globalMatch(r.next().captured(1)); c.hasNext();)
                cells << c.next().captured(1);
            rows.push_back(cells);
        }
        return rows;
    }

    // The section headings of a page.
    static QStringList sections(const QString& html) {
        QStringList found;
        static const QRegularExpression heading(QStringLiteral("class=\"SubHeading\">(.*?)</td>"));
        for (auto it = heading.globalMatch(html); it.hasNext();)
            found << it.next().captured(1);
        return found;
    }
};
