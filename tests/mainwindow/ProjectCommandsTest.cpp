#include "MainWindowFixture.h"

#include "core/modCommon.h"
#include "mainwindow/MainImages.h"
#include "mainwindow/StartUp.h"
#include "platform/grid/GridTable.h"
#include "platform/widgets/GridTableView.h"
#include "projectdialogs/ProjectWindows.h"
#include "projectdialogs/frmProject.h"
#include "projectdialogs/frmRename.h"
#include "projectdialogs/frmkeywords.h"
#include "support/HeldFolder.h"
#include "support/ListFieldNames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <csignal>
#include <functional>
#include <optional>
#include <ostream>
#include <unistd.h>

namespace {

const QString kAlphaID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString kBetaID = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

// Runs `action` on the first visible top-level window of type T once it shows (a modal dialog
// started by the command that follows).
template <typename T> void whenShown(std::function<void(T&)> action) {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, tries, poll] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<T*>(widget); window && window->isVisible()) {
                action(*window);
                return;
            }
        if (++*tries < 200)
            QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

template <typename T> T* child(QWidget& dialog, const char* name) {
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

class ProjectCommandsTest : public MainWindowTest {
protected:
    QStringList gridKeywords() const {
        GridTable& grid = control<GridTableView>(QStringLiteral("grdKeywords"))->grid();
        QStringList rows;
        for (int row = 0; row < grid.Rows(); ++row)
            rows.append(grid.TextMatrix(row, 0));
        return rows;
    }
    // The keywords as saved in the project's files.
    static QStringList savedKeywords(const QString& id) {
        clsProject project;
        project.setID(id);
        project.LoadKeywords();
        QStringList texts;
        for (const KeywordPtr& keyword : *project.Keywords())
            texts.append(keyword->Keyword() + QLatin1Char('=') + QString::number(keyword->Optimize()));
        return texts;
    }
    QStringList listedProjects() const {
        auto* list = control<QComboBox>(QStringLiteral("cboProjects"));
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names.append(list->itemText(i));
        return names;
    }
};

TEST_F(ProjectCommandsTest, KeywordsAreAddedTypedAndFromAFileAndListBreakersAreRefused) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    loadWindow();

    whenShown<frmkeywords>([](frmkeywords& dialog) {
        child<QPlainTextEdit>(dialog, "txtKeywords")
            ->setPlainText(QStringLiteral("  Green Hats \n\nRED SHOES\nbad#|#one\nsocks"));
        child<QAbstractButton>(dialog, "cmdOK")->click();
    });
    action(QStringLiteral("mnuKeywordsItem1"))->trigger();
    EXPECT_EQ(gridKeywords(), (QStringList{"red shoes", "blue shoes", "Green Hats", "socks"}));
    EXPECT_EQ(window->statusText(3), QStringLiteral("4 keywords"));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("bad#|#one")));
    EXPECT_EQ(savedKeywords(kAlphaID),
              (QStringList{"red shoes=1", "blue shoes=1", "old shoes=0", "Green Hats=1", "socks=1"}));

    // With "," the line breaks become blanks, so the second line joins the piece before it.
    tree.writeFile(tree.path(QStringLiteral("list.txt")), "hat, Cap\r\nscarf#|#x,coat\r\n");
    whenShown<frmkeywords>([this](frmkeywords& dialog) {
        child<QComboBox>(dialog, "cboSeparetor")->setCurrentIndex(1);
        tree.fakeUi.fileDialogAnswers.push_back(tree.path(QStringLiteral("list.txt")));
        child<QAbstractButton>(dialog, "cmdImport")->click();
    });
    action(QStringLiteral("mnuKeywordsItem1"))->trigger();
    EXPECT_EQ(gridKeywords(), (QStringList{"red shoes", "blue shoes", "Green Hats", "socks", "hat", "coat"}));
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[1].contains(QStringLiteral("Cap scarf#|#x")));
    EXPECT_EQ(savedKeywords(kAlphaID).size(), 7);

    // Cancel adds nothing and says nothing.
    whenShown<frmkeywords>([](frmkeywords& dialog) { dialog.reject(); });
    action(QStringLiteral("mnuKeywordsItem1"))->trigger();
    EXPECT_EQ(gridKeywords().size(), 6);
    EXPECT_EQ(messages().size(), 2);
}

TEST_F(ProjectCommandsTest, KeywordsAddedHereReadBackUnchangedFromTheKeywordFile) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    loadWindow();
    QStringList typed, refused, expected{"red shoes=1", "blue shoes=1", "old shoes=0"};
    for (const ListFieldName& name : kListFieldNames) {
        typed.append(QString::fromLatin1(name.text));
        if (name.storable)
            expected.append(typed.back() + QStringLiteral("=1"));
        else
            refused.append(typed.back());
    }
    whenShown<frmkeywords>([&typed](frmkeywords& dialog) {
        child<QPlainTextEdit>(dialog, "txtKeywords")->setPlainText(typed.join(QLatin1Char('\n')));
        child<QAbstractButton>(dialog, "cmdOK")->click();
    });
    action(QStringLiteral("mnuKeywordsItem1"))->trigger();
    EXPECT_EQ(messages(), QStringList{modCommon::RefusedKeywordsMessage(refused)});
    EXPECT_EQ(savedKeywords(kAlphaID), expected);
}

class ImportProjectsTest : public ProjectCommandsTest {
protected:
    QString v4() const { return tree.path(QStringLiteral("v4")); }
    void writeV4(const QString& relative, const QByteArray& bytes) const {
        tree.writeFile(v4() + QLatin1Char('/') + relative, bytes);
    }
    void writeV4Project(const QString& name, const QByteArray& ini) const {
        writeV4(QStringLiteral("Projects/") + name + QLatin1Char('/') + name + QStringLiteral(".dat"), ini);
    }
    void import() {
        tree.fakeUi.folderAnswers.push_back(v4());
        action(QStringLiteral("mnuFileItem8"))->trigger();
    }
    int importEndedInTheRenamePrompt(const QByteArray& oldList, const QStringList& listed);
    const QByteArray kValid = "[Schedler]\r\nSchedlerEnable=0\r\n[Engine]\r\nNumEngine=1\r\n1=Google\r\n";
};

TEST_F(ImportProjectsTest, ClashesAreRenamedBrokenProjectsSkippedAndTheCountsReported) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    loadWindow();
    writeV4(QStringLiteral("project.dat"), "[Accounts]\r\nLast=3\r\n1=alpha\r\n2=Broken\r\n3=Beta\r\n");
    writeV4Project(QStringLiteral("alpha"), kValid);
    writeV4Project(QStringLiteral("Broken"), "[Schedler]\r\nNumLink=10\r\n");
    writeV4Project(QStringLiteral("Beta"), kValid);

    tree.fakeUi.msgBoxAnswers = {UiServices::vbYes};
    whenShown<frmRename>([](frmRename& dialog) {
        child<QLineEdit>(dialog, "txtNewName")->setText(QStringLiteral("Older Alpha"));
        child<QAbstractButton>(dialog, "cmdOK")->click();
    });
    import();

    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 2) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown[0],
              QStringLiteral(
                  "The project name 'alpha' already exist, are you sure you want to import this project?"));
    EXPECT_EQ(shown[1], QStringLiteral("Projects imported: 2, skipped: 1."));
    EXPECT_EQ(listedProjects(), (QStringList{"Alpha", "Beta", "Older Alpha"}));
    // The open project does not change.
    EXPECT_EQ(control<QComboBox>(QStringLiteral("cboProjects"))->currentText(), QStringLiteral("Alpha"));
    EXPECT_EQ(window->currentProject()->ID(), kAlphaID);

    // The list file and the new projects' folders are written.
    QFile list(paths::join(g_sWorkingFolder, QStringLiteral("project.dat")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    QMap<QString, QString> saved;
    for (const QString& line :
         QString::fromUtf8(list.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        saved.insert(line.section(QStringLiteral("#|#"), 0, 0), line.section(QStringLiteral("#|#"), 1, 1));
    EXPECT_EQ(saved.keys(), (QStringList{"Alpha", "Beta", "Older Alpha"}));
    const QString betaID = saved.value(QStringLiteral("Beta"));
    EXPECT_TRUE(clsProject::IsValidProjectID(betaID));
    clsProject beta;
    beta.setID(betaID);
    beta.setName(QStringLiteral("Beta"));
    beta.GetSettings();
    EXPECT_EQ(beta.Engines()->Count(), 1);
}

TEST_F(ImportProjectsTest, NothingImportedIsNeverReportedAsSuccess) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    loadWindow();
    writeV4(QStringLiteral("project.dat"), "[Accounts]\r\nLast=1\r\n1=Alpha\r\n");
    writeV4Project(QStringLiteral("Alpha"), kValid);

    // A clash answered No, then one answered Yes and cancelled in the rename prompt.
    tree.fakeUi.msgBoxAnswers = {UiServices::vbNo};
    import();
    tree.fakeUi.msgBoxAnswers = {UiServices::vbYes};
    whenShown<frmRename>([](frmRename& dialog) { child<QAbstractButton>(dialog, "cmdCancel")->click(); });
    import();
    // An empty list.
    writeV4(QStringLiteral("project.dat"), "[Accounts]\r\nLast=0\r\n");
    import();

    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 5) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown[1], QStringLiteral("Projects imported: 0, skipped: 1."));
    EXPECT_EQ(shown[3], QStringLiteral("Projects imported: 0, skipped: 1."));
    EXPECT_EQ(shown[4], QStringLiteral("Projects imported: 0, skipped: 0."));
    EXPECT_EQ(listedProjects(), QStringList{"Alpha"});
    EXPECT_FALSE(log().contains(QStringLiteral("frmMain_ImportPreviousVersionProjects_Error")));
}

TEST_F(ImportProjectsTest, SigtermWhileTheRenameWindowIsShownEndsTheProgramCleanly) {
    // In a child process started afresh, which runs the command from the application's event loop
    // as the program does and ends with that loop.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(60); // a hang ends in SIGALRM, which fails like a crash
            addProject(QStringLiteral("Alpha"), kAlphaID);
            loadWindow();
            window->setEndProcess([] { QCoreApplication::exit(0); });
            modStartUp::InstallTerminationHandlers();
            writeV4(QStringLiteral("project.dat"), "[Accounts]\r\nLast=2\r\n1=alpha\r\n2=Beta\r\n");
            writeV4Project(QStringLiteral("alpha"), kValid);
            writeV4Project(QStringLiteral("Beta"), kValid);
            const QString listFile = paths::join(g_sWorkingFolder, QStringLiteral("project.dat"));
            const QByteArray list = tree.readFile(listFile);
            tree.fakeUi.msgBoxAnswers = {UiServices::vbYes};
            whenShown<frmRename>([](frmRename&) { ::raise(SIGTERM); });
            QTimer::singleShot(0, [this] { import(); });
            const int result = QCoreApplication::exec();
            // Nothing was imported after the shutdown, and nothing more was asked.
            const bool untouched =
                window->isUnloaded() && tree.readFile(listFile) == list && messages().size() == 1 &&
                QDir(paths::join(g_sWorkingFolder, QStringLiteral("Projects")))
                        .entryList(QDir::Dirs | QDir::NoDotAndDotDot) == QStringList{kAlphaID};
            QDir(tree.root()).removeRecursively();
            ::_exit(untouched ? result : 3);
        },
        testing::ExitedWithCode(0), "");
}

// Child process: an import from `oldList` answered Yes to the clash with "Alpha", the program ended
// by SIGTERM in the rename prompt. The exit code is 0 when every project folder written holds its
// settings and is in project.dat, the list names no project without a folder and reads `listed`.
int ImportProjectsTest::importEndedInTheRenamePrompt(const QByteArray& oldList, const QStringList& listed) {
    ::alarm(60); // a hang ends in SIGALRM, which fails like a crash
    addProject(QStringLiteral("Alpha"), kAlphaID);
    loadWindow();
    window->setEndProcess([] { QCoreApplication::exit(0); });
    modStartUp::InstallTerminationHandlers();
    writeV4(QStringLiteral("project.dat"), oldList);
    for (const char* name : {"alpha", "Beta", "Gamma"})
        writeV4Project(QString::fromLatin1(name), kValid);
    tree.fakeUi.msgBoxAnswers = {UiServices::vbYes};
    whenShown<frmRename>([](frmRename&) { ::raise(SIGTERM); });
    QTimer::singleShot(0, [this] { import(); });
    const int result = QCoreApplication::exec();
    QStringList names, ids;
    const QString listFile = paths::join(g_sWorkingFolder, QStringLiteral("project.dat"));
    for (const QString& line :
         QString::fromUtf8(tree.readFile(listFile)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        names.append(line.section(QStringLiteral("#|#"), 0, 0));
        ids.append(line.section(QStringLiteral("#|#"), 1, 1));
    }
    const QString projects = paths::join(g_sWorkingFolder, QStringLiteral("Projects"));
    QStringList folders = QDir(projects).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bool whole = true;
    for (const QString& id : ids)
        whole = whole && QFile::exists(projects + QLatin1Char('/') + id + QStringLiteral("/Setting.dat"));
    ids.sort();
    folders.sort();
    const int code = !window->isUnloaded()    ? 3
                     : names != listed        ? 4
                     : ids != folders         ? 5
                     : !whole                 ? 6
                     : messages().size() != 1 ? 7 // nothing more was asked
                                              : result;
    QDir(tree.root()).removeRecursively();
    return code;
}

TEST_F(ImportProjectsTest, SigtermUnderARenamePromptLeavesNoWrittenProjectOutOfTheList) {
    // Old lists whose clash with "Alpha" comes after projects that import without a question.
    const struct {
        const char* name;
        QByteArray oldList;
        QStringList listed; // project.dat afterwards, in order
    } cases[] = {
        {"one before", "[Accounts]\r\nLast=2\r\n1=Beta\r\n2=alpha\r\n", {"Alpha", "Beta"}},
        {"two before",
         "[Accounts]\r\nLast=3\r\n1=Beta\r\n2=Gamma\r\n3=alpha\r\n",
         {"Alpha", "Beta", "Gamma"}},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(::_exit(importEndedInTheRenamePrompt(c.oldList, c.listed)), testing::ExitedWithCode(0),
                    "");
    }
}

TEST(EngineIconKeyTest, NamesBeforeTheBracketInUpperCaseOrTheGenericPicture) {
    const std::pair<const char*, const char*> cases[] = {
        {"Google", "GOOGLE"},      {"Google(CN)", "GOOGLE"}, {"msn", "MSN"},        {"Yahoo (UK)", "Engine"},
        {"Search.test", "Engine"}, {"(x)", "Engine"},        {"Google(", "Engine"}, {"", "Engine"}};
    for (const auto& [name, key] : cases)
        EXPECT_EQ(MainImages::GetEngineIconKey(QString::fromUtf8(name)), QString::fromUtf8(key)) << name;
    EXPECT_FALSE(MainImages::Icon(QStringLiteral("GOOGLE")).isNull());
}

TEST_F(ProjectCommandsTest, EngineListFollowsTheEngineTableAndSortsByTheClickedColumn) {
    clsProject project;
    project.setID(kAlphaID);
    project.setName(QStringLiteral("Alpha"));
    for (const QString& engine : {QStringLiteral("MSN"), QStringLiteral("Nowhere"), QStringLiteral("yahoo")})
        project.Engines()->Add(engine, engine);
    ASSERT_TRUE(project.SaveSettings());
    tree.writeFile(paths::join(g_sWorkingFolder, QStringLiteral("project.dat")),
                   "Alpha#|#" + kAlphaID.toUtf8() + "\r\n");
    loadWindow();

    auto* list = control<QTreeWidget>(QStringLiteral("lvwEngines"));
    auto names = [list] {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts << list->topLevelItem(i)->text(0) + QLatin1Char('/') + list->topLevelItem(i)->text(1);
        return texts;
    };
    // The engine table's order and spelling; the engine it does not know is left out.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Yahoo/US/Global"), QStringLiteral("MSN/US/Global")}));
    EXPECT_FALSE(list->topLevelItem(0)->icon(0).isNull());
    EXPECT_EQ(list->selectedItems().value(0), list->topLevelItem(0));

    emit list->header()->sectionClicked(0);
    EXPECT_EQ(names().value(0), QStringLiteral("MSN/US/Global"));
    emit list->header()->sectionClicked(0);
    EXPECT_EQ(names().value(0), QStringLiteral("Yahoo/US/Global"));
    emit list->header()->sectionClicked(1);
    EXPECT_EQ(list->header()->sortIndicatorSection(), 1);
    EXPECT_EQ(list->header()->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(ProjectCommandsTest, ExportAsksOnlyInTheSaveDialogBeforeReplacingAFile) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    loadWindow();
    const QString existing = tree.path(QStringLiteral("existing.txt"));
    tree.writeFile(existing, "old");

    // The save dialog asked and the user chose to replace: no second question.
    tree.fakeUi.fileDialogAnswers = {existing};
    action(QStringLiteral("mnuKeywordsItem7"))->trigger();
    const auto dialogs = tree.fakeUi.callsOf(QStringLiteral("FileDialog"));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].fileDialog.save);
    EXPECT_TRUE(dialogs[0].fileDialog.confirmOverwrite);
    EXPECT_TRUE(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).empty()) << messages().join('|').toStdString();
    EXPECT_EQ(tree.readFile(existing), QByteArray("red shoes\r\nblue shoes\r\n\r\n"));

    tree.writeFile(existing, "old");
    tree.fakeUi.fileDialogAnswers = {QString()}; // Cancel: nothing written
    action(QStringLiteral("mnuKeywordsItem7"))->trigger();
    EXPECT_EQ(tree.readFile(existing), QByteArray("old"));
}

TEST_F(ProjectCommandsTest, ARenameThatChangesOnlyTheLetterCaseReachesTheProjectList) {
    addProject(QStringLiteral("shop"), kAlphaID);
    installProjectWindows();
    loadWindow();
    whenShown<frmProject>([](frmProject& editor) {
        child<QLineEdit>(editor, "txtName")->setText(QStringLiteral("Shop"));
        child<QComboBox>(editor, "cboLinks")->setEditText(QStringLiteral("10"));
        child<QAbstractButton>(editor, "cmdOK")->click();
        if (editor.isVisible())
            editor.reject(); // refused: the messages say why
    });
    action(QStringLiteral("mnuFileItem2"))->trigger();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(listedProjects(), QStringList{QStringLiteral("Shop")});
    EXPECT_EQ(window->currentProject()->Name(), QStringLiteral("Shop"));
    EXPECT_TRUE(tree.readFile(paths::join(g_sWorkingFolder, QStringLiteral("project.dat")))
                    .startsWith("Shop#|#" + kAlphaID.toLatin1()));
}

TEST_F(ProjectCommandsTest, SigtermWhileTheProjectEditorIsOpenEndsTheProgramAndKeepsTheProject) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    installProjectWindows();
    loadWindow();
    // As in the program: the end of the unload ends every event loop, the editor's included.
    window->setEndProcess([this] {
        ++processEnds;
        QCoreApplication::exit(0);
    });
    modStartUp::InstallTerminationHandlers();
    const QString settingFile = window->currentProject()->GetPath() + QStringLiteral("/Setting.dat");
    const QByteArray setting = tree.readFile(settingFile);
    const QByteArray list = tree.readFile(paths::join(g_sWorkingFolder, QStringLiteral("project.dat")));
    whenShown<frmProject>([](frmProject& editor) {
        child<QLineEdit>(editor, "txtName")->setText(QStringLiteral("Changed"));
        ::raise(SIGTERM);
    });
    action(QStringLiteral("mnuFileItem2"))->trigger(); // returns once the editor's loop has ended
    EXPECT_TRUE(window->isUnloaded());
    EXPECT_EQ(processEnds, 1);
    EXPECT_EQ(tree.readFile(settingFile), setting);
    EXPECT_EQ(tree.readFile(paths::join(g_sWorkingFolder, QStringLiteral("project.dat"))), list);
    // The application's loop runs once, so later event loops of this process run again.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

TEST_F(ProjectCommandsTest, BuilderRefreshReloadsTheGridOnlyForTheOpenProject) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    std::function<void()> refresh;
    std::shared_ptr<clsProject> given;
    windowHooks().ShowKeywordBuilder = [&](QWidget*, const std::shared_ptr<clsProject>& project, bool modal,
                                           std::function<void()> refreshCallingForm) {
        EXPECT_FALSE(modal);
        given = project;
        refresh = std::move(refreshCallingForm);
    };
    loadWindow();
    action(QStringLiteral("mnuToolsItems1"))->trigger();
    ASSERT_TRUE(refresh);
    ASSERT_EQ(given, window->currentProject());

    // The builder saved a keyword to the project's file: the grid re-reads it.
    auto added = std::make_shared<clsKeyword>();
    added->setKeyword(QStringLiteral("green shoes"));
    added->setOptimize(1);
    clsProject saved;
    saved.setID(kAlphaID);
    saved.LoadKeywords();
    saved.Keywords()->Add(added, added->Keyword());
    ASSERT_TRUE(saved.SaveKeywords());
    refresh();
    EXPECT_EQ(gridKeywords().value(2), QStringLiteral("green shoes"));
    EXPECT_EQ(window->statusText(3), QStringLiteral("3 keywords"));

    // Once another project object is open, a late refresh of the builder changes nothing.
    control<QComboBox>(QStringLiteral("cboProjects"))->activated(0);
    ASSERT_NE(given, window->currentProject());
    saved.Keywords()->Remove(QStringLiteral("green shoes"));
    ASSERT_TRUE(saved.SaveKeywords());
    refresh();
    EXPECT_EQ(gridKeywords().size(), 3);
}

// Another running copy holds a project's folder and does not go on: choosing that project leaves
// the open one on show, names the folder in use, and the list stays usable; keywords added while
// the open project's folder is held stay on show and the user is told they were not saved.
TEST_F(ProjectCommandsTest, AProjectWhoseFolderAnotherCopyHoldsIsNotOpenedAndTheListStaysUsable) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    addProject(QStringLiteral("Beta"), kBetaID);
    loadWindow();
    const ProjectPtr alpha = window->currentProject();
    ASSERT_TRUE(alpha);
    ASSERT_EQ(alpha->Name(), QStringLiteral("Alpha"));
    auto* list = control<QComboBox>(QStringLiteral("cboProjects"));
    const QString betaFolder = alpha->GetPath().section(QLatin1Char('/'), 0, -2) + QLatin1Char('/') + kBetaID;
    {
        HeldFolder holder(betaFolder);
        ASSERT_TRUE(holder.held());
        list->setCurrentIndex(list->findText(QStringLiteral("Beta")));
        list->activated(list->currentIndex());
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages()[0].contains(QLatin1Char('\'') + betaFolder +
                                           QStringLiteral("' is in use by another running copy of")))
            << messages()[0].toStdString();
        EXPECT_EQ(window->currentProject(), alpha);
        EXPECT_EQ(list->currentText(), QStringLiteral("Alpha"));
        EXPECT_TRUE(list->isEnabled());
        EXPECT_EQ(gridKeywords(), (QStringList{"red shoes", "blue shoes"}));
    }
    {
        HeldFolder holder(alpha->GetPath());
        ASSERT_TRUE(holder.held());
        whenShown<frmkeywords>([](frmkeywords& dialog) {
            child<QPlainTextEdit>(dialog, "txtKeywords")->setPlainText(QStringLiteral("socks"));
            child<QAbstractButton>(dialog, "cmdOK")->click();
        });
        action(QStringLiteral("mnuKeywordsItem1"))->trigger();
        ASSERT_EQ(messages().size(), 2);
        EXPECT_TRUE(messages()[1].contains(QLatin1Char('\'') + alpha->GetPath() + QLatin1Char('\'')))
            << messages()[1].toStdString();
        EXPECT_EQ(gridKeywords(), (QStringList{"red shoes", "blue shoes", "socks"}));
        EXPECT_EQ(savedKeywords(kAlphaID), (QStringList{"red shoes=1", "blue shoes=1", "old shoes=0"}));
    }
    // Once the other copy lets go, the project opens.
    list->setCurrentIndex(list->findText(QStringLiteral("Beta")));
    list->activated(list->currentIndex());
    ASSERT_TRUE(window->currentProject());
    EXPECT_EQ(window->currentProject()->Name(), QStringLiteral("Beta"));
}

// What the window shows of the open project, to tell a project on show from none and from a mix.
struct ShownProject {
    QString listed;
    QStringList engines, sites, keywords;
    QString title;
    QStringList reportRows; // column 0 of the ranking grid, caption row included
    int reportDates = 0;
    QString keywordCount;
    bool operator==(const ShownProject&) const = default;
};

void PrintTo(const ShownProject& shown, std::ostream* out) {
    *out << '{' << shown.listed.toStdString() << " | " << shown.engines.join(',').toStdString() << " | "
         << shown.sites.join(',').toStdString() << " | " << shown.keywords.join(',').toStdString() << " | "
         << shown.title.toStdString() << " | " << shown.reportRows.join(',').toStdString() << " | "
         << shown.reportDates << " dates | " << shown.keywordCount.toStdString() << '}';
}

class HeldProjectTest : public ProjectCommandsTest {
protected:
    ShownProject shown() const {
        ShownProject result;
        result.listed = control<QComboBox>(QStringLiteral("cboProjects"))->currentText();
        const auto texts = [this](const char* name) {
            auto* list = control<QTreeWidget>(QString::fromLatin1(name));
            QStringList items;
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                items.append(list->topLevelItem(i)->text(0));
            return items;
        };
        result.engines = texts("lvwEngines");
        result.sites = texts("lvwURLs");
        result.keywords = gridKeywords();
        result.title = control<QLabel>(QStringLiteral("lblView"))->text();
        QCoreApplication::processEvents(); // a fill of the ranking grid may finish from the event loop
        GridTable& report = control<GridTableView>(QStringLiteral("grdReport"))->grid();
        for (int row = 0; row < report.Rows(); ++row)
            result.reportRows.append(report.TextMatrix(row, 0));
        result.reportDates = control<QComboBox>(QStringLiteral("cboReportDate"))->count();
        result.keywordCount = window->statusText(3);
        return result;
    }
    // Nothing of any project: the ranking grid keeps only its caption row.
    ShownProject noProject() const {
        ShownProject none;
        none.reportRows = {QStringLiteral("Keyword")};
        return none;
    }
    static QString folderOf(const QString& id) {
        clsProject project;
        project.setID(id);
        return project.GetPath();
    }
    void choose(const QString& name) {
        auto* list = control<QComboBox>(QStringLiteral("cboProjects"));
        list->setCurrentIndex(list->findText(name));
        list->activated(list->currentIndex());
    }
    bool saysNotOpened(const QString& name) const {
        const QString text = window->statusText(1);
        return text.contains(QLatin1Char('"') + name + QLatin1Char('"')) &&
               text.contains(QStringLiteral("in use by another running copy"));
    }
};

// A start whose first project another running copy holds shows no project at all, not its name over
// empty lists; the status bar says which project and why, and nothing is logged as an error.
// Choosing the project again once it is free opens it.
TEST_F(HeldProjectTest, AStartWhoseFirstProjectIsHeldShowsNoProjectAndSaysWhy) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    addProject(QStringLiteral("Beta"), kBetaID);
    {
        HeldFolder holder(folderOf(kAlphaID));
        ASSERT_TRUE(holder.held());
        loadWindow();
        EXPECT_FALSE(window->currentProject());
        EXPECT_EQ(control<QComboBox>(QStringLiteral("cboProjects"))->currentIndex(), -1);
        EXPECT_EQ(shown(), noProject());
        EXPECT_TRUE(saysNotOpened(QStringLiteral("Alpha"))) << window->statusText(1).toStdString();
        EXPECT_FALSE(log().contains(QStringLiteral("error"), Qt::CaseInsensitive)) << log().toStdString();
    }
    choose(QStringLiteral("Alpha"));
    ASSERT_TRUE(window->currentProject());
    EXPECT_EQ(shown().listed, QStringLiteral("Alpha"));
    EXPECT_EQ(shown().engines, (QStringList{"Google", "Yahoo"}));
    EXPECT_TRUE(window->statusText(1).isEmpty()) << window->statusText(1).toStdString();
}

// The open project is listed under another name than the one in its settings file. Choosing a project
// another running copy holds leaves it on show whole, selected by its listed entry, and the status
// bar says why; the busy pointer shows while the folder is waited for, never over the box after.
TEST_F(HeldProjectTest, ASwitchToAHeldProjectKeepsTheOpenOneUnderItsListedName) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    addProject(QStringLiteral("Beta"), kBetaID);
    const QString listFile = paths::join(g_sWorkingFolder, QStringLiteral("project.dat"));
    tree.writeFile(listFile, tree.readFile(listFile).replace("Alpha#|#", "Shop#|#"));
    loadWindow();
    choose(QStringLiteral("Shop"));
    const ProjectPtr open = window->currentProject();
    ASSERT_TRUE(open);
    ASSERT_EQ(open->Name(), QStringLiteral("Alpha"));
    const ShownProject before = shown();
    ASSERT_EQ(before.listed, QStringLiteral("Shop"));
    ASSERT_EQ(before.title, QStringLiteral("Report for engine: Google"));
    ASSERT_GT(before.reportRows.size(), 1);

    std::optional<bool> busyUnderBox;
    tree.fakeUi.whileShown = [&](const FakeUiServices::Call&) { busyUnderBox = tree.fakeUi.busy; };
    tree.fakeUi.calls.clear();
    {
        HeldFolder holder(folderOf(kBetaID));
        ASSERT_TRUE(holder.held());
        choose(QStringLiteral("Beta"));
    }
    tree.fakeUi.whileShown = nullptr;
    EXPECT_EQ(window->currentProject(), open);
    EXPECT_EQ(shown(), before);
    EXPECT_TRUE(saysNotOpened(QStringLiteral("Beta"))) << window->statusText(1).toStdString();
    // Busy from before the wait until the box.
    ASSERT_FALSE(tree.fakeUi.calls.empty());
    EXPECT_EQ(tree.fakeUi.calls.front().kind, QStringLiteral("SetBusy"));
    EXPECT_EQ(tree.fakeUi.calls.front().flags, 1);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(busyUnderBox, false);

    // The commands follow the open project by its listed entry too.
    frmMainTestAccess::setLookingUp(*window, true);
    window->UpdateUI();
    EXPECT_FALSE(control<QComboBox>(QStringLiteral("cboProjects"))->isEnabled());
    frmMainTestAccess::setLookingUp(*window, false);
    window->UpdateUI();
    EXPECT_TRUE(control<QComboBox>(QStringLiteral("cboProjects"))->isEnabled());
}

// Choosing the project on show again reads it anew. While another running copy holds its folder it
// stays on show as it was: no box and no status text say it was not opened, only that it could not
// be read again. Once the folder is free, choosing it reads it and the notice goes.
TEST_F(HeldProjectTest, ChoosingTheOpenProjectAgainWhileItIsHeldKeepsItAndSaysItWasNotReadAgain) {
    addProject(QStringLiteral("Shoes"), kAlphaID);
    addProject(QStringLiteral("Tents"), kBetaID);
    loadWindow();
    const ProjectPtr open = window->currentProject();
    ASSERT_TRUE(open);
    ASSERT_EQ(open->Name(), QStringLiteral("Shoes"));
    const ShownProject before = shown();
    ASSERT_GT(before.reportRows.size(), 1);
    tree.fakeUi.clear();
    {
        HeldFolder holder(folderOf(kAlphaID));
        ASSERT_TRUE(holder.held());
        choose(QStringLiteral("Shoes"));
    }
    EXPECT_EQ(window->currentProject(), open);
    EXPECT_EQ(shown(), before);
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->statusText(1), QStringLiteral("Project \"Shoes\" could not be read again: in use by "
                                                    "another running copy; it stays as it was"));
    EXPECT_TRUE(action(QStringLiteral("mnuLookupItem1"))->isEnabled());

    choose(QStringLiteral("Shoes"));
    ASSERT_TRUE(window->currentProject());
    EXPECT_NE(window->currentProject(), open);
    EXPECT_EQ(shown(), before);
    EXPECT_TRUE(window->statusText(1).isEmpty()) << window->statusText(1).toStdString();
}

// Choosing the project on show again reads it anew, and what that read finds is told as when the
// project is opened: lines another running copy left unreadable are told before a save of this
// one drops them.
TEST_F(HeldProjectTest, ChoosingTheOpenProjectAgainTellsOfLinesItCouldNotRead) {
    addProject(QStringLiteral("Shoes"), kAlphaID);
    loadWindow();
    ASSERT_TRUE(window->currentProject());
    tree.fakeUi.clear();
    for (const char* file : {"Keywords.dat", "URL.dat"}) {
        const QString path = folderOf(kAlphaID) + QLatin1Char('/') + QLatin1String(file);
        tree.writeFile(path, tree.readFile(path) + "a line without its separator\r\n");
    }
    choose(QStringLiteral("Shoes"));
    EXPECT_EQ(messages(),
              QStringList(QStringLiteral("Some lines of the files of project \"Shoes\" could not be "
                                         "read and were left out or read in part. The details are "
                                         "in Error.log.")));
    ASSERT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).size(), 1u);
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox"))[0].title, QStringLiteral("Open Project"));
    EXPECT_EQ(shown().keywords, (QStringList{"red shoes", "blue shoes"}));
}

} // namespace
