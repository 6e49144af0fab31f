#pragma once

#include <QIcon>

// The program's own icon (data/veltrosa.png, compiled in).
QIcon programIcon();

// Makes the compiled-in pictures (":/veltrosa/...") reachable by path.
void registerMainWindowResources();
