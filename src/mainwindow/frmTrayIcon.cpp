/*
 * Keeps the program's notification-area icon and its four-entry pop-up menu for the main window,
 * which parents this object. The constructor builds the menu once. Form_Load creates the icon,
 * wires its mouse messages to cTray_OnIcon and attaches the menu, and Form_Unload removes it; both
 * return early when there is nothing to do. Menu entries and icon clicks both end in
 * mnuPopupItem_Click, which opens the main window, shows About for it or closes it.
 */
#include "mainwindow/frmTrayIcon.h"

#include "core/modGlobals.h"
#include "mainwindow/Resources.h"
#include "mainwindow/TrayIcon.h"
#include "mainwindow/frmMain.h"
#include "projects/WindowHooks.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

frmTrayIcon::frmTrayIcon(frmMain* mainWindow) : QObject(mainWindow), m_main(mainWindow) {
    setObjectName(QStringLiteral("frmTrayIcon"));
    // The menu has no parent, so the destructor deletes it after the icon is gone.
    m_mnuPopup = new QMenu(QStringLiteral("PopUp"));
    m_mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    const struct {
        int index;
        const char* caption;
    } items[] = {{1, "O&pen"}, {2, "&About Veltrosa"}, {3, "-"}, {4, "&Exit"}};
    for (const auto& item : items) {
        QAction* action = QString::fromLatin1(item.caption) == QLatin1String("-")
                              ? m_mnuPopup->addSeparator()
                              : m_mnuPopup->addAction(QString::fromLatin1(item.caption));
        action->setObjectName(QStringLiteral("mnuPopupItem%1").arg(item.index));
        const int index = item.index;
        connect(action, &QAction::triggered, this, [this, index] { mnuPopupItem_Click(index); });
        m_items[index] = action;
    }
    // Entry 2 is the default action, which the menu shows in bold.
    m_mnuPopup->setDefaultAction(m_items[2]);
}

frmTrayIcon::~frmTrayIcon() {
    Form_Unload();
    delete m_mnuPopup;
}

QAction* frmTrayIcon::mnuPopupItem(int index) const {
    const auto it = m_items.find(index);
    return it == m_items.end() ? nullptr : it->second;
}

void frmTrayIcon::Form_Load() {
    if (m_cTray)
        return;
    m_cTray = new TrayIcon(this);
    m_cTray->setIcon(programIcon());
    m_cTray->setToolTipText(modGlobals::AppTitle());
    connect(m_cTray, &TrayIcon::OnIcon, this, &frmTrayIcon::cTray_OnIcon);
    // The menu is attached only when the icon was actually added.
    if (m_cTray->Add())
        m_cTray->setContextMenu(m_mnuPopup);
}

void frmTrayIcon::Form_Unload() {
    if (!m_cTray)
        return;
    m_cTray->Delete();
    delete m_cTray;
    m_cTray = nullptr;
}

bool frmTrayIcon::isIconShown() const {
    return m_cTray && m_cTray->isShown();
}

void frmTrayIcon::cTray_OnIcon(int msg) {
    if (msg == TrayIcon::kLeftDoubleClick)
        mnuPopupItem_Click(1);
    else if (msg == TrayIcon::kRightButtonUp && m_cTray)
        m_cTray->CallPopupMenu(m_mnuPopup);
}

void frmTrayIcon::mnuPopupItem_Click(int index) {
    switch (index) {
    case 1:
        // Open acts only on a minimised or hidden window; a visible one is left as it is.
        if (m_main->isMinimized() || m_main->isHidden())
            m_main->OpenWindow();
        break;
    case 2:
        callWindowHook(windowHooks().ShowAbout, m_main);
        break;
    case 4:
        m_main->close();
        break;
    default:
        break;
    }
}
