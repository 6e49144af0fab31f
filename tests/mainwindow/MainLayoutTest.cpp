/*
 * Table-driven checks of the main window's geometry rules: each LayoutCase sets up a
 * default-constructed MainLayout (client size through sized, splitter drags or panel events), runs
 * one of the mainlayout resize functions on it, then compares fields with values worked out by
 * hand. Cases depend only on their own arrange step, because the parameterised test builds a fresh
 * MainLayout for every row. The instantiation turns each case name into the gtest test name.
 */
#include "mainwindow/MainLayout.h"

#include <cctype>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One row: a window state (client size, splitter positions, panel events) and the geometry the
// rules must give it. Expected values are worked out by hand from the rules.
struct LayoutCase {
    const char* name;
    std::function<void(MainLayout&)> arrange;
    std::function<void(const MainLayout&)> check;
};

// Sets the client area and gives the toolbar the full width. The form is kept 615 twips taller
// than the client area, so a client height of 8865 gives a FormHeight of 9480.
void sized(MainLayout& l, int width, int height) {
    l.ClientWidth = width;
    l.ClientHeight = height;
    l.Toolbar.Width = width;
    l.FormHeight = height + 615;
}

// Rows that never call sized run their resize function on MainLayout's default values, so their
// expectations rest on those defaults.
const LayoutCase kCases[] = {
    {"design size",
     [](MainLayout& l) {
         sized(l, 11400, 8865);
         mainlayout::ResizeControl(l);
     },
     [](const MainLayout& l) {
         // Right-edge arithmetic used by later rows: smtMain spans 4045 + 7325 = 11370, and
         // cboProjects is 120 narrower than picLeft (3955 - 120 = 3835).
         EXPECT_EQ(l.picLeft, (TwipRect{0, 420, 3955, 8130}));
         EXPECT_EQ(l.cboProjects.Width, 3835);
         EXPECT_EQ(l.xpPanelFrmEng, (TwipRect{60, 680, 3895, 2000}));
         EXPECT_EQ(l.lvwEngines, (TwipRect{45, 330, 3820, 1660}));
         EXPECT_EQ(l.xpPanelFrmKW, (TwipRect{60, 2730, 3895, 2400}));
         EXPECT_EQ(l.grdKeywords, (TwipRect{45, 330, 3820, 2060}));
         EXPECT_EQ(l.grdKeywordsCol0Width, 3470);
         EXPECT_EQ(l.XPPanelFrmURL, (TwipRect{60, 5180, 3895, 2940}));
         EXPECT_EQ(l.lvwURLs, (TwipRect{45, 330, 3820, 2230}));
         EXPECT_EQ(l.FraDisplay, (TwipRect{45, 2560, 3820, 330}));
         EXPECT_EQ(l.picSpliterVertical.Height, 8130);
         EXPECT_EQ(l.imgSliderV.Top, 3525);
         // The grids sit 240 inside the tab (7325 - 240 = 7085), and the lookup columns keep a
         // 2:2:1:1:1:1 ratio.
         EXPECT_EQ(l.smtMain, (TwipRect{4045, 420, 7325, 8080}));
         EXPECT_EQ(l.grdReport, (TwipRect{120, 1200, 7085, 3460}));
         EXPECT_EQ(l.XPFraDetailResult, (TwipRect{120, 4780, 7085, 3250}));
         EXPECT_EQ(l.lvwRanking.Height, 2600);
         EXPECT_EQ(l.lvwRankingColumns, (std::array<int, 3>{400, 3939, 2626}));
         EXPECT_EQ(l.drwGraph.Height, 5860);
         EXPECT_EQ(l.drwScore, (TwipRect{120, 1200, 7085, 6700}));
         EXPECT_EQ(l.grdlookUp, (TwipRect{120, 480, 7085, 7420}));
         EXPECT_EQ(l.grdlookUpColumns, (std::array<int, 6>{1696, 1696, 848, 848, 848, 848}));
         EXPECT_EQ(l.ToolBarButton0.Left, 10050);
         EXPECT_EQ(l.pbrSearch.Left, 4200);
         EXPECT_EQ(l.XPPanelFrmNews.Left, -20000); // hidden news panel stays out of sight
     }},
    {"height below the minimum snaps to 4500",
     [](MainLayout& l) {
         sized(l, 11400, 2000);
         // Overrides the 2615 that sized would give, so the minimum rule acts on the form height
         // rather than the client height.
         l.FormHeight = 3000;
         mainlayout::ResizeControl(l);
     },
     [](const MainLayout& l) {
         EXPECT_EQ(l.FormHeight, 4500);
         // Nothing is ever sized below 0, however small the client area.
         for (const TwipRect* r : {&l.picLeft, &l.smtMain, &l.XPFraDetailResult, &l.grdlookUp, &l.lvwRanking})
             EXPECT_GE(r->Height, 0);
     }},
    {"window narrower than the left pane keeps the tab width",
     [](MainLayout& l) {
         sized(l, 3000, 8865);
         mainlayout::ResizeControl(l);
     },
     [](const MainLayout& l) {
         // Same width as at design size: smtMain does not shrink with a 3000-wide client area, and
         // the progress bar moves right to 8160.
         EXPECT_EQ(l.smtMain.Width, 7325);
         EXPECT_EQ(l.pbrSearch.Left, 8160);
     }},
    {"shown news panel follows the bottom right corner, never left of 1000",
     [](MainLayout& l) {
         sized(l, 3000, 8865);
         // Any Left other than the hidden -20000 counts as a shown panel, so the rule repositions
         // it and clamps Left at 1000.
         l.XPPanelFrmNews.Left = 5;
         mainlayout::ResizeControl(l);
     },
     [](const MainLayout& l) {
         EXPECT_EQ(l.XPPanelFrmNews, (TwipRect{1000, 6390, 1935, 2055}));
     }},
    {"small URL panel: the list keeps its height, the legend stays below it",
     [](MainLayout& l) {
         sized(l, 11400, 6425); // 500 twips of room for the URL panel
         mainlayout::ResizeLeft(l);
     },
     [](const MainLayout& l) {
         EXPECT_EQ(l.XPPanelFrmURL.Height, 500);
         EXPECT_EQ(l.lvwURLs.Height, 1700);
         // The legend sits right under the list: 330 + 1700 = 2030, just as at design size 330 +
         // 2230 = 2560.
         EXPECT_EQ(l.FraDisplay.Top, 2030);
     }},
    {"vertical splitter dragged to the far left stops at 500",
     [](MainLayout& l) {
         sized(l, 11400, 8865);
         // Moving the splitter 5000 twips left from design size would place it below zero, so it
         // is clamped at 500.
         mainlayout::DragVerticalSplitter(l, -5000);
         mainlayout::ResizeControl(l);
     },
     [](const MainLayout& l) {
         EXPECT_EQ(l.picSpliterVertical.Left, 500);
         // The left pane still follows the splitter: picLeft 500 - 5 = 495, cboProjects 495 - 120
         // = 375, smtMain 495 + 90 = 585. smtMain keeps its right edge at 585 + 10785 = 11370.
         EXPECT_EQ(l.picLeft.Width, 495);
         EXPECT_EQ(l.cboProjects.Width, 375);
         EXPECT_EQ(l.lvwEngines.Width, 3735); // 360 twips of room is too little: unchanged
         EXPECT_EQ(l.smtMain.Left, 585);
         EXPECT_EQ(l.smtMain.Width, 10785);
     }},
    {"engine/keyword splitter dragged above the engine header snaps back",
     [](MainLayout& l) {
         sized(l, 11400, 8865);
         mainlayout::DragEngineKeywordSplitter(l, -3000);
         mainlayout::ResizeLeft(l);
     },
     [](const MainLayout& l) {
         // The splitter is clamped at 1060 and the keyword panel starts 45 below it (1105), the
         // same gap as at design size (2685 + 45 = 2730).
         EXPECT_EQ(l.picEngineKeywordSpliter.Top, 1060);
         EXPECT_EQ(l.xpPanelFrmEng.Height, 375);
         EXPECT_EQ(l.xpPanelFrmKW.Top, 1105);
     }},
    {"collapsing the engine panel moves what is below it up",
     [](MainLayout& l) {
         sized(l, 11400, 8865);
         mainlayout::ResizeControl(l);
         // Everything below the engine panel moves up 1700 in this case: splitter 2685 to 985, URL
         // panel 5180 to 3480.
         mainlayout::EnginePanelStateChanged(l, true, 20, 2000);
     },
     [](const MainLayout& l) {
         EXPECT_EQ(l.picEngineKeywordSpliter.Top, 985);
         EXPECT_EQ(l.xpPanelFrmKW.Top, 1030);
         EXPECT_EQ(l.picKeywordURLSpliter.Top, 3435);
         EXPECT_EQ(l.XPPanelFrmURL.Top, 3480);
     }},
    {"expanding it again moves them back",
     [](MainLayout& l) {
         sized(l, 11400, 8865);
         mainlayout::ResizeControl(l);
         mainlayout::EnginePanelStateChanged(l, true, 20, 2000);
         // Expanding after collapsing with the same arguments must give back the design positions
         // exactly.
         mainlayout::EnginePanelStateChanged(l, false, 20, 2000);
     },
     [](const MainLayout& l) {
         EXPECT_EQ(l.picEngineKeywordSpliter.Top, 2685);
         EXPECT_EQ(l.XPPanelFrmURL.Top, 5180);
     }},
    {"collapsing the keyword panel pulls the URL panel under its header",
     [](MainLayout& l) {
         sized(l, 11400, 8865);
         mainlayout::ResizeControl(l);
         // Only the URL panel and its splitter move here: 5180 to 3080, 2100 higher.
         mainlayout::KeywordPanelStateChanged(l, true, 20, 2400);
     },
     [](const MainLayout& l) {
         EXPECT_EQ(l.picKeywordURLSpliter.Top, 3035);
         EXPECT_EQ(l.XPPanelFrmURL.Top, 3080);
     }},
    {"collapsed last-result panel gives the grid the tab",
     [](MainLayout& l) {
         sized(l, 11400, 8865);
         mainlayout::ResizeControl(l);
         mainlayout::DetailPanelStateChanged(l, true, 20, 3250);
     },
     [](const MainLayout& l) {
         // The report grid grows down to the splitter: 1200 + 6380 = 7580.
         EXPECT_EQ(l.picSpliterHorizon.Top, 7580);
         EXPECT_EQ(l.grdReport.Height, 6380);
         EXPECT_EQ(l.XPFraDetailResult.Top, 7630);
     }},
    {"expanded last-result panel takes the lower third",
     [](MainLayout& l) {
         sized(l, 11400, 8865);
         mainlayout::ResizeControl(l);
         mainlayout::DetailPanelStateChanged(l, false, 20, 3250);
     },
     [](const MainLayout& l) {
         EXPECT_EQ(l.picSpliterHorizon.Top, 5386);
         // The panel ends at 5486 + 2574 = 8060.
         EXPECT_EQ(l.XPFraDetailResult, (TwipRect{120, 5486, 7085, 2574}));
         EXPECT_EQ(l.grdReport.Height, 4106);
     }},
    {"ranking splitter dragged below the tab: panel height 0, not negative",
     [](MainLayout& l) {
         sized(l, 11400, 8865);
         // The splitter is dragged far below the tab, and ResizeReportTab alone must clamp the
         // panel height at 0.
         mainlayout::DragHorizontalSplitter(l, 9000);
         mainlayout::ResizeReportTab(l);
     },
     [](const MainLayout& l) {
         EXPECT_EQ(l.XPFraDetailResult.Height, 0);
         EXPECT_EQ(l.lvwRanking.Height, 2200); // no room: unchanged
     }},
    {"last-result list 600 wide keeps its columns",
     [](MainLayout& l) {
         // In this row and the next the list is 260 narrower than the tab (860 gives 600, 1760
         // gives 1500). At 600 the column widths stay at their initial values.
         l.smtMain.Width = 860;
         mainlayout::ResizeReportTab(l);
     },
     [](const MainLayout& l) {
         EXPECT_EQ(l.lvwRanking.Width, 600);
         EXPECT_EQ(l.lvwRankingColumns, (std::array<int, 3>{706, 2540, 2540}));
     }},
    {"last-result list 1500 wide: 400, 600, 400",
     [](MainLayout& l) {
         l.smtMain.Width = 1760;
         mainlayout::ResizeReportTab(l);
     },
     [](const MainLayout& l) {
         EXPECT_EQ(l.lvwRankingColumns, (std::array<int, 3>{400, 600, 400}));
     }},
    {"lookup grid 1100 wide: 200, 200 and four of 100",
     [](MainLayout& l) {
         // grdlookUp is 240 narrower than the tab (1340 - 240 = 1100). Its columns keep the
         // 2:2:1:1:1:1 ratio of the design-size row.
         sized(l, 5415, 8865); // smtMain 1340 wide
         mainlayout::ResizeRight(l);
     },
     [](const MainLayout& l) {
         EXPECT_EQ(l.grdlookUp.Width, 1100);
         EXPECT_EQ(l.grdlookUpColumns, (std::array<int, 6>{200, 200, 100, 100, 100, 100}));
     }},
    {"small chart tabs keep their chart minimums",
     [](MainLayout& l) {
         // The tab is set directly and is too small for the charts, so both charts keep their
         // minimum sizes instead of following the tab.
         l.smtMain = {4045, 420, 2000, 3000};
         mainlayout::ResizeGraphTab(l);
         mainlayout::ResizeScoreTab(l);
     },
     [](const MainLayout& l) {
         EXPECT_EQ(l.drwGraph.Height, 4650);
         EXPECT_EQ(l.drwGraph.Width, 2700);
         EXPECT_EQ(l.drwScore.Height, 4650);
         EXPECT_EQ(l.drwScore.Width, 3000);
         // The score date label and combo box take the same position as the score from-date
         // controls.
         EXPECT_EQ(l.lblScoreDate, l.lblScoreFrom);
         EXPECT_EQ(l.cboDateScore.Left, l.dtpScoreFrom.Left);
     }},
};

// Empty fixture: gtest hands each row to the test through GetParam.
class MainLayoutRules : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MainLayoutRules, GiveTheControlGeometry) {
    MainLayout layout;
    // arrange runs before check on the same fresh layout, so no row sees state left by another.
    GetParam().arrange(layout);
    GetParam().check(layout);
}

INSTANTIATE_TEST_SUITE_P(Cases, MainLayoutRules, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             // gtest accepts only alphanumerics and underscores in test names, and
                             // the names must be unique. For example, "design size" becomes
                             // "design_size", so two case names that differ only in punctuation
                             // would clash.
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
