#pragma once

#include "platform/vb/Collection.h"

#include <QString>

// Cuts pieces out of HTML and other text by pairs of text markers, cleans them, decodes percent
// escapes and names transport errors. Markers are found without regard to case; positions have no
// size limit. Stateless between calls: create one where needed.
class clsConnect {
public:
    // Kept for callers that set them; no operation reads them.
    void setTimeOut(long value) { m_TimeOut = value; }
    void setCache(bool value) { m_Cache = value; }
    void setSecurity(long value) { m_Security = value; }

    // "Error: <text>" for the known transport codes, else "Error #<code> <description>".
    QString GetErrorMessage(long code, const QString& description);

    // The section from the begin marker (kept) to the end marker (dropped), trimmed; `text` becomes
    // what follows the end marker. Without an end marker after it: the trimmed rest from the begin
    // marker, which `text` becomes too. Without a begin marker: the text before the end marker
    // (untrimmed), and `text` keeps the end marker on; with neither marker the whole text, unchanged.
    QString FindSection(QString& text, const QString& beginMarker, const QString& endMarker);
    // Both markers kept, trimmed; "" without the begin marker. `text` is not changed.
    QString FindSectionA(const QString& text, const QString& beginMarker, const QString& endMarker);
    // The trimmed text between the markers; "" without the begin marker.
    QString FindSectionB(const QString& text, const QString& beginMarker, const QString& endMarker);
    // The value written after `name`: "=", blanks and line breaks skipped, quoted values run to the
    // closing quote, others to the next blank; CR and LF removed.
    QString FindValue(const QString& text, const QString& name);
    // The value after the action marker; `text` becomes the text from the value's end on.
    QString FindActionURL(QString& text);
    void setActionMarker(const QString& marker) { m_ActionMarker = marker; }
    void setActionDelimiter(const QString& delimiter) { m_ActionDelimiter = delimiter; }
    // A result's title or URL: the text between the markers, tags stripped, blanks collapsed,
    // "&nbsp;" and quotes removed. "" for an empty begin marker.
    QString GetRankingElement(const QString& text, const QString& beginMarker, const QString& endMarker);
    // The result-count text between the markers, from after the first "of", with tags, blanks and
    // line breaks removed ("about1,230"). "" for an empty begin marker.
    QString GetMatchesCounts(const QString& text, const QString& beginMarker, const QString& endMarker);
    // The value of the first href attribute.
    QString FindhrefURL(const QString& text);
    // Every "%" with two hexadecimal digits decoded; any other "%" stays.
    QString DecodedHTMLString(const QString& text);
    // The same for a URL cut from a result page: escapes that would change what the URL names
    // (blank, "%", "#", "+", bytes that are no UTF-8) stay escaped, so the URL comes out whole and
    // two addresses never become one.
    QString DecodedURLString(const QString& text);

    // A new collection with the items of `second` and then those of `first`, without keys.
    template <typename T>
    static vb::Collection<T> AddCollection(const vb::Collection<T>& first, const vb::Collection<T>& second) {
        vb::Collection<T> joined;
        for (const auto& item : second)
            joined.Add(item);
        for (const auto& item : first)
            joined.Add(item);
        return joined;
    }

private:
    long m_TimeOut = 0;
    bool m_Cache = false;
    long m_Security = 0;
    // The form action of a page: action="url" or action=url, ending at the tag's close.
    QString m_ActionMarker = QStringLiteral("action=");
    QString m_ActionDelimiter = QStringLiteral(">");
};
