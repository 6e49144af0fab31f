/*
 * Turns engine data into searches and result pages into keyword rows. Engine names map to language
 * labels and back through one fixed table. ReadEngineEntry loads an engine section and
 * GetQueryData builds the request for a term. GetResultURLs cuts result links out of the returned
 * page, and ReadMetaKeywords takes the keywords META content of a result page. BuildKeywordList
 * splits those texts into rows keyed by keyword. The functions share no state, and each parsing
 * loop stops once FindSection stops shortening the text it is given.
 */
#include "keywords/KeywordGathering.h"

#include "core/clsCodePage.h"
#include "core/modCommon.h"
#include "keywords/KeywordBuilderFiles.h"
#include "lookup/clsConnect.h"
#include "platform/storage/IniFile.h"
#include "platform/vb/VbText.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace kwgather {

namespace {

struct LabelEntry {
    const char* code;
    const char* label;
    const char* engine;
};
constexpr LabelEntry kLabels[] = {{"us", "English", "Google"},     {"uk", "English(uk)", "Google(uk)"},
                                  {"de", "German", "Google(de)"},  {"fr", "Franch", "Google(fr)"},
                                  {"it", "Italian", "Google(it)"}, {"es", "Spainish", "Google(es)"}};

bool isWebUrl(const QString& text) {
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// "javascript:...", "ftp://...": never made into a web address ("host:8080/x" has no scheme).
bool hasOtherScheme(const QString& text) {
    // A scheme is a letter, then letters, digits, "+", "." or "-", then a colon. The lookahead
    // refuses a colon followed by a digit, so "host:8080" reads as a port.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?![0-9])"));
    return scheme.match(text).hasMatch();
}

} // namespace

// vb::InStr is 1-based and gives 0 when absent. The code is taken only when the first ")" after
// the "(" is the last character: for "X(de)", open is 2 and close is 5, the size, so Mid from 3
// for 2 gives "de".
QString GetCountryFromEngineName(const QString& engineName) {
    QString code = QStringLiteral("us");
    const int open = vb::InStr(engineName, QStringLiteral("("));
    if (open > 0) {
        const int close = vb::InStr(open + 1, engineName, QStringLiteral(")"));
        if (close > 0 && close == engineName.size())
            code = vb::Trim(vb::Mid(engineName, open + 1, close - open - 1));
    }
    // The code is compared without regard to case. An unknown code such as "br", or an empty one
    // from "X()", comes back trimmed as its own label.
    for (const auto& entry : kLabels)
        if (vb::EqualsNoCase(code, QString::fromLatin1(entry.code)))
            return QString::fromLatin1(entry.label);
    return code;
}

QString GetEngineName(const QString& label) {
    for (const auto& entry : kLabels)
        if (vb::EqualsNoCase(label, QString::fromLatin1(entry.label)))
            return QString::fromLatin1(entry.engine);
    return QString();
}

QStringList ReadBuilderEngines(const QString& engineDataFile) {
    QStringList names;
    const IniFile ini(engineDataFile);
    for (int key = 1;; ++key) {
        const QString name = ini.value(QStringLiteral("KeywordBuilder"), QString::number(key));
        if (name.isEmpty())
            break;
        names.append(name);
    }
    return names;
}

// Exact match trims only the term text. Phrase match looks for the untrimmed term text inside the
// keyword. Any filter text other than the three passes nothing.
bool MatchFilter(const QString& keyword, const QString& filter, const QString& termText) {
    if (vb::EqualsNoCase(filter, QStringLiteral("Exact match")))
        return vb::EqualsNoCase(keyword, vb::Trim(termText));
    if (vb::EqualsNoCase(filter, QStringLiteral("Phrase match")))
        return vb::InStr(keyword, termText, true) > 0;
    return vb::EqualsNoCase(filter, QStringLiteral("Broad match"));
}

// An empty section name returns the all-empty entry before the file is opened. ResultStart and
// ResultEnd come from the keys ResultStartString and ResultEndString.
EngineEntry ReadEngineEntry(const QString& engineDataFile, const QString& section) {
    EngineEntry entry;
    if (section.isEmpty())
        return entry;
    const IniFile ini(engineDataFile);
    auto value = [&](const char* key) { return vb::Trim(ini.value(section, QString::fromLatin1(key))); };
    entry.EngineURL = value("EngineURL");
    entry.QueryKeyword1 = value("QueryKeyword1");
    entry.QueryKeyword2 = value("QueryKeyword2");
    entry.SubmitMethod = value("SubmitMethod");
    entry.PostString = value("PostString");
    entry.ResultStart = value("ResultStartString");
    entry.ResultEnd = value("ResultEndString");
    entry.SectionStart = value("Sectionstart");
    entry.SectionEnd = value("SectionEnd");
    entry.BeginURL = value("beginURL");
    entry.EndURL = value("endURL");
    return entry;
}

QueryRequest GetQueryData(const EngineEntry& entry, const QString& term) {
    QueryRequest request;
    // Without the engine's address the term alone would be asked for as a host name.
    if (entry.EngineURL.isEmpty())
        return request;
    // Percent-encoded UTF-8: a term never changes the query's structure.
    const QString encoded = clsCodePage().ConvertUnicodeToUTF8(vb::Trim(term));
    request.Method = entry.SubmitMethod;
    // Any method but POST, an empty one included, puts the encoded term between QueryKeyword1 and
    // QueryKeyword2 in the URL.
    if (!vb::EqualsNoCase(request.Method, QStringLiteral("POST"))) {
        request.URL = entry.EngineURL + entry.QueryKeyword1 + encoded + entry.QueryKeyword2;
        return request;
    }
    // For POST the URL carries no term. Before substitution the term's "+" becomes "%20", and
    // afterwards blanks anywhere in the filled template become "%20" as well.
    request.URL = entry.EngineURL + entry.QueryKeyword1;
    QString body = vb::Replace(entry.PostString, QStringLiteral("[KEYWORD]"),
                               QString(encoded).replace(QLatin1Char('+'), QStringLiteral("%20")), true);
    request.PostData = body.replace(QLatin1Char(' '), QStringLiteral("%20"));
    return request;
}

QStringList GetResultURLs(const EngineEntry& entry, const QString& page) {
    clsConnect connect;
    QStringList urls;
    QSet<QString> known; // case-folded
    QString work = page;
    if (!entry.ResultStart.isEmpty() && !entry.ResultEnd.isEmpty())
        work = connect.FindSection(work, entry.ResultStart, entry.ResultEnd);
    if (work.isEmpty() || entry.SectionStart.isEmpty() || entry.SectionEnd.isEmpty())
        return urls;
    while (!work.isEmpty() && vb::InStr(work, entry.SectionStart, true) > 0 &&
           vb::InStr(work, entry.SectionEnd, true) > 0) {
        const qsizetype before = work.size();
        const QString result = connect.FindSection(work, entry.SectionStart, entry.SectionEnd);
        if (!result.isEmpty()) {
            QString url =
                connect.DecodedHTMLString(connect.GetRankingElement(result, entry.BeginURL, entry.EndURL));
            if (!url.isEmpty() && vb::InStr(url, QStringLiteral("http"), true) == 0 && !hasOtherScheme(url))
                url = QStringLiteral("http://") + url;
            const QString folded = url.toCaseFolded();
            if (!known.contains(folded) && modCommon::IsValidDomain(url) && isWebUrl(url)) {
                known.insert(folded);
                urls.append(url);
            }
        }
        // The loop relies on FindSection taking the returned block out of `work`. If the text does
        // not shrink, another pass would find the same markers forever.
        if (work.size() >= before)
            break; // no marker pair after this point
    }
    return urls;
}

// Only the head is searched. The first META tag whose NAME equals "keywords" without regard to
// case returns its Content, even when that is empty.
QString ReadMetaKeywords(const QString& page) {
    clsConnect connect;
    QString head = connect.FindSectionA(page, QStringLiteral("<head>"), QStringLiteral("</head>"));
    while (!head.isEmpty() && vb::InStr(head, QStringLiteral("<META"), true) > 0) {
        const qsizetype before = head.size();
        const QString tag = connect.FindSection(head, QStringLiteral("<META"), QStringLiteral(">"));
        if (!tag.isEmpty() &&
            vb::EqualsNoCase(connect.FindValue(tag, QStringLiteral("NAME")), QStringLiteral("keywords")))
            return connect.FindValue(tag, QStringLiteral("Content"));
        if (head.size() >= before)
            break; // an unclosed tag at the end
    }
    return QString();
}

KWBuilderRows BuildKeywordList(const QStringList& metaKeywords) {
    KWBuilderRows rows;
    for (const QString& text : metaKeywords) {
        if (text.isEmpty())
            continue;
        // The separator is chosen per text: any comma first, else any semicolon, else a blank. So
        // "a b, c" gives "a b" and "c".
        const QChar separator = text.contains(QLatin1Char(','))   ? QLatin1Char(',')
                                : text.contains(QLatin1Char(';')) ? QLatin1Char(';')
                                                                  : QLatin1Char(' ');
        for (const QString& piece : text.split(separator)) {
            const QString keyword = kwfiles::CleanKeyword(vb::Trim(piece));
            // rows.Contains also sees keywords added from earlier texts, so a keyword repeated
            // across pages gives one row. A row gets only its keyword.
            if (keyword.isEmpty() || rows.Contains(keyword))
                continue;
            auto row = std::make_shared<clsKWBuilder>();
            row->setKeyword(keyword);
            rows.Add(row, keyword);
        }
    }
    return rows;
}

} // namespace kwgather
