/*
 * Helpers for keyword lookups: queueing one result-process item for an engine and keyword,
 * stripping page text of markup leftovers, dropping a repeated bracketed part from a keyword, and
 * turning a position count and weight product into a whole-number score.
 */
#include "lookup/modLookUp.h"

#include "core/modCommon.h"
#include "lookup/clsResultProcess.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"

#include <cmath>

namespace modLookUp {

void CreateLookupResultProcess(const QString& engine, const QString& keyword, ResultProcessCollection& items,
                               const std::shared_ptr<RankingCollection>& rankings,
                               const std::shared_ptr<clsProject>& project) {
    try {
        auto item = std::make_shared<clsResultProcess>();
        item->setEngine(engine);
        item->setKeyword(keyword);
        item->setProject(project);
        item->setRankingsCol(rankings);
        // SetVariable runs only once engine, keyword, project and rankings are set, and the item
        // is added only if nothing before it threw.
        item->SetVariable();
        items.Add(item);
    } catch (const vb::VbError& e) {
        modCommon::WriteLog(QStringLiteral("modLookUp_CreateLookupResultProcess_Error: ") + e.description());
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("modLookUp_CreateLookupResultProcess_Error: ") + vb::describe(e));
    }
}

QString CleanText(const QString& text) {
    QString cleaned = vb::Replace(text, QStringLiteral("&nbsp;"), QString(), true);
    for (const QChar unwanted : {QChar('\r'), QChar('\n'), QChar('\t'), QChar('"'), QChar('\'')})
        cleaned.remove(unwanted);
    return vb::Trim(cleaned);
}

QString QueryKeyword(const QString& keyword) {
    const int open = vb::InStr(keyword, QStringLiteral("("));
    const int close = vb::InStr(keyword, QStringLiteral(")"));
    // Both brackets must exist with ")" after "(", so "a)b(" or a keyword with no brackets comes
    // back unchanged.
    if (open < 1 || close < 1 || close <= open)
        return keyword;
    const QString inner = vb::Trim(vb::Mid(keyword, open + 1, close - open - 1));
    const QString outer = vb::Trim(vb::Left(keyword, open - 1));
    // Example: "shoes (Shoes)" gives outer "shoes" and inner "Shoes", which contain each other
    // ignoring case, so "(Shoes)" is removed and "shoes " is returned without a trim.
    if (vb::InStr(outer, inner, true) == 0 && vb::InStr(inner, outer, true) == 0)
        return keyword;
    return vb::Replace(keyword, QLatin1Char('(') + inner + QLatin1Char(')'), QString(), true);
}

long RankingScore(double count, long weightProduct) {
    const double product = static_cast<double>(weightProduct);
    // Example: count 8 and product 5000 give 2 * 5000 / 10000 = 1, while a count of 0 gives 5000 /
    // 1000 = 5.
    const double score = count > 0 ? std::pow(count, 1.0 / 3.0) * product / 10000.0 : product / 1000.0;
    const long rounded = vb::CLng(score);
    return rounded < 0 ? 0 : rounded;
}

} // namespace modLookUp
