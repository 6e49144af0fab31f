/*
 * Tests the platform UI helpers: which URLs and files openableTarget lets the program open, how
 * pipe-separated filter strings become Qt filters and save-dialog endings, the fake UiServices the
 * test tree installs, and where file dialogs start. The file checks rest on TempTree's folders:
 * the program folder, the working folder, and a documents folder named by a user-dirs file in the
 * tree's config home.
 */
#include "platform/ui/UiServices.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>

// The TempTreeTest base supplies the tree and its fake UI.
class UiServicesTest : public TempTreeTest {};

TEST_F(UiServicesTest, OnlySafeTargetsAreOpenable) {
    // The upper-case ending checks that file types are matched without case.
    tree.writeFile(tree.programFolder() + QStringLiteral("/Manual.PDF"), "pdf");
    tree.writeFile(tree.workingFolder() + QStringLiteral("/Projects/p/reports/r.html"), "<p>");
    tree.writeFile(tree.workingFolder() + QStringLiteral("/run.sh"), "#!/bin/sh");
    tree.writeFile(tree.path(QStringLiteral("outside.html")), "<p>");
    // A link inside the working folder that leads to a file outside it.
    QFile::link(tree.path(QStringLiteral("outside.html")),
                tree.workingFolder() + QStringLiteral("/link.html"));
    // A folder with a page's ending, to check that only regular files open.
    QDir().mkpath(tree.workingFolder() + QStringLiteral("/folder.html"));
    tree.writeFile(tree.path(QStringLiteral("documents/list.csv")), "a, b");
    tree.writeFile(tree.workingFolder() + QStringLiteral("/list.csv"), "a, b");
    tree.writeFile(tree.path(QStringLiteral("documents/run.sh")), "#!/bin/sh");
    constexpr OpenOrigin chosen = OpenOrigin::ChosenByUser;

    // From the program, only http, https and mailto URLs with something after the scheme open, or
    // existing files of an accepted type inside the program or working folder; scripts, links
    // leading out, ".." escapes, folders, missing files, other schemes, relative names and the
    // empty string are refused, and a .csv is refused even in the working folder.
    const struct {
        QString target;
        bool openable;
        // Cases that give no origin use Program.
        OpenOrigin origin = OpenOrigin::Program;
    } cases[] = {
        {QStringLiteral("http://www.example.com/help"), true},
        {QStringLiteral("HTTPS://example.com"), true},
        {QStringLiteral("mailto:someone@example.com"), true},
        {tree.programFolder() + QStringLiteral("/Manual.PDF"), true},
        {tree.workingFolder() + QStringLiteral("/Projects/p/reports/r.html"), true},
        {QStringLiteral("file://") + tree.workingFolder() + QStringLiteral("/Projects/p/reports/r.html"),
         true},
        {tree.workingFolder() + QStringLiteral("/run.sh"), false},
        {tree.path(QStringLiteral("outside.html")), false},
        {tree.workingFolder() + QStringLiteral("/../outside.html"), false},
        {tree.workingFolder() + QStringLiteral("/link.html"), false},
        {tree.workingFolder() + QStringLiteral("/folder.html"), false},
        {tree.workingFolder() + QStringLiteral("/missing.html"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("ftp://example.com/x.txt"), false},
        {QStringLiteral("smb://host/share/x.html"), false},
        {QStringLiteral("http://"), false},
        {QStringLiteral("r.html"), false},
        {QString(), false},
        // A file the user named in a save dialog opens wherever it is, a .csv too; nothing else widens.
        {tree.path(QStringLiteral("documents/list.csv")), true, chosen},
        {tree.path(QStringLiteral("outside.html")), true, chosen},
        {tree.path(QStringLiteral("documents/list.csv")), false},
        {tree.workingFolder() + QStringLiteral("/list.csv"), false},
        {tree.path(QStringLiteral("documents/run.sh")), false, chosen},
        {tree.path(QStringLiteral("documents/missing.csv")), false, chosen},
        {tree.path(QStringLiteral("documents")), false, chosen},
        {QStringLiteral("javascript:alert(1)"), false, chosen},
    };
    // Only whether a target is returned is checked, not what it is turned into.
    for (const auto& c : cases)
        EXPECT_EQ(openableTarget(c.target, c.origin).has_value(), c.openable) << c.target.toStdString();
}

TEST_F(UiServicesTest, FileFiltersBecomeQtFilters) {
    // The string alternates labels and patterns; a label that already holds parentheses is kept,
    // otherwise its patterns are appended, with semicolons turned into spaces.
    EXPECT_EQ(
        qtFileFilters(QStringLiteral("Text Files (*.txt)|*.txt|Web pages|*.htm;*.html|All Files (*.*)|*.*")),
        (QStringList{QStringLiteral("Text Files (*.txt)"), QStringLiteral("Web pages (*.htm *.html)"),
                     QStringLiteral("All Files (*.*)")}));
    // An empty filter string gives no filters.
    EXPECT_TRUE(qtFileFilters(QString()).isEmpty());
}

// Only a filter of one plain pattern names an ending; otherwise a caller's default extension, if any,
// is used, as before filters gave endings. The typed names themselves are tried on the real dialog.
TEST_F(UiServicesTest, ASaveDialogsEndingIsTheChosenFiltersElseTheDefaultExtension) {
    UiServices::FileDialogRequest request;
    request.save = true;
    // Filter 1 names one plain pattern, 2 names two, 3 and 4 are wildcards and 5 is past the last
    // filter.
    request.filter =
        QStringLiteral("Text files (*.txt)|*.txt|Web pages|*.htm;*.html|All Files (*.*)|*.*|Any|*");
    const struct {
        QString defaultExtension;
        QStringList endings; // for filters 0 (none chosen) to 5 (beyond the last)
    } cases[] = {
        {QString(), {"", "txt", "", "", "", ""}},
        {QStringLiteral(".csv"), {"csv", "txt", "csv", "csv", "csv", "csv"}},
    };
    for (const auto& c : cases) {
        request.defaultExtension = c.defaultExtension;
        QStringList endings;
        for (int index = 0; index <= 5; ++index)
            endings << request.endingFor(index);
        EXPECT_EQ(endings, c.endings) << c.defaultExtension.toStdString();
    }
}

TEST_F(UiServicesTest, TheFakeRecordsAndAnswersWithoutBlocking) {
    // ui() returns the tree's fake, so the calls below are recorded and never block.
    UiServices& services = ui();
    ASSERT_EQ(&services, &tree.fakeUi);
    // With nothing queued, MsgBox answers with the default button: Yes for vbYesNo, and No once
    // vbDefaultButton2 is added.
    EXPECT_EQ(services.MsgBox(QStringLiteral("Save?"), UiServices::vbYesNo + UiServices::vbQuestion,
                              QStringLiteral("Save Project")),
              UiServices::vbYes);
    EXPECT_EQ(services.MsgBox(QStringLiteral("Go?"), UiServices::vbYesNo + UiServices::vbDefaultButton2),
              UiServices::vbNo);
    // A queued answer is used before any default.
    tree.fakeUi.msgBoxAnswers.push_back(UiServices::vbCancel);
    EXPECT_EQ(services.MsgBox(QStringLiteral("Next")), UiServices::vbCancel);
    bool cancelled = false;
    // InputBox with nothing queued returns the empty string.
    EXPECT_EQ(services.InputBox(QStringLiteral("Name")), QString());
    tree.fakeUi.inputBoxAnswers.push_back(QStringLiteral("typed"));
    EXPECT_EQ(services.InputBox(QStringLiteral("Name"), QString(), QString(), &cancelled),
              QStringLiteral("typed"));
    // A queued answer leaves cancelled false.
    EXPECT_FALSE(cancelled);
    services.SetBusy(true);
    EXPECT_TRUE(tree.fakeUi.busy);
    // The fake keeps every prompt in order and, per call, the title passed.
    EXPECT_EQ(tree.fakeUi.messages(),
              (QStringList{QStringLiteral("Save?"), QStringLiteral("Go?"), QStringLiteral("Next")}));
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox"))[0].title, QStringLiteral("Save Project"));
}

// A dialog never opens in the program folder: "make clean" or a new build removes it with whatever
// was saved there.
TEST_F(UiServicesTest, FileDialogsStartInTheDocumentsFolderNeverInTheProgramFolder) {
    const QString documents = tree.path(QStringLiteral("My Documents"));
    QDir().mkpath(documents);
    QDir().mkpath(tree.programFolder() + QStringLiteral("/reports"));
    // The user-dirs file in the tree's config home names the documents folder that dialogs fall
    // back to.
    tree.writeFile(tree.configHome() + QStringLiteral("/user-dirs.dirs"),
                   "XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n");
    // Empty or blank requests, and the program folder with or without a trailing slash or anything
    // beneath it, all become the documents folder; the working folder is kept, and a Windows path
    // gets forward slashes even though it does not exist.
    const struct {
        QString requested;
        QString expected;
    } cases[] = {
        {QString(), documents},
        {QStringLiteral("  "), documents},
        {tree.programFolder(), documents},
        {tree.programFolder() + QStringLiteral("/"), documents},
        {tree.programFolder() + QStringLiteral("/reports"), documents},
        {tree.workingFolder(), tree.workingFolder()},
        {QStringLiteral("C:\\Data\\Lists"), QStringLiteral("C:/Data/Lists")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileDialogFolder(c.requested), c.expected) << c.requested.toStdString();

    // No documents folder: the home folder.
    QDir(documents).removeRecursively();
    // Once the documents folder is gone, the home folder is used instead.
    EXPECT_EQ(fileDialogFolder(QString()), QDir::homePath());
}
