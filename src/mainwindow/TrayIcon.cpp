/*
 * Wraps a QSystemTrayIcon that Add creates on first use and Delete destroys. The icon and tip are
 * kept in the wrapper, so they outlive a Delete and come back on the next Add through Modify.
 * Activations pass through messageFor, which maps them to the program's message codes and raises
 * OnIcon; reasons without a code are dropped.
 */
#include "mainwindow/TrayIcon.h"

#include <QCursor>
#include <QMenu>

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {}

TrayIcon::~TrayIcon() {
    Delete();
}

bool TrayIcon::Add() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        // The connection is made only when the tray object is created, so calling Add again does
        // not raise OnIcon twice for one activation.
        connect(m_tray, &QSystemTrayIcon::activated, this, &TrayIcon::CallEvent);
    }
    Modify();
    m_tray->show();
    return true;
}

void TrayIcon::Modify() {
    if (!m_tray)
        return;
    m_tray->setIcon(m_icon);
    m_tray->setToolTip(m_tip);
}

void TrayIcon::Delete() {
    if (!m_tray)
        return;
    m_tray->hide();
    delete m_tray;
    m_tray = nullptr;
}

bool TrayIcon::isShown() const {
    return m_tray && m_tray->isVisible();
}

void TrayIcon::setContextMenu(QMenu* menu) {
    if (m_tray)
        m_tray->setContextMenu(menu);
}

// Any other reason, such as Unknown, maps to 0, and CallEvent raises nothing for it.
int TrayIcon::messageFor(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return kLeftButtonUp;
    case QSystemTrayIcon::DoubleClick:
        return kLeftDoubleClick;
    case QSystemTrayIcon::Context:
        return kRightButtonUp;
    case QSystemTrayIcon::MiddleClick:
        return kMiddleButtonUp;
    default:
        return 0;
    }
}

void TrayIcon::CallEvent(QSystemTrayIcon::ActivationReason reason) {
    const int msg = messageFor(reason);
    if (msg != 0)
        emit OnIcon(msg);
}

void TrayIcon::CallPopupMenu(QMenu* menu) {
    if (!menu || menu->isVisible())
        return; // the desktop opened the context menu itself
    menu->popup(QCursor::pos(), menu->defaultAction());
}
