#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

class QMenu;

// The notification-area icon over QSystemTrayIcon. Mouse activity on the icon is raised as OnIcon
// with the program's message codes (the mouse message less 0x200): 2 left button up, 3 left
// double-click, 5 right button up, 8 middle button up.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int kLeftButtonUp = 2, kLeftDoubleClick = 3, kRightButtonUp = 5, kMiddleButtonUp = 8;
    static constexpr int kMaxTipLength = 63;

    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    const QIcon& Icon() const { return m_icon; }
    void setIcon(const QIcon& icon) { m_icon = icon; }
    // The tip is cut to its first 63 characters.
    QString ToolTipText() const { return m_tip; }
    void setToolTipText(const QString& tip) { m_tip = tip.left(kMaxTipLength); }

    // Puts the icon in the notification area (when the desktop has one); true when it is shown.
    bool Add();
    // Shows the current icon and tip.
    void Modify();
    void Delete();
    bool isShown() const;
    // Raises OnIcon for an activation of the icon.
    void CallEvent(QSystemTrayIcon::ActivationReason reason);
    // Shows the menu at the mouse with its default item, unless it is already open.
    void CallPopupMenu(QMenu* menu);
    void setContextMenu(QMenu* menu);

    static int messageFor(QSystemTrayIcon::ActivationReason reason);

signals:
    void OnIcon(int msg);

private:
    QSystemTrayIcon* m_tray = nullptr;
    QIcon m_icon;
    QString m_tip;
};
