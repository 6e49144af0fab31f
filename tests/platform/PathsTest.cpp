#include "platform/storage/Paths.h"
#include "platform/storage/FileIO.h"
#include "support/FifoRescue.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <optional>
#include <sys/stat.h>

class PathsTest : public TempTreeTest {};

TEST_F(PathsTest, InsideFollowsLinksAndParentSteps) {
    QDir().mkpath(tree.path(QStringLiteral("base/sub")));
    QDir().mkpath(tree.path(QStringLiteral("base2")));
    QDir().mkpath(tree.path(QStringLiteral("outside/deep")));
    ASSERT_TRUE(
        QFile::link(tree.path(QStringLiteral("outside/deep")), tree.path(QStringLiteral("base/out"))));
    ASSERT_TRUE(QFile::link(tree.path(QStringLiteral("base/sub")), tree.path(QStringLiteral("base/in"))));
    ASSERT_TRUE(QFile::link(tree.path(QStringLiteral("outside/new.txt")),
                            tree.path(QStringLiteral("base/dangling"))));
    const QString base = tree.path(QStringLiteral("base"));
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"base", true},
        {"base/", true},
        {"base/sub/file.txt", true},
        {"base/not/yet/made.txt", true},
        {"base/in/file.txt", true}, // a link that stays inside
        {"base2/file.txt", false},  // a sibling whose name starts alike
        {"base/../base2/file.txt", false},
        {"base/sub/../../outside", false},
        {"base/out/file.txt", false},      // a link that leads out
        {"base/out/../inside.txt", false}, // ".." after a link leaves the link's target
        {"base/dangling", false},          // a dangling link points out
    };
    for (const auto& c : cases)
        EXPECT_EQ(paths::isInside(base, tree.path(QString::fromUtf8(c.path))), c.inside) << c.path;
    // The folder itself given through a link.
    ASSERT_TRUE(QFile::link(base, tree.path(QStringLiteral("alias"))));
    EXPECT_TRUE(paths::isInside(tree.path(QStringLiteral("alias")), tree.path(QStringLiteral("base/sub/x"))));
}

TEST_F(PathsTest, SanitizedComponentsAreSingleNames) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct {
        QString name;
        int maxLength;
        QString expected;
    } cases[] = {
        {QStringLiteral("Google (US)/News"), 120, QStringLiteral("Google (US)_News")},
        {QStringLiteral("a\\..\\b"), 120, QStringLiteral("a_.._b")},
        {QStringLiteral("tab\there") + QChar(0), 120, QStringLiteral("tab_here_")},
        {QStringLiteral("."), 120, QString()},
        {QStringLiteral(".."), 120, QString()},
        {QString(), 120, QString()},
        {QStringLiteral("abcdef"), 4, QStringLiteral("abcd")},
        {QStringLiteral("ab") + emoji, 3, QStringLiteral("ab")}, // never half a character
        {QStringLiteral("ab") + emoji, 4, QStringLiteral("ab") + emoji},
        // At most 255 bytes in the file system, however short in characters.
        {QString(200, QChar(0x4e2d)), 200, QString(85, QChar(0x4e2d))},
        {QString(100, QChar(0x0436)), 120, QString(100, QChar(0x0436))},
        {QString(130, QChar(0x0436)), 200, QString(127, QChar(0x0436))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paths::sanitizeComponent(c.name, c.maxLength), c.expected) << c.name.toStdString();
}

TEST_F(PathsTest, FittedNamesCutTheStemAndKeepTheSuffixWhole) {
    const QString cjk(100, QChar(0x4e2d)); // 300 bytes
    const QString latin(250, QLatin1Char('k'));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const auto bytes = [](const QString& name) { return name.toUtf8().size(); };

    // Names that fit are only made safe.
    EXPECT_EQ(paths::fitComponent(QStringLiteral("red/shoes"), QStringLiteral("45000_p1.html")),
              QStringLiteral("red_shoes45000_p1.html"));
    EXPECT_EQ(paths::fitComponent(QString(), QStringLiteral(".dat")), QStringLiteral(".dat"));
    EXPECT_EQ(paths::fitComponent(QStringLiteral("."), QString()), QString());
    EXPECT_EQ(paths::fitComponent(QStringLiteral("x"), QString(300, QLatin1Char('s'))), QString());

    for (const QString& stem : {cjk, latin, QString(120, QChar(0x4e2d)) + emoji + emoji}) {
        QStringList names;
        for (const QString& suffix : {QStringLiteral("45000_p1.html"), QStringLiteral("45000_p2.html"),
                                      QStringLiteral("45000.html"), QStringLiteral("45001_p1.html")}) {
            const QString name = paths::fitComponent(stem, suffix);
            EXPECT_TRUE(name.endsWith(suffix)) << name.toStdString();
            EXPECT_LE(bytes(name), paths::kFittedNameMaxBytes) << name.toStdString();
            EXPECT_GE(bytes(name), paths::kFittedNameMaxBytes - 3) << name.toStdString();
            EXPECT_FALSE(name.contains(QChar(0xFFFD))) << name.toStdString(); // no half character
            names << name;
        }
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
        // Two long stems that differ only after the cut still get two names.
        EXPECT_NE(paths::fitComponent(stem + QLatin1Char('a'), QStringLiteral(".html")),
                  paths::fitComponent(stem + QLatin1Char('b'), QStringLiteral(".html")));
        // The name of a temporary file beside it is still a name the file system takes.
        const QString name = paths::fitComponent(stem, QStringLiteral("45000_p1.html"));
        QFile beside(tree.path(QLatin1Char('.') + name + QStringLiteral(".vt-tmp-XXXXXX")));
        EXPECT_TRUE(beside.open(QIODevice::WriteOnly)) << beside.errorString().toStdString();
        EXPECT_TRUE(fileio::writeFileAtomic(tree.path(name), "x"));
        EXPECT_LE(bytes(paths::fitComponent(stem, QStringLiteral(".gif"), paths::kNameMaxBytes)),
                  paths::kNameMaxBytes);
    }
}

TEST_F(PathsTest, AtomicRewriteKeepsTheFilesRights) {
    const QString privateFile = tree.path(QStringLiteral("private.txt"));
    tree.writeFile(privateFile, "old");
    ASSERT_TRUE(QFile::setPermissions(privateFile, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(fileio::writeFileAtomic(privateFile, "new"));
    EXPECT_EQ(tree.readFile(privateFile), QByteArray("new"));
    EXPECT_EQ(QFile::permissions(privateFile) & (QFile::ReadGroup | QFile::ReadOther), 0);

    const QString freshFile = tree.path(QStringLiteral("fresh.txt"));
    ASSERT_TRUE(fileio::writeFileAtomic(freshFile, "x"));
    EXPECT_EQ(QFile::permissions(freshFile) & (QFile::ReadGroup | QFile::ReadOther),
              QFile::ReadGroup | QFile::ReadOther);

    // A write that cannot happen reports false and leaves what is there.
    const QString folder = tree.path(QStringLiteral("folder.txt"));
    QDir().mkpath(folder);
    EXPECT_FALSE(fileio::writeFileAtomic(folder, "x"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// Files a second running copy or another program can put in the working folder are read only when
// they are plain files: a FIFO there would otherwise hold the window's thread in the open.
TEST_F(PathsTest, OnlyPlainFilesAreReadAndNothingIsWaitedOn) {
    const QString plain = tree.path(QStringLiteral("plain.dat"));
    tree.writeFile(plain, "whole");
    const QString fifo = tree.path(QStringLiteral("fifo.dat"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString folder = tree.path(QStringLiteral("folder.dat"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString link = tree.path(QStringLiteral("link.dat"));
    ASSERT_TRUE(QFile::link(plain, link));
    const struct {
        QString path;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {plain, QByteArray("whole")},
        {link, QByteArray("whole")}, // a user's link to a file of theirs still reads
        {fifo, std::nullopt},
        {folder, std::nullopt},
        {QStringLiteral("/dev/null"), std::nullopt}, // a device
        {tree.path(QStringLiteral("none.dat")), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const FifoRescue rescue(fifo);
        EXPECT_EQ(fileio::readFile(c.path), c.bytes);
        EXPECT_FALSE(rescue.rescued()) << "the read waited on the FIFO";
    }
}
