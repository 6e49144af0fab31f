#include "mainwindow/Resources.h"

// The resource lives in a static library: register it before the first use. (Q_INIT_RESOURCE must
// be used outside any namespace.)
static void initMainWindowResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(veltrosa);
        return true;
    }();
    (void)registered;
}

QIcon programIcon() {
    initMainWindowResources();
    return QIcon(QStringLiteral(":/veltrosa/veltrosa.png"));
}

void registerMainWindowResources() {
    initMainWindowResources();
}
