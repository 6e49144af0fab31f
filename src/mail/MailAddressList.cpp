/*
 * Splits a recipient list, as the user types it, into entries, and each entry into a display name
 * and an address. Parse reads one character at a time and tracks double quotes and angle brackets,
 * so a comma or semicolon inside either does not split an entry. parseEntry takes the last "<...>"
 * pair as the address and the text before it as the name, removing quotes and escapes. AllValid
 * and FirstAddress both work on Parse's result.
 */
#include "mail/MailAddressList.h"

#include "core/modCommon.h"

namespace MailAddressList {

namespace {

SmtpAddress parseEntry(const QString& entry) {
    SmtpAddress mailbox;
    // The last '<' is used, so in "\"A <B>\" <c@d>" the address is c@d and not B.
    const qsizetype open = entry.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = entry.indexOf(QLatin1Char('>'), open + 1);
    // Without a complete bracket pair, the whole trimmed entry becomes the address and the name
    // stays empty.
    if (open < 0 || close < 0) {
        mailbox.address = entry.trimmed();
        return mailbox;
    }
    mailbox.address = entry.mid(open + 1, close - open - 1).trimmed();
    QString name = entry.left(open).trimmed();
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) {
        name = name.mid(1, name.size() - 2);
        name.replace(QLatin1String("\\\""), QLatin1String("\""));
        name.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    }
    mailbox.name = name.trimmed();
    return mailbox;
}

} // namespace

QList<SmtpAddress> Parse(const QString& list) {
    QList<SmtpAddress> result;
    QString entry;
    bool quoted = false, angled = false;
    auto finish = [&] {
        if (!entry.trimmed().isEmpty())
            result << parseEntry(entry);
        entry.clear();
    };
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar c = list.at(i);
        // Inside quotes, a backslash and the character after it are copied together, so \" does
        // not close the quote. Both characters stay in the entry for parseEntry to undo.
        if (c == QLatin1Char('\\') && quoted && i + 1 < list.size()) {
            entry += c;
            entry += list.at(++i);
            continue;
        }
        if (c == QLatin1Char('"') && !angled)
            quoted = !quoted;
        else if (c == QLatin1Char('<') && !quoted)
            angled = true;
        else if (c == QLatin1Char('>') && !quoted)
            angled = false;
        // A separator is dropped and ends the entry only outside quotes and brackets. "Bo <b@x>,
        // \"Lee, A\" <a@x>" therefore gives two entries.
        if ((c == QLatin1Char(',') || c == QLatin1Char(';')) && !quoted && !angled) {
            finish();
            continue;
        }
        entry += c;
    }
    // This flushes a last entry that has no trailing separator. Blank entries are skipped, so
    // "a@x;;" gives exactly one entry.
    finish();
    return result;
}

bool AllValid(const QString& list) {
    const QList<SmtpAddress> entries = Parse(list);
    // A list with no entries, such as "" or " ; ", counts as invalid.
    if (entries.isEmpty())
        return false;
    for (const SmtpAddress& entry : entries) {
        // One address: a separator inside it would make IsValidEmail read it as a list.
        if (entry.address.contains(QLatin1Char(',')) || entry.address.contains(QLatin1Char(';')) ||
            !modCommon::IsValidEmail(entry.address))
            return false;
    }
    return true;
}

QString FirstAddress(const QString& list) {
    const QList<SmtpAddress> entries = Parse(list);
    return entries.isEmpty() ? QString() : entries.first().address;
}

} // namespace MailAddressList
