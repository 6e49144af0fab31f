/*
 * Drives frmOptimizer end to end against a local HTTP server and temporary folders. The fixture
 * points the globals at the temporary working folder, copies the report template from the source
 * tree and starts the server. Each test then opens the window, types an address, presses the
 * analyse button and waits until the button again reads "&Optimize" and is enabled. The checks
 * cover the status text, the report written under the working folder's Optimizer folder, the page
 * shown in the web view and the messages recorded by the fake UI. They also cover the history
 * saved on close, cancelling, closing during a run, the tools menu hook and each kind of failure.
 */
#include "optimizer/frmOptimizer.h"
#include "optimizer/OptimizerWindows.h"

#include "core/QStringPrinter.h"
#include "core/clsPreference.h"
#include "core/clsRegister.h"
#include "core/modGlobals.h"
#include "corewindows/modCommonUi.h"
#include "platform/storage/IniFile.h"
#include "platform/widgets/WebView.h"
#include "projects/WindowHooks.h"
#include "support/TempTree.h"
#include "support/TestHttpServer.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>

namespace {

using Response = TestHttpServer::Response;

// Template markers that a finished report must no longer contain; the check ignores case, so each
// spelling of a marker is covered.
const char* const kMarkers[] = {"<!--Sytle-->",
                                "[Date]",
                                "[Website]",
                                "<!--General Factors-->",
                                "<!--Internal Factors-->",
                                "<!--Keyword Density Analyzer-->",
                                "[WhyNoIndex Reason]",
                                "<!--WhyNoIndex start",
                                "[generated URL]",
                                "[generated Name]",
                                "[EmailBy]",
                                "[NameBy]",
                                "[URLBy]"};

// The page has a title, a description, two keywords, little text and one link, so its report
// carries a title note and the not-enough-text reason.
QByteArray shopPage(const QByteArray& title) {
    return "<html><head><title>" + title +
           "</title><meta name=\"description\" content=\"Red shoes for kids\">"
           "<meta name=\"keywords\" content=\"shoes, red shoes\"></head><body><h1>Shoes</h1>"
           "<p>Red shoes and blue shoes.</p><a href=\"http://example.com/more.html\">more</a></body></html>";
}

} // namespace

class OptimizerWindowTest : public TempTreeTest {
protected:
    // The startup paths are built before g_sWorkingFolder is redirected. The old value is kept so
    // that TearDown can restore it.
    void SetUp() override {
        modGlobals::BuildStartupPaths();
        m_oldWorking = g_sWorkingFolder;
        g_sWorkingFolder = tree.workingFolder();
        QDir().mkpath(tree.workingFolder());
        g_oPreference = std::make_unique<clsPreference>();
        g_oPreference->setAccessType(1);
        g_oPreference->setTimeOut(QStringLiteral("10"));
        g_oRegister = std::make_unique<clsRegister>();
        QDir().mkpath(tree.programFolder() + QStringLiteral("/templates"));
        // The template comes from the source tree so that every run has one;
        // MissingTemplateStopsTheRun removes it again.
        QFile::copy(QStringLiteral(VT_SOURCE_DIR "/templates/Optimizer.html"),
                    tree.programFolder() + QStringLiteral("/templates/Optimizer.html"));
        ASSERT_TRUE(server.listen());
    }
    void TearDown() override {
        // The QPointer is null if the window has already gone. The short spin lets pending events
        // finish before the globals are released.
        delete window.data();
        TestHttpServer::spin(20);
        modGlobals::ReleaseGlobals();
        g_sWorkingFolder = m_oldWorking;
    }

    void open() {
        window = new frmOptimizer();
        window->show();
    }
    // Looks a child up by object name and records a failure, without stopping, when none is found.
    template <typename T> T* child(const char* name) {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString status() { return child<QLabel>("StatusBar1Panel1")->text(); }
    QPushButton* analyse() { return child<QPushButton>("cmdRenovator"); }
    // Types the address and presses the analyse button; waits (bounded) until the window is idle.
    void analyseAddress(const QString& address) {
        child<QComboBox>("cboSiteURL")->setEditText(address);
        analyse()->click();
        // The caption returns to "&Optimize" and the button is enabled again only when the run has
        // ended; the wait gives up after 10 seconds.
        ASSERT_TRUE(TestHttpServer::waitUntil(
            [&] { return analyse()->text() == QStringLiteral("&Optimize") && analyse()->isEnabled(); },
            10000));
    }
    QString reportPath(const QString& name) const {
        return tree.workingFolder() + QStringLiteral("/Optimizer/") + name;
    }
    QString historyPath() const { return tree.workingFolder() + QStringLiteral("/dmlist.dat"); }
    // Closing the window deletes it later, so deferred deletes are sent by hand until the pointer
    // clears.
    void closeWindow() {
        window->close();
        TestHttpServer::waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // as the program's loop
                return window.isNull();
            },
            2000);
        ASSERT_TRUE(window.isNull());
    }

    TestHttpServer server;
    QPointer<frmOptimizer> window;
    QString m_oldWorking;
};

TEST_F(OptimizerWindowTest, ServedPageIsReportedShownAndRemembered) {
    // Starts with a full history of 30 entries, so adding the analysed address must drop the
    // oldest one.
    QByteArray history = "[Optimizer]\r\n";
    for (int i = 1; i <= 30; ++i)
        history += QByteArray::number(i) + "=old" + QByteArray::number(i) + ".example\r\n";
    tree.writeFile(historyPath(), history);
    server.route("/shop/index.html", Response::ok(shopPage("Shoe shop")));

    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Web Site Optimizer"));
    // On opening, the address box shows the first history entry.
    EXPECT_EQ(child<QComboBox>("cboSiteURL")->currentText(), QStringLiteral("old1.example"));
    const QString address = server.url(QStringLiteral("/shop/index.html"));
    analyseAddress(address);

    EXPECT_EQ(status(), QStringLiteral("Done"));
    // The report is named by ReportFileName from the host, port and path of the address.
    const QString path = reportPath(QStringLiteral("127.0.0.1_%1_shop_index.html.html").arg(server.port()));
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    const QString report = QString::fromUtf8(tree.readFile(path));
    for (const char* marker : kMarkers)
        EXPECT_FALSE(report.contains(QLatin1String(marker), Qt::CaseInsensitive)) << marker;
    EXPECT_TRUE(report.contains(QStringLiteral("<a href=\"") + address + QStringLiteral("\">") + address));
    EXPECT_TRUE(report.contains(QStringLiteral("The title tag is 9 characters, which is fine.")));
    EXPECT_TRUE(report.contains(QStringLiteral("not enough TEXT content")));
    EXPECT_FALSE(child<QProgressBar>("prgProgress")->isVisible());
    ASSERT_TRUE(TestHttpServer::waitUntil(
        [&] { return child<WebView>("webOptimizer")->LocationPath() == path; }, 5000));

    closeWindow();
    // The analysed address is now first and old1 second. old29 has moved to key 30 and old30 is
    // gone, leaving 30 keys.
    const IniFile saved(historyPath());
    EXPECT_EQ(saved.value(QStringLiteral("Optimizer"), QStringLiteral("1")), address);
    EXPECT_EQ(saved.value(QStringLiteral("Optimizer"), QStringLiteral("2")), QStringLiteral("old1.example"));
    EXPECT_EQ(saved.value(QStringLiteral("Optimizer"), QStringLiteral("30")),
              QStringLiteral("old29.example"));
    EXPECT_EQ(saved.keys(QStringLiteral("Optimizer")).size(), 30);
}

TEST_F(OptimizerWindowTest, LocalFileIsReportedAndNotRemembered) {
    const QString file = tree.path(QStringLiteral("site/index.html"));
    tree.writeFile(file, shopPage("Local"));
    open();
    // Browsing only fills the address box; a cancelled dialog leaves it alone.
    QComboBox* source = child<QComboBox>("cboWebSite");
    QPushButton* browse = child<QPushButton>("cmdFileLocation");
    EXPECT_FALSE(browse->isEnabled());
    // Index 1 selects local files and enables the browse button. activated is invoked by hand
    // because setCurrentIndex alone does not emit it.
    source->setCurrentIndex(1);
    QMetaObject::invokeMethod(source, "activated", Q_ARG(int, 1));
    ASSERT_TRUE(browse->isEnabled());
    child<QComboBox>("cboSiteURL")->setEditText(QStringLiteral("typed"));
    // The fake dialog has no answer queued yet, so this browse acts as a cancel.
    browse->click();
    EXPECT_EQ(child<QComboBox>("cboSiteURL")->currentText(), QStringLiteral("typed"));
    tree.fakeUi.fileDialogAnswers.push_back(file);
    browse->click();
    EXPECT_EQ(child<QComboBox>("cboSiteURL")->currentText(), file);
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("FileDialog")).back().fileDialog.filter,
              QStringLiteral(
                  "HTML Files (*.html;*.htm)|*.htm;*.html|Text Files (*.txt)|*.txt|All Files (*.*)|*.*"));
    EXPECT_EQ(status(), QString());

    analyseAddress(file);
    EXPECT_EQ(status(), QStringLiteral("Done"));
    const QString path = reportPath(QStringLiteral("index.html.html"));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(
        QString::fromUtf8(tree.readFile(path)).contains(QStringLiteral(">") + file + QStringLiteral("</a>")));
    ASSERT_TRUE(TestHttpServer::waitUntil(
        [&] { return child<WebView>("webOptimizer")->LocationPath() == path; }, 5000));
    // A local file is read from disk, so the server receives no request.
    EXPECT_EQ(server.requestCount(), 0);

    // A path that names no file is refused without a run.
    tree.fakeUi.clear();
    child<QComboBox>("cboSiteURL")->setEditText(tree.path(QStringLiteral("site/missing.html")));
    analyse()->click();
    EXPECT_EQ(
        tree.fakeUi.messages(),
        QStringList{QStringLiteral("Invalid path or invalid local HTML file, please open a valid HTML file "
                                   "and try again.")});
    closeWindow();
    // Local files are not added to the history, so no history file is written.
    EXPECT_FALSE(QFile::exists(historyPath()));
}

// A 404 reply sets the status to the HTTP code and gives a single message. No report is written
// and the close button is usable again.
TEST_F(OptimizerWindowTest, ErrorPageShowsItsStatusAndWritesNoReport) {
    open();
    analyseAddress(server.url(QStringLiteral("/missing.html")));
    EXPECT_EQ(status(), QStringLiteral("HTTP status 404"));
    ASSERT_EQ(tree.fakeUi.messages().size(), 1);
    EXPECT_TRUE(tree.fakeUi.messages().first().contains(QStringLiteral("404")));
    EXPECT_TRUE(QDir(tree.workingFolder() + QStringLiteral("/Optimizer")).isEmpty());
    EXPECT_TRUE(child<QPushButton>("cmdClose")->isEnabled());
}

TEST_F(OptimizerWindowTest, HostileTitleIsEscapedInTheReport) {
    server.route("/evil.html", Response::ok(shopPage("<script>alert(1)</script>")));
    open();
    analyseAddress(server.url(QStringLiteral("/evil.html")));
    const QString report = QString::fromUtf8(
        tree.readFile(reportPath(QStringLiteral("127.0.0.1_%1_evil.html.html").arg(server.port()))));
    EXPECT_FALSE(report.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    EXPECT_TRUE(report.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
}

TEST_F(OptimizerWindowTest, FetchCanBeCancelledAndRunAgain) {
    // The stalled route never answers, which keeps the run waiting until it is cancelled.
    server.route("/slow.html", Response::stalled());
    server.route("/shop.html", Response::ok(shopPage("Shop")));
    open();
    child<QComboBox>("cboSiteURL")->setEditText(server.url(QStringLiteral("/slow.html")));
    analyse()->click();
    // During a run the analyse button becomes the cancel button and closing is disabled.
    EXPECT_EQ(analyse()->text(), QStringLiteral("&Cancel"));
    EXPECT_FALSE(child<QPushButton>("cmdClose")->isEnabled());
    // Waiting for the request makes sure the fetch has started before it is cancelled.
    ASSERT_TRUE(server.waitForRequests(1, 5000));
    // Enter in the address box acts as the button, whatever its caption.
    QMetaObject::invokeMethod(child<QComboBox>("cboSiteURL")->lineEdit(), "returnPressed");
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return status() == QStringLiteral("Cancel"); }, 5000));
    EXPECT_EQ(analyse()->text(), QStringLiteral("&Optimize"));
    EXPECT_TRUE(child<QPushButton>("cmdClose")->isEnabled());

    // After a cancel, a second run works normally.
    analyseAddress(server.url(QStringLiteral("/shop.html")));
    EXPECT_EQ(status(), QStringLiteral("Done"));
}

TEST_F(OptimizerWindowTest, MissingTemplateStopsTheRun) {
    // Without the template the run stops with a message and writes no report.
    QFile::remove(tree.programFolder() + QStringLiteral("/templates/Optimizer.html"));
    server.route("/shop.html", Response::ok(shopPage("Shop")));
    open();
    analyseAddress(server.url(QStringLiteral("/shop.html")));
    EXPECT_EQ(tree.fakeUi.messages(),
              QStringList{
                  QStringLiteral("Optimizer Report template file is not found. Please re-install the report "
                                 "template file and try again.")});
    EXPECT_TRUE(QDir(tree.workingFolder() + QStringLiteral("/Optimizer")).isEmpty());
}

TEST_F(OptimizerWindowTest, ToolsMenuHookShowsOneWindowAndExitUnloadsIt) {
    // The global hooks are saved and cleared, so that only the optimizer's hooks are installed and
    // the old ones can be restored at the end.
    WindowHooks saved = windowHooks();
    windowHooks() = WindowHooks{};
    installOptimizerWindows();
    windowHooks().ShowOptimizer(nullptr);
    frmOptimizer* first = optimizerWindow();
    ASSERT_NE(first, nullptr);
    // A second call to the hook shows the same window instead of opening another.
    windowHooks().ShowOptimizer(nullptr);
    EXPECT_EQ(optimizerWindow(), first);
    EXPECT_TRUE(first->isVisible());
    // Running the unload hooks hides the window and clears optimizerWindow().
    for (const auto& unload : windowHooks().UnloadWindows)
        unload();
    EXPECT_EQ(optimizerWindow(), nullptr);
    EXPECT_FALSE(first->isVisible());
    modCommon::DeleteReleasedObjects(); // as once the program's event loop has ended
    windowHooks() = saved;
}

TEST_F(OptimizerWindowTest, ClosedDuringARunTheWindowGoesWhenTheRunEnds) {
    QWidget mainWindow;
    // The run clears the main window's status label, found by this name, when it ends.
    auto* mainStatus = new QLabel(QStringLiteral("Looking up"), &mainWindow);
    mainStatus->setObjectName(QStringLiteral("stbStatusPanel1"));
    const QString file = tree.path(QStringLiteral("site/page.htm"));
    tree.writeFile(file, shopPage("Local"));
    window = new frmOptimizer(&mainWindow);
    window->show();
    child<QComboBox>("cboSiteURL")->setEditText(file);
    // The run yields to the event loop between its steps; the close box is used meanwhile.
    QTimer::singleShot(0, window.data(), [this] { window->close(); });
    analyse()->click();
    EXPECT_TRUE(QFile::exists(reportPath(QStringLiteral("page.htm.html"))));
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return window.isNull(); }, 2000));
    EXPECT_EQ(mainStatus->text(), QString());
}

TEST_F(OptimizerWindowTest, ReportThatCannotBeWrittenEndsTheRunWithItsMessage) {
    // A file at the path of the Optimizer folder makes writing the report fail.
    tree.writeFile(tree.workingFolder() + QStringLiteral("/Optimizer"), "a file where the folder should be");
    const QString file = tree.path(QStringLiteral("site/index.html"));
    tree.writeFile(file, shopPage("Local"));
    open();
    analyseAddress(file);
    ASSERT_EQ(tree.fakeUi.messages().size(), 1);
    // The failure is shown with a module heading and an "Optimizer Error" title, and it is also
    // written to the error log.
    EXPECT_TRUE(tree.fakeUi.messages().first().startsWith(QStringLiteral("Module: Optimizer\r\n")));
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).front().title, QStringLiteral("Optimizer Error"));
    EXPECT_TRUE(tree.errorLog().contains("Module: Optimizer"));
    EXPECT_NE(status(), QStringLiteral("Done"));
    EXPECT_FALSE(child<QProgressBar>("prgProgress")->isVisible());
}

TEST_F(OptimizerWindowTest, RefusedConnectionIsReportedAsSuchAndClearsTheStatus) {
    // A port that nobody listens on.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    open();
    analyseAddress(QStringLiteral("http://127.0.0.1:%1/page.html").arg(port));
    ASSERT_EQ(tree.fakeUi.messages().size(), 1);
    const QString message = tree.fakeUi.messages().first();
    // The message names the address and gives the cause in brackets, not the no-document text.
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("Could not get the page http://127.0.0.1:%1/page.html (").arg(port)))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("No document is found")));
    EXPECT_EQ(status(), QString());
    EXPECT_TRUE(child<QPushButton>("cmdClose")->isEnabled());
    // A failed fetch creates no Optimizer folder at all.
    EXPECT_FALSE(QDir(tree.workingFolder() + QStringLiteral("/Optimizer")).exists());
}

TEST_F(OptimizerWindowTest, ReplyCutShortIsAFailureNotAPage) {
    // What a reply beyond the size limit looks like to the window: a body that ends early.
    Response cut = Response::ok(shopPage("Shop") + QByteArray(4000, ' '));
    // The reply stops after 300 bytes of a much longer body, and this must count as a failed
    // fetch.
    cut.cutAfterBytes = 300;
    server.route("/cut.html", cut);
    open();
    analyseAddress(server.url(QStringLiteral("/cut.html")));
    ASSERT_EQ(tree.fakeUi.messages().size(), 1);
    EXPECT_TRUE(tree.fakeUi.messages().first().startsWith(QStringLiteral("Could not get the page ")));
    EXPECT_EQ(status(), QString());
    EXPECT_FALSE(QDir(tree.workingFolder() + QStringLiteral("/Optimizer")).exists());
}

TEST_F(OptimizerWindowTest, LargePageWithThousandsOfKeywordsKeepsTheWindowResponsive) {
    // 1,500 keywords: the report holds 3,000 density rows.
    QStringList keywords;
    for (int i = 0; i < 1500; ++i)
        keywords.append(QStringLiteral("keyword%1").arg(i));
    QByteArray body;
    for (int i = 0; body.size() < 700000; ++i)
        body += "keyword" + QByteArray::number(i % 7000) + " filler text of the page ";
    const QString file = tree.path(QStringLiteral("site/big.html"));
    tree.writeFile(file, "<html><head><title>Big</title><meta name=\"keywords\" content=\"" +
                             keywords.join(QLatin1Char(',')).toUtf8() + "\"></head><body>" + body +
                             "</body></html>");
    open();
    // The event loop keeps turning while the page is read and rated (before the report exists).
    int turnsWhileRating = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!QFile::exists(reportPath(QStringLiteral("big.html.html"))))
            ++turnsWhileRating;
    });
    ticker.start();
    analyseAddress(file);
    ticker.stop();
    EXPECT_TRUE(QFile::exists(reportPath(QStringLiteral("big.html.html"))));
    EXPECT_EQ(status(), QStringLiteral("Done"));
    // At least one turn must fall before the report is written.
    EXPECT_GT(turnsWhileRating, 0);
}
