/*
 * Talks to the web-search SOAP service. It builds the doGoogleSearch envelope for a key, query,
 * result offset and country restriction, and finds the endpoint from the host preference. It turns
 * a reply into its estimated total and its title and URL pairs. Text put into the request is
 * XML-escaped first, and reply text is gathered from the text and CDATA nodes under an element.
 */
#include "lookup/WebSearchService.h"

#include "core/RegistryAPI.h"
#include "core/modGlobals.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"

#include <QUrl>
#include <pugixml.hpp>

namespace webSearch {

namespace {

// Escapes the five characters XML reserves, e.g. "a<b & 'c'" becomes "a&lt;b &amp; &apos;c&apos;";
// tab, LF and CR pass through unchanged.
QString xmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&apos;");
            break;
        default:
            // Characters XML 1.0 cannot carry at all are dropped rather than sent broken.
            if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
                c != QLatin1Char('\r'))
                break;
            out += c;
        }
    }
    return out;
}

// All text below the node, as a DOM's text property gives it.
QString nodeText(pugi::xml_node node) {
    QByteArray text;
    // The walker visits the descendants in document order and appends their raw UTF-8 values, so
    // <title>a<b>b</b>c</title> gives "abc"; decoding waits until all the bytes are joined.
    struct Collector : pugi::xml_tree_walker {
        QByteArray* out;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
                out->append(n.value());
            return true;
        }
    } collector;
    collector.out = &text;
    node.traverse(collector);
    return QString::fromUtf8(text);
}

} // namespace

QString GetCountryRestrict(const QString& engineName) {
    static const std::pair<const char*, const char*> kRestricts[] = {
        {"google(cn)", "countryCN"}, {"google(de)", "countryDE"}, {"google(es)", "countryES"},
        {"google(fr)", "countryFR"}, {"google(it)", "countryIT"}, {"google(jp)", "countryJP"},
        {"google(au)", "countryAU"},
    };
    // Names must match whole, ignoring case: "Google(DE)" gives "countryDE", while "Google" or
    // "google (de)" fall through to "countryUS".
    for (const auto& [name, restrict] : kRestricts)
        if (vb::EqualsNoCase(engineName, QLatin1String(name)))
            return QLatin1String(restrict);
    return QStringLiteral("countryUS");
}

QString GetSearchRequest(const QString& key, const QString& query, int start, const QString& restrict) {
    // The ns1, xsi, xsd and SOAP-ENV prefixes used here are declared only by GetSOAPEnvelope, so
    // this fragment parses only inside that envelope. Each request asks for ten results from
    // offset start; start is written as a number and needs no escaping.
    return QStringLiteral("<ns1:doGoogleSearch xmlns:ns1='urn:GoogleSearch' "
                          "SOAP-ENV:encodingStyle='http://schemas.xmlsoap.org/soap/encoding/'>") +
           QStringLiteral("<key xsi:type='xsd:string'>") + xmlEscaped(key) + QStringLiteral("</key>") +
           QStringLiteral("<q xsi:type='xsd:string'>") + xmlEscaped(query) + QStringLiteral("</q>") +
           QStringLiteral("<start xsi:type='xsd:int'>") + QString::number(start) +
           QStringLiteral("</start>") + QStringLiteral("<maxResults xsi:type='xsd:int'>10</maxResults>") +
           QStringLiteral("<filter xsi:type='xsd:boolean'>true</filter>") +
           QStringLiteral("<restrict xsi:type='xsd:string'>") + xmlEscaped(restrict) +
           QStringLiteral("</restrict>") +
           QStringLiteral("<safeSearch xsi:type='xsd:boolean'>false</safeSearch>") +
           QStringLiteral("<lr xsi:type='xsd:string'></lr>") +
           QStringLiteral("<ie xsi:type='xsd:string'>UTF-8</ie>") +
           QStringLiteral("<oe xsi:type='xsd:string'>UTF-8</oe>") + QStringLiteral("</ns1:doGoogleSearch>");
}

QString GetSOAPEnvelope(const QString& key, const QString& query, int start, const QString& restrict) {
    return QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>"
                          "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/' "
                          "xmlns:xsi='http://www.w3.org/1999/XMLSchema-instance' "
                          "xmlns:xsd='http://www.w3.org/1999/XMLSchema'>"
                          "<SOAP-ENV:Body>") +
           GetSearchRequest(key, query, start, restrict) +
           QStringLiteral("</SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

QString EndpointFromHost(const QString& hostSetting) {
    QString host = hostSetting.trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    if (host.isEmpty())
        return QString();
    if (!host.contains(QStringLiteral("://")))
        host.prepend(QStringLiteral("http://"));
    const QUrl url(host);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    return host + QLatin1String(kEndpointPath);
}

QString EndpointURL() {
    return EndpointFromHost(RegistryAPI::GetRegistryString(RegistryRoot::CurrentUser, g_sRegPreference,
                                                           QLatin1String(kHostSetting)));
}

Reply ParseReply(const QString& xml) {
    pugi::xml_document doc;
    const QByteArray bytes = xml.toUtf8();
    // The text is re-encoded to UTF-8 and parsed as UTF-8 explicitly, so an encoding declaration
    // in the reply does not change how it is read.
    const auto loaded = doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()),
                                        pugi::parse_default, pugi::encoding_utf8);
    Reply reply;
    if (!loaded)
        return reply;
    if (const auto count = doc.select_node("//estimatedTotalResultsCount"))
        reply.estimatedTotal = nodeText(count.node());
    for (const auto& found : doc.select_nodes("//resultElements/item")) {
        const auto item = found.node();
        const auto title = item.child("title");
        const auto url = item.child("URL");
        if (!title || !url) {
            reply.brokenItem = true;
            // Items are read in document order, and the first one lacking a title or URL child
            // ends the list. With three items and the second missing its URL, only the first is
            // kept and brokenItem is set.
            break;
        }
        reply.items.push_back({nodeText(title), nodeText(url)});
    }
    return reply;
}

} // namespace webSearch
