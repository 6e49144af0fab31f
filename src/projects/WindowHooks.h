#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class clsMain;
class clsProject;
class clsVista;

// The windows that the main window and the project editor open but that live in other libraries
// (some in higher layers). Each library that builds one of them fills its slot once at start
// (`installXxxWindows()`, called from the program's entry); tests fill slots with fakes. A caller
// that finds a slot empty shows "This function is not available yet." through UiServices.
struct WindowHooks {
    // Project editor (frmProject), modal, for a new project (`isNew`, its ID empty) or the open one.
    // True when the user closed it with OK; on OK `project` holds the saved edit, on Cancel it is
    // untouched. `projectList` (may be null) is checked so that no name is taken twice.
    std::function<bool(QWidget* parent, const std::shared_ptr<clsProject>& project, bool isNew,
                       const std::shared_ptr<clsMain>& projectList)>
        EditProject;
    // Keyword builder (frmKeywordBuilder): modal from the project editor, modeless from the main
    // window; `refreshCallingForm` is raised when keywords were added to the project.
    std::function<void(QWidget* parent, const std::shared_ptr<clsProject>& project, bool modal,
                       std::function<void()> refreshCallingForm)>
        ShowKeywordBuilder;

    // Engine data update window and engine builder, modal; they return when closed.
    std::function<void(QWidget* parent)> ShowEngineDataUpdate;
    std::function<void(QWidget* parent)> ShowEngineBuilder;

    // Report window for the open project and its ranking database.
    std::function<void(QWidget* parent, const std::shared_ptr<clsProject>& project,
                       const std::shared_ptr<clsVista>& vista)>
        ShowReportWindow;
    // Send-report dialog, modal.
    std::function<void(QWidget* parent, const std::shared_ptr<clsProject>& project,
                       const std::shared_ptr<clsVista>& vista)>
        ShowSendReport;
    // Mail-server test dialog, modal, with the preferences dialog's current (unsaved) fields.
    std::function<void(QWidget* parent, const QString& server, int port, bool authenticate,
                       const QString& userName, const QString& password)>
        ShowMailTest;
    // Scheduled report mail: after a scheduled lookup has stored its rankings, builds the chosen
    // reports of that project without any window and mails them. Returns once the send has
    // started; never throws.
    std::function<void(const std::shared_ptr<clsProject>& project, const std::shared_ptr<clsVista>& vista)>
        WriteSchedulerReport;

    // Tools and Help windows.
    std::function<void(QWidget* parent)> ShowOptimizer;
    std::function<void(QWidget* parent)> ShowNews;
    std::function<void(QWidget* parent, bool bugReport)> ShowSuggestion;
    std::function<void(QWidget* parent)> ShowSupport;
    std::function<void(QWidget* parent)> ShowTellAFriend;
    std::function<void(QWidget* parent)> ShowAbout;

    // Run in order by the main window's unload, before the project objects are released: each
    // library adds one that closes its open windows and stops its workers.
    std::vector<std::function<void()>> UnloadWindows;
};

// The process-wide hooks (never null).
WindowHooks& windowHooks();
// Runs the slot when filled, otherwise tells the user the function is not available yet.
// Returns whether the slot was filled.
template <typename Slot, typename... Args> bool callWindowHook(const Slot& slot, Args&&... args);

void showNotAvailableYet();

template <typename Slot, typename... Args> bool callWindowHook(const Slot& slot, Args&&... args) {
    if (!slot) {
        showNotAvailableYet();
        return false;
    }
    slot(std::forward<Args>(args)...);
    return true;
}
