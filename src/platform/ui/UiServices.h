#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class QWidget;

// Which rule a local file handed to the desktop is held to (see openableTarget): one the program
// itself asks to show, or one the user has just named in a save or open dialog.
enum class OpenOrigin { Program, ChosenByUser };

// Everything that waits for a person or leaves the program goes through this interface, so logic
// can be tested without blocking on a modal box. One instance is installed for the process.
class UiServices {
public:
    // The runtime's button and icon numbers, combined as the program does (vbYesNo + vbQuestion).
    // Plain ints, so they add up without mixing enumeration types.
    static constexpr int vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4,
                         vbRetryCancel = 5;
    static constexpr int vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64;
    static constexpr int vbDefaultButton1 = 0, vbDefaultButton2 = 256, vbDefaultButton3 = 512;
    enum Answer : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

    struct FileDialogRequest {
        bool save = false;
        QString title;
        QString filter;      // "Text files (*.txt)|*.txt|All files (*.*)|*.*"
        int filterIndex = 1; // 1-based
        QString initialFolder;
        QString defaultFileName;
        QString defaultExtension;
        bool confirmOverwrite = true;
        bool mustExist = true;

        // The ending a save dialog gives a typed name without one while filter `filterIndex`
        // (1-based) is chosen: that filter's when its pattern is a single "*.ext", else the
        // default extension; "" for none ("*.*", several patterns, no filter).
        QString endingFor(int filterIndex) const;
        // The path a save dialog returns for `typed`: as typed when its file name holds a dot
        // (the Qt dialog's rule: "report.v2" is kept), else with endingFor(filterIndex) added.
        QString savedPath(const QString& typed, int filterIndex) const;
    };

    virtual ~UiServices() = default;

    // Returns one of Answer.
    virtual int MsgBox(const QString& prompt, int buttonsAndIcon = vbOKOnly,
                       const QString& title = QString()) = 0;
    // The typed text, or "" when cancelled (`cancelled` tells which).
    virtual QString InputBox(const QString& prompt, const QString& title = QString(),
                             const QString& defaultText = QString(), bool* cancelled = nullptr) = 0;
    // The chosen path or "" when cancelled; `chosenFilterIndex` receives the 1-based filter used.
    // A save dialog returns request.savedPath() of the name typed, and asks before replacing that file.
    virtual QString FileDialog(const FileDialogRequest& request, int* chosenFilterIndex = nullptr) = 0;
    virtual QString BrowseForFolder(const QString& title, const QString& startFolder = QString()) = 0;
    // Hands a URL or local file to the desktop (never a shell); true when accepted.
    virtual bool OpenUrl(const QString& urlOrPath, OpenOrigin origin = OpenOrigin::Program) = 0;
    // The hourglass: one state, not a stack.
    virtual void SetBusy(bool busy) = 0;
    // Lets the event loop run (DoEvents).
    virtual void Yield() = 0;
    // Waits on a timer while events keep flowing.
    virtual void Wait(int milliseconds) = 0;
    // The window dialogs are parented to (may be null): never one that may go while they wait.
    virtual QWidget* ParentWindow() { return nullptr; }
};

// The process-wide instance: the one installed, else the standard one. The program's entry makes
// the Qt implementation (platform/widgets/UiServicesQt.h) the standard one; a process without
// windows that sets none gets one that waits for nobody: a message box gives its default button,
// dialogs are cancelled, nothing is opened, and yielding and waiting run the event loop.
UiServices& ui();
// Installs an implementation (not owned); nullptr restores the standard one. Returns the one
// installed before (nullptr for the standard one).
UiServices* setUi(UiServices* services);
// Makes `services` the standard implementation, kept until the process ends.
void setStandardUi(std::unique_ptr<UiServices> services);

// The answer of a message box whose default button is taken (vbDefaultButton1..3 of `buttonsAndIcon`).
int defaultAnswer(int buttonsAndIcon);

// What the program may hand to the desktop: http, https and mailto URLs, and local regular files
// with a known extension (.html .htm .txt .xlsx .pdf .chm) inside the program or working folder
// (paths::programFolder(), paths::workingFolder()). A file the user chose may also be a .csv and
// lie in any folder. The URL to open, or nullopt when refused.
std::optional<QUrl> openableTarget(const QString& urlOrPath, OpenOrigin origin = OpenOrigin::Program);

// The folder a file dialog opens in: `requested`, unless that is empty or lies in the program
// folder, which a rebuild or clean removes with what was saved there; then the user's documents
// folder (paths::documentsFolder()).
QString fileDialogFolder(const QString& requested);

// The Qt file dialog's filter for the program's "description|pattern|description|pattern" form.
QStringList qtFileFilters(const QString& filter);

// The hourglass for the life of the object, also when an exception leaves the scope.
class BusyCursor {
public:
    BusyCursor() { ui().SetBusy(true); }
    ~BusyCursor() { ui().SetBusy(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
