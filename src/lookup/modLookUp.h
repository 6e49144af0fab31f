#pragma once

#include "platform/vb/Collection.h"
#include "projects/clsRanking.h"

#include <QString>
#include <memory>

class clsProject;
class clsResultProcess;

using ResultProcessPtr = std::shared_ptr<clsResultProcess>;
using ResultProcessCollection = vb::Collection<ResultProcessPtr>;

// Lookup helpers shared by the main window, the reports and keyword research.
// CompareURL lives in core/modCompareURL.h, in this namespace too.
namespace modLookUp {

// Makes one lookup item for an engine and keyword and appends it to `items` (no key). Errors are
// logged and leave the item unqueued.
void CreateLookupResultProcess(const QString& engine, const QString& keyword, ResultProcessCollection& items,
                               const std::shared_ptr<RankingCollection>& rankings,
                               const std::shared_ptr<clsProject>& project);

// Removes every "&nbsp;" (any case), CR, LF, tab and both quote characters, then trims spaces.
QString CleanText(const QString& text);

// The keyword as it is queried: "(x)" is dropped when x and the text before it contain one another.
QString QueryKeyword(const QString& keyword);

// Score of a position: C^(1/3) * pw * ew / 10000 for a count C > 0, pw * ew / 1000 otherwise,
// rounded halves to even, never negative. `weightProduct` is pw * ew as a whole number.
long RankingScore(double count, long weightProduct);

} // namespace modLookUp
