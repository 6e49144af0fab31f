#include "platform/storage/FileGroup.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/IniFile.h"
#include "platform/storage/RegistryStore.h"
#include "support/ChildState.h"
#include "support/FifoRescue.h"
#include "support/HeldFolder.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

class FileGroupTest : public TempTreeTest {};

// The journal is the only thing a recovery writes from; one it cannot trust writes nothing, least of
// all outside the folder.
TEST_F(FileGroupTest, AJournalThatDoesNotReadIsDroppedAndNothingIsWrittenFromIt) {
    const struct {
        const char* name;
        QByteArray from, to;
    } damages[] = {
        {"cut short", "end\n", "en"},
        {"another format", "file group journal 1\n", "file group journal 9\n"},
        {"a name leading out of the folder", "\na.txtold a", "\n../axold a"},
    };
    for (const auto& damage : damages) {
        const QString folder = tree.path(QStringLiteral("group"));
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(folder));
        tree.writeFile(folder + QStringLiteral("/a.txt"), "old a");
        const filegroup::FolderLock lock(folder);
        // Cut off after the first rename: "a.txt" is new, "b.txt" still staged, the journal there.
        const filegroup::Outcome outcome = filegroup::replaceTogether(
            lock, QStringLiteral(".journal"), {{"a.txt", "new a"}, {"b.txt", "new b"}},
            [](int) { return filegroup::Step::Stop; });
        ASSERT_FALSE(outcome.replaced);
        const QString journal = folder + QStringLiteral("/.journal");
        QByteArray bytes = tree.readFile(journal);
        ASSERT_TRUE(bytes.contains(damage.from)) << damage.name;
        tree.writeFile(journal, bytes.replace(damage.from, damage.to));

        const filegroup::Recovery recovery = filegroup::recover(
            lock, QStringLiteral(".journal"), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        EXPECT_TRUE(recovery.journalUnreadable) << damage.name;
        EXPECT_EQ(tree.readFile(folder + QStringLiteral("/a.txt")), QByteArray("new a")) << damage.name;
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("a.txt")})
            << damage.name;
        EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("ax")))) << damage.name;
    }
}

namespace {

void onTerm(int) {
    filegroup::requestEnd();
}

} // namespace

// A copy of the program that holds a folder and does not go on cannot hold another for ever: the
// wait gives up after its bound, and at once when the program is asked to end.
TEST_F(FileGroupTest, AFolderHeldByAnotherProcessIsWaitedForABoundedTimeOrUntilTheProgramIsToEnd) {
    using namespace std::chrono;
    const QString folder = tree.path(QStringLiteral("group"));
    ASSERT_TRUE(QDir().mkpath(folder));
    HeldFolder holder(folder);
    ASSERT_TRUE(holder.held());

    const auto started = steady_clock::now();
    {
        const filegroup::FolderLock lock(folder);
        EXPECT_EQ(lock.state(), filegroup::FolderLock::State::InUse);
        EXPECT_FALSE(lock.had());
        // Nothing is done in a folder whose lock is not had.
        EXPECT_FALSE(
            filegroup::replaceTogether(lock, QStringLiteral(".journal"), {{"a.txt", "new"}}).replaced);
    }
    const auto waited = steady_clock::now() - started;
    EXPECT_GE(waited, filegroup::kFolderLockWait - milliseconds(50));
    EXPECT_LT(waited, filegroup::kFolderLockWait + seconds(3));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/a.txt")));

    // A lock asked for without a wait tries once: nobody waits on a folder nobody is looking at.
    const auto tried = steady_clock::now();
    EXPECT_EQ(filegroup::FolderLock(folder, milliseconds(0)).state(), filegroup::FolderLock::State::InUse);
    EXPECT_LT(steady_clock::now() - tried, filegroup::kFolderLockWait / 2);

    // SIGTERM during the wait: the waiting process gives up at once, not at the wait's end. Its wait
    // is long, so that only the end request can end it however slowly the machine runs.
    constexpr auto kLongWait = seconds(60);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t waiter = fork();
    ASSERT_GE(waiter, 0);
    if (waiter == 0) {
        ::close(ready[0]);
        struct sigaction action = {};
        action.sa_handler = onTerm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        if (::write(ready[1], "r", 1) != 1)
            _exit(2);
        const filegroup::FolderLock lock(folder, kLongWait);
        _exit(lock.state() == filegroup::FolderLock::State::Ending ? 0 : 1);
    }
    ::close(ready[1]);
    char byte = 0;
    ssize_t got;
    do
        got = ::read(ready[0], &byte, 1);
    while (got < 0 && errno == EINTR);
    ::close(ready[0]);
    ASSERT_EQ(got, 1) << "the waiter did not start";
    // Its handler is in, and it sleeps between two tries of the lock.
    const bool waiting = childstate::waitFor([waiter] { return childstate::sleeps(waiter); });
    int status = 0;
    if (!waiting)
        ::kill(waiter, SIGKILL);
    ASSERT_TRUE(waiting) << "the waiter did not wait";
    const auto signalled = steady_clock::now();
    ASSERT_EQ(::kill(waiter, SIGTERM), 0);
    ASSERT_EQ(waitpid(waiter, &status, 0), waiter);
    EXPECT_LT(steady_clock::now() - signalled, kLongWait / 2);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    holder.release();
    EXPECT_EQ(filegroup::FolderLock(folder).state(), filegroup::FolderLock::State::Held);
}

// Every atomic writer gives its temporary the program's own name, which a user never gives a file
// and which the sweep of a project folder recognises.
TEST_F(FileGroupTest, EveryAtomicWriterNamesItsTemporaryInTheProgramsOwnForm) {
    const QString folder = tree.path(QStringLiteral("writers"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString registry = RegistryStore::filePath(RegistryRoot::CurrentUser);
    struct Writer {
        const char* name;
        QString target;
        std::function<bool()> write;
    };
    ASSERT_TRUE(RegistryStore::createKey(RegistryRoot::CurrentUser, QStringLiteral("Software\\Test")));
    const Writer writers[] = {
        {"writeFileAtomic", folder + QStringLiteral("/a.dat"),
         [&] { return fileio::writeFileAtomic(folder + QStringLiteral("/a.dat"), "a"); }},
        {"replaceFileAtomic", folder + QStringLiteral("/b.dat"),
         [&] {
             return fileio::replaceFileAtomic(folder + QStringLiteral("/b.dat"), "b",
                                              QFile::ReadOwner | QFile::WriteOwner);
         }},
        {"INI file", folder + QStringLiteral("/c.ini"),
         [&] {
             return IniFile::write(folder + QStringLiteral("/c.ini"), QStringLiteral("S"),
                                   QStringLiteral("k"), QStringLiteral("v"));
         }},
        {"registry store", registry,
         [&] {
             return RegistryStore::setValue(RegistryRoot::CurrentUser, QStringLiteral("Software\\Test"),
                                            QStringLiteral("v"),
                                            RegistryValue::fromString(QStringLiteral("x")));
         }},
    };
    for (const Writer& writer : writers) {
        const QFileInfo target(writer.target);
        QStringList temporaries;
        fileio::setBeforeRenameHook([&] {
            for (const QString& entry : QDir(target.path()).entryList(QDir::Files | QDir::Hidden))
                if (entry.startsWith(QLatin1Char('.')))
                    temporaries << entry;
        });
        EXPECT_TRUE(writer.write()) << writer.name;
        fileio::setBeforeRenameHook({});
        ASSERT_EQ(temporaries.size(), 1)
            << writer.name << ": " << temporaries.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(fileio::isTemporaryOf(temporaries[0], target.fileName()))
            << writer.name << ": " << temporaries[0].toStdString();
        EXPECT_TRUE(
            temporaries[0].startsWith(QLatin1Char('.') + target.fileName() + QStringLiteral(".vt-tmp-")))
            << temporaries[0].toStdString();
    }
}

namespace {

// A Unix socket left bound at `path` (its descriptor closed); false where the path is too long.
bool makeSocket(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof(address.sun_path)))
        return false;
    std::copy(path.begin(), path.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

} // namespace

// One holder at a time has a task: a second claim, from a file opened apart as another running copy
// opens it, is refused until the first is let go. An entry of the claim file's name that is not a
// plain file is neither waited on (a FIFO), opened through (a link), nor replaced, and the task is
// not had: run unclaimed, it could run in two copies at once. A folder the file cannot be made in
// (read-only) runs the task unclaimed, as before there were claims.
TEST_F(FileGroupTest, ATaskIsHadByOneHolderAndNeverThroughAnEntryThatIsNoFile) {
    using State = filegroup::FolderLock::State;
    const QString folder = tree.path(QStringLiteral("group"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = QStringLiteral(".task");
    const QString path = folder + QLatin1Char('/') + name;
    {
        const filegroup::TaskLock first(folder, name);
        EXPECT_EQ(first.state(), State::Held);
        const filegroup::TaskLock second(folder, name);
        EXPECT_EQ(second.state(), State::InUse);
        EXPECT_FALSE(second.had());
    }
    EXPECT_EQ(filegroup::TaskLock(folder, name).state(), State::Held);

    const QString elsewhere = tree.path(QStringLiteral("elsewhere.txt"));
    tree.writeFile(elsewhere, "kept");
    const QByteArray entry = QFile::encodeName(path);
    const struct {
        const char* kind;
        std::function<bool()> make;
    } entries[] = {
        {"FIFO", [&] { return ::mkfifo(entry.constData(), 0644) == 0; }},
        {"link to a file", [&] { return QFile::link(elsewhere, path); }},
        {"link to nothing", [&] { return QFile::link(tree.path(QStringLiteral("none")), path); }},
        {"link to a folder", [&] { return QFile::link(tree.root(), path); }},
        {"folder", [&] { return QDir().mkdir(path); }},
        {"socket", [&] { return makeSocket(entry); }},
        // Only where the test may make one (as root).
        {"device", [&] { return ::mknod(entry.constData(), S_IFCHR | 0644, makedev(1, 3)) == 0; }},
    };
    struct stat gone {};
    const auto removeEntry = [&] {
        if (!QFile::remove(path))
            QDir().rmdir(path);
        return ::lstat(entry.constData(), &gone) != 0;
    };
    for (const auto& kind : entries) {
        ASSERT_TRUE(removeEntry()) << kind.kind;
        if (!kind.make()) {
            ASSERT_STRNE(kind.kind, "FIFO");
            continue;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(entry.constData(), &before), 0) << kind.kind;
        {
            std::optional<FifoRescue> rescue;
            if (S_ISFIFO(before.st_mode))
                rescue.emplace(path);
            const filegroup::TaskLock lock(folder, name);
            EXPECT_EQ(lock.state(), State::NotAFile) << kind.kind;
            EXPECT_FALSE(lock.had()) << kind.kind;
            EXPECT_FALSE(rescue && rescue->rescued()) << kind.kind << ": the claim waited on it";
        }
        struct stat after {};
        ASSERT_EQ(::lstat(entry.constData(), &after), 0) << kind.kind;
        EXPECT_EQ(after.st_ino, before.st_ino) << kind.kind;
        EXPECT_EQ(after.st_mode, before.st_mode) << kind.kind;
        EXPECT_EQ(tree.readFile(elsewhere), QByteArray("kept")) << kind.kind;
        EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("none")))) << kind.kind;
    }
    ASSERT_TRUE(removeEntry());

    const ReadOnlyFolder readOnly(folder);
    if (readOnly.holds()) {
        const filegroup::TaskLock unclaimed(folder, name);
        EXPECT_EQ(unclaimed.state(), State::Unlocked);
        EXPECT_TRUE(unclaimed.had());
    }
}
