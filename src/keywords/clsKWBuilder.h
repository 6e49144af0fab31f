#pragma once

#include "platform/vb/Collection.h"

#include <QString>
#include <cstdint>
#include <memory>

// One keyword-research row: the keyword, its search count (0 when unknown) and its keyword
// effectiveness index (-1 until computed, shown as "-").
class clsKWBuilder {
public:
    const QString& Keyword() const { return m_Keyword; }
    void setKeyword(const QString& keyword) { m_Keyword = keyword; }
    int32_t Search() const { return m_Search; }
    void setSearch(int32_t count) { m_Search = count; }
    double KEI() const { return m_KEI; }
    void setKEI(double kei) { m_KEI = kei; }

private:
    QString m_Keyword;
    int32_t m_Search = 0;
    double m_KEI = -1;
};

using KWBuilderPtr = std::shared_ptr<clsKWBuilder>;
// Rows keyed by keyword (without regard to case), in insertion order.
using KWBuilderRows = vb::Collection<KWBuilderPtr>;
