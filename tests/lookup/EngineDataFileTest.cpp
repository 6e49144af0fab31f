/*
 * Exercises EngineDataFile, which reads engine data text into market-tagged EngineRecords plus a
 * list of problems, decides whether bytes are engine data at all, names the sign of a download cut
 * short, and writes and saves the keyword builder's custom engine file. Refusals are checked
 * through EngineDataUpdate::RejectReason, the test the update window applies to a reply, so the
 * cut-off tests show that no truncation before the last engine's needed keys is taken. Cases vary
 * line endings, byte-order marks, DOS end-of-file bytes and encodings. The save tests run in a
 * temporary tree.
 */
#include "lookup/EngineDataFile.h"
#include "core/QStringPrinter.h"
#include "lookup/EngineDataUpdate.h"
#include "platform/storage/FileIO.h"
#include "platform/vb/VbError.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

namespace {

// Flattens a read into "market|name" strings in read order, so whole results compare in one check.
QStringList names(const EngineDataFile::ReadResult& read) {
    QStringList list;
    for (const EngineRecord& engine : read.engines)
        list.append(engine.Market + QLatin1Char('|') + engine.Name);
    return list;
}

// A list stops at its first empty value or missing number, so nothing after a gap is read, and a
// repeat within one market is dropped whatever its case. Values are trimmed, engines need no
// section of their own to be read, and none of this counts as a problem.
TEST(EngineDataFileTest, ListsEndAtTheFirstEmptyValue) {
    const QByteArray file = "[Markets]\r\n1=US\r\n2=UK\r\n4=Asia\r\n"
                            "[US]\r\n1=  Alpha  \r\n2=\r\n3=Gamma\r\n"
                            "[UK]\r\n1=Beta\r\n2=beta\r\n3=Delta\r\n"
                            "[Asia]\r\n1=Never\r\n"
                            "[Engines]\r\n1=Other\r\n";
    const EngineDataFile::ReadResult read = EngineDataFile::Read(file);
    // "Gamma" follows a gap, "beta" repeats "Beta" in one market, "Asia" follows a gap in the markets.
    EXPECT_EQ(names(read), (QStringList{"US|Alpha", "UK|Beta", "UK|Delta"}));
    EXPECT_TRUE(read.problems.isEmpty());
}

// A number takes its leading numeric part, and halves round to the even neighbour, 2.5 to 2 and
// 3.5 to 4; text with no number, or nothing, gives 0. Keys may carry blanks before "=", values are
// trimmed, and a missing key reads as empty.
TEST(EngineDataFileTest, ReadsTrimmedTextsAndLeadingNumbers) {
    const struct {
        const char* weight;
        int16_t value;
    } weights[] = {{"12abc", 12}, {"2.5", 2}, {"3.5", 4}, {"abc", 0}, {"", 0}, {"-7", -7}, {"32767", 32767}};
    for (const auto& weight : weights) {
        const QByteArray file = QByteArray("[Markets]\r\n1=US\r\n[US]\r\n1=E\r\n[E]\r\n"
                                           "EngineURL =   http://e.test   \r\nbeginTitle=<h3>\r\nWeight=") +
                                weight.weight + "\r\n";
        const EngineDataFile::ReadResult read = EngineDataFile::Read(file);
        ASSERT_EQ(read.engines.size(), 1u) << weight.weight;
        EXPECT_EQ(read.engines[0].Weight, weight.value) << weight.weight;
        EXPECT_EQ(read.engines[0].EngineURL, QStringLiteral("http://e.test"));
        EXPECT_EQ(read.engines[0].beginTitle, QStringLiteral("<h3>"));
        EXPECT_EQ(read.engines[0].PostString, QString());
    }
}

// A value outside 16 bits drops its engine and adds a problem that names the engine and ends in
// Overflow. 40000 is above 32767 and -32769 below -32768, so both engines go in the first file.
// With only Big's value bad, Fine is read and one problem remains.
TEST(EngineDataFileTest, AnEngineWhoseNumberDoesNotFitIsLeftOutAlone) {
    const QByteArray file = "[Markets]\r\n1=US\r\n[US]\r\n1=Big\r\n2=Fine\r\n"
                            "[Big]\r\nWeight=40000\r\n[Fine]\r\nWeight=5\r\nPerPage=-32769\r\n";
    const EngineDataFile::ReadResult read = EngineDataFile::Read(file);
    EXPECT_EQ(names(read), QStringList{});
    ASSERT_EQ(read.problems.size(), 2);
    EXPECT_TRUE(read.problems[0].contains(QStringLiteral("\"Big\""))) << read.problems[0].toStdString();
    EXPECT_TRUE(read.problems[0].endsWith(QStringLiteral("Overflow")));

    const EngineDataFile::ReadResult second =
        EngineDataFile::Read("[Markets]\r\n1=US\r\n[US]\r\n1=Big\r\n2=Fine\r\n[Big]\r\nWeight=40000\r\n");
    EXPECT_EQ(names(second), QStringList{"US|Fine"});
    EXPECT_EQ(second.problems.size(), 1);
}

// A record already known is skipped when market and name both match in any case; the same name in
// another market is kept.
TEST(EngineDataFileTest, KnownEnginesAreSkippedByMarketAndName) {
    EngineRecord known;
    known.Market = QStringLiteral("US/Global");
    known.Name = QStringLiteral("Google");
    const QByteArray custom = "[Markets]\r\n1=us/global\r\n2=Others\r\n"
                              "[us/global]\r\n1=GOOGLE\r\n2=Mine\r\n[Others]\r\n1=Google\r\n";
    EXPECT_EQ(names(EngineDataFile::Read(custom, {known})), (QStringList{"us/global|Mine", "Others|Google"}));
}

// Engine data needs a Markets list naming a market that has its own section, and the sections may
// come in any order. Empty input, an error page, and files lacking either part are not engine
// data.
TEST(EngineDataFileTest, FilesWithoutMarketsDefineNothing) {
    EXPECT_FALSE(EngineDataFile::IsEngineData("[US/Global]\r\n1=A\r\n[A]\r\nEngineURL=x\r\n"));
    EXPECT_FALSE(EngineDataFile::IsEngineData("[Markets]\r\n1=US/Global\r\n[A]\r\nEngineURL=x\r\n"));
    EXPECT_FALSE(EngineDataFile::IsEngineData(QByteArray()));
    EXPECT_FALSE(EngineDataFile::IsEngineData("<html><body>503 Service Unavailable</body></html>"));
    EXPECT_TRUE(EngineDataFile::IsEngineData("[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=A\r\n"));
    // The end-of-file byte is no part of the market's name.
    EXPECT_TRUE(EngineDataFile::IsEngineData("[US/Global]\r\n1=A\r\n[Markets]\r\n1=US/Global\x1A\x1A"));
}

// CutShortSign answers nothing for a whole file and otherwise a sentence naming the sign of a cut.
// Listed engines without a section are named, five at most and then a count, and a last key cut
// before its "=" is quoted. An engine with no keys passes while the last section holds the lookup
// keys; a market without a section, a repeated name and a builder label without a section are not
// signs.
TEST(EngineDataFileTest, AFileIsWholeWhenEveryListedEngineHasItsSectionAndNoLineIsCut) {
    const QByteArray head = "[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=Google\r\n2=Yahoo\r\n"
                            "[KeywordBuilder]\r\n1=Google\r\n";
    const QByteArray google =
        "[Google]\r\nEngineURL=http://google.test\r\nbeginURL=<a href=\"\r\nWeight=100\r\n";
    const QByteArray yahooLookupKeys =
        "[Yahoo]\r\nEngineURL=http://yahoo.test\r\nSectionEnd=</div>\r\n"
        "beginTitle=<h3>\r\nendTitle=</h3>\r\nbeginURL=<a href=\"\r\nendURL=\"\r\n";
    // yahoo ends in "Weight=80" and CRLF, so dropping its last 8 bytes leaves "Wei", the cut line
    // the sign quotes.
    const QByteArray yahoo = yahooLookupKeys + "Weight=80\r\n";
    const struct {
        const char* name;
        QByteArray file;
        // value_or maps no sign to an empty string, so "" expects no sign at all.
        const char* sign; // "" for a whole file
    } cases[] = {
        {"whole", head + google + yahoo, ""},
        {"whole without a last line break", head + google + yahoo.chopped(2), ""},
        {"an engine holding no keys, the last only those a lookup runs on",
         head + "[Google]\r\n" + yahooLookupKeys, ""},
        {"markets without a section, a name listed twice, a builder label without a section",
         "[Markets]\r\n1=US/Global\r\n2=Asia\r\n[US/Global]\r\n1=Google\r\n2=google\r\n"
         "[KeywordBuilder]\r\n1=Google\r\n2=Google(de)\r\n" +
             google + "SectionEnd=</li>\r\nbeginTitle=<h3>\r\nendTitle=</h3>\r\nendURL=\"\r\n",
         ""},
        {"cut in the first engine's section", head + google.left(50), "the engine \"Yahoo\" has no section"},
        {"cut in the last header", head + google + "[Yah", "the engine \"Yahoo\" has no section"},
        {"cut in a market's list", "[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=Google\r\n2=Ya",
         "the engines \"Google\", \"Ya\" have no section"},
        {"cut in the last key name", head + google + yahoo.left(yahoo.size() - 8),
         "its last line \"Wei\" is cut off"},
        {"the lists after the engines, the last entry followed by a DOS end-of-file byte",
         google + yahoo + "[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=Google\r\n2=Yahoo\x1A", ""},
        {"many engines without a section",
         "[Markets]\r\n1=M\r\n[M]\r\n1=A\r\n2=B\r\n3=C\r\n4=D\r\n5=E\r\n6=F\r\n7=G\r\n[A]\r\n",
         "the engines \"B\", \"C\", \"D\", \"E\", \"F\" and 1 more have no section"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first passes IsEngineData, so CutShortSign is judged only on files that
        // already look like engine data.
        ASSERT_TRUE(EngineDataFile::IsEngineData(c.file));
        EXPECT_EQ(EngineDataFile::CutShortSign(c.file).value_or(QString()), QString::fromUtf8(c.sign));
    }
}

// The server's layout: markets, the keyword builder's list, then one section per engine.
const QByteArray kThreeEngines =
    "[Markets]\r\n1=US/Global\r\n\r\n[US/Global]\r\n1=Google\r\n2=Yahoo\r\n3=MSN\r\n\r\n"
    "[KeywordBuilder]\r\n1=Google\r\n\r\n"
    "[Google]\r\nEngineKey=google.test\r\nEngineURL=http://www.google.test\r\n"
    "QueryKeyword1=/search?q=<keyword>\r\nSubmitMethod=Get\r\nSectionstart=<li class=\"g\">\r\n"
    "SectionEnd=</li>\r\nbeginTitle=<h3>\r\nendTitle=</h3>\r\nbeginURL=<a href=\"\r\nendURL=\"\r\n"
    "QuerySuggest1=/complete/search?q=\r\nWeight=100\r\n\r\n"
    "[Yahoo]\r\nEngineKey=yahoo.test\r\nEngineURL=http://search.yahoo.test\r\n"
    "QueryKeyword1=/search?p=<keyword>\r\nSubmitMethod=Get\r\nSectionstart=<div class=\"res\">\r\n"
    "SectionEnd=</div>\r\nbeginTitle=<h3>\r\nendTitle=</h3>\r\nbeginURL=<a href=\"\r\nendURL=\"\r\n"
    "Weight=80\r\n\r\n"
    "[MSN]\r\nEngineKey=msn.test\r\nEngineURL=http://search.msn.test\r\n"
    "QueryKeyword1=/results.aspx?q=<keyword>\r\nSubmitMethod=Get\r\nSectionstart=<li class=\"b_algo\">\r\n"
    "SectionEnd=</li>\r\nbeginTitle=<h2>\r\nendTitle=</h2>\r\nbeginURL=href=\"\r\nendURL=\"\r\n"
    "Weight=60\r\n";

// Turns CRLF into LF so each layout is also checked with bare line feeds.
QByteArray withLineFeeds(QByteArray file) {
    return file.replace("\r\n", "\n");
}

// The sign a download of these bytes is refused with, as the update window reads the reply.
std::optional<QString> refusal(const QByteArray& bytes) {
    // A reply with status 200 and these bytes; no value means the download would be taken.
    return EngineDataUpdate::RejectReason(200, false, bytes);
}

// Every prefix that stops before the last section's endURL value is refused. This holds with CRLF,
// with LF, and when the listing order puts MSN, whose section is still written last, first.
TEST(EngineDataFileTest, EveryCutBeforeTheLastEnginesLookupKeysIsRefused) {
    QByteArray reordered = kThreeEngines;
    reordered.replace("1=Google\r\n2=Yahoo\r\n3=MSN\r\n", "1=MSN\r\n2=Google\r\n3=Yahoo\r\n");
    const struct {
        const char* name;
        QByteArray file;
    } files[] = {
        {"CRLF", kThreeEngines},
        {"LF", withLineFeeds(kThreeEngines)},
        {"the last section's engine listed first", reordered},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QByteArray whole = f.file;
        // Adding 7 skips "endURL=", so the cuts run up to where its value would begin.
        const qsizetype lastEndUrlValue = whole.lastIndexOf("endURL=") + 7;
        ASSERT_EQ(refusal(whole), std::nullopt);
        for (qsizetype cut = 0; cut < lastEndUrlValue; ++cut)
            EXPECT_NE(refusal(whole.left(cut)), std::nullopt)
                << "cut at " << cut << ": ..." << whole.mid(cut - 30, 30).toStdString();
        // With no end mark, a cut at a line end after those keys reads as a whole file.
        EXPECT_EQ(refusal(whole.left(whole.lastIndexOf("Weight="))), std::nullopt);
    }
    // Cut before MSN's SubmitMethod, the last section has EngineKey, EngineURL and QueryKeyword1
    // but none of the five lookup markers, which are all named; Sectionstart is not asked for.
    EXPECT_EQ(EngineDataFile::CutShortSign(kThreeEngines.left(kThreeEngines.indexOf(
                                               "SubmitMethod=Get\r\nSectionstart=<li class=\"b_")))
                  .value_or(QString()),
              QStringLiteral("the engine \"MSN\" lacks \"SectionEnd\", \"beginTitle\", \"endTitle\", "
                             "\"beginURL\", \"endURL\""));
}

// Engines of one file need not share their keys: a last engine with only those a lookup runs on, and
// one that sends its query as a POST body in place of "QueryKeyword1".
const QByteArray kLookupKeysOnly = "EngineURL=http://www.ask.test/web?q=<keyword>\r\nSectionEnd=</div>\r\n"
                                   "beginTitle=<h2>\r\nendTitle=</h2>\r\nbeginURL=href=\"\r\nendURL=\"\r\n";
const QByteArray kPostQuery =
    "EngineURL=http://www.ask.test/web\r\nPostString=q=<keyword>&n=10\r\n"
    "SubmitMethod=Post\r\nSectionEnd=</div>\r\nbeginTitle=<h2>\r\nendTitle=</h2>\r\n"
    "beginURL=href=\"\r\nendURL=\"\r\n";

// Whole files pass all four checks however they are dressed: line endings, a byte-order mark,
// trailing blanks, comment lines, DOS end-of-file bytes, another spelling of the last section and
// key, extra keys, or a last engine with fewer keys than the rest or a POST query.
TEST(EngineDataFileTest, WholeFilesAreNeverRefused) {
    QByteArray spelled = kThreeEngines;
    // Lower-cases the last section's name and upper-cases a key with blanks around it, so matching
    // must ignore both case and blanks.
    spelled.replace("[MSN]\r\nEngineKey=", "[msn]\r\n  ENGINEKEY = ");
    // Lists Ask as a fourth US/Global engine and appends its section last, holding the given keys.
    const auto withAsk = [](const QByteArray& keys) {
        return QByteArray(kThreeEngines).replace("3=MSN\r\n", "3=MSN\r\n4=Ask\r\n") + "\r\n[Ask]\r\n" + keys;
    };
    const struct {
        const char* name;
        QByteArray file;
        // Number of engines Read must return; only the Ask cases set four.
        size_t engines = 3;
    } cases[] = {
        {"CRLF", kThreeEngines},
        {"LF", withLineFeeds(kThreeEngines)},
        {"a byte-order mark", "\xEF\xBB\xBF" + kThreeEngines},
        {"no last line break", kThreeEngines.chopped(2)},
        {"trailing blanks and blank lines", kThreeEngines + "  \r\n\r\n\t\r\n \r\n"},
        {"blanks after the last key without a line break", kThreeEngines.chopped(2) + "   "},
        {"a comment last line without a line break", kThreeEngines + "; end of file"},
        {"a comment last line, LF", withLineFeeds(kThreeEngines) + "; end of file"},
        {"a DOS end-of-file byte", kThreeEngines + "\x1A"},
        {"DOS end-of-file bytes after the last key", kThreeEngines.chopped(2) + "\x1A\x1A"},
        {"the last section and keys spelled otherwise", spelled},
        {"a last section holding more keys", kThreeEngines + "NextPage1=<a class=\"next\" href=\"\r\n"},
        {"a last engine without the keys only the others hold", withAsk(kLookupKeysOnly), 4},
        {"a last engine that posts its query", withAsk(kPostQuery), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(EngineDataFile::IsEngineData(c.file));
        EXPECT_EQ(EngineDataFile::CutShortSign(c.file), std::nullopt);
        EXPECT_EQ(refusal(c.file), std::nullopt);
        EXPECT_EQ(EngineDataFile::Read(c.file).engines.size(), c.engines);
    }
}

// A UTF-8 file cut inside a character would read as Windows-1252 as a whole, every engine's text
// changed; a Windows-1252 file may end in any byte.
TEST(EngineDataFileTest, AUtf8FileCutInsideACharacterIsRefused) {
    // The UTF-8 file swaps Google's Weight for a marker holding a two-byte UTF-8 sequence and ends
    // in another such sequence; the Windows-1252 file uses single high bytes and ends in C4.
    const QByteArray utf8 = QByteArray(kThreeEngines).replace("Weight=100", "beginMatches=Ungef\xC3\xA4hr <b>") +
                            "NoFoundString=Keine Ergebnisse f\xC3\xBCr";
    const QByteArray windows1252 =
        QByteArray(kThreeEngines).replace("Weight=100", "beginMatches=Ungef\xE4hr <b>") +
        "NoFoundString=Nichts zu \xC4";
    // Start of the last two-byte sequence, so left(lastCharacter + 1) keeps only its lead byte.
    const qsizetype lastCharacter = utf8.lastIndexOf("\xC3\xBC");
    // Exact refusal text for a file cut inside a character.
    const char* const cutInside = "the file received is incomplete: it ends inside a character";
    // An end-of-file byte after the cut does not hide it. A whole multi-byte sequence last is
    // taken, and so is E0 80, because in UTF-8 E0 must be followed by a byte from A0 to BF. A file
    // whose other high bytes are not valid UTF-8 may end in a possible lead byte, even after a
    // byte-order mark.
    const struct {
        const char* name;
        QByteArray file;
        const char* refusal; // "" when taken
    } cases[] = {
        {"UTF-8, whole", utf8, ""},
        {"UTF-8, cut after the first byte of its last character", utf8.left(lastCharacter + 1), cutInside},
        {"UTF-8, cut inside a three-byte character", utf8 + " \xE2\x80", cutInside},
        {"UTF-8, cut inside a four-byte character", utf8 + " \xF0\x9F\x94", cutInside},
        {"UTF-8, cut inside a character, then a DOS end-of-file byte", utf8.left(lastCharacter + 1) + "\x1A",
         cutInside},
        {"UTF-8, a whole four-byte character last", utf8 + " \xF0\x9F\x94\x8D", ""},
        {"Windows-1252, whole, ending in C4", windows1252, ""},
        {"Windows-1252, ending in a byte that could lead a UTF-8 character", windows1252 + "\xC3", ""},
        // With no other non-ASCII character, it cannot be told from Windows-1252 text ending in C3.
        {"UTF-8 whose only non-ASCII character is cut", kThreeEngines + "NoFoundString=f\xC3", ""},
        {"ending in E0 80, which starts no UTF-8 character", utf8 + " \xE0\x80", ""},
        // The mark declares UTF-8.
        {"a byte-order mark, then ASCII, cut inside its only other character",
         "\xEF\xBB\xBF" + kThreeEngines + "NoFoundString=f\xC3", cutInside},
        {"a byte-order mark, Windows-1252, ending in C3", "\xEF\xBB\xBF" + windows1252 + "\xC3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.file).value_or(QString()), QString::fromUtf8(c.refusal));
    }
}

// Keyword research finds result addresses on the engines of the keyword builder's list, without
// their titles: such an engine written last needs the keys that research runs on.
TEST(EngineDataFileTest, AKeywordBuilderEngineWrittenLastNeedsTheKeysResearchRunsOn) {
    // Google(de) is listed only in KeywordBuilder and its section is written last, so it needs
    // SectionEnd, beginURL and endURL but no title markers.
    const QByteArray research = "EngineURL=http://www.google.de.test\r\nQueryKeyword1=/search?q=\r\n"
                                "SectionEnd=</li>\r\nbeginURL=<a href=\"\r\nendURL=\"\r\n"
                                "QuerySuggest1=/complete/search?q=\r\n";
    const QByteArray file =
        QByteArray(kThreeEngines)
            .replace("1=Google\r\n\r\n[Google]", "1=Google\r\n2=Google(de)\r\n\r\n[Google]") +
        "\r\n[Google(de)]\r\n" + research;
    // header is where the section begins, and endUrlValue is just past "endURL=" inside it.
    const qsizetype header = file.indexOf("[Google(de)]");
    const qsizetype endUrlValue = file.indexOf("endURL=", header) + 7;
    ASSERT_EQ(refusal(file), std::nullopt);
    // Every cut inside the section is refused, while a cut exactly where the endURL value begins
    // is taken, the key being present though empty.
    for (qsizetype cut = header + 1; cut < endUrlValue; ++cut) // inside the section
        EXPECT_NE(refusal(file.left(cut)), std::nullopt) << "cut at " << cut;
    EXPECT_EQ(refusal(file.left(endUrlValue)), std::nullopt);
    // Cut before QueryKeyword1, only EngineURL is in the section, so the three research markers
    // are named as lacking.
    EXPECT_EQ(
        EngineDataFile::CutShortSign(file.left(file.indexOf("QueryKeyword1=", header))).value_or(QString()),
        QStringLiteral("the engine \"Google(de)\" lacks \"SectionEnd\", \"beginURL\", \"endURL\""));

    // Once a market lists it too, lookups run on it: its title markers are asked for as well.
    QByteArray listed = file;
    // The market entry differs in case from the builder label yet names the same engine, and the
    // sign quotes the market's spelling.
    listed.replace("3=MSN\r\n", "3=MSN\r\n4=google(DE)\r\n");
    EXPECT_EQ(EngineDataFile::CutShortSign(listed).value_or(QString()),
              QStringLiteral("the engine \"google(DE)\" lacks \"beginTitle\", \"endTitle\""));
}

// A one-engine file is whole only once its lookup keys are present, so every cut before the endURL
// value is refused. EngineKey, QueryKeyword1, Sectionstart, NextPage1 and Weight are not required.
TEST(EngineDataFileTest, AOneEngineFileNeedsTheKeysALookupRunsOn) {
    const QByteArray file = "[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=Solo\r\n"
                            "[Solo]\r\nEngineKey=solo.test\r\nEngineURL=http://www.solo.test\r\n"
                            "QueryKeyword1=/find?q=<keyword>\r\nSectionstart=<li>\r\nSectionEnd=</li>\r\n"
                            "beginTitle=<b>\r\nendTitle=</b>\r\nbeginURL=<a href=\"\r\nendURL=\"\r\n"
                            "NextPage1=<a class=\"next\" href=\"\r\nWeight=40\r\n";
    const qsizetype lookupValue = file.indexOf("endURL=") + 7;
    for (qsizetype cut = 0; cut < lookupValue; ++cut)
        EXPECT_NE(refusal(file.left(cut)), std::nullopt) << "cut at " << cut;
    EXPECT_EQ(refusal(file), std::nullopt);
    // Adding 8 keeps "[Solo]" and its CRLF, so six keys are lacking: five are named and the sixth,
    // endURL, is counted.
    EXPECT_EQ(EngineDataFile::CutShortSign(file.left(file.indexOf("[Solo]") + 8)).value_or(QString()),
              QStringLiteral("the engine \"Solo\" lacks \"EngineURL\", \"SectionEnd\", \"beginTitle\", "
                             "\"endTitle\", \"beginURL\" and 1 more"));
    // Those keys are enough, even empty; others are not asked for.
    EXPECT_EQ(
        EngineDataFile::CutShortSign("[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=Solo\r\n[Solo]\r\n"
                                     "engineurl=http://www.solo.test\r\nSectionEnd=\r\nbeginTitle=<b>\r\n"
                                     "endTitle=</b>\r\nbeginURL=href=\"\r\nendURL=\"\r\n"),
        std::nullopt);
}

// With no engines, the builder writes only its five markets and a blank line.
TEST(EngineDataFileTest, TheBuilderLayoutWithoutEnginesIsTheMarketList) {
    EXPECT_EQ(
        EngineDataFile::BuildCustomEnginesText({}),
        QStringLiteral(
            "[Markets]\r\n1=US/Global\r\n2=UK/European\r\n3=Australia/NZ\r\n4=Asia\r\n5=Others\r\n\r\n"));
}

// Builds a record holding the query and result markers a builder engine has, with no title markers
// and no weight.
EngineRecord builderEngine(const char* market, const char* name) {
    EngineRecord engine;
    engine.Market = QString::fromUtf8(market);
    engine.Name = QString::fromUtf8(name);
    engine.EngineKey = QStringLiteral("find.test");
    engine.EngineURL = QStringLiteral("http://www.find.test");
    engine.QueryKeyword1 = QStringLiteral("/s?q=<keyword>");
    engine.SubmitMethod = QStringLiteral("Get");
    engine.Sectionstart = QStringLiteral("<li>");
    engine.SectionEnd = QStringLiteral("</li>");
    engine.beginURL = QStringLiteral("href=\"");
    engine.endURL = QStringLiteral("\"");
    return engine;
}

// Market lists follow the builder's market order, not the engines' order, and use its spelling, so
// "asia" is written as Asia; only markets with engines get a list. Engine sections follow in the
// given order, with a fixed key set, Host taken from EngineURL's host and a final blank line.
TEST(EngineDataFileTest, TheBuilderLayoutListsMarketsThenEngines) {
    EngineRecord second = builderEngine("asia", "Two");
    // A value holding a line break would start a new line in the file; the expected text has it
    // removed, giving "linebreak".
    second.NextPage1 = QStringLiteral("line\r\nbreak");
    const QString text = EngineDataFile::BuildCustomEnginesText({builderEngine("Others", "One"), second});
    const QString engineKeys = QStringLiteral(
        "EngineKey=find.test\r\nEngineURL =http://www.find.test\r\nSearchURL =\r\nHost =www.find.test\r\n"
        "QueryKeyword1 =/s?q=<keyword>\r\nQueryKeyword2=\r\nPostString =\r\nSubmitMethod =Get\r\n"
        "ResultStartString =\r\nResultEndString =\r\nSectionstart=<li>\r\nSectionEnd=</li>\r\n"
        "beginTitle =\r\nendTitle =\r\nNextPage1 =%1\r\nNextPage2 =\r\nNextPage3 =\r\nNextPage4 =\r\n"
        "beginURL =href=\"\r\nendURL =\"\r\nbeginMatches =\r\nendMatches =\r\n");
    EXPECT_EQ(text,
              QStringLiteral("[Markets]\r\n1=US/Global\r\n2=UK/European\r\n3=Australia/NZ\r\n4=Asia\r\n"
                             "5=Others\r\n\r\n[Asia]\r\n1=Two\r\n\r\n[Others]\r\n1=One\r\n\r\n[One]\r\n") +
                  engineKeys.arg(QString()) + QStringLiteral("[Two]\r\n") +
                  engineKeys.arg(QStringLiteral("linebreak")) + QStringLiteral("\r\n"));
}

using EngineDataFileSaveTest = TempTreeTest;

// Saving and then reading back keeps the order and the lookup keys. Weight is not written, so it
// reads back as 0, and a path inside a missing folder makes the save fail.
TEST_F(EngineDataFileSaveTest, SavedCustomEnginesReadBack) {
    std::vector<EngineRecord> engines{builderEngine("US/Global", "One"), builderEngine("UK/European", "Two"),
                                      builderEngine("Mars", "Lost")};
    const QString path = tree.workingFolder() + QStringLiteral("/Engines.dat");
    ASSERT_TRUE(EngineDataFile::SaveCustomEngines(path, engines));
    const EngineDataFile::ReadResult read = EngineDataFile::Read(tree.readFile(path));
    // An engine of a market the builder does not offer is written back under that market.
    ASSERT_EQ(names(read), (QStringList{"US/Global|One", "UK/European|Two", "Mars|Lost"}));
    for (const EngineRecord& engine : read.engines) {
        EXPECT_EQ(engine.QueryKeyword1, QStringLiteral("/s?q=<keyword>"));
        EXPECT_EQ(engine.beginURL, QStringLiteral("href=\""));
        EXPECT_EQ(engine.endURL, QStringLiteral("\""));
        EXPECT_EQ(engine.Weight, 0);
    }
    EXPECT_FALSE(
        EngineDataFile::SaveCustomEngines(tree.path(QStringLiteral("missing/folder/Engines.dat")), engines));
}

// Names equal to "Markets" in any case or with blanks, or to a builder market, are refused. The
// save fails, the refusal text equals EngineNameRefusal for that name, the earlier file stays
// unchanged and the log records the refusal. Names merely close to these pass.
TEST_F(EngineDataFileSaveTest, EnginesNamedLikeTheMarketListOrAMarketAreRefused) {
    const QString path = tree.workingFolder() + QStringLiteral("/Engines.dat");
    ASSERT_TRUE(EngineDataFile::SaveCustomEngines(path, {builderEngine("Others", "One")}));
    const QByteArray before = tree.readFile(path);
    for (const char* name : {"Markets", "markets", " Markets ", "US/Global", "asia", "Others"}) {
        QString refusal;
        EXPECT_FALSE(EngineDataFile::SaveCustomEngines(
            path, {builderEngine("Others", "One"), builderEngine("Others", name)}, &refusal))
            << name;
        EXPECT_TRUE(refusal.contains(QStringLiteral("cannot be used"))) << name;
        EXPECT_EQ(refusal, EngineDataFile::EngineNameRefusal(QString::fromUtf8(name)));
        EXPECT_EQ(tree.readFile(path), before) << name;
    }
    EXPECT_TRUE(tree.errorLog().contains("EngineDataFile_SaveCustomEngines: The engine name \"Markets\""));
    for (const char* name : {"Market", "My Markets", "Asia Pacific"})
        EXPECT_TRUE(EngineDataFile::EngineNameRefusal(QString::fromUtf8(name)).isEmpty()) << name;
}

} // namespace
