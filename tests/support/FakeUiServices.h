#pragma once

#include "platform/ui/UiServices.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// UiServices for tests: records every call and answers from queues, never blocks.
// Install it with setUi(&fake) (TempTree installs one of its own for every test).
class FakeUiServices : public UiServices {
public:
    struct Call {
        QString kind; // "MsgBox", "InputBox", "FileDialog", "BrowseForFolder", "OpenUrl", "SetBusy", "Wait"
        QString text; // prompt, URL or folder title
        QString title;
        int flags = 0;       // MsgBox buttons and icon, SetBusy state, Wait ms, OpenUrl 1 = user's file
        QString defaultText; // InputBox default, BrowseForFolder start folder
        FileDialogRequest fileDialog;
    };

    // Answers, taken in order. Without a queued answer: MsgBox gives the box's default button,
    // InputBox is cancelled, the dialogs are cancelled, OpenUrl accepts.
    std::deque<int> msgBoxAnswers;
    std::deque<std::optional<QString>> inputBoxAnswers; // nullopt = Cancel
    std::deque<QString> fileDialogAnswers;              // the name typed, "" = Cancel
    std::deque<int> fileDialogFilterIndexes;            // the filter chosen, else the request's
    std::deque<QString> folderAnswers;                  // "" = Cancel
    std::deque<bool> openUrlAnswers;

    // Runs while a box or dialog is shown, once its call is recorded (a shutdown can come then).
    std::function<void(const Call&)> whileShown;
    // Runs inside Yield and Wait once the events have run ("Yield" or "Wait"): a shutdown can come
    // from the event loop there too.
    std::function<void(const QString& kind)> whileLooping;

    std::vector<Call> calls;
    bool busy = false;
    int yields = 0;

    int MsgBox(const QString& prompt, int buttonsAndIcon = vbOKOnly,
               const QString& title = QString()) override;
    QString InputBox(const QString& prompt, const QString& title = QString(),
                     const QString& defaultText = QString(), bool* cancelled = nullptr) override;
    QString FileDialog(const FileDialogRequest& request, int* chosenFilterIndex = nullptr) override;
    QString BrowseForFolder(const QString& title, const QString& startFolder = QString()) override;
    bool OpenUrl(const QString& urlOrPath, OpenOrigin origin = OpenOrigin::Program) override;
    void SetBusy(bool state) override;
    void Yield() override;
    void Wait(int milliseconds) override;

    // The calls of one kind, in order.
    std::vector<Call> callsOf(const QString& kind) const;
    // The prompts of every message box shown.
    QStringList messages() const;
    void clear();

private:
    void shown();
};

// Installs a fake for the lifetime of the guard and restores the previous services after.
class ScopedFakeUi {
public:
    ScopedFakeUi();
    ~ScopedFakeUi();
    FakeUiServices fake;

private:
    UiServices* m_previous;
};
