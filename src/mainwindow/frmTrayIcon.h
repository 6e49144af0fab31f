#pragma once

#include <QObject>
#include <map>

class QAction;
class QMenu;
class TrayIcon;
class frmMain;

// The small form behind the notification-area icon: it is never shown; it owns the icon (`cTray`)
// and its menu "PopUp" (1 "O&pen", 2 "&About Veltrosa" in bold, 3 "-", 4 "&Exit").
class frmTrayIcon : public QObject {
    Q_OBJECT
public:
    explicit frmTrayIcon(frmMain* mainWindow);
    ~frmTrayIcon() override;

    // Puts the icon up (Form_Load) and removes it (Form_Unload).
    void Form_Load();
    void Form_Unload();

    void cTray_OnIcon(int msg);
    void mnuPopupItem_Click(int index);

    TrayIcon* cTray() const { return m_cTray; }
    QMenu* mnuPopup() const { return m_mnuPopup; }
    QAction* mnuPopupItem(int index) const;
    // True when the desktop shows the icon, so a minimised window may leave the task bar.
    bool isIconShown() const;

private:
    frmMain* m_main;
    TrayIcon* m_cTray = nullptr;
    QMenu* m_mnuPopup = nullptr;
    std::map<int, QAction*> m_items;
};
