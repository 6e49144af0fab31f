/*
 * Test fixture for the report code. SetUp points the global working folder into a temporary tree,
 * installs a two-engine catalog and fixes the clock. It also creates the global preference and
 * register objects with dealer details and builds a small project. TearDown undoes these steps.
 * makeDatabase copies the shipped ranking database and stores one ranking per day, and
 * installTemplates copies the source templates into the program folder. After each stored day the
 * clock goes back to kNewer.
 */
#pragma once

#include "core/EngineCatalog.h"
#include "core/clsPreference.h"
#include "core/clsRegister.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "platform/vb/VbDate.h"
#include "projects/clsProject.h"
#include "projects/clsVista.h"
#include "reports/ReportContext.h"
#include "support/StoredRanking.h"
#include "support/TempTree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <initializer_list>

// Projects see the engine table through this fixed list.
class ReportEngines : public EngineCatalog {
public:
    // List order gives the 1-based index that GetEngineIndex returns.
    QStringList names{QStringLiteral("Google"), QStringLiteral("Yahoo")};
    // No default weights are offered to projects.
    vb::Collection<NameValuePtr> GetEnginesDefaultWeight() override { return {}; }
    // Case-insensitive lookup: 'yahoo' gives 2, 'Google' gives 1, and any other name gives 0.
    int GetEngineIndex(const QString& engineName) override {
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(engineName, Qt::CaseInsensitive) == 0)
                return i + 1;
        return 0;
    }
    bool IsEngineExist(const QString& engineName) override { return GetEngineIndex(engineName) > 0; }
};

// A working folder, settings and dealer profile, and a small project ("Acme & Co") with two
// engines, two sites, two keywords and its ranking database.
class ReportFixture : public TempTreeTest {
protected:
    static constexpr int kOlder = 45658; // 1/1/2025
    static constexpr int kNewer = 45665; // 1/8/2025

    void SetUp() override {
        // Saved so TearDown can restore the global for tests that run afterwards.
        m_oldWorkingFolder = g_sWorkingFolder;
        g_sWorkingFolder = tree.workingFolder();
        QDir().mkpath(tree.workingFolder());
        setEngineCatalog(&engines);
        // A fixed today keeps date-stamped report names predictable.
        setToday(kNewer);
        g_oPreference = std::make_unique<clsPreference>();
        g_oRegister = std::make_unique<clsRegister>();
        g_oRegister->setDealername(QStringLiteral("Orlenwood Software"));
        g_oRegister->setDealerEmail(QStringLiteral("sales@orlenwood.com"));
        g_oRegister->setDealerURL(QStringLiteral("www.orlenwood.com"));

        project = std::make_shared<clsProject>();
        project->setID(QStringLiteral("0123456789abcdef0123456789ABCDEF"));
        project->setName(QStringLiteral("Acme & Co"));
        project->setLinksNum(30);
        for (const char* engine : {"Google", "Yahoo"})
            project->Engines()->Add(QString::fromUtf8(engine), QString::fromUtf8(engine));
        for (const char* url : {"www.acme.com", "www.rival.com"}) {
            auto site = std::make_shared<clsURL>();
            site->setURL(QString::fromUtf8(url));
            project->URLs()->Add(site, site->URL());
        }
        for (const char* keyword : {"red shoes", "blue shoes"}) {
            auto word = std::make_shared<clsKeyword>();
            word->setKeyword(QString::fromUtf8(keyword));
            project->Keywords()->Add(word, word->Keyword());
        }
        // Stops the test early if the project has no folder, since the database and reports live
        // under it.
        ASSERT_FALSE(project->GetPath().isEmpty());
        vista = std::make_shared<clsVista>();
    }

    void TearDown() override {
        // Undoes SetUp: the globals are released, the clock hook cleared, the catalog detached and
        // the working folder restored.
        modGlobals::ReleaseGlobals();
        vb::setClock({});
        setEngineCatalog(nullptr);
        g_sWorkingFolder = m_oldWorkingFolder;
    }

    static void setToday(int daySerial) {
        // Adding 0.5 puts the clock at midday of that serial day instead of on the midnight
        // boundary.
        vb::setClock([daySerial] { return vb::toQDateTime(daySerial + 0.5); });
    }

    // The database with a lookup on each of the given days (one ranking each).
    void makeDatabase(std::initializer_list<int> days) {
        const QString database = project->GetPath() + QStringLiteral("/Ranking.vdb");
        // The database must be a copy of the program's shipped file; the copy is given owner read
        // and write so it can be written.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VT_PROGRAM_DIR "/Ranking.vdb"), database));
        QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(vista->InitializeDB(project->GetPath()));
        // Each day is made today before saving, so the stored lookup carries that day, and each
        // save is expected to open a new table.
        for (int day : days) {
            setToday(day);
            auto ranking = storedRanking("Google", "red shoes", "www.acme.com", day, {3});
            auto rankings = std::make_shared<RankingCollection>();
            rankings->Add(ranking, ranking->Key());
            bool newTable = false;
            vista->SaveRankingData(rankings, newTable);
            ASSERT_TRUE(newTable);
        }
        // Back to kNewer so later report code sees the standard today.
        setToday(kNewer);
    }

    // The program's own templates in the test's program folder.
    void installTemplates(bool withStyleSheet = true) {
        const QString target = tree.programFolder() + QStringLiteral("/templates");
        QDir().mkpath(target);
        const QDir source(QStringLiteral(VT_SOURCE_DIR "/templates"));
        for (const QString& name : source.entryList(QDir::Files)) {
            // With withStyleSheet false, style.css is left out, so tests can exercise the built-in
            // style fallback.
            if (!withStyleSheet && name == QLatin1String("style.css"))
                continue;
            QFile::copy(source.filePath(name), target + QLatin1Char('/') + name);
        }
    }

    // The trailing slash lets callers append a file name directly.
    QString reportFolder() { return project->GetPath() + QStringLiteral("/reports/"); }
    QString log() const { return QString::fromUtf8(tree.errorLog()); }

    ReportEngines engines;
    ProjectPtr project;
    std::shared_ptr<clsVista> vista;

private:
    QString m_oldWorkingFolder;
};
