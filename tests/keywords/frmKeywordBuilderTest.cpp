/*
 * Drives the keyword builder window end to end against local HTTP servers and a fake UI.
 * KeywordWindowTest sets the global paths, preferences and register, copies the country and
 * language lists, starts a plain test server, and writes an engine data file whose Google engine
 * searches that server. Each test opens a frmKeywordBuilder, sets a term, presses Get or a toolbar
 * button, and waits on Busy(). It then checks the relevant-keyword list, the status panel, the
 * term files under the project's KWBuilder folder and the requests the server saw.
 * KeywordServiceWindowTest adds a TLS server that answers on the keyword service path, with its
 * host and credentials in the preferences, to check the advanced tab's SOAP request, reply rows,
 * unit counter and refusals.
 */
#include "keywords/frmKeywordBuilder.h"
#include "keywords/KeywordBuilderFiles.h"
#include "keywords/KeywordWindows.h"

#include "core/clsPreference.h"
#include "core/clsRegister.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "corewindows/modCommonUi.h"
#include "platform/net/HttpControl.h"
#include "platform/storage/RegistryStore.h"
#include "projectdialogs/frmProject.h"
#include "projects/WindowHooks.h"
#include "support/ListFieldNames.h"
#include "support/TempTree.h"
#include "support/TestHttpServer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using Response = TestHttpServer::Response;

// Used both as the project's ID and inside the expected KWBuilder folder paths.
const QString kProjectID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

// Returns column 0 of every top-level row, in list order.
QStringList itemTexts(const QTreeWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts.append(list->topLevelItem(i)->text(0));
    return texts;
}

// Pages answer in any order, and the spelling met first is kept: compared without case.
QStringList sorted(QStringList list) {
    for (QString& text : list)
        text = text.toLower();
    list.sort();
    return list;
}

// Wraps head markup in a minimal HTML page; the tests put their meta tags there.
QByteArray page(const QByteArray& head) {
    return "<html><head><title>t</title>" + head + "</head><body>body</body></html>";
}

} // namespace

class KeywordWindowTest : public TempTreeTest {
protected:
    // The startup paths are built first, and then the working folder is pointed at the temporary
    // tree. The old value is restored in TearDown.
    void SetUp() override {
        modGlobals::BuildStartupPaths();
        m_oldWorking = g_sWorkingFolder;
        g_sWorkingFolder = tree.workingFolder();
        g_oPreference = std::make_unique<clsPreference>();
        // Access type 1 sends requests directly. The proxy test switches to type 2.
        g_oPreference->setAccessType(1);
        g_oPreference->setTimeOut(QStringLiteral("10"));
        g_oPreference->setTimeDelay(QStringLiteral("0"));
        g_oPreference->setConnectionsRanking(3);
        g_oRegister = std::make_unique<clsRegister>();
        g_oRegister->GetSettings();
        for (const char* name : {"CountryNCodeGoogle.rpt", "LanguageNCode.rpt"})
            QFile::copy(QStringLiteral(VT_SOURCE_DIR "/data/") + QString::fromLatin1(name),
                        tree.programFolder() + QLatin1Char('/') + QString::fromLatin1(name));
        // The server must be listening before writeEngineData, because that function writes the
        // server's URL into the file.
        ASSERT_TRUE(server.listen());
        writeEngineData();
        project = std::make_shared<clsProject>();
        project->setName(QStringLiteral("Shoe shop"));
        project->setID(kProjectID);
    }
    void TearDown() override {
        // The window is destroyed first, while the globals it may still use exist. The short spin
        // then lets transports released late be deleted before ReleaseGlobals.
        window.reset();
        TestHttpServer::spin(50); // transports released later go now
        modGlobals::ReleaseGlobals();
        g_sWorkingFolder = m_oldWorking;
    }

    void writeEngineData() {
        // The [KeywordBuilder] section lists three engines, but only [Google] is defined. The
        // query parts give searches such as "?q=red+shoes&num=10". Results are read from each <li>
        // between <ol> and </ol>, taking the href value.
        const QByteArray text =
            "[KeywordBuilder]\r\n1=Google\r\n2=Google(de)\r\n3=Engine(jp)\r\n"
            "[Google]\r\nEngineURL=" +
            server.url(QStringLiteral("/search")).toUtf8() +
            "\r\nQueryKeyword1=?q=\r\nQueryKeyword2=&num=10\r\nSubmitMethod=GET\r\n"
            "ResultStartString=<ol>\r\nResultEndString=</ol>\r\n"
            "Sectionstart=<li>\r\nSectionEnd=</li>\r\nbeginURL=<a href=\"\r\nendURL=\"\r\n";
        tree.writeFile(g_sEngineDataFile, text);
    }

    // Answers /search with one ordered list whose items link to the given paths on the same
    // server, matching the markers written by writeEngineData.
    void serveSearchPage(const QStringList& paths) {
        QByteArray html = "<html><body><ol>";
        for (const QString& path : paths)
            html += "<li><a href=\"" + server.url(path).toUtf8() + "\">r</a></li>";
        html += "</ol></body></html>";
        server.route("/search", Response::ok(html));
    }

    void open() {
        // Each call makes a new window and destroys the earlier one through the unique_ptr.
        window = std::make_unique<frmKeywordBuilder>();
        window->setProject(project);
        window->Prepare();
        window->show();
    }

    // Looks a widget up by object name. A missing one records a failure and returns null.
    template <typename T> T* child(const char* name) {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QComboBox* term() { return child<QComboBox>("cboKeyword"); }
    QTreeWidget* relevant() { return child<QTreeWidget>("lvwKeywords"); }
    // Buttons are found by number: in the tests below, 1 starts a search like Get, 2 stops a
    // running one, and 4 adds the chosen rows to the project.
    QToolButton* toolButton(int index) {
        return child<QToolButton>(QStringLiteral("ToolBarButton%1").arg(index).toLatin1().constData());
    }
    QString status() { return child<QLabel>("stbStatusPanel1")->text(); }
    // Polls Busy() while events run, up to the timeout. False means the search did not finish in
    // time.
    bool waitIdle(int timeoutMs = 8000) {
        return TestHttpServer::waitUntil([&] { return !window->Busy(); }, timeoutMs);
    }
    // Path of the stored rows for one term and engine label under the project's KWBuilder folder.
    QString termFile(const QString& termText, const QString& label = QStringLiteral("English")) {
        return kwfiles::TermFilePath(tree.workingFolder() + QStringLiteral("/Projects/") + kProjectID +
                                         QStringLiteral("/KWBuilder/"),
                                     label, termText);
    }
    // The rows kept for the term "shoes", shown in the list of relevant keywords.
    void showShoesRows(std::initializer_list<const char*> keywords) {
        KWBuilderRows rows;
        for (const char* keyword : keywords) {
            auto row = std::make_shared<clsKWBuilder>();
            row->setKeyword(QString::fromLatin1(keyword));
            rows.Add(row, row->Keyword());
        }
        // Writes the rows as the stored file for "shoes", then makes the window load them by
        // finishing an edit of the term box.
        ASSERT_TRUE(kwfiles::WriteTermFile(termFile(QStringLiteral("shoes")), rows));
        term()->setEditText(QStringLiteral("shoes"));
        emit term()->lineEdit()->editingFinished();
    }
    QString log() const { return QString::fromUtf8(tree.errorLog()); }

    TestHttpServer server;
    ProjectPtr project;
    std::unique_ptr<frmKeywordBuilder> window;

private:
    QString m_oldWorking;
};

TEST_F(KeywordWindowTest, PreparedWindowShowsLabelsFiltersAndTheProject) {
    open();
    auto* engine = child<QComboBox>("cboEngine");
    // The three engines from writeEngineData's list appear in its order, by their labels.
    ASSERT_EQ(engine->count(), 3);
    EXPECT_EQ(engine->itemText(0), QStringLiteral("English"));
    EXPECT_EQ(engine->itemText(1), QStringLiteral("German"));
    EXPECT_EQ(engine->itemText(2), QStringLiteral("jp"));
    EXPECT_EQ(child<QComboBox>("cboFilter")->currentText(), QStringLiteral("Broad match"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Keyword Builder - Shoe shop"));
    EXPECT_EQ(child<QLabel>("lblWebSite")->text(), QStringLiteral("Shoe shop"));
    EXPECT_TRUE(QFileInfo(window->WorkFolder()).isDir());
    EXPECT_TRUE(window->WorkFolder().endsWith(kProjectID + QStringLiteral("/KWBuilder/")));
    // Toolbar buttons 2 and 4 start disabled.
    EXPECT_FALSE(toolButton(2)->isEnabled());
    EXPECT_FALSE(toolButton(4)->isEnabled());
    auto* countries = child<QListWidget>("lstCountry");
    auto* languages = child<QListWidget>("lstLanguage");
    ASSERT_GT(countries->count(), 10);
    // Only United States and English start ticked, one in each list.
    int ticked = 0;
    for (int i = 0; i < countries->count(); ++i)
        if (countries->item(i)->checkState() == Qt::Checked) {
            ++ticked;
            EXPECT_EQ(countries->item(i)->text(), QStringLiteral("United States"));
        }
    for (int i = 0; i < languages->count(); ++i)
        if (languages->item(i)->checkState() == Qt::Checked) {
            ++ticked;
            EXPECT_EQ(languages->item(i)->text(), QStringLiteral("English"));
        }
    EXPECT_EQ(ticked, 2);
    // The advanced list's delete button stays off while that list is empty.
    EXPECT_FALSE(child<QPushButton>("cmdDelete")->isEnabled());

    // A project not saved yet works in the working folder and loads nothing.
    project = std::make_shared<clsProject>();
    // Prepare runs again on the same window, this time with an unsaved project.
    window->setProject(project);
    window->Prepare();
    EXPECT_EQ(window->WorkFolder(), tree.workingFolder() + QStringLiteral("/KWBuilder/"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Keyword Builder - New project"));
    EXPECT_EQ(term()->count(), 0);
}

TEST_F(KeywordWindowTest, WithoutBuilderEnginesGetSaysWhyAndLogsItOnce) {
    // The engine data has no [KeywordBuilder] section, so no engine can be listed.
    tree.writeFile(g_sEngineDataFile,
                   "[Markets]\r\n1=US/Global\r\n[Google]\r\nEngineURL=http://x.invalid\r\n");
    open();
    EXPECT_EQ(child<QComboBox>("cboEngine")->count(), 0);
    term()->setEditText(QStringLiteral("shoes"));
    // Both ways of starting a search give the same reason. Neither falls back to the plain "select
    // a Search Engine" prompt.
    toolButton(1)->click();
    child<QPushButton>("cmdGet")->click();
    const QStringList shown = tree.fakeUi.messages();
    ASSERT_EQ(shown.size(), 2);
    for (const QString& text : shown) {
        EXPECT_TRUE(text.startsWith(QStringLiteral("The engine data file lists no keyword-builder engines")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Please select a Search Engine.")));
    }
    // The reason appears in the log only once, although it was shown twice.
    EXPECT_EQ(log().count(QStringLiteral("lists no keyword-builder engines")), 1);
    EXPECT_FALSE(window->Busy());
    EXPECT_TRUE(toolButton(1)->isEnabled());
    EXPECT_TRUE(child<QPushButton>("cmdGet")->isEnabled());
    // Neither attempt reached the server, and both buttons stay usable.
    EXPECT_EQ(server.requestCount(), 0);
}

// An engine data update brings the builder's engines: the window beside the main window lists them
// when it is opened again, and one left open reads them when Get is pressed.
TEST_F(KeywordWindowTest, AnEngineDataUpdateBringsTheLanguagesWithoutARestart) {
    const QByteArray withoutBuilder =
        "[Markets]\r\n1=US/Global\r\n[Google]\r\nEngineURL=http://x.invalid\r\n";
    serveSearchPage({});
    installKeywordWindows();
    // Opens the builder through the window hook and returns the visible builder window, or null if
    // there is none.
    auto shown = [&] {
        windowHooks().ShowKeywordBuilder(nullptr, project, false, [] {});
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* builder = qobject_cast<frmKeywordBuilder*>(widget); builder && builder->isVisible())
                return builder;
        return static_cast<frmKeywordBuilder*>(nullptr);
    };
    auto languages = [](frmKeywordBuilder* builder) {
        QStringList labels;
        auto* list = builder->findChild<QComboBox*>(QStringLiteral("cboEngine"));
        for (int i = 0; i < list->count(); ++i)
            labels.append(list->itemText(i));
        return labels;
    };
    const QStringList expected{QStringLiteral("English"), QStringLiteral("German"), QStringLiteral("jp")};

    // In the first pass the window is closed and opened again after the update. In the second it
    // stays open, so it must read the new file when Get is pressed.
    for (const bool reopened : {true, false}) {
        SCOPED_TRACE(reopened ? "opened again" : "left open");
        tree.writeFile(g_sEngineDataFile, withoutBuilder);
        frmKeywordBuilder* builder = shown();
        ASSERT_NE(builder, nullptr);
        ASSERT_TRUE(languages(builder).isEmpty());
        if (reopened)
            builder->close();
        writeEngineData(); // the update replaces the file
        if (reopened) {
            builder = shown();
            ASSERT_NE(builder, nullptr);
            EXPECT_EQ(languages(builder), expected);
        }
        // Messages from earlier steps are dropped, so only messages from Get are checked.
        tree.fakeUi.calls.clear();
        builder->findChild<QComboBox*>(QStringLiteral("cboKeyword"))->setEditText(QStringLiteral("shoes"));
        builder->findChild<QPushButton*>(QStringLiteral("cmdGet"))->click();
        EXPECT_TRUE(tree.fakeUi.messages().isEmpty())
            << tree.fakeUi.messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(languages(builder), expected);
        EXPECT_TRUE(TestHttpServer::waitUntil([&] { return !builder->Busy(); }, 8000));
        // The server's count adds up over both passes: one search after the first pass and two
        // after the second.
        EXPECT_EQ(server.requestsTo("/search").size(), reopened ? 1u : 2u);
        builder->close();
    }
    // Unloads the hook's windows and resets the hooks so later tests start clean.
    for (const auto& unload : windowHooks().UnloadWindows)
        unload();
    modCommon::DeleteReleasedObjects();
    windowHooks() = WindowHooks();
}

// At the size the window opens with, the advanced tab's captions and lists do not overlap.
TEST_F(KeywordWindowTest, TheAdvancedTabFitsTheWindowsFirstSize) {
    open();
    // Tab 1 is the advanced tab. processEvents lets its layout settle before the geometries are
    // read.
    child<QTabWidget>("SmartTab1")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const char* column[] = {"Label3", "lstCountry", "lblLang", "lstLanguage"};
    // Each of the four widgets in the column ends at or above the top of the next one.
    for (int i = 0; i + 1 < 4; ++i)
        EXPECT_LE(child<QWidget>(column[i])->geometry().bottom(),
                  child<QWidget>(column[i + 1])->geometry().top())
            << column[i];
    auto* target = child<QWidget>("Frame2");
    EXPECT_GE(target->height(), target->minimumSizeHint().height());
    EXPECT_GE(child<QWidget>("txtKeyword")->height(), 40);
}

TEST_F(KeywordWindowTest, GetGathersMetaKeywordsOfTheResultPages) {
    // p1 gives two keywords. p2 is a 404 whose meta is not read. p3 has no keywords meta. p4
    // repeats "red shoes" in capitals and has a Latin-1 é. p5 uses capital tag names and ';' as
    // its separator.
    server.route("/p1", Response::ok(page("<meta name=\"keywords\" content=\"red shoes, Blue Shoes\">")));
    server.route("/p2", Response::withStatus(404, page("<meta name=\"keywords\" content=\"missing\">")));
    server.route("/p3", Response::ok(page("<meta name=\"description\" content=\"no keywords\">")));
    server.route("/p4", Response::ok(page("<meta name=\"keywords\" content=\"caf\xe9 shoes, RED SHOES\">")));
    server.route("/p5", Response::ok(page("<META NAME=\"KEYWORDS\" CONTENT=\"boots;cheap\">")));
    // p1 is listed twice to show that each page is fetched only once.
    serveSearchPage({QStringLiteral("/p1"), QStringLiteral("/p2"), QStringLiteral("/p1"),
                     QStringLiteral("/p3"), QStringLiteral("/p4"), QStringLiteral("/p5")});
    open();
    term()->setEditText(QStringLiteral("red shoes"));
    child<QPushButton>("cmdGet")->click();
    // The search runs without blocking the click. Right after it the window is busy, Get is off
    // and Stop is on.
    EXPECT_TRUE(window->Busy());
    EXPECT_FALSE(child<QPushButton>("cmdGet")->isEnabled());
    EXPECT_TRUE(toolButton(2)->isEnabled());
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(status(), QStringLiteral("Done."));
    // Five keywords remain: "RED SHOES" folds into "red shoes", and the Latin-1 byte is read as é.
    const QStringList expected{QStringLiteral("red shoes"), QStringLiteral("Blue Shoes"),
                               QStringLiteral("caf\u00e9 shoes"), QStringLiteral("boots"),
                               QStringLiteral("cheap")};
    EXPECT_EQ(sorted(itemTexts(relevant())), sorted(expected));
    EXPECT_TRUE(child<QPushButton>("cmdGet")->isEnabled());
    EXPECT_FALSE(child<QProgressBar>("pbrSearch")->isVisible());

    const auto searches = server.requestsTo("/search");
    ASSERT_EQ(searches.size(), 1);
    // The query is "?q=" plus the term with '+' for each space, then "&num=10", both from
    // writeEngineData.
    EXPECT_EQ(searches[0].query, "q=red+shoes&num=10");
    EXPECT_EQ(server.requestsTo("/p1").size(), 1); // listed twice, fetched once
    EXPECT_LE(server.maxInFlight(), 3);

    // The term is stored with its rows; a new window shows them again.
    EXPECT_EQ(term()->count(), 1);
    EXPECT_EQ(kwfiles::ReadSearchTerms(window->WorkFolder()), QStringList{QStringLiteral("red shoes")});
    const KWBuilderRows stored = kwfiles::ReadTermFile(termFile(QStringLiteral("red shoes")));
    EXPECT_EQ(stored.Count(), 5);
    // Rows gathered from pages are stored with a KEI of -1.
    EXPECT_EQ(stored.Item(QStringLiteral("cheap"))->KEI(), -1);
    // A new window selects the stored term again and shows its rows.
    open();
    EXPECT_EQ(term()->currentText(), QStringLiteral("red shoes"));
    EXPECT_EQ(sorted(itemTexts(relevant())), sorted(expected));

    // The filter works on the stored rows.
    auto* filter = child<QComboBox>("cboFilter");
    // Filter index 0 keeps only the row equal to the term "red shoes".
    filter->setCurrentIndex(0);
    emit filter->activated(0);
    EXPECT_EQ(sorted(itemTexts(relevant())), QStringList{QStringLiteral("red shoes")});
    // With index 1 and the term changed to "shoes", every row holding "shoes" in any case stays;
    // "boots" and "cheap" drop out.
    filter->setCurrentIndex(1);
    term()->setEditText(QStringLiteral("shoes"));
    emit filter->activated(1);
    EXPECT_EQ(sorted(itemTexts(relevant())),
              sorted({QStringLiteral("red shoes"), QStringLiteral("Blue Shoes"),
                      QStringLiteral("caf\u00e9 shoes")}));
}

TEST_F(KeywordWindowTest, FailuresEndTheSearchAndKeepTheEarlierRows) {
    open();
    // An earlier stored result for "boots". Its bytes are kept to show that no failure rewrites
    // the file.
    const QString file = termFile(QStringLiteral("boots"));
    KWBuilderRows earlier;
    auto row = std::make_shared<clsKWBuilder>();
    row->setKeyword(QStringLiteral("old boots"));
    earlier.Add(row, row->Keyword());
    ASSERT_TRUE(kwfiles::WriteTermFile(file, earlier));
    const QByteArray before = tree.readFile(file);

    // A server error, a page without the result markers and a forbidden page each end the search.
    // Only the forbidden page puts its heading into the status text.
    const struct {
        Response search;
        const char* status;
    } cases[] = {
        {Response::withStatus(500, "down"), "Failed to retrieving relevant keyword from the search engine."},
        {Response::ok("<html>no results here</html>"),
         "Failed to retrieving relevant keyword from the search engine."},
        {Response::ok("<html><h1>403 Forbidden</h1>" + QByteArray(2000, 'x') + "</html>"),
         "Keyword look up failed: 403 Forbidden"}};
    for (const auto& c : cases) {
        server.route("/search", c.search);
        term()->setEditText(QStringLiteral("boots"));
        // Toolbar button 1 starts the search for the term in the box.
        toolButton(1)->click();
        ASSERT_TRUE(waitIdle()) << c.status;
        EXPECT_EQ(status(), QString::fromLatin1(c.status));
        EXPECT_EQ(itemTexts(relevant()), QStringList{QStringLiteral("old boots")});
        EXPECT_EQ(tree.readFile(file), before);
        EXPECT_TRUE(toolButton(1)->isEnabled());
    }
    // Pages that give no keyword leave the rows too.
    server.route("/p", Response::withStatus(404, "gone"));
    serveSearchPage({QStringLiteral("/p")});
    toolButton(1)->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(status(), QStringLiteral("Failed to retrieving relevant keyword from the search engine."));
    EXPECT_EQ(tree.readFile(file), before);
    // The forbidden page is logged in part only.
    const int at = log().indexOf(QStringLiteral("frmkeywordBuilder_httpGoogle_Error: "));
    ASSERT_GE(at, 0);
    EXPECT_LT(log().indexOf(QStringLiteral("\r\n"), at) - at, 400);

    // Without a term nothing starts and Get stays usable.
    term()->setEditText(QString());
    toolButton(1)->click();
    // Get with no term shows a message and never becomes busy.
    EXPECT_FALSE(window->Busy());
    EXPECT_EQ(tree.fakeUi.messages().value(0), QStringLiteral("Please enter a Keyword."));
    EXPECT_TRUE(child<QPushButton>("cmdGet")->isEnabled());
}

// A language whose engine the engine data file does not define sends nothing: the term alone
// would otherwise be asked for as a host name. Every request the window sends reaches the proxy.
TEST_F(KeywordWindowTest, ALanguageWithoutAnEngineDefinitionSendsNothing) {
    // Access type 2 sends every request through the proxy at the test server's address, so any
    // request the window made would be counted there.
    g_oPreference->setAccessType(2);
    g_oPreference->setProxy(QStringLiteral("127.0.0.1"));
    g_oPreference->setPort(QString::number(server.port()));
    serveSearchPage({});
    open();
    auto* engine = child<QComboBox>("cboEngine");
    const struct {
        const char* label;
        const char* status;
    } cases[] = {
        // Listed, but the file has no section for it.
        {"German",
         "No search engine definition for \"German\" (engine \"Google(de)\"): nothing was searched."},
        // A label that names no engine section.
        {"jp", "No search engine definition for \"jp\": nothing was searched."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // activated is emitted by hand, because setCurrentIndex alone does not emit it.
        engine->setCurrentIndex(engine->findText(QString::fromLatin1(c.label)));
        emit engine->activated(engine->currentIndex());
        term()->setEditText(QStringLiteral("shoes"));
        child<QPushButton>("cmdGet")->click();
        // The refusal comes before anything starts: the window is never busy, the status says why,
        // Get and button 1 stay usable, Stop stays off, and the progress bar stays hidden.
        EXPECT_FALSE(window->Busy());
        EXPECT_EQ(status(), QString::fromLatin1(c.status));
        EXPECT_TRUE(child<QPushButton>("cmdGet")->isEnabled());
        EXPECT_TRUE(toolButton(1)->isEnabled());
        EXPECT_FALSE(toolButton(2)->isEnabled());
        EXPECT_FALSE(child<QProgressBar>("pbrSearch")->isVisible());
    }
    // A defined engine still searches, through the same proxy; that search is the only request.
    engine->setCurrentIndex(0);
    emit engine->activated(0);
    term()->setEditText(QStringLiteral("shoes"));
    toolButton(1)->click();
    ASSERT_TRUE(waitIdle());
    // The only request is the English search, and it came through the proxy. Neither refused label
    // sent anything.
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(server.requests()[0].proxied);
    EXPECT_EQ(server.requests()[0].path, QByteArray("/search"));
}

TEST_F(KeywordWindowTest, StopDuringThePagesKeepsTheEarlierRows) {
    open();
    const QString file = termFile(QStringLiteral("boots"));
    KWBuilderRows earlier;
    auto row = std::make_shared<clsKWBuilder>();
    row->setKeyword(QStringLiteral("old boots"));
    earlier.Add(row, row->Keyword());
    ASSERT_TRUE(kwfiles::WriteTermFile(file, earlier));
    // The term is added to the box as a list entry and selected.
    term()->addItem(QStringLiteral("boots"));
    term()->setCurrentIndex(0);
    server.route("/fast", Response::ok(page("<meta name=\"keywords\" content=\"new boots\">")));
    // Two stalled pages keep the search running after /fast has answered.
    server.route("/slow", Response::stalled());
    serveSearchPage({QStringLiteral("/fast"), QStringLiteral("/slow"), QStringLiteral("/slow2")});
    server.route("/slow2", Response::stalled());
    toolButton(1)->click();
    // Four requests are expected: the search and the three pages.
    ASSERT_TRUE(server.waitForRequests(4));
    ASSERT_TRUE(window->Busy());
    // Stop is pressed while two pages stall. "new boots" from /fast is not kept: the list and the
    // term file keep the one earlier row, and the log records the cancel.
    toolButton(2)->click();
    ASSERT_TRUE(waitIdle(4000));
    EXPECT_EQ(itemTexts(relevant()), QStringList{QStringLiteral("old boots")});
    EXPECT_EQ(kwfiles::ReadTermFile(file).Count(), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("frmkeywordBuilder_frmHTTPGoogle_Cancelled at ")));
    EXPECT_TRUE(child<QPushButton>("cmdGet")->isEnabled());
}

TEST_F(KeywordWindowTest, AddingChosenKeywordsUpdatesTheProjectsKeywordFile) {
    // The project starts with "shoes" saved in its keyword file.
    auto kept = std::make_shared<clsKeyword>();
    kept->setKeyword(QStringLiteral("shoes"));
    project->Keywords()->Add(kept, kept->Keyword());
    ASSERT_TRUE(project->SaveKeywords());
    open();
    // The fourth keyword contains the "#|#" that separates fields in Keywords.dat lines. The
    // project cannot store it.
    showShoesRows({"red shoes", "Shoes", "blue shoes", "odd #|# one"});
    ASSERT_EQ(relevant()->topLevelItemCount(), 4);

    // The main window saved a keyword meanwhile: it is kept.
    const QString keywordFile = project->GetPath() + QStringLiteral("/Keywords.dat");
    tree.writeFile(keywordFile, "shoes#|#1\r\nboots#|#0\r\n");
    int refreshed = 0;
    window->setRefreshCallback([&] { ++refreshed; });
    // Selects "red shoes", "Shoes" and "odd #|# one", leaving "blue shoes" unselected.
    for (int i : {0, 1, 3})
        relevant()->topLevelItem(i)->setSelected(true);
    // The two accepted rows leave the list and the term file, ReturnKeywords returns them, and the
    // refresh callback runs once. The refused row stays in the list.
    toolButton(4)->click();
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(itemTexts(relevant()),
              (QStringList{QStringLiteral("blue shoes"), QStringLiteral("odd #|# one")}));
    EXPECT_EQ(window->ReturnKeywords(), (QStringList{QStringLiteral("red shoes"), QStringLiteral("Shoes")}));
    // The keyword kept back is named with what is wrong with it.
    EXPECT_EQ(tree.fakeUi.messages(), QStringList{modCommon::RefusedKeywordsMessage({"odd #|# one"})});
    const QString saved = QString::fromUtf8(tree.readFile(keywordFile));
    // The file on disk is the base, so the line saved meanwhile comes before the new "red
    // shoes#|#1".
    EXPECT_TRUE(saved.startsWith(QStringLiteral("shoes#|#1\r\nboots#|#0\r\nred shoes#|#1\r\n")))
        << saved.toStdString();
    EXPECT_FALSE(saved.contains(QStringLiteral("odd")));
    EXPECT_EQ(kwfiles::ReadTermFile(termFile(QStringLiteral("shoes"))).Count(), 2);

    // Removing rows asks first.
    relevant()->clearSelection();
    relevant()->topLevelItem(0)->setSelected(true);
    // The yes answer to the confirmation is queued before the delete.
    tree.fakeUi.msgBoxAnswers.push_back(UiServices::vbYes);
    child<QAction>("mnuDeleteItem2")->trigger();
    EXPECT_EQ(itemTexts(relevant()), QStringList{QStringLiteral("odd #|# one")});
    EXPECT_EQ(kwfiles::ReadTermFile(termFile(QStringLiteral("shoes"))).Count(), 1);

    // Deleting the term removes its file.
    term()->addItem(QStringLiteral("shoes"));
    term()->setCurrentIndex(term()->count() - 1);
    emit term()->activated(term()->count() - 1);
    child<QAction>("mnuDeleteItem1")->trigger();
    EXPECT_FALSE(QFile::exists(termFile(QStringLiteral("shoes"))));
    EXPECT_EQ(term()->count(), 0);
}

TEST_F(KeywordWindowTest, KeywordsTheProjectCannotSaveStayInTheListAndTheUserIsTold) {
    ASSERT_TRUE(project->SaveKeywords());
    open();
    showShoesRows({"red shoes", "blue shoes"});
    ASSERT_EQ(relevant()->topLevelItemCount(), 2);

    const QString keywordFile = project->GetPath() + QStringLiteral("/Keywords.dat");
    tree.writeFile(keywordFile, "shoes#|#1\r\n");
    // The keyword file is made read-only, so saving the project's keywords fails.
    ASSERT_TRUE(QFile::setPermissions(keywordFile, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    int refreshed = 0;
    window->setRefreshCallback([&] { ++refreshed; });
    relevant()->topLevelItem(0)->setSelected(true);
    toolButton(4)->click();

    // Nothing is lost: the rows stay, the project's keywords are as on disk, and the user knows.
    EXPECT_EQ(itemTexts(relevant()),
              (QStringList{QStringLiteral("red shoes"), QStringLiteral("blue shoes")}));
    // Nothing moved: ReturnKeywords is empty, the project lacks the keyword, no refresh ran,
    // exactly one message was shown, and the file is unchanged.
    EXPECT_TRUE(window->ReturnKeywords().isEmpty());
    EXPECT_FALSE(project->Keywords()->Contains(QStringLiteral("red shoes")));
    EXPECT_EQ(refreshed, 0);
    EXPECT_EQ(tree.fakeUi.messages().size(), 1);
    EXPECT_EQ(tree.readFile(keywordFile), QByteArray("shoes#|#1\r\n"));
}

TEST_F(KeywordWindowTest, KeywordsMovedToTheProjectReadBackUnchangedFromItsKeywordFile) {
    open();
    KWBuilderRows rows;
    QStringList stored, kept;
    // One row per kListFieldNames entry. Its storable flag says whether the text should come back
    // unchanged from Keywords.dat.
    for (const ListFieldName& name : kListFieldNames) {
        auto row = std::make_shared<clsKWBuilder>();
        row->setKeyword(QString::fromLatin1(name.text));
        rows.Add(row, row->Keyword());
        (name.storable ? stored : kept).append(row->Keyword());
    }
    ASSERT_TRUE(kwfiles::WriteTermFile(termFile(QStringLiteral("shoes")), rows));
    term()->setEditText(QStringLiteral("shoes"));
    emit term()->lineEdit()->editingFinished();
    ASSERT_EQ(relevant()->topLevelItemCount(), rows.Count());

    for (int i = 0; i < relevant()->topLevelItemCount(); ++i)
        relevant()->topLevelItem(i)->setSelected(true);
    // All rows are selected and added in one step.
    toolButton(4)->click();
    // What the keyword file could not give back stays in the builder, and one message says why.
    EXPECT_EQ(sorted(itemTexts(relevant())), sorted(kept));
    EXPECT_EQ(tree.fakeUi.messages(), QStringList{modCommon::RefusedKeywordsMessage(itemTexts(relevant()))});
    EXPECT_TRUE(
        tree.fakeUi.messages().value(0).contains(QStringLiteral("end with \"#|\":\r\n\r\nrival.com#|")));
    // A fresh project with the same ID loads Keywords.dat from disk. Every storable text must be
    // there with Optimize set to 1.
    clsProject reloaded;
    reloaded.setID(kProjectID);
    reloaded.LoadKeywords();
    QStringList keywords;
    for (const KeywordPtr& keyword : *reloaded.Keywords())
        keywords.append(keyword->Keyword() + QLatin1Char('=') + QString::number(keyword->Optimize()));
    QStringList expected;
    for (const QString& text : stored)
        expected.append(text + QStringLiteral("=1"));
    EXPECT_EQ(sorted(keywords), sorted(expected));
}

TEST_F(KeywordWindowTest, TheWindowHookOpensOneBuilderBesideTheMainWindow) {
    installKeywordWindows();
    ASSERT_TRUE(windowHooks().ShowKeywordBuilder);
    int refreshed = 0;
    // The hook opens the builder as a top-level window for the first project.
    windowHooks().ShowKeywordBuilder(nullptr, project, false, [&] { ++refreshed; });
    frmKeywordBuilder* first = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* builder = qobject_cast<frmKeywordBuilder*>(widget); builder && builder->isVisible())
            first = builder;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Project(), project);
    auto other = std::make_shared<clsProject>();
    other->setName(QStringLiteral("Other"));
    other->setID(QStringLiteral("FEDCBA9876543210FEDCBA9876543210"));
    // A second call reuses the same window and switches it to the other project, title included.
    windowHooks().ShowKeywordBuilder(nullptr, other, false, [&] { ++refreshed; });
    EXPECT_EQ(first->Project(), other);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Keyword Builder - Other"));
    // UnloadWindows hides the builder.
    for (const auto& unload : windowHooks().UnloadWindows)
        unload();
    EXPECT_FALSE(first->isVisible());
    modCommon::DeleteReleasedObjects(); // as once the program's event loop has ended
    windowHooks() = WindowHooks();
}

TEST_F(KeywordWindowTest, OpenedFromTheProjectEditorNothingIsWrittenBeforeTheEditorsOK) {
    tree.writeFile(tree.programFolder() + QStringLiteral("/Ranking.vdb"), "template");
    auto kept = std::make_shared<clsKeyword>();
    kept->setKeyword(QStringLiteral("shoes"));
    project->Keywords()->Add(kept, kept->Keyword());
    auto site = std::make_shared<clsURL>();
    site->setURL(QStringLiteral("shop.com"));
    project->URLs()->Add(site, site->URL());
    // The project with "shoes" and one URL is saved. The keyword file's bytes are kept to check
    // that nothing writes it again.
    ASSERT_TRUE(project->SaveSettings());
    const QString keywordFile = project->GetPath() + QStringLiteral("/Keywords.dat");
    const QByteArray saved = tree.readFile(keywordFile);
    KWBuilderRows rows;
    auto row = std::make_shared<clsKWBuilder>();
    row->setKeyword(QStringLiteral("red shoes"));
    rows.Add(row, row->Keyword());
    ASSERT_TRUE(kwfiles::WriteTermFile(termFile(QStringLiteral("shoes")), rows));
    installKeywordWindows();

    // The editor works on its own copy of the project, EditedProject.
    frmProject editor;
    editor.setProject(project);
    editor.show();
    // The builder, opened from the editor, adds "red shoes" to the editor's copy.
    bool added = false;
    // This is queued before the click and has run by the time the click returns, so the click
    // enters an event loop while the builder is open. The callback loads "shoes", adds "red
    // shoes", and closes the builder.
    QTimer::singleShot(0, [&added] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* builder = qobject_cast<frmKeywordBuilder*>(widget);
            if (!builder || !builder->isVisible())
                continue;
            auto* terms = builder->findChild<QComboBox*>(QStringLiteral("cboKeyword"));
            terms->setEditText(QStringLiteral("shoes"));
            emit terms->lineEdit()->editingFinished();
            auto* list = builder->findChild<QTreeWidget*>(QStringLiteral("lvwKeywords"));
            list->topLevelItem(0)->setSelected(true);
            builder->findChild<QToolButton*>(QStringLiteral("ToolBarButton4"))->click();
            added = true;
            builder->close();
        }
    });
    editor.findChild<QAbstractButton*>(QStringLiteral("cmdKWbuilder"))->click();
    ASSERT_TRUE(added);
    // The keyword went to the editor's copy only; the file stays as it was saved.
    EXPECT_TRUE(editor.EditedProject()->Keywords()->Contains(QStringLiteral("red shoes")));
    EXPECT_EQ(tree.readFile(keywordFile), saved);
    // Cancel discards the copy, so the file and the project still hold the single keyword.
    editor.findChild<QAbstractButton*>(QStringLiteral("cmdCancel"))->click();
    EXPECT_EQ(tree.readFile(keywordFile), saved);
    EXPECT_EQ(project->Keywords()->Count(), 1);
    windowHooks() = WindowHooks();
}

TEST_F(KeywordWindowTest, ExportWritesTheListAndOpensTheChosenFileWhereverItIs) {
    open();
    auto* list = child<QTreeWidget>("lvwKeywordAdv");
    // Columns 0, 1 and 4 are the ones exported. The second keyword has a comma and starts with
    // '='.
    for (const QStringList& row : {QStringList{"red shoes", "English", "", "", "0.25"},
                                   QStringList{"=cheap, shoes", "German", "", "", "1.76"}}) {
        auto* item = new QTreeWidgetItem(list);
        for (int column = 0; column < row.size(); ++column)
            item->setText(column, row[column]);
    }
    // The '=' text is written with a leading apostrophe, and it is quoted whole because of the
    // comma.
    const QByteArray written = "[Keywords], [Language], [KEI]\r\nred shoes, English, 0.25\r\n"
                               "\"'=cheap, shoes\", German, 1.76\r\n";
    // Outside the program and working folders: where a user keeps documents.
    const QString chosen = tree.path(QStringLiteral("documents/shoes"));
    const QString file = chosen + QStringLiteral(".csv");
    QDir().mkpath(tree.path(QStringLiteral("documents")));
    const struct {
        const char* name;
        QByteArray before; // "" = no file yet
        int replace;       // answer to the replace question
        bool desktopOpens;
        QByteArray after;
    } cases[] = {
        {"new file", "", 0, true, written},
        {"replace declined: the old file is opened", "old", UiServices::vbNo, true, "old"},
        {"replaced", "old", UiServices::vbYes, true, written},
        {"the desktop cannot open it", "", 0, false, written},
    };
    // For each case: set the file as it was, answer the file dialog with the name, pick filter
    // index 2, queue the replace answer when a question is due, and set whether the desktop opens
    // the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        if (!c.before.isEmpty())
            tree.writeFile(file, c.before);
        tree.fakeUi.clear();
        // All Files: the dialog adds no ending, the export adds ".csv" and asks itself.
        tree.fakeUi.fileDialogAnswers = {chosen};
        tree.fakeUi.fileDialogFilterIndexes = {2};
        tree.fakeUi.msgBoxAnswers.clear();
        if (c.replace)
            tree.fakeUi.msgBoxAnswers.push_back(c.replace);
        tree.fakeUi.openUrlAnswers = {c.desktopOpens};
        child<QPushButton>("cmdExport")->click();
        // In every case the file is opened by its canonical path, even when the user declined to
        // replace it.
        EXPECT_EQ(tree.readFile(file), c.after);
        const auto opened = tree.fakeUi.callsOf(QStringLiteral("OpenUrl"));
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].text, QFileInfo(file).canonicalFilePath());
        EXPECT_EQ(opened[0].flags, 1); // as the user's own file
        QStringList expected;
        if (!c.before.isEmpty())
            expected << QStringLiteral("The file ") + file +
                            QStringLiteral(" already exists, do you want to replace it?");
        if (!c.desktopOpens)
            expected << QStringLiteral("The desktop could not open '") + file +
                            QStringLiteral("'. Please open it yourself.");
        EXPECT_EQ(tree.fakeUi.messages(), expected);
        if (!c.desktopOpens) {
            EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).back().title,
                      QStringLiteral("Keyword Builder"));
            EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).back().flags, UiServices::vbInformation);
        }
    }

    // The CSV filter: the dialog has added the ending and asked before replacing; nothing doubled.
    tree.writeFile(file, "old");
    tree.fakeUi.clear();
    tree.fakeUi.fileDialogAnswers = {chosen};
    child<QPushButton>("cmdExport")->click();
    EXPECT_EQ(tree.readFile(file), written);
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".csv")));
    EXPECT_EQ(tree.fakeUi.messages(), QStringList());

    // An empty list gives the header line alone; a cancelled dialog writes and opens nothing.
    list->clear();
    QFile::remove(file);
    tree.fakeUi.clear();
    // Two answers are queued: a name for this export, and an empty one for the next export, which
    // acts as a cancel.
    tree.fakeUi.fileDialogAnswers = {chosen, QString()};
    child<QPushButton>("cmdExport")->click();
    EXPECT_EQ(tree.readFile(file), QByteArray("[Keywords], [Language], [KEI]\r\n"));
    QFile::remove(file);
    child<QPushButton>("cmdExport")->click();
    EXPECT_FALSE(QFile::exists(file));
    // Only the first of the two exports opened a file.
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("OpenUrl")).size(), 1u);
}

class KeywordServiceWindowTest : public KeywordWindowTest {
protected:
    // Adds a TLS server trusted through the test CA certificate, plus keyword service settings
    // that point at it.
    void SetUp() override {
        KeywordWindowTest::SetUp();
        ASSERT_TRUE(tls.listenTls());
        HttpControl::AddTrustedCaCertificates(TestHttpServer::caCertificate());
        g_oPreference->setKeywordToolHost(QStringLiteral("127.0.0.1:") + QString::number(tls.port()));
        g_oPreference->setKeywordToolEmail(QStringLiteral("me@example.com"));
        // The password holds XML special characters and the developer token has spaces around it.
        // Both are checked in the request body.
        g_oPreference->setKeywordToolPassword(QStringLiteral("pa<ss&rd"));
        g_oPreference->setKeywordToolDeveloperToken(QStringLiteral(" DEVTOKEN0123456789ABCD "));
        g_oPreference->setKeywordToolApplicationToken(QStringLiteral("APPTOKEN0123456789ABCD"));
    }
    void TearDown() override {
        KeywordWindowTest::TearDown();
        HttpControl::ClearTrustedCaCertificates();
    }

    void tick(const char* listName, const QString& row) {
        auto* list = child<QListWidget>(listName);
        const auto found = list->findItems(row, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << row.toStdString();
        found[0]->setCheckState(Qt::Checked);
    }
    QString units() const {
        const auto value =
            RegistryStore::value(RegistryRoot::LocalMachine, g_sRegSetting, QStringLiteral("GAQ"));
        return value ? value->text : QStringLiteral("<none>");
    }
    bool get() {
        child<QPushButton>("cmdGetAdv")->click();
        return TestHttpServer::waitUntil([&] { return !window->Busy(); }, 8000);
    }
    QTreeWidget* results() { return child<QTreeWidget>("lvwKeywordAdv"); }

    static constexpr const char* kPath = "/api/adwords/v13/KeywordToolService";
    TestHttpServer tls;
};

TEST_F(KeywordServiceWindowTest, VariationsAreListedRatedAndTheirUnitsCounted) {
    const QByteArray reply =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<soapenv:Header><units>25</units></soapenv:Header><soapenv:Body><getKeywordVariationsResponse>"
        "<getKeywordVariationsReturn>"
        "<moreSpecific><text>shoes, &quot;red&quot;</text><language>en</language>"
        "<advertiserCompetitionScale>2</advertiserCompetitionScale><avgSearchVolume>50000</avgSearchVolume>"
        "</moreSpecific>"
        "<moreSpecific><text>Schuhe</text><language>de</language><advertiserCompetitionScale>5"
        "</advertiserCompetitionScale><avgSearchVolume>880000</avgSearchVolume></moreSpecific>"
        "<moreSpecific><text>SHOES, \"RED\"</text><language>en</language></moreSpecific>"
        "<moreSpecific><text>boots</text><language>en</language><advertiserCompetitionScale>3"
        "</advertiserCompetitionScale><avgSearchVolume>9000</avgSearchVolume></moreSpecific>"
        "</getKeywordVariationsReturn></getKeywordVariationsResponse></soapenv:Body></soapenv:Envelope>";
    tls.route("POST", kPath, Response::ok(reply, "text/xml; charset=utf-8"));
    open();
    child<QPlainTextEdit>("txtKeyword")
        ->setPlainText(QStringLiteral("red & <shoes>\n-[cheap]\n\"blue shoes\""));
    // German and Germany are ticked beside English and United States, which were ticked from the
    // start.
    tick("lstLanguage", QStringLiteral("German"));
    tick("lstCountry", QStringLiteral("Germany"));
    ASSERT_TRUE(get());

    ASSERT_EQ(tls.requestCount(), 1);
    const auto request = tls.requests()[0];
    EXPECT_EQ(request.header("Content-Type"), "text/xml; charset=utf-8");
    // The SOAPaction header is an empty quoted string.
    EXPECT_EQ(request.header("SOAPaction"), "\"\"");
    const QString body = QString::fromUtf8(request.body);
    const QString host = QStringLiteral("127.0.0.1:") + QString::number(tls.port());
    // The envelope's default namespace is built from the host set in the preferences.
    EXPECT_TRUE(body.startsWith(QStringLiteral("<soap:Envelope xmlns=\"https://") + host +
                                QStringLiteral("/api/adwords/v13\" xmlns:soap=")));
    EXPECT_TRUE(body.contains(QStringLiteral("<password>pa&lt;ss&amp;rd</password>")));
    // The developer token is sent trimmed of its spaces.
    EXPECT_TRUE(body.contains(QStringLiteral("<developerToken>DEVTOKEN0123456789ABCD</developerToken>"
                                             "<applicationToken>APPTOKEN0123456789ABCD</applicationToken>")));
    EXPECT_TRUE(body.contains(QStringLiteral(
        "<seedKeywords><negative>False</negative>\r\n<text>red &amp; "
        "&lt;shoes&gt;</text>\r\n<type>Broad</type>"
        "</seedKeywords>\r\n<seedKeywords><negative>True</negative>\r\n<text>cheap</text>\r\n<type>Exact</"
        "type>"
        "</seedKeywords>\r\n<seedKeywords><negative>False</negative>\r\n<text>blue shoes</text>\r\n"
        "<type>Phrase</type></seedKeywords>\r\n<useSynonyms>false</useSynonyms>\r\n")));
    // Both ticked languages and both countries are sent as codes, and the body ends without a line
    // break.
    EXPECT_TRUE(body.contains(QStringLiteral("<languages>en</languages>\r\n<languages>de</languages>\r\n"
                                             "<countries>DE</countries>\r\n<countries>US</countries>\r\n"
                                             "</getKeywordVariations>\r\n</soap:Body>\r\n</soap:Envelope>")));
    EXPECT_FALSE(body.endsWith(QStringLiteral("\r\n")));

    QTreeWidget* list = results();
    // The capitals repeat of the first keyword is skipped.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("shoes, \"red\""));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("English"));
    EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("50,000"));
    // KEI is shown with two decimals: 50000 / (2 × 100000) = 0.25, 880000 / (5 × 100000) = 1.76,
    // and 9000 / (3 × 100000) = 0.03.
    EXPECT_EQ(list->topLevelItem(0)->text(4), QStringLiteral("0.25"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("German"));
    EXPECT_EQ(list->topLevelItem(1)->text(4), QStringLiteral("1.76"));
    EXPECT_EQ(list->topLevelItem(2)->text(4), QStringLiteral("0.03"));
    // The units from the reply header are stored in the registry.
    EXPECT_EQ(units(), QStringLiteral("25"));
    EXPECT_TRUE(child<QPushButton>("cmdDelete")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("cmdGet")->isEnabled());
    EXPECT_FALSE(tree.fakeUi.busy);
    // Neither the password nor the developer token reaches the log.
    EXPECT_FALSE(log().contains(QStringLiteral("pa<ss")));
    EXPECT_FALSE(log().contains(QStringLiteral("DEVTOKEN")));

    // The export keeps a keyword with a comma and quotes whole.
    const QString chosen = tree.workingFolder() + QStringLiteral("/variations");
    tree.fakeUi.fileDialogAnswers.push_back(chosen);
    child<QPushButton>("cmdExport")->click();
    const auto dialog = tree.fakeUi.callsOf(QStringLiteral("FileDialog")).at(0).fileDialog;
    // The dialog proposes a file name built from the first row's keyword.
    EXPECT_EQ(dialog.defaultFileName, QStringLiteral("Keyword List for shoes, \"red\""));
    EXPECT_EQ(dialog.title, QStringLiteral("Save File"));
    // ParseCsv reads the quoted keyword back whole, comma and quotes included.
    const auto records = kwfiles::ParseCsv(QString::fromUtf8(tree.readFile(chosen + QStringLiteral(".csv"))));
    ASSERT_GE(records.size(), 4);
    EXPECT_EQ(records[0], (QStringList{QStringLiteral("[Keywords]"), QStringLiteral("[Language]"),
                                       QStringLiteral("[KEI]")}));
    EXPECT_EQ(records[1], (QStringList{QStringLiteral("shoes, \"red\""), QStringLiteral("English"),
                                       QStringLiteral("0.25")}));
    EXPECT_EQ(records[3][0], QStringLiteral("boots"));

    // Deleting asks, removes the chosen row and selects the one that moved up.
    results()->topLevelItem(1)->setSelected(true);
    tree.fakeUi.msgBoxAnswers.push_back(UiServices::vbYes);
    child<QPushButton>("cmdDelete")->click();
    EXPECT_EQ(itemTexts(results()), (QStringList{QStringLiteral("shoes, \"red\""), QStringLiteral("boots")}));
    EXPECT_TRUE(results()->topLevelItem(1)->isSelected());
}

TEST_F(KeywordServiceWindowTest, FaultsAndPagesThatAreNoReplyChangeNoCounter) {
    open();
    child<QPlainTextEdit>("txtKeyword")->setPlainText(QStringLiteral("shoes"));
    const QByteArray fault =
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>bad token</faultstring>"
        "</soap:Fault></soap:Body></soap:Envelope>";
    // A fault with status 500, the same fault with status 200, an HTML page and an XML page that
    // both hold a units tag, and a redirect.
    const Response replies[] = {Response::withStatus(500, fault), Response::ok(fault, "text/xml"),
                                Response::ok("<html><body>Maintenance <units>5</units>"),
                                Response::ok("<?xml version=\"1.0\"?><status><units>5</units>"
                                             "<message>Service paused</message></status>",
                                             "text/xml"),
                                Response::withStatus(302, "<html>moved</html>").header("Location", "/x")};
    int boxes = 0;
    for (const Response& reply : replies) {
        tls.route("POST", kPath, reply);
        ASSERT_TRUE(get());
        const auto shown = tree.fakeUi.callsOf(QStringLiteral("MsgBox"));
        // Each reply adds exactly one critical box. The units in the maintenance and status pages
        // are never counted, and no rows appear.
        ASSERT_EQ(static_cast<int>(shown.size()), ++boxes) << reply.status;
        EXPECT_TRUE(shown.back().text.startsWith(
            QStringLiteral("Error occured while retrieving the data. Please report to this error to ")));
        EXPECT_EQ(shown.back().flags, UiServices::vbCritical);
        EXPECT_EQ(units(), QStringLiteral("<none>"));
        EXPECT_EQ(results()->topLevelItemCount(), 0);
        EXPECT_FALSE(child<QProgressBar>("pbrSearch")->isVisible());
        EXPECT_FALSE(tree.fakeUi.busy);
        EXPECT_TRUE(child<QPushButton>("cmdGetAdv")->isEnabled());
    }
}

TEST_F(KeywordServiceWindowTest, AWindowClosedWhileGetLetsEventsRunSendsNothing) {
    tls.route("POST", kPath, Response::ok("<x/>", "text/xml; charset=utf-8"));
    open();
    child<QPlainTextEdit>("txtKeyword")->setPlainText(QStringLiteral("shoes"));
    // The fake UI calls this the first time the window loops while waiting. It clears itself so it
    // runs only once, then closes the window.
    tree.fakeUi.whileLooping = [this](const QString&) {
        tree.fakeUi.whileLooping = nullptr;
        window->close();
    };
    child<QPushButton>("cmdGetAdv")->click();
    QElapsedTimer waited;
    waited.start();
    // 300 ms of events give a request every chance to go out.
    while (waited.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(tls.requestCount(), 0);
    EXPECT_FALSE(window->Busy());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(KeywordServiceWindowTest, NothingIsSentWithoutHostOrOverTheMonthlyCap) {
    open();
    child<QPlainTextEdit>("txtKeyword")->setPlainText(QStringLiteral("shoes"));
    g_oPreference->setKeywordToolHost(QString());
    child<QPushButton>("cmdGetAdv")->click();
    // The message names the setting in words, not by its key.
    EXPECT_TRUE(tree.fakeUi.messages().value(0).contains(QStringLiteral("Keyword suggestion server")));
    EXPECT_FALSE(tree.fakeUi.messages().value(0).contains(QStringLiteral("KeywordToolHost")));

    g_oPreference->setKeywordToolHost(QStringLiteral("127.0.0.1:") + QString::number(tls.port()));
    // With this quota stored in the register, Get shows one information box and sends nothing.
    g_oRegister->SetGoogleAPIQuota(2000);
    child<QPushButton>("cmdGetAdv")->click();
    EXPECT_EQ(tree.fakeUi.messages().size(), 2);
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).back().flags, UiServices::vbInformation);

    // Blank lines count as no keyword.
    child<QPlainTextEdit>("txtKeyword")->setPlainText(QStringLiteral("  \n "));
    g_oRegister = std::make_unique<clsRegister>(); // a new month
    child<QPushButton>("cmdGetAdv")->click();
    EXPECT_EQ(tree.fakeUi.messages().value(2), QStringLiteral("Please enter a Keyword."));

    // Negatives alone are refused here too, with the same message SplitKeywordsGoogle shows.
    child<QPlainTextEdit>("txtKeyword")->setPlainText(QStringLiteral("-only\n-negative"));
    child<QPushButton>("cmdGetAdv")->click();
    EXPECT_EQ(tree.fakeUi.messages().value(3),
              QStringLiteral("Please enter at least one keyword as positive Keyword"));
    EXPECT_FALSE(window->Busy());
    EXPECT_FALSE(child<QPushButton>("cmdDelete")->isEnabled());
    // None of the four refused attempts reached the TLS server.
    EXPECT_EQ(tls.requestCount(), 0);
}
