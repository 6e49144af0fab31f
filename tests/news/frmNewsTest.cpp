/*
 * Drives the news window through its list, browser pane and toolbar against a seeded store and the
 * fixture's test server. The fixture writes four items and two pages, opens frmNews and reads its
 * state back through the tree widget, the WebView, the progress bar and the item statuses in
 * NewsProcess. Clicks on the list are simulated by setting the current item and emitting
 * itemClicked. settle spins the event loop so that page loads and server replies can finish before
 * the checks.
 */
#include "NewsFixture.h"

#include "news/BrowserPane.h"
#include "news/frmNews.h"
#include "platform/storage/IniFile.h"
#include "platform/widgets/WebView.h"

#include <QHeaderView>
#include <QProgressBar>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Fixture for one news window per test, built by open and owned by window.
class NewsWindowTest : public NewsTest {
protected:
    // Seeds N1 and N2 with status 0, S3 with status 1, which the list leaves out, and N4 with
    // status 2. N1.html and N2.html are the only page files, so N4 has none.
    void SetUp() override {
        NewsTest::SetUp();
        QDir().mkpath(newsFile(QString()));
        tree.writeFile(newsFile(QStringLiteral("News.dat")),
                       "[LastDownLoad]\r\nLastDownLoadDate=3/9/2026 8:00:00 AM\r\n"
                       "[IDs]\r\nNumNews=4\r\n1=N1\r\n2=N2\r\n3=S3\r\n4=N4\r\n"
                       "[N1]\r\nDate=3/9/2026\r\nSubject=First news\r\nStatus=0\r\n"
                       "[N2]\r\nDate=3/8/2026\r\nSubject=Second news\r\nStatus=0\r\n"
                       "[S3]\r\nDate=3/7/2026\r\nSubject=Deleted message\r\nStatus=1\r\n"
                       "[N4]\r\nDate=3/6/2026\r\nSubject=No page\r\nStatus=2\r\n");
        tree.writeFile(newsFile(QStringLiteral("N1.html")), "<p>First page</p>\r\n");
        tree.writeFile(newsFile(QStringLiteral("N2.html")), "<p>Second page</p>\r\n");
    }
    // The window is destroyed before the base teardown, so its closing work runs while the fixture
    // is still set up.
    void TearDown() override {
        window.reset();
        NewsTest::TearDown();
    }

    // Showing the window loads the list and its first page; settling lets that page finish before
    // any check.
    void open() {
        window = std::make_unique<frmNews>();
        window->show();
        settle();
    }
    void settle() { TestHttpServer::spin(20); }
    QTreeWidget* list() const { return window->findChild<QTreeWidget*>(QStringLiteral("lvwNews")); }
    WebView* browser() const { return window->findChild<WebView*>(QStringLiteral("wbsNews")); }
    QProgressBar* progress() const { return window->findChild<QProgressBar*>(QStringLiteral("pbrProgress")); }
    // Column 1 holds the subject, and a bold font marks an unread item. The " (new)" suffix
    // records that, so a whole list compares as one string list.
    QStringList rows() const {
        QStringList result;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            result.append(list()->topLevelItem(i)->text(1) +
                          (list()->topLevelItem(i)->font(1).bold() ? QStringLiteral(" (new)") : QString()));
        return result;
    }
    // Looks the item up by ID in the window's own collection, so it sees states the window has
    // changed but not yet saved.
    int status(const QString& id) const { return window->NewsProcess()->NewsCol().Item(id)->Status(); }
    // Qt emits itemClicked only for mouse clicks, not for setCurrentItem, so the signal is emitted
    // by hand to run the window's selection handling.
    void click(int row) {
        QTreeWidgetItem* item = list()->topLevelItem(row);
        list()->setCurrentItem(item);
        emit list()->itemClicked(item, 0);
        settle();
    }

    std::unique_ptr<frmNews> window;
};

} // namespace

// Opening lists the items with status 0 and 2 in stored order, shows N1's page and marks N1 read;
// N2 stays new and bold.
TEST_F(NewsWindowTest, OpeningListsTheShownItemsAndReadsTheFirst) {
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("News"));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("First news"), QStringLiteral("Second news (new)"),
                                   QStringLiteral("No page")}));
    EXPECT_EQ(list()->topLevelItem(0)->text(0), QStringLiteral("3/9/2026"));
    EXPECT_EQ(browser()->LocationPath(), newsFile(QStringLiteral("N1.html")));
    EXPECT_TRUE(browser()->toPlainText().contains(QStringLiteral("First page")));
    EXPECT_EQ(status(QStringLiteral("N1")), clsNews::StatusRead);
    EXPECT_EQ(status(QStringLiteral("N2")), clsNews::StatusNew);
    EXPECT_FALSE(progress()->isVisible());

    // An item without its page shows the blank page and is still read.
    click(2);
    // N4 has no page file, so about:blank is shown instead.
    EXPECT_EQ(browser()->LocationURL(), QStringLiteral("about:blank"));
    click(1);
    // Showing N2's page marks it read, so its row loses the bold font.
    EXPECT_EQ(browser()->LocationPath(), newsFile(QStringLiteral("N2.html")));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("First news"), QStringLiteral("Second news"),
                                   QStringLiteral("No page")}));
    // Back goes to the page shown before.
    EXPECT_TRUE(window->ToolBarButton(1)->isEnabled());
    // Back returns to the blank page shown before N2.
    window->ToolBarButton(1)->click();
    settle();
    EXPECT_EQ(browser()->LocationURL(), QStringLiteral("about:blank"));

    // Asking for 10 leaves the splitter at 500/15, which is 33 in integer division, not at 10.
    window->MoveSplitter(10);
    EXPECT_EQ(window->SplitterLeft(), 500 / 15);
}

TEST_F(NewsWindowTest, TheSubjectColumnFillsTheListAndShowsItsCaptionWhole) {
    const QByteArray stored = tree.readFile(newsFile(QStringLiteral("News.dat")));
    // A new user has no news yet.
    for (const QByteArray& store : {QByteArray("[IDs]\r\nNumNews=0\r\n"), stored}) {
        tree.writeFile(newsFile(QStringLiteral("News.dat")), store);
        open();
        QTreeWidget* news = list();
        // The subject column is at least as wide as its header needs, and the two columns together
        // are exactly the viewport's width.
        EXPECT_GE(news->columnWidth(1), news->header()->sectionSizeHint(1)) << store.toStdString();
        EXPECT_EQ(news->columnWidth(0) + news->columnWidth(1), news->viewport()->width())
            << store.toStdString();
        // Reset before the next open, so two windows never share the store.
        window.reset();
    }
}

TEST_F(NewsWindowTest, DeleteHidesTheItemAndClosingWritesTheStates) {
    open();
    // The fake message box gives these answers in order, one per question.
    tree.fakeUi.msgBoxAnswers = {UiServices::vbNo, UiServices::vbYes, UiServices::vbYes, UiServices::vbYes};
    // Button 5 deletes the selected item; the first answer, No, keeps all three rows.
    window->ToolBarButton(5)->click();
    EXPECT_EQ(list()->topLevelItemCount(), 3);
    ASSERT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).size(), 1u);
    const auto box = tree.fakeUi.callsOf(QStringLiteral("MsgBox"))[0];
    EXPECT_EQ(box.text, QStringLiteral("Are you sure to Delete?"));
    EXPECT_EQ(box.title, QStringLiteral("News"));
    EXPECT_EQ(box.flags, UiServices::vbYesNo + UiServices::vbInformation);

    // Answered Yes this time: N1 is marked deleted, its row goes, and the pane moves on to N2's
    // page.
    window->ToolBarButton(5)->click();
    settle();
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("Second news"), QStringLiteral("No page")}));
    EXPECT_EQ(status(QStringLiteral("N1")), clsNews::StatusDeleted);
    EXPECT_EQ(browser()->LocationPath(), newsFile(QStringLiteral("N2.html")));

    // Allowed on a row whose page is missing too.
    click(1);
    // Two deletions answered Yes remove N4 and then N2, leaving an empty list and a blank page.
    window->ToolBarButton(5)->click();
    window->ToolBarButton(5)->click();
    settle();
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_EQ(browser()->LocationURL(), QStringLiteral("about:blank"));
    // Nothing selected: no question.
    window->ToolBarButton(5)->click();
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).size(), 4u);

    // Closing through button 6 writes the store. All four IDs, S3 included, are kept with status
    // 1, so deleted items stay in the file with that mark.
    window->ToolBarButton(6)->click();
    const IniFile store(newsFile(QStringLiteral("News.dat")));
    EXPECT_EQ(store.value(QStringLiteral("IDs"), QStringLiteral("NumNews")), QStringLiteral("4"));
    for (const char* id : {"N1", "N2", "S3", "N4"})
        EXPECT_EQ(store.value(QString::fromLatin1(id), QStringLiteral("Status")), QStringLiteral("1")) << id;
}

TEST_F(NewsWindowTest, ReceiveKeepsTheStatesChosenAndListsWhatArrived) {
    // The server lists N1, N2 and N9 but serves an item only for N9.
    serve("100\r\nN1\r\nN2\r\nN9\r\n", {{"N9", newsItem("N9", "3/10/2026", "Fresh", "<p>Fresh page</p>")}});
    open();
    tree.fakeUi.msgBoxAnswers = {UiServices::vbYes};
    click(1);
    window->ToolBarButton(5)->click(); // N2 deleted before the exchange reloads the store
    settle();

    // Button 0 receives news; during the exchange it is disabled while the status text and the
    // progress bar show.
    window->ToolBarButton(0)->click();
    EXPECT_EQ(window->StatusText(), QStringLiteral("Retrieve news ..."));
    EXPECT_TRUE(progress()->isVisible());
    EXPECT_EQ(progress()->maximum(), 2);
    EXPECT_FALSE(window->ToolBarButton(0)->isEnabled());
    // After the reply, N2 stays deleted although the server lists it again, N9 appears as new at
    // the end, and the pane keeps N1's page.
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return list()->topLevelItemCount() == 3; }, 8000));
    settle();
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("First news"), QStringLiteral("No page"),
                                   QStringLiteral("Fresh (new)")}));
    EXPECT_TRUE(window->StatusText().isEmpty());
    EXPECT_FALSE(progress()->isVisible());
    EXPECT_TRUE(window->ToolBarButton(0)->isEnabled());
    EXPECT_EQ(browser()->LocationPath(), newsFile(QStringLiteral("N1.html")));

    // Nothing new: the list stays as it is.
    click(2);
    // With Fresh now read, the repeat receive makes just one request, the ID list, since every
    // listed ID is already known.
    server.clearLog();
    window->ToolBarButton(0)->click();
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return !progress()->isVisible(); }, 8000));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("First news"), QStringLiteral("No page"),
                                   QStringLiteral("Fresh")}));

    // Without a vendor server the window says so and asks nobody.
    g_oPreference->setVendorServerURL(QString());
    server.clearLog();
    window->ToolBarButton(0)->click();
    settle();
    // The message uses the words Vendor server rather than the setting's name, and no request is
    // made.
    EXPECT_TRUE(window->StatusText().contains(QStringLiteral("Vendor server")));
    EXPECT_FALSE(window->StatusText().contains(QStringLiteral("VendorServerURL")));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(NewsWindowTest, FailedOrCutRepliesAreShownAsFailures) {
    // The ID list is refused by the server.
    server.route("/admin/msgapi.asp", Response::withStatus(500, "busy"));
    open();
    window->ToolBarButton(0)->click();
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return window->ToolBarButton(0)->isEnabled(); }, 8000));
    EXPECT_EQ(window->ReceiveText(), QStringLiteral("News could not be received. Please try again later."));
    EXPECT_FALSE(progress()->isVisible());

    // One item arrives whole, one is cut short (as a reply over the size limit is): only the
    // whole one is stored, and the window says that one could not be received.
    TestHttpServer::Response cut = Response::ok(newsItem("N9", "3/10/2026", "Cut", "<p>Cut page</p>"));
    cut.cutAfterBytes = 12;
    // Routes on the query: the N9 item request gets the cut reply, the ID list request gets N8 and
    // N9, and any other item request gets N8's item.
    const auto serviceWithCut = [cut](const TestHttpServer::Request& r) {
        return QString::fromUtf8(r.query).contains(QStringLiteral("&ID=N9"))
                   ? cut
                   : Response::ok(QString::fromUtf8(r.query).startsWith(QStringLiteral("Action=getIDs"))
                                      ? QByteArray("100\r\nN8\r\nN9\r\n")
                                      : newsItem("N8", "3/10/2026", "Whole", "<p>Whole</p>"));
    };
    server.route("/admin/msgapi.asp", serviceWithCut);
    window->ToolBarButton(0)->click();
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return window->ToolBarButton(0)->isEnabled(); }, 8000));
    // Only N9 failed, so the count is 1. N8 is listed as new, while N9 is neither in the
    // collection nor written as a page, which is what leaves it to be asked for again.
    EXPECT_EQ(window->ReceiveText(),
              QStringLiteral("1 news item(s) could not be received; they are asked for again next time."));
    EXPECT_TRUE(rows().contains(QStringLiteral("Whole (new)")));
    EXPECT_FALSE(window->NewsProcess()->NewsCol().Contains(QStringLiteral("N9")));
    EXPECT_FALSE(QFile::exists(newsFile(QStringLiteral("N9.html"))));
}

TEST_F(NewsWindowTest, SubjectToolTipsShowTheTextNotMarkup) {
    // The subject mixes tags, an image that points at a local file, and an ampersand.
    const QString subject = QStringLiteral("<b>Sale</b> <img src=\"file:///etc/hosts\"> & more");
    tree.writeFile(newsFile(QStringLiteral("News.dat")),
                   "[IDs]\r\nNumNews=1\r\n1=N1\r\n[N1]\r\nDate=3/9/2026\r\nSubject=" + subject.toUtf8() +
                       "\r\nStatus=0\r\n");
    open();
    ASSERT_EQ(list()->topLevelItemCount(), 1);
    // The list cell shows the raw text, tags and all.
    EXPECT_EQ(list()->topLevelItem(0)->text(1), subject);
    const QString tip = list()->topLevelItem(0)->toolTip(1);
    // Shown as rich text, the tip reads exactly as the subject: no tag is rendered or loaded.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(tip).toPlainText(), subject);
    EXPECT_FALSE(tip.contains(QStringLiteral("<img")));
}
