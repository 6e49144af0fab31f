#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QListWidget;
class frmFileController;

// Whole text files in and out, and list files into and out of a list box with a progress window.
// Text files are UTF-8 when written; reading also accepts Windows-1252 from older files.
class clsFileController {
public:
    clsFileController() = default;
    // Unloads the progress window when this controller still holds it.
    ~clsFileController();
    clsFileController(const clsFileController&) = delete;
    clsFileController& operator=(const clsFileController&) = delete;

    // The whole file; "" when no regular file exists at the path. A read error is shown.
    QString OpenTextFile(const QString& path);
    // Writes the text and CRLF atomically; with `askBeforeReplace` an existing file is replaced
    // only when the user answers Yes. True when the file was written.
    bool SaveTextFile(const QString& path, const QString& text, bool askBeforeReplace = false);
    // Appends the file's items to the list box.
    void openListFile(const QString& path, QListWidget* list);
    // Writes the list box's items so that openListFile reads them back item for item.
    bool saveListFile(const QString& path, QListWidget* list);

    // Items of a list file: an item ends at a comma or a line end; blanks around a bare item are
    // dropped; a double-quoted item may hold commas, line breaks and doubled quotes; blank lines
    // hold no item.
    static QStringList ParseListItems(const QString& text);
    // One line per item, CRLF after each; items that need it are quoted.
    static QString FormatListItems(const QStringList& items);

private:
    // The program's one progress window, taken through its create on first use (a controller
    // that only reads and writes text files never makes a window).
    frmFileController* progressWindow();
};
