#pragma once

#include "platform/vb/Collection.h"
#include "platform/vb/VbDate.h"

#include <cstdint>
#include <memory>

// What one lookup day found for one engine, keyword and URL.
class clsRankingResult {
public:
    double Count() const { return m_Count; }
    void setCount(double count) { m_Count = count; }
    // Position from 1; 0 = not found.
    int32_t CurPos() const { return m_CurPos; }
    void setCurPos(int32_t position) { m_CurPos = position; }
    int32_t Score() const { return m_Score; }
    void setScore(int32_t score) { m_Score = score; }
    int32_t Page() const { return m_Page; }
    void setPage(int32_t page) { m_Page = page; }
    // A whole day.
    vb::Date LookUpDate() const { return m_LookUpDate; }
    void setLookUpDate(vb::Date date) { m_LookUpDate = date; }

private:
    int32_t m_CurPos = 0;
    int32_t m_Score = 0;
    int32_t m_Page = 0;
    double m_Count = 0;
    vb::Date m_LookUpDate = 0;
};

using RankingResultPtr = std::shared_ptr<clsRankingResult>;
// Keyed by the result's day in short date text (vb::ShortDate).
using RankingResultCollection = vb::Collection<RankingResultPtr>;
using RankingResultCollectionPtr = std::shared_ptr<RankingResultCollection>;
