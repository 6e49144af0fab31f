#pragma once

#include "platform/vb/Collection.h"

#include <QString>
#include <cstdint>
#include <memory>

// One keyword of a project. Optimize 1 = shown in the ranking grid and looked up by schedules.
class clsKeyword {
public:
    const QString& Keyword() const { return m_Keyword; }
    void setKeyword(const QString& keyword) { m_Keyword = keyword; }

    int16_t Optimize() const { return m_Optimize; }
    void setOptimize(int16_t value) { m_Optimize = value; }

private:
    QString m_Keyword;
    int16_t m_Optimize = 1;
};

using KeywordPtr = std::shared_ptr<clsKeyword>;
using KeywordCollection = vb::Collection<KeywordPtr>;
using KeywordCollectionPtr = std::shared_ptr<KeywordCollection>;
