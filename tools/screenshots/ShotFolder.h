#pragma once

#include <QDir>
#include <QString>

// The file a picture goes to: `<name>.png` in the folder `make screenshots` names (VT_SHOT_DIR),
// else in the current folder.
inline QString shotPath(const QString& name) {
    const QString folder = qEnvironmentVariable("VT_SHOT_DIR", QStringLiteral("."));
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}
