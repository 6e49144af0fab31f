/*
 * Checks the kwtool helpers that turn seed lines into the seedKeywords elements of a request, read
 * names from the country and language list files, build the service address from a host, and read
 * service replies into rows with language, volume, KEI and used units. The fixture from
 * TempTreeTest gives a temporary tree with a program folder, an error log and a fake UI that
 * records message boxes. installListFiles copies the two list files from the source data folder
 * into that program folder. Tests call it only where a present file is wanted, so the missing-file
 * message can be checked first.
 */
#include "keywords/KeywordTool.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>

namespace {

// Passes the lines straight to SplitKeywordsGoogle. It returns the seedKeywords elements joined
// into one string, or an empty string when it refuses the set.
QString seeds(const QStringList& lines) {
    return kwtool::SplitKeywordsGoogle(lines);
}

// Builds the exact element SplitKeywordsGoogle should give for one seed. The flag and type are
// Latin-1 words, the text is UTF-8, and each inner line and the whole element end with CRLF.
QString seed(const char* negative, const char* text, const char* type) {
    return QStringLiteral("<seedKeywords><negative>%1</negative>\r\n<text>%2</text>\r\n<type>%3</type></"
                          "seedKeywords>\r\n")
        .arg(QString::fromLatin1(negative), QString::fromUtf8(text), QString::fromLatin1(type));
}

} // namespace

class KeywordToolTest : public TempTreeTest {
protected:
    // Copies the country and language list files from the source tree. QFile::copy does not
    // overwrite an existing file, so a second call in one test keeps the first copy.
    void installListFiles() {
        for (const char* name : {"CountryNCodeGoogle.rpt", "LanguageNCode.rpt"})
            QFile::copy(QStringLiteral(VT_SOURCE_DIR "/data/") + QString::fromLatin1(name),
                        tree.programFolder() + QLatin1Char('/') + QString::fromLatin1(name));
    }
};

TEST_F(KeywordToolTest, SeedLinesGiveTypesAndNegatives) {
    // Brackets mark an exact match, quotes a phrase and a leading '-' a negative. An empty line
    // still gives a Broad element, XML special characters are escaped, and a lone '[' with no
    // closing bracket stays as Broad text.
    const struct {
        const char* line;
        QString element;
    } cases[] = {{"[red shoes]", seed("False", "red shoes", "Exact")},
                 {"\"red shoes\"", seed("False", "red shoes", "Phrase")},
                 {"red shoes", seed("False", "red shoes", "Broad")},
                 {"-cheap", seed("True", "cheap", "Broad")},
                 {"-[cheap shoes]", seed("True", "cheap shoes", "Exact")},
                 {"-\"cheap\"", seed("True", "cheap", "Phrase")},
                 {"", seed("False", "", "Broad")},
                 {"a & <b>", seed("False", "a &amp; &lt;b&gt;", "Broad")},
                 {"[", seed("False", "[", "Broad")}};
    // Each line is sent after a plain "x" so the set always holds one positive seed; a negative
    // case alone would be refused. The expected text is the "x" element followed by the case's own
    // element.
    for (const auto& c : cases)
        EXPECT_EQ(seeds({QStringLiteral("x"), QString::fromUtf8(c.line)}),
                  seed("False", "x", "Broad") + c.element)
            << c.line;
}

TEST_F(KeywordToolTest, TenSeedsAreSentAndOnlyNegativesAreRefused) {
    QStringList lines;
    // Twelve positive lines k1..k12. Only the first ten are sent, so k11 and k12 are dropped, and
    // no message is shown for them.
    for (int i = 1; i <= 12; ++i)
        lines.append(QStringLiteral("k%1").arg(i));
    const QString elements = seeds(lines);
    EXPECT_EQ(elements.count(QStringLiteral("<seedKeywords>")), 10);
    EXPECT_FALSE(elements.contains(QStringLiteral("k11")));
    EXPECT_TRUE(tree.fakeUi.messages().isEmpty());

    // A set made only of negatives gives an empty result and exactly one message box, whose text
    // and title are checked below.
    EXPECT_TRUE(seeds({QStringLiteral("-a"), QStringLiteral("-b")}).isEmpty());
    ASSERT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).size(), 1u);
    const auto box = tree.fakeUi.callsOf(QStringLiteral("MsgBox"))[0];
    EXPECT_EQ(box.text, QStringLiteral("Please enter at least one keyword as positive Keyword"));
    EXPECT_EQ(box.title, QStringLiteral("Positive Keywords"));
}

TEST_F(KeywordToolTest, ListFilesGiveTheFirstSectionsNames) {
    const QString path = tree.path(QStringLiteral("list.rpt"));
    // The names run from "[Country Name]" across "[Other]" and stop at the section given as the
    // second argument. The line without '=' and the section headers are skipped, and the part
    // before '=' keeps its spaces, which gives "United States" and " Spaced ".
    tree.writeFile(path, "[Country Name]\r\nUnited States=US\r\nno equals\r\n[Other]\r\n Spaced =X\r\n"
                         "[Country Code]\r\nUS=United States\r\n");
    EXPECT_EQ(kwtool::FirstSectionNames(path, QStringLiteral("[Country Code]")),
              (QStringList{QStringLiteral("United States"), QStringLiteral(" Spaced ")}));
    // A file with no section header at all gives no names.
    tree.writeFile(path, "United States=US");
    EXPECT_TRUE(kwtool::FirstSectionNames(path, QStringLiteral("[Country Code]")).isEmpty());

    // Before installListFiles the language file is missing, so the list is empty and one message
    // names the full path in the program folder.
    EXPECT_TRUE(kwtool::PopulateListLanguage().isEmpty());
    ASSERT_EQ(tree.fakeUi.messages().size(), 1);
    EXPECT_EQ(tree.fakeUi.messages()[0],
              tree.programFolder() + QStringLiteral("/LanguageNCode.rpt is missing.\r\n"
                                                    " Please install it on your computer "
                                                    "and try again!!!"));
    installListFiles();
    const QStringList countries = kwtool::PopulateListCountryGoogle();
    EXPECT_TRUE(countries.contains(QStringLiteral("United States")));
    EXPECT_TRUE(kwtool::PopulateListLanguage().contains(QStringLiteral("English")));
}

TEST_F(KeywordToolTest, TheServiceHostIsAPlainHostName) {
    // A bare host gets https and the default path of the keyword service.
    EXPECT_EQ(kwtool::ServiceURL(QStringLiteral("adwords.example.com")),
              QStringLiteral("https://adwords.example.com/api/adwords/v13/KeywordToolService"));
    // A host with a port is accepted, and a given path replaces the default.
    EXPECT_EQ(kwtool::ServiceURL(QStringLiteral("127.0.0.1:8443"), QStringLiteral("/x")),
              QStringLiteral("https://127.0.0.1:8443/x"));
    // Empty or blank text, a scheme, a path, user info or a query each give an empty address
    // instead of a URL.
    for (const char* bad : {"", "  ", "https://a.com", "a.com/path", "user@a.com", "a.com?x"})
        EXPECT_TRUE(kwtool::ServiceURL(QString::fromLatin1(bad)).isEmpty()) << bad;
}

TEST_F(KeywordToolTest, RepliesGiveRowsKeiAndUnits) {
    installListFiles();
    // The reply holds five moreSpecific entries and one additionalToConsider entry, and its header
    // carries the used units.
    const QString reply = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<soapenv:Header><responseTime>10</responseTime><units>12.5</units></soapenv:Header>"
        "<soapenv:Body><getKeywordVariationsResponse><getKeywordVariationsReturn>"
        "<moreSpecific><text>red shoes</text><language>en</language><advertiserCompetitionScale>4"
        "</advertiserCompetitionScale><avgSearchVolume>1234567</avgSearchVolume></moreSpecific>"
        "<moreSpecific><text>Red Shoes</text><language>de</language></moreSpecific>"
        "<moreSpecific><text>no rivals</text><language>xx</language><advertiserCompetitionScale>0"
        "</advertiserCompetitionScale><avgSearchVolume>90</avgSearchVolume></moreSpecific>"
        "<moreSpecific><text>no volume</text><advertiserCompetitionScale>2</advertiserCompetitionScale>"
        "</moreSpecific><moreSpecific><language>en</language></moreSpecific>"
        "<additionalToConsider><text>elsewhere</text></additionalToConsider>"
        "</getKeywordVariationsReturn></getKeywordVariationsResponse></soapenv:Body></soapenv:Envelope>");
    QList<kwtool::Variation> rows;
    const QString languageFile = tree.programFolder() + QStringLiteral("/LanguageNCode.rpt");
    ASSERT_EQ(kwtool::ReadKeywordVariations(reply, languageFile, rows), kwtool::ReplyKind::Variations);
    // Three rows remain. "Red Shoes" repeats "red shoes" apart from case, the entry with no text
    // is dropped, and additionalToConsider entries are not read.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].Text, QStringLiteral("red shoes"));
    // The language code "en" is turned into its name through the language list file.
    EXPECT_EQ(rows[0].Language, QStringLiteral("English"));
    EXPECT_EQ(rows[0].Competition, QStringLiteral("4"));
    // The volume is shown with thousands separators.
    EXPECT_EQ(rows[0].Volume, QStringLiteral("1,234,567"));
    EXPECT_EQ(rows[0].KEI, QStringLiteral("3.0864")); // 1234567 / 400000, the same on every read
    EXPECT_EQ(rows[1].Text, QStringLiteral("no rivals"));
    // The unknown code "xx" gives an empty language, not the code itself.
    EXPECT_EQ(rows[1].Language, QString());
    // A competition of 0 gives KEI "0" instead of a division by zero.
    EXPECT_EQ(rows[1].KEI, QStringLiteral("0"));
    // Without avgSearchVolume both the volume and the KEI stay empty.
    EXPECT_EQ(rows[2].Volume, QString());
    EXPECT_EQ(rows[2].KEI, QString());
    // Extreme service values never show "inf" or "nan".
    const struct {
        const char* volume;
        const char* competition;
        const char* kei;
    } extremes[] = {{"1e999", "4", "0"},     {"90", "1e-320", "0"}, {"1e308", "1e-300", "0"},
                    {"1e999", "1e999", "0"}, {"1e999", "0", "0"},   {"2e10", "2", "100000"},
                    {"5", "-1", "0"},        {"400000", "1", "4"}};
    // Every expected value fits volume / (competition × 100000): 2e10 / (2 × 100000) = 100000, and
    // 400000 / (1 × 100000) = 4. Inputs that are infinite, zero, negative, or that overflow the
    // division give "0" instead.
    for (const auto& c : extremes)
        EXPECT_EQ(kwtool::KEIText(QLatin1String(c.volume), QLatin1String(c.competition)),
                  QLatin1String(c.kei))
            << c.volume << " / " << c.competition;
    // The calls above leave an entry under this name in the error log.
    EXPECT_TRUE(
        QString::fromUtf8(tree.errorLog()).contains(QStringLiteral("clsKeywordBuilder_GetResultGoogle: ")));
    // The "12.5" in the units header is read as 12.
    EXPECT_EQ(kwtool::GetUsedUnit(reply), 12);

    // A failed read is named by its kind: text that is not XML, XML without a SOAP envelope, or a
    // SOAP fault.
    EXPECT_EQ(kwtool::ReadKeywordVariations(QStringLiteral("<html><body>oops"), languageFile, rows),
              kwtool::ReplyKind::NotXml);
    EXPECT_EQ(kwtool::ReadKeywordVariations(
                  QStringLiteral("<status><moreSpecific><text>x</text></moreSpecific></status>"),
                  languageFile, rows),
              kwtool::ReplyKind::NotSoap);
    EXPECT_EQ(kwtool::ReadKeywordVariations(
                  QStringLiteral("<soap:Envelope xmlns:soap=\"s\"><soap:Body><soap:Fault><faultstring>no"
                                 "</faultstring></soap:Fault></soap:Body></soap:Envelope>"),
                  languageFile, rows),
              kwtool::ReplyKind::Fault);
    const struct {
        const char* reply;
        std::optional<int> units;
    } units[] = {{"", 0},
                 {"<r><units>abc</units></r>", 0},
                 {"<r><units>40000</units></r>", std::nullopt},
                 {"<r/>", std::nullopt},
                 {"not xml", std::nullopt}};
    // An empty reply and a non-number both count as 0 units. The value 40000, a reply without
    // units, and text that is not XML give no value at all.
    for (const auto& u : units)
        EXPECT_EQ(kwtool::GetUsedUnit(QString::fromLatin1(u.reply)), u.units) << u.reply;
}

TEST_F(KeywordToolTest, RepeatsAmongFiftyThousandVariationsAreSkipped) {
    QString reply = QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                   "<soap:Body><r>");
    // The first 40000 entries are "Keyword 0" to "Keyword 39999". The last 10000 repeat "KEYWORD
    // 0" to "KEYWORD 9999" in capitals, so skipping repeats without regard to case leaves exactly
    // 40000 rows.
    for (int i = 0; i < 50000; ++i)
        reply += QStringLiteral("<moreSpecific><text>%1 %2</text><avgSearchVolume>10</avgSearchVolume>"
                                "</moreSpecific>")
                     .arg(i < 40000 ? QStringLiteral("Keyword") : QStringLiteral("KEYWORD"))
                     .arg(i % 40000);
    reply += QStringLiteral("</r></soap:Body></soap:Envelope>");
    QList<kwtool::Variation> rows;
    // An empty language file path is passed, because these entries carry no language codes.
    ASSERT_EQ(kwtool::ReadKeywordVariations(reply, QString(), rows), kwtool::ReplyKind::Variations);
    ASSERT_EQ(rows.size(), 40000); // the repeats (other letter case too) are skipped
    EXPECT_EQ(rows.last().Text, QStringLiteral("Keyword 39999"));
}
