/*
 * Tests the suggestion form and the body builder behind it. The fixture stores a reporter's name,
 * email and web site as preferences, which the form uses to fill its fields. Submitting posts a
 * form-encoded body to the test server, and the form's status text reports the outcome. The checks
 * decode the posted body field by field, call suggestion::CreateSubmitString and Caption directly,
 * and count the server's requests to see when a post is retried and when nothing is sent.
 */
#include "NewsFixture.h"

#include "news/SuggestionForm.h"
#include "news/frmSuggestion.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrlQuery>

namespace {

// Fixture that owns one suggestion form per test and resets it before the base teardown.
class SuggestionTest : public NewsTest {
protected:
    void SetUp() override {
        NewsTest::SetUp();
        g_oPreference->setReporterName(QStringLiteral("Ann Lee"));
        g_oPreference->setEmail(QStringLiteral("ann@example.com"));
        g_oPreference->setWebSite(QStringLiteral("www.ann.example"));
    }
    void TearDown() override {
        form.reset();
        NewsTest::TearDown();
    }
    // The subject type picks the kind of form and its caption. The short retry delay keeps a retry
    // within the tests' wait time.
    void open(int subjectType) {
        form = std::make_unique<frmSuggestion>();
        form->setSubjectType(subjectType);
        form->Poster()->setRetryDelayMs(50);
        form->show();
    }
    template <typename T> T* field(const char* name) const {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    // The posted body as the script reads it: names and decoded values in order.
    static QList<QPair<QString, QString>> decoded(const QByteArray& body) {
        QList<QPair<QString, QString>> fields;
        // Splits on & and then at the first =, so an = inside a value stays in it.
        // fromPercentEncoding decodes only %XX and leaves a plus sign as it is, so the body must
        // encode spaces as %20.
        for (const QByteArray& pair : body.split('&')) {
            const qsizetype equals = pair.indexOf('=');
            fields.append({QString::fromUtf8(pair.left(equals)),
                           QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(equals + 1)))});
        }
        return fields;
    }

    std::unique_ptr<frmSuggestion> form;
};

} // namespace

TEST_F(SuggestionTest, TheFormIsPostedFieldByFieldAndTheReplyConfirmsIt) {
    server.route("POST", "/cgi-bin/formmail.asp", Response::ok("<p>Thank you for your inquiry.</p>"));
    open(1);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Bug Report"));
    EXPECT_EQ(field<QLineEdit>("txtName")->text(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(field<QLineEdit>("txtURL")->text(), QStringLiteral("www.ann.example"));
    // The name holds &, = and a non-ASCII letter, which the body must carry encoded so the fields
    // still split at the right places.
    field<QLineEdit>("txtName")->setText(QString::fromUtf8("Zoë & Co = best"));
    field<QLineEdit>("txtPhoneNumber")->setText(QStringLiteral("+1 555"));
    field<QPlainTextEdit>("txtSuggestion")->setPlainText(QString::fromUtf8("Crash & burn\nat 100%? ünïcode"));
    field<QPlainTextEdit>("txtErrorMessage")->setPlainText(QStringLiteral("a=b&c"));

    field<QPushButton>("cmdSubmit")->click();
    // While the post runs, the submit button is disabled; the wait below watches it come back to
    // tell when the post has ended.
    EXPECT_FALSE(field<QPushButton>("cmdSubmit")->isEnabled());
    EXPECT_EQ(form->StatusText(), QStringLiteral("Send data to Support Center..."));
    EXPECT_TRUE(field<QProgressBar>("pbrProgress")->isVisible());
    ASSERT_TRUE(
        TestHttpServer::waitUntil([&] { return field<QPushButton>("cmdSubmit")->isEnabled(); }, 8000));
    EXPECT_EQ(form->StatusText(), QStringLiteral("Submit successful."));
    EXPECT_FALSE(field<QProgressBar>("pbrProgress")->isVisible());

    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // Joins major, minor and revision with dots and no padding, unlike the about box's text.
    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(modGlobals::VersionMajor())
                                .arg(modGlobals::VersionMinor())
                                .arg(modGlobals::VersionRevision());
    using Field = QPair<QString, QString>;
    // The posted fields must come in exactly this order. The email goes out twice, the reporter
    // name goes out as clientID, and the newline typed in the details goes out as CR LF.
    const QList<Field> expected{
        {"DealerID", "QXJ"},
        {"recipient", g_oRegister->DealerEmail()},
        {"redirect", server.baseUrl() + "/confirm.html?id=02"},
        {"name", QString::fromUtf8("Zoë & Co = best")},
        {"email", "ann@example.com"},
        {"email2", "ann@example.com"},
        {"phone", "+1 555"},
        {"clientID", "Ann Lee"},
        {"url", "www.ann.example"},
        {"products", "Veltrosa"},
        {"version", version},
        {"proxy", "no"},
        {"subject", "Bug Report - Veltrosa"},
        {"problem", QString::fromUtf8("Crash & burn\r\nat 100%? ünïcode")},
        {"error_message", "a=b&c"},
    };
    EXPECT_EQ(decoded(request.body), expected);
}

TEST_F(SuggestionTest, KindsDealersAndProxyShapeTheBody) {
    suggestion::Fields f;
    f.dealerID = QStringLiteral("D12");
    f.dealerURL = QStringLiteral("http://dealer.example/");
    f.system = QStringLiteral("Windows XP");
    f.proxy = true;
    f.subjectType = 7;
    const QByteArray body = suggestion::CreateSubmitString(f);
    // A dealer address, when set, becomes the redirect, percent-encoded down to its colon and
    // slashes.
    EXPECT_TRUE(body.contains("&redirect=http%3A%2F%2Fdealer.example%2F&name="));
    // A system text adds a system field with its space as %20, and the proxy flag is written as
    // Yes.
    EXPECT_TRUE(body.contains("&system=Windows%20XP&proxy=Yes&problem="));
    // Subject type 7 gives a body with no subject field.
    EXPECT_FALSE(body.contains("subject="));
    f.dealerURL.clear();
    // With the dealer address empty, the builder writes no redirect at all.
    EXPECT_FALSE(suggestion::CreateSubmitString(f).contains("redirect="));

    const struct {
        int type;
        const char* caption;
    } kinds[] = {{0, "Suggestion"}, {1, "Bug Report"}, {2, "General Query"}, {5, "Suggestion"}};
    for (const auto& k : kinds)
        EXPECT_EQ(suggestion::Caption(k.type), QString::fromLatin1(k.caption)) << k.type;
}

TEST_F(SuggestionTest, MissingFieldsAreAskedForAndNothingIsSent) {
    open(0);
    // A name of one space passes the name check, since the second case reaches the email check.
    // Each case reports only the one message listed.
    const struct {
        const char* name;
        const char* email;
        const char* details;
        const char* message;
    } cases[] = {
        {"", "ann@example.com", "x", "Please enter a name."},
        {" ", "not an address", "x", "Please enter a valid email address."},
        {" ", "ann@example.com", "",
         "Please enter the information you want to send to support center, and click the submit button."},
    };
    for (const auto& c : cases) {
        // The fake UI is cleared per case, so message 0 belongs to this case.
        tree.fakeUi.clear();
        field<QLineEdit>("txtName")->setText(QString::fromLatin1(c.name));
        field<QLineEdit>("txtEmail")->setText(QString::fromLatin1(c.email));
        field<QPlainTextEdit>("txtSuggestion")->setPlainText(QString::fromLatin1(c.details));
        field<QPushButton>("cmdSubmit")->click();
        ASSERT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).size(), 1u) << c.message;
        EXPECT_EQ(tree.fakeUi.messages()[0], QString::fromLatin1(c.message));
        EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox"))[0].title, QStringLiteral("Suggestion"));
        // A refused form leaves the submit button enabled for the next try.
        EXPECT_TRUE(field<QPushButton>("cmdSubmit")->isEnabled());
    }
    // A short spin gives any stray post time to reach the server before the count is checked.
    TestHttpServer::spin(50);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(SuggestionTest, AFailedPostIsTriedOnceMoreThenReportedAsFailed) {
    // The first reply is empty and fails, and the retry gets the confirmation in other capitals.
    // So two requests end in success, and the confirmation is found whatever its capitals.
    server.routeSequence("/cgi-bin/formmail.asp",
                         {Response::ok(""), Response::ok("Thank You For Your Inquiry")});
    open(2);
    field<QPlainTextEdit>("txtSuggestion")->setPlainText(QStringLiteral("Question"));
    field<QPushButton>("cmdSubmit")->click();
    ASSERT_TRUE(
        TestHttpServer::waitUntil([&] { return field<QPushButton>("cmdSubmit")->isEnabled(); }, 8000));
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(form->StatusText(), QStringLiteral("Submit successful."));

    // A 500 is a failure even with the confirmation in its body, and so is a 200 reply without it.
    for (const Response& reply :
         {Response::withStatus(500, "Thank you for your inquiry"), Response::ok("Form refused")}) {
        server.route("/cgi-bin/formmail.asp", reply);
        // The log is cleared each time round, so the count after the loop covers only the Form
        // refused post.
        server.clearLog();
        field<QPushButton>("cmdSubmit")->click();
        ASSERT_TRUE(
            TestHttpServer::waitUntil([&] { return field<QPushButton>("cmdSubmit")->isEnabled(); }, 8000));
        EXPECT_EQ(form->StatusText(), QStringLiteral("Submit Failed."));
        EXPECT_FALSE(field<QProgressBar>("pbrProgress")->isVisible());
    }
    // A refusal is a reply: no second try for it.
    EXPECT_EQ(server.requestCount(), 1);
}
