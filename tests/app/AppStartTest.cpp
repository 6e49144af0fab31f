// The built program, started as a child process in a private tree, seen from outside.
#include "core/RegistryAPI.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "platform/storage/FileGroup.h"
#include "platform/storage/Paths.h"
#include "support/ChildState.h"
#include "support/InstalledProgram.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempTree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

namespace {

class AppStartTest : public TempTreeTest {
protected:
    // The program folder is the tree's: executable, database template, and (as the default working
    // folder) the project list with one project.
    void SetUp() override {
        installProgramWithOneProject(
            tree, "ResultStartString=<ol>\r\nResultEndString=</ol>\r\nSectionstart=<li>\r\nSectionEnd=</li>\r\n"
                  "beginURL=<cite>\r\nendURL=</cite>\r\n");
        if (HasFatalFailure())
            return;
        modCommon::CloseLog();
    }

    QString log() const { return QString::fromUtf8(tree.errorLog()); }

    // How long the program may take to get anywhere: only a program that never gets there waits
    // this long, so it leaves room for a loaded machine.
    static constexpr int kPatienceMs = 60000;

    void start(QProcess& program) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), tree.root());
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setChildProcessModifier(ReadOnlyFolder::dropWriteOverrideInChild);
        program.start(tree.programFolder() + QStringLiteral("/veltrosa"), {});
        ASSERT_TRUE(program.waitForStarted(kPatienceMs));
    }
    static void waitFor(QProcess& program, const std::function<bool()>& done) {
        const QDeadlineTimer deadline(kPatienceMs);
        while (!done() && !deadline.hasExpired() && program.state() == QProcess::Running)
            program.waitForFinished(50);
    }
    static void endWithSigterm(QProcess& program) {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(kPatienceMs));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }
};

TEST_F(AppStartTest, ReachesItsMainWindowAndEndsCleanlyOnSigterm) {
    QProcess program;
    start(program);

    waitFor(program, [this] { return log().contains(QStringLiteral("frmMain_Load successfully")); });
    const QString text = log();
    ASSERT_TRUE(text.contains(QStringLiteral("frmMain_Load successfully"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nVeltrosa - Version: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nPath: ") + tree.programFolder() + QStringLiteral("\r\n")));
    EXPECT_LT(text.indexOf(QStringLiteral("Path: ")), text.indexOf(QStringLiteral("frmMain_Load start ...")));
    for (const QString& line : text.split(QStringLiteral("\r\n")))
        EXPECT_FALSE(line.contains(QStringLiteral("error"), Qt::CaseInsensitive)) << line.toStdString();

    endWithSigterm(program);
    const QByteArray registry = tree.readFile(tree.vendorConfigFolder() + QStringLiteral("/HKCU.reg"));
    EXPECT_TRUE(registry.contains("\"MainFormPos\"=\"")) << registry.constData();
}

TEST_F(AppStartTest, ASigtermWhileStartUpWaitsForThePersonEndsItWithNothingWritten) {
    // A first start on an empty machine: no engine data, no project, the update window waiting.
    QDir(tree.programFolder() + QStringLiteral("/Projects")).removeRecursively();
    QFile::remove(tree.programFolder() + QStringLiteral("/project.dat"));
    QFile::remove(tree.windowsFolder() + QStringLiteral("vlteng4.dat"));
    QFile::remove(tree.vendorConfigFolder() + QStringLiteral("/HKLM.reg"));
    QProcess program;
    start(program);
    // The update window waits for a person: the program's handler is in, and its event loop waits.
    const auto pid = static_cast<pid_t>(program.processId());
    const bool waiting = childstate::waitFor([&] {
        return program.state() != QProcess::Running ||
               (childstate::catches(pid, SIGTERM) && childstate::waitsForEvents(pid));
    });
    ASSERT_TRUE(waiting && program.state() == QProcess::Running);
    endWithSigterm(program);
    EXPECT_FALSE(QFile::exists(tree.programFolder() + QStringLiteral("/project.dat")));
    EXPECT_FALSE(log().contains(QStringLiteral("frmMain_Load")));
    const QByteArray registry = tree.readFile(tree.vendorConfigFolder() + QStringLiteral("/HKCU.reg"));
    EXPECT_FALSE(registry.contains("MainFormPos"));
}

// Another running copy holds the folder of the project the start opens and does not go on: the
// start waits for it only a bounded time, and a SIGTERM during that wait ends the program at once.
TEST_F(AppStartTest, ASigtermWhileTheStartWaitsForAProjectFolderAnotherCopyHoldsEndsIt) {
    const filegroup::FolderLock held(tree.programFolder() +
                                     QStringLiteral("/Projects/0123456789ABCDEF0123456789ABCDEF"));
    ASSERT_EQ(held.state(), filegroup::FolderLock::State::Held);
    QProcess program;
    start(program);
    waitFor(program, [this] { return log().contains(QStringLiteral("frmMain_Load start")); });
    // In the wait: the main thread sleeps between two tries of the folder's lock.
    const auto pid = static_cast<pid_t>(program.processId());
    ASSERT_TRUE(
        childstate::waitFor([&] { return program.state() != QProcess::Running || childstate::sleeps(pid); }));
    ASSERT_EQ(program.state(), QProcess::Running);
    endWithSigterm(program);
    // The wait gave up for the end, not at its own end.
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("the program is ending; the project folder")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("in use by another running copy"))) << text.toStdString();
}

TEST_F(AppStartTest, AReadOnlyProgramFolderKeepsDataAndLogInTheUsersDataFolder) {
    // An installed program: the project list and projects live in the user's data folder.
    const QString userData = tree.windowsFolder().chopped(1);
    QDir().rename(tree.programFolder() + QStringLiteral("/Projects"), userData + QStringLiteral("/Projects"));
    QFile::rename(tree.programFolder() + QStringLiteral("/project.dat"),
                  userData + QStringLiteral("/project.dat"));
    ReadOnlyFolder readOnly(tree.programFolder());
    if (!readOnly.holds())
        GTEST_SKIP() << "this system lets the test write into a read-only folder";
    QProcess program;
    start(program);
    const QString userLog = userData + QStringLiteral("/Error.log");
    waitFor(program, [&] { return tree.readFile(userLog).contains("frmMain_Load successfully"); });
    const QString text = QString::fromUtf8(tree.readFile(userLog));
    ASSERT_TRUE(text.contains(QStringLiteral("frmMain_Load successfully"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nPath: ") + userData + QStringLiteral("\r\n")));
    endWithSigterm(program);
    EXPECT_FALSE(QFile::exists(tree.programFolder() + QStringLiteral("/Error.log")));
}

TEST_F(AppStartTest, AProgramFolderWithoutAProjectListKeepsTheProjectsInTheUsersDataFolder) {
    // A new build: the program folder can be written but holds no projects.
    const QString userData = tree.windowsFolder().chopped(1);
    QDir().rename(tree.programFolder() + QStringLiteral("/Projects"), userData + QStringLiteral("/Projects"));
    QFile::rename(tree.programFolder() + QStringLiteral("/project.dat"),
                  userData + QStringLiteral("/project.dat"));
    QProcess program;
    start(program);
    waitFor(program, [&] { return log().contains(QStringLiteral("frmMain_Load successfully")); });
    const QString text = log();
    ASSERT_TRUE(text.contains(QStringLiteral("frmMain_Load successfully"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nPath: ") + userData + QStringLiteral("\r\n")))
        << text.toStdString();
    endWithSigterm(program);
    EXPECT_FALSE(QFile::exists(tree.programFolder() + QStringLiteral("/project.dat")));
    EXPECT_FALSE(QFile::exists(tree.programFolder() + QStringLiteral("/Projects")));
}

} // namespace
