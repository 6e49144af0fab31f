#include "support/TempTree.h"

#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "platform/storage/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// On Linux both formats are files, each with a folder of its own.
void setUserSettingsFolder(const QString& folder) {
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, folder);
}

// Where Qt's own settings go between trees: an object deleted after its tree (a file dialog left to
// deleteLater) still writes them, and never into the user's folder.
QString settingsFolderBetweenTrees() {
    const QString folder = testProcessFolder();
    return folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/vt-test-settings-unused")
                            : folder + QStringLiteral("/qt-settings");
}

} // namespace

QString testProcessFolder() {
    static QTemporaryDir folder;
    return folder.isValid() ? folder.path() : QString();
}

TempTree::TempTree() {
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    m_oldData = qgetenv("XDG_DATA_HOME");
    QDir().mkpath(programFolder());
    QDir().mkpath(configHome());
    QDir().mkpath(dataHome());
    QDir().mkpath(workingFolder());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    QStandardPaths::setTestModeEnabled(false);
    // Qt's own settings (a file dialog's) take their folder once per process, not at each write:
    // left alone, they would make this tree's folder again after it is gone.
    setUserSettingsFolder(configHome());
    paths::setProgramFolder(programFolder());
    paths::setWorkingFolder(workingFolder());
    modCommon::CloseLog();
    // Each test is a run of its own.
    g_bEngineUpdateOffered = false;
    g_bEngineFileMissingTold = false;
    m_oldUi = setUi(&fakeUi);
}

TempTree::~TempTree() {
    setUi(m_oldUi);
    modCommon::CloseLog();
    paths::setProgramFolder(QString());
    paths::setWorkingFolder(QString());
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
    qputenv("XDG_DATA_HOME", m_oldData);
    setUserSettingsFolder(settingsFolderBetweenTrees());
}

QString TempTree::windowsFolder() const {
    return dataHome() + QStringLiteral("/Orlenwood/Veltrosa V5/");
}

QString TempTree::vendorConfigFolder() const {
    return configHome() + QStringLiteral("/Orlenwood/Veltrosa V5");
}

void TempTree::writeFile(const QString& path, const QByteArray& bytes) const {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    file.write(bytes);
}

QByteArray TempTree::readFile(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QByteArray TempTree::errorLog() const {
    return readFile(programFolder() + QStringLiteral("/Error.log"));
}
