#pragma once

#include <QString>
#include <array>
#include <functional>

// The main window's geometry as plain numbers, in twips (15 to the pixel), and the rules that lay it
// out. The window keeps one MainLayout as the truth, feeds it the sizes only Qt knows (client area,
// combo and header heights) and applies it to its widgets after each rule; the rules themselves need
// no widget.
//
// Coordinates are relative to the control's container, as the window nests them: the left-pane
// controls to `picLeft`, the lists and grids to their panel (header included), the tab controls to
// `smtMain` (tab header included), everything else to the window's client area.
struct TwipRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    bool operator==(const TwipRect&) const = default;
};

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kMinimumFormHeight = 4500;

struct MainLayout {
    // The window: outer height as the user sizes it, and the client area below the menu bar.
    int FormHeight = 9480;
    int ClientWidth = 11400;
    int ClientHeight = 8865;

    // Toolbar band.
    TwipRect Toolbar{0, 0, 11400, 390};
    TwipRect ToolBarButton0{12480, 8, 1200, 375};
    TwipRect pbrSearch{8160, 98, 2175, 195};
    TwipRect XPPanelFrmNews{-20000, 6000, 1935, 2055};

    // Left pane.
    TwipRect picLeft{0, 420, 3960, 7815};
    TwipRect cboProjects{60, 300, 3840, 330};
    TwipRect xpPanelFrmEng{60, 680, 3840, 2000};
    TwipRect lvwEngines{45, 330, 3735, 1600};
    TwipRect picEngineKeywordSpliter{60, 2685, 3840, 40};
    TwipRect xpPanelFrmKW{60, 2730, 3840, 2400};
    TwipRect grdKeywords{45, 330, 3735, 2000};
    int grdKeywordsCol0Width = 3385;
    TwipRect picKeywordURLSpliter{60, 5135, 3840, 40};
    TwipRect XPPanelFrmURL{60, 5180, 3840, 2500};
    TwipRect lvwURLs{45, 330, 3735, 1700};
    TwipRect FraDisplay{45, 2030, 3735, 330};

    TwipRect picSpliterVertical{3960, 420, 75, 7920};
    TwipRect imgSliderV{0, 3900, 75, 480};

    // Tab control and its tabs (relative to smtMain).
    TwipRect smtMain{4045, 420, 7325, 7765};
    int smtMainHeaderHeight = 360;

    TwipRect grdReport{120, 1200, 7085, 3460};
    TwipRect picSpliterHorizon{60, 4680, 8775, 40};
    TwipRect XPFraDetailResult{120, 4780, 7085, 2900};
    int detailHeaderHeight = 300;
    TwipRect lvwRanking{10, 330, 7065, 2200};
    std::array<int, 3> lvwRankingColumns{706, 2540, 2540};

    TwipRect drwGraph{120, 2040, 7085, 4650};

    TwipRect sstScore{120, 840, 7085, 6700};
    int sstScoreHeaderHeight = 360;
    TwipRect lblScoreFrom{3360, 480, 600, 255};
    TwipRect dtpScoreFrom{3960, 420, 1500, 315};
    TwipRect lblScoreDate{3360, 480, 600, 255};
    TwipRect cboDateScore{3960, 420, 1500, 315};
    TwipRect drwScore{120, 1200, 7085, 6340};

    TwipRect grdlookUp{120, 480, 7085, 7100};
    std::array<int, 6> grdlookUpColumns{1125, 960, 960, 960, 960, 960};

    bool operator==(const MainLayout&) const = default;
};

// Each procedure reports an error of its own through this sink (tag + description) and skips the
// rest of its steps; the window passes modCommon::WriteLog.
using LayoutLog = std::function<void(const QString&)>;

namespace mainlayout {

// The client area of the client's pixels.
inline int toTwips(int pixels) {
    return pixels * kTwipsPerPixel;
}
// Twips to whole pixels, rounded to the nearest.
int toPixels(int twips);

// The form height after the minimum-height rule.
int constrainedFormHeight(int formHeight);

void ResizeControl(MainLayout& layout, const LayoutLog& log = {});
void ResizeLeft(MainLayout& layout, const LayoutLog& log = {});
void ResizeRight(MainLayout& layout, const LayoutLog& log = {});
void ResizeReportTab(MainLayout& layout, const LayoutLog& log = {});
void ResizeGraphTab(MainLayout& layout, const LayoutLog& log = {});
void ResizeScoreTab(MainLayout& layout, const LayoutLog& log = {});

// Splitter dragging: x and y are the mouse position in twips relative to the splitter.
void DragVerticalSplitter(MainLayout& layout, int x);
void DragEngineKeywordSplitter(MainLayout& layout, int y);
void DragKeywordURLSplitter(MainLayout& layout, int y);
void DragHorizontalSplitter(MainLayout& layout, int y);

// Collapse and expansion of the panels (collapsed height in pixels, expanded height in twips).
void EnginePanelStateChanged(MainLayout& layout, bool collapsed, int collapsedHeightPx, int expandedHeight);
void KeywordPanelStateChanged(MainLayout& layout, bool collapsed, int collapsedHeightPx, int expandedHeight);
void DetailPanelStateChanged(MainLayout& layout, bool collapsed, int collapsedHeightPx, int expandedHeight);

} // namespace mainlayout
