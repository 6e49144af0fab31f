// Every control of the main window, made once by the constructor. Behaviour lives in the other
// frmMain*.cpp files; this file only builds, names and wires.
#include "core/modCommon.h"
#include "mainwindow/Resources.h"
#include "mainwindow/SplitterBar.h"
#include "mainwindow/frmMain.h"
#include "platform/documents/ChartSurface.h"
#include "platform/grid/GridTable.h"
#include "platform/widgets/ChartView.h"
#include "platform/widgets/CollapsiblePanel.h"
#include "platform/widgets/GridTableView.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// One menu table entry. index is the key in the item map and the number passed to the click
// handler. A caption of "-" makes a separator.
struct MenuItem {
    int index;
    const char* caption;
};

// Returns the same pointer, so a control can be created, named and assigned in one expression.
template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The default size is 70 by 17. Callers that pass 0,0 leave the placing to the layout.
QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 70, int h = 17) {
    auto* result = named(new QLabel(text, parent), name);
    result->setGeometry(x, y, w, h);
    return result;
}

// The height is fixed at 22. The adjust policy keeps long entries from growing the list's size
// hint past its set width.
QComboBox* dropDown(QWidget* parent, const char* name, int x, int y, int w) {
    auto* combo = named(new QComboBox(parent), name);
    combo->setGeometry(x, y, w, 22);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return combo;
}

// The picker starts at today's date with a calendar popup. This date change fires before
// ConnectChartControls runs, so it never draws.
QDateEdit* datePicker(QWidget* parent, const char* name, int x, int y, int w = 110) {
    auto* picker = named(new QDateEdit(parent), name);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("M/d/yyyy"));
    picker->setDate(QDate::currentDate());
    picker->setGeometry(x, y, w, 22);
    return picker;
}

// A list view in report view: no root decoration, whole rows selected.
QTreeWidget* reportList(QWidget* parent, const char* name) {
    // No columns are set here; lvwRanking sets its headers just after creation, and the other
    // lists are filled elsewhere.
    auto* list = named(new QTreeWidget(parent), name);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setColumnCount(0);
    list->header()->setStretchLastSection(false);
    return list;
}

// A grid with its fixed caption row; rows are selected whole.
GridTableView* grid(QWidget* parent, const char* name, const QStringList& captions) {
    // Row 0 holds the captions and is fixed, and the column count follows the caption list. For
    // example, three captions give three columns and one row, the caption row.
    auto* view = named(new GridTableView(parent), name);
    GridTable& table = view->grid();
    table.setCols(static_cast<int>(captions.size()));
    table.setRows(1);
    table.setFixedRows(1);
    for (int col = 0; col < captions.size(); ++col)
        table.setTextMatrix(0, col, captions[col]);
    table.setSelectionMode(GridTable::SelectionMode::ByRow);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(20);
    view->horizontalHeader()->setHighlightSections(false);
    return view;
}

} // namespace

// The order matters. The splitter loop needs picEngineKeywordSpliter and picKeywordURLSpliter from
// BuildLeftPane and picSpliterHorizon from BuildRankingTab. The Connect calls come last, so values
// set while building reach no handler.
void frmMain::BuildControls() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Veltrosa"));
    setWindowIcon(programIcon());
    setAutoFillBackground(true);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setAutoFillBackground(true);
    // Only the client area gets the white window colour; the frame keeps its own palette.
    QPalette white = client->palette();
    white.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xFF)); // &H00FFFFFF
    client->setPalette(white);
    setCentralWidget(client);

    BuildMenus();
    BuildToolbar();
    BuildLeftPane(client);

    picSpliterVertical = new SplitterBar(Qt::Vertical, QStringLiteral("picSpliterVertical"), client);
    picSpliterVertical->setBackColor(0x80000013);
    imgSliderV = new SplitterBar(Qt::Vertical, QStringLiteral("imgSliderV"), client);
    imgSliderV->setBackColor(0x80000010);

    // The chart code relies on the tab order: index 1 is History Chart and index 2 is Ranking
    // Score, checked through smtMain->currentIndex().
    smtMain = named(new QTabWidget(client), "smtMain");
    const char* tabNames[] = {"tabRanking", "tabHistoryChart", "tabRankingScore", "tabLookUp"};
    const char* tabCaptions[] = {"Ranking", "History Chart", "Ranking Score", "Look Up"};
    QWidget* pages[4];
    for (int i = 0; i < 4; ++i) {
        // Pages are created without a parent; addTab makes the tab widget their parent.
        pages[i] = named(new QWidget(), tabNames[i]);
        smtMain->addTab(pages[i], QString::fromLatin1(tabCaptions[i]));
    }
    BuildRankingTab(pages[0]);
    BuildHistoryTab(pages[1]);
    BuildScoreTab(pages[2]);
    BuildLookUpTab(pages[3]);

    // The news panel waits off screen until the news part moves it into view.
    XPPanelFrmNews = named(new CollapsiblePanel(QStringLiteral("News"), client), "XPPanelFrmNews");
    label(XPPanelFrmNews, "lblNews", QStringLiteral("You have news!"), 10, 30, 110);
    lblViewNews =
        label(XPPanelFrmNews, "lblViewNews", QStringLiteral("<a href=\"news\">View News</a>"), 10, 54, 110);

    for (SplitterBar* splitter :
         {picSpliterVertical, imgSliderV, picEngineKeywordSpliter, picKeywordURLSpliter, picSpliterHorizon}) {
        connect(splitter, &SplitterBar::mouseDown, this, [this, splitter] { onSplitterMouseDown(splitter); });
        connect(splitter, &SplitterBar::mouseMove, this,
                [this, splitter](int x, int y) { onSplitterMouseMove(splitter, x, y); });
        connect(splitter, &SplitterBar::mouseUp, this, [this, splitter] { onSplitterMouseUp(splitter); });
    }
    // A collapse or expand is passed to the layout state unchanged, and then the whole layout is
    // applied again.
    connect(xpPanelFrmEng, &CollapsiblePanel::PanelStateChanged, this, [this](bool c, int px, int e) {
        mainlayout::EnginePanelStateChanged(m_layout, c, px, e);
        applyLayout();
    });
    connect(xpPanelFrmKW, &CollapsiblePanel::PanelStateChanged, this, [this](bool c, int px, int e) {
        mainlayout::KeywordPanelStateChanged(m_layout, c, px, e);
        applyLayout();
    });
    connect(XPFraDetailResult, &CollapsiblePanel::PanelStateChanged, this, [this](bool c, int px, int e) {
        mainlayout::DetailPanelStateChanged(m_layout, c, px, e);
        applyLayout();
    });

    BuildStatusBar();
    BuildTimers();
    ConnectRankingControls();
    ConnectChartControls();
    ConnectProjectControls();
}

void frmMain::BuildMenus() {
    // The addMenu lambda adds an action or separator for each entry, names it after its menu plus
    // "Item" and the index, and connects it to the handler with that index if a handler is given.
    // It then stores the action in the map under its index. Separators are stored too, and gaps in
    // the indexes are kept, so handlers see the table's numbers.
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));
    auto addMenu = [&](QMenu* menu, std::map<int, QAction*>& items, std::initializer_list<MenuItem> table,
                       void (frmMain::*handler)(int)) {
        for (const MenuItem& item : table) {
            const QString caption = QString::fromLatin1(item.caption);
            // A separator's action is named and stored like any other, so each map holds one entry
            // per table row.
            QAction* action = caption == QLatin1String("-") ? menu->addSeparator() : menu->addAction(caption);
            action->setObjectName(menu->objectName() + QStringLiteral("Item%1").arg(item.index));
            const int index = item.index;
            if (handler)
                connect(action, &QAction::triggered, this,
                        [this, handler, index] { (this->*handler)(index); });
            items[index] = action;
        }
    };
    auto topMenu = [&](const char* name, const char* caption) {
        QMenu* menu = bar->addMenu(QString::fromLatin1(caption));
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };

    QMenu* file = topMenu("mnuFile", "&File");
    // The File handler receives 1 to 11; 4, 7 and 10 are separators.
    addMenu(file, mnuFileItem,
            {{1, "&New Project"},
             {2, "&Edit Project"},
             {3, "&Delete Project"},
             {4, "-"},
             {5, "&Update Engine Data File"},
             {6, "Engine &Builder"},
             {7, "-"},
             {8, "&Import Projects from previous version"},
             {9, "&Configuration"},
             {10, "-"},
             {11, "E&xit"}},
            &frmMain::mnuFileItem_Click);
    QMenu* keyword = topMenu("mnuKeywords", "&Keyword");
    addMenu(keyword, mnuKeywordsItem,
            {{1, "Add key&words"}, {2, "Delete keywords"}, {3, "-"}, {7, "&Export keywords"}},
            &frmMain::mnuKeywordsItem_Click);
    QMenu* lookup = topMenu("mnuLookup", "&LookUp");
    addMenu(lookup, mnuLookupItem,
            {{1, "Look up &selected keywords and engine"},
             {2, "Look up all &keywords in selected engine"},
             {3, "Look up selected keywords in all &engines"},
             {4, "Look up &all keywords in all engines"},
             {5, "-"},
             {6, "St&op"}},
            &frmMain::mnuLookupItem_Click);
    QMenu* report = topMenu("mnuReport", "&Report");
    addMenu(report, mnuReportItems, {{1, "&Create Report"}, {2, "&Mail Reports"}},
            &frmMain::mnuReportItems_Click);
    QMenu* tools = topMenu("mnuTools", "&Tools");
    addMenu(tools, mnuToolsItems, {{1, "Keyword &Builder"}, {2, "&Optimizer"}, {3, "Quorvane"}},
            &frmMain::mnuToolsItems_Click);
    QMenu* help = topMenu("mnuHelp", "&Help");
    // The Help indexes start at 0 and skip 3 to 5, so the handler sees exactly these numbers.
    addMenu(help, mnuHelpItem,
            {{0, "&Contents"},
             {1, "User &Manual(PDF)"},
             {2, "-"},
             {6, "-"},
             {7, "&Tell a friend"},
             {8, "Show &News"},
             {9, "&Support"},
             {10, "&Software on the web"},
             {11, "-"},
             {12, "&About Veltrosa"}},
            &frmMain::mnuHelpItem_Click);
    // The object names follow the program's control arrays (mnuKeywordsItem1, mnuReportItems1, ...).
    for (auto& [index, action] : mnuKeywordsItem)
        action->setObjectName(QStringLiteral("mnuKeywordsItem%1").arg(index));
    for (auto& [index, action] : mnuReportItems)
        action->setObjectName(QStringLiteral("mnuReportItems%1").arg(index));
    for (auto& [index, action] : mnuToolsItems)
        action->setObjectName(QStringLiteral("mnuToolsItems%1").arg(index));

    // Pop-up menus: not on the menu bar, shown by code.
    mnuCreateRankingReportPopup = new QMenu(QStringLiteral("CreateRankingReportPopup"), this);
    mnuCreateRankingReportPopup->setObjectName(QStringLiteral("mnuCreateRankingReportPopup"));
    mnuCreateRankingReport = mnuCreateRankingReportPopup->addAction(QStringLiteral("Create Ranking Report"));
    mnuCreateRankingReport->setObjectName(QStringLiteral("mnuCreateRankingReport"));
    connect(mnuCreateRankingReport, &QAction::triggered, this, &frmMain::ShowReport);

    mnuShowResultFile = new QMenu(QStringLiteral("ShowResultFile"), this);
    mnuShowResultFile->setObjectName(QStringLiteral("mnuShowResultFile"));
    // With no handler, these actions are not connected here.
    addMenu(mnuShowResultFile, mnuShowResultFileItem, {{1, "&Show Result File"}, {2, "-"}}, nullptr);
    QMenu* encoding = mnuShowResultFile->addMenu(QStringLiteral("Encoding"));
    encoding->setObjectName(QStringLiteral("mnuEncoding"));
    // Item 3 is the Encoding submenu's own action. Storing it in the same map lets the loop below
    // rename it with the rest.
    mnuShowResultFileItem[3] = encoding->menuAction();
    mnuShowResultFileItem[3]->setObjectName(QStringLiteral("mnuShowResultFileItem3"));
    addMenu(encoding, mnuEncodingItems,
            {{1, "ANSI"},
             {2, "Default"},
             {3, "Shift-JIS"},
             {4, "Hangeul"},
             {5, "Chinese GB2312"},
             {6, "Chinese Big5"},
             {7, "OEM"},
             {8, "Johab"},
             {9, "Hebrew"},
             {10, "Arabic"},
             {11, "Greek"},
             {12, "Turkish"},
             {13, "Vietnamese"},
             {14, "Thai"},
             {15, "Easteurope"},
             {16, "Russian"},
             {17, "Mac"},
             {18, "Baltic"}},
            nullptr);
    // addMenu named these after their menus (mnuShowResultFileItem, mnuEncodingItem); the loops
    // set the final names.
    for (auto& [index, action] : mnuShowResultFileItem)
        action->setObjectName(QStringLiteral("mnuShowResultFileItem%1").arg(index));
    for (auto& [index, action] : mnuEncodingItems)
        action->setObjectName(QStringLiteral("mnuEncodingItems%1").arg(index));

    mnuCompare = new QMenu(QStringLiteral("Compare"), this);
    mnuCompare->setObjectName(QStringLiteral("mnuCompare"));
    // No handler is passed; ConnectChartControls connects these two items to mnuCompareItem_Click
    // with their index.
    addMenu(mnuCompare, mnuCompareItem, {{1, "Add To Compare&1"}, {2, "Add To Compare&2"}}, nullptr);
}

void frmMain::BuildToolbar() {
    // The toolbar is a child of the central widget rather than a main window toolbar, with a font
    // at 85% of its default size.
    RussOffice2003Toolbar1 = named(new QToolBar(centralWidget()), "RussOffice2003Toolbar1");
    RussOffice2003Toolbar1->setMovable(false);
    RussOffice2003Toolbar1->setFloatable(false);
    RussOffice2003Toolbar1->setIconSize(QSize(16, 16));
    RussOffice2003Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QFont small = RussOffice2003Toolbar1->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    RussOffice2003Toolbar1->setFont(small);
    RussOffice2003Toolbar1->setStyleSheet(QStringLiteral("QToolButton { padding: 1px 2px; }"));

    struct Button {
        int index;
        const char* caption;
        const char* tip;
        const char* themeIcon;
        QStyle::StandardPixmap fallback;
        bool separatorBefore;
    };
    // index is the button's key in ToolBarButton and the number passed to ToolBarButton_Click.
    // separatorBefore puts a separator ahead of LookUp, Report and Help.
    const Button buttons[] = {
        {1, "New", "Create a new project", "document-new", QStyle::SP_FileIcon, false},
        {2, "Edit", "Edit a project", "document-properties", QStyle::SP_FileDialogDetailedView, false},
        {3, "Add KW", "Add new keywords", "list-add", QStyle::SP_FileDialogNewFolder, false},
        {4, "LookUp", "Look Up selected keywords", "edit-find", QStyle::SP_FileDialogContentsView, true},
        {5, "LookUpAll", "Look Up all keywords", "system-search", QStyle::SP_BrowserReload, false},
        {6, "Stop", "Stop", "process-stop", QStyle::SP_BrowserStop, false},
        {7, "Report", "View Ranking Report", "x-office-document", QStyle::SP_FileDialogListView, true},
        {8, "KW Builder", "Keyword Suggestion Tool", "accessories-dictionary", QStyle::SP_FileDialogInfoView,
         false},
        {9, "Optimize", "Web site optimizer", "preferences-system", QStyle::SP_ComputerIcon, false},
        {10, "Stats", "Live site statistic tracking", "network-workgroup", QStyle::SP_DriveNetIcon, false},
        {12, "Help", "Help", "help-contents", QStyle::SP_DialogHelpButton, true},
        {0, "Tell A Friend", "Tell A Friend", "mail-send", QStyle::SP_DialogYesButton, false},
    };
    for (const Button& b : buttons) {
        if (b.separatorBefore)
            RussOffice2003Toolbar1->addSeparator();
        if (b.index == 0) {
            // "Tell A Friend" keeps to the right end of the band; the stretch before it holds the
            // progress bar, so the bar never lies over a button. A window too narrow for the stretch
            // moves it into the toolbar's overflow with the buttons after it.
            pbrSearchBand = named(new QWidget(RussOffice2003Toolbar1), "pbrSearchBand");
            // The band expands into all free toolbar width but never goes below the progress bar's
            // minimum plus a margin on each side. Its events go to the window's event filter.
            pbrSearchBand->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            pbrSearchBand->setMinimumWidth(kMinimumProgressWidth + 2 * kProgressMargin);
            pbrSearchBand->installEventFilter(this);
            RussOffice2003Toolbar1->addWidget(pbrSearchBand);
        }
        auto* button = new QToolButton(RussOffice2003Toolbar1);
        button->setObjectName(QStringLiteral("ToolBarButton%1").arg(b.index));
        button->setText(QString::fromLatin1(b.caption));
        button->setToolTip(QString::fromLatin1(b.tip));
        // The theme icon is used when the platform theme has one; otherwise the style's standard
        // pixmap is used.
        button->setIcon(
            QIcon::fromTheme(QString::fromLatin1(b.themeIcon), style()->standardIcon(b.fallback)));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFont(small);
        button->setAutoRaise(true);
        const int index = b.index;
        connect(button, &QToolButton::clicked, this, [this, index] { ToolBarButton_Click(index); });
        QAction* action = RussOffice2003Toolbar1->addWidget(button);
        action->setObjectName(QStringLiteral("ToolBarButtonAction%1").arg(b.index));
        // Each button is stored under its table index, so ToolBarButton[0] is Tell A Friend.
        ToolBarButton[b.index] = button;
    }
    auto* rightMargin = new QWidget(RussOffice2003Toolbar1);
    // This fixed margin keeps the last button off the toolbar's right edge.
    rightMargin->setFixedWidth(10); // 150 twips
    RussOffice2003Toolbar1->addWidget(rightMargin);

    // The bar can only be made here, after the loop has created its band. It runs from 0 to 100
    // with no text.
    pbrSearch = named(new QProgressBar(pbrSearchBand), "pbrSearch");
    pbrSearch->setTextVisible(false);
    pbrSearch->setRange(0, 100);
}

void frmMain::BuildLeftPane(QWidget* client) {
    // The pane stacks the project list, the engines panel, a splitter, the keywords panel, a
    // splitter and the URLs panel with its legend.
    picLeft = named(new QWidget(client), "picLeft");
    lblProject = label(picLeft, "lblProject", QStringLiteral("Project:"), 4, 2, 80);
    cboProjects = named(new QComboBox(picLeft), "cboProjects");
    // activated fires only when a person picks a project, so setting the list from code does not
    // reload the project.
    connect(cboProjects, &QComboBox::activated, this, [this] { cboProjects_Click(); });

    xpPanelFrmEng = named(new CollapsiblePanel(QStringLiteral("Engines:"), picLeft), "xpPanelFrmEng");
    lvwEngines = reportList(xpPanelFrmEng, "lvwEngines");
    picEngineKeywordSpliter =
        new SplitterBar(Qt::Horizontal, QStringLiteral("picEngineKeywordSpliter"), picLeft);
    picEngineKeywordSpliter->setBackColor(0x80000013);

    xpPanelFrmKW = named(new CollapsiblePanel(QStringLiteral("Keywords"), picLeft), "xpPanelFrmKW");
    grdKeywords = grid(xpPanelFrmKW, "grdKeywords", {QStringLiteral("Keywords")});
    // No caption row: row 0 is the first keyword.
    grdKeywords->grid().setFixedRows(0);
    grdKeywords->grid().setRows(0);
    grdKeywords->grid().setSelectionMode(GridTable::SelectionMode::ListBox);
    // The grid's own events also go to the window's event filter.
    grdKeywords->installEventFilter(this);
    picKeywordURLSpliter = new SplitterBar(Qt::Horizontal, QStringLiteral("picKeywordURLSpliter"), picLeft);
    picKeywordURLSpliter->setBackColor(0x80000013);

    XPPanelFrmURL = named(new CollapsiblePanel(QStringLiteral("URLs"), picLeft), "XPPanelFrmURL");
    lvwURLs = reportList(XPPanelFrmURL, "lvwURLs");

    // Legend: a green square for own sites, a red one for competitors.
    FraDisplay = named(new QWidget(XPPanelFrmURL), "FraDisplay");
    // Each legend entry is a 10 by 10 coloured square at y 6, with its text 14 px to the right.
    auto legend = [&](const char* shape, const char* name, const char* text, const QColor& color, int x) {
        auto* box = named(new QLabel(FraDisplay), shape);
        box->setGeometry(x, 6, 10, 10);
        box->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #555;").arg(color.name()));
        label(FraDisplay, name, QString::fromLatin1(text), x + 14, 2, 100);
    };
    legend("Shape1", "lblYourURL", "Your URL", QColor(0, 192, 0), 4);
    legend("Shape2", "lblCompetitorURL", "Competitor URL", QColor(255, 0, 0), 100);
}

void frmMain::BuildRankingTab(QWidget* page) {
    // Placed by the layout (PlaceRankingControls) from the captions' real widths.
    lblViewCaption = label(page, "lblViewCaption", QStringLiteral("View:"), 0, 0);
    // Zero sizes are placeholders until PlaceRankingControls sets them.
    cboView = dropDown(page, "cboView", 0, 0, 0);
    lblReportDate = label(page, "lblReportDate", QStringLiteral("Date:"), 0, 0);
    cboReportDate = dropDown(page, "cboReportDate", 0, 0, 0);
    lblCompareTo = label(page, "lblCompare", QStringLiteral("Compare to:"), 0, 0);
    cboCompare = dropDown(page, "cboCompare", 0, 0, 0);
    lblFilter = label(page, "lblFilter", QStringLiteral("Filter:"), 0, 0);
    cboFilter = dropDown(page, "cboFilter", 0, 0, 0);
    lblGroupBy = label(page, "lblGroupBy", QStringLiteral("Group by:"), 0, 0);
    cboGroupBy = dropDown(page, "cboGroupBy", 0, 0, 0);
    cmdViewReport = named(new QPushButton(QStringLiteral("Report"), page), "cmdViewReport");
    cmdViewReport->setToolTip(QStringLiteral("View Ranking Report"));
    // The button calls the same handler index, 7, as the toolbar's Report button.
    connect(cmdViewReport, &QPushButton::clicked, this, [this] { ToolBarButton_Click(7); });
    lblView = label(page, "lblView", QString(), 0, 0);
    QFont bold = lblView->font();
    bold.setBold(true);
    lblView->setFont(bold);

    // Eleven columns with a fixed caption row; the empty captions stay blank here.
    grdReport = grid(page, "grdReport",
                     {QString(), QString(), QStringLiteral("Pos"), QStringLiteral("Compare Pos"),
                      QStringLiteral("Pos Change"), QStringLiteral("Page"), QStringLiteral("Compare Page"),
                      QStringLiteral("Page Change"), QString(), QString(), QString()});
    // The default context menu is off, and the viewport's mouse events go to the window's event
    // filter.
    grdReport->setContextMenuPolicy(Qt::NoContextMenu);
    grdReport->viewport()->installEventFilter(this);

    picSpliterHorizon = new SplitterBar(Qt::Horizontal, QStringLiteral("picSpliterHorizon"), page);
    picSpliterHorizon->setBackColor(0x00FFC0C0);

    XPFraDetailResult =
        named(new CollapsiblePanel(QStringLiteral("Last ranking result:"), page), "XPFraDetailResult");
    lblEngineSelected = label(XPFraDetailResult, "lblEngineSelected", QString(), 130, 2, 200);
    lblKeywordSelected = label(XPFraDetailResult, "lblKeywordSelected", QString(), 330, 2, 260);
    lvwRanking = reportList(XPFraDetailResult, "lvwRanking");
    lvwRanking->setHeaderLabels({QStringLiteral("#"), QStringLiteral("Title"), QStringLiteral("URL")});
    // This box is hidden and never placed.
    txtFont = named(new QLineEdit(XPFraDetailResult), "txtFont");
    txtFont->hide();
}

void frmMain::BuildHistoryTab(QWidget* page) {
    XPFrmCompareSetting = named(new CollapsiblePanel(QStringLiteral("Setting"), page), "XPFrmCompareSetting");
    XPFrmCompareSetting->setGeometry(8, 4, 620, 104);
    const char* options[] = {" URL", "Engine", "keyword"};
    // The options are stored under keys 0 to 2 in caption order, which CompareSetting and
    // optCompareSetting_Click read.
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(QString::fromLatin1(options[i]), XPFrmCompareSetting);
        option->setObjectName(QStringLiteral("optCompareSetting%1").arg(i));
        option->setGeometry(8, 26 + i * 24, 80, 20);
        optCompareSetting[i] = option;
    }
    // setChecked does not emit clicked, so starting with the first option checked triggers no
    // refill.
    optCompareSetting[0]->setChecked(true);
    lblCompare1 = label(XPFrmCompareSetting, "lblCompare1", QStringLiteral("Compare1:"), 96, 29, 70);
    cboCompare1 = dropDown(XPFrmCompareSetting, "cboCompare1", 166, 26, 170);
    lblCompare2 = label(XPFrmCompareSetting, "lblCompare2", QStringLiteral("Compare2:"), 96, 57, 70);
    cboCompare2 = dropDown(XPFrmCompareSetting, "cboCompare2", 166, 54, 170);
    // The text boxes and the Draw button share the lists' positions and start hidden;
    // SetCompareInputs swaps which set is visible.
    txtCompare1 = named(new QLineEdit(XPFrmCompareSetting), "txtCompare1");
    txtCompare1->setGeometry(166, 26, 170, 22);
    txtCompare1->hide();
    txtCompare2 = named(new QLineEdit(XPFrmCompareSetting), "txtCompare2");
    txtCompare2->setGeometry(166, 54, 170, 22);
    txtCompare2->hide();
    cmdGraph = named(new QPushButton(QStringLiteral("Draw"), XPFrmCompareSetting), "cmdGraph");
    cmdGraph->setGeometry(166, 80, 60, 22);
    cmdGraph->hide();
    const char* selectNames[] = {"Engine:", "Keyword:", "URL:"};
    for (int i = 1; i <= 3; ++i) {
        // The rows sit at y 28, 50 and 72 (6 + i * 22). The name is set just after creation, and
        // CreateChart replaces these captions to suit the compare mode.
        lblSelect[i] =
            label(XPFrmCompareSetting, "", QString::fromLatin1(selectNames[i - 1]), 346, 6 + i * 22, 112);
        lblSelect[i]->setObjectName(QStringLiteral("lblSelect%1").arg(i));
        lblSelectValue[i] = label(XPFrmCompareSetting, "", QString(), 460, 6 + i * 22, 156);
        lblSelectValue[i]->setObjectName(QStringLiteral("lblSelect%1Value").arg(i));
    }

    // Placed by the layout (PlaceHistoryControls), which fits them to the tab's width.
    lblChartType = label(page, "lblChartType", QStringLiteral("Type:"), 640, 12, 36);
    cboChartType = dropDown(page, "cboChartType", 676, 8, 70);
    lblFrom = label(page, "lblFrom", QStringLiteral("From:"), 640, 40, 36);
    dtpFrom = datePicker(page, "dtpFrom", 676, 36, 100);
    lblTo = label(page, "lblTo", QStringLiteral("To:"), 640, 68, 36);
    dtpTo = datePicker(page, "dtpTo", 676, 64, 100);

    // The chart view is placed and sized by the layout; no geometry is given here.
    drwGraph = named(new ChartView(page), "drwGraph");
}

void frmMain::BuildScoreTab(QWidget* page) {
    // The label is not stored in a member, so only its object name can find it later.
    label(page, "lblScoreChartType", QStringLiteral("Type:"), 8, 9, 36);
    cboScoreChartType = dropDown(page, "cboScoreChartType", 44, 6, 80);
    lblScoreFrom = label(page, "lblScoreFrom", QStringLiteral("From:"), 0, 0);
    dtpScoreFrom = datePicker(page, "dtpScoreFrom", 0, 0);
    // Right of the From picker, which the layout places at 264 px, 100 px wide.
    lblScoreTo = label(page, "lblScoreTo", QStringLiteral("To:"), 376, 9, 26);
    dtpScoreTo = datePicker(page, "dtpScoreTo", 404, 6);
    lblScoreDate = label(page, "lblScoreDate", QStringLiteral("Date:"), 0, 0);
    cboDateScore = dropDown(page, "cboDateScore", 0, 0, 110);
    // The day list belongs to the URL tab. The Project tab is current at start, so the day list
    // begins hidden.
    lblScoreDate->hide();
    cboDateScore->hide();

    // CreateScoreChart chooses the chart by these captions, compared without case, so a changed
    // caption stops that tab from drawing.
    sstScore = named(new QTabBar(page), "sstScore");
    sstScore->addTab(QStringLiteral("Project"));
    sstScore->addTab(QStringLiteral("Engine"));
    sstScore->addTab(QStringLiteral("URL"));
    sstScore->setDrawBase(true);
    sstScore->setExpanding(false);

    drwScore = named(new ChartView(page), "drwScore");
}

void frmMain::BuildLookUpTab(QWidget* page) {
    // Six columns under a fixed caption row.
    grdlookUp = grid(page, "grdlookUp",
                     {QStringLiteral("Engines"), QStringLiteral("Keywords"), QStringLiteral("Count"),
                      QStringLiteral("Positions"), QStringLiteral("Pages"), QStringLiteral("Status")});
}

void frmMain::BuildStatusBar() {
    stbStatus = new QStatusBar(this);
    stbStatus->setObjectName(QStringLiteral("stbStatus"));
    stbStatus->setSizeGripEnabled(true);
    setStatusBar(stbStatus);
    // The first panel carries the long lookup texts, so it takes the largest share.
    const int widths[] = {400, 100, 100, 160, 50};
    for (int panel = 1; panel <= 5; ++panel) {
        auto* text = new QLabel(stbStatus);
        text->setObjectName(QStringLiteral("stbStatusPanel%1").arg(panel));
        // The design widths share the bar in proportion, so the bar never sets a minimum window width.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        text->setFrameShape(QFrame::StyledPanel);
        text->setFrameShadow(QFrame::Sunken);
        stbStatus->addWidget(text, widths[panel - 1]);
        // Panels are stored under keys 1 to 5, not from 0.
        stbPanel[panel] = text;
    }
    stbPanel[5]->setText(QStringLiteral("News"));
}

void frmMain::BuildTimers() {
    // Timers are created stopped; nothing here starts them. The intervals are in milliseconds:
    // scheduler and kept dates repeat every minute, while close, tray and news each fire once
    // after their delay.
    auto timer = [&](const char* name, int interval, bool singleShot) {
        auto* result = new QTimer(this);
        result->setObjectName(QString::fromLatin1(name));
        result->setInterval(interval);
        result->setSingleShot(singleShot);
        return result;
    };
    tmrScheduler = timer("tmrScheduler", 60000, false);
    tmrKeptDates = timer("tmrKeptDates", 60000, false);
    tmrCloseObj = timer("tmrCloseObj", 1000, true);
    tmrTrayIcon = timer("tmrTrayIcon", 100, true);
    tmrNewsUpdate = timer("tmrNewsUpdate", 3000, true);
    tmrNext = timer("tmrNext", 1000, false); // never enabled
    // tmrNext is given no timeout connection.
    connect(tmrScheduler, &QTimer::timeout, this, &frmMain::tmrScheduler_Timer);
    connect(tmrKeptDates, &QTimer::timeout, this, &frmMain::StoreKeptNextDates);
    connect(tmrCloseObj, &QTimer::timeout, this, &frmMain::tmrCloseObj_Timer);
    connect(tmrTrayIcon, &QTimer::timeout, this, &frmMain::tmrTrayIcon_Timer);
    connect(tmrNewsUpdate, &QTimer::timeout, this, &frmMain::tmrNewsUpdate_Timer);
}
