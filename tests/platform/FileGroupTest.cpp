#include "platform/storage/FileGroup.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>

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
