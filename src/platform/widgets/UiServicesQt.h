/*
 * Declares the Qt-backed UiServices for the desktop, covering message and input boxes, file and
 * folder dialogs, opening a URL or path, a busy flag, yielding and timed waits, and the parent
 * window for dialogs. The default arguments give callers a plain OK box, an empty title and a
 * program-started open.
 */
#pragma once

#include "platform/ui/UiServices.h"

// The desktop implementation: Qt message boxes and dialogs, QDesktopServices for opening.
class UiServicesQt : public UiServices {
public:
    int MsgBox(const QString& prompt, int buttonsAndIcon = vbOKOnly,
               const QString& title = QString()) override;
    QString InputBox(const QString& prompt, const QString& title = QString(),
                     const QString& defaultText = QString(), bool* cancelled = nullptr) override;
    QString FileDialog(const FileDialogRequest& request, int* chosenFilterIndex = nullptr) override;
    QString BrowseForFolder(const QString& title, const QString& startFolder = QString()) override;
    bool OpenUrl(const QString& urlOrPath, OpenOrigin origin = OpenOrigin::Program) override;
    void SetBusy(bool busy) override;
    void Yield() override;
    void Wait(int milliseconds) override;
    QWidget* ParentWindow() override;

private:
    bool m_busy = false;
};
