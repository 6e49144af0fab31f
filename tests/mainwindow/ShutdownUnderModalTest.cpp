// The program ends (the tray's Exit) while a box or modal window waits for the person: what comes
// back from it returns at once. Each case runs in a child process of its own, so that touching what
// the shutdown released (a null project list, a deleted window) shows as a crash of that child.
#include "MainWindowFixture.h"

#include "keywords/KeywordWindows.h"
#include "mainwindow/StartUp.h"
#include "optimizer/OptimizerWindows.h"
#include "platform/grid/GridTable.h"
#include "platform/widgets/GridTableView.h"
#include "platform/widgets/UiServicesQt.h"
#include "projectdialogs/ProjectWindows.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>
#include <csignal>
#include <functional>
#include <unistd.h>

namespace {

const QString kAlphaID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

// Every file below `root` with a digest of its bytes: what the program wrote after the shutdown.
QStringList treeState(const QString& root) {
    QStringList state;
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QByteArray digest;
        if (file.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
        state.append(file.fileName() + QLatin1Char(' ') + QString::fromLatin1(digest));
    }
    state.sort();
    return state;
}

// A modeless window the main window opened, by its object name.
QWidget* openWindow(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(name))
            return widget;
    return nullptr;
}

// The user picks a new row of `list` in the open window `name` and deletes it with `command` (a
// button or a menu item).
void deleteNewRow(const char* name, const char* list, const char* command) {
    QWidget* window = openWindow(name);
    auto* row = new QTreeWidgetItem(window->findChild<QTreeWidget*>(QLatin1String(list)),
                                    {QStringLiteral("red shoes")});
    row->setSelected(true);
    if (auto* button = window->findChild<QAbstractButton*>(QLatin1String(command))) {
        button->setEnabled(true);
        button->click();
    } else if (auto* item = window->findChild<QAction*>(QLatin1String(command))) {
        item->setEnabled(true);
        item->trigger();
    }
}

// A modal window of another library, standing in as a box of its name.
std::function<void(QWidget*)> standIn(const QString& name) {
    return [name](QWidget*) { ui().MsgBox(name); };
}

// How the child ends: 0 when the code returned at once after the shutdown.
enum CaseEnd { Clean = 0, NoShutdown = 2, BoxAfterShutdown = 3, WroteAfterShutdown = 4 };

class ShutdownUnderModalTest : public MainWindowTest {
protected:
    struct Case {
        const char* place;
        std::function<void()> arrange;
        std::function<void()> command;
        // The box (prompt or title) during which the program ends; empty: the first one.
        QString box;
    };

    void SetUp() override {
        MainWindowTest::SetUp();
        addProject(QStringLiteral("Alpha"), kAlphaID);
        installProjectWindows();
        installKeywordWindows();
        installOptimizerWindows();
    }

    QString v4() const { return tree.path(QStringLiteral("v4")); }
    void writeV4(const QByteArray& list, const QStringList& projects) const {
        tree.writeFile(v4() + QStringLiteral("/project.dat"), list);
        for (const QString& name : projects)
            tree.writeFile(v4() + QStringLiteral("/Projects/") + name + QLatin1Char('/') + name +
                               QStringLiteral(".dat"),
                           "[Schedler]\r\nSchedlerEnable=0\r\n[Engine]\r\nNumEngine=1\r\n1=Google\r\n");
    }
    void trigger(const char* name) { action(QString::fromLatin1(name))->trigger(); }

    // Runs one case in this (child) process and ends the process with what it saw.
    [[noreturn]] void runCase(const Case& c) {
        ::alarm(60); // a case that hangs ends in SIGALRM, which fails like a crash
        loadWindow();
        window->setEndProcess([] { QCoreApplication::exit(0); }); // as in the program
        if (c.arrange)
            c.arrange();
        bool shutDown = false;
        int boxesAfter = 0;
        QStringList written;
        tree.fakeUi.whileShown = [&](const FakeUiServices::Call& call) {
            if (shutDown) {
                ++boxesAfter;
                return;
            }
            if (!call.text.contains(c.box) && !call.title.contains(c.box))
                return;
            shutDown = true;
            window->close(); // what the tray's Exit does
            written = treeState(tree.root());
        };
        c.command();
        CaseEnd end = Clean;
        if (!shutDown || !window->isUnloaded())
            end = NoShutdown;
        else if (boxesAfter > 0)
            end = BoxAfterShutdown;
        else if (treeState(tree.root()) != written)
            end = WroteAfterShutdown;
        QDir(tree.root()).removeRecursively();
        ::_exit(end);
    }
};

TEST_F(ShutdownUnderModalTest, CodeComingBackFromABoxOrWindowReturnsAtOnce) {
    const std::vector<Case> cases = {
        {"delete project question", [this] { tree.fakeUi.msgBoxAnswers = {UiServices::vbYes}; },
         [this] { trigger("mnuFileItem3"); }, QStringLiteral("Remove Project")},
        {"delete keywords question",
         [this] { control<GridTableView>(QStringLiteral("grdKeywords"))->grid().selectAllRows(); },
         [this] { trigger("mnuKeywordsItem2"); }, QStringLiteral("Delete Keyword")},
        {"import: name clash question",
         [this] {
             writeV4("[Accounts]\r\nLast=2\r\n1=alpha\r\n2=Beta\r\n", {"alpha", "Beta"});
             tree.fakeUi.folderAnswers = {v4()};
             tree.fakeUi.msgBoxAnswers = {UiServices::vbYes};
         },
         [this] { trigger("mnuFileItem8"); }, QStringLiteral("Import Project")},
        {"import: old project list missing", [this] { tree.fakeUi.folderAnswers = {tree.path("empty")}; },
         [this] { trigger("mnuFileItem8"); }, QStringLiteral("not found")},
        {"import: what came over",
         [this] {
             writeV4("[Accounts]\r\nLast=1\r\n1=Beta\r\n", {"Beta"});
             tree.fakeUi.folderAnswers = {v4()};
         },
         [this] { trigger("mnuFileItem8"); }, QStringLiteral("Import Porjects")},
        {"export keywords: save dialog",
         [this] { tree.fakeUi.fileDialogAnswers = {tree.path("keywords.txt")}; },
         [this] { trigger("mnuKeywordsItem7"); }, QString()},
        {"configuration window", [] { preferenceDialog() = standIn(QStringLiteral("Configuration")); },
         [this] { trigger("mnuFileItem9"); }, QStringLiteral("Configuration")},
        {"engine builder window",
         [] { windowHooks().ShowEngineBuilder = standIn(QStringLiteral("Engine Builder")); },
         [this] { trigger("mnuFileItem6"); }, QStringLiteral("Engine Builder")},
        {"engine data update window",
         [] { windowHooks().ShowEngineDataUpdate = standIn(QStringLiteral("Engine Update")); },
         [this] { trigger("mnuFileItem5"); }, QStringLiteral("Engine Update")},
        {"keyword builder: delete results question", [this] { trigger("mnuToolsItems1"); },
         [] { deleteNewRow("frmKeywordBuilder", "lvwKeywordAdv", "cmdDelete"); },
         QStringLiteral("remove selected Keywords")},
        {"keyword builder: delete relevant keywords question", [this] { trigger("mnuToolsItems1"); },
         [] { deleteNewRow("frmKeywordBuilder", "lvwKeywords", "mnuDeleteItem2"); },
         QStringLiteral("Relevant keywords")},
        {"optimizer: page file dialog",
         [this] {
             trigger("mnuToolsItems2");
             auto* source = openWindow("frmOptimizer")->findChild<QComboBox*>(QStringLiteral("cboWebSite"));
             source->setCurrentIndex(1); // a local file
             emit source->activated(1);
         },
         [] {
             openWindow("frmOptimizer")
                 ->findChild<QAbstractButton*>(QStringLiteral("cmdFileLocation"))
                 ->click();
         },
         QString()},
    };
    // A child of its own per case, started afresh; freed memory is overwritten there, so a window the
    // shutdown deleted and that is still used fails as surely as a released object does.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray tunables = qgetenv("GLIBC_TUNABLES");
    qputenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.perturb=165");
    for (const Case& c : cases)
        EXPECT_EXIT(runCase(c), testing::ExitedWithCode(Clean), "") << c.place;
    if (tunables.isEmpty())
        qunsetenv("GLIBC_TUNABLES");
    else
        qputenv("GLIBC_TUNABLES", tunables);
}

TEST_F(ShutdownUnderModalTest, SigtermUnderARealQuestionOfAWindowTheShutdownClosesEndsCleanly) {
    // The desktop's own message box, a child of the keyword builder, which the shutdown closes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(60);
            loadWindow();
            window->setEndProcess([] { QCoreApplication::exit(0); });
            modStartUp::InstallTerminationHandlers();
            trigger("mnuToolsItems1");
            UiServicesQt desktop;
            setUi(&desktop);
            QApplication::setActiveWindow(
                openWindow("frmKeywordBuilder")); // the box's parent, as on a desktop
            QTimer question;
            QObject::connect(&question, &QTimer::timeout, [&question] {
                if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    question.stop();
                    ::raise(SIGTERM);
                }
            });
            question.start(10);
            deleteNewRow("frmKeywordBuilder", "lvwKeywordAdv", "cmdDelete");
            const bool ended = window->isUnloaded();
            QDir(tree.root()).removeRecursively();
            ::_exit(ended ? Clean : NoShutdown);
        },
        testing::ExitedWithCode(Clean), "");
}

} // namespace
