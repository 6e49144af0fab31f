#include "mail/MailWindows.h"

#include "mail/SendMailLog.h"
#include "mail/frmAccountTest.h"
#include "mail/frmSendReport.h"
#include "projects/WindowHooks.h"

void installMailWindows() {
    WindowHooks& hooks = windowHooks();
    hooks.ShowMailTest = [](QWidget* parent, const QString& server, int port, bool authenticate,
                            const QString& userName, const QString& password) {
        frmAccountTest dialog(parent);
        dialog.setSMTPServer(server);
        dialog.setSMTPPort(port > 0 ? QString::number(port) : QString());
        dialog.setAuthenticate(authenticate);
        dialog.setUsername(userName);
        dialog.setPassword(password);
        dialog.exec();
    };
    hooks.ShowSendReport = [](QWidget* parent, const std::shared_ptr<clsProject>& project,
                              const std::shared_ptr<clsVista>& vista) {
        frmSendReport dialog(parent);
        dialog.setProject(project);
        dialog.setVista(vista);
        dialog.exec();
    };
    hooks.UnloadWindows.push_back([] { SendMailLog::Close(); });
}
