#pragma once

#include "core/RegistryAPI.h"
#include "core/modGlobals.h"
#include "projects/clsKeyword.h"
#include "projects/clsProject.h"
#include "support/TempTree.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

// The program as installed in the tree's program folder, for tests that run the real executable:
// the executable and the database template, engine data with one engine ("Google", its keys
// followed by `engineKeys`), and, the program folder being the default working folder, the project
// list with one project "Shoes" (engine Google, keyword "red shoes"). Not the first start on this
// machine: no engine data update window waits for a person. Check HasFatalFailure() after it.
inline void installProgramWithOneProject(TempTree& tree, const char* engineKeys = "") {
    for (const char* file : {"veltrosa", "Ranking.vdb"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(VT_PROGRAM_DIR "/") + QLatin1String(file),
                                tree.programFolder() + QLatin1Char('/') + QLatin1String(file)));
    QFile::setPermissions(tree.programFolder() + QStringLiteral("/veltrosa"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString savedWorking = g_sWorkingFolder;
    g_sWorkingFolder = tree.programFolder();
    clsProject project;
    project.setID(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    project.setName(QStringLiteral("Shoes"));
    project.Engines()->Add(QStringLiteral("Google"), QStringLiteral("Google"));
    auto keyword = std::make_shared<clsKeyword>();
    keyword->setKeyword(QStringLiteral("red shoes"));
    project.Keywords()->Add(keyword, keyword->Keyword());
    const bool saved = project.SaveSettings();
    g_sWorkingFolder = savedWorking;
    ASSERT_TRUE(saved);
    tree.writeFile(tree.programFolder() + QStringLiteral("/project.dat"),
                   "Shoes#|#0123456789ABCDEF0123456789ABCDEF\r\n");
    tree.writeFile(tree.windowsFolder() + QStringLiteral("vlteng4.dat"),
                   QByteArray("[Markets]\r\n1=US/Global\r\n\r\n[US/Global]\r\n1=Google\r\n\r\n[Google]\r\n"
                              "EngineURL=http://127.0.0.1:9/search?q=\r\n") +
                       engineKeys);
    modGlobals::BuildStartupPaths();
    RegistryAPI::CreateRegistryKey(RegistryAPI::HKEY_LOCAL_MACHINE, g_sRegSetting);
    RegistryAPI::SetRegistryString(RegistryAPI::HKEY_LOCAL_MACHINE, g_sRegSetting, QStringLiteral("FirstStart"),
                                   QStringLiteral("1/1/2025"));
}
