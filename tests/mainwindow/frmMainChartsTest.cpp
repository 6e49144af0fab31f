#include "MainWindowFixture.h"
#include "platform/widgets/ChartView.h"

#include "mainwindow/MainCharts.h"
#include "platform/documents/ChartSurface.h"
#include "platform/grid/GridTable.h"
#include "platform/vb/VbDate.h"
#include "platform/widgets/GridTableView.h"
#include "projects/clsVista.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

const QString kAlphaID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const vb::Date kFirstDay = vb::DateSerial(2025, 1, 1);
const vb::Date kSecondDay = vb::DateSerial(2025, 1, 8);

struct Row {
    const char* engine;
    const char* keyword;
    const char* url;
    int pos;
};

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
        QFile list(paths::join(g_sWorkingFolder, QStringLiteral("project.dat")));
        ASSERT_TRUE(list.open(QIODevice::Append));
        list.write((QStringLiteral("Alpha#|#") + kAlphaID + QStringLiteral("\r\n")).toUtf8());
    }
    static void save(clsVista& vista, vb::Date day, std::initializer_list<Row> rows) {
        vb::setClock([day] { return vb::toQDateTime(day + 0.5); });
        auto rankings = std::make_shared<RankingCollection>();
        for (const Row& row : rows) {
            auto ranking = std::make_shared<clsRanking>();
            ranking->setEngine(QString::fromUtf8(row.engine));
            ranking->setKeyword(QString::fromUtf8(row.keyword));
            ranking->setURL(QString::fromUtf8(row.url));
            auto result = std::make_shared<clsRankingResult>();
            result->setCurPos(row.pos);
            result->setPage(1);
            result->setCount(1000);
            result->setScore(31 - row.pos);
            ranking->RankingResults()->Add(result, vb::ShortDate(day));
            rankings->Add(ranking, ranking->Key());
        }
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
        const QList<QTreeWidgetItem*> found = list->findItems(text, Qt::MatchFixedString);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        list->setCurrentItem(found.first());
        emit list->itemClicked(found.first(), 0);
    }
    void showTab(int index) const { control<QTabWidget>(QStringLiteral("smtMain"))->setCurrentIndex(index); }
    void selectKeyword(const QString& keyword) const {
        for (int row = keywords().FixedRows(); row < keywords().Rows(); ++row)
            if (keywords().TextMatrix(row, 0) == keyword) {
                keywords().setRow(row);
                return;
            }
        FAIL() << keyword.toStdString();
    }
};

} // namespace

TEST(MainChartCaptions, CompareCaptionsByKind) {
    using namespace mainCharts;
    struct Case {
        int kind;
        const char* t1;
        const char* t2;
        const char* caption;
    };
    const Case cases[] = {
        {CompareByURL, "<None>", "<none>", "Compare URL: <None>"},
        {CompareByURL, "www.a.com", " ", "Compare URL:www.a.com"},
        {CompareByURL, "www.a.com", "<None>", "Compare URL:www.a.com, <None>"},
        {CompareByEngine, "<None>", "<None>", "Compare Engine:<None>"},
        {CompareByEngine, "Google", "<None>", "Compare Engine: Google, <None>"},
        {CompareByKeyword, "", "", "Compare Keyword: None"},
        {CompareByKeyword, "red", "", "Compare Keyword: red"},
        {CompareByKeyword, "", "blue", "Compare Keyword: , blue"},
        {CompareByKeyword, "red", "blue", "Compare Keyword: red, blue"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistoryCompareCaption(c.kind, QString::fromUtf8(c.t1), QString::fromUtf8(c.t2)),
                  QString::fromUtf8(c.caption))
            << c.t1 << "|" << c.t2;
    EXPECT_EQ(DateRangeText(kFirstDay, kSecondDay), QStringLiteral("Date Range: 1/1/2025 To: 1/8/2025"));
}

TEST_F(ChartTabsTest, HistoryChartFollowsTheEngineKeywordAndCompareLists) {
    addAlpha();
    loadWindow();
    click(list("lvwEngines"), QStringLiteral("Google"));
    click(list("lvwURLs"), QStringLiteral("www.own.com"));
    selectKeyword(QStringLiteral("red shoes"));
    // The project's URLs in both compare lists, "<None>" chosen.
    ASSERT_EQ(combo("cboCompare1")->count(), 3);
    EXPECT_EQ(combo("cboCompare2")->currentText(), QStringLiteral("<None>"));

    showTab(1);
    EXPECT_EQ(label("lblSelect1Value"), QStringLiteral("Google"));
    EXPECT_EQ(label("lblSelect2Value"), QStringLiteral("red shoes"));
    EXPECT_EQ(label("lblSelect3"), QStringLiteral("Selected URLs"));
    EXPECT_EQ(chart("drwGraph").title, QStringLiteral("Keyword:   red shoes"));
    // Positions 4 and 2, the largest 4: drawn as 1 and 3.
    EXPECT_EQ(series(0), (std::vector<double>{1, 3}));
    EXPECT_EQ(series(1), (std::vector<double>{0, 0}));

    // Another engine: Yahoo's positions 8 and 6.
    click(list("lvwEngines"), QStringLiteral("Yahoo"));
    EXPECT_EQ(label("lblSelect1Value"), QStringLiteral("Yahoo"));
    EXPECT_EQ(series(0), (std::vector<double>{1, 3}));
    EXPECT_EQ(chart("drwGraph").yLabels().front().text, QStringLiteral("8"));

    // Another keyword on Google: blue shoes at 2 and 7.
    click(list("lvwEngines"), QStringLiteral("Google"));
    selectKeyword(QStringLiteral("blue shoes"));
    EXPECT_EQ(label("lblSelect2Value"), QStringLiteral("blue shoes"));
    EXPECT_EQ(series(0), (std::vector<double>{6, 1}));

    // The rival as comparison 1 on red shoes: 1 and 3, the largest now 4.
    selectKeyword(QStringLiteral("red shoes"));
    combo("cboCompare1")->setCurrentIndex(2);
    EXPECT_EQ(series(1), (std::vector<double>{4, 2}));
    bool found = false;
    for (const auto& text : chart("drwGraph").texts())
        found = found || text.text == QStringLiteral("Compare URL:www.rival.com, <None>");
    EXPECT_TRUE(found);

    // Line type: the same rankings as points.
    combo("cboChartType")->setCurrentIndex(1);
    EXPECT_EQ(chart("drwGraph").kind, ChartSurface::Lines);
    EXPECT_FALSE(chart("drwGraph").points().empty());
    EXPECT_FALSE(log().contains(QStringLiteral("_Error"))) << log().toStdString();
}

TEST_F(ChartTabsTest, CompareKindsSetTheirInputs) {
    addAlpha();
    loadWindow();
    click(list("lvwEngines"), QStringLiteral("Google"));
    click(list("lvwURLs"), QStringLiteral("www.own.com"));
    selectKeyword(QStringLiteral("red shoes"));
    showTab(1);

    control<QRadioButton>(QStringLiteral("optCompareSetting1"))->click();
    ASSERT_EQ(combo("cboCompare1")->count(), 3);
    EXPECT_EQ(combo("cboCompare1")->itemText(2), QStringLiteral("Yahoo"));
    EXPECT_EQ(label("lblSelect1"), QStringLiteral("Keyword:"));
    combo("cboCompare2")->setCurrentIndex(2); // Yahoo: 8 and 6, the largest 8
    EXPECT_EQ(series(2), (std::vector<double>{1, 3}));
    EXPECT_EQ(series(0), (std::vector<double>{5, 7}));

    control<QRadioButton>(QStringLiteral("optCompareSetting2"))->click();
    auto* draw = control<QPushButton>(QStringLiteral("cmdGraph"));
    auto* text2 = control<QLineEdit>(QStringLiteral("txtCompare2"));
    EXPECT_FALSE(draw->isHidden());
    EXPECT_FALSE(text2->isHidden());
    EXPECT_TRUE(combo("cboCompare1")->isHidden());
    EXPECT_EQ(label("lblSelect3"), QStringLiteral("Selected Keyword:"));
    // The Compare menu copies the grid's current keyword; typing draws nothing until "Draw".
    selectKeyword(QStringLiteral("blue shoes"));
    action(QStringLiteral("mnuCompareItem2"))->trigger();
    EXPECT_EQ(text2->text(), QStringLiteral("blue shoes"));
    EXPECT_EQ(series(2), (std::vector<double>{0, 0}));
    selectKeyword(QStringLiteral("red shoes"));
    draw->click();
    EXPECT_EQ(series(2), (std::vector<double>{6, 1})); // blue shoes 2 and 7 beside red shoes 4 and 2
}

TEST_F(ChartTabsTest, ScoreChartByProjectEngineAndUrl) {
    addAlpha();
    loadWindow();
    click(list("lvwEngines"), QStringLiteral("Yahoo"));
    showTab(2);
    ChartSurface& score = chart("drwScore");
    EXPECT_EQ(score.title, QStringLiteral("Ranking score for project: Alpha"));
    // Both sites on all engines: day 1 27+30+23+29, day 2 29+28+25+24.
    ASSERT_GE(score.bars().size(), 2u);
    EXPECT_EQ(score.bars()[0].value, 109);
    EXPECT_EQ(score.bars()[1].value, 106);
    // The value axis is labelled with scores from 0 up.
    ASSERT_FALSE(score.yLabels().empty());
    EXPECT_EQ(score.yLabels().front().text, QStringLiteral("0"));

    auto* kinds = control<QTabBar>(QStringLiteral("sstScore"));
    kinds->setCurrentIndex(1);
    EXPECT_EQ(score.title, QStringLiteral("Ranking score for Yahoo"));
    EXPECT_EQ(score.bars()[0].value, 23);
    click(list("lvwEngines"), QStringLiteral("Google"));
    EXPECT_EQ(score.title, QStringLiteral("Ranking score for Google"));

    kinds->setCurrentIndex(2);
    EXPECT_TRUE(control<QDateEdit>(QStringLiteral("dtpScoreFrom"))->isHidden());
    EXPECT_FALSE(combo("cboDateScore")->isHidden());
    EXPECT_EQ(score.title, QStringLiteral("Date: ") + combo("cboDateScore")->currentText());
    EXPECT_EQ(score.bars()[0].name, QStringLiteral("www.own.com"));

    control<QComboBox>(QStringLiteral("cboScoreChartType"))->setCurrentIndex(1);
    EXPECT_EQ(score.kind, ChartSurface::Lines);
    EXPECT_FALSE(log().contains(QStringLiteral("_Error"))) << log().toStdString();
}

TEST_F(ChartTabsTest, RightButtonOnTheKeywordsOffersCompareOnlyForTheKeywordKind) {
    addAlpha();
    loadWindow();
    window->show();
    showTab(1);
    QWidget* grid = control<GridTableView>(QStringLiteral("grdKeywords"))->viewport();
    auto* menu = window->findChild<QMenu*>(QStringLiteral("mnuCompare"));
    ASSERT_NE(menu, nullptr);
    const auto rightPress = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), grid->mapToGlobal(QPointF(5, 5)),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &press);
        const bool shown = menu->isVisible();
        menu->hide();
        return shown;
    };
    EXPECT_FALSE(rightPress()); // compare kind URL
    control<QRadioButton>(QStringLiteral("optCompareSetting2"))->click();
    EXPECT_TRUE(rightPress());
    showTab(0);
    EXPECT_FALSE(rightPress());
}

// Saves both chart tabs over a year of lookups to $VT_SHOT.*.png (run by hand under xvfb-run).
TEST_F(ChartTabsTest, DISABLED_PicturesOfTheChartTabs) {
    addAlpha();
    {
        clsProject project;
        project.setID(kAlphaID);
        project.setName(QStringLiteral("Alpha"));
        clsVista vista;
        ASSERT_TRUE(vista.InitializeDB(project.GetPath()));
        for (int day = 1; day <= 365; ++day) {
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
    const QString shot = qEnvironmentVariable("VT_SHOT");
    const auto grab = [&](const char* name) {
        QCoreApplication::processEvents();
        window->grab().save(shot + QLatin1Char('.') + QString::fromLatin1(name) + QStringLiteral(".png"));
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
