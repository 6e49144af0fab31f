/*
 * Sets up project tests with a temporary working folder, a fake engine table of three names and a
 * clock pinned to one fixed moment. SetUp saves the global working folder before pointing it at
 * the tree, and TearDown undoes each step in reverse order.
 */
#pragma once

#include "core/EngineCatalog.h"
#include "core/modGlobals.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbDate.h"
#include "support/TempTree.h"

#include <QDateTime>
#include <QStringList>
#include <gtest/gtest.h>

// The engine table as far as projects see it: a fixed list of names.
class FakeEngines : public EngineCatalog {
public:
    QStringList names{QStringLiteral("Google"), QStringLiteral("Yahoo"), QStringLiteral("MSN")};

    vb::Collection<NameValuePtr> GetEnginesDefaultWeight() override { return {}; }
    // Returns the 1-based position, ignoring case, or 0 when the name is absent; for example
    // "yahoo" gives 2 and "Ask" gives 0.
    int GetEngineIndex(const QString& engineName) override {
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(engineName, Qt::CaseInsensitive) == 0)
                return i + 1;
        return 0;
    }
    bool IsEngineExist(const QString& engineName) override { return GetEngineIndex(engineName) > 0; }
};

// A temporary tree as working folder, a fake engine table and a fixed today.
class ProjectFixture : public TempTreeTest {
protected:
    void SetUp() override {
        // The old value is kept so that TearDown can put the global back for later tests.
        m_oldWorkingFolder = g_sWorkingFolder;
        g_sWorkingFolder = tree.workingFolder();
        setEngineCatalog(&engines);
        vb::setClock([] { return QDateTime(QDate(2024, 6, 15), QTime(9, 0)); });
    }
    void TearDown() override {
        vb::setClock({});
        setEngineCatalog(nullptr);
        g_sWorkingFolder = m_oldWorkingFolder;
    }

    QString work(const QString& relative) const { return tree.workingFolder() + QLatin1Char('/') + relative; }
    QString log() const { return QString::fromUtf8(tree.errorLog()); }

    // Only the fake UI's recorded MsgBox calls are returned, in the order they were recorded.
    std::vector<FakeUiServices::Call> messageBoxes() const {
        return tree.fakeUi.callsOf(QStringLiteral("MsgBox"));
    }

    FakeEngines engines;

private:
    QString m_oldWorkingFolder;
};
