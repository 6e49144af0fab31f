/*
 * String helpers that keep the runtime's 1-based positions on top of QString's 0-based calls,
 * clamp out-of-range arguments instead of failing, and trim spaces alone.
 */
#include "platform/vb/VbText.h"

namespace vb {

bool EqualsNoCase(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int InStr(int start, const QString& haystack, const QString& needle, bool ignoreCase) {
    // A start below 1 acts as 1; past the end the result is 0 even for an empty needle, so
    // InStr(4, "abc", "") is 0 while InStr(3, "abc", "") is 3.
    if (start < 1)
        start = 1;
    if (start > haystack.size())
        return 0;
    if (needle.isEmpty())
        return start;
    const auto found =
        haystack.indexOf(needle, start - 1, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return found < 0 ? 0 : static_cast<int>(found) + 1;
}

int InStrRev(const QString& haystack, const QString& needle, int start, bool ignoreCase) {
    if (haystack.isEmpty())
        return 0;
    if (start == -1 || start > haystack.size())
        start = static_cast<int>(haystack.size());
    if (start < 1)
        return 0;
    if (needle.isEmpty())
        return start;
    // The match must end at or before `start`.
    const qsizetype from = start - needle.size();
    if (from < 0)
        return 0;
    const auto found =
        haystack.lastIndexOf(needle, from, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return found < 0 ? 0 : static_cast<int>(found) + 1;
}

QString Left(const QString& text, int length) {
    return length <= 0 ? QString() : text.left(length);
}

QString Right(const QString& text, int length) {
    return length <= 0 ? QString() : text.right(length);
}

QString Mid(const QString& text, int start, int length) {
    if (start < 1)
        start = 1;
    if (start > text.size())
        return QString();
    // A negative length takes the rest of the text.
    return length < 0 ? text.mid(start - 1) : text.mid(start - 1, length);
}

QString LTrim(const QString& text) {
    qsizetype i = 0;
    // Only the space character is removed; tabs and line feeds stay, unlike QString::trimmed.
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    return text.mid(i);
}

QString RTrim(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.left(end);
}

QString Trim(const QString& text) {
    return LTrim(RTrim(text));
}

QString Replace(const QString& text, const QString& find, const QString& with, bool ignoreCase) {
    // An empty find string leaves the text unchanged.
    if (find.isEmpty())
        return text;
    QString result = text;
    return result.replace(find, with, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

} // namespace vb
