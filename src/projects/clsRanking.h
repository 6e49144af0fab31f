#pragma once

#include "projects/clsRankingResult.h"

#include <QString>
#include <memory>

// One engine, keyword and URL combination with its dated results: what a lookup produces, the
// ranking database stores and the reports read.
class clsRanking {
public:
    clsRanking() : m_RankingResults(std::make_shared<RankingResultCollection>()) {}

    const QString& Keyword() const { return m_Keyword; }
    void setKeyword(const QString& keyword) { m_Keyword = keyword; }
    // The result URL as the engine gave it, or the project URL for a keyword without position; a
    // further occurrence of one URL ends in "(n)".
    const QString& URL() const { return m_URL; }
    void setURL(const QString& url) { m_URL = url; }
    const QString& Engine() const { return m_Engine; }
    void setEngine(const QString& engine) { m_Engine = engine; }

    // Never null: results keyed by the day's short date text.
    const RankingResultCollectionPtr& RankingResults() const { return m_RankingResults; }
    // Shares the given collection; null stands for a new empty one.
    void setRankingResults(RankingResultCollectionPtr results) {
        m_RankingResults = results ? std::move(results) : std::make_shared<RankingResultCollection>();
    }

    // Engine, keyword and the URL without its scheme and one trailing "/", joined: the row key.
    static QString MakeKey(const QString& engine, const QString& keyword, const QString& url);
    QString Key() const { return MakeKey(m_Engine, m_Keyword, m_URL); }

private:
    QString m_Keyword;
    QString m_URL;
    QString m_Engine;
    RankingResultCollectionPtr m_RankingResults;
};

using RankingPtr = std::shared_ptr<clsRanking>;
// Keyed by the ranking key.
using RankingCollection = vb::Collection<RankingPtr>;
using RankingCollectionPtr = std::shared_ptr<RankingCollection>;
