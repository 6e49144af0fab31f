// The sweep of left-over temporaries of atomic writes beside the program's files outside project
// folders, which another running copy may be writing at the same time.
#include "platform/storage/FileIO.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Sets the file's (or link's own) last change; a sweep looks at nothing else of its age.
void setLastChange(const QString& path, Clock::time_point when) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    const timespec times[2] = {{ns / 1000000000, ns % 1000000000}, {ns / 1000000000, ns % 1000000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

QString inFolder(const QString& folder, const char* name) {
    return folder + QLatin1Char('/') + QLatin1String(name);
}

class StrayTemporariesTest : public TempTreeTest {
protected:
    const Clock::time_point now = Clock::now();
};

TEST_F(StrayTemporariesTest, OnlyTheProgramsOwnTemporariesOlderThanAMinuteGo) {
    const QString folder = tree.path(QStringLiteral("config"));
    const struct {
        const char* name;
        std::chrono::seconds age;
        bool removed;
    } cases[] = {
        {".HKCU.reg.vt-tmp-a1B2c3", 61s, true},
        {".project.dat.vt-tmp-zzzzzz", 24h, true},
        {".HKCU.reg.vt-tmp-x9y8z7", 59s, false},     // a write of another running copy
        {".project.dat.vt-tmp-future", -30s, false}, // a clock set back since
        // A user's copies and files, and temporaries of files the sweep was not asked about.
        {"HKCU.reg", 24h, false},
        {"HKCU.reg.backup", 24h, false},
        {"project.dat.old", 24h, false},
        {".project.dat", 24h, false},
        {"project.dat.vt-tmp-abcdef", 24h, false},
        {".project.dat.vt-tmp-abc", 24h, false},
        {".project.dat.vt-tmp-abcdefg", 24h, false},
        {".project.dat.vt-tmp-ab_c12", 24h, false},
        {".project.dat.vt-tmp-abcdef.old", 24h, false},
        {".Project.dat.vt-tmp-abcdef", 24h, false},
        {".HKLM.reg.vt-tmp-abcdef", 24h, false},
    };
    QStringList expected;
    for (const auto& c : cases) {
        const QString path = inFolder(folder, c.name);
        tree.writeFile(path, "x");
        setLastChange(path, now - c.age);
        if (c.removed)
            expected << QString::fromLatin1(c.name);
    }
    // What has a temporary's name but is no plain file here is left: a link (nor what it names),
    // a folder and a FIFO; and no subfolder is entered.
    const QString elsewhere = tree.path(QStringLiteral("elsewhere.reg"));
    tree.writeFile(elsewhere, "x");
    setLastChange(elsewhere, now - 24h);
    const QString link = inFolder(folder, ".HKCU.reg.vt-tmp-link00");
    ASSERT_TRUE(QFile::link(elsewhere, link));
    setLastChange(link, now - 24h);
    const QString subfolder = inFolder(folder, ".HKCU.reg.vt-tmp-fold00");
    const QString inSubfolder = subfolder + QStringLiteral("/.HKCU.reg.vt-tmp-deep00");
    tree.writeFile(inSubfolder, "x");
    setLastChange(inSubfolder, now - 24h);
    setLastChange(subfolder, now - 24h);
    const QString fifo = inFolder(folder, ".project.dat.vt-tmp-fifo00");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    setLastChange(fifo, now - 24h);

    expected.sort();
    EXPECT_EQ(fileio::removeStrayTemporaries(
                  folder, {QStringLiteral("HKCU.reg"), QStringLiteral("project.dat")}, now),
              expected);
    for (const auto& c : cases)
        EXPECT_EQ(QFile::exists(inFolder(folder, c.name)), !c.removed) << c.name;
    for (const QString& kept : {elsewhere, inSubfolder, fifo})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(subfolder).isDir());

    EXPECT_EQ(fileio::removeStrayTemporaries(tree.path(QStringLiteral("missing")),
                                             {QStringLiteral("HKCU.reg")}, now),
              QStringList());
}

// The name a real write gives its temporary is matched; while the write is under way its
// temporary is new, so another copy's sweep leaves it and the write lands.
TEST_F(StrayTemporariesTest, AWriteUnderWayIsLeftAndItsTemporaryIsKnownByItsName) {
    const QString target = tree.path(QStringLiteral("project.dat"));
    tree.writeFile(target, "old");
    QStringList sweptNow, sweptLater;
    fileio::setBeforeRenameHook([&] {
        sweptNow = fileio::removeStrayTemporaries(tree.root(), {QStringLiteral("project.dat")}, Clock::now());
        sweptLater = fileio::removeStrayTemporaries(tree.root(), {QStringLiteral("project.dat")},
                                                    Clock::now() + fileio::kStrayTemporaryAge + 1s);
    });
    const bool written = fileio::writeFileAtomic(target, "new");
    fileio::setBeforeRenameHook({});
    EXPECT_EQ(sweptNow, QStringList());
    // Taken for left over once old enough: the write then fails and the file keeps what it held.
    ASSERT_EQ(sweptLater.size(), 1);
    EXPECT_TRUE(fileio::isTemporaryOf(sweptLater[0], QStringLiteral("project.dat")));
    EXPECT_FALSE(written);
    EXPECT_EQ(tree.readFile(target), QByteArray("old"));
    EXPECT_EQ(QDir(tree.root()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("project.dat")});
}

// Writes through a link put their temporaries beside the file it names; a file not written yet
// can have left one too.
TEST_F(StrayTemporariesTest, TheFilesTemporariesAreSweptWhereTheirWritesPutThem) {
    const QString config = tree.path(QStringLiteral("config"));
    const QString work = tree.path(QStringLiteral("work"));
    const QString shared = tree.path(QStringLiteral("shared"));
    tree.writeFile(shared + QStringLiteral("/user.reg"), "x");
    ASSERT_TRUE(QFile::link(shared + QStringLiteral("/user.reg"), config + QStringLiteral("/HKCU.reg")));
    const QStringList left{shared + QStringLiteral("/.user.reg.vt-tmp-aaaaaa"),
                           work + QStringLiteral("/.project.dat.vt-tmp-bbbbbb"),
                           work + QStringLiteral("/.dmlist.dat.vt-tmp-cccccc")};
    const QString besideLink = config + QStringLiteral("/.HKCU.reg.vt-tmp-dddddd");
    for (const QString& path : left + QStringList{besideLink}) {
        tree.writeFile(path, "x");
        setLastChange(path, now - 2min);
    }
    QStringList removed = fileio::removeStrayTemporariesOf({config + QStringLiteral("/HKCU.reg"),
                                                            work + QStringLiteral("/project.dat"),
                                                            work + QStringLiteral("/dmlist.dat"), QString()},
                                                           now);
    removed.sort();
    QStringList expected = left;
    expected.sort();
    EXPECT_EQ(removed, expected);
    for (const QString& path : left)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFile::exists(besideLink));
}

} // namespace
