/*
 * Saves screenshots of the history and score chart tabs over a year of made-up lookups. The test
 * fills one project's database with daily ranks, loads the window, picks an engine, URL and
 * keyword, then changes tab, chart type and comparison controls, grabbing the window into a named
 * picture after each change.
 */
#include "ChartTabsFixture.h"
#include "ShotFolder.h"

#include <QCoreApplication>
#include <QRadioButton>
#include <QTabBar>

namespace {

class ChartTabPictures : public ChartTabsTest {};

} // namespace

// Both chart tabs over a year of lookups.
TEST_F(ChartTabPictures, HistoryAndScoreOverAYear) {
    addAlpha();
    {
        clsProject project;
        project.setID(kAlphaID);
        project.setName(QStringLiteral("Alpha"));
        clsVista vista;
        ASSERT_TRUE(vista.InitializeDB(project.GetPath()));
        for (int day = 1; day <= 365; ++day) {
            // Each rank cycles within a fixed range (own 1 to 23, rival 1 to 17, yahoo 3 to 31),
            // so the charts vary; day 4 gives own 1+28%23=6, rival 1+20%17=4, yahoo 3+12%29=15.
            const int own = 1 + (day * 7) % 23, rival = 1 + (day * 5) % 17, yahoo = 3 + (day * 3) % 29;
            save(vista, kSecondDay + day,
                 {{"Google", "red shoes", "www.own.com", own},
                  {"Google", "red shoes", "www.rival.com", rival},
                  {"Yahoo", "red shoes", "www.own.com", yahoo},
                  {"Google", "blue shoes", "www.own.com", 1 + day % 9}});
        }
        vb::setClock({});
    }
    loadWindow();
    window->resize(1100, 760);
    window->show();
    click(list("lvwEngines"), QStringLiteral("Google"));
    click(list("lvwURLs"), QStringLiteral("www.own.com"));
    selectKeyword(QStringLiteral("red shoes"));
    const auto grab = [&](const char* name) {
        // Pending events are handled first so the picture shows the controls and charts after the
        // last change.
        QCoreApplication::processEvents();
        window->grab().save(shotPath(QString::fromLatin1(name)));
    };
    showTab(1);
    combo("cboCompare1")->setCurrentIndex(2);
    grab("history-bar");
    combo("cboChartType")->setCurrentIndex(1);
    grab("history-line");
    control<QRadioButton>(QStringLiteral("optCompareSetting2"))->click();
    grab("history-keyword");
    showTab(2);
    grab("score-project");
    control<QComboBox>(QStringLiteral("cboScoreChartType"))->setCurrentIndex(1);
    grab("score-project-line");
    control<QTabBar>(QStringLiteral("sstScore"))->setCurrentIndex(2);
    control<QComboBox>(QStringLiteral("cboScoreChartType"))->setCurrentIndex(0);
    grab("score-url");
}
