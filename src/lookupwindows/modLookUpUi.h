#pragma once

#include <QObject>
#include <QWidget>

// The routines of modLookUp that work on windows.
namespace modLookUp {

// Unloads the form the variable holds (later, through the event loop) and clears the variable.
template <typename Form> void UnloadForm(Form*& form) {
    if (!form)
        return;
    if (auto* widget = qobject_cast<QWidget*>(form))
        widget->close();
    form->deleteLater();
    form = nullptr;
}

} // namespace modLookUp
