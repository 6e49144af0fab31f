#pragma once

#include <QString>
#include <memory>

class clsPreference;
class clsRegister;

// The program's process-wide objects and paths, set at start and kept for the run.
// The engine table (g_oEngine) lives with the lookup library; core reaches it through EngineCatalog.

extern std::unique_ptr<clsRegister> g_oRegister;
extern std::unique_ptr<clsPreference> g_oPreference;

// The working (data) folder without a trailing "/".
extern QString g_sWorkingFolder;
// The engine data file in the Windows folder.
extern QString g_sEngineDataFile;
// What this run has done about a missing engine data file: the user is told once, not at every load.
extern bool g_bEngineUpdateOffered;
extern bool g_bEngineFileMissingTold;

// Registry key paths (backslash-separated, as the registry store keeps them).
extern QString g_sRegPreference;     // current user: the settings
extern QString g_sRegEngineWeight;   // current user: weight per engine name
extern QString g_sRegPositionWeight; // current user: weight per result position
extern QString g_sRegSetting;        // local machine: unit counter, installation identity
extern QString g_sRegScheduler;
extern QString g_sRegVersion;
extern QString g_sRegEngine;

namespace modGlobals {

// Program identity as the running program reports it.
QString AppTitle();    // "Veltrosa"
QString ProductName(); // "Veltrosa V5"
QString CompanyName(); // "Orlenwood"
int VersionMajor();
int VersionMinor();
int VersionRevision();

// "Software\Orlenwood\Veltrosa V5"
QString RegistryBase();

// Builds the registry key paths and the engine data file path, as start-up does before anything
// is created.
void BuildStartupPaths();

// Brings the settings' engine weights up to date with the engine table; the engine table calls it
// after every successful load. Does nothing before the settings exist.
void RefreshEngineWeights();

// Releases the shared settings and dealer objects (main window unload, tests).
void ReleaseGlobals();

} // namespace modGlobals
