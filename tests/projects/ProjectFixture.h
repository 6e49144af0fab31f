#pragma once

#include "core/EngineCatalog.h"
#include "core/modGlobals.h"
#include "platform/UiServices.h"
#include "platform/vb/VbDate.h"
#include "support/FakeUiServices.h"
#include "support/TempTree.h"

#include <QDateTime>
#include <QStringList>
#include <gtest/gtest.h>

// The engine table as far as projects see it: a fixed list of names.
class FakeEngines : public EngineCatalog {
public:
    QStringList names{QStringLiteral("Google"), QStringLiteral("Yahoo"), QStringLiteral("MSN")};

    vb::Collection<NameValuePtr> GetEnginesDefaultWeight() override { return {}; }
    int GetEngineIndex(const QString& engineName) override {
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(engineName, Qt::CaseInsensitive) == 0)
                return i + 1;
        return 0;
    }
    bool IsEngineExist(const QString& engineName) override { return GetEngineIndex(engineName) > 0; }
};

// A temporary tree as working folder, a fake engine table, recorded message boxes and a fixed today.
class ProjectFixture : public TempTreeTest {
protected:
    void SetUp() override {
        m_oldWorkingFolder = g_sWorkingFolder;
        g_sWorkingFolder = tree.workingFolder();
        setEngineCatalog(&engines);
        setUi(&fakeUi);
        vb::setClock([] { return QDateTime(QDate(2024, 6, 15), QTime(9, 0)); });
    }
    void TearDown() override {
        vb::setClock({});
        setUi(nullptr);
        setEngineCatalog(nullptr);
        g_sWorkingFolder = m_oldWorkingFolder;
    }

    QString work(const QString& relative) const { return tree.workingFolder() + QLatin1Char('/') + relative; }
    QString log() const { return QString::fromUtf8(tree.errorLog()); }

    FakeEngines engines;
    FakeUiServices fakeUi;

private:
    QString m_oldWorkingFolder;
};
