/*
 * Lays out the main window by arithmetic on a MainLayout value in twips, with no widgets involved.
 * ResizeControl is the full pass: it clamps the form height, places toolbar items, then runs
 * ResizeLeft (the left pane stacked top to bottom) and ResizeRight (the tab control, then its
 * three tabs and the lookup grid). Each procedure runs inside `guarded`, so an exception ends only
 * that procedure and is logged with its tag. The enclosing procedure carries on afterwards. The
 * drag and panel-state functions change only splitter and panel positions.
 */
#include "mainwindow/MainLayout.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mainlayout {

namespace {

// A size that would come out negative is set to 0: no control ever gets a size below 0.
int size(int twips) {
    return std::max(twips, 0);
}

// Halves to even, as the runtime rounds.
int rounded(double value) {
    return static_cast<int>(std::nearbyint(value));
}

// Runs one procedure; an error ends it and is reported with the procedure's tag.
template <typename Body> void guarded(const char* tag, const LayoutLog& log, Body body) {
    try {
        body();
    } catch (const std::exception& e) {
        if (log)
            log(QLatin1String(tag) + QString::fromUtf8(e.what()));
    }
}

} // namespace

int toPixels(int twips) {
    // Example: 100 twips is 6.67 pixels, which rounds to 7.
    return rounded(static_cast<double>(twips) / kTwipsPerPixel);
}

int constrainedFormHeight(int formHeight) {
    return std::max(formHeight, kMinimumFormHeight);
}

void ResizeControl(MainLayout& l, const LayoutLog& log) {
    guarded("frmMain_ResizeControl_Error : ", log, [&] {
        l.FormHeight = constrainedFormHeight(l.FormHeight);
        // "Tell A Friend" stays 150 twips from the toolbar's right end.
        int n = l.Toolbar.Width - l.ToolBarButton0.Width - 150;
        if (n > 0)
            l.ToolBarButton0.Left = n;
        // ResizeLeft must run first: ResizeRight copies picLeft's new height to the splitter and
        // the tab control.
        ResizeLeft(l, log);
        ResizeRight(l, log);
        // The progress bar sits 7200 twips from the client's right edge. On narrower windows it
        // keeps its last Left.
        n = l.ClientWidth - 7200;
        if (n > 0)
            l.pbrSearch.Left = n;
        // The news panel is moved only while it is on show; off screen it stays off screen.
        if (l.XPPanelFrmNews.Left > 0) {
            l.XPPanelFrmNews.Top = l.ClientHeight - 2475;
            n = l.ClientWidth - 2115;
            // Left never falls below 1000, so the panel still counts as shown (Left > 0) on the
            // next pass.
            l.XPPanelFrmNews.Left = n > 1000 ? n : 1000;
        }
    });
}

void ResizeLeft(MainLayout& l, const LayoutLog& log) {
    guarded("frmMain_ResizeLeft_Error: ", log, [&] {
        l.picLeft.Height = size(l.ClientHeight - l.picLeft.Top - 315);
        // The pane ends 5 twips before the vertical splitter, so dragging the splitter resizes the
        // pane.
        l.picLeft.Width = size(l.picSpliterVertical.Left - l.picLeft.Left - 5);
        // w is the shared width of the three stacked panels and both splitters.
        const int w = std::max(l.picLeft.Width - 60, 0);

        l.cboProjects.Width = size(w - l.cboProjects.Left);

        l.xpPanelFrmEng.Width = w;
        l.xpPanelFrmEng.Top = l.cboProjects.Top + l.cboProjects.Height + 50;
        l.picEngineKeywordSpliter.Width = w;
        // Keeps the splitter at least 380 twips below the engine panel's top. Example: panel top
        // 680 puts the splitter at 1060 or lower, leaving the panel at least 375 twips high.
        l.picEngineKeywordSpliter.Top = std::max(l.picEngineKeywordSpliter.Top, l.xpPanelFrmEng.Top + 380);
        l.xpPanelFrmEng.Height = size(l.picEngineKeywordSpliter.Top - l.xpPanelFrmEng.Top - 5);
        int n = l.xpPanelFrmEng.Width - l.lvwEngines.Left - 30;
        // Sizes of 500 twips or less are not applied; the list keeps its previous size.
        if (n > 500)
            l.lvwEngines.Width = n;
        n = l.xpPanelFrmEng.Height - l.lvwEngines.Top - 10;
        if (n > 500)
            l.lvwEngines.Height = n;

        l.xpPanelFrmKW.Width = w;
        l.xpPanelFrmKW.Top = l.picEngineKeywordSpliter.Top + l.picEngineKeywordSpliter.Height + 5;
        l.picKeywordURLSpliter.Width = w;
        l.picKeywordURLSpliter.Top = std::max(l.picKeywordURLSpliter.Top, l.xpPanelFrmKW.Top + 380);
        n = l.picKeywordURLSpliter.Top - l.xpPanelFrmKW.Top - 5;
        if (n > 270)
            l.xpPanelFrmKW.Height = n;
        n = l.xpPanelFrmKW.Width - l.grdKeywords.Left - 30;
        if (n > 500)
            l.grdKeywords.Width = n;
        n = l.xpPanelFrmKW.Height - l.grdKeywords.Top - 10;
        if (n > 500)
            l.grdKeywords.Height = n;
        // Column 0 takes the grid width less 350 twips.
        l.grdKeywordsCol0Width = size(l.grdKeywords.Width - 350);

        l.XPPanelFrmURL.Width = w;
        l.XPPanelFrmURL.Top = l.picKeywordURLSpliter.Top + l.picKeywordURLSpliter.Height + 5;
        n = l.picLeft.Height - l.XPPanelFrmURL.Top - 10;
        if (n > 270)
            l.XPPanelFrmURL.Height = n;
        n = l.XPPanelFrmURL.Width - l.lvwURLs.Left - 30;
        if (n > 270)
            l.lvwURLs.Width = n;
        n = l.XPPanelFrmURL.Height - l.lvwURLs.Top - 50;
        // The 270 test applies to n before the legend's height is taken off; size() keeps the
        // result at or above 0.
        if (n > 270)
            l.lvwURLs.Height = size(n - l.FraDisplay.Height);
        // The legend keeps its height and stays below the list.
        l.FraDisplay.Width = l.lvwURLs.Width;
        l.FraDisplay.Top = l.lvwURLs.Top + l.lvwURLs.Height;
    });
}

void ResizeRight(MainLayout& l, const LayoutLog& log) {
    guarded("frmMain_ResizeRight_Error: ", log, [&] {
        l.picSpliterVertical.Height = l.picLeft.Height;
        // Puts the slider image at the splitter's middle, raised by twice its own height.
        l.imgSliderV.Top =
            l.picSpliterVertical.Height / 2 + l.picSpliterVertical.Top - 2 * l.imgSliderV.Height;

        l.smtMain.Height = size(l.picLeft.Height - 50);
        l.smtMain.Left = l.picSpliterVertical.Left + l.picSpliterVertical.Width + 10;
        const int n = l.ClientWidth - l.smtMain.Left - 30;
        if (n >= 1)
            l.smtMain.Width = n;

        // The tab procedures read smtMain's width and height, so they must run after smtMain is
        // sized above.
        ResizeReportTab(l, log);
        ResizeGraphTab(l, log);
        ResizeScoreTab(l, log);

        l.grdlookUp.Width = size(l.smtMain.Width - 240);
        const int w = l.grdlookUp.Width - 300;
        if (w > 0) {
            // Two quarters plus four eighths share w. Example: width 7085 gives w 6785, so the
            // columns are 1696, 1696 and 848 for each of the other four.
            l.grdlookUpColumns[0] = l.grdlookUpColumns[1] = rounded(w / 4.0);
            for (int column = 2; column < 6; ++column)
                l.grdlookUpColumns[column] = rounded(w / 8.0);
        }
        l.grdlookUp.Height = size(l.smtMain.Height - l.grdlookUp.Top - 180);
    });
}

void ResizeReportTab(MainLayout& l, const LayoutLog& log) {
    guarded("frmMain_ResizeReportTab_Error: ", log, [&] {
        int n = l.smtMain.Width - 240;
        if (n > 0)
            l.grdReport.Width = n;
        l.picSpliterHorizon.Width = l.grdReport.Width;
        // The report grid ends 20 twips above the horizontal splitter, so the splitter's Top
        // decides where the report and detail parts divide.
        n = l.picSpliterHorizon.Top - l.grdReport.Top - 20;
        if (n > 0)
            l.grdReport.Height = n;

        l.XPFraDetailResult.Top = l.picSpliterHorizon.Top + 100;
        l.XPFraDetailResult.Width = l.grdReport.Width;
        l.XPFraDetailResult.Height = size(l.smtMain.Height - l.XPFraDetailResult.Top - 50);

        l.lvwRanking.Width = size(l.XPFraDetailResult.Width - 20);
        const int w = l.lvwRanking.Width - 500;
        if (w > 100)
            l.lvwRankingColumns = {400, rounded(w * 3 / 5.0), rounded(w * 2 / 5.0)};
        n = l.XPFraDetailResult.Height - l.detailHeaderHeight - 350;
        if (n > 0)
            l.lvwRanking.Height = n;
    });
}

void ResizeGraphTab(MainLayout& l, const LayoutLog& log) {
    guarded("frmMain_ResizeGraphTab_Error: ", log, [&] {
        int n = l.smtMain.Height - l.drwGraph.Top - 180;
        // The graph never gets smaller than 2700 wide by 4650 high, even on a smaller tab.
        l.drwGraph.Height = n > 4650 ? n : 4650;
        n = l.smtMain.Width - 240;
        l.drwGraph.Width = n > 2700 ? n : 2700;
    });
}

void ResizeScoreTab(MainLayout& l, const LayoutLog& log) {
    guarded("frmMain_ResizeScoreTab_Error: ", log, [&] {
        int n = l.smtMain.Width - 240;
        if (n > 0)
            l.sstScore.Width = n;
        n = l.smtMain.Height - l.sstScore.Top - 180;
        if (n > 0)
            l.sstScore.Height = n;

        // The single-date controls lie over the range controls; the score kind shows one set.
        l.lblScoreDate = l.lblScoreFrom;
        l.cboDateScore.Left = l.dtpScoreFrom.Left;
        l.cboDateScore.Top = l.dtpScoreFrom.Top;

        const TwipRect client{l.sstScore.Left, l.sstScore.Top + l.sstScoreHeaderHeight, l.sstScore.Width,
                              size(l.sstScore.Height - l.sstScoreHeaderHeight)};
        l.drwScore = client;
        // The drawing area is the score tab below its header, kept at least 3000 wide by 4650
        // high.
        if (client.Height <= 4650)
            l.drwScore.Height = 4650;
        if (client.Width <= 3000)
            l.drwScore.Width = 3000;
    });
}

void DragVerticalSplitter(MainLayout& l, int x) {
    // x is relative to the splitter and is added to its Left. Left never drops below 500 twips.
    l.picSpliterVertical.Left = std::max(l.picSpliterVertical.Left + x, 500);
}

void DragEngineKeywordSplitter(MainLayout& l, int y) {
    // The drag itself is unbounded; ResizeLeft enforces the 380-twip minimum on the next pass.
    l.picEngineKeywordSpliter.Top += y;
}

void DragKeywordURLSplitter(MainLayout& l, int y) {
    l.picKeywordURLSpliter.Top += y;
}

void DragHorizontalSplitter(MainLayout& l, int y) {
    l.picSpliterHorizon.Top += y;
}

void EnginePanelStateChanged(MainLayout& l, bool collapsed, int collapsedHeightPx, int expandedHeight) {
    // Example: 25 pixels is 375 twips.
    const int collapsedHeight = collapsedHeightPx * kTwipsPerPixel;
    l.xpPanelFrmEng.Height = collapsed ? collapsedHeight : expandedHeight;
    // Example: expanded 2000 and collapsed 375 give d 1625. Collapsing moves the four controls
    // below up by 1625 and expanding moves them back down. If the expanded height is not larger,
    // nothing below moves.
    const int d = expandedHeight - collapsedHeight;
    if (d <= 0)
        return;
    const int shift = collapsed ? -d : d;
    for (TwipRect* below :
         {&l.picEngineKeywordSpliter, &l.xpPanelFrmKW, &l.picKeywordURLSpliter, &l.XPPanelFrmURL})
        below->Top += shift;
}

void KeywordPanelStateChanged(MainLayout& l, bool collapsed, int collapsedHeightPx, int expandedHeight) {
    const int collapsedHeight = collapsedHeightPx * kTwipsPerPixel;
    l.xpPanelFrmKW.Height = collapsed ? collapsedHeight : expandedHeight;
    const int t = l.xpPanelFrmKW.Top + (collapsed ? collapsedHeight : expandedHeight) + 5;
    // The splitter follows the panel's new bottom only when that bottom is past 1000 twips. The
    // URL panel then follows the splitter either way.
    if (t > 1000)
        l.picKeywordURLSpliter.Top = t;
    l.XPPanelFrmURL.Top = l.picKeywordURLSpliter.Top + l.picKeywordURLSpliter.Height + 5;
}

// Both heights are ignored; everything comes from the tab height. Example: height 7765, expanded,
// puts the splitter at 5176, the detail panel at 5276 and 2469 high, and the report 3896 high.
void DetailPanelStateChanged(MainLayout& l, bool collapsed, int, int) {
    const int tabHeight = l.smtMain.Height;
    if (collapsed) {
        l.picSpliterHorizon.Top = tabHeight - 500;
        l.grdReport.Height = size(tabHeight - l.grdReport.Top - 500);
        l.XPFraDetailResult.Top = l.picSpliterHorizon.Top + 50;
    } else {
        l.picSpliterHorizon.Top = tabHeight * 2 / 3;
        l.XPFraDetailResult.Height = size(tabHeight - l.picSpliterHorizon.Top - 120);
        l.XPFraDetailResult.Top = l.picSpliterHorizon.Top + 100;
        l.grdReport.Height = size(tabHeight - l.grdReport.Top - l.XPFraDetailResult.Height - 200);
    }
}

} // namespace mainlayout
