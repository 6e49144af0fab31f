#pragma once

#include <QString>
#include <optional>
#include <vector>

// The outside web-search service spoken over SOAP 1.1 (operation doGoogleSearch): the request
// text, the country restriction by engine name and the reading of a reply.
namespace webSearch {

// Path of the service's endpoint on its host.
inline constexpr const char* kEndpointPath = "/search/beta2";
// Registry value under the preferences key holding the service's host ("host", "host:port",
// "http://host" or "https://host"); there is no built-in host.
inline constexpr const char* kHostSetting = "SearchServiceHost";

// Restrict value for an engine name (whole name, without regard to case); "countryUS" otherwise.
QString GetCountryRestrict(const QString& engineName);

// The doGoogleSearch element. `key` and `query` are plain text and are XML-escaped here.
QString GetSearchRequest(const QString& key, const QString& query, int start, const QString& restrict);
// The whole request: XML declaration, envelope, body and the search request, without line breaks.
QString GetSOAPEnvelope(const QString& key, const QString& query, int start, const QString& restrict);

// Endpoint URL from a host setting: http unless the setting names https; "" when the setting is
// empty or names another scheme.
QString EndpointFromHost(const QString& hostSetting);
// The endpoint from the stored setting.
QString EndpointURL();

struct ReplyItem {
    QString title; // text of the child "title", tags not yet removed
    QString url;   // text of the child "URL", unchanged
};

struct Reply {
    std::optional<QString> estimatedTotal; // text of "//estimatedTotalResultsCount"
    std::vector<ReplyItem> items;          // "//resultElements/item" in document order
    bool brokenItem = false;               // an item lacked "title" or "URL": `items` stop before it
};

// Reads a reply. Text that is not XML reads as a reply without count and items; an item without
// its "title" or "URL" child ends the list, so the items before it still count.
Reply ParseReply(const QString& xml);

} // namespace webSearch
