/*
 * Checks the shared module's error log and two small helpers against a temporary tree. WriteLog
 * appends each entry to Error.log in the program folder and ends it with CRLF. It flushes every
 * entry, so the file can be read while the log is still open. After a failed open it tries again
 * on the next call. GetWindowsFolder and TrimNull are checked against fixed expectations.
 */
#include "core/QStringPrinter.h"
#include "core/modCommon.h"
#include "platform/storage/Paths.h"
#include "support/TempTree.h"

#include <QDir>

using namespace modCommon;

class ErrorLogTest : public TempTreeTest {};

TEST_F(ErrorLogTest, EntriesAreAppendedInCallOrderAndOnDiskAtOnce) {
    tree.writeFile(tree.programFolder() + QStringLiteral("/Error.log"), "earlier run\r\n");
    WriteLog(QStringLiteral("first"));
    // An empty entry still writes its own line ending, which is the bare CRLF pair in the expected
    // bytes.
    WriteLog(QString());
    // The accented letter is expected as its two UTF-8 bytes, so entries are written in UTF-8.
    WriteLog(QStringLiteral("multi\r\nline \u00e9"));
    // Read while the log is still open: every entry is flushed as it is written.
    EXPECT_EQ(tree.errorLog(), QByteArray("earlier run\r\nfirst\r\n\r\nmulti\r\nline \xc3\xa9\r\n"));
}

TEST_F(ErrorLogTest, AFailedOpenIsTriedAgainOnTheNextCall) {
    const QString missing = tree.path(QStringLiteral("not-yet"));
    paths::setProgramFolder(missing);
    // The folder does not exist yet, so this entry is lost. Only the second entry is expected
    // below, which shows the failed open was not remembered.
    WriteLog(QStringLiteral("lost"));
    ASSERT_TRUE(QDir().mkpath(missing));
    WriteLog(QStringLiteral("kept"));
    EXPECT_EQ(tree.readFile(missing + QStringLiteral("/Error.log")), QByteArray("kept\r\n"));
    EXPECT_TRUE(tree.fakeUi.calls.empty()); // silent towards the user
}

TEST_F(ErrorLogTest, WindowsFolderHasOneTrailingSlashAndExists) {
    EXPECT_EQ(GetWindowsFolder(), tree.windowsFolder());
    EXPECT_TRUE(QDir(tree.windowsFolder()).exists());
}

// Text after the first NUL is dropped. A leading NUL gives an empty string, and text with no NUL
// comes back whole.
TEST(TrimNull, CutsAtTheFirstNul) {
    const QChar nul(0);
    const struct {
        QString text;
        QString expected;
    } cases[] = {{QStringLiteral("abc"), QStringLiteral("abc")},
                 {QStringLiteral("ab") + nul + QStringLiteral("cd") + nul, QStringLiteral("ab")},
                 {QString(nul) + QStringLiteral("x"), QString()},
                 {QString(), QString()}};
    for (const auto& c : cases)
        EXPECT_EQ(TrimNull(c.text), c.expected);
}
