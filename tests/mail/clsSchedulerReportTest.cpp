/*
 * Tests clsSchedulerReport, which builds a project's chosen report pages for the current day and
 * mails them through the plain SMTP test server. FakeBuilders stands in for the report builders:
 * each call is logged by name, names on the failing list report failure, and the others write a
 * small page into the project's reports folder. The fixture swaps the global working folder and
 * preferences for test values and restores them afterward, and it sets up a project with two
 * engines and two recipients. run() starts one WriteSchedulerReport and collects MailCompleted
 * outcomes until MailsInFlight is zero. The last two tests use a real database and replace the
 * library's builders through ReplaceReportBuilder.
 */
#include "MailFixture.h"

#include "core/clsPreference.h"
#include "core/modGlobals.h"
#include "mail/clsSchedulerReport.h"
#include "platform/vb/VbDate.h"
#include "projects/clsProject.h"
#include "projects/clsRanking.h"
#include "projects/clsVista.h"
#include "reports/ReportContext.h"
#include "reports/ReportFiles.h"

#include <QFileInfo>

namespace {

// A fixed clock for every scheduler: pages are named by this day, and comparison pages also by the
// day a week earlier, 46363.
const QDateTime kNow(QDate(2026, 12, 14), QTime(23, 50)); // day 46370

// Builders that write small pages into the project's report folder, as the report window would.
class FakeBuilders : public SchedulerReportBuilders {
public:
    // The fixture owns the log, so the calls stay readable after the builders the scheduler made
    // have gone.
    struct Log {
        QStringList calls;
        QStringList failing; // builder names that report failure
        bool prepareFails = false;
    };
    explicit FakeBuilders(Log& log) : m_log(log) {}

    // Keeps the project and makes the reports folder under its path; prepareFails turns this step
    // into a failure. The vista is ignored.
    bool Prepare(const std::shared_ptr<clsProject>& project, const std::shared_ptr<clsVista>&) override {
        m_log.calls << QStringLiteral("Prepare");
        m_project = project;
        m_folder = project->GetPath() + QStringLiteral("/reports/");
        QDir().mkpath(m_folder);
        return !m_log.prepareFails;
    }
    // Each group page is named by a prefix and the day serial of the date passed in, for example
    // URLGrp46370.html for kNow.
    bool CreateURLGroupHTML(double date) override { return page("URL", "URLGrp" + day(date) + ".html"); }
    bool CreateEngineGroupHTML(double date) override {
        return page("Engine", "EngGrp" + day(date) + ".html");
    }
    bool CreateKWGroupHTML(double date) override { return page("Keyword", "KWGrp" + day(date) + ".html"); }
    // Comparison builders pass their full path back through the out-parameter, always the fixed
    // pair 46370-46363.
    bool CreateEngGrpDTCmpHTML(QString& file) override {
        file = m_folder + QStringLiteral("EngDTCmp46370-46363.html");
        return page("EngCompare", "EngDTCmp46370-46363.html");
    }
    bool CreateKWGrpDTCmpHTML(QString& file) override {
        file = m_folder + QStringLiteral("KWDTCmp46370-46363.html");
        return page("KWCompare", "KWDTCmp46370-46363.html");
    }
    // One page per engine; because page() is evaluated before && ok, every engine's page is still
    // attempted after a failure, so Details is logged once per engine.
    bool CreateDetailsHTML(double date) override {
        bool ok = true;
        for (const QString& engine : *m_project->Engines())
            ok = page("Details", engine.toUtf8() + "Details" + day(date) + ".html") && ok;
        return ok;
    }

private:
    // vb::DaySerial turns the date into the whole-day number used in the file names.
    static QByteArray day(double date) { return QByteArray::number(vb::DaySerial(date)); }
    // The call is logged before the failure check, so builders that fail still appear in
    // log.calls; success needs both the open and a non-empty write.
    bool page(const char* name, const QByteArray& file) {
        m_log.calls << QString::fromLatin1(name);
        if (m_log.failing.contains(QString::fromLatin1(name)))
            return false;
        QFile out(m_folder + QString::fromUtf8(file));
        return out.open(QIODevice::WriteOnly) && out.write("<html>" + file + "</html>") > 0;
    }
    Log& m_log;
    std::shared_ptr<clsProject> m_project;
    QString m_folder;
};

class SchedulerReportTest : public TempTreeTest {
protected:
    // Stops early if the shared SMTP server failed to start. The globals are moved aside and
    // replaced with fresh preferences that point at that server; TearDown restores them in
    // reverse.
    void SetUp() override {
        ASSERT_NE(plainServer().port(), 0);
        m_oldWorkingFolder = g_sWorkingFolder;
        g_sWorkingFolder = tree.workingFolder();
        m_oldPreference = std::move(g_oPreference);
        g_oPreference = std::make_unique<clsPreference>();
        g_oPreference->setSMTPServer(QStringLiteral("127.0.0.1"));
        g_oPreference->setSMTPPort(portText(plainServer().port()));

        project = std::make_shared<clsProject>();
        project->setID(QStringLiteral("fedcba9876543210fedcba9876543210"));
        project->setName(QStringLiteral("Shoes"));
        project->setSentReport(true);
        // Two addresses separated by "; " check how recipients are split into the To header.
        project->setReportTo(QStringLiteral("ann@example.com; bob@example.com"));
        auto engines = std::make_shared<EngineCollection>();
        for (const QString& engine : {QStringLiteral("Google"), QStringLiteral("Yahoo")})
            engines->Add(engine, engine);
        project->setEngines(engines);
    }
    void TearDown() override {
        g_oPreference = std::move(m_oldPreference);
        g_sWorkingFolder = m_oldWorkingFolder;
    }

    std::unique_ptr<clsSchedulerReport> scheduler() {
        // The builder factory captures the fixture's log, and the clock always returns kNow, so
        // the dates in the file names are fixed.
        return std::make_unique<clsSchedulerReport>([this] { return std::make_unique<FakeBuilders>(log); },
                                                    [] { return kNow; });
    }
    // Runs one scheduled report mail and waits for its outcome.
    QList<std::pair<int, QString>> run(clsSchedulerReport& report) {
        QList<std::pair<int, QString>> outcomes;
        // Connected before the call, so no completion is missed.
        QObject::connect(&report, &clsSchedulerReport::MailCompleted,
                         [&](const QString&, int code, const QString& message) {
                             outcomes.append({code, message});
                         });
        report.WriteSchedulerReport(project, std::make_shared<clsVista>());
        // Waiting on MailsInFlight rather than on outcomes lets cases that never send return with
        // an empty list.
        TestHttpServer::waitUntil([&] { return report.MailsInFlight() == 0; }, 10000);
        return outcomes;
    }
    // Gathers the file names of the leaf MIME parts marked as attachments, in message order.
    static QStringList attachmentNames(const QJsonObject& message) {
        QStringList names;
        for (const QJsonObject& part : SmtpTestServer::leafParts(message))
            if (part.value(QStringLiteral("disposition")).toString() == QStringLiteral("attachment"))
                names << part.value(QStringLiteral("filename")).toString();
        return names;
    }

    FakeBuilders::Log log;
    std::shared_ptr<clsProject> project;

private:
    QString m_oldWorkingFolder;
    std::unique_ptr<clsPreference> m_oldPreference;
};

TEST_F(SchedulerReportTest, ChosenReportsAreBuiltForTodayAndMailed) {
    project->setReportGroupbyURL(true);
    project->setReportGroupbyKeyword(true);
    // The engine date comparison is on and the keyword comparison is off, so only EngCompare runs
    // among the comparisons.
    project->setDateCompareEngine(true);
    // The details report is switched on with the text True.
    project->setRankingDetailReport(QStringLiteral("True"));
    project->setCC(QStringLiteral("carol@example.com"));
    project->setMessage(QStringLiteral("Weekly figures attached."));
    // The keyword builder fails, so its page is left out while the mail still completes with code
    // 0.
    log.failing << QStringLiteral("Keyword");
    auto report = scheduler();
    const int before = plainServer().messages().size();

    const auto outcomes = run(*report);
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].first, 0) << outcomes[0].second.toStdString();
    // Builds run in a fixed order: URL, keyword, engine comparison, then Details once for each of
    // the two engines; the engine group was not chosen, so it never runs.
    EXPECT_EQ(log.calls, (QStringList{QStringLiteral("Prepare"), QStringLiteral("URL"),
                                      QStringLiteral("Keyword"), QStringLiteral("EngCompare"),
                                      QStringLiteral("Details"), QStringLiteral("Details")}));

    const QJsonObject received = receivedAfter(plainServer(), before);
    ASSERT_FALSE(received.isEmpty());
    EXPECT_EQ(SmtpTestServer::header(received, "Subject"), QStringLiteral("Veltrosa Report for Shoes"));
    // No reporter name or address in the settings: "Veltrosa" from the first recipient.
    EXPECT_EQ(SmtpTestServer::header(received, "From"), QStringLiteral("Veltrosa <ann@example.com>"));
    EXPECT_EQ(SmtpTestServer::header(received, "To"), QStringLiteral("ann@example.com, bob@example.com"));
    EXPECT_EQ(SmtpTestServer::header(received, "Cc"), QStringLiteral("carol@example.com"));
    EXPECT_TRUE(SmtpTestServer::header(received, "X-Priority").startsWith(QLatin1Char('1')));
    // Attachments follow build order and leave out the failed keyword page.
    EXPECT_EQ(
        attachmentNames(received),
        (QStringList{QStringLiteral("URLGrp46370.html"), QStringLiteral("EngDTCmp46370-46363.html"),
                     QStringLiteral("GoogleDetails46370.html"), QStringLiteral("YahooDetails46370.html")}));
    // The custom message is followed directly by a note naming the details pages, joined by comma
    // and space.
    EXPECT_EQ(
        SmtpTestServer::leafParts(received).value(0).value(QStringLiteral("text")).toString(),
        QStringLiteral("Weekly figures attached.To view the detail report, Please save following files into "
                       "some folder : GoogleDetails46370.html, YahooDetails46370.html. "));
    EXPECT_TRUE(
        tree.errorLog().contains("frmMain_WriteSchedulerReport_Completed: Shoes: Send mail completed"));
}

// Covers both skip cases: report mail off with a recipient, and report mail on with an empty
// recipient; neither builds nor sends.
TEST_F(SchedulerReportTest, NoReportMailOrNoRecipientBuildsAndSendsNothing) {
    const int before = plainServer().messages().size();
    project->setReportGroupbyURL(true);
    for (bool sentReport : {false, true}) {
        project->setSentReport(sentReport);
        project->setReportTo(sentReport ? QString() : QStringLiteral("ann@example.com"));
        auto report = scheduler();
        EXPECT_TRUE(run(*report).isEmpty());
    }
    EXPECT_TRUE(log.calls.isEmpty());
    // Gives a late send time to reach the server before the count is compared.
    TestHttpServer::spin(100);
    EXPECT_EQ(plainServer().messages().size(), before);
}

// No report is chosen, so the mail goes without attachments and with the default body, and the
// sender comes from the reporter name and address in the preferences.
TEST_F(SchedulerReportTest, WithoutReportsTheMailGoesWithTheDefaultBodyAndNoAttachment) {
    g_oPreference->setReporterName(QStringLiteral("Rank Reporter"));
    g_oPreference->setEmail(QStringLiteral("reporter@example.com"));
    auto report = scheduler();
    const int before = plainServer().messages().size();
    const auto outcomes = run(*report);
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].first, 0);
    const QJsonObject received = receivedAfter(plainServer(), before);
    EXPECT_EQ(SmtpTestServer::header(received, "From"),
              QStringLiteral("Rank Reporter <reporter@example.com>"));
    EXPECT_TRUE(attachmentNames(received).isEmpty());
    EXPECT_EQ(SmtpTestServer::leafParts(received).value(0).value(QStringLiteral("text")).toString(),
              QStringLiteral("Your veltrosa reports have been attached.\n"));
}

TEST_F(SchedulerReportTest, EachMailRunsToItsEndAndFailuresAreLoggedOnly) {
    project->setReportGroupbyURL(true);
    auto report = scheduler();
    QList<std::pair<QString, int>> outcomes;
    QObject::connect(report.get(), &clsSchedulerReport::MailCompleted,
                     [&](const QString& name, int code, const QString&) {
                         outcomes.append({name, code});
                     });
    const int before = plainServer().messages().size();

    // A second scheduled mail before the first has ended does not cut the first short.
    report->WriteSchedulerReport(project, std::make_shared<clsVista>());
    // The shared project is changed after the first call, yet that mail still completes as Shoes;
    // the second goes to the recipient the server refuses.
    project->setName(QStringLiteral("Boots"));
    project->setReportTo(QStringLiteral("nobody@example.com"));
    report->WriteSchedulerReport(project, std::make_shared<clsVista>());
    // Both mails are pending at the same time.
    EXPECT_EQ(report->MailsInFlight(), 2);
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return outcomes.size() == 2; }, 10000));
    TestHttpServer::spin(50);
    EXPECT_EQ(report->MailsInFlight(), 0);
    // Sorted because the two mails may finish in either order.
    std::sort(outcomes.begin(), outcomes.end());
    // The refused recipient ends the Boots mail with 30024, and the server's 550 is written to the
    // error log.
    EXPECT_EQ(outcomes, (QList<std::pair<QString, int>>{{QStringLiteral("Boots"), 30024},
                                                        {QStringLiteral("Shoes"), 0}}));
    EXPECT_TRUE(plainServer().waitForMessages(before + 1));
    EXPECT_TRUE(tree.errorLog().contains(
        "frmMain_WriteSchedulerReport_Completed: Boots: SendMailError:  ErrCode: 550"));

    // No project at all: logged, nothing thrown.
    report->WriteSchedulerReport(nullptr, nullptr);
    EXPECT_TRUE(tree.errorLog().contains("frmMain_WriteSchedulerReport_Error: "));
}

TEST_F(SchedulerReportTest, TheReportLibraryBuildsForTodayAndComparesTheNewestTwoDates) {
    // A database with lookups on two days, the later one today.
    const QString database = project->GetPath() + QStringLiteral("/Ranking.vdb");
    // Each test gets its own copy of the program's database; the copy is made readable and
    // writable by its owner so lookups can be saved into it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VT_PROGRAM_DIR "/Ranking.vdb"), database));
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    auto vista = std::make_shared<clsVista>();
    ASSERT_TRUE(vista->InitializeDB(project->GetPath()));
    for (const vb::Date day : {vb::DateSerial(2026, 12, 7), vb::DateSerial(2026, 12, 14)}) {
        // The clock is set to noon of each day so the saved lookup carries that date; it is reset
        // once both days are saved.
        vb::setClock([day] { return vb::toQDateTime(day + 0.5); });
        auto ranking = std::make_shared<clsRanking>();
        ranking->setEngine(QStringLiteral("Google"));
        ranking->setKeyword(QStringLiteral("red shoes"));
        ranking->setURL(QStringLiteral("www.example.com"));
        auto result = std::make_shared<clsRankingResult>();
        result->setLookUpDate(day);
        ranking->RankingResults()->Add(result, vb::ShortDate(day));
        auto rankings = std::make_shared<RankingCollection>();
        rankings->Add(ranking, ranking->Key());
        bool newTable = false;
        vista->SaveRankingData(rankings, newTable);
    }
    vb::setClock({});

    // Recording builders in place of the library's: each writes the page its choices name.
    QStringList seen;
    // Records kind, report date, compare date and mode, then writes the page at the path the
    // choices give, so the scheduler finds a file to attach.
    auto recorder = [&](reports::ReportContext& context) {
        seen << QStringLiteral("%1 %2-%3 %4")
                    .arg(reports::ReportKindTag(context.choices.kind))
                    .arg(vb::DaySerial(context.reportDate))
                    .arg(vb::DaySerial(context.compareDate))
                    .arg(context.interactive ? QStringLiteral("interactive") : QStringLiteral("hidden"));
        const QString path = context.reportPath(reports::ReportRelativePath(context.choices));
        QFile page(path);
        return reports::ReportOutcome{page.open(QIODevice::WriteOnly) && page.write("<html/>") > 0,
                                      QString()};
    };
    using reports::ReportFormat;
    using reports::ReportKind;
    const auto oldUrl = reports::ReplaceReportBuilder(ReportKind::URL, ReportFormat::HTML, recorder);
    const auto oldCompare =
        reports::ReplaceReportBuilder(ReportKind::EngGrpDTCmp, ReportFormat::HTML, recorder);
    project->setReportGroupbyURL(true);
    project->setDateCompareEngine(true);
    // An empty builder factory makes the scheduler use the library's builders, two of which are
    // now the recorder.
    clsSchedulerReport report({}, [] { return kNow; });
    const int before = plainServer().messages().size();
    report.WriteSchedulerReport(project, vista);
    // Delivery is awaited before the original builders are restored, so the recorder is still in
    // place while the report is built.
    const bool delivered = plainServer().waitForMessages(before + 1);
    reports::ReplaceReportBuilder(ReportKind::URL, ReportFormat::HTML, oldUrl);
    reports::ReplaceReportBuilder(ReportKind::EngGrpDTCmp, ReportFormat::HTML, oldCompare);

    // The URL report has compare date 0; the engine comparison pairs today, 46370, with the older
    // stored date 46363, and both run hidden.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("URL 46370-0 hidden"),
                                 QStringLiteral("EngGrpDTCmp 46370-46363 hidden")}));
    ASSERT_TRUE(delivered);
    EXPECT_EQ(attachmentNames(plainServer().messages().at(before)),
              (QStringList{QStringLiteral("URLGrp46370.html"), QStringLiteral("EngDTCmp46370-46363.html")}));
}

// The newest lookup is not today's: the details pages are built for the day the mail names them by.
TEST_F(SchedulerReportTest, DetailsPagesAreBuiltAndAttachedForOneDate) {
    const QString database = project->GetPath() + QStringLiteral("/Ranking.vdb");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VT_PROGRAM_DIR "/Ranking.vdb"), database));
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    auto vista = std::make_shared<clsVista>();
    ASSERT_TRUE(vista->InitializeDB(project->GetPath()));
    // The only lookup is dated a week before kNow.
    const vb::Date lastWeek = vb::DateSerial(2026, 12, 7);
    vb::setClock([lastWeek] { return vb::toQDateTime(lastWeek + 0.5); });
    auto ranking = std::make_shared<clsRanking>();
    ranking->setEngine(QStringLiteral("Google"));
    ranking->setKeyword(QStringLiteral("red shoes"));
    ranking->setURL(QStringLiteral("www.example.com"));
    auto result = std::make_shared<clsRankingResult>();
    result->setLookUpDate(lastWeek);
    ranking->RankingResults()->Add(result, vb::ShortDate(lastWeek));
    auto rankings = std::make_shared<RankingCollection>();
    rankings->Add(ranking, ranking->Key());
    bool newTable = false;
    vista->SaveRankingData(rankings, newTable);
    vb::setClock({});

    // Each engine's page of the context's report date, as the details builder names them.
    QStringList built;
    auto recorder = [&](reports::ReportContext& context) {
        for (const QString& engine : *context.project->Engines()) {
            // Names each page the way the details builder does: engine, Details and the day
            // serial, for example GoogleDetails46370.html.
            QFile page(context.reportPath(reports::DetailsPageName(engine, context.reportDate)));
            built << QFileInfo(page).fileName();
            if (!page.open(QIODevice::WriteOnly) || page.write("<html/>") <= 0)
                return reports::ReportOutcome{false, QString()};
        }
        return reports::ReportOutcome{true, QString()};
    };
    using reports::ReportFormat;
    using reports::ReportKind;
    // Only the details builder is replaced; nothing else is chosen for this project.
    const auto oldDetails = reports::ReplaceReportBuilder(ReportKind::Detail, ReportFormat::HTML, recorder);
    project->setRankingDetailReport(QStringLiteral("True"));
    clsSchedulerReport report({}, [] { return kNow; });
    const int before = plainServer().messages().size();
    report.WriteSchedulerReport(project, vista);
    const bool delivered = plainServer().waitForMessages(before + 1);
    reports::ReplaceReportBuilder(ReportKind::Detail, ReportFormat::HTML, oldDetails);

    // Both pages carry kNow's day, 46370, although the only lookup is from 46363.
    EXPECT_EQ(built, (QStringList{QStringLiteral("GoogleDetails46370.html"),
                                  QStringLiteral("YahooDetails46370.html")}));
    ASSERT_TRUE(delivered);
    const QJsonObject received = plainServer().messages().at(before);
    // The mail attaches exactly the pages built, in the same order.
    EXPECT_EQ(attachmentNames(received), built);
    EXPECT_TRUE(
        SmtpTestServer::leafParts(received)
            .value(0)
            .value(QStringLiteral("text"))
            .toString()
            .endsWith(QStringLiteral("some folder : GoogleDetails46370.html, YahooDetails46370.html. ")));
}

} // namespace
