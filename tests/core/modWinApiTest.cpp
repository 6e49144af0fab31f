/*
 * Checks the modWinApi helpers for GUID text, INI files, protected settings, file and folder
 * dialogs, and shell opening. The TempTree fixture supplies a scratch working folder and a fake UI
 * that queues answers and records each dialog or open call. A dialog with no queued answer acts as
 * cancelled. ShellOpen also reads the global g_sWorkingFolder, which its test resets before it
 * ends.
 */
#include "core/modWinApi.h"
#include "core/QStringPrinter.h"
#include "core/modGetOS.h"
#include "core/modGlobals.h"
#include "platform/storage/Paths.h"
#include "platform/storage/ProtectedValue.h"
#include "support/TempTree.h"

#include <QRegularExpression>
#include <QSet>

using namespace modWinApi;

// Gives each test a fresh temporary tree. ini() names a settings file in its working folder, which
// exists only once a test writes it.
class modWinApiTest : public TempTreeTest {
protected:
    QString ini() const { return tree.workingFolder() + QStringLiteral("/Setting.dat"); }
};

// GUIDBytesText writes the first three groups byte-reversed and the last eight bytes in order, in
// upper case without braces or dashes. So 00112233 becomes 33221100 and 4455 becomes 5544.
TEST(CreateGUIDString, BytesInMemoryOrder) {
    EXPECT_EQ(GUIDBytesText(QUuid(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"))),
              QStringLiteral("33221100554477668899AABBCCDDEEFF"));
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{32}$"));
    QSet<QString> seen;
    // 1000 fresh GUIDs must each be 32 upper-case hex digits, and all must differ.
    for (int i = 0; i < 1000; ++i) {
        const QString id = CreateGUIDString();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000);
}

TEST_F(modWinApiTest, IniReadsAndWritesKeepTheFile) {
    EXPECT_EQ(ReadINI(ini(), QStringLiteral("Setting"), QStringLiteral("Name")), QString()); // no file
    // The file mixes a blank-only value, a comment, a blank line and a second section, so the
    // rewrite can be checked byte for byte.
    tree.writeFile(ini(), "[Setting]\r\nName=Shop\r\nBlank=    \r\n; note\r\n\r\n[Other]\r\nx=1\r\n");
    // 1200 characters, enough to show a value is not cut short on write or read.
    const QString longValue = QStringLiteral("kw,").repeated(400);
    EXPECT_EQ(WriteINI(ini(), QStringLiteral("setting"), QStringLiteral("Keywords"), longValue),
              QStringLiteral("1"));
    EXPECT_EQ(WriteINI(ini(), QStringLiteral("SETTING"), QStringLiteral("NAME"), QStringLiteral("Shop 2")),
              QStringLiteral("1"));
    // Section and key names match in any case. A new key goes after the last key of its section,
    // before the comment and blank line. An existing key is rewritten in place under the spelling
    // passed to WriteINI. The section header and the other section stay untouched.
    EXPECT_EQ(tree.readFile(ini()), QByteArray("[Setting]\r\nNAME=Shop 2\r\nBlank=    \r\nKeywords=") +
                                        longValue.toUtf8() +
                                        QByteArray("\r\n; note\r\n\r\n[Other]\r\nx=1\r\n"));
    EXPECT_EQ(ReadINI(ini(), QStringLiteral("setting"), QStringLiteral("keywords")), longValue);
    // A value of only blanks reads as empty, as do a missing section and a missing key.
    EXPECT_EQ(ReadINI(ini(), QStringLiteral("Setting"), QStringLiteral("Blank")), QString());
    EXPECT_EQ(ReadINI(ini(), QStringLiteral("Missing"), QStringLiteral("Name")), QString());
    EXPECT_EQ(ReadINI(ini(), QStringLiteral("Setting"), QStringLiteral("Missing")), QString());
    // WriteINI reports "1" or "0" as text. It refuses a value containing a line break, and a file
    // whose folder does not exist.
    EXPECT_EQ(WriteINI(ini(), QStringLiteral("Setting"), QStringLiteral("Notes"), QStringLiteral("a\r\nb")),
              QStringLiteral("0"));
    EXPECT_EQ(WriteINI(tree.path(QStringLiteral("missing/x.ini")), QStringLiteral("S"), QStringLiteral("K"),
                       QStringLiteral("v")),
              QStringLiteral("0"));
}

TEST_F(modWinApiTest, ProtectedValuesInIniFiles) {
    // A project's service key is stored protected; a plain key of an earlier version still reads.
    ASSERT_EQ(WriteINI(ini(), QStringLiteral("Setting"), QStringLiteral("GoogleToken"),
                       protectedvalue::protect(QStringLiteral("tok-123"))),
              QStringLiteral("1"));
    // The raw file bytes are searched to show that the plain token is never written.
    EXPECT_FALSE(tree.readFile(ini()).contains("tok-123"));
    EXPECT_EQ(
        protectedvalue::unprotect(ReadINI(ini(), QStringLiteral("Setting"), QStringLiteral("GoogleToken"))),
        QStringLiteral("tok-123"));
    // Written without protect, so unprotect has to pass the value through as it is.
    WriteINI(ini(), QStringLiteral("Setting"), QStringLiteral("Legacy"), QStringLiteral("plain-token"));
    EXPECT_EQ(protectedvalue::unprotect(ReadINI(ini(), QStringLiteral("Setting"), QStringLiteral("Legacy"))),
              QStringLiteral("plain-token"));
}

// With an empty folder, mode 0 opens a dialog that is cancelled because no answer is queued. It
// returns empty, and the folder is still set to the documents folder.
TEST_F(modWinApiTest, FileDialogDefaultsAndCancel) {
    QString folder;
    QString cancelled = ShowFileDialog2(0, QStringLiteral("Text (*.txt)|*.txt"), 0, folder,
                                        QStringLiteral("a.txt"), QStringLiteral("txt"));
    EXPECT_EQ(cancelled, QString());
    EXPECT_EQ(folder, paths::documentsFolder()); // set even though the dialog was cancelled

    // One path with trailing blanks and filter 2 are queued. The returned path is trimmed, the
    // chosen filter is written to filterIndex, and a non-empty start folder is left as it was.
    tree.fakeUi.fileDialogAnswers.push_back(QStringLiteral("/tmp/report.xlsx  "));
    tree.fakeUi.fileDialogFilterIndexes.push_back(2);
    int16_t filterIndex = 0;
    QString start = QStringLiteral("/data");
    EXPECT_EQ(ShowFileDialog2(1, QStringLiteral("A|*.a|B|*.b"), 0, start, QString(), QStringLiteral("xlsx"),
                              &filterIndex),
              QStringLiteral("/tmp/report.xlsx"));
    EXPECT_EQ(filterIndex, 2);
    EXPECT_EQ(start, QStringLiteral("/data"));

    // Mode 2 returns empty without showing a dialog, so only two calls are recorded: an "Open
    // File" dialog with filter index 1, and a save dialog that confirms overwriting.
    EXPECT_EQ(ShowFileDialog2(2, QString(), 0, start, QString(), QString()), QString());
    const auto dialogs = tree.fakeUi.callsOf(QStringLiteral("FileDialog"));
    ASSERT_EQ(dialogs.size(), 2u); // mode 2 shows nothing
    EXPECT_EQ(dialogs[0].fileDialog.title, QStringLiteral("Open File"));
    EXPECT_FALSE(dialogs[0].fileDialog.save);
    EXPECT_EQ(dialogs[0].fileDialog.filterIndex, 1);
    EXPECT_EQ(dialogs[1].fileDialog.title, QStringLiteral("Save File"));
    EXPECT_TRUE(dialogs[1].fileDialog.save);
    EXPECT_TRUE(dialogs[1].fileDialog.confirmOverwrite);
}

TEST_F(modWinApiTest, ShellOpenHandsOnlySafeTargetsToTheDesktop) {
    tree.writeFile(tree.workingFolder() + QStringLiteral("/report.html"), "<p>");
    tree.writeFile(tree.workingFolder() + QStringLiteral("/tool.exe"), "MZ");
    EXPECT_TRUE(ShellOpen(QStringLiteral("https://support.example.com/kb"), 1));
    EXPECT_TRUE(ShellOpen(tree.workingFolder() + QStringLiteral("/report.html"), 1));
    EXPECT_FALSE(ShellOpen(tree.workingFolder() + QStringLiteral("/tool.exe"), 1));
    EXPECT_FALSE(ShellOpen(QStringLiteral("file:///etc/passwd"), 1));
    // The desktop answer is queued as false, so the mailto link is passed on but ShellOpen reports
    // failure. It is still the third recorded call.
    tree.fakeUi.openUrlAnswers.push_back(false);
    EXPECT_FALSE(ShellOpen(QStringLiteral("mailto:a@example.com"), 1));

    const auto opened = tree.fakeUi.callsOf(QStringLiteral("OpenUrl"));
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].text, QStringLiteral("https://support.example.com/kb"));
    EXPECT_TRUE(opened[1].text.endsWith(QStringLiteral("/report.html")));
    // The busy flag is cleared even after the last, failed open.
    EXPECT_FALSE(tree.fakeUi.busy); // the hourglass is back

    // A working folder chosen later in the preferences counts too.
    const QString chosen = tree.path(QStringLiteral("chosen"));
    tree.writeFile(chosen + QStringLiteral("/list.txt"), "x");
    EXPECT_FALSE(ShellOpen(chosen + QStringLiteral("/list.txt"), 1));
    // Setting g_sWorkingFolder makes its files openable. Because it is a global, it is cleared
    // again so other tests see the default.
    g_sWorkingFolder = chosen;
    EXPECT_TRUE(ShellOpen(chosen + QStringLiteral("/list.txt"), 1));
    g_sWorkingFolder.clear();
}

TEST_F(modWinApiTest, FolderPickerAndOsName) {
    // The first call uses the one queued folder answer, and its prompt is recorded as the call's
    // text. The second call finds no answer and returns empty.
    tree.fakeUi.folderAnswers.push_back(QStringLiteral("/home/user/Rankings"));
    EXPECT_EQ(BrowseForFolder(0, QStringLiteral("Select the working folder")),
              QStringLiteral("/home/user/Rankings"));
    EXPECT_EQ(BrowseForFolder(0, QStringLiteral("Again")), QString());
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("BrowseForFolder"))[0].text,
              QStringLiteral("Select the working folder"));
    // GetOSVersion gives an empty string in this test setup.
    EXPECT_EQ(modGetOS::GetOSVersion(), QString());
}
