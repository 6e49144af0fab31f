/*
 * Defines the process-wide settings and dealer objects, the run flags and the registry key paths,
 * plus the fixed program identity. Key paths are built from RegistryBase at static initialization.
 * BuildStartupPaths builds them again and also sets the engine data file path from the Windows
 * folder. ReleaseGlobals drops both shared objects at unload.
 */
#include "core/modGlobals.h"

#include "core/clsPreference.h"
#include "core/clsRegister.h"
#include "core/modCommon.h"

#ifndef VT_VERSION_MAJOR
// Each version part can be defined by the build; these values apply only when it is not.
#define VT_VERSION_MAJOR 5
#endif
#ifndef VT_VERSION_MINOR
#define VT_VERSION_MINOR 0
#endif
#ifndef VT_VERSION_REVISION
#define VT_VERSION_REVISION 0
#endif

namespace {
// The key paths never change, so they hold their values from the start: code that runs before or
// without start-up (tests, tools) reads the same keys.
QString regKey(const char* subkey) {
    // RegistryBase builds a new string from literals and reads no other static object, so the
    // initializers below do not depend on initialization order across files.
    return modGlobals::RegistryBase() + QLatin1String(subkey);
}
} // namespace

// Null until created; SetReporter, GetWorkingFolder and RefreshEngineWeights check for null before
// using them.
std::unique_ptr<clsRegister> g_oRegister;
std::unique_ptr<clsPreference> g_oPreference;

QString g_sWorkingFolder;
QString g_sEngineDataFile;
bool g_bEngineUpdateOffered = false;
bool g_bEngineFileMissingTold = false;

QString g_sRegPreference = regKey("\\Preference");
QString g_sRegEngineWeight = regKey("\\EngineWeight");
QString g_sRegPositionWeight = regKey("\\PositionWeight");
QString g_sRegSetting = regKey("\\Setting");
QString g_sRegScheduler = regKey("\\Scheduler");
QString g_sRegVersion = regKey("\\Version");
QString g_sRegEngine = regKey("\\Engine");

namespace modGlobals {

QString AppTitle() {
    return QStringLiteral("Veltrosa");
}
QString ProductName() {
    return QStringLiteral("Veltrosa V5");
}
QString CompanyName() {
    return QStringLiteral("Orlenwood");
}
int VersionMajor() {
    return VT_VERSION_MAJOR;
}
int VersionMinor() {
    return VT_VERSION_MINOR;
}
int VersionRevision() {
    return VT_VERSION_REVISION;
}

QString RegistryBase() {
    return QStringLiteral("Software\\Orlenwood\\") + QStringLiteral("Veltrosa V5");
}

void BuildStartupPaths() {
    g_sRegPreference = regKey("\\Preference");
    g_sRegEngineWeight = regKey("\\EngineWeight");
    g_sRegPositionWeight = regKey("\\PositionWeight");
    g_sRegSetting = regKey("\\Setting");
    g_sRegScheduler = regKey("\\Scheduler");
    g_sRegVersion = regKey("\\Version");
    g_sRegEngine = regKey("\\Engine");
    // When the Windows folder cannot be found, GetWindowsFolder returns "" and the path is the
    // bare file name.
    g_sEngineDataFile = modCommon::GetWindowsFolder() + QStringLiteral("vlteng4.dat");
}

void RefreshEngineWeights() {
    if (g_oPreference)
        g_oPreference->RefreshEngineWeights();
}

void ReleaseGlobals() {
    // The settings object is released before the dealer object, the reverse of their declaration
    // order here.
    g_oPreference.reset();
    g_oRegister.reset();
}

} // namespace modGlobals
