/*
 * Drives the project editor, frmProject, end to end with real widgets and the tree's fake UI
 * services. The fixture writes an engine table, loads it into the global g_oEngine and builds a
 * project list naming two projects. Each test opens the editor on a project, changes controls
 * found by object name, clicks OK or Cancel, and checks the project in memory and the files under
 * Projects/<id> in the working folder. The keyword and domain dialogs the editor opens are modal,
 * so whenShown must be armed before the click that opens them, and answers for message boxes,
 * input boxes and file dialogs must be queued in the fake UI before the click that asks.
 */
#include "projectdialogs/frmProject.h"
#include "DialogFixture.h"
#include "core/modCommon.h"
#include "lookup/EngineLoadWindows.h"
#include "lookup/clsEngine.h"
#include "platform/grid/GridTable.h"
#include "platform/storage/IniFile.h"
#include "platform/widgets/GridTableView.h"
#include "projectdialogs/ProjectWindows.h"
#include "projectdialogs/frmURLs.h"
#include "projectdialogs/frmkeywords.h"
#include "projects/WindowHooks.h"
#include "support/HeldFolder.h"
#include "support/ListFieldNames.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <optional>

namespace {

// An engine table in INI form: [Markets] names two market sections, each market section lists its
// engines, and each engine has its own section with a weight; one engine name holds a pipe, so
// stored names containing one are checked too.
const QByteArray kEngineData = "[Markets]\r\n1=US/Global\r\n2=UK/European\r\n"
                               "[US/Global]\r\n1=Google\r\n2=Ask|Jeeves\r\n3=AltaVista\r\n"
                               "[UK/European]\r\n1=Yahoo UK\r\n"
                               "[Google]\r\nWeight=100\r\n[Ask|Jeeves]\r\nWeight=50\r\n"
                               "[AltaVista]\r\nWeight=40\r\n[Yahoo UK]\r\nWeight=60\r\n";
const QString kAlphaID = QStringLiteral("AAAA0000AAAA0000AAAA0000AAAA0000");
const QString kBetaID = QStringLiteral("BBBB0000BBBB0000BBBB0000BBBB0000");

// Engine loading reports through these; the empty bodies keep it from showing any window during
// tests.
class NoWindows : public EngineLoadWindows {
public:
    void CloseSplash() override {}
    void ShowEngineDataUpdate() override {}
};

// Runs `action` on the first visible top-level window of type T once it shows
// (a modal dialog started by the click that follows).
template <typename T> void whenShown(std::function<void(T&)> action) {
    // The counter and the poll itself are shared, so every rescheduled copy of the closure sees
    // the same count and can queue itself again.
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, tries, poll] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<T*>(widget); window && window->isVisible()) {
                action(*window);
                return;
            }
        // Tries every 10 ms and gives up silently after 200 tries, about two seconds, leaving the
        // dialog open.
        if (++*tries < 200)
            QTimer::singleShot(10, *poll);
    };
    // A zero delay still waits for the event loop, so the first check runs inside the modal loop
    // that the following click starts.
    QTimer::singleShot(0, *poll);
}

class ProjectEditorTest : public DialogTest {
protected:
    // Order matters: the base SetUp points the working folder into the tree first, the load
    // windows are set before engines load, and the engine file must exist before loadEngines reads
    // it.
    void SetUp() override {
        DialogTest::SetUp();
        // The template a newly saved project gets a copy of, checked byte for byte in the first
        // test.
        tree.writeFile(tree.programFolder() + QStringLiteral("/Ranking.vdb"), "template");
        setEngineLoadWindows(&noWindows);
        tree.writeFile(tree.windowsFolder() + QStringLiteral("vlteng4.dat"), kEngineData);
        loadEngines();
        projectList = clsMain::New();
        // loadProjects runs first, then the two names are added by hand so name checks see Alpha
        // and Beta whether or not their folders exist.
        projectList->loadProjects();
        projectList->IDNames()->Add(std::make_shared<clsIDName>(kAlphaID, QStringLiteral("Alpha")),
                                    QStringLiteral("Alpha"));
        projectList->IDNames()->Add(std::make_shared<clsIDName>(kBetaID, QStringLiteral("Beta")),
                                    QStringLiteral("Beta"));
    }
    void TearDown() override {
        // Clears the global engine and the load windows pointer, which points at this fixture's
        // member, before the base restores the working folder.
        g_oEngine = nullptr;
        setEngineLoadWindows(nullptr);
        DialogTest::TearDown();
    }
    void loadEngines() {
        auto engine = std::make_unique<clsEngine>();
        // A failed ASSERT ends only this helper; g_oEngine is replaced only after loading
        // succeeded.
        ASSERT_TRUE(engine->loadEngineData(tree.windowsFolder() + QStringLiteral("vlteng4.dat"),
                                           tree.workingFolder()));
        g_oEngine = std::move(engine);
    }
    void loadEnginesAllowingNone() {
        // Replaces g_oEngine whatever loading returns, for tests with no engine data file.
        g_oEngine = std::make_unique<clsEngine>();
        g_oEngine->loadEngineData(tree.windowsFolder() + QStringLiteral("vlteng4.dat"), tree.workingFolder());
    }

    // Project Alpha on disk: Google ticked, two keywords, an own site and a
    // competitor.
    ProjectPtr savedAlpha() {
        auto project = std::make_shared<clsProject>();
        project->setID(kAlphaID);
        project->setName(QStringLiteral("Alpha"));
        project->setLinksNum(30);
        project->setStartDate(vb::DateSerial(2024, 5, 1));
        project->Engines()->Add(QStringLiteral("Google"), QStringLiteral("Google"));
        for (const QString& text : {QStringLiteral("red shoes"), QStringLiteral("blue hats")}) {
            auto keyword = std::make_shared<clsKeyword>();
            keyword->setKeyword(text);
            project->Keywords()->Add(keyword, text);
        }
        addSite(*project, QStringLiteral("alpha.com"), 0);
        addSite(*project, QStringLiteral("rival.com"), 1);
        // Saving here puts all of Alpha's files on disk, so tests can compare bytes before and
        // after the editor.
        EXPECT_TRUE(project->SaveSettings());
        return project;
    }
    // competitor is 0 for an own site and 1 for a competitor, the flag stored after '#|#' in
    // URL.dat.
    static void addSite(clsProject& project, const QString& url, int16_t competitor) {
        auto site = std::make_shared<clsURL>();
        site->setURL(url);
        site->setIsCompetitor(competitor);
        project.URLs()->Add(site, url);
    }
    QString projectFile(const QString& id, const QString& name) const {
        // Builds <working folder>/Projects/<id>/<name>, where each project's files live.
        return tree.workingFolder() + QStringLiteral("/Projects/") + id + QLatin1Char('/') + name;
    }
    QByteArray projectBytes(const QString& id, const QString& name) const {
        return tree.readFile(projectFile(id, name));
    }

    void open(const ProjectPtr& project) {
        // Replaces, and so destroys, any editor a previous open left, which lets a test open the
        // same project again.
        editor = std::make_unique<frmProject>();
        editor->setProject(project);
        editor->setMain(projectList);
        editor->show();
    }
    QTreeWidgetItem* engineNode(const QString& name) const {
        auto* engines = control<QTreeWidget>(*editor, "tvwEngine");
        // Searches markets at the top level and engines one level below; a name not found fails
        // the test and returns null.
        for (int m = 0; m < engines->topLevelItemCount(); ++m)
            for (int e = 0; e < engines->topLevelItem(m)->childCount(); ++e)
                if (engines->topLevelItem(m)->child(e)->text(0) == name)
                    return engines->topLevelItem(m)->child(e);
        ADD_FAILURE() << "no engine " << name.toStdString();
        return nullptr;
    }
    GridTable& grid() const { return control<GridTableView>(*editor, "grdKeywords")->grid(); }
    QStringList gridRows() const {
        QStringList rows;
        // Row 0 is the header, so data rows start at 1; each row reads as keyword, '=', then its
        // flag column, e.g. 'red shoes=1'.
        for (int row = 1; row < grid().Rows(); ++row)
            rows.append(grid().TextMatrix(row, 0) + QLatin1Char('=') + grid().TextMatrix(row, 1));
        return rows;
    }
    static QStringList listTexts(const QTreeWidget* list) {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts.append(list->topLevelItem(i)->text(0));
        return texts;
    }
    // Adds keywords through the add-keywords dialog's typing box.
    void addTypedKeywords(const QString& text) {
        // Armed before the click, since cmdAddKW opens the keyword dialog modally and the click
        // returns only after cmdOK closes it.
        whenShown<frmkeywords>([text](frmkeywords& dialog) {
            dialog.findChild<QPlainTextEdit*>(QStringLiteral("txtKeywords"))->setPlainText(text);
            dialog.findChild<QAbstractButton*>(QStringLiteral("cmdOK"))->click();
        });
        click(*editor, "cmdAddKW");
    }
    QString setting(const QString& id, const QString& key) const {
        // Reads one key of the [Setting] section of the project's Setting.dat.
        return IniFile(projectFile(id, QStringLiteral("Setting.dat"))).value(QStringLiteral("Setting"), key);
    }

    // setEngineLoadWindows keeps a pointer to this member, which TearDown clears.
    NoWindows noWindows;
    MainPtr projectList;
    std::unique_ptr<frmProject> editor;
};
} // namespace

TEST_F(ProjectEditorTest, ANewProjectIsCreatedThroughTheEditor) {
    // The domain list the domain manager offers; only shop.com is ticked below.
    tree.writeFile(frmURLs::DomainListFile(), "shop.com\r\nother.com\r\n");
    auto project = std::make_shared<clsProject>();
    open(project);
    // A new project opens on the first tab with 10 links and an empty message.
    EXPECT_EQ(control<QTabWidget>(*editor, "sstProject")->currentIndex(), 0);
    EXPECT_EQ(control<QComboBox>(*editor, "cboLinks")->currentText(), QStringLiteral("10"));
    EXPECT_EQ(control<QPlainTextEdit>(*editor, "txtMessage")->toPlainText(), QString());

    // The surrounding blanks are trimmed on save, giving 'Shop'.
    control<QLineEdit>(*editor, "txtName")->setText(QStringLiteral("  Shop  "));
    control<QComboBox>(*editor, "cboLinks")->setEditText(QStringLiteral("25"));
    engineNode(QStringLiteral("Ask|Jeeves"))->setCheckState(0, Qt::Checked);
    engineNode(QStringLiteral("Yahoo UK"))->setCheckState(0, Qt::Checked);
    // 'RED SHOES' is dropped as a repeat of 'red shoes'; new keywords get flag 1.
    addTypedKeywords(QStringLiteral("red shoes\nblue hats\nRED SHOES\n"));
    EXPECT_EQ(gridRows(), (QStringList{"red shoes=1", "blue hats=1"}));

    whenShown<frmURLs>([](frmURLs& manager) {
        auto* list = manager.findChild<QTreeWidget*>(QStringLiteral("lvwURLs"));
        list->findItems(QStringLiteral("shop.com"), Qt::MatchExactly)[0]->setCheckState(0, Qt::Checked);
        manager.findChild<QAbstractButton*>(QStringLiteral("cmdOK"))->click();
    });
    click(*editor, "cmdAddURL");
    // Answers are used in order: 'bad' has no dot so the box is asked again, and the second answer
    // is stored as 'rival.com', without its scheme.
    tree.fakeUi.inputBoxAnswers.push_back(QStringLiteral("bad")); // no "." : asked again
    tree.fakeUi.inputBoxAnswers.push_back(QStringLiteral("http://rival.com"));
    click(*editor, "cmdAddCompetitorURL");
    EXPECT_EQ(listTexts(control<QTreeWidget>(*editor, "lvwURLs")), (QStringList{"shop.com"}));
    EXPECT_EQ(listTexts(control<QTreeWidget>(*editor, "lvwCompetitorURL")), (QStringList{"rival.com"}));

    click(*editor, "cmdOK");
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(editor->Cancelled());
    // A new project gets a generated ID on save.
    EXPECT_TRUE(clsProject::IsValidProjectID(project->ID())) << project->ID().toStdString();
    EXPECT_EQ(project->Name(), QStringLiteral("Shop"));
    EXPECT_EQ(project->LinksNum(), 25);
    // The next lookup is the fixture's fixed today.
    EXPECT_EQ(project->NextLookup(), vb::DateSerial(2024, 6, 15));

    const QString id = project->ID();
    EXPECT_EQ(setting(id, QStringLiteral("Name")), QStringLiteral("Shop"));
    EXPECT_EQ(setting(id, QStringLiteral("NumLink")), QStringLiteral("25"));
    // The start date is stored as text built from the fixed today, month name first.
    EXPECT_EQ(setting(id, QStringLiteral("StartDate")), QStringLiteral("June,15 2024"));
    EXPECT_EQ(setting(id, QStringLiteral("SchedlerEnable")), QStringLiteral("False"));
    // Own sites first, then competitors, each with its flag after '#|#', and an empty line closing
    // the file.
    EXPECT_EQ(projectBytes(id, QStringLiteral("URL.dat")),
              QByteArray("shop.com#|#0\r\nrival.com#|#1\r\n\r\n"));
    EXPECT_EQ(projectBytes(id, QStringLiteral("Keywords.dat")),
              QByteArray("red shoes#|#1\r\nblue hats#|#1\r\n"));
    // Engines in table order, with the pipe inside a name kept as is.
    EXPECT_EQ(projectBytes(id, QStringLiteral("Engine.dat")), QByteArray("Ask|Jeeves\r\nYahoo UK\r\n\r\n"));
    // The template from the program folder, copied unchanged.
    EXPECT_EQ(projectBytes(id, QStringLiteral("Ranking.vdb")), QByteArray("template"));
}

TEST_F(ProjectEditorTest, CancelLeavesTheProjectInMemoryAndOnDiskAsItWas) {
    const ProjectPtr project = savedAlpha();
    // Snapshots every project file, notes included, to compare after Cancel.
    const QStringList files{"Setting.dat", "URL.dat", "Keywords.dat", "Engine.dat", "notes.dat"};
    QList<QByteArray> before;
    for (const QString& file : files)
        before.append(projectBytes(kAlphaID, file));
    open(project);
    // An existing project's message box starts with a default text, where a new project's starts
    // empty.
    EXPECT_EQ(control<QPlainTextEdit>(*editor, "txtMessage")->toPlainText(),
              QStringLiteral("Your veltrosa reports have been attached."));

    control<QLineEdit>(*editor, "txtName")->setText(QStringLiteral("Renamed"));
    addTypedKeywords(QStringLiteral("green socks"));
    // Row 1, column 0 selects 'red shoes' alone, so only it is removed.
    grid().setRowCol(1, 0); // red shoes alone
    // Two Yes answers used in order: one for the keyword removal and one for the competitor
    // removal.
    tree.fakeUi.msgBoxAnswers = {UiServices::vbYes, UiServices::vbYes};
    click(*editor, "cmdRemoveKw");
    auto* competitors = control<QTreeWidget>(*editor, "lvwCompetitorURL");
    competitors->topLevelItem(0)->setSelected(true);
    click(*editor, "cmdDeleteCompetitorURL");
    engineNode(QStringLiteral("Google"))->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(gridRows(), (QStringList{"blue hats=1", "green socks=1"}));
    EXPECT_EQ(competitors->topLevelItemCount(), 0);

    click(*editor, "cmdCancel");
    EXPECT_TRUE(editor->Cancelled());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(project->Name(), QStringLiteral("Alpha"));
    EXPECT_EQ(project->Keywords()->Count(), 2);
    EXPECT_TRUE(project->Keywords()->Contains(QStringLiteral("red shoes")));
    EXPECT_EQ(project->URLs()->Count(), 2);
    EXPECT_EQ(project->Engines()->Count(), 1);
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(projectBytes(kAlphaID, files[i]), before[i]) << files[i].toStdString();
}

TEST_F(ProjectEditorTest, EachRefusedFormKeepsTheDialogOpenOnItsTab) {
    // Per case: one change that OK must refuse, the only message expected, its box title, the tab
    // the editor must switch to and the control that must hold focus.
    const struct {
        const char* what;
        std::function<void(frmProject&)> change;
        const char* message;
        const char* title;
        int tab;
        const char* focus;
    } cases[] = {
        {"empty name", [](frmProject& e) { e.findChild<QLineEdit*>("txtName")->clear(); },
         "Please enter a Project Name.", "Project", 0, "txtName"},
        {"blank name", [](frmProject& e) { e.findChild<QLineEdit*>("txtName")->setText("   "); },
         "Please enter a Project Name.", "Project", 0, "txtName"},
        {"slash", [](frmProject& e) { e.findChild<QLineEdit*>("txtName")->setText("a/b"); },
         "Invalid characters are in the project name. Please enter a valid "
         "project name",
         "Project", 0, "txtName"},
        {"separator", [](frmProject& e) { e.findChild<QLineEdit*>("txtName")->setText("a#|#b"); },
         "Invalid characters are in the project name. Please enter a valid "
         "project name",
         "Project", 0, "txtName"},
        {"other project's name", [](frmProject& e) { e.findChild<QLineEdit*>("txtName")->setText("beta "); },
         "Project \"beta \" already exist. Please select another name.", "Project", 0, "txtName"},
        {"links text", [](frmProject& e) { e.findChild<QComboBox*>("cboLinks")->setEditText("many"); },
         "Please specify the number of links you want to scan.", "Project", 0, "cboLinks"},
        {"links 0", [](frmProject& e) { e.findChild<QComboBox*>("cboLinks")->setEditText("0"); },
         "Please enter valid number for 'links you want to scan'", "Project", 0, "cboLinks"},
        {"links too many", [](frmProject& e) { e.findChild<QComboBox*>("cboLinks")->setEditText("40000"); },
         "Please enter valid number for 'links you want to scan'", "Project", 0, "cboLinks"},
        {"no engine",
         [](frmProject& e) {
             auto* engines = e.findChild<QTreeWidget*>("tvwEngine");
             // Alpha ticks one engine, in the first market, so unticking that market leaves none.
             engines->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
         },
         "Please select the engines you want to rank.", "Project", 1, "tvwEngine"},
        {"no keyword", [](frmProject& e) { e.findChild<GridTableView*>("grdKeywords")->grid().setRows(1); },
         "Please add a Keyword.", "Project", 2, "grdKeywords"},
        {"no own site", [](frmProject& e) { e.findChild<QTreeWidget*>("lvwURLs")->clear(); },
         "Please add an URL.", "Project", 3, "lvwURLs"},
        {"bad e-mail",
         [](frmProject& e) {
             e.findChild<QCheckBox*>("chkSentReport")->click();
             // Ticking the report box asks for an address, and 'nobody' is refused.
             e.findChild<QLineEdit*>("txtEmail")->setText("nobody");
         },
         "Please enter a valid email address.", "Project", 5, "txtEmail"},
        {"no token", [](frmProject& e) { e.findChild<QCheckBox*>("chkGoogleApi")->click(); },
         "Please enter your google API token.", "Project", 6, "txtGoogleApiToken"},
        {"short token",
         [](frmProject& e) {
             e.findChild<QCheckBox*>("chkGoogleApi")->click();
             // 32 characters, one short of the 33 a token must have; this case alone shows its box
             // under its own title.
             e.findChild<QLineEdit*>("txtGoogleApiToken")->setText(QString(32, 'k'));
         },
         "Invalid Entry!!! Google Web API token should be 33 characters", "Google API Token", 6,
         "txtGoogleApiToken"},
    };
    const ProjectPtr project = savedAlpha();
    const QByteArray settingsBefore = projectBytes(kAlphaID, QStringLiteral("Setting.dat"));
    // Among the cases, 'beta ' is refused as Beta's name though it differs in case and by a blank,
    // and the message quotes it as typed; links of 0 or 40000 get a different message from text
    // that is no number.
    for (const auto& c : cases) {
        // Clears the fake UI so each case sees only its own message.
        tree.fakeUi.clear();
        // A fresh editor on the same saved project for each case, so one refusal does not carry
        // into the next.
        open(project);
        c.change(*editor);
        click(*editor, "cmdOK");
        ASSERT_EQ(messages().size(), 1) << c.what;
        EXPECT_EQ(messages()[0], QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(lastTitle(), QString::fromUtf8(c.title)) << c.what;
        EXPECT_EQ(control<QTabWidget>(*editor, "sstProject")->currentIndex(), c.tab) << c.what;
        auto* target = editor->findChild<QWidget*>(QString::fromUtf8(c.focus));
        QWidget* focused = editor->focusWidget();
        // Focus on the named control or on a widget inside it both count.
        EXPECT_TRUE(target && focused && (focused == target || target->isAncestorOf(focused))) << c.what;
        EXPECT_TRUE(editor->isVisible()) << c.what;
        EXPECT_EQ(project->Name(), QStringLiteral("Alpha"));
    }
    // After every refusal Setting.dat is still as saved.
    EXPECT_EQ(projectBytes(kAlphaID, QStringLiteral("Setting.dat")), settingsBefore);
}

TEST_F(ProjectEditorTest, MarketTicksReachTheirEnginesAndOnlyEnginesAreStored) {
    // A custom engine of a market already listed joins that market's node.
    tree.writeFile(tree.workingFolder() + QStringLiteral("/Engines.dat"),
                   "[Markets]\r\n1=US/Global\r\n[US/"
                   "Global]\r\n1=Mine\r\n[Mine]\r\nWeight=5\r\n");
    loadEngines();
    const ProjectPtr project = savedAlpha();
    // An engine the table does not know; it is dropped on save.
    project->Engines()->Add(QStringLiteral("Gone"), QStringLiteral("Gone"));
    open(project);
    auto* engines = control<QTreeWidget>(*editor, "tvwEngine");
    // Still two markets: the custom file adds no market, only its engine under US/Global.
    ASSERT_EQ(engines->topLevelItemCount(), 2);
    QTreeWidgetItem* us = engines->topLevelItem(0);
    EXPECT_EQ(us->text(0), QStringLiteral("US/Global"));
    QStringList children;
    for (int i = 0; i < us->childCount(); ++i)
        children.append(us->child(i)->text(0));
    // Engines under a market are sorted by name, the custom one among them.
    EXPECT_EQ(children, (QStringList{"AltaVista", "Ask|Jeeves", "Google", "Mine"}));
    // Partly checked, since only one of its four engines is ticked.
    EXPECT_EQ(us->checkState(0), Qt::PartiallyChecked);

    // Ticking a market ticks every engine under it; unticking one engine sets the market back to
    // partly checked.
    us->setCheckState(0, Qt::Checked);
    for (int i = 0; i < us->childCount(); ++i)
        EXPECT_EQ(us->child(i)->checkState(0), Qt::Checked);
    engineNode(QStringLiteral("Mine"))->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(us->checkState(0), Qt::PartiallyChecked);
    // Ticking and then unticking a market unticks its engines again.
    engines->topLevelItem(1)->setCheckState(0, Qt::Checked);
    engines->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(engineNode(QStringLiteral("Yahoo UK"))->checkState(0), Qt::Unchecked);

    click(*editor, "cmdOK");
    ASSERT_FALSE(editor->isVisible()) << messages().join(QLatin1Char('|')).toStdString();
    QStringList stored;
    for (const QString& name : *project->Engines())
        stored.append(name);
    // In the order the engines were listed; the engine the table no longer knows
    // is dropped.
    EXPECT_EQ(stored, (QStringList{"Google", "Ask|Jeeves", "AltaVista"}));
}

TEST_F(ProjectEditorTest, KeywordsArriveTypedAndFromFilesAndBadOnesAreRefused) {
    const ProjectPtr project = savedAlpha();
    open(project);
    // 'Red Shoes' repeats 'red shoes' without regard to case and is dropped; 'bad#|#one' is
    // refused with one message naming it.
    addTypedKeywords(QStringLiteral("Red Shoes\r\nbad#|#one\r\ngreen socks"));
    EXPECT_EQ(gridRows(), (QStringList{"red shoes=1", "blue hats=1", "green socks=1"}));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("bad#|#one")));

    tree.writeFile(tree.path(QStringLiteral("list.txt")), "hat, Cap\r\nscarf,cap");
    whenShown<frmkeywords>([this](frmkeywords& dialog) {
        // Index 1 splits this file at its commas, with the line break becoming a blank: 'hat',
        // 'Cap scarf' and 'cap' after trimming, where 'cap' does not repeat 'Cap scarf'.
        dialog.findChild<QComboBox*>(QStringLiteral("cboSeparetor"))->setCurrentIndex(1);
        // Queued inside the dialog, before cmdImport asks the fake UI for a file.
        tree.fakeUi.fileDialogAnswers.push_back(tree.path(QStringLiteral("list.txt")));
        dialog.findChild<QAbstractButton*>(QStringLiteral("cmdImport"))->click();
    });
    click(*editor, "cmdAddKW");
    EXPECT_EQ(gridRows(),
              (QStringList{"red shoes=1", "blue hats=1", "green socks=1", "hat=1", "Cap scarf=1", "cap=1"}));

    // A file that does not exist adds nothing.
    whenShown<frmkeywords>([this](frmkeywords& dialog) {
        tree.fakeUi.fileDialogAnswers.push_back(tree.path(QStringLiteral("missing.txt")));
        dialog.findChild<QAbstractButton*>(QStringLiteral("cmdImport"))->click();
    });
    click(*editor, "cmdAddKW");
    // The header plus the six keywords, both in the grid and in the edited project.
    EXPECT_EQ(grid().Rows(), 7);
    EXPECT_EQ(editor->EditedProject()->Keywords()->Count(), 6);
}

TEST_F(ProjectEditorTest, FlagsExportAndRemovalWorkOnTheGrid) {
    const ProjectPtr project = savedAlpha();
    open(project);
    auto* menu = editor->findChild<QMenu*>(QStringLiteral("mnuKeyword"));
    ASSERT_NE(menu, nullptr);
    // This menu entry sets both keywords' flags to 0 in the grid.
    menu->findChild<QAction*>(QStringLiteral("mnuKeywordItems5"))->trigger();
    EXPECT_EQ(gridRows(), (QStringList{"red shoes=0", "blue hats=0"}));
    EXPECT_EQ(project->Keywords()->Item(1)->Optimize(),
              1); // the grid only, until OK

    // Typed without an ending: the text filter adds ".txt".
    tree.fakeUi.fileDialogAnswers.push_back(tree.path(QStringLiteral("kwlist")));
    click(*editor, "cmdExport");
    EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("kwlist"))));
    // One keyword per line with CRLF ends and a closing empty line; the flags are not written.
    EXPECT_EQ(tree.readFile(tree.path(QStringLiteral("kwlist.txt"))),
              QByteArray("red shoes\r\nblue hats\r\n\r\n"));

    menu->findChild<QAction*>(QStringLiteral("mnuKeywordItems1"))->trigger();
    EXPECT_TRUE(control<QAbstractButton>(*editor, "cmdRemoveKw")->isEnabled());
    // A No to the removal question keeps both keywords: the header plus two rows.
    tree.fakeUi.msgBoxAnswers.push_back(UiServices::vbNo);
    click(*editor, "cmdRemoveKw");
    EXPECT_EQ(grid().Rows(), 3);
    menu->findChild<QAction*>(QStringLiteral("mnuKeywordItems2"))->trigger();
    EXPECT_FALSE(control<QAbstractButton>(*editor, "cmdRemoveKw")->isEnabled());

    click(*editor, "cmdOK");
    ASSERT_FALSE(editor->isVisible()) << messages().join(QLatin1Char('|')).toStdString();
    // The flags cleared in the grid are stored as 0 on OK.
    EXPECT_EQ(projectBytes(kAlphaID, QStringLiteral("Keywords.dat")),
              QByteArray("red shoes#|#0\r\nblue hats#|#0\r\n"));
}

TEST_F(ProjectEditorTest, TheDomainManagerChoosesOwnSitesAndCompetitorsStay) {
    // alpha.com is already an own site and must show ticked; new.com is ticked in the manager.
    tree.writeFile(frmURLs::DomainListFile(), "alpha.com\r\nnew.com\r\n");
    const ProjectPtr project = savedAlpha();
    open(project);
    whenShown<frmURLs>([](frmURLs& manager) {
        auto* list = manager.findChild<QTreeWidget*>(QStringLiteral("lvwURLs"));
        EXPECT_EQ(list->findItems(QStringLiteral("alpha.com"), Qt::MatchExactly)[0]->checkState(0),
                  Qt::Checked);
        list->findItems(QStringLiteral("new.com"), Qt::MatchExactly)[0]->setCheckState(0, Qt::Checked);
        manager.findChild<QAbstractButton*>(QStringLiteral("cmdOK"))->click();
    });
    click(*editor, "cmdAddURL");
    EXPECT_EQ(listTexts(control<QTreeWidget>(*editor, "lvwURLs")), (QStringList{"alpha.com", "new.com"}));
    EXPECT_EQ(listTexts(control<QTreeWidget>(*editor, "lvwCompetitorURL")), (QStringList{"rival.com"}));
    // The domain manager replaces only own sites; rival.com stays a competitor.
    EXPECT_TRUE(editor->EditedProject()->URLs()->Contains(QStringLiteral("rival.com")));

    // The competitor can still be removed, and the one typed like an own site is
    // asked again.
    tree.fakeUi.inputBoxAnswers = {QStringLiteral("new.com"), std::nullopt};
    click(*editor, "cmdAddCompetitorURL");
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("InputBox")).size(), 2u);
    auto* competitors = control<QTreeWidget>(*editor, "lvwCompetitorURL");
    competitors->topLevelItem(0)->setSelected(true);
    // Yes to the removal question.
    tree.fakeUi.msgBoxAnswers.push_back(UiServices::vbYes);
    click(*editor, "cmdDeleteCompetitorURL");
    EXPECT_EQ(competitors->topLevelItemCount(), 0);
    // With the list empty the delete button is disabled.
    EXPECT_FALSE(control<QAbstractButton>(*editor, "cmdDeleteCompetitorURL")->isEnabled());
    EXPECT_FALSE(editor->EditedProject()->URLs()->Contains(QStringLiteral("rival.com")));

    click(*editor, "cmdOK");
    // Only the two own sites remain, with no competitor line.
    EXPECT_EQ(projectBytes(kAlphaID, QStringLiteral("URL.dat")),
              QByteArray("alpha.com#|#0\r\nnew.com#|#0\r\n\r\n"));
}

TEST_F(ProjectEditorTest, TheTokenIsStoredTrimmedAndProtectedAndDroppedWithTheSwitch) {
    const ProjectPtr project = savedAlpha();
    open(project);
    control<QCheckBox>(*editor, "chkGoogleApi")->click();
    // 33 characters, the length the editor accepts.
    const QString token = QString(33, QLatin1Char('t'));
    control<QLineEdit>(*editor, "txtGoogleApiToken")
        ->setText(QStringLiteral("  ") + token + QStringLiteral(" "));
    click(*editor, "cmdOK");
    ASSERT_FALSE(editor->isVisible()) << messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(project->GoogleToken(), token);
    EXPECT_EQ(project->UsingGoogleAPI(), 1);
    const QString stored = setting(kAlphaID, QStringLiteral("GoogleToken"));
    EXPECT_FALSE(stored.isEmpty());
    // The stored value is not empty and does not hold the token as typed.
    EXPECT_FALSE(stored.contains(token));

    // Reopening loads the token back in plain form into an enabled box.
    open(project);
    auto* tokenBox = control<QLineEdit>(*editor, "txtGoogleApiToken");
    EXPECT_EQ(tokenBox->text(), token);
    EXPECT_TRUE(tokenBox->isEnabled());
    // Unticking clears and disables the box; ticking again does not bring the token back.
    control<QCheckBox>(*editor, "chkGoogleApi")->click();
    EXPECT_EQ(tokenBox->text(), QString());
    EXPECT_FALSE(tokenBox->isEnabled());
    control<QCheckBox>(*editor, "chkGoogleApi")->click();
    EXPECT_EQ(tokenBox->text(), QString());
}

TEST_F(ProjectEditorTest, TheHookOpensTheEditorForTheMainWindow) {
    // Sets windowHooks().EditProject to open the editor; it is cleared at the end so later tests
    // see no hook.
    installProjectWindows();
    ASSERT_TRUE(windowHooks().EditProject);
    const ProjectPtr project = savedAlpha();
    whenShown<frmProject>(
        [](frmProject& dialog) { dialog.findChild<QAbstractButton*>("cmdCancel")->click(); });
    // Cancel makes the hook return false and OK makes it return true.
    EXPECT_FALSE(windowHooks().EditProject(nullptr, project, false, projectList));
    whenShown<frmProject>([](frmProject& dialog) { dialog.findChild<QAbstractButton*>("cmdOK")->click(); });
    EXPECT_TRUE(windowHooks().EditProject(nullptr, project, false, projectList));
    windowHooks().EditProject = nullptr;
}

TEST_F(ProjectEditorTest, ADialogEndedWithoutOKOrCancelChangedNothing) {
    installProjectWindows();
    const ProjectPtr project = savedAlpha();
    const QByteArray setting = projectBytes(kAlphaID, QStringLiteral("Setting.dat"));
    // The program shutting down under the dialog ends its loop without either button.
    whenShown<frmProject>([](frmProject& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("txtName"))->setText(QStringLiteral("Changed"));
        // Hiding ends the modal loop without either button.
        dialog.hide();
    });
    // The typed name is dropped: the hook returns false and neither the project nor Setting.dat
    // changed.
    EXPECT_FALSE(windowHooks().EditProject(nullptr, project, false, projectList));
    EXPECT_EQ(project->Name(), QStringLiteral("Alpha"));
    EXPECT_EQ(projectBytes(kAlphaID, QStringLiteral("Setting.dat")), setting);
    windowHooks().EditProject = nullptr;

    // The domain manager, shown and hidden without a button, reports itself cancelled too.
    frmURLs manager;
    manager.show();
    manager.hide();
    EXPECT_TRUE(manager.Cancelled());
}

TEST_F(ProjectEditorTest, AFailedSaveLeavesEveryProjectFileAsItWas) {
    const ProjectPtr project = savedAlpha();
    // Keywords.dat is left out, as a folder replaces it below.
    const QStringList files{"Setting.dat", "URL.dat", "Engine.dat", "notes.dat"};
    QList<QByteArray> before;
    for (const QString& file : files)
        before.append(projectBytes(kAlphaID, file));
    // The keyword file cannot be written: a folder stands where it belongs.
    const QString keywordFile = projectFile(kAlphaID, QStringLiteral("Keywords.dat"));
    ASSERT_TRUE(QFile::remove(keywordFile));
    ASSERT_TRUE(QDir().mkpath(keywordFile));
    open(project);
    control<QLineEdit>(*editor, "txtName")->setText(QStringLiteral("Renamed"));
    control<QPlainTextEdit>(*editor, "txtNotes")->setPlainText(QStringLiteral("new notes"));
    click(*editor, "cmdOK");
    // Exactly one message, starting with the save failure text.
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Save project failed.")));
    EXPECT_TRUE(editor->isVisible());
    // Neither the project in memory nor any file on disk took the new name or notes, so the save
    // wrote all or nothing.
    EXPECT_EQ(project->Name(), QStringLiteral("Alpha"));
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(projectBytes(kAlphaID, files[i]), before[i]) << files[i].toStdString();
    clsProject reloaded;
    reloaded.setID(kAlphaID);
    reloaded.GetSettings();
    // Reading from disk confirms Setting.dat still holds the old name.
    EXPECT_EQ(reloaded.Name(), QStringLiteral("Alpha"));

    // Once the file can be written, the same OK saves everything.
    ASSERT_TRUE(QDir(keywordFile).removeRecursively());
    // The editor kept its inputs, so the same OK now saves the name and the keywords.
    click(*editor, "cmdOK");
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(setting(kAlphaID, QStringLiteral("Name")), QStringLiteral("Renamed"));
    EXPECT_EQ(projectBytes(kAlphaID, QStringLiteral("Keywords.dat")),
              QByteArray("red shoes#|#1\r\nblue hats#|#1\r\n"));
}

// A save that cannot be made for a reason the user can act on keeps the editor open with every
// input and says why in words: another running copy holds the folder, or a folder stands where the
// save keeps its journal. Once that is over, the same OK saves.
TEST_F(ProjectEditorTest, ASaveStoppedByAnotherCopyOrAnEntryInTheWayKeepsTheEditorAndNamesTheCause) {
    const ProjectPtr project = savedAlpha();
    const QString folder = QFileInfo(projectFile(kAlphaID, QStringLiteral("Setting.dat"))).path();
    // The path where the save keeps its journal; a folder made there blocks the save.
    const QString journal = folder + QStringLiteral("/.save-journal");
    // Holds the project folder as another running copy would while engaged; reset to release it.
    std::optional<HeldFolder> holder;
    struct Situation {
        const char* name;
        std::function<void()> make, end;
        QString told;
    };
    const Situation situations[] = {
        {"held by another copy",
         [&] {
             holder.emplace(folder);
             // An ASSERT inside these lambdas ends only the lambda, not the test.
             ASSERT_TRUE(holder->held());
         },
         [&] { holder.reset(); },
         QLatin1Char('\'') + folder + QStringLiteral("' is in use by another running copy of")},
        {"a folder where the journal goes", [&] { ASSERT_TRUE(QDir().mkpath(journal)); },
         [&] { ASSERT_TRUE(QDir(journal).removeRecursively()); },
         QLatin1Char('\'') + journal + QStringLiteral("' is in the way")},
    };
    for (const Situation& situation : situations) {
        // Clears the recorded calls so messages() sees only this round's.
        tree.fakeUi.calls.clear();
        const QByteArray settingBefore = projectBytes(kAlphaID, QStringLiteral("Setting.dat"));
        open(project);
        const QString name = QStringLiteral("Renamed ") + QLatin1String(situation.name);
        control<QLineEdit>(*editor, "txtName")->setText(name);
        control<QPlainTextEdit>(*editor, "txtNotes")->setPlainText(QStringLiteral("new notes"));
        // The obstacle is made after editing and just before OK, so only the save meets it.
        situation.make();
        click(*editor, "cmdOK");
        ASSERT_EQ(messages().size(), 1) << situation.name;
        EXPECT_TRUE(messages()[0].contains(situation.told))
            << situation.name << ": " << messages()[0].toStdString();
        EXPECT_TRUE(editor->isVisible()) << situation.name;
        EXPECT_EQ(control<QLineEdit>(*editor, "txtName")->text(), name) << situation.name;
        EXPECT_EQ(control<QPlainTextEdit>(*editor, "txtNotes")->toPlainText(), QStringLiteral("new notes"));
        // Neither the project in memory nor Setting.dat took the new name.
        EXPECT_NE(project->Name(), name) << situation.name;
        EXPECT_EQ(projectBytes(kAlphaID, QStringLiteral("Setting.dat")), settingBefore) << situation.name;

        // With the obstacle gone, the same OK saves the name still kept in the box.
        situation.end();
        click(*editor, "cmdOK");
        EXPECT_FALSE(editor->isVisible()) << situation.name;
        EXPECT_EQ(project->Name(), name);
        EXPECT_EQ(setting(kAlphaID, QStringLiteral("Name")), name) << situation.name;
    }
}

TEST_F(ProjectEditorTest, ACompetitorHoldingTheListSeparatorIsAskedAgain) {
    const ProjectPtr project = savedAlpha();
    open(project);
    // The first answer holds the '#|#' list separator and is refused; the second is stored.
    tree.fakeUi.inputBoxAnswers = {QStringLiteral("other.com#|#x.com"), QStringLiteral("other.com")};
    click(*editor, "cmdAddCompetitorURL");
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("InputBox")).size(), 2u);
    EXPECT_EQ(listTexts(control<QTreeWidget>(*editor, "lvwCompetitorURL")),
              (QStringList{"rival.com", "other.com"}));
    click(*editor, "cmdOK");
    // The own site first, then competitors in the order added.
    EXPECT_EQ(projectBytes(kAlphaID, QStringLiteral("URL.dat")),
              QByteArray("alpha.com#|#0\r\nrival.com#|#1\r\nother.com#|#1\r\n\r\n"));
}

TEST_F(ProjectEditorTest, CompetitorsAndKeywordsEnteredHereReadBackUnchanged) {
    const ProjectPtr project = savedAlpha();
    open(project);
    QStringList typed, imported, expectedSites{"alpha.com=0", "rival.com=1"},
        expectedKeywords{"red shoes=1", "blue hats=1"}, refusedTyped, refusedImported;
    // kListFieldNames gives each test text, whether it can be stored and, when not, the fault the
    // message names.
    for (const ListFieldName& name : kListFieldNames) {
        const QString text = QString::fromLatin1(name.text);
        // An answer that cannot be stored brings the box back; the empty answer ends it.
        tree.fakeUi.clear();
        // Each text is typed as a competitor with a scheme in front; an unstorable one brings a
        // second box, which the empty answer ends.
        tree.fakeUi.inputBoxAnswers = {QStringLiteral("http://") + text, QString()};
        click(*editor, "cmdAddCompetitorURL");
        EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("InputBox")).size(), name.storable ? 1u : 2u)
            << name.text;
        // Before asking again it says what is wrong with the answer.
        EXPECT_EQ(messages(), name.storable ? QStringList()
                                            : QStringList{QStringLiteral("Invalid URL. It ") +
                                                          QString::fromLatin1(name.fault) + QLatin1Char('.')})
            << name.text;
        // Every text also goes into the typed keyword list, and with 'i ' in front into the
        // imported file.
        typed.append(text);
        imported.append(QStringLiteral("i ") + text);
        if (name.storable) {
            expectedSites.append(text + QStringLiteral("=1"));
            expectedKeywords.append(text + QStringLiteral("=1"));
        } else {
            refusedTyped.append(text);
            refusedImported.append(QStringLiteral("i ") + text);
        }
    }
    // Imported keywords that can be stored follow the typed ones, in table order.
    for (const ListFieldName& name : kListFieldNames)
        if (name.storable)
            expectedKeywords.append(QStringLiteral("i ") + QString::fromLatin1(name.text) +
                                    QStringLiteral("=1"));

    tree.fakeUi.clear();
    addTypedKeywords(typed.join(QStringLiteral("\r\n")));
    // The imported texts are joined with ';', the separator picked in the dialog.
    tree.writeFile(tree.path(QStringLiteral("list.txt")), imported.join(QStringLiteral(";")).toLatin1());
    whenShown<frmkeywords>([this](frmkeywords& dialog) {
        dialog.findChild<QComboBox*>(QStringLiteral("cboSeparetor"))->setCurrentText(QStringLiteral(";"));
        tree.fakeUi.fileDialogAnswers.push_back(tree.path(QStringLiteral("list.txt")));
        dialog.findChild<QAbstractButton*>(QStringLiteral("cmdImport"))->click();
    });
    click(*editor, "cmdAddKW");
    // One refusal message for the typed batch and one for the imported batch, each naming what it
    // refused.
    EXPECT_EQ(messages(), (QStringList{modCommon::RefusedKeywordsMessage(refusedTyped),
                                       modCommon::RefusedKeywordsMessage(refusedImported)}));

    click(*editor, "cmdOK");
    ASSERT_FALSE(editor->isVisible()) << messages().join(QLatin1Char('|')).toStdString();
    // Reloading from disk shows each stored site and keyword exactly as entered, with its flag.
    clsProject reloaded;
    reloaded.setID(kAlphaID);
    reloaded.GetSettings();
    QStringList sites, keywords;
    for (const URLPtr& site : *reloaded.URLs())
        sites.append(site->URL() + QLatin1Char('=') + QString::number(site->IsCompetitor()));
    for (const KeywordPtr& keyword : *reloaded.Keywords())
        keywords.append(keyword->Keyword() + QLatin1Char('=') + QString::number(keyword->Optimize()));
    EXPECT_EQ(sites, expectedSites);
    EXPECT_EQ(keywords, expectedKeywords);
}

TEST_F(ProjectEditorTest, WithNoEngineKnownTheEnginesTabSaysWhereEnginesComeFrom) {
    // A fresh machine: no engine data file, no custom engine.
    QFile::remove(tree.windowsFolder() + QStringLiteral("vlteng4.dat"));
    loadEnginesAllowingNone();
    std::vector<QString> opened;
    // The update hook only records that it ran; the builder hook also writes a custom engine file
    // with one market and one engine.
    windowHooks().ShowEngineDataUpdate = [&](QWidget*) { opened.push_back(QStringLiteral("update")); };
    windowHooks().ShowEngineBuilder = [&](QWidget*) {
        opened.push_back(QStringLiteral("builder"));
        tree.writeFile(tree.workingFolder() + QStringLiteral("/Engines.dat"),
                       "[Markets]\r\n1=Mine\r\n[Mine]\r\n1=Local\r\n[Local]\r\nEngineURL=http://l.test\r\n");
    };
    auto project = std::make_shared<clsProject>();
    open(project);
    // With no engine known, the editor shows a hint frame with a non-empty text.
    auto* hint = control<QWidget>(*editor, "fraNoEngines");
    EXPECT_FALSE(hint->isHidden());
    EXPECT_FALSE(control<QLabel>(*editor, "lblNoEngines")->text().isEmpty());

    // The update window brings nothing: the hint stays, and nothing is asked twice.
    const auto boxesBefore = tree.fakeUi.callsOf(QStringLiteral("MsgBox")).size();
    // The update ran but brought no engine, so the hint stays and no box is added.
    click(*editor, "cmdEngineDataUpdate");
    EXPECT_FALSE(hint->isHidden());
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).size(), boxesBefore);
    // The builder makes an engine: the list shows it at once and the hint goes.
    click(*editor, "cmdEngineBuilder");
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("update"), QStringLiteral("builder")}));
    // After the builder the list reloads from the new file, so the hint hides and the new engine
    // can be ticked.
    EXPECT_TRUE(hint->isHidden());
    engineNode(QStringLiteral("Local"))->setCheckState(0, Qt::Checked);

    // Engines known: no hint.
    loadEngines();
    // With engines loaded, a fresh editor hides the hint.
    open(std::make_shared<clsProject>());
    EXPECT_TRUE(control<QWidget>(*editor, "fraNoEngines")->isHidden());
    // The hooks are global, so they are cleared before the test ends.
    windowHooks().ShowEngineDataUpdate = nullptr;
    windowHooks().ShowEngineBuilder = nullptr;
}

TEST_F(ProjectEditorTest, TypingGoesToTheFirstInputOfEachDialog) {
    open(std::make_shared<clsProject>());
    // A new project's editor focuses the name box on show.
    EXPECT_EQ(editor->focusWidget(), control<QLineEdit>(*editor, "txtName"));

    frmkeywords keywords;
    // After Prepare and show, the typing box holds focus.
    keywords.Prepare();
    keywords.show();
    EXPECT_EQ(keywords.focusWidget(), keywords.findChild<QPlainTextEdit*>(QStringLiteral("txtKeywords")));
}
