/*
 * Moves whole text files through the textfiles helpers, and list files to and from a list box
 * under the program's progress window. FormatListItems quotes every item that ParseListItems would
 * otherwise split, trim or drop, so a saved list reads back item for item. openListFile and
 * saveListFile take the shared window through progressWindow, which makes this controller its
 * owner. They then report progress in chunks of kItemsPerStep and unload the window at the end.
 * The destructor unloads the window only while this controller still owns it.
 */
#include "corewindows/clsFileController.h"

#include "core/TextFiles.h"
#include "corewindows/frmFileController.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"

#include <QFileInfo>
#include <QListWidget>

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}
bool isLineEnd(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// An item is quoted when a bare one would read back differently. An empty item would vanish as a
// blank line, and outer blanks would be trimmed. A leading quote would open a quoted item, and a
// comma, quote or line end would split it. For example, " a" is written as "\" a\"".
bool needsQuotes(const QString& item) {
    if (item.isEmpty() || isBlank(item.front()) || isBlank(item.back()) || item.front() == QLatin1Char('"'))
        return true;
    for (QChar c : item)
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || isLineEnd(c))
            return true;
    return false;
}

// How many items go into the list box between two updates of the progress bar.
constexpr int kItemsPerStep = 2000;

} // namespace

QString clsFileController::OpenTextFile(const QString& path) {
    return textfiles::openText(path);
}

bool clsFileController::SaveTextFile(const QString& path, const QString& text, bool askBeforeReplace) {
    // An empty path is refused before the user is asked anything.
    if (path.isEmpty())
        return false;
    // When mayReplace refuses, nothing is written and no message is shown.
    if (!textfiles::mayReplace(path, askBeforeReplace,
                               QStringLiteral("The file ") + path +
                                   QStringLiteral("  is already existing, do you want to replace it?")))
        return false;
    BusyCursor busy;
    if (textfiles::writeTextLine(path, text))
        return true;
    // Only a failed write reaches this box; the caller then gets false.
    ui().MsgBox(textfiles::describeWriteFailure(path), UiServices::vbExclamation,
                QStringLiteral("Save File"));
    return false;
}

QStringList clsFileController::ParseListItems(const QString& text) {
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Blanks before an item are skipped, so a line of blanks counts as a blank line.
        while (i < n && isBlank(text[i]))
            ++i;
        if (i < n && isLineEnd(text[i])) { // a blank line holds no item
            // CRLF counts as one line end, so "\r\n" does not leave an empty line behind.
            if (text[i] == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            ++i;
            continue;
        }
        if (i >= n)
            break;
        QString item;
        // Inside quotes a doubled quote stands for one quote. A quote that is never closed runs to
        // the end of the text.
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item.append(QLatin1Char('"'));
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item.append(text[i++]);
            }
            // Whatever follows the closing quote up to the next separator is not part of the item.
            while (i < n && text[i] != QLatin1Char(',') && !isLineEnd(text[i]))
                ++i;
        } else {
            const qsizetype start = i;
            while (i < n && text[i] != QLatin1Char(',') && !isLineEnd(text[i]))
                ++i;
            qsizetype end = i;
            // Trailing blanks are cut from a bare item. For "a, b\r\n", "a" ends at the comma and
            // "b" ends at the CR.
            while (end > start && isBlank(text[end - 1]))
                --end;
            item = text.mid(start, end - start);
        }
        items.append(item);
        // A comma at the very end adds no empty item: the loop ends first. A comma directly before
        // a line end is followed by a skipped blank line, so "a,\r\nb" gives "a" and "b".
        if (i < n && text[i] == QLatin1Char(',')) {
            ++i;
        } else if (i < n) {
            if (text[i] == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            ++i;
        }
    }
    return items;
}

QString clsFileController::FormatListItems(const QStringList& items) {
    QString text;
    for (const QString& item : items) {
        if (needsQuotes(item)) {
            text.append(QLatin1Char('"'));
            text.append(QString(item).replace(QLatin1String("\""), QLatin1String("\"\"")));
            text.append(QLatin1Char('"'));
        } else {
            text.append(item);
        }
        // Every item, the last one too, ends with CRLF.
        text.append(QLatin1String("\r\n"));
    }
    return text;
}

clsFileController::~clsFileController() {
    // existing is used here rather than instance, so no window is made just to be unloaded. The
    // owner check leaves alone a window that a later controller has taken.
    frmFileController* window = frmFileController::existing();
    if (window && window->owner() == this)
        window->unload();
}

frmFileController* clsFileController::progressWindow() {
    // Every call makes this controller the owner, so the most recent user of the window is the one
    // whose destructor unloads it.
    frmFileController* window = frmFileController::instance();
    window->create(this);
    return window;
}

void clsFileController::openListFile(const QString& path, QListWidget* list) {
    // A missing list or file, or a failed read, returns before any window is shown.
    if (!list || !paths::fileExists(path))
        return;
    const auto bytes = fileio::readFile(path);
    if (!bytes)
        return;
    frmFileController* window = progressWindow();
    const QStringList items = ParseListItems(fileio::decodeOutsideText(*bytes));
    window->begin(QStringLiteral("Please wait while loading the file ......"), items.size());
    // Progress is set after each chunk and clamped by the window. With 4500 items the chunks hold
    // 2000, 2000 and 500, and the reports 2000, 4000 and 6000 show as 2000, 4000 and 4500.
    for (qsizetype start = 0; start < items.size(); start += kItemsPerStep) {
        list->addItems(items.mid(start, kItemsPerStep));
        window->setProgress(start + kItemsPerStep);
    }
    window->unload();
}

bool clsFileController::saveListFile(const QString& path, QListWidget* list) {
    if (!list || path.isEmpty())
        return false;
    frmFileController* window = progressWindow();
    window->begin(QStringLiteral("Please wait while saving the file ......"), list->count());
    QStringList items;
    items.reserve(list->count());
    for (int i = 0; i < list->count(); ++i) {
        items.append(list->item(i)->text());
        // During collection the bar moves every 2000 items. The write itself has no progress.
        if ((i + 1) % kItemsPerStep == 0)
            window->setProgress(i + 1);
    }
    const bool written = fileio::writeFileAtomic(path, FormatListItems(items).toUtf8());
    // The bar is filled and the window hidden before any failure box, so the box is not covered by
    // it.
    window->setProgress(list->count());
    window->unload();
    if (!written)
        ui().MsgBox(textfiles::describeWriteFailure(path), UiServices::vbExclamation,
                    QStringLiteral("Save List File"));
    return written;
}
