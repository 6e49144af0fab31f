#pragma once

#include "platform/vb/Collection.h"
#include "reports/ReportContext.h"

// The ranking details of one lookup day: per project engine, the result fragments the lookup
// stored for each keyword joined into one page, "<engine>Details" + day serial + ".html", with a
// tab strip linking the pages of all engines. The outcome's file is the first page written ("" when
// the project has no engine); ok only when every page was written.
namespace reports {

ReportOutcome CreateDetailsHTML(ReportContext& context);

// Market names keyed by engine name, from the engine table's "market|engine" entries (up to the
// first entry without "|"). Nothing (and a log line) when an engine name comes twice.
std::optional<vb::Collection<QString>> GetMarketArray();

} // namespace reports
