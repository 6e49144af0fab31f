#pragma once

#include "platform/vb/VbDate.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// The site optimizer's rating of one page: its measures, the length bands and the HTML fragments
// the optimizer report puts into its template. Every text taken from the page is escaped before
// it goes into a fragment; the measures are taken on the texts as extracted.
namespace OptimizerAnalysis {

enum class Band { Missing, Short, Fine, Long };

struct PageMeasures {
    QString title, description, keywords, body;
    double pageSizeK = 0;             // characters / 1000
    int64_t wordCount = 0;            // words of the body
    int64_t descriptionWordCount = 0; // words of the description
    QStringList keywordItems;         // the keywords split at every ","; empty when there are none
    bool holdsFrameset = false;       // a <frameset> tag
};

// Density range of the keyword-density tables.
struct DensityRange {
    float low = 0, high = 0;
};

// Title, description, keywords and body of the page text, and what is counted from them.
PageMeasures Measure(const QString& pageText);

// The page text holds a tag of that name ("a", "script", "frameset"), ignoring case.
bool HoldsTag(const QString& pageText, const QString& tagName);
// Number of words (runs of non-blank characters).
int64_t CountWords(const QString& text);

Band KeywordsBand(int64_t length);
Band DescriptionBand(int64_t length);
Band TitleBand(int64_t length);
Band WordCountBand(int64_t wordCount);
DensityRange BodyRange(int64_t wordCount);
DensityRange DescriptionRange(int64_t descriptionLength);

// Page text made safe to show in the report: "&", "<", ">", quotes escaped, and "[" written as a
// character reference so that no page text can be taken for a template marker.
QString EscapePageText(const QString& text);

// The address the report names: a local path as it stands, anything else with "http://" in
// front unless it has a scheme.
QString PageURL(const QString& typedURL, bool isLocalFile);

// "<!--General Factors-->": two sample search-engine listings of the page.
QString GeneralFactors(const PageMeasures& page, const QString& pageURL, vb::Date today);
// "<!--Internal Factors-->": keywords, description, title, body and frame blocks.
// `frameSources` are the frame pages of a frameset (already absolute).
QString InternalFactors(const PageMeasures& page, const QStringList& frameSources);
// "[WhyNoIndex Reason]": the list of reasons the page may not be indexed; "" when there is none.
QString WhyNoIndexReasons(const QString& pageText, const PageMeasures& page, const QString& typedURL);
// "<!--Keyword Density Analyzer-->": the description table followed by the body table.
QString KeywordDensity(const PageMeasures& page);

// Occurrences of `term` in `text`, counted from the left without overlap, ignoring case.
int64_t CountMatches(const QString& text, const QString& term);
// CountMatches of every term, in one pass over `text` (linear in the text, the terms and the
// occurrences found); an empty term counts 0.
std::vector<int64_t> CountAllMatches(const QString& text, const QStringList& terms);
// matches / words rounded to two decimals (halves to even), as the tables hold it.
float Density(int64_t matches, int64_t words);

} // namespace OptimizerAnalysis
