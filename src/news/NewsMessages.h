#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The vendor's message service as text: request addresses and the reply formats. Plain functions,
// no network and no files, so the exchange's rules are tested on their own.
namespace newsmsg {

// Item IDs come from the service and become collection keys, URL parts and file names: only a
// kind letter ("N" news, "S" one-off message, any case) and 1 to 64 of [A-Za-z0-9_-] pass.
bool IsValidNewsID(const QString& id);
bool IsMessageID(const QString& id); // a valid ID of a one-off message ("S...")

// The vendor's server from the settings: scheme and host, trailing "/" removed; "" when none is
// set or it is no http/https address.
QString VendorServer();

// "<server>/admin/msgapi.asp?..." for each step; values percent-encoded. "" for an invalid ID.
QString IDListAddress(const QString& server, const QString& customerID);
QString ItemAddress(const QString& server, const QString& id);
QString DeleteAddress(const QString& server, const QString& id);

// The status of a reply's first line when it is a whole number; nullopt otherwise.
std::optional<int> StatusValue(const QString& firstLine);
// A reply counts only with a numeric status line below 200.
bool IsAcceptedStatus(const QString& firstLine);

struct IDList {
    bool ok = false;
    QStringList ids;      // valid IDs in reply order, each once
    QStringList rejected; // lines that are no valid ID (skipped)
    QString error;        // why the list failed
};
// Status line, then one ID per CRLF-separated line (trimmed, empty lines skipped). Fails without a
// line break, with a refused or non-numeric status, or when an ID is listed twice.
IDList ParseIDList(const QString& reply);

struct ItemReply {
    QString id;
    QString date;
    QString subject;
    QString content; // everything after the third comment, unchanged
};
// Status line, three comments (ID, date, subject), then the content. nullopt when the status is
// refused or a comment is missing.
std::optional<ItemReply> ParseItemReply(const QString& reply);

// The service confirms a delete with "100" in its reply.
bool IsDeleteConfirmed(const QString& reply);

// A tool tip that shows the service's text as it stands: tags are shown, never rendered or loaded.
QString PlainToolTip(const QString& text);

} // namespace newsmsg
