/*
 * Pulls keywords, description, title and visible body text out of an HTML page in one
 * left-to-right scan of its tags. Until the head ends or a body tag appears, each tag is parsed
 * into attributes and checked as a meta tag. After that point the text between tags is collected,
 * and script blocks are skipped whole. The collected text has a few entities and its whitespace
 * normalized. The title comes from a separate search.
 */
#include "core/modStartUp.h"

#include "core/modCommon.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"

#include <QHash>

namespace modStartUp {

namespace {

bool isTagSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n') || c == QLatin1Char('\f');
}

// Attributes of a tag's text (without "<" and ">"), names lower-cased; the first of a name wins.
QHash<QString, QString> tagAttributes(QStringView tag, QString* tagName) {
    QHash<QString, QString> attributes;
    qsizetype i = 0;
    const qsizetype n = tag.size();
    // Reads from the shared index up to whitespace, "=" or "/", lower-cased; it gives "" when the
    // index already sits on one of those.
    auto readName = [&] {
        const qsizetype start = i;
        while (i < n && !isTagSpace(tag[i]) && tag[i] != QLatin1Char('=') && tag[i] != QLatin1Char('/'))
            ++i;
        return tag.mid(start, i - start).toString().toLower();
    };
    *tagName = readName();
    while (i < n) {
        // Whitespace and slashes between attributes are skipped, so the "/" of a self-closing tag
        // is ignored.
        while (i < n && (isTagSpace(tag[i]) || tag[i] == QLatin1Char('/')))
            ++i;
        if (i >= n)
            break;
        if (tag[i] == QLatin1Char('=')) { // a value without a name
            ++i;
            continue;
        }
        const QString name = readName();
        while (i < n && isTagSpace(tag[i]))
            ++i;
        QString value;
        // A name with no "=" is stored with an empty value, as "disabled" in "input disabled".
        if (i < n && tag[i] == QLatin1Char('=')) {
            ++i;
            while (i < n && isTagSpace(tag[i]))
                ++i;
            // A quoted value runs to the matching quote and may hold blanks; an unclosed quote
            // takes the rest of the tag.
            if (i < n && (tag[i] == QLatin1Char('"') || tag[i] == QLatin1Char('\''))) {
                const QChar quote = tag[i++];
                const qsizetype start = i;
                while (i < n && tag[i] != quote)
                    ++i;
                value = tag.mid(start, i - start).toString();
                // Steps past the closing quote; at the end of the tag this puts the index past n,
                // which every loop condition treats as finished.
                ++i;
            } else {
                const qsizetype start = i;
                // An unquoted value ends at whitespace only, so in "a=b/" the value is "b/".
                while (i < n && !isTagSpace(tag[i]))
                    ++i;
                value = tag.mid(start, i - start).toString();
            }
        }
        // Only the first occurrence of a name is kept: "name=a name=b" gives "a".
        if (!name.isEmpty() && !attributes.contains(name))
            attributes.insert(name, value);
    }
    return attributes;
}

void readMeta(QStringView tag, QString& keywords, QString& description) {
    QString tagName;
    const auto attributes = tagAttributes(tag, &tagName);
    // Only meta tags with a content attribute count; a missing or other name leaves both outputs
    // unchanged.
    if (tagName != QLatin1String("meta") || !attributes.contains(QStringLiteral("content")))
        return;
    const QString name = attributes.value(QStringLiteral("name")).trimmed();
    const QString content = vb::Trim(attributes.value(QStringLiteral("content")));
    // Names match without regard to case, and a later matching meta tag replaces an earlier value.
    if (name.compare(QLatin1String("keywords"), Qt::CaseInsensitive) == 0)
        keywords = content;
    else if (name.compare(QLatin1String("description"), Qt::CaseInsensitive) == 0)
        description = content;
}

} // namespace

void retrieveMetaTag(const QString& html, QString& keywords, QString& description, QString& title,
                     QString& body) {
    // Body is cleared before the try, so it is "" even when parsing throws; the other outputs keep
    // the caller's values unless found.
    body.clear();
    try {
        static const QLatin1String scriptEnd("</script>");
        QString text;
        bool inBody = false;
        qsizetype open = html.indexOf(QLatin1Char('<'));
        while (open >= 0) {
            qsizetype after;
            // A tag whose first six characters are "script", in any case, is skipped through its
            // closing tag, so script code never reaches the body text.
            if (QStringView(html).mid(open + 1, 6).compare(QLatin1String("script"), Qt::CaseInsensitive) ==
                0) {
                const auto end = html.indexOf(scriptEnd, open + 7, Qt::CaseInsensitive);
                if (end < 0)
                    break; // the rest of the page is script
                after = end + scriptEnd.size();
            } else {
                const auto close = html.indexOf(QLatin1Char('>'), open + 1);
                if (close < 0)
                    break;
                const QStringView tag = QStringView(html).mid(open + 1, close - open - 1);
                // The body starts at "</head>" or any tag beginning with "body"; from then on meta
                // tags are no longer read. Text before that tag is never collected.
                if (tag.compare(QLatin1String("/head"), Qt::CaseInsensitive) == 0 ||
                    tag.startsWith(QLatin1String("body"), Qt::CaseInsensitive))
                    inBody = true;
                if (!inBody)
                    readMeta(tag, keywords, description);
                after = close + 1;
            }
            // After each tag once the body has started, the text up to the next "<" is appended;
            // when no "<" follows, the rest of the page is taken.
            open = html.indexOf(QLatin1Char('<'), after);
            if (inBody)
                text.append(QStringView(html).mid(after, open < 0 ? -1 : open - after));
        }

        text.replace(QLatin1String("&quot;"), QLatin1String("\""), Qt::CaseInsensitive);
        text.replace(QLatin1String("&nbsp;"), QLatin1String(" "), Qt::CaseInsensitive);
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        text = modCommon::CollapseWhitespace(text);
        // One pass over non-overlapping pairs: four blanks in a row become two, not one.
        text.replace(QLatin1String("  "), QLatin1String(" "));
        body = vb::Trim(text);

        // The title is searched separately from the tag scan and only as the exact text "<title>",
        // in any case; a title tag with attributes is not found.
        const auto titleStart = html.indexOf(QLatin1String("<title>"), 0, Qt::CaseInsensitive);
        if (titleStart >= 0) {
            const auto contentStart = titleStart + 7;
            const auto titleEnd = html.indexOf(QLatin1String("</title>"), contentStart, Qt::CaseInsensitive);
            if (titleEnd >= 0)
                title = modCommon::CollapseWhitespace(html.mid(contentStart, titleEnd - contentStart));
        }
    } catch (const std::exception& e) {
        // Errors are logged, and the outputs keep whatever had been set before the failure.
        modCommon::WriteLog(QStringLiteral("modHTMLParse_retrieveMetaTag error: ") + vb::describe(e));
    }
}

} // namespace modStartUp
