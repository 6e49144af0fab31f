#pragma once

#include <QString>

// Cleaning of text cut out of result pages for keyword research.
namespace modHTMLParse {

// "&nbsp;" and line breaks removed (words on separate lines join), tabs to blanks, quotes and
// apostrophes removed, then ReduceMultiSpcsToSingle.
QString CleanKeywordText(const QString& text);
// The blank-separated words, each followed by one blank: "  a   b " -> "a b ".
QString ReduceMultiSpcsToSingle(const QString& text);

} // namespace modHTMLParse
