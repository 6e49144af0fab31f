#include "news/NewsWindows.h"

#include "news/frmAbout.h"
#include "news/frmNews.h"
#include "news/frmSuggestion.h"
#include "news/frmSupport.h"
#include "projects/WindowHooks.h"

#include <QPointer>

namespace {

QPointer<frmNews> g_frmNews;
QPointer<frmSupport> g_frmSupport;
QPointer<frmTellAFriend> g_frmTellAFriend;

// One shared modeless instance: made on first showing, brought forward afterwards.
template <typename Window> void showShared(QPointer<Window>& window, QWidget* parent) {
    if (!window) {
        window = new Window(parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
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
        for (QWidget* window :
             {static_cast<QWidget*>(g_frmNews.data()), static_cast<QWidget*>(g_frmSupport.data()),
              static_cast<QWidget*>(g_frmTellAFriend.data())})
            if (window)
                window->close();
    });
}
