/*
 * Shared helpers for text cleanup, integer reading with digit separators, URL and host handling,
 * e-mail checks and parsing, checks on fields of "#|#" list files, collections and a timed wait.
 * Routines that can throw catch std::exception, log a tag and the description through WriteLog,
 * and return "" or false. The numeric helpers share one rule: separators are removed first, then
 * only an optional sign and digits may remain. The public suffix list behind GetDomainName is
 * loaded once and reused by every later call.
 */
#include "core/modCommon.h"

#include "core/TextFiles.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"

#include <algorithm>
#include <cmath>
#include <libpsl.h>

namespace modCommon {

namespace {

const QLatin1Char kBlank(' ');

// The tag is joined directly to the description, so each tag carries its own trailing blanks.
void logError(const QString& tag, const std::exception& error) {
    WriteLog(tag + vb::describe(error));
}

// Digit groups may be separated by "," "." or blanks; what remains must be a plain integer.
QString withoutNumberSeparators(const QString& text) {
    // Every comma, dot and blank is removed wherever it stands, so "1.234.567" and "12 000" become
    // "1234567" and "12000".
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text)
        if (c != QLatin1Char(',') && c != QLatin1Char('.') && c != kBlank)
            digits.append(c);
    return digits;
}

// Accepts one optional leading sign, then at least one ASCII digit and nothing else; "", "+" and
// "12a" fail.
bool isPlainInteger(const QString& text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    return true;
}

const psl_ctx_t* publicSuffixList() {
    // Built once on first use. psl_latest is preferred, and psl_builtin is the fallback when it
    // returns null. A list that is still null makes every suffix test false.
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

bool isPublicSuffix(const QString& domain) {
    const psl_ctx_t* list = publicSuffixList();
    if (!list)
        return false;
    const QByteArray name = domain.toLower().toUtf8();
    // The name is lower-cased and UTF-8 encoded first. PSL_TYPE_NO_STAR_RULE turns off the
    // implicit "*" rule, so an unlisted single label is not taken as a suffix.
    return psl_is_public_suffix2(list, name.constData(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

bool isValidSingleEmail(const QString& address) {
    if (address.isEmpty())
        return false;
    for (QChar c : address)
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    for (const char* forbidden : {"..", "@@", "\\", "%", "/"})
        if (address.contains(QLatin1String(forbidden)))
            return false;
    const auto at = address.indexOf(QLatin1Char('@'));
    if (at < 1)
        return false;
    const QString domain = address.mid(at + 1);
    return domain.indexOf(QLatin1Char('.')) >= 1;
}

} // namespace

// --- Text and numbers ----------------------------------------------------------------------

QString CollapseWhitespace(const QString& text) {
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1String("  ")))
        return text; // nothing to collapse: no copy
    QString result = text;
    // CRLF is replaced before a lone CR or LF, so each pair becomes one blank rather than two.
    result.replace(QLatin1String("\r\n"), QLatin1String(" "));
    result.replace(QLatin1Char('\r'), kBlank);
    result.replace(QLatin1Char('\n'), kBlank);
    // Each pass shrinks a run: fourteen blanks become five after this pass, three after the next
    // and two after the last.
    result.replace(QLatin1String("    "), QLatin1String(" "));
    result.replace(QLatin1String("   "), QLatin1String(" "));
    result.replace(QLatin1String("  "), QLatin1String(" "));
    return result;
}

// For example, "abc" at width 5 gives "abc  " and at width 2 gives "ab".
QString PadText(const QString& text, int width) {
    if (width <= 0)
        return QString();
    if (text.size() >= width)
        return text.left(width);
    return text + QString(width - text.size(), kBlank);
}

QString Getattributevalue(const QString& text, const QString& attributeName) {
    try {
        // The name is searched for anywhere in the text, ignoring case, and the first match
        // counts; an empty name yields "".
        const auto found = text.indexOf(attributeName, 0, Qt::CaseInsensitive);
        if (attributeName.isEmpty() || found < 0)
            return QString();
        QString rest = vb::LTrim(text.mid(found + attributeName.size()));
        if (rest.startsWith(QLatin1Char('=')))
            rest = vb::LTrim(rest.mid(1));
        QChar openingQuote;
        // Both quote tests run in turn, so a single quote right after a double quote becomes the
        // opening quote instead.
        if (rest.startsWith(QLatin1Char('"'))) {
            openingQuote = QLatin1Char('"');
            rest = vb::LTrim(rest.mid(1));
        }
        if (rest.startsWith(QLatin1Char('\''))) {
            openingQuote = QLatin1Char('\'');
            rest = vb::LTrim(rest.mid(1));
        }
        // A quoted value ends at its closing quote; anything else at the nearest end marker.
        if (!openingQuote.isNull()) {
            const auto closing = rest.indexOf(openingQuote);
            // Without a closing quote, the value falls through to the end-marker search below.
            if (closing >= 0)
                return rest.left(closing);
        }
        qsizetype end = -1;
        // The value ends at the earliest quote, blank or ">", so href=x.html> gives "x.html". It
        // is "" when none of them occurs.
        for (QChar marker : {QLatin1Char('"'), QLatin1Char('\''), kBlank, QLatin1Char('>')}) {
            const auto at = rest.indexOf(marker);
            if (at >= 0 && (end < 0 || at < end))
                end = at;
        }
        return end < 0 ? QString() : rest.left(end);
    } catch (const std::exception& e) {
        logError(QStringLiteral("Getattributevalue error:  "), e);
        return QString();
    }
}

// For example, "-1 000" gives -1000 and "12abc" gives 0.
double StrToDbl(const QString& text) {
    const QString digits = withoutNumberSeparators(text);
    return isPlainInteger(digits) ? vb::Val(digits) : 0.0;
}

int32_t StrToLng(const QString& text) {
    const QString digits = withoutNumberSeparators(text);
    return isPlainInteger(digits) ? vb::CLng(vb::Val(digits)) : 0;
}

bool IsNumericText(const QString& text) {
    return isPlainInteger(withoutNumberSeparators(text));
}

bool IsTrueText(const QString& text) {
    return text == QLatin1String("-1") || text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

// --- URLs, hosts and names -----------------------------------------------------------------

QString GetHostFromURL(const QString& url) {
    try {
        QString host = url;
        // The "//" may stand anywhere. Without one, the whole text counts from its start, so
        // "example.com/a" gives "example.com".
        const auto scheme = host.indexOf(QLatin1String("//"));
        if (scheme >= 0)
            host = host.mid(scheme + 2);
        const auto slash = host.indexOf(QLatin1Char('/'));
        return slash < 0 ? host : host.left(slash);
    } catch (const std::exception& e) {
        logError(QStringLiteral(" frmHTTP_GetHostFromURL: "), e);
        return QString();
    }
}

QString GetDomainName(const QString& url) {
    try {
        const QString host = GetHostFromURL(url);
        if (host.count(QLatin1Char('.')) < 2)
            return host;
        // Only the first label goes, so "a.b.example.com" gives "b.example.com".
        const QString domain = host.mid(host.indexOf(QLatin1Char('.')) + 1);
        // The suffix test ignores a port; the result keeps it.
        const QString domainName = domain.section(QLatin1Char(':'), 0, 0);
        return isPublicSuffix(domainName) ? host : domain;
    } catch (const std::exception& e) {
        logError(QStringLiteral(" GetDomainName: "), e);
        return QString();
    }
}

QString RemoveHHTPFromURL(const QString& url) {
    try {
        QString result = url;
        const auto scheme = result.indexOf(QLatin1String("//"));
        if (scheme >= 0)
            result = result.mid(scheme + 2);
        if (result.endsWith(QLatin1Char('/')))
            result.chop(1);
        return result;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("RemoveHHTPFromURL_Error: ") + vb::describe(e) + QStringLiteral("URL: ") +
                 url);
        return QString();
    }
}

QString AddHTTPToURL(const QString& url) {
    try {
        const QString trimmed = vb::Trim(url);
        if (trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
            trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            return trimmed;
        return QStringLiteral("http://") + trimmed;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("AddHTTPToURL_Error: ") + vb::describe(e) + QStringLiteral("URL: ") + url);
        return QString();
    }
}

bool IsValidDomain(const QString& text) {
    if (!IsListFieldText(text))
        return false;
    const auto lastDot = text.lastIndexOf(QLatin1Char('.'));
    if (lastDot < 0 || text.contains(QLatin1String("..")))
        return false;
    // Counted from the last dot: "ab.cd" passes (5 - 2 = 3) and "ab.c" fails (4 - 2 = 2).
    return text.size() - lastDot >= 3;
}

bool IsValidFileName(const QString& name) {
    // Only these nine characters are refused. Length is not checked, so an empty name passes.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (QChar c : name)
        if (forbidden.contains(c))
            return false;
    return true;
}

// --- E-mail --------------------------------------------------------------------------------

bool IsValidEmail(const QString& text) {
    // ";" is turned into "," so both separators may be mixed. Blank parts, such as a trailing
    // separator, are skipped, yet at least one address must remain, so ", ;" is false.
    const QStringList parts =
        QString(text).replace(QLatin1Char(';'), QLatin1Char(',')).split(QLatin1Char(','));
    int addresses = 0;
    for (const QString& part : parts) {
        const QString address = vb::Trim(part);
        if (address.isEmpty())
            continue;
        if (!isValidSingleEmail(address))
            return false;
        ++addresses;
    }
    return addresses > 0;
}

void ParseEmail(const QString& text, QString& address, QString& name) {
    try {
        // Both outputs are reset first. If an exception is thrown later, they keep whatever was
        // set before it.
        address = text;
        name.clear();
        const auto open = text.indexOf(QLatin1Char('<'));
        const auto close = text.indexOf(QLatin1Char('>'));
        if (open >= 0 && close > open) {
            address = text.mid(open + 1, close - open - 1);
            const QString rest = vb::Trim(text.left(open) + text.mid(close + 1));
            const auto quote = rest.indexOf(QLatin1Char('"'));
            if (quote >= 0) {
                const auto closingQuote = rest.indexOf(QLatin1Char('"'), quote + 1);
                name = closingQuote < 0 ? rest.mid(quote + 1) : rest.mid(quote + 1, closingQuote - quote - 1);
            } else if (rest.isEmpty()) {
                const auto at = address.indexOf(QLatin1Char('@'));
                name = at < 0 ? address : address.left(at);
            } else {
                name = rest;
            }
            return;
        }
        // Without brackets, the whole text is the address and the name is what precedes "@", or
        // the whole text when there is no "@".
        const auto at = text.indexOf(QLatin1Char('@'));
        name = at < 0 ? text : text.left(at);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("ParseEmail_Error: ") + vb::describe(e));
    }
}

QString GetFirstEmailAddress(const QString& list) {
    qsizetype end = -1;
    for (QChar separator : {QLatin1Char(','), QLatin1Char(';')}) {
        const auto at = list.indexOf(separator);
        if (at >= 0 && (end < 0 || at < end))
            end = at;
    }
    QString address, name;
    ParseEmail(end < 0 ? list : list.left(end), address, name);
    return address;
}

// --- Collections, lists and windows --------------------------------------------------------

ListFieldFault GetListFieldFault(const QString& text) {
    // The faults are tested in a fixed order and only the first one found is reported. Text with
    // both a line break and "#|#" reports LineBreak, and "a#|#" reports HoldsSeparator rather than
    // EndsInSeparatorStart.
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))
        return ListFieldFault::LineBreak;
    if (text.contains(QChar(0)))
        return ListFieldFault::NulCharacter;
    if (text.contains(QLatin1String("#|#")))
        return ListFieldFault::HoldsSeparator;
    if (text.endsWith(QLatin1String("#|")))
        return ListFieldFault::EndsInSeparatorStart;
    return ListFieldFault::None;
}

QString ListFieldFaultText(ListFieldFault fault) {
    switch (fault) {
    case ListFieldFault::LineBreak:
        return QStringLiteral("contains a line break");
    case ListFieldFault::NulCharacter:
        return QStringLiteral("contains a NUL character");
    case ListFieldFault::HoldsSeparator:
        return QStringLiteral("contains \"#|#\"");
    case ListFieldFault::EndsInSeparatorStart:
        return QStringLiteral("ends with \"#|\"");
    case ListFieldFault::None:
        break;
    }
    return QString();
}

bool IsListFieldText(const QString& text) {
    return GetListFieldFault(text) == ListFieldFault::None;
}

QString RefusedKeywordsMessage(const QStringList& refused) {
    // One paragraph per fault, each naming its keywords.
    const std::pair<ListFieldFault, const char*> reasons[] = {
        {ListFieldFault::HoldsSeparator, " because they contain \"#|#\""},
        {ListFieldFault::EndsInSeparatorStart, " because they end with \"#|\""},
        {ListFieldFault::LineBreak, " because they contain a line break"},
        {ListFieldFault::NulCharacter, " because they contain a NUL character"},
        {ListFieldFault::None, ""},
    };
    QStringList paragraphs;
    // Each keyword is classified again with GetListFieldFault and grouped in the order of reasons,
    // keeping its input order within a group. A refused keyword with no fault lands in the None
    // group, whose paragraph has no reason after "added". An empty list gives "".
    for (const auto& [fault, reason] : reasons) {
        QStringList keywords;
        for (const QString& keyword : refused)
            if (GetListFieldFault(keyword) == fault)
                keywords.append(keyword);
        if (!keywords.isEmpty())
            paragraphs.append(QStringLiteral("These keywords were not added") + QLatin1String(reason) +
                              QStringLiteral(":\r\n\r\n") + keywords.join(QStringLiteral("\r\n")));
    }
    return paragraphs.join(QStringLiteral("\r\n\r\n"));
}

bool IsCollectionItem(const QString& text, const vb::Collection<QString>* collection) {
    try {
        if (!collection)
            return false;
        // The item is trimmed but the text is compared as given, so " a" does not match an item
        // "a"; a null collection gives false.
        for (const QString& item : *collection)
            if (vb::EqualsNoCase(vb::Trim(item), text))
                return true;
        return false;
    } catch (const std::exception& e) {
        logError(QStringLiteral("modCommon_IsCollectionItem error:  "), e);
        return false;
    }
}

vb::Collection<QString> SplitToCollection(const QString& text, const QString& delimiter) {
    vb::Collection<QString> result;
    if (text.isEmpty())
        return result;
    // Each part is trimmed and skipped when blank, and a key already present is skipped, so with
    // "," the text "a,,b, a" gives "a" and "b".
    auto addPart = [&result](const QString& part) {
        const QString item = vb::Trim(part);
        if (!item.isEmpty() && !result.Contains(item))
            result.Add(item, item);
    };
    if (delimiter.isEmpty()) {
        addPart(text);
        return result;
    }
    qsizetype start = 0;
    while (true) {
        const auto found = text.indexOf(delimiter, start, Qt::CaseInsensitive);
        if (found < 0) {
            // The part after the last delimiter is always offered, so text without any delimiter
            // still gives one item.
            addPart(text.mid(start));
            break;
        }
        addPart(text.mid(start, found - start));
        start = found + delimiter.size();
    }
    return result;
}

std::optional<vb::Collection<QString>> LoadListFile(const QString& path) {
    const QString text = textfiles::openText(path);
    // Empty text gives no collection, while a file of blank lines gives an empty collection.
    if (text.isEmpty())
        return std::nullopt;
    return SplitToCollection(text, QStringLiteral("\r\n"));
}

void WaitSeconds(int seconds) {
    if (seconds <= 0)
        return;
    // A monotonic timer: a midnight in between changes nothing.
    qint64 remaining = static_cast<qint64>(seconds) * 1000;
    // The wait runs in chunks of at most 2^30 ms so each fits the int argument, and milliseconds
    // are counted in 64 bits so a large number of seconds cannot overflow. For example, 3 seconds
    // is one Wait(3000).
    while (remaining > 0) {
        const int step = static_cast<int>(std::min<qint64>(remaining, 1 << 30));
        ui().Wait(step);
        remaining -= step;
    }
}

} // namespace modCommon
