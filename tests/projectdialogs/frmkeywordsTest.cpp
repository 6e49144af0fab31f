/*
 * Tests frmkeywords, the add-keywords dialog, against a local TestHttpServer. The fixture builds a
 * project with two sites, and prepare() calls setNewKeywords, setProject and Prepare in that order
 * before showing the dialog. fetch() types an address, clicks Get and waits until the button reads
 * &Get again. The tests cover how Prepare fills the site and separator combos, how a page's meta
 * keywords join the list without repeats, when OK is enabled, which addresses are refused,
 * cancelling a running fetch, import, and the ActionType each way out sets.
 */
#include "projectdialogs/frmkeywords.h"
#include "DialogFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {
class AddKeywordsTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The server must listen before any route or URL is used, and the ASSERT stops the test
        // when it cannot.
        ASSERT_TRUE(server.listen());
        project = std::make_shared<clsProject>();
        for (const QString& url :
             {QStringLiteral("example.com"), QStringLiteral("https://secure.example.org")}) {
            auto site = std::make_shared<clsURL>();
            site->setURL(url);
            project->URLs()->Add(site, url);
        }
    }
    void prepare(const QString& newKeywords = QString()) {
        dialog.setNewKeywords(newKeywords);
        dialog.setProject(project);
        dialog.Prepare();
        dialog.show();
    }
    QStringList listed() const {
        QStringList entries;
        auto* list = control<QListWidget>(dialog, "lstKeywords");
        for (int i = 0; i < list->count(); ++i)
            entries.append(list->item(i)->text());
        return entries;
    }
    // Fetches the address typed into cboURL and waits until the fetch has ended.
    void fetch(const QString& address) {
        control<QComboBox>(dialog, "cboURL")->setEditText(address);
        click(dialog, "cmdGetWebSite");
        // The button reads &Cancel while a fetch runs and &Get once it has ended, so its text
        // marks completion. The wait is bounded by the 5000 passed to waitUntil.
        ASSERT_TRUE(TestHttpServer::waitUntil(
            [&] { return control<QPushButton>(dialog, "cmdGetWebSite")->text() == QStringLiteral("&Get"); },
            5000));
    }
    // Builds a minimal page whose meta keywords tag carries the given content.
    static QByteArray page(const QByteArray& keywords) {
        return "<html><head><title>Shop</title><meta name=\"keywords\" content=\"" + keywords +
               "\"></head><body>Hello</body></html>";
    }

    TestHttpServer server;
    ProjectPtr project;
    frmkeywords dialog;
};
} // namespace

TEST_F(AddKeywordsTest, PrepareFillsTheSitesAndSeparators) {
    prepare(QStringLiteral("alpha"));
    // Prepare selects the first tab and the first site, fills seven separators with one keyword
    // per line as the default, and copies the new keywords into the text box. OK stays enabled
    // only while there is typed text or a ticked entry.
    EXPECT_EQ(control<QTabWidget>(dialog, "SSTab1")->currentIndex(), 0);
    auto* sites = control<QComboBox>(dialog, "cboURL");
    ASSERT_EQ(sites->count(), 2);
    EXPECT_EQ(sites->itemText(0), QStringLiteral("http://example.com"));
    EXPECT_EQ(sites->itemText(1), QStringLiteral("https://secure.example.org"));
    EXPECT_EQ(sites->currentIndex(), 0);
    auto* separators = control<QComboBox>(dialog, "cboSeparetor");
    ASSERT_EQ(separators->count(), 7);
    EXPECT_EQ(dialog.Separetor(), QStringLiteral("One keyword per line"));
    EXPECT_EQ(control<QPlainTextEdit>(dialog, "txtKeywords")->toPlainText(), QStringLiteral("alpha"));
    EXPECT_TRUE(control<QPushButton>(dialog, "cmdOK")->isEnabled());
    control<QPlainTextEdit>(dialog, "txtKeywords")->clear();
    EXPECT_FALSE(control<QPushButton>(dialog, "cmdOK")->isEnabled());
}

TEST_F(AddKeywordsTest, MetaKeywordsOfAServedPageArePickedAndJoinTheTypedOnes) {
    // The content repeats shoes, pads one entry with a blank, puts #|# in another and a semicolon
    // in a third. The expected list shows entries split at commas only, trimmed, deduplicated and
    // sorted. The #|# entry is refused with one message naming it, while size;9 is kept.
    server.route("/home", Response::ok(page("shoes, red shoes,shoes,bad#|#one;two,size;9")));
    prepare(QStringLiteral("alpha"));
    // Typed without a scheme: fetched over http.
    fetch(server.url(QStringLiteral("/home")).mid(7));
    ASSERT_EQ(server.requestsTo("/home").size(), 1);
    EXPECT_EQ(listed(), (QStringList{"red shoes", "shoes", "size;9"}));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("bad#|#one;two"))) << messages()[0].toStdString();
    EXPECT_FALSE(control<QCheckBox>(dialog, "ChkAll")->isHidden());
    EXPECT_EQ(control<QLabel>(dialog, "lblStatus")->text(), QString());

    // The same page again leaves every keyword once.
    fetch(server.url(QStringLiteral("/home")));
    EXPECT_EQ(listed(), (QStringList{"red shoes", "shoes", "size;9"}));

    auto* list = control<QListWidget>(dialog, "lstKeywords");
    // Ticking shoes and size;9 leaves red shoes out. NewKeywords then holds the typed alpha
    // followed by the ticked entries, each ending in CRLF, with the semicolon turned into a blank.
    list->item(1)->setCheckState(Qt::Checked);
    list->item(2)->setCheckState(Qt::Checked);
    EXPECT_TRUE(control<QPushButton>(dialog, "cmdOK")->isEnabled());
    click(dialog, "cmdOK");
    EXPECT_EQ(dialog.ActionType(), frmkeywords::ActionOK);
    EXPECT_EQ(dialog.NewKeywords(), QStringLiteral("alpha\r\nshoes\r\nsize 9\r\n"));
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(AddKeywordsTest, CheckAllMarksEveryEntryAndUnmarkingAllDisablesOK) {
    // Content without any comma is split at blanks, so "red shoes" yields two entries. ChkAll
    // ticks both, and typed text re-enables OK with nothing ticked.
    server.route("/home", Response::ok(page("red shoes")));
    prepare(QStringLiteral("typed"));
    fetch(server.url(QStringLiteral("/home")));
    EXPECT_EQ(listed(), (QStringList{"red", "shoes"}));
    auto* all = control<QCheckBox>(dialog, "ChkAll");
    all->click();
    auto* list = control<QListWidget>(dialog, "lstKeywords");
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    list->item(0)->setCheckState(Qt::Unchecked);
    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(control<QPushButton>(dialog, "cmdOK")->isEnabled());
    control<QPlainTextEdit>(dialog, "txtKeywords")->appendPlainText(QStringLiteral("x"));
    EXPECT_TRUE(control<QPushButton>(dialog, "cmdOK")->isEnabled());
}

TEST_F(AddKeywordsTest, APageThatFailsAddsNothingAndSaysWhy) {
    // A 404 adds none of the page's keywords, puts the status code and reason into lblStatus,
    // leaves ChkAll hidden and clears the fake UI's busy flag.
    server.route("/gone", Response::withStatus(404, page("never, listed")));
    prepare();
    fetch(server.url(QStringLiteral("/gone")));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(control<QLabel>(dialog, "lblStatus")->text(),
              QStringLiteral("The web site could not be retrieved (HTTP 404 Not Found)."));
    EXPECT_TRUE(control<QCheckBox>(dialog, "ChkAll")->isHidden());
    EXPECT_FALSE(tree.fakeUi.busy);
}

TEST_F(AddKeywordsTest, OnlyWebAddressesAreFetched) {
    // A bare host name and non-web schemes are each refused before any request: one message titled
    // Get Keywords, the button left at &Get, and the server never contacted.
    prepare();
    for (const QString& address : {QStringLiteral("localhost"), QStringLiteral("ftp://files.example.com/x"),
                                   QStringLiteral("file:///etc/passwd.txt")}) {
        tree.fakeUi.clear();
        control<QComboBox>(dialog, "cboURL")->setEditText(address);
        click(dialog, "cmdGetWebSite");
        ASSERT_EQ(messages().size(), 1) << address.toStdString();
        EXPECT_EQ(messages()[0],
                  QStringLiteral("Invalid web site URL. Please check your web site URL and try again."));
        EXPECT_EQ(lastTitle(), QStringLiteral("Get Keywords"));
        EXPECT_EQ(control<QPushButton>(dialog, "cmdGetWebSite")->text(), QStringLiteral("&Get"));
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AddKeywordsTest, CancellingARunningFetchRestoresTheButton) {
    // The stalled route never answers, so the button reads &Cancel and busy is set until the
    // second click aborts the fetch. Spinning the event loop afterwards shows that no late result
    // fills the list or closes the dialog.
    server.route("/slow", Response::stalled());
    prepare();
    control<QComboBox>(dialog, "cboURL")->setEditText(server.url(QStringLiteral("/slow")));
    click(dialog, "cmdGetWebSite");
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(control<QPushButton>(dialog, "cmdGetWebSite")->text(), QStringLiteral("&Cancel"));
    EXPECT_TRUE(tree.fakeUi.busy);
    click(dialog, "cmdGetWebSite");
    EXPECT_EQ(control<QPushButton>(dialog, "cmdGetWebSite")->text(), QStringLiteral("&Get"));
    EXPECT_FALSE(tree.fakeUi.busy);
    TestHttpServer::spin(100);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(AddKeywordsTest, ImportHandsBackTheFileAndSeparator) {
    // cmdImport takes the file from the queued file-dialog answer and closes with ActionImport.
    // Separetor reports the chosen combo entry, here "," at index 1. The filter pairs each
    // description with its pattern, separated by pipes.
    prepare();
    tree.fakeUi.fileDialogAnswers.push_back(tree.path(QStringLiteral("list.txt")));
    control<QComboBox>(dialog, "cboSeparetor")->setCurrentIndex(1);
    click(dialog, "cmdImport");
    EXPECT_EQ(dialog.ActionType(), frmkeywords::ActionImport);
    EXPECT_EQ(dialog.ImportFileName(), tree.path(QStringLiteral("list.txt")));
    EXPECT_EQ(dialog.Separetor(), QStringLiteral(","));
    EXPECT_FALSE(dialog.isVisible());
    const auto dialogs = tree.fakeUi.callsOf(QStringLiteral("FileDialog"));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].fileDialog.filter, QStringLiteral("Text files (*.txt)|*.txt|All Files (*.*)|*.*"));
}

TEST_F(AddKeywordsTest, CancelAndCloseBoxTellTheirWay) {
    // cmdCancel and the close box give different ActionType values. The closed dialog was only
    // prepared, never given a project.
    prepare(QStringLiteral("alpha"));
    click(dialog, "cmdCancel");
    EXPECT_EQ(dialog.ActionType(), frmkeywords::ActionCancel);
    frmkeywords closed;
    closed.Prepare();
    closed.show();
    closed.close();
    EXPECT_EQ(closed.ActionType(), frmkeywords::ActionClosed);
}
