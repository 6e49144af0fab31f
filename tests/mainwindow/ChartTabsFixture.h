/*
 * Fixture for main-window tests of the History and Score tabs. addAlpha writes project Alpha's
 * settings, database and two days of rankings, then appends Alpha to the working folder's project
 * list so the main window can list it. The helpers find charts, lists, combos, labels and the
 * keyword grid by object name, read the drawn chart bars, and make selections the way a user click
 * would. The fake clock set while saving is cleared after saving and again in TearDown.
 */
#pragma once

#include "MainWindowFixture.h"
#include "platform/widgets/ChartView.h"

#include "platform/documents/ChartSurface.h"
#include "platform/grid/GridTable.h"
#include "platform/vb/VbDate.h"
#include "platform/widgets/GridTableView.h"
#include "projects/clsVista.h"
#include "support/StoredRanking.h"

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>
#include <initializer_list>
#include <vector>

inline const QString kAlphaID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
inline const vb::Date kFirstDay = vb::DateSerial(2025, 1, 1);
// One week after kFirstDay, so the two lookups fall on distinct dates.
inline const vb::Date kSecondDay = vb::DateSerial(2025, 1, 8);

// The main window on project "Alpha" with its History and Score tabs.
class ChartTabsTest : public MainWindowTest {
protected:
    void TearDown() override {
        vb::setClock({});
        MainWindowTest::TearDown();
    }

    // Alpha: Google and Yahoo, red and blue shoes, an own site and a rival, two lookup days.
    void addAlpha() {
        clsProject project;
        project.setID(kAlphaID);
        project.setName(QStringLiteral("Alpha"));
        for (const QString& engine : {QStringLiteral("Google"), QStringLiteral("Yahoo")})
            project.Engines()->Add(engine, engine);
        for (const QString& text : {QStringLiteral("red shoes"), QStringLiteral("blue shoes")}) {
            auto keyword = std::make_shared<clsKeyword>();
            keyword->setKeyword(text);
            project.Keywords()->Add(keyword, text);
        }
        for (const QString& url : {QStringLiteral("www.own.com"), QStringLiteral("www.rival.com")}) {
            auto site = std::make_shared<clsURL>();
            site->setURL(url);
            project.URLs()->Add(site, site->URL());
        }
        // Settings and the database file are created before InitializeDB opens that database.
        ASSERT_TRUE(project.SaveSettings());
        ASSERT_TRUE(project.CreateDBFile());
        clsVista vista;
        ASSERT_TRUE(vista.InitializeDB(project.GetPath()));
        save(vista, kFirstDay,
             {{"Google", "red shoes", "www.own.com", 4},
              {"Google", "red shoes", "www.rival.com", 1},
              {"Yahoo", "red shoes", "www.own.com", 8},
              {"Google", "blue shoes", "www.own.com", 2}});
        save(vista, kSecondDay,
             {{"Google", "red shoes", "www.own.com", 2},
              {"Google", "red shoes", "www.rival.com", 3},
              {"Yahoo", "red shoes", "www.own.com", 6},
              {"Google", "blue shoes", "www.own.com", 7}});
        vb::setClock({});
        // Appends a "Name#|#ID" line with CRLF to the project list.
        QFile list(paths::join(g_sWorkingFolder, QStringLiteral("project.dat")));
        ASSERT_TRUE(list.open(QIODevice::Append));
        list.write((QStringLiteral("Alpha#|#") + kAlphaID + QStringLiteral("\r\n")).toUtf8());
    }
    static void save(clsVista& vista, vb::Date day, std::initializer_list<RankingLine> rows) {
        // Noon of the day is the fake "now", so SaveRankingData dates these rows on that day.
        vb::setClock([day] { return vb::toQDateTime(day + 0.5); });
        auto rankings = std::make_shared<RankingCollection>();
        for (const RankingLine& row : rows) {
            auto ranking =
                storedRanking(row.engine, row.keyword, row.url, day, {row.pos, 1, 1000, 31 - row.pos});
            rankings->Add(ranking, ranking->Key());
        }
        // Out value from SaveRankingData that the fixture does not read.
        bool created = false;
        vista.SaveRankingData(rankings, created);
    }

    ChartSurface& chart(const char* name) const {
        return static_cast<ChartView*>(control<QWidget>(QString::fromLatin1(name)))->surface();
    }
    // The drawn values of one series of the history bar chart (0 selection, 1 and 2 comparisons).
    std::vector<double> series(int index) const {
        std::vector<double> values;
        const auto& bars = chart("drwGraph").bars();
        for (size_t i = size_t(index); i < bars.size(); i += 3)
            values.push_back(bars[i].value);
        values.resize(2);
        return values;
    }
    QTreeWidget* list(const char* name) const { return control<QTreeWidget>(QString::fromLatin1(name)); }
    QComboBox* combo(const char* name) const { return control<QComboBox>(QString::fromLatin1(name)); }
    QString label(const char* name) const { return control<QLabel>(QString::fromLatin1(name))->text(); }
    GridTable& keywords() const { return control<GridTableView>(QStringLiteral("grdKeywords"))->grid(); }
    static void click(QTreeWidget* list, const QString& text) {
        // In Qt, MatchFixedString is an exact, case-insensitive text match.
        const QList<QTreeWidgetItem*> found = list->findItems(text, Qt::MatchFixedString);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        list->setCurrentItem(found.first());
        // setCurrentItem does not emit itemClicked, so the signal is sent by hand to run the
        // window's click handler.
        emit list->itemClicked(found.first(), 0);
    }
    void showTab(int index) const { control<QTabWidget>(QStringLiteral("smtMain"))->setCurrentIndex(index); }
    void selectKeyword(const QString& keyword) const {
        // Scans only the rows below the fixed header rows and selects the first whose column 0
        // equals the keyword. The test fails if none does.
        for (int row = keywords().FixedRows(); row < keywords().Rows(); ++row)
            if (keywords().TextMatrix(row, 0) == keyword) {
                keywords().setRow(row);
                return;
            }
        FAIL() << keyword.toStdString();
    }
};
