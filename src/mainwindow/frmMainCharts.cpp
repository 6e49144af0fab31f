// The main window's history and score chart tabs and the ranking summary.
#include "mainwindow/frmMain.h"
#include "projects/WindowHooks.h"

#include <QComboBox>
#include <QSignalBlocker>

void frmMain::PopulateChartTypes() {
    for (QComboBox* list : {cboChartType, cboScoreChartType}) {
        const QSignalBlocker blocker(list);
        list->clear();
        list->addItems({QStringLiteral("Bar"), QStringLiteral("Line")});
        list->setCurrentIndex(0);
    }
}

void frmMain::ShowReport() {
    showNotAvailableYet();
}

// Drawn by the chart tabs' code; the ranking view's selection handlers call them.
void frmMain::CreateChart() {}

void frmMain::CreateScoreChart() {}
