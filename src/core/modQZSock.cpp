/*
 * Text helpers for pages and URLs. StripHTML scans tags left to right and then normalizes line
 * ends. ParseString walks delimiters without regard to case. The URL functions cut scheme, query
 * and file name by position. Three encoders escape characters as percent sequences. The functions
 * keep no state besides constant tables.
 */
#include "core/modQZSock.h"

#include "core/clsCodePage.h"
#include "platform/vb/VbText.h"

namespace modQZSock {

namespace {

const QLatin1Char kBlank(' ');

// "%" and two upper-case hex digits of the low eight bits: 10 gives "%0A", 255 gives "%FF".
QString hexEscape(unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    QString escape(3, QLatin1Char('%'));
    escape[1] = QLatin1Char(digits[(value >> 4) & 0xF]);
    escape[2] = QLatin1Char(digits[value & 0xF]);
    return escape;
}

// What a tag adds to the text, by its upper-case name.
QLatin1String tagReplacement(const QString& name) {
    static const QLatin1String blankLine("\r\n\r\n");
    // Only closing headings /H1 to /H5 give a blank line; opening headings and /H6 add nothing.
    if (name == QLatin1String("P") || name == QLatin1String("DL") ||
        (name.size() == 3 && name.startsWith(QLatin1String("/H")) && name[2] >= QLatin1Char('1') &&
         name[2] <= QLatin1Char('5')))
        return blankLine;
    if (name == QLatin1String("BR"))
        return QLatin1String("\r\n");
    if (name == QLatin1String("HR"))
        return QLatin1String("\r\n--------------------------------------------------\r\n");
    // Every other tag, including unknown ones, adds nothing to the text.
    return QLatin1String("");
}

} // namespace

QString StripHTML(const QString& html) {
    QString text;
    text.reserve(html.size());
    qsizetype position = 0;
    while (true) {
        const auto open = html.indexOf(QLatin1Char('<'), position);
        if (open < 0)
            break;
        // Text between tags is copied unchanged; entities stay encoded.
        text.append(QStringView(html).mid(position, open - position));
        position = open + 1;
        const auto close = html.indexOf(QLatin1Char('>'), position);
        // A "<" with no later ">" stops the scan: the "<" itself is dropped and everything after
        // it is appended as plain text.
        if (close < 0)
            break;
        const QStringView tag = QStringView(html).mid(position, close - position);
        // The name ends at the first blank only: "p class=x" gives "P", but a tab after the name
        // stays part of it.
        const auto space = tag.indexOf(kBlank);
        text.append(tagReplacement((space < 0 ? tag : tag.left(space)).toString().toUpper()));
        position = close + 1;
    }
    text.append(QStringView(html).mid(position));

    // Lines end in CRLF and start without blanks.
    QString out;
    out.reserve(text.size() + text.size() / 8);
    bool hasLineFeed = false;
    bool atLineStart = false;
    // Every CR is dropped and each LF becomes CRLF, so "\r\n" and "\n" both come out as one CRLF;
    // blanks at the start of each line are skipped.
    for (QChar c : text) {
        if (c == QLatin1Char('\r'))
            continue;
        if (c == QLatin1Char('\n')) {
            out.append(QLatin1String("\r\n"));
            hasLineFeed = true;
            atLineStart = true;
            continue;
        }
        if (atLineStart && c == kBlank)
            continue;
        atLineStart = false;
        out.append(c);
    }
    // Trailing spaces are trimmed only when the text had at least one line break; a single-line
    // result keeps them.
    if (hasLineFeed)
        out = vb::RTrim(out);
    return out;
}

QString ParseString(const QString& text, const QString& delimiter, int field) {
    // With no delimiter, the whole text is field 1 (or field 0 and below) and every later field is
    // "".
    if (delimiter.isEmpty())
        return field <= 1 ? text : QString();
    qsizetype start = 0;
    // Skips field-1 delimiters: for ("a,b,c", ",", 2) the "," at 1 sets start to 2, and the next
    // "," at 3 ends the field, giving "b". A field of 0 or less skips nothing and gives field 1.
    for (int i = 1; i < field; ++i) {
        const auto found = text.indexOf(delimiter, start, Qt::CaseInsensitive);
        if (found < 0)
            return QString();
        start = found + delimiter.size();
    }
    const auto end = text.indexOf(delimiter, start, Qt::CaseInsensitive);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

QString GetURLPath(const QString& url) {
    QString rest = url;
    // Only the first "//" is taken as the end of the scheme; without one, everything up to the
    // first "/" counts as the host.
    const auto scheme = rest.indexOf(QLatin1String("//"));
    if (scheme >= 0)
        rest = rest.mid(scheme + 2);
    const auto slash = rest.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : rest.mid(slash + 1);
}

QString GetURLFolder(const QString& url) {
    QString text = url;
    const auto query = text.indexOf(QLatin1Char('?'));
    if (query >= 0)
        text = text.left(query) + QLatin1Char('.');
    const auto scheme = text.indexOf(QLatin1String("//"));
    if (scheme >= 0)
        text = text.mid(scheme + 2);
    const auto lastSlash = text.lastIndexOf(QLatin1Char('/'));
    if (lastSlash < 0)
        return text;
    QString folder = text.left(lastSlash + 1);
    const QString lastSegment = text.mid(lastSlash + 1);
    // A last segment without a dot counts as a folder and is kept: "//h/a/b" gives "h/a/b".
    if (!lastSegment.contains(QLatin1Char('.')))
        folder += lastSegment;
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString EncodedStringX(const QString& text) {
    // Conversion to the CP_ACP form is left to clsCodePage; each resulting byte becomes three
    // characters, so the output length is three times the byte count.
    const QByteArray bytes = clsCodePage().WToA(text, clsCodePage::CP_ACP);
    QString encoded;
    encoded.reserve(bytes.size() * 3);
    for (char byte : bytes)
        encoded += hexEscape(static_cast<unsigned char>(byte));
    return encoded;
}

QString URLEncode(const QString& text) {
    // Every character listed here is ASCII, so its escape by UTF-16 code is always exactly "%XX";
    // "%" itself is listed, so an existing escape is escaped again.
    static const QString escaped = QStringLiteral("~!#$%^&()+`={}|[]\\:'\";<>?,/");
    QString encoded;
    encoded.reserve(text.size() + text.size() / 2);
    for (QChar c : text) {
        if (c == kBlank)
            encoded.append(QLatin1Char('+'));
        else if (escaped.contains(c))
            encoded.append(hexEscape(c.unicode()));
        else
            encoded.append(c);
    }
    return encoded;
}

QString FileNameEscapes(const QString& encoded) {
    QString name;
    name.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char16_t u = encoded[i].unicode();
        // A high surrogate is lone when no low surrogate follows it, and a low surrogate when no
        // high surrogate precedes it; other units are never lone.
        const bool lone = QChar::isHighSurrogate(u)
                              ? i + 1 == encoded.size() || !encoded[i + 1].isLowSurrogate()
                          : QChar::isLowSurrogate(u) ? i == 0 || !encoded[i - 1].isHighSurrogate()
                                                     : false;
        // Control characters become "%XX" ("\t" gives "%09") and broken surrogates "%uXXXX"; every
        // other unit, including both halves of a valid pair, is copied.
        if (u < 0x20 || u == 0x7f)
            name += QString::asprintf("%%%02X", unsigned(u));
        else if (lone)
            name += QString::asprintf("%%u%04X", unsigned(u));
        else
            name += encoded[i];
    }
    return name;
}

} // namespace modQZSock
