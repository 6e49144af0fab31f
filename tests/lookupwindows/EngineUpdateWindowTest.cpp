/*
 * Tests of the engine data update window run against a local HTTP test server from the
 * TransportTest fixture. Most tests route one reply for the engine data file's path, open a
 * frmUpdateEngines window, press its start button and wait until it is idle. They then check the
 * saved file, the window's title message, its two buttons, the LastUpdate preference and the error
 * log. SetUp fixes the clock, the preferences and an old file before each test. offer and
 * downloadOffered reset that state, so one test can run several downloads in turn. A last plain
 * test checks how EngineDataUpdate builds the download address from the server preference.
 */
#include "core/QStringPrinter.h"
#include "keywords/KeywordGathering.h"
#include "lookup/EngineDataFile.h"
#include "lookup/EngineDataUpdate.h"
#include "lookup/TransportFixture.h"
#include "lookupwindows/frmUpdateEngines.h"
#include "platform/storage/IniFile.h"
#include "platform/vb/VbDate.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

// The file every refused download must leave untouched: one market listing one engine with only a
// URL.
const QByteArray kOldFile =
    "[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=Old\r\n[Old]\r\nEngineURL=http://old.test\r\n";
// A short file that is taken: Fresh has only EngineURL and Weight, and Other carries only the
// result markers.
const QByteArray kNewFile = "[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=Fresh\r\n2=Other\r\n"
                            "[Fresh]\r\nEngineURL=http://fresh.test\r\nWeight=50\r\n"
                            "[Other]\r\nEngineURL=http://other.test\r\nSectionEnd=</li>\r\nbeginTitle=<b>\r\n"
                            "endTitle=</b>\r\nbeginURL=href=\"\r\nendURL=\"\r\n";

// The shape of the server's file: markets, the keyword builder's list, then the engines.
const QByteArray kWholeFile =
    "[Markets]\r\n1=US/Global\r\n\r\n[US/Global]\r\n1=Google\r\n2=Yahoo\r\n3=MSN\r\n\r\n"
    "[KeywordBuilder]\r\n1=Google\r\n\r\n"
    "[Google]\r\nEngineKey=google.test\r\nEngineURL=http://www.google.test\r\n"
    "QueryKeyword1=/search?q=<keyword>&num=10\r\nSubmitMethod=Get\r\nResultStartString=<ol id=\"rso\">\r\n"
    "ResultEndString=</ol>\r\nSectionstart=<li class=\"g\">\r\nSectionEnd=</li>\r\nbeginTitle=<h3>\r\n"
    "endTitle=</h3>\r\nbeginURL=<a href=\"/url?q=\r\nendURL=\"\r\nNextPage1=<a id=\"pnnext\" href=\"\r\n"
    "NextPage2=\"\r\nbeginMatches=About \r\nendMatches= results\r\nQuerySuggest1=/complete/search?q=\r\n"
    "SuggestStartString=[\r\nSuggestEndString=]\r\nWeight=100\r\n\r\n"
    "[Yahoo]\r\nEngineKey=yahoo.test\r\nEngineURL=http://search.yahoo.test\r\n"
    "QueryKeyword1=/search?p=<keyword>\r\nSubmitMethod=Get\r\nSectionstart=<div class=\"res\">\r\n"
    "SectionEnd=</div>\r\nbeginTitle=<h3>\r\nendTitle=</h3>\r\nbeginURL=<a href=\"\r\nendURL=\"\r\n"
    "NextPage1=<a class=\"next\" href=\"\r\n"
    "NextPage2=\"\r\nbeginMatches=of about \r\nendMatches= for\r\nWeight=80\r\n\r\n"
    "[MSN]\r\nEngineKey=msn.test\r\nEngineURL=http://search.msn.test\r\n"
    "QueryKeyword1=/results.aspx?q=<keyword>&form=QBLH\r\nSubmitMethod=Get\r\nSectionstart=<li "
    "class=\"b_algo\">\r\n"
    "SectionEnd=</li>\r\nbeginTitle=<h2>\r\nendTitle=</h2>\r\nbeginURL=href=\"\r\nendURL=\"\r\n"
    "beginMatches=<span class=\"sb_count\">\r\nendMatches= results\r\nWeight=60\r\n";

// Fixture shared by the window tests: tree is the test file tree, server the HTTP test server.
class EngineUpdateWindowTest : public TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        // The clock is pinned so that expectTaken can compare LastUpdate with one fixed day.
        vb::setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC); });
        setPreference(QStringLiteral("TimeOut"), QStringLiteral("5"));
        // Only host and port are given here; DownloadAddress adds the scheme and the file's path
        // to a bare host.
        setPreference(QStringLiteral("EngineDataServer"), server.hostAndPort());
        // Failure messages must quote this support address, as
        // ARefusedReplyKeepsTheOldFileAndShowsWhy checks.
        setPreference(QStringLiteral("SupportEmail"), QStringLiteral("help@vendor.test"));
        // Each test starts from kOldFile, so a refused download can be spotted by the file still
        // equalling it.
        tree.writeFile(g_sEngineDataFile, kOldFile);
    }
    void TearDown() override { vb::setClock({}); }

    // Index 0 is the Close button and index 1 the Start/Cancel button, as the tests below use
    // them.
    QPushButton* button(frmUpdateEngines& window, int index) {
        return window.findChild<QPushButton*>(QStringLiteral("cmdUpdateEngine%1").arg(index));
    }
    QString title(frmUpdateEngines& window) {
        return window.findChild<QLabel*>(QStringLiteral("lblTitle"))->text();
    }
    // The message constants use CRLF line breaks while the label text has LF, so they are compared
    // after this swap.
    static QString shown(QString message) {
        return message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }

    // Starts the download and waits until the window is idle again.
    void download(frmUpdateEngines& window) {
        // Clicking Start makes the window Online at once; the wait then allows up to 10 seconds
        // for it to go idle again.
        button(window, 1)->click();
        ASSERT_TRUE(window.Online());
        ASSERT_TRUE(TestHttpServer::waitUntil([&] { return !window.Online(); }, 10000));
    }
    // Puts the old file back, forgets the last update and lets the server hold `file`.
    void offer(const QByteArray& file) {
        // Restoring kOldFile and clearing LastUpdate lets each case in a loop check refusal
        // against the same starting state.
        tree.writeFile(g_sEngineDataFile, kOldFile);
        setPreference(QStringLiteral("LastUpdate"), QString());
        server.route("/enginedata/vlteng4.dat", Response::ok(file, "text/plain"));
    }
    // Offers `file` and downloads it in a window of its own; the message that window then shows.
    QString downloadOffered(const QByteArray& file) {
        offer(file);
        // A fresh window per call is needed: after a taken download the Start button stays
        // disabled.
        frmUpdateEngines window;
        window.show();
        download(window);
        return title(window);
    }
    // The download was taken: the window says so and the day is recorded.
    void expectTaken(const QString& shownTitle) {
        EXPECT_TRUE(shownTitle.startsWith(QStringLiteral("Engine files have been successfully updated.")))
            << shownTitle.toStdString();
        // Month/day/year of the pinned clock.
        EXPECT_EQ(lastUpdate(), QStringLiteral("12/14/2026"));
    }
    QString lastUpdate() const {
        return RegistryAPI::GetRegistryString(RegistryRoot::CurrentUser, g_sRegPreference,
                                              QStringLiteral("LastUpdate"));
    }
};

// One GET for the routed path; the received bytes are saved with a CRLF appended after them.
TEST_F(EngineUpdateWindowTest, GoodDownloadReplacesTheFileAndRecordsTheDay) {
    server.route("/enginedata/vlteng4.dat", Response::ok(kNewFile, "text/plain"));
    frmUpdateEngines window;
    window.show();
    download(window);

    // kNewFile already ends in CRLF, so the saved file ends in an empty line.
    EXPECT_EQ(tree.readFile(g_sEngineDataFile), kNewFile + "\r\n");
    expectTaken(title(window));
    EXPECT_EQ(button(window, 0)->text(), QStringLiteral("&Close"));
    EXPECT_TRUE(button(window, 0)->isEnabled());
    EXPECT_FALSE(button(window, 1)->isEnabled()); // a second download needs the window again
    // A save writes this line to the error log; refused downloads never do, as a later test
    // checks.
    EXPECT_TRUE(tree.errorLog().contains("EngineFileSaved: 0"));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].method, QByteArray("GET"));
}

TEST_F(EngineUpdateWindowTest, ARefusedReplyKeepsTheOldFileAndShowsWhy) {
    // The reply's body is kNewFile plus 4000 spaces, but only kNewFile's bytes get sent, so the
    // bytes that arrive would parse as a good file.
    Response cut = Response::ok(kNewFile + QByteArray(4000, ' '), "text/plain");
    cut.cutAfterBytes = static_cast<int>(kNewFile.size());
    const struct {
        const char* name;
        Response response;
        QString reason;
    } cases[] = {
        {"404", Response::withStatus(404, kNewFile), QStringLiteral("HTTP status 404")},
        {"empty body", Response::ok(""), QStringLiteral("empty file")},
        {"HTML error page", Response::ok("<html><body>Service unavailable</body></html>"),
         QStringLiteral("not an engine data file")},
        {"cut short", cut, QStringLiteral("before the whole file")},
    };
    // Each case opens its own window, because the route is replaced between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/enginedata/vlteng4.dat", c.response);
        frmUpdateEngines window;
        window.show();
        download(window);
        EXPECT_EQ(tree.readFile(g_sEngineDataFile), kOldFile);
        EXPECT_TRUE(title(window).startsWith(shown(frmUpdateEngines::TransferFailureMessage())));
        EXPECT_TRUE(title(window).contains(c.reason)) << title(window).toStdString();
        EXPECT_TRUE(title(window).contains(QStringLiteral("'help@vendor.test'")));
        // After a refusal the window offers Start again, unlike after a taken download.
        EXPECT_TRUE(button(window, 1)->isEnabled());
        EXPECT_EQ(button(window, 1)->text(), QStringLiteral("&Start"));
        EXPECT_EQ(lastUpdate(), QString());
    }
}

// The server holds the first third, two thirds or all of kWholeFile; the reply itself is complete.
TEST_F(EngineUpdateWindowTest, AFileCutShortOnTheServerNeverReplacesTheWholeOne) {
    const struct {
        int thirds;         // how much of the whole file the server holds
        const char* reason; // "" when the file is taken
    } cases[] = {
        {1, "the file received is incomplete: the engines \"Yahoo\", \"MSN\" have no section."},
        {2, "the file received is incomplete: the engine \"MSN\" has no section."},
        {3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thirds);
        // Integer division: size * 1 / 3 and size * 2 / 3 give byte counts that the asserts below
        // require to fall inside a line.
        const QByteArray held = kWholeFile.left(kWholeFile.size() * c.thirds / 3);
        // A cut mid-line rules out a cut that happens to fall on a line break, which would test
        // something easier.
        if (c.thirds < 3) { // cut in the middle of a line
            ASSERT_FALSE(held.endsWith('\n') || held.endsWith('\r'));
            // A cut just before a CR would leave a whole line without only its break.
            ASSERT_NE(kWholeFile.at(held.size()), '\r');
        }
        // A complete reply of the right length: only the file's content shows the cut.
        server.route("/enginedata/vlteng4.dat", Response::ok(held, "text/plain"));
        frmUpdateEngines window;
        window.show();
        download(window);
        // The reason names the engines the market list holds that have no section yet; at one
        // third Google's section was reached, so Yahoo and MSN are named.
        if (*c.reason) {
            EXPECT_EQ(tree.readFile(g_sEngineDataFile), kOldFile);
            EXPECT_TRUE(title(window).startsWith(shown(frmUpdateEngines::TransferFailureMessage())));
            EXPECT_TRUE(title(window).endsWith(QString::fromUtf8(c.reason))) << title(window).toStdString();
            EXPECT_TRUE(button(window, 1)->isEnabled());
            EXPECT_EQ(lastUpdate(), QString());
            EXPECT_FALSE(tree.errorLog().contains("EngineFileSaved"));
        } else {
            EXPECT_EQ(tree.readFile(g_sEngineDataFile), kWholeFile + "\r\n");
            expectTaken(title(window));
        }
    }
}

// Cuts inside MSN, the last section, where the list of sections is complete and only the section's
// keys show the cut.
TEST_F(EngineUpdateWindowTest, AFileCutInsideItsLastEngineIsRefusedAndAWholeOneWithAnyEndingIsTaken) {
    const qsizetype msn = kWholeFile.indexOf("[MSN]");
    const QByteArray url = "EngineURL=http://search.msn.test";
    // urlEnd points just after the EngineURL value, before its CRLF, so left(urlEnd) ends on a
    // whole line with no break.
    const qsizetype urlEnd = kWholeFile.indexOf(url, msn) + url.size();
    const struct {
        const char* name;
        QByteArray held;
        const char* reason; // "" when the file is taken
    } cases[] = {
        {"cut at the end of the URL line", kWholeFile.left(urlEnd),
         "the engine \"MSN\" lacks \"SectionEnd\", \"beginTitle\", \"endTitle\", \"beginURL\", \"endURL\""},
        {"cut in the URL", kWholeFile.left(urlEnd - 10),
         "the engine \"MSN\" lacks \"SectionEnd\", \"beginTitle\", \"endTitle\", \"beginURL\", \"endURL\""},
        {"cut in the title marker", kWholeFile.left(kWholeFile.indexOf("endTitle=</h2>", msn) + 4),
         "its last line \"endT\" is cut off"},
        {"cut after the header", kWholeFile.left(msn + 5),
         "the engine \"MSN\" lacks \"EngineURL\", \"SectionEnd\", \"beginTitle\", \"endTitle\", "
         "\"beginURL\" and 1 more"},
        {"whole", kWholeFile, ""},
        {"whole, a last comment line without a line break", kWholeFile + "; end of file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        offer(c.held);
        frmUpdateEngines window;
        window.show();
        download(window);
        if (*c.reason) {
            const QString reason =
                QStringLiteral("the file received is incomplete: ") + QString::fromUtf8(c.reason);
            EXPECT_EQ(tree.readFile(g_sEngineDataFile), kOldFile);
            EXPECT_TRUE(title(window).startsWith(shown(frmUpdateEngines::TransferFailureMessage())));
            EXPECT_TRUE(title(window).endsWith(QStringLiteral("Reason: ") + reason + QLatin1Char('.')))
                << title(window).toStdString();
            // The refusal is also logged with the same reason text the window shows.
            EXPECT_TRUE(
                tree.errorLog().contains((QStringLiteral("UpdateEngine refused: ") + reason).toUtf8()));
            EXPECT_TRUE(button(window, 1)->isEnabled());
            EXPECT_EQ(lastUpdate(), QString());
        } else {
            EXPECT_EQ(tree.readFile(g_sEngineDataFile), c.held + "\r\n");
            expectTaken(title(window));
        }
    }
}

// The engines of one file need not share their keys; DOS end-of-file bytes are no part of the file.
TEST_F(EngineUpdateWindowTest, AWholeFileIsTakenWhateverKeysItsLastEngineLeavesOutAndReadsBackAsSent) {
    // Ask is added to the market list and an empty [Ask] header appended, so the key block added
    // by each case becomes the last section.
    const QByteArray withAsk =
        QByteArray(kWholeFile).replace("3=MSN\r\n", "3=MSN\r\n4=Ask\r\n") + "\r\n[Ask]\r\n";
    // Exactly the six keys the refusal messages require, with the query inside EngineURL and no
    // Weight or Sectionstart.
    const QByteArray lookupKeysOnly =
        "EngineURL=http://www.ask.test/web?q=<keyword>\r\nSectionEnd=</div>\r\n"
        "beginTitle=<h2>\r\nendTitle=</h2>\r\nbeginURL=href=\"\r\nendURL=\"\r\n";
    // Carries its query in PostString with SubmitMethod=Post instead of a QueryKeyword1.
    const QByteArray postQuery =
        "EngineURL=http://www.ask.test\r\nPostString=q=<keyword>&n=10\r\n"
        "SubmitMethod=Post\r\nSectionstart=<div class=\"r\">\r\nSectionEnd=</div>\r\n"
        "beginTitle=<h2>\r\nendTitle=</h2>\r\nbeginURL=href=\"\r\nendURL=\"\r\n";
    const struct {
        const char* name;
        QByteArray sent;
        QByteArray saved;
        const char* postString;
    } cases[] = {
        {"a last engine with only the keys a lookup runs on", withAsk + lookupKeysOnly,
         withAsk + lookupKeysOnly + "\r\n", ""},
        {"a last engine that posts its query", withAsk + postQuery, withAsk + postQuery + "\r\n",
         "q=<keyword>&n=10"},
        {"the last value followed by a DOS end-of-file byte", withAsk + lookupKeysOnly.chopped(2) + "\x1A",
         withAsk + lookupKeysOnly, ""},
        {"DOS end-of-file bytes after the last line break", withAsk + postQuery + "\x1A\x1A",
         withAsk + postQuery + "\r\n", "q=<keyword>&n=10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectTaken(downloadOffered(c.sent));
        const QByteArray saved = tree.readFile(g_sEngineDataFile);
        EXPECT_EQ(saved, c.saved);

        // Reading the saved file back shows what a lookup will see, not just the bytes.
        const std::vector<EngineRecord> engines = EngineDataFile::Read(saved).engines;
        ASSERT_EQ(engines.size(), 4u);
        const EngineRecord& ask = engines.back();
        EXPECT_EQ(ask.Name, QStringLiteral("Ask"));
        EXPECT_EQ(ask.beginURL, QStringLiteral("href=\""));
        // A 0x1A byte kept in the file would end up at the end of this value.
        EXPECT_EQ(ask.endURL, QStringLiteral("\"")); // no end-of-file byte read into it
        EXPECT_EQ(ask.PostString, QString::fromLatin1(c.postString));
        // engines[2] is MSN, which has no NextPage1 line.
        EXPECT_EQ(engines[2].Weight, 60); // the other engines read as before
        EXPECT_EQ(engines[2].NextPage1, QString());
    }
}

// Read as Windows-1252, a UTF-8 file cut inside a character would change every engine's text. A
// byte-order mark is no part of the text, whatever code the rest is in.
TEST_F(EngineUpdateWindowTest, AUtf8FileCutInsideACharacterIsRefusedAndAWindows1252OneIsTakenAsSent) {
    // The same text is built twice, once with UTF-8 bytes and once with Windows-1252 bytes; only
    // the encoding differs.
    const QByteArray mark = "\xEF\xBB\xBF";
    const QByteArray utf8 =
        QByteArray(kWholeFile).replace("beginMatches=About ", "beginMatches=Ungef\xC3\xA4hr <b>") +
        "NoFoundString=Keine Ergebnisse f\xC3\xBCr";
    const QByteArray windows1252 =
        QByteArray(kWholeFile).replace("beginMatches=About ", "beginMatches=Ungef\xE4hr <b>") +
        "NoFoundString=Keine Ergebnisse f\xFCr \xC4";
    const struct {
        const char* name;
        QByteArray sent;
        bool taken;
        const char* noFound; // the last engine's last value, read back
    } cases[] = {
        {"UTF-8, whole", utf8, true, "Keine Ergebnisse f\xC3\xBCr"},
        {"UTF-8, cut inside its last character", utf8.left(utf8.lastIndexOf("\xBC")), false, ""},
        {"Windows-1252, whole, its last value ending in C4", windows1252, true,
         "Keine Ergebnisse f\xC3\xBCr \xC3\x84"},
        {"a byte-order mark, Windows-1252", mark + windows1252, true, "Keine Ergebnisse f\xC3\xBCr \xC3\x84"},
        {"a byte-order mark, UTF-8", mark + utf8, true, "Keine Ergebnisse f\xC3\xBCr"},
        {"a byte-order mark, UTF-8, cut inside its last character",
         mark + utf8.left(utf8.lastIndexOf("\xBC")), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = downloadOffered(c.sent);
        const QByteArray saved = tree.readFile(g_sEngineDataFile);
        if (!c.taken) {
            EXPECT_EQ(saved, kOldFile);
            EXPECT_EQ(lastUpdate(), QString());
            EXPECT_TRUE(shown.endsWith(
                QStringLiteral("Reason: the file received is incomplete: it ends inside a character.")))
                << shown.toStdString();
            continue;
        }
        expectTaken(shown);
        EXPECT_TRUE(saved.startsWith("[Markets]\r\n")) << saved.left(20).toStdString();
        // The sent bytes are parsed by the same reader as the saved ones, so each case checks that
        // saving changed nothing a lookup reads.
        const std::vector<EngineRecord> sent = EngineDataFile::Read(c.sent).engines;
        const std::vector<EngineRecord> read = EngineDataFile::Read(saved).engines;
        ASSERT_EQ(read.size(), 3u);
        ASSERT_EQ(sent.size(), 3u);
        // Whichever encoding was sent, the first engine's match marker reads back as the same
        // text.
        EXPECT_EQ(read[0].beginMatches, QStringLiteral("Ungef\u00E4hr <b>"));
        EXPECT_EQ(read[2].NoFoundString, QString::fromUtf8(c.noFound));
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].Name, sent[i].Name);
            EXPECT_EQ(read[i].beginMatches, sent[i].beginMatches);
            EXPECT_EQ(read[i].NoFoundString, sent[i].NoFoundString);
            EXPECT_EQ(read[i].endURL, sent[i].endURL);
            EXPECT_EQ(read[i].Weight, sent[i].Weight);
        }
    }
}

// No text file holds a NUL byte. A file cut where it was made is often padded with them, which would
// hide a cut inside a character: the padded UTF-8 file would be read as Windows-1252.
TEST_F(EngineUpdateWindowTest, AReplyHoldingNulBytesIsRefused) {
    // The same UTF-8 variant of kWholeFile as in the test before.
    const QByteArray utf8 =
        QByteArray(kWholeFile).replace("beginMatches=About ", "beginMatches=Ungef\xC3\xA4hr <b>") +
        "NoFoundString=Keine Ergebnisse f\xC3\xBCr";
    // Two NUL bytes, appended to or placed inside otherwise valid files.
    const QByteArray nuls(2, '\0');
    const struct {
        const char* name;
        QByteArray sent;
    } cases[] = {
        {"UTF-8, cut inside its last character, then NUL bytes", utf8.left(utf8.lastIndexOf("\xBC")) + nuls},
        {"UTF-8, whole, then NUL bytes", utf8 + nuls},
        {"UTF-8, whole, then a line break and NUL bytes", utf8 + "\r\n" + nuls},
        {"a NUL byte inside a value", QByteArray(utf8).replace("Weight=80", QByteArray("Weight=8\0000", 10))},
        {"NUL bytes only", QByteArray(512, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards each case's setup: without a NUL byte the case would test nothing here.
        ASSERT_TRUE(c.sent.contains('\0'));
        const QString message = downloadOffered(c.sent);
        EXPECT_EQ(tree.readFile(g_sEngineDataFile), kOldFile);
        EXPECT_EQ(lastUpdate(), QString());
        // Every case fails with the same damaged-file reason, whatever else is wrong with it.
        EXPECT_TRUE(message.startsWith(shown(frmUpdateEngines::TransferFailureMessage())));
        EXPECT_TRUE(
            message.endsWith(QStringLiteral("Reason: the file received is damaged: it holds NUL bytes.")))
            << message.toStdString();
    }
}

// The lists may follow the engines, and the last entry end in a DOS end-of-file byte.
TEST_F(EngineUpdateWindowTest, AMarketListEndingInADosEndOfFileByteIsTakenWithoutIt) {
    // Starts at [Google], so the engines come first and the Markets and KeywordBuilder lists
    // follow them; the last entry 3=MSN ends in 0x1A with no line break.
    const QByteArray listsLast = kWholeFile.mid(kWholeFile.indexOf("[Google]")) +
                                 "\r\n[KeywordBuilder]\r\n1=Google\r\n\r\n[Markets]\r\n1=US/Global\r\n\r\n"
                                 "[US/Global]\r\n1=Google\r\n2=Yahoo\r\n3=MSN\x1A";
    expectTaken(downloadOffered(listsLast));
    const QByteArray saved = tree.readFile(g_sEngineDataFile);
    // The 0x1A byte is dropped and CRLF appended, so the last entry reads back as MSN alone.
    EXPECT_EQ(saved, listsLast.chopped(1) + "\r\n");
    EXPECT_EQ(IniFile::fromBytes(saved).value(QStringLiteral("US/Global"), QStringLiteral("3")),
              QStringLiteral("MSN"));
    const std::vector<EngineRecord> engines = EngineDataFile::Read(saved).engines;
    ASSERT_EQ(engines.size(), 3u);
    EXPECT_EQ(engines.back().Name, QStringLiteral("MSN"));
    EXPECT_EQ(engines.back().Weight, 60);
}

// Keyword research runs on the engines of the keyword builder's list: one written last is checked
// for the keys research reads, without the title markers it never reads.
TEST_F(EngineUpdateWindowTest, AKeywordBuilderEngineWrittenLastIsTakenWholeAndRefusedCut) {
    // Google(de) is added only to the keyword builder's list, not to a market, and its section
    // lacks the title markers and Weight.
    const QByteArray whole =
        QByteArray(kWholeFile)
            .replace("[KeywordBuilder]\r\n1=Google\r\n", "[KeywordBuilder]\r\n1=Google\r\n2=Google(de)\r\n") +
        "\r\n[Google(de)]\r\nEngineURL=http://www.google.de.test\r\n"
        "QueryKeyword1=/search?q=\r\nSubmitMethod=Get\r\nSectionstart=<li class=\"g\">\r\n"
        "SectionEnd=</li>\r\nbeginURL=<a href=\"\r\nendURL=\"\r\n";
    expectTaken(downloadOffered(whole));
    EXPECT_EQ(tree.readFile(g_sEngineDataFile), whole + "\r\n");
    // Reads the entry the way keyword research does, from the saved file on disk.
    const kwgather::EngineEntry entry =
        kwgather::ReadEngineEntry(g_sEngineDataFile, QStringLiteral("Google(de)"));
    EXPECT_EQ(entry.EngineURL, QStringLiteral("http://www.google.de.test"));
    EXPECT_EQ(entry.SectionStart, QStringLiteral("<li class=\"g\">"));
    EXPECT_EQ(entry.BeginURL, QStringLiteral("<a href=\""));
    EXPECT_EQ(entry.EndURL, QStringLiteral("\""));

    // The cut keeps only the EngineURL line of Google(de) and its line break.
    const QByteArray cut = whole.left(whole.indexOf("QueryKeyword1=/search?q=\r\nSubmitMethod"));
    // downloadOffered restores kOldFile first, so the check below sees the old file, not the whole
    // one just taken.
    const QString shown = downloadOffered(cut);
    EXPECT_EQ(tree.readFile(g_sEngineDataFile), kOldFile);
    EXPECT_EQ(lastUpdate(), QString());
    // Only the keys research reads are named; the title markers are not asked of this engine.
    EXPECT_TRUE(
        shown.endsWith(QStringLiteral("Reason: the file received is incomplete: the engine \"Google(de)\" "
                                      "lacks \"SectionEnd\", \"beginURL\", \"endURL\".")))
        << shown.toStdString();
}

TEST_F(EngineUpdateWindowTest, CancelReturnsToIdleAndTheCloseBoxIsRefusedMeanwhile) {
    // The stalled reply never answers, keeping the download running until it is cancelled.
    server.route("/enginedata/vlteng4.dat", Response::stalled());
    frmUpdateEngines window;
    window.show();
    button(window, 1)->click();
    // Waiting for the request makes sure the download is under way before the button states are
    // read.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(button(window, 1)->text(), QStringLiteral("&Cancel"));
    EXPECT_FALSE(button(window, 0)->isEnabled());

    // While online, the close box and reject() both leave the window open.
    EXPECT_FALSE(window.close());
    window.reject();
    EXPECT_TRUE(window.isVisible());

    button(window, 1)->click();   // Cancel
    // Cancelling only asks the transport to stop; the window stays online until that is confirmed.
    EXPECT_TRUE(window.Online()); // until the transport confirms
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return !window.Online(); }, 5000));
    EXPECT_EQ(title(window), QStringLiteral("Update engine data file cancelled"));
    EXPECT_EQ(button(window, 1)->text(), QStringLiteral("&Start"));
    EXPECT_TRUE(button(window, 0)->isEnabled());
    EXPECT_EQ(tree.readFile(g_sEngineDataFile), kOldFile);
    EXPECT_TRUE(tree.errorLog().contains("UpdateEngine Cancel."));
    // Once idle, closing is allowed again.
    EXPECT_TRUE(window.close());
}

TEST_F(EngineUpdateWindowTest, ATransportFailureShowsTheMessageAndStartsAgain) {
    // The fallback answers any path other than the routed one with 404.
    server.route("/enginedata/vlteng4.dat", Response::ok(kNewFile));
    server.setFallback(Response::withStatus(404));
    // Nothing is expected to answer on this port, so the first window gets no reply at all.
    setPreference(QStringLiteral("EngineDataServer"), QStringLiteral("127.0.0.1:1"));
    {
        frmUpdateEngines window;
        window.show();
        download(window);
        EXPECT_TRUE(title(window).startsWith(shown(frmUpdateEngines::TransferFailureMessage())));
        EXPECT_TRUE(title(window).endsWith(QStringLiteral("no reply came from the server.")));
        EXPECT_EQ(tree.readFile(g_sEngineDataFile), kOldFile);
    }
    // A full web address ending in '/'; the download succeeds only if it joins to exactly the
    // routed path.
    setPreference(QStringLiteral("EngineDataServer"), server.baseUrl() + QStringLiteral("/"));
    frmUpdateEngines window;
    window.show();
    download(window);
    EXPECT_EQ(tree.readFile(g_sEngineDataFile), kNewFile + "\r\n");
}

TEST_F(EngineUpdateWindowTest, AReadOnlyFileIsMadeWritableAndReplaced) {
    server.route("/enginedata/vlteng4.dat", Response::ok(kNewFile));
    // Only read permission is left, so the save must make the file writable before replacing it.
    QFile::setPermissions(g_sEngineDataFile, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    frmUpdateEngines window;
    window.show();
    download(window);
    EXPECT_EQ(tree.readFile(g_sEngineDataFile), kNewFile + "\r\n");
    EXPECT_TRUE(QFile::permissions(g_sEngineDataFile) & QFileDevice::WriteOwner);
}

TEST_F(EngineUpdateWindowTest, WithoutAServerNothingIsDownloaded) {
    // An empty server preference disables Start as soon as the window opens.
    setPreference(QStringLiteral("EngineDataServer"), QString());
    frmUpdateEngines window;
    window.show();
    EXPECT_EQ(title(window), shown(frmUpdateEngines::NoServerMessage()));
    EXPECT_FALSE(button(window, 1)->isEnabled());
    EXPECT_TRUE(button(window, 0)->isEnabled());
    // Runs the event loop briefly so that any request the window might send would reach the server
    // before the count is read.
    TestHttpServer::spin(50);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(EngineDataUpdate, DownloadAddressTakesAHostOrAWebAddress) {
    const struct {
        const char* server;
        const char* address;
    } cases[] = {
        {"data.vendor.test", "http://data.vendor.test/enginedata/vlteng4.dat"},
        {"data.vendor.test:8080", "http://data.vendor.test:8080/enginedata/vlteng4.dat"},
        {"https://data.vendor.test/", "https://data.vendor.test/enginedata/vlteng4.dat"},
        {" HTTP://data.vendor.test ", "HTTP://data.vendor.test/enginedata/vlteng4.dat"},
        {"", ""},
        {"ftp://data.vendor.test", ""},
        {"file:///etc", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EngineDataUpdate::DownloadAddress(QString::fromLatin1(c.server)),
                  QString::fromLatin1(c.address))
            << c.server;
}

} // namespace
