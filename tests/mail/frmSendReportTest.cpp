/*
 * Drives the send-report dialog end to end against a local SMTP test server. Each test swaps in
 * its own preference object and working folder, and builds a project with two engines. It then
 * fills the project's ranking database with lookups on chosen days and writes report files under
 * the project's reports folder. Finally it opens the dialog and reads or clicks its controls by
 * object name. Message boxes are read from the fixture's fake UI recorder instead of being shown,
 * and sends are checked through the messages the test server received.
 */
#include "MailFixture.h"

#include "core/clsPreference.h"
#include "core/modGlobals.h"
#include "mail/MailWindows.h"
#include "mail/frmSendReport.h"
#include "platform/vb/VbDate.h"
#include "projects/WindowHooks.h"
#include "projects/clsProject.h"
#include "projects/clsRanking.h"
#include "projects/clsVista.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Lookup days one week apart. The trailing numbers are their date serials, which reappear in
// report file names below; for example, a name ending in 46370 is a kDay3 report.
const vb::Date kDay1 = vb::DateSerial(2026, 11, 30); // 46356
const vb::Date kDay2 = vb::DateSerial(2026, 12, 7);  // 46363
const vb::Date kDay3 = vb::DateSerial(2026, 12, 14); // 46370

class SendReportTest : public TempTreeTest {
protected:
    // The server check comes first, before any global is touched. The old working folder and
    // preference object are saved so TearDown can put them back, since the dialog reads the sender
    // and SMTP settings from these globals.
    void SetUp() override {
        ASSERT_NE(plainServer().port(), 0);
        m_oldWorkingFolder = g_sWorkingFolder;
        g_sWorkingFolder = tree.workingFolder();
        m_oldPreference = std::move(g_oPreference);
        g_oPreference = std::make_unique<clsPreference>();
        g_oPreference->setReporterName(QStringLiteral("Rank Reporter"));
        g_oPreference->setEmail(QStringLiteral("reporter@example.com"));
        g_oPreference->setSMTPServer(QStringLiteral("127.0.0.1"));
        g_oPreference->setSMTPPort(portText(plainServer().port()));
        // Authentication is on with a user name and password, so the successful send can check
        // that the server saw an authenticated session.
        g_oPreference->setSMTPAuthenticate(1);
        g_oPreference->setSMTPUserName(QStringLiteral("reporter"));
        g_oPreference->setSMTPPassword(QStringLiteral("s3cret-pass"));

        project = std::make_shared<clsProject>();
        project->setID(QStringLiteral("0123456789abcdef0123456789abcdef"));
        project->setName(QStringLiteral("Shoes"));
        project->setReportTo(QStringLiteral("Ann Lee <ann@example.com>"));
        project->setCC(QStringLiteral("carol@example.com"));
        auto engines = std::make_shared<EngineCollection>();
        // The slash in "Yahoo/Japan" shows up escaped as "Yahoo%2F" in the details file name that
        // the attachment test expects.
        for (const QString& engine : {QStringLiteral("Google"), QStringLiteral("Yahoo/Japan")})
            engines->Add(engine, engine);
        project->setEngines(engines);
        // The database and every report file are placed under this path, so an empty one would put
        // them in the wrong place.
        ASSERT_FALSE(project->GetPath().isEmpty());
        vista = std::make_shared<clsVista>();
    }
    void TearDown() override {
        // Clears any fake clock first, so a test that failed midway through lookups does not leave
        // later tests on a fixed date.
        vb::setClock({});
        g_oPreference = std::move(m_oldPreference);
        g_sWorkingFolder = m_oldWorkingFolder;
    }

    // A ranking database holding lookups on the given days.
    void lookups(std::initializer_list<vb::Date> days) {
        // Copies the bundled empty database into the project. Permissions are then set to owner
        // read-write so the copy is writable whatever mode the source file had.
        const QString database = project->GetPath() + QStringLiteral("/Ranking.vdb");
        ASSERT_TRUE(QFile::copy(QStringLiteral(VT_PROGRAM_DIR "/Ranking.vdb"), database));
        QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(vista->InitializeDB(project->GetPath()));
        for (vb::Date day : days) {
            // Noon of the day (day + 0.5) is the fake "now", so SaveRankingData stamps each lookup
            // with that date. Each day gets one Google result for "red shoes" at position 3.
            vb::setClock([day] { return vb::toQDateTime(day + 0.5); });
            auto ranking = std::make_shared<clsRanking>();
            ranking->setEngine(QStringLiteral("Google"));
            ranking->setKeyword(QStringLiteral("red shoes"));
            ranking->setURL(QStringLiteral("www.example.com"));
            auto result = std::make_shared<clsRankingResult>();
            result->setCurPos(3);
            result->setLookUpDate(day);
            ranking->RankingResults()->Add(result, vb::ShortDate(day));
            auto rankings = std::make_shared<RankingCollection>();
            rankings->Add(ranking, ranking->Key());
            // Out value from SaveRankingData that these tests do not read.
            bool newTable = false;
            vista->SaveRankingData(rankings, newTable);
        }
        // Back to the real clock, so the dialog and sends do not see the last lookup day as "now".
        vb::setClock({});
    }
    // Writes a small HTML file whose body contains its own name, so attachment payloads can be
    // told apart. Returns the full path.
    QString report(const QString& name) {
        const QString path = project->GetPath() + QStringLiteral("/reports/") + name;
        tree.writeFile(path, "<html>" + name.toUtf8() + "</html>");
        return path;
    }
    // Project and database are set before show, so the fields the tests read right after opening
    // are already filled from this project.
    std::unique_ptr<frmSendReport> openDialog() {
        auto dialog = std::make_unique<frmSendReport>();
        dialog->setProject(project);
        dialog->setVista(vista);
        dialog->show();
        return dialog;
    }
    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
    // returning void. The control name is printed on failure.
    template <typename T> static T* control(QWidget& dialog, const char* name) {
        T* found = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QStringList items(QComboBox* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        return texts;
    }
    std::vector<FakeUiServices::Call> boxes() const { return tree.fakeUi.callsOf(QStringLiteral("MsgBox")); }
    // Polls the recorded message boxes until at least count exist or the 10000 limit runs out. It
    // returns false on timeout so callers can ASSERT on it.
    bool waitBoxes(size_t count) {
        return TestHttpServer::waitUntil([&] { return boxes().size() >= count; }, 10000);
    }

    std::shared_ptr<clsProject> project;
    std::shared_ptr<clsVista> vista;

private:
    QString m_oldWorkingFolder;
    std::unique_ptr<clsPreference> m_oldPreference;
};

TEST_F(SendReportTest, LoadProposesSettingsProjectAndDates) {
    project->setReportGroupbyEngine(true);
    project->setDateCompareKeyword(true);
    // The detail option is stored as the text "True", yet it still ticks chkRankingDetails below.
    project->setRankingDetailReport(QStringLiteral("True"));
    lookups({kDay1, kDay2, kDay3});
    auto dialog = openDialog();

    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Send Ranking Report"));
    EXPECT_EQ(control<QLineEdit>(*dialog, "txtFromName")->text(), QStringLiteral("Rank Reporter"));
    EXPECT_EQ(control<QLineEdit>(*dialog, "txtFromAddr")->text(), QStringLiteral("reporter@example.com"));
    EXPECT_EQ(control<QLineEdit>(*dialog, "txtEmail")->text(), QStringLiteral("Ann Lee <ann@example.com>"));
    EXPECT_EQ(control<QLineEdit>(*dialog, "txtCC")->text(), QStringLiteral("carol@example.com"));
    // With no project subject set, the proposed subject is built from the project name.
    EXPECT_EQ(control<QLineEdit>(*dialog, "txtSubject")->text(), QStringLiteral("Veltrosa Report for Shoes"));
    EXPECT_EQ(control<QPlainTextEdit>(*dialog, "txtMessage")->toPlainText(),
              QStringLiteral(
                  "Your veltrosa reports have been attached. Please save all the attachment files  in to a "
                  "directory and open them with your web browser."));
    // Only the two options set on the project and the detail report are expected ticked; every
    // other box stays clear.
    const std::vector<std::pair<const char*, bool>> ticks = {
        {"chkReportGroupbyURL", false},     {"chkReportGroupbyEngine", true},
        {"chkReportGroupbyKeyword", false}, {"chkDateCompareEngine", false},
        {"chkDateCompareKeyword", true},    {"chkRankingDetails", true},
        {"chkReportProjectBarChart", false}};
    for (const auto& [name, ticked] : ticks)
        EXPECT_EQ(control<QCheckBox>(*dialog, name)->isChecked(), ticked) << name;

    QComboBox* dates = control<QComboBox>(*dialog, "cboDate");
    QComboBox* compare = control<QComboBox>(*dialog, "cboCompareDate");
    // Lookup dates are listed newest first in month/day/year form without leading zeros. Both
    // combos hold the same list.
    const QStringList expected{QStringLiteral("12/14/2026"), QStringLiteral("12/7/2026"),
                               QStringLiteral("11/30/2026")};
    EXPECT_EQ(items(dates), expected);
    EXPECT_EQ(items(compare), expected);
    EXPECT_EQ(dates->currentIndex(), 0);
    // The compare date starts on the next older lookup, so 12/14 is compared with 12/7.
    EXPECT_EQ(compare->currentIndex(), 1);
    // The score range spans from the oldest lookup to the newest. Its start stays disabled until
    // the project bar chart is ticked, as checked after the click below.
    EXPECT_EQ(control<QDateEdit>(*dialog, "dtpScoreTo")->date(), QDate(2026, 12, 14));
    EXPECT_EQ(control<QDateEdit>(*dialog, "dtpScoreFrom")->date(), QDate(2026, 11, 30));
    EXPECT_FALSE(control<QDateEdit>(*dialog, "dtpScoreFrom")->isEnabled());

    // The user's choices: the oldest compares with the newest, any other with the next older.
    for (auto [chosen, compared] : std::initializer_list<std::pair<int, int>>{{2, 0}, {1, 2}, {0, 1}}) {
        dates->setCurrentIndex(chosen);
        // In Qt, setCurrentIndex alone does not emit activated, which only user interaction fires.
        // It is emitted by hand so the dialog's compare-date handler runs.
        emit dates->activated(chosen);
        EXPECT_EQ(compare->currentIndex(), compared) << chosen;
    }
    control<QCheckBox>(*dialog, "chkReportProjectBarChart")->click();
    EXPECT_TRUE(control<QDateEdit>(*dialog, "dtpScoreFrom")->isEnabled());
    EXPECT_TRUE(control<QDateEdit>(*dialog, "dtpScoreTo")->isEnabled());
}

// With a single lookup there is no older date, so the compare combo proposes the same date as the
// report.
TEST_F(SendReportTest, OneLookupDateComparesWithItselfAndAProjectSubjectIsKept) {
    project->setSubject(QStringLiteral("Monthly shoes"));
    lookups({kDay2});
    auto dialog = openDialog();
    EXPECT_EQ(control<QLineEdit>(*dialog, "txtSubject")->text(), QStringLiteral("Monthly shoes"));
    EXPECT_EQ(control<QComboBox>(*dialog, "cboDate")->currentText(), QStringLiteral("12/7/2026"));
    EXPECT_EQ(control<QComboBox>(*dialog, "cboCompareDate")->currentText(), QStringLiteral("12/7/2026"));
}

// Each case opens a fresh dialog, breaks one thing and clicks Send. It expects exactly one
// information box, focus moved to the offending control, and no mail object created.
TEST_F(SendReportTest, NothingIsSentUntilTheFormIsValid) {
    lookups({kDay1, kDay3});
    const int before = plainServer().messages().size();
    struct Case {
        const char* name;
        std::function<void(frmSendReport&)> arrange;
        QString message, title;
        const char* focus;
    };
    // Compared word for word with the dialog's text, spacing included.
    const QString missingUrl =
        QStringLiteral("The 'Report Group by URL' file is not found. You have to create this report first "
                       "before you send it. You "
                       "can create report in the Report screen screen by clicking at Tools/Report menu in "
                       "the main screen. or uncheck "
                       "the box if you do not want to include this report in this email.");
    const QString missingDetails =
        QStringLiteral("The 'Ranking details report' file is not found. You have to create this report first "
                       "before you send it. You "
                       "can create report in the Report screen by clicking at Tools/Report menu in the main "
                       "screen. or uncheck the "
                       "box if you do not want to include this report in this email.");
    const QList<Case> cases = {
        {"bad sender",
         [](frmSendReport& d) { control<QLineEdit>(d, "txtFromAddr")->setText(QStringLiteral("reporter")); },
         QStringLiteral("Please enter a valid from address."), QStringLiteral("Sent Report"), "txtFromAddr"},
        {"bad recipient",
         [](frmSendReport& d) {
             // One bad entry in a semicolon-separated list fails the whole field.
             control<QLineEdit>(d, "txtEmail")->setText(QStringLiteral("ann@example.com; bob"));
         },
         QStringLiteral("Please enter a valid email address."), QStringLiteral("Sent Report"), "txtEmail"},
        {"missing summary",
         [](frmSendReport& d) { control<QCheckBox>(d, "chkReportGroupbyURL")->setChecked(true); }, missingUrl,
         QStringLiteral("Send Report"), "chkReportGroupbyURL"},
        {"details of another day only",
         [this](frmSendReport& d) {
             // A details report exists only for kDay1 (46356). The selected date is the newest,
             // kDay3, so the dialog still finds no details file for it.
             report(QStringLiteral("GoogleDetails46356.html"));
             control<QCheckBox>(d, "chkRankingDetails")->setChecked(true);
         },
         missingDetails, QStringLiteral("Send Report"), "chkRankingDetails"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the recorder so each case counts only its own box.
        tree.fakeUi.clear();
        auto dialog = openDialog();
        // Makes the dialog the active window, so QApplication::focusWidget reports the control the
        // dialog focused.
        QApplication::setActiveWindow(dialog.get());
        c.arrange(*dialog);
        control<QPushButton>(*dialog, "cmdSend")->click();
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, c.message);
        EXPECT_EQ(boxes()[0].title, c.title);
        EXPECT_EQ(boxes()[0].flags, UiServices::vbInformation);
        EXPECT_EQ(QApplication::focusWidget(), dialog->findChild<QWidget*>(QString::fromLatin1(c.focus)));
        EXPECT_EQ(dialog->MailObject(), nullptr);
    }
    // Gives any stray send time to reach the server before the message count is compared.
    TestHttpServer::spin(100);
    EXPECT_EQ(plainServer().messages().size(), before);
}

TEST_F(SendReportTest, AProjectWithoutLookupDatesSaysSo) {
    // Creates the database with no lookups, so the date combo stays empty.
    lookups({});
    project->setReportGroupbyURL(true);
    auto dialog = openDialog();
    EXPECT_EQ(control<QComboBox>(*dialog, "cboDate")->count(), 0);
    control<QPushButton>(*dialog, "cmdSend")->click();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].text.startsWith(QStringLiteral("This project has no lookup dates yet")));
    EXPECT_EQ(dialog->MailObject(), nullptr);
}

TEST_F(SendReportTest, TickedReportsAreAttachedAndTheResultShownAfterTheMailEnds) {
    lookups({kDay1, kDay2, kDay3});
    // The order here must match the order the dialog attaches files, because the loop at the end
    // compares attachment i+1 with entry i. Names use the newest date (46370), the compare date
    // (46363) and the score range from 46356 to 46370. The upper-case .HTML extensions are
    // expected to be found too.
    const QStringList attached = {
        report(QStringLiteral("URLGrp46370.html")),
        report(QStringLiteral("ENGGRP46370.HTML")),
        report(QStringLiteral("KWDTCmp46370-46363.html")),
        report(QStringLiteral("GoogleDetails46370.html")),
        report(QStringLiteral("Yahoo%2FJapanDetails46370.html")),
        report(QStringLiteral("score/Project46356-46370.HTML")),
    };
    report(QStringLiteral("MSNDetails46370.html")); // not an engine of the project
    report(QStringLiteral("KWGrp46370.html"));      // not ticked
    auto dialog = openDialog();
    for (const char* name : {"chkReportGroupbyURL", "chkReportGroupbyEngine", "chkDateCompareKeyword",
                             "chkRankingDetails", "chkReportProjectBarChart"})
        control<QCheckBox>(*dialog, name)->setChecked(true);
    // A subject of spaces only falls back to the default subject checked in the Subject header
    // below.
    control<QLineEdit>(*dialog, "txtSubject")->setText(QStringLiteral("   "));
    // The non-ASCII letter checks that the body survives as iso-8859-1 text.
    control<QPlainTextEdit>(*dialog, "txtMessage")->setPlainText(QStringLiteral("Reports for Zoë.\nBye"));
    const int before = plainServer().messages().size();

    control<QPushButton>(*dialog, "cmdSend")->click();
    // The mail object exists right after the click while the send is still running, so the busy
    // state can be checked before the result arrives.
    ASSERT_NE(dialog->MailObject(), nullptr);
    EXPECT_EQ(control<QLabel>(*dialog, "lblMessage")->text(),
              QStringLiteral("Please wait while sending the ranking report ..."));
    EXPECT_FALSE(control<QPushButton>(*dialog, "cmdSend")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(*dialog, "cmdCancel")->isEnabled());
    EXPECT_TRUE(tree.fakeUi.busy);
    // 99 is a marker: if it is still 99, Completed never fired.
    size_t boxesAtCompletion = 99;
    QObject::connect(dialog->MailObject(), &clsSendMail::Completed,
                     [&] { boxesAtCompletion = boxes().size(); });

    ASSERT_TRUE(waitBoxes(1));
    EXPECT_EQ(boxesAtCompletion, 0u) << "the result is shown from the timer, not inside Completed";
    EXPECT_EQ(boxes()[0].text, QStringLiteral("Report has been sent successfully."));
    EXPECT_EQ(boxes()[0].flags, UiServices::vbOKOnly);
    EXPECT_EQ(boxes()[0].title, QStringLiteral("Send Ranking Report"));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(tree.fakeUi.busy);

    const QJsonObject received = receivedAfter(plainServer(), before);
    ASSERT_FALSE(received.isEmpty());
    EXPECT_TRUE(received.value(QStringLiteral("authenticated")).toBool());
    EXPECT_EQ(SmtpTestServer::header(received, "Subject"), QStringLiteral("Veltrosa Report for Shoes"));
    EXPECT_EQ(SmtpTestServer::header(received, "From"),
              QStringLiteral("Rank Reporter <reporter@example.com>"));
    EXPECT_EQ(SmtpTestServer::header(received, "To"), QStringLiteral("Ann Lee <ann@example.com>"));
    EXPECT_EQ(SmtpTestServer::header(received, "Cc"), QStringLiteral("carol@example.com"));
    // Only the leading '1' is checked, which is the highest X-Priority level.
    EXPECT_TRUE(SmtpTestServer::header(received, "X-Priority").startsWith(QLatin1Char('1')));
    const QList<QJsonObject> parts = SmtpTestServer::leafParts(received);
    // One text part plus one part per attached file. This means the MSN details file and the
    // unticked keyword-group file were left out.
    ASSERT_EQ(parts.size(), 1 + attached.size());
    EXPECT_EQ(parts[0].value(QStringLiteral("charset")).toString(), QStringLiteral("iso-8859-1"));
    EXPECT_EQ(parts[0].value(QStringLiteral("text")).toString(), QStringLiteral("Reports for Zoë.\nBye"));
    for (int i = 0; i < attached.size(); ++i) {
        EXPECT_EQ(parts[i + 1].value(QStringLiteral("filename")).toString(),
                  QFileInfo(attached[i]).fileName());
        EXPECT_EQ(SmtpTestServer::payload(parts[i + 1]), tree.readFile(attached[i]));
    }
}

TEST_F(SendReportTest, AFailedSendAnsweredNoKeepsTheWindowForAnotherTry) {
    lookups({kDay3});
    auto dialog = openDialog();
    control<QLineEdit>(*dialog, "txtEmail")->setText(QStringLiteral("nobody@example.com"));
    // The recorded box answers No, so the dialog stays open after the failure.
    tree.fakeUi.msgBoxAnswers = {UiServices::vbNo};
    control<QPushButton>(*dialog, "cmdSend")->click();
    ASSERT_TRUE(waitBoxes(1));
    EXPECT_TRUE(boxes()[0].text.startsWith(QStringLiteral("Error: SendMailError:  ErrCode: 550, ")))
        << boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes()[0].text.endsWith(
        QStringLiteral("\r\nReport has not been sent. Do you want to close the 'Send Report' screen?")));
    // Flags are combined by addition, as with VB message-box constants: Yes/No buttons with the
    // question icon.
    EXPECT_EQ(boxes()[0].flags, UiServices::vbYesNo + UiServices::vbQuestion);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(control<QPushButton>(*dialog, "cmdSend")->isEnabled());
    // After a failure the wait text is cleared and Send is enabled again, ready for another try.
    EXPECT_TRUE(control<QLabel>(*dialog, "lblMessage")->text().isEmpty());

    // Retrying in the same dialog with a good recipient succeeds. The second box is the success
    // message, and the window then hides.
    control<QLineEdit>(*dialog, "txtEmail")->setText(QStringLiteral("ann@example.com"));
    control<QPushButton>(*dialog, "cmdSend")->click();
    ASSERT_TRUE(waitBoxes(2));
    EXPECT_EQ(boxes()[1].text, QStringLiteral("Report has been sent successfully."));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(SendReportTest, ClosingWhileSendingDropsTheMailWithoutAResult) {
    // This peer accepts the connection but never answers, so the send stays pending.
    RudeSmtpPeer silent(RudeSmtpPeer::Silent);
    g_oPreference->setSMTPPort(portText(silent.serverPort()));
    // Authentication is off, so the send does not wait on a login exchange with this peer.
    g_oPreference->setSMTPAuthenticate(0);
    lookups({kDay3});
    auto dialog = openDialog();
    control<QPushButton>(*dialog, "cmdSend")->click();
    ASSERT_NE(dialog->MailObject(), nullptr);
    EXPECT_TRUE(dialog->close()) << "the close box stays available while a send runs";
    // The dialog is destroyed mid-send. Spinning the event loop afterwards lets any late timer or
    // completion run; no box means the result was dropped.
    dialog.reset();
    TestHttpServer::spin(700);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(SendReportTest, TheWindowHookOpensTheDialogForTheProject) {
    // The global hooks are saved here and restored at the end, since installMailWindows replaces
    // them.
    WindowHooks saved = windowHooks();
    installMailWindows();
    ASSERT_TRUE(static_cast<bool>(windowHooks().ShowSendReport));
    lookups({kDay3});
    QString seenTo;
    // Queued before the hook is called, because the hook opens the dialog modally and returns only
    // once it closes. This callback runs inside that modal loop, reads the proposed recipient, and
    // closes the dialog.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<frmSendReport*>(QApplication::activeModalWidget())) {
            seenTo = dialog->findChild<QLineEdit*>(QStringLiteral("txtEmail"))->text();
            dialog->close();
        }
    });
    // Called with no parent widget, the hook still sets up the dialog for the given project and
    // database.
    windowHooks().ShowSendReport(nullptr, project, vista);
    EXPECT_EQ(seenTo, QStringLiteral("Ann Lee <ann@example.com>"));
    windowHooks() = saved;
}

} // namespace
