#include "news/NewsWindows.h"

#include "corewindows/modCommonUi.h"
#include "news/frmAbout.h"
#include "news/frmNews.h"
#include "news/frmSuggestion.h"
#include "news/frmSupport.h"
#include "projects/MainWindowHost.h"
#include "projects/WindowHooks.h"

#include <QPointer>

namespace {

QPointer<frmNews> g_frmNews;
QPointer<frmSupport> g_frmSupport;
QPointer<frmTellAFriend> g_frmTellAFriend;

// One shared modeless instance: made on first showing, brought forward afterwards.
template <typename Window> void showShared(QPointer<Window>& window, QWidget* parent) {
    if (!window || modCommon::WindowClosed(window)) {
        // A window closed while its code still ran goes once that code returns.
        window = new Window(parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (programShuttingDown()) {
        // The program ended while the new window made its first page: it is not shown.
        modCommon::ReleaseWindow(window);
        window = nullptr;
        return;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void installNewsWindows() {
    WindowHooks& hooks = windowHooks();
    hooks.ShowNews = [](QWidget* parent) { showShared(g_frmNews, parent); };
    hooks.ShowSupport = [](QWidget* parent) { showShared(g_frmSupport, parent); };
    hooks.ShowTellAFriend = [](QWidget* parent) { showShared(g_frmTellAFriend, parent); };
    hooks.ShowSuggestion = [](QWidget* parent, bool bugReport) {
        frmSuggestion form(parent);
        form.setSubjectType(bugReport ? 1 : 0);
        form.exec();
    };
    hooks.ShowAbout = [](QWidget* parent) {
        frmAbout about(parent);
        about.exec();
    };
    hooks.UnloadWindows.push_back([] {
        modCommon::ReleaseWindow(g_frmNews);
        modCommon::ReleaseWindow(g_frmSupport);
        modCommon::ReleaseWindow(g_frmTellAFriend);
        g_frmNews = nullptr;
        g_frmSupport = nullptr;
        g_frmTellAFriend = nullptr;
    });
}
