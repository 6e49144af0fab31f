// The ranking details pages, built from the result fragments a real lookup stored through the
// test HTTP server.
#include "ReportFixture.h"

#include "core/RegistryAPI.h"
#include "lookup/ResultFiles.h"
#include "lookup/clsEngine.h"
#include "lookup/clsLookUp.h"
#include "lookup/modLookUp.h"
#include "reports/DetailsReport.h"
#include "reports/ReportBuilders.h"
#include "support/FileSizeLimit.h"
#include "support/TestHttpServer.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

using Response = TestHttpServer::Response;

// Builds the marker lines, each as key=value ending in CRLF, that tell the engine parser where the
// result list, each item, its title, its URL and the match count begin and end in a resultPage.
QString markers() {
    return QStringLiteral("ResultStartString=<ol class=r>\r\nResultEndString=</ol>\r\nSectionstart=<li>\r\n"
                          "SectionEnd=</li>\r\nbeginTitle=<b>\r\nendTitle=</b>\r\nbeginURL=<cite>\r\n"
                          "endURL=</cite>\r\nbeginMatches=of about\r\nendMatches=for\r\n");
}

// Two list items: the first carries the given title and URL, and the second is always the same
// entry. Both sit inside the ol and li tags that markers names.
QByteArray resultPage(const QString& title, const QString& url) {
    return QStringLiteral("<html><body><p>Results 1 - 2 of about <b>2</b> for you</p><ol class=r>"
                          "<li><b>%1</b><br><cite>%2</cite></li>"
                          "<li><b>Other</b><br><cite>http://other.org/</cite></li></ol></body></html>")
        .arg(title, url)
        .toUtf8();
}

class DetailsReportTest : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        installTemplates();
        // Setting today to kOlder makes the lookup store its fragments under the same day that
        // context() reports on.
        setToday(kOlder);
        ASSERT_TRUE(server.listen());
        modGlobals::BuildStartupPaths();
        // The engine data lists one market holding both engines. Each engine gets a lower-cased
        // key, the test server as its URL, and a GET query path such as /google?q=<keyword>.
        QString data = QStringLiteral("[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=Google\r\n2=Yahoo\r\n");
        for (const char* engine : {"Google", "Yahoo"})
            data += QStringLiteral(
                        "[%1]\r\nEngineKey=%2.invalid\r\nEngineURL=%3\r\nQueryKeyword1=/%2?q=<keyword>\r\n"
                        "SubmitMethod=Get\r\n")
                        .arg(QString::fromLatin1(engine), QString::fromLatin1(engine).toLower(),
                             server.baseUrl()) +
                    markers();
        tree.writeFile(g_sEngineDataFile, data.toUtf8());
        g_oEngine = std::make_unique<clsEngine>();
        ASSERT_TRUE(g_oEngine->loadEngineData());
        g_oPreference->setConnectionsRanking(2);
        RegistryAPI::CreateRegistryKey(RegistryRoot::CurrentUser, g_sRegPreference);
        auto plus = std::make_shared<clsKeyword>();
        plus->setKeyword(QStringLiteral("a+b"));
        // A keyword with '+' checks that stored file names and links keep it escaped, as the a%2Bb
        // check below shows.
        project->Keywords()->Add(plus, plus->Keyword());
        // Every keyword is found on Google; Yahoo has no page for "blue shoes".
        server.route("/google", Response::ok(resultPage(QStringLiteral("Acme &lt;script&gt; shoes"),
                                                        QStringLiteral("http://www.acme.com/"))));
        // A 503 for queries starting "q=blue" leaves Yahoo without a fragment for blue shoes.
        server.route("/yahoo", [](const TestHttpServer::Request& request) {
            return request.query.startsWith("q=blue")
                       ? Response::withStatus(503)
                       : Response::ok(
                             resultPage(QStringLiteral("Rival"), QStringLiteral("http://www.rival.com/")));
        });
    }
    void TearDown() override {
        // Releases the global engine built in SetUp before the base fixture tears down.
        g_oEngine = nullptr;
        ReportFixture::TearDown();
    }

    // Queues one result process per engine and keyword, runs the lookup until it completes or is
    // cancelled, and then waits for the result files to be written.
    void runLookup() {
        auto rankings = std::make_shared<RankingCollection>();
        auto queue = std::make_shared<ResultProcessCollection>();
        for (const QString& engine : *project->Engines())
            for (const KeywordPtr& keyword : *project->Keywords())
                modLookUp::CreateLookupResultProcess(engine, keyword->Keyword(), *queue, rankings, project);
        int finished = 0;
        clsLookUp lookup;
        lookup.setResultProcessCol(queue);
        QObject::connect(&lookup, &clsLookUp::Completed, [&] { ++finished; });
        QObject::connect(&lookup, &clsLookUp::Cancelled, [&] { ++finished; });
        lookup.Connect();
        // Either signal counts as finished, and the wait stops after 20 seconds.
        ASSERT_TRUE(TestHttpServer::waitUntil([&] { return finished > 0; }, 20000));
        lookup.CloseHTTPForm();
        bool written = false;
        // The callback is tied to this local object, so it cannot fire after runLookup returns.
        QObject context;
        resultFiles::whenWritten(&context, [&] { written = true; });
        ASSERT_TRUE(TestHttpServer::waitUntil([&] { return written; }, 5000));
    }

    // Reports on kOlder, the day runLookup stored. The style sheet is a marker that the page tests
    // look for.
    reports::ReportContext context() {
        reports::ReportContext c;
        c.project = project;
        c.reportFolder = reports::ReportFolderOf(*project);
        c.reportDate = kOlder;
        c.styleSheet = QStringLiteral("<style>.x{}</style>");
        c.interactive = false;
        return c;
    }
    // Reads the summary fragment stored for one engine and keyword on kOlder; it is empty when
    // none was written.
    QByteArray fragment(const QString& engine, const QString& keyword) {
        return tree.readFile(resultFiles::summaryPath(project->GetPath(), engine, keyword, kOlder));
    }

    TestHttpServer server;
};

TEST_F(DetailsReportTest, EachEnginesPageJoinsItsStoredFragmentsUnderItsTabStrip) {
    runLookup();
    // These checks show the lookup ran as routed before any page is built: the '+' keyword was
    // stored, and Yahoo's 503 left nothing.
    ASSERT_FALSE(fragment(QStringLiteral("Google"), QStringLiteral("a+b")).isEmpty());
    ASSERT_TRUE(fragment(QStringLiteral("Yahoo"), QStringLiteral("blue shoes")).isEmpty());

    reports::ReportContext c = context();
    QStringList statuses;
    c.progress.status = [&](const QString& text) { statuses << text; };
    const reports::ReportOutcome outcome =
        reports::BuildReport(reports::ReportKind::Detail, reports::ReportFormat::HTML, c);
    ASSERT_TRUE(outcome.ok) << log().toStdString();
    // The outcome names the first engine's page, although a page is written for every engine.
    EXPECT_EQ(outcome.file, reportFolder() + QStringLiteral("GoogleDetails45658.html"));
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Generate Details HTML Report..."),
                                     QStringLiteral("Complete Details HTML Report.")}));

    const QByteArray google = tree.readFile(outcome.file);
    const QByteArray yahoo = tree.readFile(reportFolder() + QStringLiteral("YahooDetails45658.html"));
    for (const QByteArray& page : {google, yahoo}) {
        EXPECT_TRUE(page.contains("<style>.x{}</style>"));
        EXPECT_TRUE(page.contains("Acme &amp; Co"));
        EXPECT_TRUE(page.contains(vb::LongDate(kOlder).toUtf8()));
        EXPECT_TRUE(page.contains("<td align=\"center\"><table cellspacing=\"0\" cellpadding=\"1\""));
        EXPECT_TRUE(page.contains("<strong>URL2</strong> - www.rival.com<br>"));
        EXPECT_TRUE(page.contains("This report was generated by"));
        // The engine title arrives already escaped, so no raw script tag may appear in either
        // page.
        EXPECT_FALSE(page.contains("<script>"));
    }
    // Its own engine is the highlighted, unlinked tab; the other links the sibling page.
    EXPECT_TRUE(google.contains("<td class=\"SelectHeading\" width=\"200\">Google</td>"));
    EXPECT_TRUE(google.contains("href=\"YahooDetails45658.html\""));
    EXPECT_TRUE(yahoo.contains("<td class=\"SelectHeading\" width=\"200\">Yahoo</td>"));
    EXPECT_TRUE(yahoo.contains("href=\"GoogleDetails45658.html\""));
    EXPECT_TRUE(google.contains("<td>Google</td>")); // [Engine]

    // The fragments as stored, in keyword order, between the table's opening and closing.
    const QByteArray opening =
        "<table cellspacing=\"1\" cellpadding=\"3\" width=\"100%\" bgcolor=\"#D0D0D0\">\r\n";
    // The fragments are joined with CRLF in the project's keyword order.
    const QByteArray googleRows = fragment(QStringLiteral("Google"), QStringLiteral("red shoes")) + "\r\n" +
                                  fragment(QStringLiteral("Google"), QStringLiteral("blue shoes")) + "\r\n" +
                                  fragment(QStringLiteral("Google"), QStringLiteral("a+b")) + "\r\n";
    EXPECT_TRUE(google.contains(opening + googleRows + "</table><br>"));
    EXPECT_TRUE(google.contains("Acme &lt;script&gt; shoes"));
    // Yahoo's blue shoes fragment is empty and contributes nothing, not even a line break.
    const QByteArray yahooRows = fragment(QStringLiteral("Yahoo"), QStringLiteral("red shoes")) + "\r\n" +
                                 fragment(QStringLiteral("Yahoo"), QStringLiteral("a+b")) + "\r\n";
    EXPECT_TRUE(yahoo.contains(opening + yahooRows + "</table><br>"));

    // Each "on local PC" link, resolved against the page, names a stored raw page ("a%2Bb..." too).
    static const QRegularExpression local(
        QStringLiteral("<a href=\"([^\"]+)\">View full search results for this page on local PC"));
    QStringList targets;
    for (auto it = local.globalMatch(QString::fromUtf8(google)); it.hasNext();) {
        // Links are relative, so each one is resolved against the page's own location before
        // checking that the file exists.
        const QUrl target = QUrl::fromLocalFile(outcome.file).resolved(QUrl(it.next().captured(1)));
        targets << QFileInfo(target.toLocalFile()).fileName();
        EXPECT_TRUE(QFileInfo::exists(target.toLocalFile())) << target.toString().toStdString();
    }
    EXPECT_TRUE(targets.contains(QStringLiteral("a%2Bb45658_p1.html"))) << targets.join(' ').toStdString();
}

TEST_F(DetailsReportTest, PagesWithoutFragmentsOrEnginesAndAFailedWrite) {
    // No lookup that day: each page still has its head, empty table, URL section and footer.
    reports::ReportContext c = context();
    reports::ReportOutcome outcome = reports::CreateDetailsHTML(c);
    ASSERT_TRUE(outcome.ok);
    const QByteArray empty = tree.readFile(reportFolder() + QStringLiteral("YahooDetails45658.html"));
    // With no stored fragments, the table opening is followed directly by its closing.
    EXPECT_TRUE(empty.contains("bgcolor=\"#D0D0D0\">\r\n</table><br>\r\n\r\n<!--URL section-->"));
    EXPECT_TRUE(empty.contains("</body></html>"));

    // A project without engines writes nothing and names no page.
    const ProjectPtr engineless = std::make_shared<clsProject>();
    engineless->setID(QStringLiteral("FEDCBA9876543210FEDCBA9876543210"));
    engineless->setName(QStringLiteral("Empty"));
    c.project = engineless;
    outcome = reports::CreateDetailsHTML(c);
    EXPECT_TRUE(outcome.ok);
    // Success with an empty file name marks a run that had no engines to write pages for.
    EXPECT_TRUE(outcome.file.isEmpty());

    // A page that cannot be written: failure, logged with the tag.
    c = context();
    QStringList statuses;
    c.progress.status = [&](const QString& text) { statuses << text; };
    QFile::remove(reportFolder() + QStringLiteral("GoogleDetails45658.html"));
    // A directory with a child now sits at the page's path, so opening that path as a file fails.
    QDir().mkpath(reportFolder() + QStringLiteral("GoogleDetails45658.html/blocked"));
    outcome = reports::CreateDetailsHTML(c);
    EXPECT_FALSE(outcome.ok);
    // The first status is the start message, and the second reports the failure.
    EXPECT_EQ(statuses.value(1), QStringLiteral("Fail to generate Details HTML Report."));
    EXPECT_TRUE(log().contains(QStringLiteral("frmReport_CreateDetailsHTML_Error: ")));
}

TEST_F(DetailsReportTest, ARunThatFailsKeepsTheEarlierPageAndNamesAreNotMarkers) {
    // The bracketed words in the name must stay literal, while the template's own [Engine] is
    // filled in as Google.
    project->setName(QStringLiteral("Shop [Engine] [Date]"));
    reports::ReportContext c = context();
    ASSERT_TRUE(reports::CreateDetailsHTML(c).ok);
    const QString google = reportFolder() + QStringLiteral("GoogleDetails45658.html");
    const QByteArray earlier = tree.readFile(google);
    ASSERT_TRUE(earlier.contains("Shop [Engine] [Date]")) << earlier.constData();
    EXPECT_TRUE(earlier.contains("<td>Google</td>"));

    // A fragment too big for what the disk still takes: the run fails, the earlier page stays.
    tree.writeFile(resultFiles::summaryPath(project->GetPath(), QStringLiteral("Google"),
                                            QStringLiteral("red shoes"), kOlder),
                   QByteArray(64 * 1024, 'x'));
    {
        // The file size cap is only 1 KiB above the earlier page, so writing the new page cannot
        // finish. The block ends the limit before the page is read back.
        FileSizeLimit limit(static_cast<rlim_t>(earlier.size()) + 1024);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(reports::CreateDetailsHTML(c).ok);
    }
    // The earlier page stays byte for byte as it was, so a failed run does not leave a cut-off
    // page behind.
    EXPECT_EQ(tree.readFile(google), earlier);
}

TEST_F(DetailsReportTest, MarketsAreKeyedByEngineName) {
    const auto markets = reports::GetMarketArray();
    ASSERT_TRUE(markets);
    ASSERT_EQ(markets->Count(), 2);
    // Both engines belong to US/Global, and the lookup uses the lower-case engine name.
    EXPECT_EQ(markets->Item(QStringLiteral("yahoo")), QStringLiteral("US/Global"));
}

} // namespace
