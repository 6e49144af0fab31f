/*
 * Exercises clsEngine, the engine table loaded from the downloaded engine data file and from the
 * user's Engines.dat in the working folder, inside a temporary tree whose fake UI services record
 * each message box. RecordingWindows is installed as the engine-load windows hook for every test.
 * It merges the splash-close and update-window calls it receives with those message boxes into one
 * ordered event list. Tests load through the fixture, then compare that list, the error log and
 * the table's 1-based lookups, URLs, post strings and weight collections. The last two tests
 * install the shared g_oEngine and g_oPreference globals and release them again.
 */
#include "lookup/clsEngine.h"
#include "core/QStringPrinter.h"
#include "core/clsPreference.h"
#include "core/modGlobals.h"
#include "lookup/EngineLoadWindows.h"
#include "platform/vb/VbError.h"
#include "support/TempTree.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Exact text the tests expect in the first message box when the data file is absent, so any change
// to the engine's wording must be made here too.
const QString kMissingMessage = QStringLiteral(
    "Engine data file is not found. If this is the first time you run the program, you need to download the "
    "engine data file from our web site. ");
// Exact text expected when no usable table results, both after an update window that leaves no
// file and after a present file that yields no engine.
const QString kCorruptMessage = QStringLiteral("Engine data file is corrupted or missing, you need to "
                                               "download the new engine data file from our web site by "
                                               "clicking the 'File/Update Engine Data' menu item from the "
                                               "main menu bar and follow the instructions on the "
                                               "screen.");

// Records the windows the engine table opens, interleaved with the fake's message boxes.
class RecordingWindows : public EngineLoadWindows {
public:
    // Keeps a reference to the fake UI; the fixture passes tree.fakeUi, which lives in the base
    // class and so is built before and destroyed after this recorder.
    explicit RecordingWindows(FakeUiServices& ui) : m_ui(ui) {}

    // Optional action run from inside the update window, so a test can play the download, for
    // example by writing the data file before the engine reads it again.
    std::function<void()> onUpdate;

    // Pulls in message boxes shown since the last recorded event before answering, so a box shown
    // last is never missing from the list.
    QStringList events() {
        sync();
        return m_events;
    }
    // Syncing first puts any message box shown before the splash closed ahead of this event.
    void CloseSplash() override {
        sync();
        m_events.append(QStringLiteral("CloseSplash"));
    }
    // Syncing first keeps earlier boxes ahead of Update, and onUpdate runs only after Update is
    // appended, so anything it causes is ordered after it.
    void ShowEngineDataUpdate() override {
        sync();
        m_events.append(QStringLiteral("Update"));
        if (onUpdate)
            onUpdate();
    }

private:
    // Walks the fake UI's calls from m_seen to the end and appends only MsgBox calls, formatted
    // with flags, title and text: flags 64, title Error and text T give "MsgBox 64 Error: T".
    // m_seen passes every call, so other kinds are skipped and no call is appended twice.
    void sync() {
        for (; m_seen < m_ui.calls.size(); ++m_seen) {
            const FakeUiServices::Call& call = m_ui.calls[m_seen];
            if (call.kind == QLatin1String("MsgBox"))
                m_events.append(
                    QStringLiteral("MsgBox %1 %2: %3").arg(call.flags).arg(call.title, call.text));
        }
    }

    FakeUiServices& m_ui;
    // Index of the first fake UI call not yet examined.
    size_t m_seen = 0;
    QStringList m_events;
};

// Two markets and four listed names, of which the tests expect three engines, because the third
// US/Global entry repeats Google in other case. Google's query uses <KeyWord> and <KEYWORD> to
// show that placeholders match in any case; Search.test splits its query over two parts with no
// placeholder; Google UK holds only a URL and a weight.
const QByteArray kEngineData =
    "[Markets]\r\n1=US/Global\r\n2=UK/European\r\n"
    "[US/Global]\r\n1=Google\r\n2=Search.test\r\n3=google\r\n"
    "[UK/European]\r\n1=Google UK\r\n"
    "[Google]\r\nEngineURL=http://www.google.test\r\n"
    "QueryKeyword1=/search?q=<KeyWord>&oq=<KEYWORD>\r\nWeight=100\r\n"
    "PostString=q=<KEYWORD> x\r\nSubmitMethod=Get\r\n"
    "[Search.test]\r\nEngineURL=http://search.test\r\nQueryKeyword1=/find?p=\r\n"
    "QueryKeyword2=&n=10\r\nWeight=40\r\nSubmitMethod=Post\r\nPostString=k=<keyword>\r\n"
    "[Google UK]\r\nEngineURL=http://www.google.test.uk\r\nWeight=80\r\n";

class ClsEngineTest : public TempTreeTest {
protected:
    // The hook is cleared on teardown so it never points at the recorder of a fixture already
    // destroyed.
    void SetUp() override { setEngineLoadWindows(&windows); }
    void TearDown() override { setEngineLoadWindows(nullptr); }
    // The folder and file name are joined with no separator, so windowsFolder() is used as a path
    // that ends in one.
    QString dataFile() const { return tree.windowsFolder() + QStringLiteral("vlteng4.dat"); }
    // The default empty working folder loads only the data file; custom engines need the folder,
    // as CustomEnginesWaitForTheWorkingFolder shows.
    bool load(const QString& workingFolder = QString()) {
        return engine.loadEngineData(dataFile(), workingFolder);
    }

    RecordingWindows windows{tree.fakeUi};
    clsEngine engine;
};

// With no data file and an update window that writes nothing, the engine reports the missing file,
// offers the update, reloads, closes the splash again and reports the table unusable.
TEST_F(ClsEngineTest, NoEngineDataFileAndNoDownloadShowsBothMessages) {
    EXPECT_FALSE(load(tree.workingFolder()));
    EXPECT_EQ(windows.events(), (QStringList{QStringLiteral("CloseSplash"),
                                             QStringLiteral("MsgBox 64 Error: ") + kMissingMessage,
                                             QStringLiteral("Update"), QStringLiteral("CloseSplash"),
                                             QStringLiteral("MsgBox 64 Error: ") + kCorruptMessage}));
    // A failed load leaves every lookup empty; GetEngineIndex answers 0 for an unknown name
    // because engine indexes start at 1.
    EXPECT_EQ(engine.GetEngineCount(), 0);
    EXPECT_EQ(engine.DefaultEngineNum(), 0);
    EXPECT_EQ(engine.GetEngineIndex(QStringLiteral("Google")), 0);
    EXPECT_EQ(engine.GetEnginesDefaultWeight().Count(), 0);
    EXPECT_EQ(engine.GetEngineNameMarketCol().Count(), 0);
}

// The missing-file notice and update window come only on the first failed load of a run, and later
// ones add only a log line. The notice state outlives the engine object, and
// ResetMissingFileNotice clears it.
TEST_F(ClsEngineTest, AMissingEngineDataFileIsToldOncePerRun) {
    EXPECT_FALSE(load(tree.workingFolder()));
    const QStringList firstLoad = windows.events();
    EXPECT_EQ(firstLoad.count(QStringLiteral("Update")), 1);
    // Later loads of the same run (after the engine builder, the project editor's refresh) are quiet.
    EXPECT_FALSE(load(tree.workingFolder()));
    EXPECT_FALSE(load(tree.workingFolder()));
    EXPECT_EQ(windows.events(), firstLoad);
    EXPECT_TRUE(tree.errorLog().contains("no engine is known"));

    // A first start that already offered the update window does not offer it again.
    clsEngine::ResetMissingFileNotice();
    clsEngine::NoteEngineDataUpdateOffered();
    EXPECT_FALSE(load(tree.workingFolder()));
    // mid() skips the events of the first load, so only the events this load added are checked.
    EXPECT_EQ(windows.events().mid(firstLoad.size()).count(QStringLiteral("Update")), 0);
}

// Engines.dat alone yields a working table: both loads succeed, no downloaded engine counts toward
// DefaultEngineNum, and the custom engine is found by name in any case.
TEST_F(ClsEngineTest, CustomEnginesLoadWithoutAnEngineDataFile) {
    tree.writeFile(tree.workingFolder() + QStringLiteral("/Engines.dat"),
                   "[Markets]\r\n1=Mine\r\n[Mine]\r\n1=Local\r\n"
                   "[Local]\r\nEngineURL=http://local.test\r\nQueryKeyword1=/?q=\r\n");
    // Clearing the notice state first means the silence checked below comes from the custom
    // engines, not from a notice an earlier test already gave.
    clsEngine::ResetMissingFileNotice();
    EXPECT_TRUE(load(tree.workingFolder()));
    EXPECT_TRUE(load(tree.workingFolder()));
    EXPECT_EQ(engine.DefaultEngineNum(), 0);
    ASSERT_EQ(engine.GetEngineCount(), 1);
    EXPECT_EQ(engine.GetEngineIndex(QStringLiteral("local")), 1);
    // The user's own engines serve: no message, no update window, one log line for the run.
    EXPECT_EQ(windows.events(), QStringList());
    EXPECT_EQ(tree.errorLog().count("is missing; only the custom engines are loaded"), 1)
        << tree.errorLog().toStdString();
}

// The update window writes the file, and the reload then succeeds, so the list ends at Update with
// no second CloseSplash or corrupt-file box.
TEST_F(ClsEngineTest, AFileDownloadedByTheUpdateWindowIsRead) {
    windows.onUpdate = [&] { tree.writeFile(dataFile(), kEngineData); };
    EXPECT_TRUE(load());
    EXPECT_EQ(windows.events(),
              (QStringList{QStringLiteral("CloseSplash"),
                           QStringLiteral("MsgBox 64 Error: ") + kMissingMessage, QStringLiteral("Update")}));
    EXPECT_EQ(engine.GetEngineCount(), 3);
}

// Downloaded engines come first and DefaultEngineNum counts them, here 3; custom engines follow in
// file order, so Mine is 4 and Asia|Google is 5.
TEST_F(ClsEngineTest, LoadsTheEngineDataFileThenTheCustomEngines) {
    tree.writeFile(dataFile(), kEngineData);
    // A custom engine with a downloaded engine's market and name is skipped; one with its name in
    // another market gets its own record after the downloaded ones.
    tree.writeFile(tree.workingFolder() + QStringLiteral("/Engines.dat"),
                   "[Markets]\r\n1=US/Global\r\n2=Asia\r\n[US/Global]\r\n1=GOOGLE\r\n2=Mine\r\n"
                   "[Asia]\r\n1=Google\r\n[GOOGLE]\r\nEngineURL=http://evil.test\r\n"
                   "[Mine]\r\nEngineURL=http://mine.test\r\nQueryKeyword1=/?q=\r\n");
    ASSERT_TRUE(load(tree.workingFolder()));
    EXPECT_TRUE(windows.events().isEmpty()) << windows.events().join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(engine.DefaultEngineNum(), 3);
    ASSERT_EQ(engine.GetEngineCount(), 5);
    const QStringList expected{"US/Global|Google", "US/Global|Search.test", "UK/European|Google UK",
                               "US/Global|Mine", "Asia|Google"};
    for (int index = 1; index <= 5; ++index)
        EXPECT_EQ(engine.Record(index).Market + QLatin1Char('|') + engine.GetEnginName(index),
                  expected[index - 1]);

    // Name lookups ignore case and return the first match, so "gOOgle" finds engine 1, not custom
    // engine 5.
    EXPECT_EQ(engine.GetEngineIndex(QStringLiteral("gOOgle")), 1);
    EXPECT_EQ(engine.GetEngineIndex(QStringLiteral("Mine")), 4);
    EXPECT_EQ(engine.GetEngineIndex(QStringLiteral("Bing")), 0);
    EXPECT_EQ(engine.GetEngineURL(1), QStringLiteral("http://www.google.test"));
    // Given a market, IsEngineExist checks the market and name pair, both in any case; given a
    // name alone, it checks only the name.
    EXPECT_TRUE(engine.IsEngineExist(QStringLiteral("asia"), QStringLiteral("GOOGLE")));
    EXPECT_FALSE(engine.IsEngineExist(QStringLiteral("UK/European"), QStringLiteral("Google")));
    EXPECT_TRUE(engine.IsEngineExist(QStringLiteral("google uk")));

    // The repeated name is logged once, at load; the name-keyed lists keep the first engine.
    EXPECT_TRUE(tree.errorLog().contains("engine \"Google\" of market \"Asia\" has the name of engine 1"))
        << tree.errorLog().toStdString();
    // Five engines give four weight entries; items are numbered from 1, keys match in any case,
    // and Mine, having no Weight key, reports "0".
    const vb::Collection<NameValuePtr> weights = engine.GetEnginesDefaultWeight();
    ASSERT_EQ(weights.Count(), 4);
    EXPECT_EQ(weights.Item(QStringLiteral("GOOGLE"))->Value(), QStringLiteral("100"));
    EXPECT_EQ(weights[2]->Name(), QStringLiteral("Search.test"));
    EXPECT_EQ(weights[4]->Value(), QStringLiteral("0"));
    // The name collection holds "market|name" values under the same case-insensitive, first-wins
    // keys.
    const vb::Collection<QString> names = engine.GetEngineNameMarketCol();
    ASSERT_EQ(names.Count(), 4);
    EXPECT_EQ(names.Item(QStringLiteral("google")), QStringLiteral("US/Global|Google"));
    EXPECT_EQ(names[3], QStringLiteral("UK/European|Google UK"));
}

// Custom engines load only once a working folder is passed, and the file is found under a
// differently cased name; DefaultEngineNum stays at the three downloaded engines.
TEST_F(ClsEngineTest, CustomEnginesWaitForTheWorkingFolder) {
    tree.writeFile(dataFile(), kEngineData);
    tree.writeFile(tree.workingFolder() + QStringLiteral("/engines.DAT"),
                   "[Markets]\r\n1=Others\r\n[Others]\r\n1=Mine\r\n[Mine]\r\nEngineURL=http://mine.test\r\n");
    ASSERT_TRUE(load());
    EXPECT_EQ(engine.GetEngineCount(), 3);
    ASSERT_TRUE(load(tree.workingFolder()));
    EXPECT_EQ(engine.GetEngineCount(), 4);
    EXPECT_EQ(engine.DefaultEngineNum(), 3);
}

// 40000 does not fit the 16-bit weight, so only Big is dropped and logged while Fine loads. In the
// second file Big is the only engine and its Start value is oversized, so nothing loads and the
// corrupt-file box is shown.
TEST_F(ClsEngineTest, AnEngineWithAnOversizedNumberIsSkippedAndLogged) {
    tree.writeFile(dataFile(), "[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=Big\r\n2=Fine\r\n"
                               "[Big]\r\nWeight=40000\r\n[Fine]\r\nWeight=7\r\n");
    ASSERT_TRUE(load());
    EXPECT_EQ(engine.GetEngineCount(), 1);
    EXPECT_EQ(engine.GetDefaultWeight(1), 7);
    // The log line begins with the clsEngine_LoadEngineFile label, followed by two spaces before
    // the detail.
    EXPECT_TRUE(tree.errorLog().startsWith("clsEngine_LoadEngineFile error:  engine \"Big\""))
        << tree.errorLog().toStdString();

    tree.writeFile(dataFile(),
                   "[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=Big\r\n[Big]\r\nStart=99999\r\n");
    EXPECT_FALSE(load());
    EXPECT_EQ(windows.events().last(), QStringLiteral("MsgBox 64 Error: ") + kCorruptMessage);
}

// GetURL joins EngineURL, QueryKeyword1 and QueryKeyword2. Placeholders take the raw keyword with
// its spaces kept; with no placeholder the keyword sits between the two parts. A keyword that is
// itself a placeholder stays as typed, so replacement does not repeat, and an unknown engine gives
// an empty URL.
TEST_F(ClsEngineTest, BuildsQueriesForAKeyword) {
    tree.writeFile(dataFile(), kEngineData);
    ASSERT_TRUE(load());
    const struct {
        const char* engine;
        const char* keyword;
        const char* url;
    } cases[] = {
        {"Google", "red shoes", "http://www.google.test/search?q=red shoes&oq=red shoes"},
        {"google", "<keyword>", "http://www.google.test/search?q=<keyword>&oq=<keyword>"},
        {"Search.test", "a+b", "http://search.test/find?p=a+b&n=10"},
        {"Unknown", "x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine.GetURL(QString::fromUtf8(c.engine), QString::fromUtf8(c.keyword)),
                  QString::fromUtf8(c.url))
            << c.engine;

    // Post strings are percent-encoded after the placeholder is filled: "q=<KEYWORD> x" with "a b"
    // gives "q=a%20b%20x", the template's own space included.
    EXPECT_EQ(engine.GetPostString(1, QStringLiteral("a b")), QStringLiteral("q=a%20b%20x"));
    EXPECT_EQ(engine.GetPostString(2, QStringLiteral("c d")), QStringLiteral("k=c%20d"));
    EXPECT_EQ(engine.GetSubmitMethod(2), QStringLiteral("Post"));
    // EngineURL takes a name in any case and returns the query URL with an empty keyword, or no
    // value for an unknown name; none of these calls logs anything.
    EXPECT_EQ(engine.EngineURL(QStringLiteral("search.TEST")).value_or(QString()),
              QStringLiteral("http://search.test/find?p=&n=10"));
    EXPECT_FALSE(engine.EngineURL(QStringLiteral("Unknown")).has_value());
    EXPECT_TRUE(tree.errorLog().isEmpty());
}

// Before any load, each URL lookup logs a subscript error under the GetURL label and answers
// empty. Once three engines are loaded, indexes outside 1 to 3 throw vb::VbError.
TEST_F(ClsEngineTest, EmptyTableAnswersAndBadIndexesThrow) {
    EXPECT_EQ(engine.GetURL(QStringLiteral("Google"), QStringLiteral("x")), QString());
    EXPECT_FALSE(engine.EngineURL(QStringLiteral("Google")).has_value());
    EXPECT_EQ(tree.errorLog(), QByteArray("clsEngine_GetURL error:  Subscript out of range\r\n"
                                          "clsEngine_GetURL error:  Subscript out of range\r\n"));
    EXPECT_FALSE(engine.IsEngineExist(QStringLiteral("US/Global"), QStringLiteral("Google")));
    EXPECT_EQ(engine.GetEngineCount(), 0);

    tree.writeFile(dataFile(), kEngineData);
    ASSERT_TRUE(load());
    for (int index : {0, -1, 4})
        EXPECT_THROW(engine.GetEngineKey(index), vb::VbError) << index;
}

// Each key is written upper-cased with blanks around "=", and its value names the key in its own
// case. The test therefore shows that keys match in any case, blanks are trimmed and values keep
// their case; the listed name " Full " is trimmed too.
TEST_F(ClsEngineTest, EveryFieldGetterReadsItsKey) {
    using Getter = QString (clsEngine::*)(int) const;
    const std::pair<const char*, Getter> getters[] = {
        {"EngineKey", &clsEngine::GetEngineKey},
        {"EngineURL", &clsEngine::GetEngineURL},
        {"SearchURL", &clsEngine::GetSearchURL},
        {"LoginURL", &clsEngine::GetLoginURL},
        {"ResultStartString", &clsEngine::GetResultStartString},
        {"ResultEndString", &clsEngine::GetResultEndString},
        {"Sectionstart", &clsEngine::GetSectionStart},
        {"SectionEnd", &clsEngine::GetSectionEnd},
        {"beginTitle", &clsEngine::GetBeginTitle},
        {"endTitle", &clsEngine::GetEndTitle},
        {"beginURL", &clsEngine::GetBeginURL},
        {"endURL", &clsEngine::GetEndURL},
        {"beginMatches", &clsEngine::GetbeginMatches},
        {"endMatches", &clsEngine::GetendMatches},
        {"NextPage1", &clsEngine::GetNextPage1},
        {"NextPage2", &clsEngine::GetNextPage2},
        {"NextPage3", &clsEngine::GetNextPage3},
        {"NextPage4", &clsEngine::GetNextPage4},
        {"QuerySuggest1", &clsEngine::GetQuerySuggest1},
        {"QuerySuggest2", &clsEngine::GetQuerySuggest2},
        {"SuggestStartString", &clsEngine::GetSuggestStartString},
        {"SuggestEndString", &clsEngine::GetSuggestEndString},
        {"SuggestSectionStart", &clsEngine::GetSuggestSectionStart},
        {"SuggestSectionEnd", &clsEngine::GetSuggestSectionEnd},
        {"beginCountSection", &clsEngine::GetBeginCountSection},
        {"endCountSection", &clsEngine::GetEndCountSection},
        {"begineKeywordSection", &clsEngine::GetBegineKeywordSection},
        {"endKeywordSection", &clsEngine::GetEndKeywordSection},
        {"SubmitMethod", &clsEngine::GetSubmitMethod},
    };
    QByteArray file = "[Markets]\r\n1=Others\r\n[Others]\r\n1= Full \r\n[Full]\r\n";
    for (const auto& getter : getters)
        file += QByteArray(getter.first).toUpper() + " = <" + getter.first + ">\r\n";
    tree.writeFile(dataFile(), file);
    ASSERT_TRUE(load());
    EXPECT_EQ(engine.GetEnginName(1), QStringLiteral("Full"));
    for (const auto& getter : getters)
        EXPECT_EQ((engine.*getter.second)(1), QStringLiteral("<%1>").arg(QLatin1String(getter.first)))
            << getter.first;
}

// engineCatalog() follows g_oEngine: it answers the installed table, and null once that table is
// reset.
TEST_F(ClsEngineTest, TheSharedTableIsTheInstalledCatalog) {
    tree.writeFile(dataFile(), kEngineData);
    g_oEngine = std::make_unique<clsEngine>();
    EXPECT_EQ(engineCatalog(), g_oEngine.get());
    ASSERT_TRUE(g_oEngine->loadEngineData(dataFile(), QString()));
    EXPECT_EQ(engineCatalog()->GetEngineIndex(QStringLiteral("Google UK")), 3);
    EXPECT_EQ(engineCatalog()->GetEnginesDefaultWeight().Count(), 3);
    g_oEngine.reset();
    EXPECT_EQ(engineCatalog(), nullptr);
}

// BuildStartupPaths sets g_sEngineDataFile, which the argument-free loadEngineData reads along
// with g_sWorkingFolder. Each load of the shared table refreshes the preference's engine weights:
// three after the first load, four once the custom engine arrives, with keys matched in any case.
TEST_F(ClsEngineTest, EveryLoadOfTheSharedTableUpdatesTheEngineWeights) {
    modGlobals::BuildStartupPaths();
    tree.writeFile(g_sEngineDataFile, kEngineData);
    g_oEngine = std::make_unique<clsEngine>();
    ASSERT_TRUE(g_oEngine->loadEngineData());
    g_oPreference = std::make_unique<clsPreference>();
    g_oPreference->GetSettings();
    EXPECT_EQ(g_oPreference->EngineWeight().Count(), 3);

    // Once the working folder is known, the custom engines arrive and get their weights too.
    g_sWorkingFolder = tree.workingFolder();
    tree.writeFile(tree.workingFolder() + QStringLiteral("/Engines.dat"),
                   "[Markets]\r\n1=Others\r\n[Others]\r\n1=Mine\r\n[Mine]\r\nEngineURL=http://mine.test\r\n");
    ASSERT_TRUE(g_oEngine->loadEngineData());
    EXPECT_EQ(g_oPreference->EngineWeight().Count(), 4);
    ASSERT_TRUE(g_oPreference->EngineWeight().Contains(QStringLiteral("mine")));
    EXPECT_EQ(g_oPreference->EngineWeight().Item(QStringLiteral("Google"))->Value(), QStringLiteral("100"));

    // Releases the globals so later tests start without them.
    modGlobals::ReleaseGlobals();
    g_oEngine.reset();
    g_sWorkingFolder.clear();
}

} // namespace
