/*
 * Sets up lookup tests around shared globals: setUpLookup writes an engine data file and loads it
 * into the global engine, sets preferences, and builds a project with an own site and a
 * competitor. makeItem then queues one result-process item for an engine and keyword against that
 * project. resultPage builds the HTML that markers() cuts apart, and expectedScore and
 * defaultPositionWeight give the numbers tests compare against. setUpLookup must run before
 * makeItem, and TearDown releases the globals and clears the pinned clock.
 */
#pragma once

#include "core/RegistryAPI.h"
#include "core/clsPreference.h"
#include "core/modGlobals.h"
#include "lookup/clsEngine.h"
#include "lookup/clsResultProcess.h"
#include "platform/vb/VbDate.h"
#include "projects/clsProject.h"
#include "projects/clsRanking.h"
#include "projects/clsRankingResult.h"
#include "support/TempTree.h"

#include <QDir>
#include <cmath>

// Engines, settings and a project with an own site and a competitor, in the test's own tree,
// on a fixed day (1 January 2025).
class LookupFixture : public TempTreeTest {
protected:
    // Markers of the test engines: results in <ol class=r>, one per <li>, title in <b>, URL in
    // <cite>, the count after "of about", the next page behind ">Next<".
    static QString markers() {
        return QStringLiteral(
            "ResultStartString=<ol "
            "class=r>\r\nResultEndString=</ol>\r\nSectionstart=<li>\r\nSectionEnd=</li>\r\n"
            "beginTitle=<b>\r\nendTitle=</b>\r\nbeginURL=<cite>\r\nendURL=</cite>\r\n"
            "beginMatches=Results 1 - 5 of about\r\nendMatches=for\r\nNextPage1=>Next<\r\n");
    }

    // `engines`: the engine sections; `names`: the engine names listed under the one market.
    void setUpLookup(const QStringList& names, const QString& engines) {
        // Every date taken during a lookup comes from this clock, so stored days match on each
        // run.
        vb::setClock([] { return QDateTime(QDate(2025, 1, 1), QTime(10, 0)); });
        modGlobals::BuildStartupPaths();
        g_sWorkingFolder = tree.workingFolder();
        QDir().mkpath(g_sWorkingFolder);
        // With names {"A","B"} the file starts
        // "[Markets]\r\n1=US/Global\r\n\r\n[US/Global]\r\n1=A\r\n2=B\r\n", with numbering from 1.
        QString file = QStringLiteral("[Markets]\r\n1=US/Global\r\n\r\n[US/Global]\r\n");
        for (int i = 0; i < names.size(); ++i)
            file += QStringLiteral("%1=%2\r\n").arg(i + 1).arg(names[i]);
        // The blank line keeps the market list apart from the engine sections that follow.
        tree.writeFile(g_sEngineDataFile, (file + QStringLiteral("\r\n") + engines).toUtf8());
        g_oEngine = std::make_unique<clsEngine>();
        // A failed load ends setUpLookup here, leaving the project and collections unset.
        ASSERT_TRUE(g_oEngine->loadEngineData());
        g_oPreference = std::make_unique<clsPreference>();
        g_oPreference->setConnectionsRanking(2);
        RegistryAPI::CreateRegistryKey(RegistryRoot::CurrentUser, g_sRegPreference);
        // Unpaced unless a test asks for pacing (nothing stored means the settings' 5 seconds).
        RegistryAPI::SetRegistryString(RegistryRoot::CurrentUser, g_sRegPreference,
                                       QStringLiteral("TimeDelay"), QStringLiteral("0"));

        project = std::make_shared<clsProject>();
        project->setID(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
        project->setName(QStringLiteral("Shoes"));
        project->setLinksNum(20);
        addSite(QStringLiteral("www.own.com"), 0);
        addSite(QStringLiteral("rival.com"), 1);
        rankings = std::make_shared<RankingCollection>();
        queue = std::make_shared<ResultProcessCollection>();
    }

    void TearDown() override {
        g_oPreference.reset();
        g_oEngine = nullptr;
        vb::setClock({});
    }

    void addSite(const QString& url, int competitor) {
        auto site = std::make_shared<clsURL>();
        site->setURL(url);
        site->setIsCompetitor(static_cast<int16_t>(competitor));
        project->URLs()->Add(site, url);
    }

    std::shared_ptr<clsResultProcess> makeItem(const QString& engine, const QString& keyword) {
        modLookUp::CreateLookupResultProcess(engine, keyword, *queue, rankings, project);
        // Item is indexed from 1, so Count() is the newest item; an empty queue means nothing was
        // created.
        return queue->isEmpty() ? nullptr : queue->Item(queue->Count());
    }

    struct Entry {
        QString title;
        QString url;
    };

    // A result page in the layout the test engines' markers cut.
    static QByteArray resultPage(const QString& count, const QList<Entry>& entries, const QString& nextLink) {
        QString html =
            QStringLiteral("<html><body><p>Results 1 - 5 of about <b>%1</b> for you</p><ol class=r>")
                .arg(count);
        for (const Entry& entry : entries)
            html += QStringLiteral("<li><b>%1</b><br><cite>%2</cite></li>\n").arg(entry.title, entry.url);
        html += QStringLiteral("</ol>");
        // With an empty link the page lacks ">Next<", so no further page is found.
        if (!nextLink.isEmpty())
            html += QStringLiteral("<p><a class=nav href=\"%1\">Next</a></p>").arg(nextLink);
        return (html + QStringLiteral("</body></html>")).toUtf8();
    }

    static QList<Entry> others(int from, int count) {
        QList<Entry> entries;
        for (int i = 0; i < count; ++i)
            entries.append({QStringLiteral("Other %1").arg(from + i),
                            QStringLiteral("http://other.org/%1").arg(from + i)});
        return entries;
    }

    // With count 1000, position weight 100 and engine weight 50: product 5000, cube root of 1000
    // about 10, score 10*5000/10000 = 5. With no count, 5000/1000 = 5 as well.
    static long expectedScore(double count, double positionWeight, long engineWeight) {
        // The product is rounded before the count is applied, so fractional weights round first.
        const double product = std::nearbyint(positionWeight * engineWeight);
        const double score = count > 0 ? std::pow(count, 1.0 / 3.0) * product / 10000.0 : product / 1000.0;
        return std::lround(std::nearbyint(score));
    }

    // Position 1 gives 100, 3 gives 90, 4 gives 82, 15 gives 60, 16 gives 50, 40 gives 26 and 41
    // or later 0.
    static double defaultPositionWeight(int position) {
        if (position <= 3)
            return 100 - 5 * (position - 1);
        if (position <= 15)
            return 82 - 2 * (position - 4);
        if (position <= 40)
            return 66 - position;
        return 0;
    }

    std::shared_ptr<clsProject> project;
    std::shared_ptr<RankingCollection> rankings;
    std::shared_ptr<ResultProcessCollection> queue;
};
