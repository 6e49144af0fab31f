#pragma once

#include "platform/vb/VbDate.h"
#include "projects/clsRanking.h"

#include <QString>
#include <memory>
#include <optional>

// Engine, keyword, site and position of one ranking, as test tables list them.
struct RankingLine {
    const char* engine;
    const char* keyword;
    const char* url;
    int pos;
};

// One engine, keyword and site with its result of one lookup day, as a lookup leaves it.
struct StoredResult {
    int pos = 0;
    int page = 1;
    int count = 1000;
    std::optional<int> score; // none: the lookup stored no score
};

inline std::shared_ptr<clsRanking> storedRanking(const char* engine, const char* keyword, const char* url,
                                                 vb::Date day, const StoredResult& stored) {
    auto ranking = std::make_shared<clsRanking>();
    ranking->setEngine(QString::fromUtf8(engine));
    ranking->setKeyword(QString::fromUtf8(keyword));
    ranking->setURL(QString::fromUtf8(url));
    auto result = std::make_shared<clsRankingResult>();
    result->setCurPos(stored.pos);
    result->setPage(stored.page);
    result->setCount(stored.count);
    if (stored.score)
        result->setScore(*stored.score);
    result->setLookUpDate(day);
    ranking->RankingResults()->Add(result, vb::ShortDate(day));
    return ranking;
}
