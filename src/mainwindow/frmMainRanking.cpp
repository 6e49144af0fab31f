// The main window's ranking view.
#include "mainwindow/frmMain.h"

#include <QComboBox>
#include <QSignalBlocker>

void frmMain::PopulateView() {
    const QSignalBlocker blocker(cboView);
    cboView->clear();
    cboView->addItems({QStringLiteral("Selected Engine Rank"), QStringLiteral("Selected Keyword Rank"),
                       QStringLiteral("Selected URL Rank")});
    cboView->setCurrentIndex(0);
}

void frmMain::PopulateFilter() {
    const QSignalBlocker blocker(cboFilter);
    cboFilter->clear();
    cboFilter->addItems({QStringLiteral("All"), QStringLiteral("Position ranking"),
                         QStringLiteral("Top 10 position"), QStringLiteral("Top 20 position"),
                         QStringLiteral("Top 30 position"), QStringLiteral("My web URLs"),
                         QStringLiteral("Competitor URLs")});
    cboFilter->setCurrentIndex(0);
}

void frmMain::CreateView() {}
