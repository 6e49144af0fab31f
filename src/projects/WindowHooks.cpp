/*
 * Provides the single process-wide hooks object and the shared "not available yet" message box.
 */
#include "projects/WindowHooks.h"

#include "platform/ui/UiServices.h"

WindowHooks& windowHooks()
{
    static WindowHooks hooks;
    return hooks;
}

void showNotAvailableYet()
{
    ui().MsgBox(QStringLiteral("This function is not available yet."), UiServices::vbInformation);
}
