#include "mail/MailWindows.h"

#include "corewindows/modCommonUi.h"
#include "mail/SendMailLog.h"
#include "mail/clsSchedulerReport.h"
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
    // One holder for the run, made at the first scheduled mail: each mail it starts lives until its
    // Completed, also when the next scheduled lookup comes first.
    auto schedulerReport = std::make_shared<std::unique_ptr<clsSchedulerReport>>();
    hooks.WriteSchedulerReport = [schedulerReport](const std::shared_ptr<clsProject>& project,
                                                   const std::shared_ptr<clsVista>& vista) {
        if (!*schedulerReport)
            *schedulerReport = std::make_unique<clsSchedulerReport>();
        (*schedulerReport)->WriteSchedulerReport(project, vista);
    };
    // A report being built for a mail may lie below on the stack: the holder goes after the loop.
    hooks.UnloadWindows.push_back(
        [schedulerReport] { modCommon::ReleaseObject(schedulerReport->release()); });
    hooks.UnloadWindows.push_back([] { SendMailLog::Close(); });
}
