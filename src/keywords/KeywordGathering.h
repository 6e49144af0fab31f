#pragma once

#include "keywords/clsKWBuilder.h"

#include <QString>
#include <QStringList>

// Gathering keywords from result pages: language labels of the builder's engines, the engine
// entry and request of a search, result URLs cut out of the search page, META keywords of the
// result pages, and the keyword list built from them.
namespace kwgather {

// The label shown for an engine name: the code in a final "(..)" ("us" without one) by the
// table us English, uk English(uk), de German, fr Franch, it Italian, es Spainish; any other code
// is itself the label.
QString GetCountryFromEngineName(const QString& engineName);
// The engine section of a label (the reverse of the table above); "" for any other label.
QString GetEngineName(const QString& label);
// Section KeywordBuilder of the engine data file: the names under "1", "2", ... up to the first
// missing or empty key.
QStringList ReadBuilderEngines(const QString& engineDataFile);

// "Exact match", "Phrase match", "Broad match": whether the keyword passes for the term text.
bool MatchFilter(const QString& keyword, const QString& filter, const QString& termText);

// The keys of one engine section that a search reads, each trimmed.
struct EngineEntry {
    QString EngineURL, QueryKeyword1, QueryKeyword2, SubmitMethod, PostString;
    QString ResultStart, ResultEnd, SectionStart, SectionEnd, BeginURL, EndURL;
};
// Every key reads "" for a missing file or section (also for an empty section name).
EngineEntry ReadEngineEntry(const QString& engineDataFile, const QString& section);

struct QueryRequest {
    QString URL;
    QString Method;
    QString PostData;
};
// The search request for a term: the trimmed term as percent-encoded UTF-8 (blanks as "+") in the
// query URL, or in the POST body in place of "[KEYWORD]" (blanks as "%20"). An entry without
// EngineURL (no definition of the engine) gives no request: every field is "".
QueryRequest GetQueryData(const EngineEntry& entry, const QString& term);

// The result URLs of a search page in page order, each once (without regard to case). A URL
// without "http" gets "http://"; only http and https URLs with a valid domain are kept.
QStringList GetResultURLs(const EngineEntry& entry, const QString& page);

// The content of the head's META tag named "keywords"; "" without one.
QString ReadMetaKeywords(const QString& page);

// The keyword rows of the META keywords texts, in order, each keyword once (the first spelling
// wins). A text is split at ",", else at ";", else at blanks; pieces are trimmed and cleaned
// for storing.
KWBuilderRows BuildKeywordList(const QStringList& metaKeywords);

} // namespace kwgather
