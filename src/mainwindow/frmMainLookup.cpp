// The main window's manual lookup, last-result view and scheduler.
#include "core/clsPreference.h"
#include "core/modGlobals.h"
#include "lookup/clsLookUp.h"
#include "mainwindow/frmMain.h"
#include "projects/WindowHooks.h"

#include <QTimer>
#include <QTreeWidget>

void frmMain::mnuLookupItem_Click(int index) {
    if (index >= 1 && index <= 6 && index != 5)
        showNotAvailableYet();
}

void frmMain::StopLookups() {
    // An unload during a lookup never leaves a request running.
    for (clsLookUp** lookup : {&m_oLookup, &m_oAutoLookup}) {
        if (!*lookup)
            continue;
        (*lookup)->disconnect(this);
        (*lookup)->Disconnect();
        (*lookup)->CloseHTTPForm();
        delete *lookup;
        *lookup = nullptr;
    }
    m_bLookingUp = false;
    m_bAutoLookingUp = false;
}

void frmMain::tmrCloseObj_Timer() {
    tmrCloseObj->stop();
    if (m_sCloseObjectName.compare(QLatin1String("m_oLookup"), Qt::CaseInsensitive) == 0 && m_oLookup) {
        m_oLookup->CloseHTTPForm();
        m_oLookup->deleteLater();
        m_oLookup = nullptr;
    }
}

void frmMain::tmrScheduler_Timer() {}

void frmMain::ShowAutoRunState() {
    setStatusText(4, g_oPreference && g_oPreference->SchedulerEnable() ? QStringLiteral("Scheduler On")
                                                                       : QStringLiteral("Scheduler off"));
}

void frmMain::PopulateLastResult() {
    lvwRanking->clear();
}

void frmMain::SelectResultURL() {}
