#pragma once

#include <functional>

class QWidget;

// How the main window's "&Configuration" command shows the preferences dialog (modal; it saves the
// settings itself when confirmed). The dialog's own source installs it; while none is installed
// the command says "This function is not available yet." and goes on with the settings in memory.
using PreferenceDialogSlot = std::function<void(QWidget* parent)>;
PreferenceDialogSlot& preferenceDialog();
