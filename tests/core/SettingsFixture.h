/*
 * Fixture for the preference tests. FakeEngineCatalog is an engine table whose names and default
 * weights each test fills. SettingsTest fixes the clock, installs that table and builds the
 * startup paths before each test, then releases the globals after it. Its static helpers write and
 * read raw values in the current user's root. Writes always create the key first and use string
 * type 1.
 */
#pragma once

#include "QStringPrinter.h"
#include "core/EngineCatalog.h"
#include "core/RegistryAPI.h"
#include "core/modGlobals.h"
#include "platform/storage/RegistryStore.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbDate.h"
#include "support/TempTree.h"

#include <QDateTime>
#include <utility>
#include <vector>

// An engine table with fixed names and default weights; a name may be listed twice.
class FakeEngineCatalog : public EngineCatalog {
public:
    // Each pair is an engine name and its default weight, in table order.
    std::vector<std::pair<QString, QString>> engines;

    // Builds a fresh collection on every call, in table order, so a repeated name gives two
    // entries.
    vb::Collection<NameValuePtr> GetEnginesDefaultWeight() override {
        vb::Collection<NameValuePtr> weights;
        for (const auto& [name, weight] : engines)
            weights.Add(std::make_shared<clsNameValue>(name, weight));
        return weights;
    }
    // Returns a 1-based index found by case-insensitive match, or 0 for an unknown name, which
    // IsEngineExist relies on.
    int GetEngineIndex(const QString& engineName) override {
        for (size_t i = 0; i < engines.size(); ++i)
            if (engines[i].first.compare(engineName, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i) + 1;
        return 0;
    }
    bool IsEngineExist(const QString& engineName) override { return GetEngineIndex(engineName) != 0; }
};

// A private tree, a fixed clock (15 March 2026), a recording UI and an engine table.
class SettingsTest : public TempTreeTest {
protected:
    void SetUp() override {
        // Every default date in the tests comes from this clock.
        vb::setClock([] { return QDateTime(QDate(2026, 3, 15), QTime(10, 0), Qt::UTC); });
        catalog.engines = {{QStringLiteral("Google"), QStringLiteral("10")},
                           {QStringLiteral("Yahoo! / Web"), QStringLiteral("8")}};
        setEngineCatalog(&catalog);
        // Builds the key paths and engine data file path that every test reads.
        modGlobals::BuildStartupPaths();
    }
    // Clears the globals, working folder, engine table and clock, so no test sees state left by
    // another.
    void TearDown() override {
        modGlobals::ReleaseGlobals();
        g_sWorkingFolder.clear();
        setEngineCatalog(nullptr);
        vb::setClock({});
    }

    static void put(RegistryRoot root, const QString& key, const QString& name, const QString& value) {
        RegistryAPI::CreateRegistryKey(root, key);
        RegistryAPI::SetRegistryValue(root, key, name, 1, value);
    }
    // Returns the marker <missing> for an absent value, so a missing value and an empty stored
    // string can be told apart.
    static QString stored(RegistryRoot root, const QString& key, const QString& name) {
        auto value = RegistryStore::value(root, key, name);
        return value ? value->text : QStringLiteral("<missing>");
    }
    static void putPreference(const QString& name, const QString& value) {
        put(RegistryRoot::CurrentUser, g_sRegPreference, name, value);
    }
    static QString storedPreference(const QString& name) {
        return stored(RegistryRoot::CurrentUser, g_sRegPreference, name);
    }

    // A reference to the tree's recording UI, so tests can check the message boxes shown.
    FakeUiServices& fakeUi = tree.fakeUi;
    // The table is owned by the fixture, and its address is handed to setEngineCatalog in SetUp.
    // Tests may replace its entries at any point.
    FakeEngineCatalog catalog;
};
