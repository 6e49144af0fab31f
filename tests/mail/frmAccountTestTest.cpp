/*
 * Tests the account-test dialog that sends a test message with the entered SMTP settings, along
 * with the send-mail log and the window hook that opens the dialog. The fixture pins the clock so
 * the log header's start time is fixed, and closes the log around each test. openDialog fills in
 * server, port and login and shows the dialog. Tests then find controls by object name, click
 * cmdTest, wait until TestRunning turns false, and compare the report text, the status label, the
 * picture property, the log file and the message the server received.
 */
#include "MailFixture.h"

#include "mail/MailWindows.h"
#include "mail/SendMailLog.h"
#include "mail/frmAccountTest.h"
#include "platform/vb/VbDate.h"
#include "projects/WindowHooks.h"

#include "platform/storage/Paths.h"
#include "support/ReadOnlyFolder.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <optional>

namespace {

class AccountTestTest : public TempTreeTest {
protected:
    void SetUp() override {
        // The log is closed in both SetUp and TearDown so no test inherits an open log from the
        // one before.
        SendMailLog::Close();
        // Pins the clock behind the "Start At" line in the log header, which kHeader reproduces
        // exactly.
        vb::setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(10, 5, 9)); });
    }
    void TearDown() override {
        SendMailLog::Close();
        // An empty function hands the clock back to its default.
        vb::setClock({});
    }

    // Login is always turned on. Only the password changes, for the refused-login case.
    std::unique_ptr<frmAccountTest> openDialog(quint16 port,
                                               const QString& password = QStringLiteral("s3cret-pass")) {
        auto dialog = std::make_unique<frmAccountTest>();
        dialog->setSMTPServer(QStringLiteral("127.0.0.1"));
        dialog->setSMTPPort(portText(port));
        dialog->setAuthenticate(true);
        dialog->setUsername(QStringLiteral("reporter"));
        dialog->setPassword(password);
        dialog->show();
        return dialog;
    }
    // A missing control is reported, but null is still returned, so the calling test then crashes
    // on use instead of carrying on.
    template <typename T> static T* control(QWidget& dialog, const char* name) {
        T* found = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QString report(QWidget& dialog) {
        return control<QPlainTextEdit>(dialog, "txtReport")->toPlainText();
    }
    static QString picture(QWidget& dialog) {
        // The picture property names the image currently shown: imgOutbox while sending, then
        // imgCompleted or imgFailed.
        return control<QLabel>(dialog, "ImgSMTP")->property("picture").toString();
    }
    static bool waitIdle(frmAccountTest& dialog) {
        // Polls for up to 10 seconds until the dialog reports that no test is running.
        return TestHttpServer::waitUntil([&] { return !dialog.TestRunning(); }, 10000);
    }
    QString log() const {
        return QString::fromUtf8(tree.readFile(tree.path(QStringLiteral("program/Logs/sendmail.log"))));
    }

    // The block each dialog writes when it opens: a 65-character '=' line, the title, the start
    // time in month/day/year 12-hour form, and a 65-character '-' line, all with CRLF line ends.
    static const inline QString kHeader = QStringLiteral("\r\n") + QString(65, QLatin1Char('=')) +
                                          QStringLiteral("\r\n            Test Mail Account Setting\r\n"
                                                         "# Start At : 12/14/2026 10:05:09 AM\r\n") +
                                          QString(65, QLatin1Char('-')) + QStringLiteral("\r\n");
};

TEST_F(AccountTestTest, EachOpeningWritesAHeaderToTheOneLogOfTheRun) {
    // The Logs folder does not exist yet; constructing the first dialog has to create it.
    ASSERT_FALSE(QFileInfo::exists(tree.path(QStringLiteral("program/Logs"))));
    { frmAccountTest first; }
    { frmAccountTest second; }
    // Each construction appends its own header to the same file, even when the dialog is never
    // shown.
    EXPECT_EQ(log(), kHeader + kHeader) << "the Logs folder is made when missing";
}

TEST_F(AccountTestTest, AnEmptyAddressAsksForOne) {
    auto dialog = openDialog(plainServer().port());
    control<QPushButton>(*dialog, "cmdTest")->click();
    // Without an address, one information box appears and no send starts: there is no mail object,
    // and the log holds only the header.
    ASSERT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).size(), 1u);
    const auto box = tree.fakeUi.callsOf(QStringLiteral("MsgBox"))[0];
    EXPECT_EQ(box.text, QStringLiteral("Please enter email address."));
    EXPECT_EQ(box.flags, UiServices::vbInformation);
    EXPECT_EQ(box.title, QStringLiteral("Email Server Setting"));
    EXPECT_FALSE(dialog->TestRunning());
    EXPECT_EQ(dialog->MailObject(), nullptr);
    EXPECT_EQ(log(), kHeader);
}

TEST_F(AccountTestTest, SuccessfulTestShowsProgressAndSendsTheTestMessage) {
    auto dialog = openDialog(plainServer().port());
    EXPECT_FALSE(control<QPushButton>(*dialog, "cmdStop")->isEnabled());
    control<QLineEdit>(*dialog, "txtEmail")->setText(QStringLiteral("Ann Lee <ann@example.com>"));
    const int before = plainServer().messages().size();

    control<QPushButton>(*dialog, "cmdTest")->click();
    // While a send runs, only Stop is usable. Close is disabled, close() is refused and the busy
    // state is on.
    ASSERT_TRUE(dialog->TestRunning());
    EXPECT_TRUE(control<QPushButton>(*dialog, "cmdStop")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(*dialog, "cmdClose")->isEnabled());
    EXPECT_FALSE(dialog->close()) << "no closing while a test runs";
    EXPECT_EQ(control<QLabel>(*dialog, "lblSMTPDesc")->text(),
              QStringLiteral("Please wait while testing the Outgoing Server..."));
    EXPECT_EQ(picture(*dialog), QStringLiteral("imgOutbox"));
    EXPECT_EQ(control<QLabel>(*dialog, "lblSMTPServerAddress")->text(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(tree.fakeUi.busy);

    ASSERT_TRUE(waitIdle(*dialog));
    // The report marks the start of the send with 39-dash lines around "Sending test message ...".
    const QString connected = QString(39, QLatin1Char('-')) + QStringLiteral("\nSending test message ...\n") +
                              QString(39, QLatin1Char('-')) + QStringLiteral("\n");
    EXPECT_EQ(report(*dialog),
              connected + QStringLiteral("\nAuthenticated.\nSending....\nSend mail testing completed.\n"));
    EXPECT_EQ(control<QLabel>(*dialog, "lblSMTPDesc")->text(),
              QStringLiteral("Outgoing server test is completed successfully."));
    EXPECT_EQ(picture(*dialog), QStringLiteral("imgCompleted"));
    EXPECT_FALSE(control<QLabel>(*dialog, "ImgSMTP")->pixmap().isNull());
    EXPECT_TRUE(control<QPushButton>(*dialog, "cmdClose")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(*dialog, "cmdStop")->isEnabled());
    EXPECT_FALSE(tree.fakeUi.busy);

    const QJsonObject received = receivedAfter(plainServer(), before);
    ASSERT_FALSE(received.isEmpty());
    EXPECT_TRUE(received.value(QStringLiteral("authenticated")).toBool());
    EXPECT_EQ(SmtpTestServer::header(received, "Subject"), QStringLiteral("Veltrosa Test Message"));
    // The test message uses the entered address as sender under a fixed display name, with normal
    // priority 3 and a text/HTML alternative body.
    EXPECT_EQ(SmtpTestServer::header(received, "From"), QStringLiteral("Veltrosa <ann@example.com>"));
    EXPECT_EQ(SmtpTestServer::header(received, "To"), QStringLiteral("Ann Lee <ann@example.com>"));
    EXPECT_TRUE(SmtpTestServer::header(received, "X-Priority").startsWith(QLatin1Char('3')));
    EXPECT_EQ(received.value(QStringLiteral("structure")).toString(),
              QStringLiteral("multipart/mixed(multipart/alternative(text/plain,text/html))"));
    const QList<QJsonObject> parts = SmtpTestServer::leafParts(received);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].value(QStringLiteral("text")).toString(), frmAccountTest::kTestBodyText);
    EXPECT_EQ(parts[1].value(QStringLiteral("text")).toString(), frmAccountTest::kTestBodyHTML);

    // The log's server block lists host, port and the address as typed, but not the user name or
    // password.
    const QString serverBlock = QStringLiteral("\r\nSMTP: 127.0.0.1, Port: ") +
                                portText(plainServer().port()) +
                                QStringLiteral("\r\nUser Email: Ann Lee <ann@example.com>\r\n") +
                                QString(65, QLatin1Char('-')) + QStringLiteral("\r\n");
    QString connectedLog = connected;
    // The report uses LF line ends and the log uses CRLF, so the same text is converted before
    // comparing.
    connectedLog.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    EXPECT_EQ(log(), kHeader + serverBlock + connectedLog + QStringLiteral("\r\n"));
    EXPECT_FALSE(log().contains(QStringLiteral("s3cret")));
}

TEST_F(AccountTestTest, FailuresAreShownWithTheirDetails) {
    RudeSmtpPeer silent(RudeSmtpPeer::Silent);
    struct Case {
        const char* name;
        quint16 port;
        QString email, password;
        bool stop;
        QStringList shown;
    };
    // Each case lists fragments the report must contain. A refused login shows the 535 reply, a
    // blank address shows the no-valid-recipient message, and Stop shows the code-42 cancel.
    const QList<Case> cases = {
        {"login refused",
         plainServer().port(),
         QStringLiteral("ann@example.com"),
         QStringLiteral("wrong"),
         false,
         {QStringLiteral("\n535 "), QStringLiteral("\nSendMailError:  ErrCode: 535, Error: ")}},
        {"blank address",
         plainServer().port(),
         QStringLiteral("   "),
         QStringLiteral("s3cret-pass"),
         false,
         {QStringLiteral("\nall recipients address are not valid.")}},
        {"stopped",
         silent.serverPort(),
         QStringLiteral("ann@example.com"),
         QStringLiteral("s3cret-pass"),
         true,
         {QStringLiteral("\n42 Cancelled by user"),
          QStringLiteral("Error: Cancelled by user SMTP Server: 127.0.0.1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = openDialog(c.port, c.password);
        control<QLineEdit>(*dialog, "txtEmail")->setText(c.email);
        control<QPushButton>(*dialog, "cmdTest")->click();
        if (c.stop) {
            ASSERT_TRUE(dialog->TestRunning());
            // 50 ms lets the connection to the silent peer open before Stop is clicked. Stop must
            // disable itself at once.
            TestHttpServer::spin(50);
            control<QPushButton>(*dialog, "cmdStop")->click();
            EXPECT_FALSE(control<QPushButton>(*dialog, "cmdStop")->isEnabled());
        }
        ASSERT_TRUE(waitIdle(*dialog));
        const QString shown = report(*dialog);
        for (const QString& part : c.shown)
            EXPECT_TRUE(shown.contains(part)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("\nSend mail testing failed."))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(c.password)) << shown.toStdString();
        EXPECT_EQ(control<QLabel>(*dialog, "lblSMTPDesc")->text(),
                  QStringLiteral(
                      "An error has occurred while sending the email. Please review the details below."));
        EXPECT_EQ(picture(*dialog), QStringLiteral("imgFailed"));
        EXPECT_TRUE(control<QPushButton>(*dialog, "cmdClose")->isEnabled());
        // Once the failure is shown, the dialog may close again.
        EXPECT_TRUE(dialog->close());
    }
}

TEST_F(AccountTestTest, WithoutAWritableLogTheTestStillRuns) {
    // A file in place of the Logs folder means the log cannot be written. The test send still has
    // to finish normally.
    tree.writeFile(tree.path(QStringLiteral("program/Logs")), "a file where the folder should be");
    auto dialog = openDialog(plainServer().port());
    control<QLineEdit>(*dialog, "txtEmail")->setText(QStringLiteral("ann@example.com"));
    control<QPushButton>(*dialog, "cmdTest")->click();
    ASSERT_TRUE(waitIdle(*dialog));
    EXPECT_TRUE(report(*dialog).endsWith(QStringLiteral("Send mail testing completed.\n")));
}

TEST_F(AccountTestTest, TheWindowHookOpensTheDialogModally) {
    WindowHooks saved = windowHooks();
    installMailWindows();
    ASSERT_TRUE(static_cast<bool>(windowHooks().ShowMailTest));
    QString seenTitle;
    // A zero-delay timer runs inside the modal loop that ShowMailTest starts. It records the title
    // and closes the dialog so the call can return.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<frmAccountTest*>(QApplication::activeModalWidget())) {
            seenTitle = dialog->windowTitle();
            dialog->close();
        }
    });
    windowHooks().ShowMailTest(nullptr, QStringLiteral("127.0.0.1"), 25, false, QString(), QString());
    EXPECT_EQ(seenTitle, QStringLiteral("Email Server Setting"));
    // Installing the mail windows also registers something to unload, so UnloadWindows is no
    // longer empty.
    ASSERT_FALSE(windowHooks().UnloadWindows.empty());
    // Restores the hooks saved earlier so other tests see them unchanged.
    windowHooks() = saved;
}

} // namespace

TEST_F(AccountTestTest, TheLogFollowsTheDataFolderWhenTheProgramFolderIsReadOnly) {
    // The user data folder without its trailing separator, to match the path form
    // SendMailLog::Path returns.
    const QString userData = tree.windowsFolder().chopped(1);
    for (const bool readOnly : {false, true}) {
        std::optional<ReadOnlyFolder> guard;
        if (readOnly) {
            guard.emplace(tree.programFolder());
            // Some systems, or an account with full rights, still allow writing into a read-only
            // folder. The check cannot prove anything there, so it is skipped.
            if (!guard->holds())
                GTEST_SKIP() << "this system lets the test write into a read-only folder";
        }
        // Setting the program folder again makes the log location be decided afresh for this pass.
        paths::setProgramFolder(tree.programFolder()); // decide afresh
        // The log goes under the program folder while it is writable, and under the user data
        // folder once it is read-only.
        const QString expected = readOnly ? userData : tree.programFolder();
        EXPECT_EQ(SendMailLog::Path(), expected + QStringLiteral("/Logs/sendmail.log"));
        SendMailLog::Write(QStringLiteral("entry"));
        // Closing the log after the write lets the next pass start with a fresh path decision.
        SendMailLog::Close();
        EXPECT_TRUE(QFile::exists(expected + QStringLiteral("/Logs/sendmail.log")));
    }
}
