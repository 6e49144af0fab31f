/*
 * Drives the engine builder window through its child widgets, found by object name, with every
 * input box, message box and desktop call answered and recorded by tree.fakeUi. SetUp writes a
 * small shipped engine file into a temporary working folder and installs it, loaded, as g_oEngine.
 * The window keeps the user's own engines in Engines.dat in that folder and writes them on Save
 * and on close; a freshly loaded clsEngine then lists them after the shipped ones. Toolbar buttons
 * are reached by index: 1 asks for a new name, 2 saves, 3 deletes, 4 opens help and 5 exits.
 */
#include "core/QStringPrinter.h"
#include "core/RegistryAPI.h"
#include "lookup/EngineBuilderModel.h"
#include "lookup/EngineLoadWindows.h"
#include "lookup/TransportFixture.h"
#include "lookup/clsEngine.h"
#include "lookupwindows/EngineWindows.h"
#include "lookupwindows/frmEngineBuilder.h"
#include "projects/WindowHooks.h"
#include "support/ReadOnlyFolder.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <optional>

namespace {

// One market holding two shipped engines; their names are the ones later refused as already taken.
const QByteArray kEngineData = "[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=Google\r\n2=Search.test\r\n"
                               "[Google]\r\nEngineURL=http://www.google.test\r\n"
                               "[Search.test]\r\nEngineURL=http://search.test\r\n";

class EngineBuilderWindowTest : public TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        setPreference(QStringLiteral("TimeOut"), QStringLiteral("5"));
        g_sWorkingFolder = tree.workingFolder();
        tree.writeFile(g_sEngineDataFile, kEngineData);
        auto table = std::make_unique<clsEngine>();
        // The table must be loaded before a window opens, since the tests expect the window to
        // check new names against these engines.
        ASSERT_TRUE(table->loadEngineData(g_sEngineDataFile, g_sWorkingFolder));
        g_oEngine = std::move(table);
    }
    void TearDown() override {
        // Clears the globals so the next test does not see this test's engine table or folder.
        g_oEngine = nullptr;
        g_sWorkingFolder.clear();
    }

    QString customFile() const { return tree.workingFolder() + QStringLiteral("/Engines.dat"); }
    // A missing widget is reported as a failure that names it, and nullptr is returned.
    template <typename T> static T* child(QWidget& window, const QString& name) {
        T* widget = window.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    static QLineEdit* box(QWidget& window, const char* name) {
        return child<QLineEdit>(window, QString::fromLatin1(name));
    }
    static void tool(QWidget& window, int index) {
        child<QToolButton>(window, QStringLiteral("ToolBarButton%1").arg(index))->click();
    }
    static QStringList listed(QWidget& window) {
        QStringList names;
        auto* list = child<QTreeWidget>(window, QStringLiteral("lvwEngines"));
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            names << list->topLevelItem(i)->text(0);
        return names;
    }
    // Sets the current item and emits itemClicked, because the editor loads an engine on a click.
    // Moving the current item alone, as the keyboard does, leaves the editor where it was.
    static void clickEngine(QWidget& window, const QString& name) {
        auto* list = child<QTreeWidget>(window, QStringLiteral("lvwEngines"));
        const auto found = list->findItems(name, Qt::MatchFixedString);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        list->setCurrentItem(found[0]);
        emit list->itemClicked(found[0], 0);
    }
    void addEngine(QWidget& window, const QString& name) {
        // The name is queued before New is clicked, because New asks for it through an input box.
        tree.fakeUi.inputBoxAnswers.push_back(name);
        tool(window, 1);
    }
};

TEST_F(EngineBuilderWindowTest, EditedEnginesAreWrittenAtCloseAndReachTheEngineTable) {
    frmEngineBuilder window;
    window.show();
    // With no engine chosen, the name box holds a hint instead of a name.
    EXPECT_EQ(box(window, "txtEngineName")->text(), QStringLiteral("Click 'New' to add an Engine"));

    addEngine(window, QStringLiteral("Alpha"));
    box(window, "txtEngineURL")->setText(QStringLiteral("http://alpha.test"));
    box(window, "txtQueryKeyword1")->setText(QStringLiteral("/s?q=<keyword>"));
    box(window, "txtSectionstart")->setText(QStringLiteral("<li>"));
    auto* market = child<QComboBox>(window, QStringLiteral("cboMarket"));
    market->setCurrentIndex(market->findText(QStringLiteral("Asia")));

    addEngine(window, QStringLiteral("Beta"));
    auto* method = child<QComboBox>(window, QStringLiteral("cboSubmitMethod"));
    method->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, so the signal is sent by hand; choosing the
    // second method hides the query box and shows the post string box.
    emit method->activated(1);
    EXPECT_FALSE(box(window, "txtQueryKeyword1")->isVisibleTo(&window));
    EXPECT_TRUE(box(window, "txtPostString")->isVisibleTo(&window));
    box(window, "txtPostString")->setText(QStringLiteral("q=<KEYWORD>"));
    // The rename is taken when the editor moves on, here by the next New.
    box(window, "txtEngineName")->setText(QStringLiteral("Bravo")); // rename

    addEngine(window, QStringLiteral("Gamma"));
    EXPECT_EQ(listed(window), (QStringList{"Alpha", "Bravo", "Gamma"}));
    // The answer to the delete confirmation; Delete removes the engine being edited, Gamma.
    tree.fakeUi.msgBoxAnswers.push_back(UiServices::vbYes);
    tool(window, 3); // Delete, confirmed
    EXPECT_EQ(tree.fakeUi.messages().last(), QStringLiteral("Are you sure to Delete?"));
    EXPECT_EQ(listed(window), (QStringList{"Alpha", "Bravo"}));

    clickEngine(window, QStringLiteral("Alpha"));
    EXPECT_EQ(box(window, "txtEngineURL")->text(), QStringLiteral("http://alpha.test"));
    EXPECT_EQ(market->currentText(), QStringLiteral("Asia"));
    tool(window, 5); // Exit saves
    EXPECT_FALSE(window.isVisible());

    EngineRecord alpha;
    alpha.Name = QStringLiteral("Alpha");
    alpha.Market = QStringLiteral("Asia");
    alpha.EngineURL = QStringLiteral("http://alpha.test");
    alpha.QueryKeyword1 = QStringLiteral("/s?q=<keyword>");
    alpha.Sectionstart = QStringLiteral("<li>");
    alpha.SubmitMethod = QStringLiteral("Get");
    EngineRecord bravo;
    bravo.Name = QStringLiteral("Bravo");
    bravo.Market = QStringLiteral("US/Global");
    bravo.PostString = QStringLiteral("q=<KEYWORD>");
    bravo.SubmitMethod = QStringLiteral("Post");
    // The saved file holds Alpha and Bravo in that order, with every field never typed left empty;
    // Beta survives only under its new name, and Gamma not at all.
    EXPECT_EQ(QString::fromUtf8(tree.readFile(customFile())),
              EngineDataFile::BuildCustomEnginesText({alpha, bravo}));

    clsEngine table;
    // A fresh table now has the two shipped engines plus the two custom ones, and a name that is
    // not there gives index 0.
    ASSERT_TRUE(table.loadEngineData(g_sEngineDataFile, g_sWorkingFolder));
    EXPECT_EQ(table.GetEngineCount(), 4);
    // Walked by market: "US/Global" comes before "Asia".
    EXPECT_EQ(table.GetEngineIndex(QStringLiteral("Bravo")), 3);
    EXPECT_EQ(table.GetEngineIndex(QStringLiteral("Alpha")), 4);
    EXPECT_EQ(table.GetSubmitMethod(3), QStringLiteral("Post"));
    EXPECT_EQ(table.GetEngineIndex(QStringLiteral("Beta")), 0);
    EXPECT_EQ(table.GetEngineIndex(QStringLiteral("Gamma")), 0);
}

TEST_F(EngineBuilderWindowTest, TakenAndBrokenNamesAreRefused) {
    frmEngineBuilder window;
    window.show();
    addEngine(window, QStringLiteral("Mine"));
    addEngine(window, QStringLiteral("Other"));

    const QString taken = QStringLiteral(
        "This engine name is already exsit in the engine database. Please choose a different name.");
    const struct {
        QString name;
        bool brokenName;
        // brokenName marks names with characters that carry meaning in the bracketed-section and
        // key=value layout of the data files; reserved marks the market list's name and a market
        // name in any letter case.
        bool reserved = false;
    } cases[] = {{QStringLiteral("Markets"), false, true},
                 {QStringLiteral("us/global"), false, true},
                 {QStringLiteral("Google"), false},
                 {QStringLiteral("search.TEST"), false},
                 {QStringLiteral("mine"), false},
                 {QStringLiteral("a[b"), true},
                 {QStringLiteral("a]b"), true},
                 {QStringLiteral("a=b"), true},
                 {QStringLiteral("line\nbreak"), true},
                 {QStringLiteral("nul") + QChar(0) + QStringLiteral("x"), true}};
    for (const auto& c : cases) {
        const QString& name = c.name;
        SCOPED_TRACE(c.name.toStdString());
        // New: asked again, then cancelled.
        tree.fakeUi.clear();
        // A refused name makes New ask again. The second answer cancels, so the text of the second
        // prompt shows why the first name was refused.
        tree.fakeUi.inputBoxAnswers = {name, std::nullopt};
        tool(window, 1);
        const auto asks = tree.fakeUi.callsOf(QStringLiteral("InputBox"));
        ASSERT_EQ(asks.size(), 2u);
        // Names taken by a shipped or custom engine, in any letter case, get the taken message,
        // and reserved names get the market-list message instead.
        EXPECT_EQ(asks[1].text == taken, !c.brokenName && !c.reserved);
        EXPECT_EQ(asks[1].text.contains(QStringLiteral("cannot be used: it is the name of the market list")),
                  c.reserved);
        EXPECT_EQ(listed(window), (QStringList{"Mine", "Other"}));

        // Rename in the name box: refused when the editor moves on, the old name comes back.
        clickEngine(window, QStringLiteral("Other"));
        // The refused name is typed over Other and is checked when Mine is clicked.
        box(window, "txtEngineName")->setText(name);
        clickEngine(window, QStringLiteral("Mine"));
        ASSERT_FALSE(tree.fakeUi.messages().isEmpty());
        EXPECT_EQ(tree.fakeUi.messages().last() == taken, !c.brokenName && !c.reserved);
        EXPECT_EQ(box(window, "txtEngineName")->text(), QStringLiteral("Other"));
        EXPECT_EQ(listed(window), (QStringList{"Mine", "Other"}));
    }
    // A change of letter case alone is a rename of the engine itself.
    box(window, "txtEngineName")->setText(QStringLiteral("OTHER"));
    // Moving to Mine commits the change, and the list shows the new spelling.
    clickEngine(window, QStringLiteral("Mine"));
    EXPECT_EQ(listed(window), (QStringList{"Mine", "OTHER"}));
}

TEST_F(EngineBuilderWindowTest, TheSamplePageIsFetchedAndShownAsText) {
    // The script must come back as text, neither run nor removed.
    const QByteArray page = "<html><script>alert(1)</script><b>Results</b></html>";
    server.route("/search", Response::ok(page));
    frmEngineBuilder window;
    window.show();
    addEngine(window, QStringLiteral("Sample"));

    box(window, "txtSearchURL")->clear();
    child<QPushButton>(window, QStringLiteral("cmdGetSource"))->click();
    EXPECT_EQ(tree.fakeUi.messages().last(),
              QStringLiteral("Please specify the full URL of the keyword search string."));

    // An ftp address is refused with a message and sends no request.
    box(window, "txtSearchURL")->setText(QStringLiteral("ftp://127.0.0.1/x"));
    child<QPushButton>(window, QStringLiteral("cmdGetSource"))->click();
    EXPECT_EQ(tree.fakeUi.messages().last(),
              QStringLiteral("Unable to connect to URL. Please check the search URL and try again."));

    box(window, "txtSearchURL")->setText(server.url(QStringLiteral("/search?q=test+word")));
    // A good address is split into engine URL, engine key (host and port) and query path before
    // the page is fetched.
    child<QPushButton>(window, QStringLiteral("cmdGetSource"))->click();
    EXPECT_EQ(box(window, "txtEngineURL")->text(), server.baseUrl());
    EXPECT_EQ(box(window, "txtEngineKey")->text(), server.hostAndPort());
    EXPECT_EQ(box(window, "txtQueryKeyword1")->text(), QStringLiteral("/search?q=test+word"));
    auto* source = child<QPlainTextEdit>(window, QStringLiteral("txtSource"));
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return !source->toPlainText().isEmpty(); }, 10000));
    EXPECT_EQ(source->toPlainText(), QString::fromUtf8(page));
    EXPECT_EQ(child<QTabWidget>(window, QStringLiteral("sstEngineData"))->currentWidget()->objectName(),
              QStringLiteral("tabSource"));
    // The page is also written to temp.txt in the working folder, with CR LF added at its end.
    EXPECT_EQ(tree.readFile(tree.workingFolder() + QStringLiteral("/temp.txt")), page + "\r\n");
    EXPECT_EQ(server.requestCount(), 1);
    // The busy state is cleared once the page is in.
    EXPECT_FALSE(tree.fakeUi.busy);
}

TEST_F(EngineBuilderWindowTest, AFileWithARepeatedNameKeepsEveryOtherEngine) {
    // One and one differ only in letter case, so the second is a repeated name. It is dropped with
    // one message and a log entry, and the other three engines load.
    tree.writeFile(
        customFile(),
        "[Markets]\r\n1=US/Global\r\n2=Asia\r\n"
        "[US/Global]\r\n1=One\r\n2=Two\r\n"
        "[Asia]\r\n1=one\r\n2=Three\r\n"
        "[One]\r\nEngineURL=http://one.test\r\n[Two]\r\n[Three]\r\nEngineURL=http://three.test\r\n");
    frmEngineBuilder window;
    window.show();
    EXPECT_EQ(listed(window), (QStringList{"One", "Two", "Three"}));
    ASSERT_EQ(tree.fakeUi.messages().size(), 1);
    EXPECT_TRUE(tree.fakeUi.messages()[0].startsWith(QStringLiteral("loadCustomEngineError: ")));
    EXPECT_TRUE(tree.errorLog().contains("frmEngineBuilder_loadEngines error: "));
    EXPECT_EQ(box(window, "txtEngineURL")->text(), QStringLiteral("http://one.test"));
    window.close();

    EngineBuilderModel reread;
    // The file rewritten at close no longer has the repeat, so a new load skips nothing, and Three
    // keeps its URL.
    EXPECT_TRUE(reread.Load(customFile()).skipped.isEmpty());
    ASSERT_EQ(reread.Count(), 3);
    EXPECT_EQ(reread.Engines()[2].EngineURL, QStringLiteral("http://three.test"));
}

TEST_F(EngineBuilderWindowTest, AnUnreadableFileIsNeverRewritten) {
    tree.writeFile(customFile(), "[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=Kept\r\n");
    // No permission bits at all, so the file cannot be opened.
    QFile::setPermissions(customFile(), QFileDevice::Permissions());
    {
        auto hold = std::make_optional<PermissionBitsHold>();
        // Checks that the file really cannot be read here before anything depends on that.
        ASSERT_FALSE(QFile(customFile()).open(QIODevice::ReadOnly));
        frmEngineBuilder window;
        window.show();
        EXPECT_TRUE(tree.fakeUi.messages().value(0).startsWith(QStringLiteral("loadCustomEngineError: ")));
        hold.reset(); // what the window writes at close is not held back by the test
        window.close();
    }
    QFile::setPermissions(customFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The window reported the load error and closed without overwriting what it could not read.
    EXPECT_EQ(tree.readFile(customFile()),
              QByteArray("[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=Kept\r\n"));
}

TEST_F(EngineBuilderWindowTest, AFailedSaveIsShownAndTheUserChoosesToStayOrLeave) {
    // A working folder that is a file: nothing can be written into it.
    g_sWorkingFolder = tree.path(QStringLiteral("blocked"));
    tree.writeFile(g_sWorkingFolder, "a file, not a folder");
    frmEngineBuilder window;
    window.show();
    addEngine(window, QStringLiteral("Kept"));

    // Retry keeps the window open after the failed save; Cancel then closes it without saving.
    tree.fakeUi.msgBoxAnswers = {UiServices::vbRetry};
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(
        tree.fakeUi.messages().last().startsWith(QStringLiteral("The custom engines could not be saved")));
    EXPECT_TRUE(tree.errorLog().contains("frmEngineBuilder_SaveFile error: "));

    tree.fakeUi.msgBoxAnswers = {UiServices::vbCancel};
    window.close();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(EngineBuilderWindowTest, TheDeleteKeyDeletesWithoutAskingAndTheLastDeleteClearsTheEditor) {
    frmEngineBuilder window;
    window.show();
    addEngine(window, QStringLiteral("Only"));
    box(window, "txtEngineURL")->setText(QStringLiteral("http://only.test"));
    auto* list = child<QTreeWidget>(window, QStringLiteral("lvwEngines"));
    const size_t boxesBefore = tree.fakeUi.callsOf(QStringLiteral("MsgBox")).size();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The Delete key removes the engine without a confirmation box, and deleting the last one
    // empties the editor.
    QCoreApplication::sendEvent(list, &del);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).size(), boxesBefore);
    EXPECT_EQ(box(window, "txtEngineURL")->text(), QString());
    EXPECT_EQ(box(window, "txtEngineName")->text(), QString());
}

TEST_F(EngineBuilderWindowTest, SaveWritesTheEngineTheEditorShowsAndSaysWhere) {
    tree.writeFile(customFile(), "[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=One\r\n2=Two\r\n"
                                 "[One]\r\nEngineURL=http://one.test\r\nEngineKey=one.test\r\n"
                                 "QueryKeyword1=/s?q=<keyword>\r\nSectionstart=<li>\r\n"
                                 "[Two]\r\nEngineURL=http://two.test\r\n");
    // Giving One a weight keeps the status line to the plain saved message.
    RegistryAPI::CreateRegistryKey(RegistryRoot::CurrentUser, g_sRegEngineWeight);
    RegistryAPI::SetRegistryString(RegistryRoot::CurrentUser, g_sRegEngineWeight, QStringLiteral("One"),
                                   QStringLiteral("10"));
    frmEngineBuilder window;
    window.show();
    ASSERT_EQ(box(window, "txtEngineName")->text(), QStringLiteral("One"));
    // The keyboard moves the list on; the editor still shows One.
    auto* list = child<QTreeWidget>(window, QStringLiteral("lvwEngines"));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &down);
    ASSERT_EQ(list->currentItem()->text(0), QStringLiteral("Two"));
    ASSERT_EQ(box(window, "txtEngineName")->text(), QStringLiteral("One"));
    box(window, "txtEngineURL")->setText(QStringLiteral("http://one.changed"));

    // Save writes the engine the editor shows, One with its changed URL, not Two, which the list
    // has moved to.
    tool(window, 2);
    EXPECT_TRUE(tree.fakeUi.messages().isEmpty()) << tree.fakeUi.messages().join('|').toStdString();
    EXPECT_EQ(child<QLabel>(window, QStringLiteral("StatusBar1Panel1"))->text(),
              QStringLiteral("Engine \"One\" saved to ") + customFile());
    // Reloads the file: Two must come back as it was, with its empty Sectionstart, both after Save
    // and again after close.
    const auto check = [&](const char* when) {
        EngineBuilderModel reread;
        reread.Load(customFile());
        ASSERT_EQ(reread.Count(), 2) << when;
        EXPECT_EQ(reread.Engines()[0].Name, QStringLiteral("One")) << when;
        EXPECT_EQ(reread.Engines()[0].EngineURL, QStringLiteral("http://one.changed")) << when;
        EXPECT_EQ(reread.Engines()[1].Name, QStringLiteral("Two")) << when;
        EXPECT_EQ(reread.Engines()[1].EngineURL, QStringLiteral("http://two.test")) << when;
        EXPECT_EQ(reread.Engines()[1].Sectionstart, QString()) << when;
    };
    check("after Save");
    window.close();
    check("after close");
}

// Save tells what would make the engine's lookups find nothing or ask for the wrong page.
TEST_F(EngineBuilderWindowTest, SaveSaysWhatMakesAnEngineFindNothing) {
    const QString keyProblem = QStringLiteral("The Engine Key is empty, so this engine will find no site");
    const QString appended = QStringLiteral("Neither Engine URL nor Query String holds \"<keyword>\"");
    struct Case {
        const char* name;
        const char* engineURL;
        const char* searchURL;
        const char* key;
        const char* query;
        const char* proposed; // the host the Engine Key question offers ("": no question)
        int answer;
        const char* keyAfter; // the Engine Key after Save
        const char* askedFor; // the lookup's address in the keyword note ("": no note)
    };
    // In Proposed and Declined, an empty key with an engine URL offers that URL's host without
    // www: Yes fills the key, No leaves it empty. FromSample takes the host, port kept, from the
    // sample search URL. NoHost has no host to offer, so only an information box appears. In
    // Appended, neither field holds <keyword>, so the note shows the address a lookup would ask
    // for: engine URL, query and sample keyword run together, giving red+shoes twice.
    const Case cases[] = {
        {"Proposed", "http://www.search.test", "", "", "/s?q=<keyword>", "search.test", UiServices::vbYes,
         "search.test", ""},
        {"Declined", "http://www.search.test", "", "", "/s?q=<keyword>", "search.test", UiServices::vbNo, "",
         ""},
        {"FromSample", "", "https://www.find.test:8080/q?s=x", "", "/q?s=<KEYWORD>", "find.test:8080",
         UiServices::vbYes, "find.test:8080", ""},
        {"NoHost", "", "", "", "", "", 0, "", "red+shoes"},
        {"Appended", "http://search.test", "", "search.test", "/search?q=red+shoes", "", 0, "search.test",
         "http://search.test/search?q=red+shoesred+shoes"},
        {"InEngineURL", "http://search.test/s?q=<keyword>", "", "search.test", "", "", 0, "search.test", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmEngineBuilder window;
        window.show();
        addEngine(window, QString::fromLatin1(c.name));
        box(window, "txtEngineURL")->setText(QString::fromLatin1(c.engineURL));
        box(window, "txtSearchURL")->setText(QString::fromLatin1(c.searchURL));
        box(window, "txtEngineKey")->setText(QString::fromLatin1(c.key));
        box(window, "txtQueryKeyword1")->setText(QString::fromLatin1(c.query));
        // Cleared after the fields are filled, so only the boxes raised by Save are counted.
        tree.fakeUi.clear();
        // An answer of 0 means the case expects no question.
        if (c.answer)
            tree.fakeUi.msgBoxAnswers.push_back(c.answer);
        tool(window, 2);

        const auto boxes = tree.fakeUi.callsOf(QStringLiteral("MsgBox"));
        size_t next = 0;
        const bool emptyKey = QString::fromLatin1(c.key).isEmpty();
        // The Engine Key box comes first and the keyword note second.
        if (emptyKey) {
            ASSERT_GT(boxes.size(), next);
            EXPECT_TRUE(boxes[next].text.startsWith(keyProblem)) << boxes[next].text.toStdString();
            EXPECT_EQ(boxes[next].title, QStringLiteral("Engine Builder"));
            if (*c.proposed) {
                EXPECT_EQ(boxes[next].flags, UiServices::vbYesNo + UiServices::vbQuestion);
                EXPECT_TRUE(boxes[next].text.contains(
                    QStringLiteral("Use \"%1\", the engine's host").arg(QString::fromLatin1(c.proposed))));
            } else {
                EXPECT_EQ(boxes[next].flags, UiServices::vbInformation);
            }
            ++next;
        }
        if (*c.askedFor) {
            ASSERT_GT(boxes.size(), next);
            EXPECT_TRUE(boxes[next].text.startsWith(appended)) << boxes[next].text.toStdString();
            EXPECT_TRUE(boxes[next].text.contains(QString::fromLatin1(c.askedFor)));
            EXPECT_TRUE(boxes[next].text.contains(QStringLiteral("mark its place with \"<keyword>\"")));
            EXPECT_EQ(boxes[next].flags, UiServices::vbInformation);
            EXPECT_EQ(boxes[next].title, QStringLiteral("Engine Builder"));
            ++next;
        }
        // No other box appears.
        EXPECT_EQ(boxes.size(), next);
        EXPECT_EQ(box(window, "txtEngineKey")->text(), QString::fromLatin1(c.keyAfter));
        EngineBuilderModel saved;
        saved.Load(customFile());
        ASSERT_EQ(saved.Count(), 1);
        EXPECT_EQ(saved.Engines()[0].EngineKey, QString::fromLatin1(c.keyAfter));
        window.close();
        // Removed so that the next case's Save writes a file with just its own engine.
        QFile::remove(customFile());
    }
}

// A saved engine without a weight counts 0 in the score: the status line says where to set one.
TEST_F(EngineBuilderWindowTest, TheStatusLineSaysAnEngineWithoutWeightCountsNothing) {
    RegistryAPI::CreateRegistryKey(RegistryRoot::CurrentUser, g_sRegEngineWeight);
    RegistryAPI::SetRegistryString(RegistryRoot::CurrentUser, g_sRegEngineWeight, QStringLiteral("Weighted"),
                                   QStringLiteral("25"));
    frmEngineBuilder window;
    window.show();
    auto* status = child<QLabel>(window, QStringLiteral("StatusBar1Panel1"));
    // Both engines are saved with a URL, key and keyword, so only the weight tells them apart.
    for (const char* name : {"Fresh", "Weighted"}) {
        addEngine(window, QString::fromLatin1(name));
        box(window, "txtEngineURL")->setText(QStringLiteral("http://search.test"));
        box(window, "txtEngineKey")->setText(QStringLiteral("search.test"));
        box(window, "txtQueryKeyword1")->setText(QStringLiteral("/s?q=<keyword>"));
        tool(window, 2);
    }
    EXPECT_EQ(status->text(), QStringLiteral("Engine \"Weighted\" saved to ") + customFile());
    // Fresh has no stored weight, so its Save status says it counts 0 and where to set one,
    // without a message box.
    clickEngine(window, QStringLiteral("Fresh"));
    tool(window, 2);
    EXPECT_EQ(status->text(), QStringLiteral("Engine \"Fresh\" counts 0 in the score until it has a weight "
                                             "(File › Configuration, tab Score); saved to ") +
                                  customFile());
    EXPECT_TRUE(tree.fakeUi.messages().isEmpty()) << tree.fakeUi.messages().join('|').toStdString();
}

// The status line is cut at the window's edge: a long message never widens the window past the
// screen and out of the Market box's reach.
TEST_F(EngineBuilderWindowTest, ALongStatusTextLeavesTheWindowWidthAlone) {
    frmEngineBuilder window;
    window.show();
    QCoreApplication::processEvents();
    const int width = window.width();
    auto* status = child<QLabel>(window, QStringLiteral("StatusBar1Panel1"));
    status->setText(
        QStringLiteral("Engine \"A rather long engine name\" counts 0 in the score until it has a "
                       "weight (File › Configuration, tab Score); saved to ") +
        customFile() + QStringLiteral("/and/a/deeply/nested/folder/of/the/user"));
    QCoreApplication::processEvents();
    // The window keeps its width and its minimum size hint fits within it, so the label is cut
    // rather than widening the window.
    EXPECT_EQ(window.width(), width);
    EXPECT_LE(window.minimumSizeHint().width(), width);
}

// Help opens the program's help document; a missing document or a desktop that cannot open it is
// said with the document's path.
TEST_F(EngineBuilderWindowTest, HelpOpensTheHelpDocumentOrSaysWhereItIs) {
    const QString help = tree.programFolder() + QStringLiteral("/veltrosa-help.html");
    frmEngineBuilder window;
    window.show();
    // No help document exists yet, so the message names the path that was looked for.
    tool(window, 4);
    ASSERT_EQ(tree.fakeUi.messages().size(), 1);
    EXPECT_EQ(tree.fakeUi.messages()[0],
              QStringLiteral("Cannot find the '") + help +
                  QStringLiteral("' Help file. Please check to see whether the file exists on your disk or "
                                 "not. If it doesn't, you need to reinstall the program and try again."));

    tree.writeFile(help, "<html></html>");
    tree.fakeUi.clear();
    tool(window, 4);
    // With the document present, it is handed to the desktop to open by its path, and no message
    // appears.
    const auto opened = tree.fakeUi.callsOf(QStringLiteral("OpenUrl"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].text, help);
    EXPECT_TRUE(tree.fakeUi.messages().isEmpty());

    tree.fakeUi.clear();
    // A refusal by the desktop to open it is answered with an information box that still names the
    // path.
    tree.fakeUi.openUrlAnswers.push_back(false);
    tool(window, 4);
    const auto boxes = tree.fakeUi.callsOf(QStringLiteral("MsgBox"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("The desktop could not open '") + help +
                  QStringLiteral("'. Please open it yourself, for example in your web browser."));
    EXPECT_EQ(boxes[0].title, QStringLiteral("Engine Builder"));
    EXPECT_EQ(boxes[0].flags, UiServices::vbInformation);
}

TEST_F(EngineBuilderWindowTest, EnginesUnderAnotherMarketAreWrittenBackUnderIt) {
    // Mars is not a market of the shipped file; the engine filed under it must keep that market.
    tree.writeFile(customFile(), "[Markets]\r\n1=US/Global\r\n2=Mars\r\n[US/Global]\r\n1=One\r\n"
                                 "[Mars]\r\n1=Red\r\n[One]\r\nEngineURL=http://one.test\r\n"
                                 "[Red]\r\nEngineURL=http://red.test\r\n");
    {
        frmEngineBuilder window;
        window.show();
        clickEngine(window, QStringLiteral("Red"));
        EXPECT_EQ(child<QComboBox>(window, QStringLiteral("cboMarket"))->currentText(),
                  QStringLiteral("Mars"));
        clickEngine(window, QStringLiteral("One"));
        window.close();
    }
    EngineBuilderModel reread;
    reread.Load(customFile());
    ASSERT_EQ(reread.Count(), 2);
    EXPECT_EQ(reread.Engines()[1].Name, QStringLiteral("Red"));
    EXPECT_EQ(reread.Engines()[1].Market, QStringLiteral("Mars"));
    EXPECT_EQ(reread.Engines()[1].EngineURL, QStringLiteral("http://red.test"));
    // The engine table finds it under its market too.
    clsEngine table;
    ASSERT_TRUE(table.loadEngineData(g_sEngineDataFile, g_sWorkingFolder));
    // The table lists Red after the default engines rather than dropping it.
    EXPECT_GT(table.GetEngineIndex(QStringLiteral("Red")), table.DefaultEngineNum());
    // A new engine cannot take that market's name.
    frmEngineBuilder window;
    window.show();
    // Mars is refused as a new engine name; the second answer ends the prompt, and the list is
    // unchanged.
    tree.fakeUi.inputBoxAnswers = {QStringLiteral("Mars"), QString()};
    tool(window, 1);
    EXPECT_EQ(listed(window), (QStringList{"One", "Red"}));
}

TEST_F(EngineBuilderWindowTest, InstallFillsTheWindowHooks) {
    // Keeps the hooks so they can be put back, since installEngineWindows changes process-wide
    // state.
    WindowHooks saved = windowHooks();
    installEngineWindows();
    EXPECT_TRUE(windowHooks().ShowEngineDataUpdate);
    EXPECT_TRUE(windowHooks().ShowEngineBuilder);
    EXPECT_NE(engineLoadWindows(), nullptr);
    // Restores the hooks and clears the load windows so later tests start without them.
    windowHooks() = saved;
    setEngineLoadWindows(nullptr);
}

} // namespace
