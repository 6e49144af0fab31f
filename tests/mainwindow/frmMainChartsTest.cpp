#include "ChartTabsFixture.h"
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

// Both charts fill their tab again when the window is resized or maximised, not only when the tab is
// shown again.
TEST_F(ChartTabsTest, ChartsAreDrawnAnewForTheWindowsNewSize) {
    addAlpha();
    loadWindow();
    window->resize(800, 600);
    QCoreApplication::processEvents();
    for (const auto& [tab, name] : {std::pair{1, "drwGraph"}, std::pair{2, "drwScore"}}) {
        SCOPED_TRACE(name);
        showTab(tab);
        auto* view = control<QWidget>(QString::fromLatin1(name));
        ASSERT_FALSE(chart(name).image().isNull());
        QSize before = chart(name).image().size();
        EXPECT_EQ(before, view->size());
        // Larger (maximised), then back.
        for (const QSize& size : {QSize(1000, 740), QSize(800, 600)}) {
            window->resize(size);
            QCoreApplication::processEvents();
            EXPECT_NE(view->size(), before);
            EXPECT_EQ(chart(name).image().size(), view->size());
            before = view->size();
        }
    }
    EXPECT_FALSE(log().contains(QStringLiteral("_Error"))) << log().toStdString();
}
