/*
 * Tests the web search service helpers as plain functions: the engine name to country mapping, the
 * SOAP request envelope, the endpoint built from a host setting, and the parsing of a SOAP reply
 * into an estimated total and result items. Most tests feed fixed strings and compare exact
 * output, so any change to element order, escaping or spacing shows up at once. The last test
 * reads the host from the preference key in the registry, so it runs in a private temporary tree
 * and must build the startup paths before it reads.
 */
#include "lookup/WebSearchService.h"
#include "core/RegistryAPI.h"
#include "core/modGlobals.h"
#include "platform/vb/VbError.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace webSearch;

// Only a bare "google(xx)" name maps to a country, in any letter case. A name with extra words,
// such as "google(de) news" or "Google UK", and plain "Google" all fall back to countryUS.
TEST(WebSearchService, CountryRestrictByWholeEngineName) {
    const std::pair<const char*, const char*> cases[] = {
        {"google(cn)", "countryCN"},      {"GOOGLE(DE)", "countryDE"}, {"Google(es)", "countryES"},
        {"google(fr)", "countryFR"},      {"google(it)", "countryIT"}, {"google(jp)", "countryJP"},
        {"Google(AU)", "countryAU"},      {"Google UK", "countryUS"},  {"Google", "countryUS"},
        {"google(de) news", "countryUS"},
    };
    for (const auto& [engine, restrict] : cases)
        EXPECT_EQ(GetCountryRestrict(QString::fromUtf8(engine)), QLatin1String(restrict)) << engine;
}

// The whole envelope is compared as one string, so it must hold no line breaks and keep this
// element order. The start index (11) and the restrict value are passed through as given,
// maxResults stays 10 and lr stays empty.
TEST(WebSearchService, EnvelopeHasTheRequestInOrderWithoutLineBreaks) {
    const QString envelope = GetSOAPEnvelope(QStringLiteral("KEY123"), QStringLiteral("red shoes"), 11,
                                             QStringLiteral("countryDE"));
    EXPECT_EQ(
        envelope,
        QStringLiteral(
            "<?xml version='1.0' encoding='UTF-8'?>"
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/' "
            "xmlns:xsi='http://www.w3.org/1999/XMLSchema-instance' "
            "xmlns:xsd='http://www.w3.org/1999/XMLSchema'><SOAP-ENV:Body>"
            "<ns1:doGoogleSearch xmlns:ns1='urn:GoogleSearch' "
            "SOAP-ENV:encodingStyle='http://schemas.xmlsoap.org/soap/encoding/'>"
            "<key xsi:type='xsd:string'>KEY123</key><q xsi:type='xsd:string'>red shoes</q>"
            "<start xsi:type='xsd:int'>11</start><maxResults xsi:type='xsd:int'>10</maxResults>"
            "<filter xsi:type='xsd:boolean'>true</filter><restrict xsi:type='xsd:string'>countryDE</restrict>"
            "<safeSearch xsi:type='xsd:boolean'>false</safeSearch><lr xsi:type='xsd:string'></lr>"
            "<ie xsi:type='xsd:string'>UTF-8</ie><oe xsi:type='xsd:string'>UTF-8</oe>"
            "</ns1:doGoogleSearch></SOAP-ENV:Body></SOAP-ENV:Envelope>"));
}

TEST(WebSearchService, KeywordAndKeyAreSentAsEscapedPlainText) {
    // The keyword and key hold every XML special character and a non-ASCII letter. Parsing the
    // envelope back must return them unchanged, which shows they are entity-escaped as text. The
    // missing "%20" shows they are not URL-encoded.
    const QString keyword = QStringLiteral("salt & <pepper> 'mills' \"x\" café");
    const QString key = QStringLiteral("k<&>'");
    const QString envelope = GetSOAPEnvelope(key, keyword, 1, QStringLiteral("countryUS"));
    pugi::xml_document doc;
    const QByteArray bytes = envelope.toUtf8();
    ASSERT_TRUE(doc.load_buffer(bytes.constData(), bytes.size()));
    EXPECT_EQ(QString::fromUtf8(doc.select_node("//q").node().child_value()), keyword);
    EXPECT_EQ(QString::fromUtf8(doc.select_node("//key").node().child_value()), key);
    EXPECT_FALSE(envelope.contains(QStringLiteral("%20")));
}

TEST(WebSearchService, EndpointFromHostSetting) {
    const std::pair<const char*, const char*> cases[] = {
        {"api.example.net", "http://api.example.net/search/beta2"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080/search/beta2"},
        {"https://api.example.net/", "https://api.example.net/search/beta2"},
        {"HTTP://api.example.net", "HTTP://api.example.net/search/beta2"},
        {"", ""},
        {"  ", ""},
        {"ftp://api.example.net", ""},
        {"file:///etc/passwd", ""},
    };
    for (const auto& [setting, endpoint] : cases)
        EXPECT_EQ(EndpointFromHost(QString::fromUtf8(setting)), QString::fromUtf8(endpoint)) << setting;
}

TEST(WebSearchService, ParseReplyReadsCountAndItemsInDocumentOrder) {
    const QString xml = QStringLiteral(
        "<?xml version='1.0' encoding='UTF-8'?>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'><SOAP-ENV:Body>"
        "<ns1:doGoogleSearchResponse xmlns:ns1='urn:GoogleSearch'><return>"
        "<estimatedTotalResultsCount>1230000</estimatedTotalResultsCount>"
        "<resultElements><item><URL>http://www.one.com/</URL><title>&lt;b&gt;One&lt;/b&gt; &amp; "
        "co</title></item>"
        "<item><title><![CDATA[Two]]></title><URL></URL></item></resultElements>"
        "</return></ns1:doGoogleSearchResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>");
    // The total stays text ("1230000"). Titles come back with entities and CDATA decoded, so the
    // first title becomes "<b>One</b> & co". Child order inside an item does not matter, and an
    // empty URL element gives an empty string.
    const Reply reply = ParseReply(xml);
    ASSERT_TRUE(reply.estimatedTotal.has_value());
    EXPECT_EQ(*reply.estimatedTotal, QStringLiteral("1230000"));
    ASSERT_EQ(reply.items.size(), 2u);
    EXPECT_EQ(reply.items[0].url, QStringLiteral("http://www.one.com/"));
    EXPECT_EQ(reply.items[0].title, QStringLiteral("<b>One</b> & co"));
    EXPECT_EQ(reply.items[1].title, QStringLiteral("Two"));
    EXPECT_EQ(reply.items[1].url, QString());
}

TEST(WebSearchService, ParseReplyFailures) {
    // A reply that is not XML gives no count and no items.
    const Reply notXml = ParseReply(QStringLiteral("<html>Service Unavailable"));
    EXPECT_FALSE(notXml.estimatedTotal.has_value());
    EXPECT_TRUE(notXml.items.empty());
    const Reply broken =
        ParseReply(QStringLiteral("<r><resultElements><item><title>a</title><URL>http://a.com/"
                                  "</URL></item><item><URL>x</URL></item><item><title>c</"
                                  "title><URL>http://c.com/</URL></item></resultElements></r>"));
    // An item with no title sets brokenItem and stops reading. The third item is complete but is
    // still dropped, so only the one before the broken item is kept.
    EXPECT_TRUE(broken.brokenItem);
    ASSERT_EQ(broken.items.size(), 1u); // the items before the broken one still count
    EXPECT_EQ(broken.items[0].url, QStringLiteral("http://a.com/"));
    const Reply noCount = ParseReply(QStringLiteral("<r><resultElements/></r>"));
    EXPECT_FALSE(noCount.estimatedTotal.has_value());
    EXPECT_TRUE(noCount.items.empty());
}

// The temporary tree keeps this test's registry writes away from other tests.
class WebSearchEndpoint : public TempTreeTest {};

TEST_F(WebSearchEndpoint, HostComesFromTheSettings) {
    modGlobals::BuildStartupPaths();
    // No host is built in: with no SearchServiceHost stored the endpoint is empty. Once an https
    // URL is stored, "/search/beta2" is added to it.
    EXPECT_EQ(EndpointURL(), ""); // no built-in host
    RegistryAPI::CreateRegistryKey(RegistryRoot::CurrentUser, g_sRegPreference);
    RegistryAPI::SetRegistryString(RegistryRoot::CurrentUser, g_sRegPreference, "SearchServiceHost",
                                   "https://search.example.net");
    EXPECT_EQ(EndpointURL(), "https://search.example.net/search/beta2");
}
