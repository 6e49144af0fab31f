/*
 * Keeps one process-wide dialog slot, empty until something installs it.
 */
#include "mainwindow/PreferenceDialog.h"

PreferenceDialogSlot& preferenceDialog() {
    static PreferenceDialogSlot slot;
    return slot;
}
