/*
 * Implements clsConnect's text operations: each finds case-insensitive markers through MarkerScan,
 * cuts the text between them, cleans it (tags stripped through modQZSock, whitespace collapsed or
 * trimmed) or decodes percent escapes. Every public method runs inside try/catch; a failure is
 * logged with a method tag through modCommon::WriteLog and returns "". FindSection and
 * FindActionURL also shorten the caller's text, so repeated calls walk forward through one page.
 * FindActionURL is the only method that reads object state: the action marker and delimiter
 * members.
 */
#include "lookup/clsConnect.h"

#include "core/modCommon.h"
#include "core/modQZSock.h"
#include "lookup/MarkerScan.h"
#include "platform/storage/FileIO.h"
#include "platform/vb/VbError.h"

#include <exception>

namespace {

// Separates the lines of a multi-line log entry.
const QString kCRLF = QStringLiteral("\r\n");

void logError(const QString& tag, const std::exception& e) {
    modCommon::WriteLog(tag + vb::describe(e));
}

// Changes the text only when `what` occurs. The removal ignores case, matching the
// case-insensitive MarkerScan::find.
QString removeEverywhere(QString text, const QString& what) {
    if (MarkerScan::find(text, what) >= 0)
        text.remove(what, Qt::CaseInsensitive);
    return text;
}

// Value of one hexadecimal digit in either case, e.g. 'B' gives 11; -1 for anything else.
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

// Any code other than the three listed is echoed with its description, e.g. 5 and "Bad call" give
// "Error #5 Bad call".
QString clsConnect::GetErrorMessage(long code, const QString& description) {
    try {
        switch (code) {
        case 9060:
            return QStringLiteral("Error: Connection Timed Out.");
        case 12007:
            return QStringLiteral("Error: Server is down.");
        case 12017:
            return QStringLiteral("Error: Transfer Aborted.");
        default:
            return QStringLiteral("Error #") + QString::number(code) + QLatin1Char(' ') + description;
        }
    } catch (const std::exception& e) {
        logError(QStringLiteral("clsConnect_GetErrorMessage error:  "), e);
        return QString();
    }
}

// MarkerScan::findSection narrows `rest` to what follows the section. `text` is then trimmed to
// match.
QString clsConnect::FindSection(QString& text, const QString& beginMarker, const QString& endMarker) {
    try {
        QStringView rest(text);
        const QStringView section = MarkerScan::findSection(rest, beginMarker, endMarker);
        // Copied before `text` changes, because `section` points into text's buffer and would
        // dangle after the remove or reassignment below.
        QString result = section.toString();
        // An unchanged size means nothing was consumed, so `text` stays as it is.
        if (rest.size() != text.size()) {
            // Offset of rest's first character within text, found from the two data pointers.
            const qsizetype consumed = rest.data() - text.constData();
            if (consumed + rest.size() == text.size())
                text.remove(0, consumed); // the tail: no second copy
            else
                text = rest.toString();
        }
        return result;
    } catch (const std::exception& e) {
        // This catch reports fixed positions of 0 and the current length of `text`.
        modCommon::WriteLog(QStringLiteral("clsConnect_Findsection error:  ") + vb::describe(e) +
                            QStringLiteral("lBeginPosition: 0") + kCRLF + QStringLiteral("lEndPosition: 0") +
                            kCRLF + QStringLiteral("Len of Results:") + QString::number(text.size()));
        return QString();
    }
}

QString clsConnect::FindSectionA(const QString& text, const QString& beginMarker, const QString& endMarker) {
    // Declared outside the try so the catch can log them, 1-based: a marker not found logs as 0.
    qsizetype beginAt = -1;
    qsizetype endAt = -1;
    try {
        if (text.isEmpty())
            return QString();
        beginAt = MarkerScan::find(text, beginMarker);
        if (beginAt < 0)
            return QString();
        // The end marker is searched only after the whole begin marker, so a found end is always
        // past beginAt.
        endAt = MarkerScan::find(text, endMarker, beginAt + beginMarker.size());
        const QStringView view(text);
        // With "xx<b>hi</b>yy", "<b>" and "</b>": beginAt 2, endAt 7, and length 7+4-2=9 gives
        // "<b>hi</b>". With no end marker, the trimmed rest from the begin marker is returned.
        if (endAt > beginAt)
            return MarkerScan::trimSpaces(view.sliced(beginAt, endAt + endMarker.size() - beginAt))
                .toString();
        return MarkerScan::trimSpaces(view.sliced(beginAt)).toString();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsConnect_FindSectionA error:  ") + vb::describe(e) +
                            QStringLiteral("lBeginPosition: ") + QString::number(beginAt + 1) + kCRLF +
                            QStringLiteral("lEndPosition: ") + QString::number(endAt + 1) + kCRLF +
                            QStringLiteral("Len of Results:") + QString::number(text.size()));
        return QString();
    }
}

QString clsConnect::FindSectionB(const QString& text, const QString& beginMarker, const QString& endMarker) {
    try {
        if (text.isEmpty())
            return QString();
        const qsizetype beginAt = MarkerScan::find(text, beginMarker);
        if (beginAt < 0)
            return QString();
        // For the same text, start is 5 and the result is "hi"; with no end marker it is the
        // trimmed rest after "<b>".
        const qsizetype start = beginAt + beginMarker.size();
        const qsizetype endAt = MarkerScan::find(text, endMarker, start);
        const QStringView view(text);
        const QStringView inner = endAt >= 0 ? view.sliced(start, endAt - start) : view.sliced(start);
        return MarkerScan::trimSpaces(inner).toString();
    } catch (const std::exception& e) {
        logError(QStringLiteral("clsConnect_FindSectionB error:  "), e);
        return QString();
    }
}

QString clsConnect::FindValue(const QString& text, const QString& name) {
    try {
        const qsizetype nameAt = MarkerScan::find(text, name);
        if (nameAt < 0)
            return QString();
        QStringView rest = MarkerScan::trimLeadingSpaces(QStringView(text).sliced(nameAt + name.size()));
        QChar quote;
        // Skips any run of '=', blanks, line breaks and quote characters in any order. The last
        // quote seen decides the closing character.
        while (!rest.isEmpty()) {
            const QChar c = rest.front();
            if (c == u'=' || c == u' ' || c == u'\r' || c == u'\n') {
                rest = rest.sliced(1);
            } else if (c == u'"' || c == u'\'') {
                quote = c;
                rest = rest.sliced(1);
            } else {
                break;
            }
        }
        const QChar closing = quote.isNull() ? QChar(u' ') : quote;
        const qsizetype closingAt = rest.indexOf(closing);
        // For `name = "abc def"` the rest is `abc def"`, closingAt is 7, and the value is "abc
        // def". If the closing character is not found past the first position, the whole rest is
        // taken.
        QString value = (closingAt >= 1 ? rest.first(closingAt) : rest).toString();
        // Line breaks are removed because a quoted value can span lines.
        value.remove(QLatin1Char('\r'));
        value.remove(QLatin1Char('\n'));
        return value;
    } catch (const std::exception& e) {
        logError(QStringLiteral("clsConnect_FindValue error:  "), e);
        return QString();
    }
}

// For `action="/s?q" method=get>`, the value is "/s?q" and `text` becomes `" method=get>`. For an
// unquoted value, the delimiter ends it.
QString clsConnect::FindActionURL(QString& text) {
    try {
        const qsizetype markerAt = MarkerScan::find(text, m_ActionMarker);
        if (markerAt < 0)
            return QString();
        QStringView rest =
            MarkerScan::trimLeadingSpaces(QStringView(text).sliced(markerAt + m_ActionMarker.size()));
        qsizetype valueEnd;
        if (!rest.isEmpty() && rest.front() == u'"') {
            rest = rest.sliced(1);
            valueEnd = rest.indexOf(u'"');
        } else {
            valueEnd = MarkerScan::find(rest, m_ActionDelimiter);
        }
        // A blank ends the value even before the closing quote or delimiter.
        const qsizetype spaceAt = rest.indexOf(u' ');
        if (spaceAt >= 0 && (valueEnd < 0 || spaceAt < valueEnd))
            valueEnd = spaceAt;
        // If nothing ends the value, it runs to the end and `text` becomes empty.
        if (valueEnd < 0)
            valueEnd = rest.size();
        const QString value = MarkerScan::trimSpaces(rest.first(valueEnd)).toString();
        // The value has already been copied, and the new text is built from the view before it is
        // assigned.
        text = rest.sliced(valueEnd).toString();
        return value;
    } catch (const std::exception& e) {
        logError(QStringLiteral("clsConnect_FindActionURL Error:  "), e);
        return QString();
    }
}

QString clsConnect::GetRankingElement(const QString& text, const QString& beginMarker,
                                      const QString& endMarker) {
    try {
        // An empty begin marker returns "" without scanning.
        if (beginMarker.isEmpty())
            return QString();
        QString element = MarkerScan::cutBetween(text, beginMarker, endMarker).toString();
        // Tags are stripped only when both angle brackets occur.
        if (element.contains(QLatin1Char('>')) && element.contains(QLatin1Char('<')))
            element = modQZSock::StripHTML(element);
        element = MarkerScan::trimSpaces(modCommon::CollapseWhitespace(element)).toString();
        element = removeEverywhere(element, QStringLiteral("&nbsp;"));
        element.remove(QLatin1Char('"'));
        element.remove(QLatin1Char('\''));
        return element;
    } catch (const std::exception& e) {
        logError(QStringLiteral("clsConnect_GetRankingElement error: "), e);
        return QString();
    }
}

QString clsConnect::GetMatchesCounts(const QString& text, const QString& beginMarker,
                                     const QString& endMarker) {
    try {
        if (beginMarker.isEmpty())
            return QString();
        QStringView cut = MarkerScan::cutBetween(text, beginMarker, endMarker);
        // The "of" search ignores case like every MarkerScan search. For "Results 1 - 10 of about
        // 1,230" the cut becomes " about 1,230", and the result is "about1,230".
        const qsizetype ofAt = MarkerScan::find(cut, u"of");
        if (ofAt >= 0)
            cut = cut.sliced(ofAt + 2);
        QString count = MarkerScan::trimSpaces(modQZSock::StripHTML(cut.toString())).toString();
        count = removeEverywhere(count, QStringLiteral("&nbsp;"));
        count.remove(QLatin1Char('\r'));
        count.remove(QLatin1Char('\n'));
        count.remove(QLatin1Char(' '));
        return count;
    } catch (const std::exception& e) {
        logError(QStringLiteral("clsConnect_GetRankingElement error: "), e);
        return QString();
    }
}

QString clsConnect::FindhrefURL(const QString& text) {
    try {
        const qsizetype hrefAt = MarkerScan::find(text, u"href=");
        if (hrefAt < 0)
            return QString();
        const QStringView view(text);
        // Blanks between "href=" and the value are not part of it.
        const QStringView value = MarkerScan::trimLeadingSpaces(view.sliced(hrefAt + 5));
        // `value` is a suffix of text, so this is its start index in `text`.
        qsizetype start = text.size() - value.size();
        QChar closing(u' ');
        if (!value.isEmpty() && value.front() == u'"') {
            ++start;
            closing = QChar(u'"');
        }
        qsizetype endAt = view.indexOf(closing, start);
        // If there is no closing quote or blank, the tag's '>' ends the value: `<a href=x.htm>`
        // gives "x.htm".
        if (endAt < 0)
            endAt = view.indexOf(u'>', start);
        // Neither end was found; the throw is caught below, logged, and "" is returned.
        if (endAt < 0)
            throw vb::VbError(vb::ErrInvalidCall);
        return view.sliced(start, endAt - start).toString();
    } catch (const std::exception& e) {
        logError(QStringLiteral("clsConnect_FindhrefURL error:  "), e);
        return QString();
    }
}

namespace {

// Decodes every "%" with two hexadecimal digits. Control characters always stay escaped: a decoded
// line break would split the lines of the result files these texts are written to. For a URL
// (`forUrl`) the escapes whose characters would change what the URL names stay too: blanks (a URL
// is cut at its first blank), "%", "#", "+", and bytes above ASCII that are no UTF-8.
QString decodePercentEscapes(const QString& text, bool forUrl) {
    // Text without "%" is returned unchanged.
    if (!text.contains(QLatin1Char('%')))
        return text;
    QString decoded;
    decoded.reserve(text.size());
    QByteArray highBytes; // a run of escaped bytes above ASCII
    // Index of the first "%" of the current run. For a URL, an undecodable run is copied back from
    // text[highStart, at) as written.
    qsizetype highStart = 0;
    // Called before anything else is appended, so a pending run keeps its place in the output;
    // `at` is the index where the run ends.
    const auto flushHighBytes = [&](qsizetype at) {
        if (highBytes.isEmpty())
            return;
        if (!forUrl)
            decoded += fileio::decodeOutsideText(highBytes); // UTF-8 when valid, else Windows-1252
        else if (fileio::isValidUtf8(highBytes))
            decoded += QString::fromUtf8(highBytes);
        else
            decoded += QStringView(text).sliced(highStart, at - highStart);
        highBytes.clear();
    };
    const auto keptEscaped = [forUrl](int byte) {
        if (byte < 0x20 || byte == 0x7F)
            return true;
        return forUrl && (byte == ' ' || byte == '%' || byte == '#' || byte == '+');
    };
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        // `i + 2 < size` ensures both digits exist: a trailing "%4" is copied literally.
        const int high = i + 2 < size && text[i] == u'%' ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0) {
            flushHighBytes(i);
            decoded += text[i++];
            continue;
        }
        // "%41" gives 4*16+1 = 65, 'A'. "%C3%A9" collects 0xC3 and 0xA9 into one run, which UTF-8
        // decodes as "é".
        const int byte = high * 16 + low;
        if (byte >= 0x80) {
            if (highBytes.isEmpty())
                highStart = i;
            highBytes.append(char(byte));
        } else if (keptEscaped(byte)) {
            flushHighBytes(i);
            // The three characters are kept exactly as written, including the case of the digits.
            decoded += QStringView(text).sliced(i, 3);
        } else {
            flushHighBytes(i);
            decoded += QChar(byte);
        }
        i += 3;
    }
    // Flushes a run that reaches the end of the text.
    flushHighBytes(size);
    return decoded;
}

} // namespace

QString clsConnect::DecodedHTMLString(const QString& text) {
    try {
        return decodePercentEscapes(text, false);
    } catch (const std::exception& e) {
        logError(QStringLiteral("clsConnect_DecodeHTMLString error: "), e);
        return QString();
    }
}

QString clsConnect::DecodedURLString(const QString& text) {
    try {
        return decodePercentEscapes(text, true);
    } catch (const std::exception& e) {
        logError(QStringLiteral("clsConnect_DecodeHTMLString error: "), e);
        return QString();
    }
}
