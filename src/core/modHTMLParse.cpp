/*
 * Cleans text taken from result pages for keyword research. Line breaks, "&nbsp;", tabs and quotes
 * are removed or turned into blanks, and runs of blanks are then reduced to single ones.
 */
#include "core/modHTMLParse.h"

#include "core/modCommon.h"
#include "platform/vb/VbError.h"

namespace modHTMLParse {

QString CleanKeywordText(const QString& text) {
    QString result = text;
    result.replace(QLatin1String("&nbsp;"), QString(), Qt::CaseInsensitive);
    // Removing CRLF pairs and then lone CR and LF joins the words on either side: "a\r\nb" becomes
    // "ab", not "a b".
    result.replace(QLatin1String("\r\n"), QString());
    result.remove(QLatin1Char('\r'));
    result.remove(QLatin1Char('\n'));
    result.replace(QLatin1Char('\t'), QLatin1Char(' '));
    result.remove(QLatin1Char('"'));
    result.remove(QLatin1Char('\''));
    return ReduceMultiSpcsToSingle(result);
}

QString ReduceMultiSpcsToSingle(const QString& text) {
    try {
        QString result;
        result.reserve(text.size() + 1);
        // SkipEmptyParts drops the empty pieces between adjacent blanks; an empty or all-blank
        // text gives "".
        for (const auto word : QStringView(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            result.append(word);
            result.append(QLatin1Char(' '));
        }
        return result;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("ReduceMultiSpcsToSingle_Error: ") + vb::describe(e));
        // On an exception the text is returned as it came in, unreduced.
        return text;
    }
}

} // namespace modHTMLParse
