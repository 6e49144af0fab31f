/*
 * Builds the message service's request addresses and parses its text replies, with no network or
 * file access. Every address is the checked server, the fixed script path and percent-encoded
 * values; item and delete addresses refuse IDs that fail IsValidNewsID. Replies start with a
 * numeric status line, accepted below 200. ParseIDList and ParseItemReply check it before reading
 * the CRLF-separated IDs or the three leading comments.
 */
#include "news/NewsMessages.h"

#include "core/clsPreference.h"
#include "core/modGlobals.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace newsmsg {

namespace {

const QString kCRLF = QStringLiteral("\r\n");
const QString kScript = QStringLiteral("/admin/msgapi.asp?");

QString encoded(const QString& value) {
    // toPercentEncoding yields only ASCII bytes, so reading them as Latin-1 gives the same
    // characters.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString firstLine(const QString& reply) {
    const qsizetype end = reply.indexOf(kCRLF);
    return end < 0 ? reply : reply.left(end);
}

} // namespace

bool IsValidNewsID(const QString& id) {
    // "N1" and "sAbc_9" pass; "X1", "N" and an ID with a space or a 65-character tail do not.
    static const QRegularExpression pattern(QStringLiteral("^[NnSs][A-Za-z0-9_-]{1,64}$"));
    return pattern.match(id).hasMatch();
}

bool IsMessageID(const QString& id) {
    return IsValidNewsID(id) && id.at(0).toUpper() == QLatin1Char('S');
}

QString VendorServer() {
    if (!g_oPreference)
        return QString();
    QString server = g_oPreference->VendorServerURL().trimmed();
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    const QUrl url(server);
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return QString();
    return server;
}

QString IDListAddress(const QString& server, const QString& customerID) {
    return server + kScript + QStringLiteral("Action=getIDs&SN=") + encoded(customerID) +
           QStringLiteral("&PdCode=VLT");
}

QString ItemAddress(const QString& server, const QString& id) {
    if (!IsValidNewsID(id))
        return QString();
    // The kind letter picks the action: "S..." asks for a message, "N..." for news.
    const QString action = IsMessageID(id) ? QStringLiteral("getMessage") : QStringLiteral("getNews");
    return server + kScript + QStringLiteral("Action=") + action + QStringLiteral("&ID=") + encoded(id);
}

QString DeleteAddress(const QString& server, const QString& id) {
    if (!IsValidNewsID(id))
        return QString();
    return server + kScript + QStringLiteral("Action=deleteMessage&ID=") + encoded(id);
}

std::optional<int> StatusValue(const QString& line) {
    bool ok = false;
    const int value = line.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool IsAcceptedStatus(const QString& line) {
    const std::optional<int> status = StatusValue(line);
    // "100" is accepted; "200" and "OK" are not.
    return status && *status < 200;
}

IDList ParseIDList(const QString& reply) {
    IDList list;
    const qsizetype end = reply.indexOf(kCRLF);
    if (end < 0) {
        list.error = QStringLiteral("no line break in the ID list");
        return list;
    }
    if (!IsAcceptedStatus(reply.left(end))) {
        // The refused status is cut to 40 characters for the error text.
        list.error = QStringLiteral("refused: ") + reply.left(end).trimmed().left(40);
        return list;
    }
    QSet<QString> seen;
    // The lines after the status line; end + 2 steps over the CRLF itself.
    const QStringList lines = reply.mid(end + 2).split(kCRLF);
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (!IsValidNewsID(line)) {
            list.rejected.append(line.left(80));
            continue;
        }
        const QString key = line.toLower();
        // Duplicates compare case-insensitively, so "N1" followed by "n1" fails the whole list and
        // discards the IDs gathered so far.
        if (seen.contains(key)) {
            list.ids.clear();
            list.error = QStringLiteral("This key is already associated with an element of this collection");
            return list;
        }
        seen.insert(key);
        list.ids.append(line);
    }
    list.ok = true;
    return list;
}

std::optional<ItemReply> ParseItemReply(const QString& reply) {
    if (!IsAcceptedStatus(firstLine(reply)))
        return std::nullopt;
    QString values[3];
    qsizetype from = 0;
    for (QString& value : values) {
        // Each search starts after the previous "-->", so the three comments are taken in order:
        // for "100\r\n<!--N1--><!--date--><!--Hi-->body" the values are N1, date and Hi, and the
        // content is "body".
        const qsizetype open = reply.indexOf(QStringLiteral("<!--"), from);
        if (open < 0)
            return std::nullopt;
        const qsizetype close = reply.indexOf(QStringLiteral("-->"), open + 4);
        if (close < 0)
            return std::nullopt;
        value = reply.mid(open + 4, close - open - 4).trimmed();
        from = close + 3;
    }
    return ItemReply{values[0], values[1], values[2], reply.mid(from)};
}

bool IsDeleteConfirmed(const QString& reply) {
    return reply.contains(QStringLiteral("100"));
}

QString PlainToolTip(const QString& text) {
    if (text.isEmpty())
        return text;
    // Tool tips take text that looks like markup as rich text: escaped text inside a paragraph is
    // always rich text, and shows exactly the characters it was given.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace newsmsg
