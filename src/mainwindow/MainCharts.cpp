/*
 * Builds the two label texts of the history chart, the compare caption and the date-range line,
 * from plain strings and dates, so the window only has to display them.
 */
#include "mainwindow/MainCharts.h"

#include "platform/vb/VbDate.h"

namespace mainCharts {

namespace {

bool isNone(const QString& text) {
    return text.compare(QLatin1String("<None>"), Qt::CaseInsensitive) == 0;
}

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

} // namespace

// The setting picks the prefix. Any value other than CompareByURL or CompareByEngine, out-of-range
// ones included, gets the keyword captions. Example: ("a.com", " ") gives "Compare URL:a.com", and
// ("<None>", "x") gives "Compare URL:<None>, x".
QString HistoryCompareCaption(int compareSetting, const QString& text1, const QString& text2) {
    const QString both = text1 + QStringLiteral(", ") + text2;
    switch (compareSetting) {
    case CompareByURL:
        if (isNone(text1) && isNone(text2))
            return QStringLiteral("Compare URL: <None>");
        if (!isBlank(text1) && isBlank(text2))
            return QStringLiteral("Compare URL:") + text1;
        return QStringLiteral("Compare URL:") + both;
    case CompareByEngine:
        if (isNone(text1) && isNone(text2))
            return QStringLiteral("Compare Engine:<None>");
        return QStringLiteral("Compare Engine: ") + both;
    default:
        // Unlike the other branches, this tests for two empty texts rather than two "<None>"
        // texts.
        if (text1.isEmpty() && text2.isEmpty())
            return QStringLiteral("Compare Keyword: None");
        if (!isBlank(text1) && isBlank(text2))
            return QStringLiteral("Compare Keyword: ") + text1;
        return QStringLiteral("Compare Keyword: ") + both;
    }
}

QString DateRangeText(double from, double to) {
    // The order of the two dates is not checked; each is formatted on its own.
    return QStringLiteral("Date Range: ") + vb::ShortDate(from) + QStringLiteral(" To: ") + vb::ShortDate(to);
}

} // namespace mainCharts
