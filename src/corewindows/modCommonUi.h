#pragma once

#include <QPointer>
#include <QString>

class QLabel;
class QListWidget;
class QObject;
class QPoint;
class QSize;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The routines of modCommon that work on controls and windows.
namespace modCommon {

// Selects the item with this key (modCommon::ItemKeyRole) and scrolls it into view; a missing key
// changes nothing.
void SelectListItem(QTreeWidget* list, const QString& key);
void SelectListItem(QListWidget* list, const QString& key);
// Adds a top-level node keyed "Root" + name; nullptr when the add fails (the key exists).
QTreeWidgetItem* AddRootNode(const QString& name, QTreeWidget* tree);

// Where CenterForm puts a window of this size on a screen of that size (screen origin 0,0).
QPoint CenteredPosition(const QSize& screen, const QSize& window);
// Centres the window over 90 % of its screen's width and the full height.
void CenterForm(QWidget* window);

// A status panel whose text is cut at the panel's edge: a long message never widens its window.
void KeepStatusTextInside(QLabel* panel);

// Shows the text in the control as the code page can hold it (characters it lacks become "?").
void TextEx(QWidget* control, const QString& text, int codePage);

// The program is ending: the window closes (its close handling runs) and hides at once, but is
// deleted only by DeleteReleasedObjects, once the event loop has ended. Its own code may still lie
// below on the stack, under a box, a modal window or a loop that lets events run (Yield, Wait).
void ReleaseWindow(QWidget* window);
// The same for an object the program is done with at its end.
void ReleaseObject(QObject* object);
// Deletes what ReleaseWindow and ReleaseObject kept; called once no code of theirs can run any more.
void DeleteReleasedObjects();

// Held by a window's code for as long as it may enter a loop that lets events run (Yield, Wait, a
// box, a modal window, a build). A window that deletes itself on close and is closed meanwhile (its
// close box, Esc, its own Close button) hides at once, but is deleted only after the last such code
// of it has returned; that code sees WindowClosed and returns without touching the window's UI.
class WindowCode {
public:
    explicit WindowCode(QWidget* window);
    ~WindowCode();
    WindowCode(const WindowCode&) = delete;
    WindowCode& operator=(const WindowCode&) = delete;

private:
    QPointer<QObject> m_state;
};
// True once the window was closed for good while its code ran: it goes when that code returns.
bool WindowClosed(const QWidget* window);

} // namespace modCommon
