/*
 * Checks the text and list file routines of clsFileController and modFileIO inside a temporary
 * tree, whose fake UI records message boxes, file dialogs, waits and the busy flag instead of
 * showing anything. Text saves and loads are checked byte for byte on disk. Overwrite questions
 * and failures are checked through the recorded MsgBox calls and the error log. List files are
 * checked through ParseListItems and FormatListItems, then through a QListWidget, along with who
 * owns the shared frmFileController progress window and whether it is visible. The last tests pin
 * modCommon::LoadListFile and the fields that modFileIO::ShowFileDialog hands to the dialog.
 */
#include "core/modCommon.h"
#include "core/modFileIO.h"
#include "corewindows/clsFileController.h"
#include "corewindows/frmFileController.h"

#include "core/QStringPrinter.h"
#include "platform/storage/Paths.h"
#include "support/TempTree.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace {

// file() turns a bare name into a path inside the fixture's temporary tree, so every file a test
// touches lies under that tree.
class FileRoutinesTest : public TempTreeTest {
protected:
    QString file(const QString& name) const { return tree.path(name); }
};

// Copies the row texts in row order so that a whole list can be compared with one EXPECT_EQ.
QStringList listItems(const QListWidget& list) {
    QStringList items;
    for (int i = 0; i < list.count(); ++i)
        items.append(list.item(i)->text());
    return items;
}

} // namespace

// Line ends come back exactly as stored; no newline translation happens on reading.
TEST_F(FileRoutinesTest, OpenTextFileReadsWholeFilesAndMissingOnesAsEmpty) {
    tree.writeFile(file(QStringLiteral("a.txt")), "line 1\r\nline 2\r\n");
    tree.writeFile(file(QStringLiteral("old.txt")), "caf\xE9"); // Windows-1252 from an older version
    clsFileController files;
    EXPECT_EQ(files.OpenTextFile(file(QStringLiteral("a.txt"))), QStringLiteral("line 1\r\nline 2\r\n"));
    // The lone high byte is not valid UTF-8, yet it comes back as é, so reading does not fail on
    // text in that older encoding.
    EXPECT_EQ(files.OpenTextFile(file(QStringLiteral("old.txt"))), QStringLiteral("café"));
    // A missing file or a folder yields a null QString and, as the last two checks show, no
    // message box and no busy state left behind.
    EXPECT_EQ(files.OpenTextFile(file(QStringLiteral("missing.txt"))), QString());
    EXPECT_EQ(files.OpenTextFile(tree.root()), QString()); // a folder counts as missing
    EXPECT_EQ(modFileIO::ReadTextFile(file(QStringLiteral("a.txt"))), QStringLiteral("line 1\r\nline 2\r\n"));
    EXPECT_EQ(modFileIO::ReadTextFile(file(QStringLiteral("missing.txt"))), QString());
    EXPECT_TRUE(tree.fakeUi.messages().isEmpty());
    EXPECT_FALSE(tree.fakeUi.busy);
}

// The file first holds 1000 bytes, so the short result shows that saving truncates the file rather
// than writing over its start.
TEST_F(FileRoutinesTest, SavedTextEndsWithCrLfAndReplacesTheWholeFile) {
    const QString path = file(QStringLiteral("out.txt"));
    tree.writeFile(path, QByteArray(1000, 'x'));
    clsFileController files;
    EXPECT_TRUE(files.SaveTextFile(path, QStringLiteral("été")));
    // The text is written as UTF-8 and one CRLF is appended even though the text has none.
    EXPECT_EQ(tree.readFile(path), QByteArray("\xC3\xA9t\xC3\xA9\r\n"));
    EXPECT_TRUE(modFileIO::SaveTextFile(path, QStringLiteral("b")));
    EXPECT_EQ(tree.readFile(path), QByteArray("b\r\n"));
    // Read, change, save: each cycle adds one CRLF unless the caller strips it.
    EXPECT_TRUE(files.SaveTextFile(path, files.OpenTextFile(path)));
    EXPECT_EQ(tree.readFile(path), QByteArray("b\r\n\r\n"));
    // An empty path fails quietly: no box is recorded for it.
    EXPECT_FALSE(files.SaveTextFile(QString(), QStringLiteral("x")));
    EXPECT_TRUE(tree.fakeUi.messages().isEmpty());
}

// With the third argument true, an existing file prompts a yes/no question first, and vbNo leaves
// the file untouched and returns false.
TEST_F(FileRoutinesTest, AskBeforeReplacingAnExistingFile) {
    const QString path = file(QStringLiteral("keep.txt"));
    tree.writeFile(path, "original");
    clsFileController files;

    // One answer is queued for each call, because the controller and modFileIO each ask
    // separately, with differently worded texts.
    tree.fakeUi.msgBoxAnswers = {UiServices::vbNo, UiServices::vbNo};
    EXPECT_FALSE(files.SaveTextFile(path, QStringLiteral("new"), true));
    EXPECT_FALSE(modFileIO::SaveTextFile(path, QStringLiteral("new"), true));
    EXPECT_EQ(tree.readFile(path), QByteArray("original"));
    const auto boxes = tree.fakeUi.callsOf(QStringLiteral("MsgBox"));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("The file ") + path +
                                 QStringLiteral("  is already existing, do you want to replace it?"));
    EXPECT_EQ(boxes[1].text, QStringLiteral("The file ") + path +
                                 QStringLiteral(" already exists, do you want to replace it?"));
    for (const auto& box : boxes) {
        EXPECT_EQ(box.title, QStringLiteral("Save File"));
        EXPECT_EQ(box.flags, UiServices::vbYesNo + UiServices::vbQuestion);
    }

    // A single vbYes lets the save through, still with the appended CRLF.
    tree.fakeUi.msgBoxAnswers = {UiServices::vbYes};
    EXPECT_TRUE(files.SaveTextFile(path, QStringLiteral("new"), true));
    EXPECT_EQ(tree.readFile(path), QByteArray("new\r\n"));
    // A new file is written without a question.
    tree.fakeUi.clear();
    EXPECT_TRUE(modFileIO::SaveTextFile(file(QStringLiteral("fresh.txt")), QStringLiteral("x"), true));
    EXPECT_TRUE(tree.fakeUi.messages().isEmpty());
}

// The parent folders do not exist, so both saves fail; the controller's box gives only the reason,
// while modFileIO adds the path and its own title and also writes one error log line.
TEST_F(FileRoutinesTest, FailedSavesAreShownAndReported) {
    const QString path = file(QStringLiteral("no/such/folder/x.txt"));
    clsFileController files;
    EXPECT_FALSE(files.SaveTextFile(path, QStringLiteral("x")));
    EXPECT_FALSE(modFileIO::SaveTextFile(path, QStringLiteral("x")));
    const auto boxes = tree.fakeUi.callsOf(QStringLiteral("MsgBox"));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Path not found"));
    EXPECT_EQ(boxes[1].text, QStringLiteral("Path not found\r\nPath: ") + path);
    EXPECT_EQ(boxes[0].flags, UiServices::vbExclamation);
    EXPECT_EQ(boxes[1].title, QStringLiteral("Save File"));
    // The log line is the routine name, the reason, the path and a CRLF, with nothing else written
    // before it.
    EXPECT_EQ(tree.errorLog(), ("SaveTextFile_Error:Path not found, Path=" + path + "\r\n").toUtf8());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(tree.fakeUi.busy);
}

// Items end at commas and at line ends, but blank lines yield no item, while an empty field
// between two commas does. A blank after a comma is dropped. Quotes protect commas, and a doubled
// quote is one quote character. Text after a closing quote up to the line end is discarded, as "
// tail" shows. An unclosed quote runs to the end of the text, and empty text gives an empty list.
TEST(ListFileFormat, ItemsEndAtCommasAndLineEnds) {
    const struct {
        QString text;
        QStringList items;
    } cases[] = {
        {QStringLiteral("a, b"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("one\r\ntwo\r\n\r\nthree"),
         {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}},
        {QStringLiteral("\"x, y\",z\n"), {QStringLiteral("x, y"), QStringLiteral("z")}},
        {QStringLiteral("\"say \"\"hi\"\"\" tail\r\n"), {QStringLiteral("say \"hi\"")}},
        {QStringLiteral("a,,b"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("\"unclosed"), {QStringLiteral("unclosed")}},
        {QString(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clsFileController::ParseListItems(c.text), c.items) << c.text.toStdString();
}

// For every item to read back, FormatListItems must quote the items that parsing would change: the
// empty one, since a blank line yields nothing, the padded one, since a leading blank is dropped,
// and those with commas, quotes or line breaks. Plain items stay bare, one per CRLF line.
TEST(ListFileFormat, EveryItemReadsBack) {
    const QStringList items = {QStringLiteral("plain"),
                               QStringLiteral("a, b"),
                               QStringLiteral("say \"hi\""),
                               QStringLiteral(" padded "),
                               QString(),
                               QStringLiteral("two\r\nlines"),
                               QStringLiteral("\"quoted\""),
                               QStringLiteral("ünïcode 中")};
    const QString text = clsFileController::FormatListItems(items);
    EXPECT_TRUE(text.startsWith(QStringLiteral("plain\r\n\"a, b\"\r\n")));
    EXPECT_EQ(clsFileController::ParseListItems(text), items);
}

// saveListFile replaces a longer old file completely. openListFile appends to the rows already
// present instead of clearing them, and a missing file adds nothing and shows no message.
TEST_F(FileRoutinesTest, ListFilesMoveThroughTheListBox) {
    const QString path = file(QStringLiteral("list.txt"));
    tree.writeFile(path, QByteArray(5000, 'z')); // a longer old file leaves nothing behind
    QListWidget list;
    const QStringList items = {QStringLiteral("seo"), QStringLiteral("rank, tracker"),
                               QStringLiteral("\"q\"")};
    list.addItems(items);
    clsFileController files;
    ASSERT_TRUE(files.saveListFile(path, &list));
    // The item "q" in quotes is written inside enclosing quotes, with each of its own quotes
    // doubled.
    EXPECT_EQ(tree.readFile(path), QByteArray("seo\r\n\"rank, tracker\"\r\n\"\"\"q\"\"\"\r\n"));
    EXPECT_FALSE(frmFileController::instance()->isVisible());

    QListWidget loaded;
    loaded.addItem(QStringLiteral("already there"));
    files.openListFile(path, &loaded);
    EXPECT_EQ(listItems(loaded), QStringList{QStringLiteral("already there")} + items);
    EXPECT_FALSE(frmFileController::instance()->isVisible());

    files.openListFile(file(QStringLiteral("missing.txt")), &loaded); // nothing happens
    EXPECT_EQ(loaded.count(), 4);
    EXPECT_TRUE(tree.fakeUi.messages().isEmpty());
}

// A rowsInserted handler samples the progress window while loading is under way. This shows that
// the loading controller owns the window and shows it, and that it is hidden and ownerless
// afterwards.
TEST_F(FileRoutinesTest, ControllersTakeTheProgressWindowThroughCreateAndUnloadIt) {
    const QString path = file(QStringLiteral("list.txt"));
    tree.writeFile(path, "a\r\nb\r\n");
    clsFileController files;
    QListWidget list;
    std::vector<std::pair<clsFileController*, bool>> seen; // the window's owner and visibility meanwhile
    QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, [&] {
        // The window may not exist when a row arrives, in which case the handler records no owner
        // and not visible.
        const frmFileController* window = frmFileController::existing();
        seen.emplace_back(window ? window->owner() : nullptr, window && window->isVisible());
    });
    files.openListFile(path, &list);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().first, &files);
    EXPECT_TRUE(seen.front().second);
    frmFileController* window = frmFileController::existing();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->owner(), nullptr); // unloaded when done
    EXPECT_FALSE(window->isVisible());

    // The window refers to the most recently created controller; that one unloads it when it goes.
    {
        clsFileController other;
        // create() makes the given controller the owner, and begin() shows the window, as the
        // visibility check below confirms.
        window->create(&other);
        window->begin(QStringLiteral("x"), 1);
        { clsFileController bystander; } // not the owner: leaves the window alone
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->owner(), &other);
    }
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->owner(), nullptr);
}

// 40000 rows go through a save and a load with no row lost or cut. Afterwards the window still
// carries the loading title and label, with the bar at its maximum.
TEST_F(FileRoutinesTest, LongListsAreNotCut) {
    QStringList items;
    for (int i = 0; i < 40000; ++i)
        items.append(QStringLiteral("keyword %1").arg(i));
    QListWidget list;
    list.addItems(items);
    const QString path = file(QStringLiteral("long.txt"));
    clsFileController files;
    ASSERT_TRUE(files.saveListFile(path, &list));
    QListWidget loaded;
    files.openListFile(path, &loaded);
    EXPECT_EQ(loaded.count(), 40000);
    EXPECT_EQ(loaded.item(39999)->text(), QStringLiteral("keyword 39999"));
    const auto* window = frmFileController::instance();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Open/Save File"));
    EXPECT_EQ(window->lblTitle->text(), QStringLiteral("Please wait while loading the file ......"));
    EXPECT_EQ(window->ProgressBar1->value(), window->ProgressBar1->maximum());
}

// A save into a missing folder shows exactly one box, under the list routine's own title, and
// leaves the window hidden.
TEST_F(FileRoutinesTest, SaveListFileFailureIsShown) {
    QListWidget list;
    list.addItem(QStringLiteral("x"));
    clsFileController files;
    EXPECT_FALSE(files.saveListFile(file(QStringLiteral("missing/list.txt")), &list));
    const auto boxes = tree.fakeUi.callsOf(QStringLiteral("MsgBox"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Save List File"));
    EXPECT_FALSE(frmFileController::instance()->isVisible());
}

// The second line equals the first once blanks and case are ignored, so only two items remain.
// Item() counts from 1, so Item(2) is other.org. An empty file and a missing file both give no
// value rather than an empty list.
TEST_F(FileRoutinesTest, LoadListFileSplitsLines) {
    const QString path = file(QStringLiteral("domains.dat"));
    tree.writeFile(path, "example.com\r\n  Example.com \r\nother.org\r\n");
    const auto items = modCommon::LoadListFile(path);
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->Count(), 2);
    EXPECT_EQ(items->Item(2), QStringLiteral("other.org"));
    tree.writeFile(path, "");
    EXPECT_FALSE(modCommon::LoadListFile(path).has_value());
    EXPECT_FALSE(modCommon::LoadListFile(file(QStringLiteral("missing.dat"))).has_value());
}

TEST_F(FileRoutinesTest, ShowFileDialogRequests) {
    QString folder;
    tree.fakeUi.fileDialogAnswers = {QStringLiteral("  /tmp/chosen.txt ")};
    // Save mode: the returned path is trimmed, and an empty folder argument is filled with the
    // documents folder. The trailing "|" is dropped from the filter, and a filter index of 0
    // reaches the dialog as 1.
    EXPECT_EQ(modFileIO::ShowFileDialog(modFileIO::SaveMode, QStringLiteral("Text (*.txt)|*.txt|"), nullptr,
                                        folder, QStringLiteral("keywords.txt"), QStringLiteral("txt"), 0),
              QStringLiteral("/tmp/chosen.txt"));
    EXPECT_EQ(folder, paths::documentsFolder()); // never the program folder, which a rebuild removes
    EXPECT_FALSE(paths::isInside(tree.programFolder(), folder));
    // Cancelled, and a mode without a dialog.
    folder = QStringLiteral("/data");
    // Open mode keeps the given folder and custom title and passes index 2 unchanged. The one
    // queued answer is used up, so this dialog returns nothing, as a cancel would.
    EXPECT_EQ(modFileIO::ShowFileDialog(modFileIO::OpenMode, QStringLiteral("All (*.*)|*.*|"), nullptr,
                                        folder, QString(), QString(), 2, QStringLiteral("Import")),
              QString());
    // Mode 2 opens no dialog at all, which is why only two FileDialog calls are recorded.
    EXPECT_EQ(modFileIO::ShowFileDialog(2, QString(), nullptr, folder, QString(), QString()), QString());

    const auto dialogs = tree.fakeUi.callsOf(QStringLiteral("FileDialog"));
    ASSERT_EQ(dialogs.size(), 2u);
    const auto& save = dialogs[0].fileDialog;
    EXPECT_TRUE(save.save);
    EXPECT_TRUE(save.confirmOverwrite);
    EXPECT_EQ(save.title, QStringLiteral("Save File"));
    EXPECT_EQ(save.filter, QStringLiteral("Text (*.txt)|*.txt"));
    EXPECT_EQ(save.filterIndex, 1);
    EXPECT_EQ(save.defaultFileName, QStringLiteral("keywords.txt"));
    EXPECT_EQ(save.defaultExtension, QStringLiteral("txt"));
    const auto& open = dialogs[1].fileDialog;
    EXPECT_FALSE(open.save);
    EXPECT_TRUE(open.mustExist);
    EXPECT_EQ(open.title, QStringLiteral("Import"));
    EXPECT_EQ(open.initialFolder, QStringLiteral("/data"));
    EXPECT_EQ(open.filterIndex, 2);
}
