#pragma once

#include <QString>

class QListWidget;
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

// Shows the text in the control as the code page can hold it (characters it lacks become "?").
void TextEx(QWidget* control, const QString& text, int codePage);

// Deletes a window the program is done with, unless a modal box or dialog is open (the program
// ends under it) or the window holds a dialog: that box may be its child and still on the stack, so
// the window is hidden and goes with its parent.
void ReleaseWindow(QWidget* window);

} // namespace modCommon
