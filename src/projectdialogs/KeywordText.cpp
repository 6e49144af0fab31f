/*
 * Turns the dialog's keyword texts into keyword collections and meta-keyword entries. Line breaks
 * are first brought to LF, and the splitting and blank collapsing are left to modCommon.
 */
#include "projectdialogs/KeywordText.h"

#include "core/modCommon.h"
#include "platform/vb/VbText.h"

namespace keywordtext {

namespace {
QString lineBreaksToLf(const QString& text) {
    QString result = text;
    // CR LF must be replaced before a lone CR; otherwise "\r\n" would become two LFs and an empty
    // piece.
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}
} // namespace

QString OneKeywordPerLine() {
    return QStringLiteral("One keyword per line");
}

QStringList SeparatorChoices() {
    return {OneKeywordPerLine(), QStringLiteral(","), QStringLiteral("."), QStringLiteral("|"),
            QStringLiteral(";"), QStringLiteral(":"), QStringLiteral("#")};
}

vb::Collection<QString> SplitLines(const QString& text) {
    return modCommon::SplitToCollection(lineBreaksToLf(text), QStringLiteral("\n"));
}

vb::Collection<QString> SplitImported(const QString& text, const QString& separator) {
    if (separator.isEmpty() || vb::EqualsNoCase(separator, OneKeywordPerLine()))
        return SplitLines(text);
    return modCommon::SplitToCollection(modCommon::CollapseWhitespace(text), separator);
}

bool IsStorableKeyword(const QString& keyword) {
    return modCommon::IsListFieldText(keyword);
}

QStringList MetaKeywordEntries(const QString& keywords) {
    // A comma takes precedence over blanks: "a, b c" gives "a" and "b c", while "a b" gives "a"
    // and "b".
    const QString separator = keywords.contains(QLatin1Char(',')) ? QStringLiteral(",") : QStringLiteral(" ");
    QStringList entries;
    for (const QString& part : keywords.split(separator)) {
        QString entry = lineBreaksToLf(part);
        entry.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Empty parts are kept, so "a,,b" yields an empty middle entry.
        entries.append(vb::Trim(entry));
    }
    return entries;
}

} // namespace keywordtext
