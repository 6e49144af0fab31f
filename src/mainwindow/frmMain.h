#pragma once

#include "core/clsReporter.h"
#include "core/modWinApi.h"
#include "lookup/modLookUp.h"
#include "mainwindow/LookupSchedule.h"
#include "mainwindow/MainFormPosition.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/RankingGridFill.h"
#include "projects/MainWindowHost.h"
#include "projects/clsMain.h"
#include "projects/clsProject.h"
#include "projects/clsRanking.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class clsLookUp;
class clsNewsProcess;
class clsVista;
class ChartView;
class CollapsiblePanel;
class GridTableView;
class SplitterBar;
class frmTrayIcon;

// The program's working window: project, engine, keyword and URL lists on the left, the four tabs
// (ranking grid, history chart, score chart, lookup progress) on the right, menus, toolbar, status
// bar, timers. One instance per run; unloading it ends the program.
//
// The class is shared by several areas, each in its own source file:
//   frmMain.cpp          shell: creation, load and unload, position, configuration, menus and
//                        toolbar, UpdateUI, timers, tray, splitters and panels
//   frmMainControls.cpp  every control of the window, made once by the constructor
//   frmMainProjects.cpp  project list, project commands, engine/URL lists, keyword grid
//   frmMainLookup.cpp    manual lookup, last-result view, scheduler and its report mail
//   frmMainRanking.cpp   ranking view (view, dates, filter, grouping, grid fill)
//   frmMainCharts.cpp    history and score chart tabs
//   frmMainReport.cpp    ranking summary (the grid's "Create Ranking Report")
//   frmMainNews.cpp      the once-a-run news check, the news panel and the status-bar "News" panel
// Members are declared below in the same sections.
using modWinApi::kHelpDocumentName;

class frmMain : public QMainWindow, public MainWindowHost {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The window of this run, or nullptr.
    static frmMain* instance();

    // --- MainWindowHost: clsMain stores itself here and loads the window -----------------------
    void create(const std::shared_ptr<clsMain>& owner) override;
    void load() override;

    // --- Start-up and shut-down (frmMain.cpp) -------------------------------------------------
    void SetWindowPos();
    void Form_Load();
    // Saves the position, stops the workers, closes the windows and ends the program. Runs once,
    // whatever asks for it (close box, Exit, tray, SIGTERM, end of the session).
    void Form_Unload();
    bool isUnloaded() const { return m_bUnloaded; }
    bool ShuttingDown() const override;
    // What ends the process once the unload is done (tests keep their process).
    void setEndProcess(std::function<void()> endProcess) { m_endProcess = std::move(endProcess); }
    // The preferences command; public for the tray and tests.
    void ShowConfiguration();

    // --- Menus, toolbar, command state (frmMain.cpp) ------------------------------------------
    void mnuFileItem_Click(int index);
    void mnuKeywordsItem_Click(int index);
    void mnuReportItems_Click(int index);
    void mnuToolsItems_Click(int index);
    void mnuHelpItem_Click(int index);
    void ToolBarButton_Click(int index);
    void UpdateUI();
    // Brings the window back from the tray or the task bar.
    void OpenWindow();

    // --- State read by other windows and tests ------------------------------------------------
    const MainPtr& projectList() const { return m_oMain; }
    const ProjectPtr& currentProject() const { return m_oProject; }
    const std::shared_ptr<clsVista>& currentVista() const { return m_oVista; }
    const MainLayout& layoutModel() const { return m_layout; }
    bool isLoading() const { return m_bLoading; }
    bool isLookingUp() const { return m_bLookingUp; }
    frmTrayIcon* trayForm() const { return m_frmTrayIcon; }
    bool isAutoLookingUp() const { return m_bAutoLookingUp; }
    // Panel 1..5 of the status bar.
    QString statusText(int panel) const;
    void setStatusText(int panel, const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The kept place and size (or the first start's), fitted to the screen the window opens on.
    void placeFromKeptPosition(const QString& value);
    // Tells m_normalPlace what the window shows now.
    void noteNormalPlace();
    friend struct frmMainTestAccess; // tests set state no control reaches (a running lookup)

    // --- Controls (frmMainControls.cpp) -------------------------------------------------------
    void BuildControls();
    void BuildMenus();
    void BuildToolbar();
    void BuildLeftPane(QWidget* client);
    void BuildRankingTab(QWidget* page);
    void BuildHistoryTab(QWidget* page);
    void BuildScoreTab(QWidget* page);
    void BuildLookUpTab(QWidget* page);
    void BuildStatusBar();
    void BuildTimers();

    // --- Layout (frmMain.cpp) -----------------------------------------------------------------
    void Form_Resize();
    void ResizeControl();
    void ResizeLeft();
    void ResizeRight();
    void ResizeReportTab();
    // Reads what only Qt knows into the layout model, and the model back into the widgets.
    void readLayoutInputs();
    void applyLayout();
    // Our additions to the program's layout: the progress bar within the toolbar's free stretch, and
    // the controls above the ranking grid and the history chart fitted to the tab's width.
    void PlaceProgressBar();
    void PlaceRankingControls();
    void PlaceHistoryControls();
    void onSplitterMouseDown(SplitterBar* splitter);
    void onSplitterMouseMove(SplitterBar* splitter, int x, int y);
    void onSplitterMouseUp(SplitterBar* splitter);
    void tmrTrayIcon_Timer();

    // --- Shell commands (frmMain.cpp) ---------------------------------------------------------
    void UpdateEngineDataFile();
    void RunEngineBuilder();
    void ShowReportWindow();
    void MailReport();
    void ShowTellAFriend();
    void ShowHelpFile(bool manual);
    bool requireOpenProject(const QString& title);
    void showLoadError(const QString& description, const QString& step);
    void hideDealerItems();

    // --- Projects, engine/URL lists, keyword grid (frmMainProjects.cpp) ------------------------
    void PopulateProjects();
    void OpenProject(const QString& name);
    void cboProjects_Click();
    void AddProject();
    void EditProject();
    void DeleteProject();
    void ImportPreviousVersionProjects();
    QString AskNewProjectName(const QString& prompt, const QString& currentName, const QString& proposedName);
    void ConnectProjectControls();
    void PopulateEngines();
    void lvwEngines_ColumnClick(int column);
    // After a project is opened or edited: the ranking view and the tab on show.
    void RefreshProjectView(bool refreshTabOnShow);
    // After a keyword command: the tab on show.
    void RefreshKeywordViews();
    void PopulateURLs();
    void PopulateKeywords();
    void ClearProjectLists();
    // The project's entry in the project list, found by ID: the name in its settings may differ.
    QString ListedName(const clsProject& project) const;
    // No project open: the list shows no name; the lists, the views and the date lists are empty.
    void ShowNoProject();
    void AddKeywords();
    void AddKeywordList(const vb::Collection<QString>& texts);
    void RemoveKeywords();
    void Exportkeywords();
    void BuildKeyword();

    // --- Manual lookup, last result, scheduler (frmMainLookup.cpp) -----------------------------
    void WireLookupArea();
    void mnuLookupItem_Click(int index);
    bool VerifyLookUpElement(int scope);
    void LookUpSelectedEnginesAndKeywords();
    void LookUpSelectedEngineALLKeywords();
    void LookUpALLEnginesSelectKeywords();
    void LookUpALLEnginesAllKeywords();
    // Builds the queue and the grid rows for the engines and keywords given, then starts.
    void QueueLookUp(const QStringList& engines, const QStringList& keywords, const QString& errorTag);
    void StartLookUp();
    void Disconnect();
    void m_oLookup_Receiving(int index);
    void m_oLookup_Progress(int index);
    void m_oLookup_Completed();
    void m_oLookup_Cancelled();
    // Stores the finished manual lookup into the project it started on.
    void SaveManualLookup();
    void ReleaseFinishedLookup();
    void StopLookups();
    void tmrCloseObj_Timer();
    void tmrScheduler_Timer();
    // Whether the tick starts the scheduled lookup of the project `entry` names, which it makes
    // m_oAutoProject; when it does, the run is claimed against other running copies.
    bool ScheduledRunDue(const clsIDName& entry, vb::Date now);
    // Tries once more to store the next dates of runs that could not store them, letting their
    // claims go once stored, or once a date the user saved meanwhile is found in their place.
    void StoreKeptNextDates();
    // Lets the scheduled run's claim go, or back to the date kept with it.
    void LetAutoRunClaimGo();
    // Runs tmrKeptDates while any claim is kept, whether or not the scheduler is on.
    void ArmKeptDatesTimer();
    // Logs and starts the scheduled lookup of m_oAutoProject. False when the project's ranking
    // database cannot be opened: nothing starts, the project keeps its date and the tick goes on to
    // the next project.
    bool Scheduler();
    void m_oAutoLookup_Completed();
    void ShowAutoRunState();
    void InsertTodayIntoReportDates(bool select);
    void PopulateLastResult();
    void HightLightResultURL();
    void SelectResultURL();
    void lvwRanking_DblClick();
    void mnuShowResultFileItem_Click(int index);
    void mnuEncodingItems_Click(int index);
    QString LastResultEngine() const;
    QString LastResultKeyword() const;

    // --- Ranking view (frmMainRanking.cpp) ----------------------------------------------------
    void ConnectRankingControls();
    void PopulateView();
    void PopulateFilter();
    void PopulateReportDate();
    void PopulateGroup();
    void CreateView();
    RankingCollectionPtr InitializeReportCol(int viewType, const QString& fixedValue);
    void UpdateReport(vb::Date date);
    void PopulateReport();
    void GroupReport();
    void ReportGridShown(bool grouped); // a fill or regrouping ended: the grid and the lists in step
    void cboView_Click();
    void cboReportDate_Click();
    void cboCompare_Click();
    void cboFilter_Click();
    void cboGroupBy_Click();
    // The grid, the left-hand lists and the tabs in step.
    void SelectReportGridRow();
    void grdReport_AfterRowColChange(int oldRow, int oldCol, int newRow, int newCol);
    void SelectKeywordRow(const QString& keyword);
    void grdKeywords_AfterRowColChange(int oldRow, int oldCol, int newRow, int newCol);
    void KeywordRowChanged();
    void lvwEngines_ItemClick(QTreeWidgetItem* item);
    void lvwURLs_ItemClick(QTreeWidgetItem* item);
    void smtMain_Click(int index);
    // The view's fixed value; `valid` false when the keyword grid has no selected row. Throws
    // VbError 91 when the engine or URL list has no selected item.
    QString ViewFixedValue(int view, bool& valid) const;
    // Column 0 of the keyword grid's first selected row ("" and false when none).
    QString SelectedKeyword(bool& valid) const;
    RankingGridFill::Inputs rankingInputs() const;

    // --- Charts and ranking summary (frmMainCharts.cpp) ---------------------------------------
    void PopulateChartTypes();
    void ShowReport();
    // Redraw the History Chart and Ranking Score tabs.
    void CreateChart();
    void CreateScoreChart();
    void ConnectChartControls();
    void PopulateComparedEngine();
    void PopulateComparedURL();
    void optCompareSetting_Click(int index);
    // Shows the compare inputs of the kind and refills its lists.
    void SetCompareInputs(int index);
    int CompareSetting() const;
    void cboCompare1_Click();
    void cboCompare2_Click();
    void sstScore_Click();
    void mnuCompareItem_Click(int index);
    // After a project is opened or edited: the compare inputs of the kind, filled for the project.
    void RefreshChartsForProject();
    // Both charts blank and the selection's values empty: nothing of the project shown before.
    void ClearCharts();
    // A lookup added `newDay` after `previousLatest`: a chart range that ended on the latest day
    // ends on the new one.
    void ChartRangesFollowNewDay(vb::Date previousLatest, vb::Date newDay);

    // --- News (frmMainNews.cpp) ---------------------------------------------------------------
    void ConnectNewsControls();
    void tmrNewsUpdate_Timer();
    void CheckNews();
    void m_oNewsProcess_Completed(bool NewItems, bool Failed);
    void ShowNews();
    void ShowNewsPanel();
    void HideNewsPanel();
    // tmrCloseObj's tick for the news object.
    void CloseNewsObject();
    void ReleaseNewsProcess();

public:
    // The news object of this run's check (tests).
    clsNewsProcess* newsProcess() const { return m_oNewsProcess; }
    bool isNewsPanelShown() const;

private:
    // ==========================================================================================
    // Members
    // ==========================================================================================

    // Shell
    MainPtr m_oMain;
    bool m_bLoading = false;
    bool m_bLoaded = false;
    bool m_bUnloaded = false;
    bool m_bDragging = false;
    mainformpos::NormalPlaceTracker m_normalPlace; // the place the unload keeps
    MainLayout m_layout;
    std::function<void()> m_endProcess;
    frmTrayIcon* m_frmTrayIcon = nullptr;
    QPointer<QWidget> m_frmReport;         // the user's report window (report window issue)
    QPointer<QWidget> m_frmKeywordBuilder; // the keyword builder, held for its event
    ReporterPtr m_oReporter;               // the ranking summary's reporter (frmMainReport.cpp)

    // Projects
    ProjectPtr m_oProject;
    std::shared_ptr<clsVista> m_oVista;
    bool m_bLoadingProject = false;
    bool m_bPopulatingProjects = false;
    // Panel 1's notice of the last project that could not be opened (or, on show, read again),
    // until one opens.
    QString m_sProjectNotOpened;
    int m_iEngineSortColumn = -1; // none until a column header is clicked
    Qt::SortOrder m_eEngineSortOrder = Qt::AscendingOrder;

    // Manual lookup
    clsLookUp* m_oLookup = nullptr;
    std::shared_ptr<ResultProcessCollection> m_oResultProcessCol;
    RankingCollectionPtr m_oRankingsCol;
    bool m_bLookingUp = false;
    QString m_sCloseObjectName;
    ProjectPtr m_oLookupProject; // the project and database the lookup started on
    std::shared_ptr<clsVista> m_oLookupVista;
    std::vector<QByteArray> m_aLastResultTitles; // raw title bytes of lvwRanking's items

    // Scheduled lookup
    clsLookUp* m_oAutoLookup = nullptr;
    ProjectPtr m_oAutoProject;
    std::shared_ptr<clsVista> m_oAutoVista;
    std::shared_ptr<ResultProcessCollection> m_oAutoResultProcessCol;
    RankingCollectionPtr m_oAutoRankingsCol;
    bool m_bAutoLookingUp = false;
    // Held from the tick that finds the project due to the end of its run's completion: no other
    // running copy starts the same run meanwhile. A run whose next date could not be stored leaves
    // it kept in m_unstoredDates until the date is stored.
    std::unique_ptr<filegroup::TaskLock> m_autoRunLock;
    // The next date the project's file held when the run was claimed: a date the run cannot store
    // is stored later only while the file still holds this one.
    vb::Date m_autoRunStartedFrom = 0;
    int m_iSchedulerIndex = 0;
    // Projects (ID in upper case) whose ranking database the scheduler could not open this run,
    // each logged once: true while it failed at its last try.
    std::map<QString, bool> m_autoDatabaseFailures;
    // Next dates of scheduled runs that could not be stored in their projects' settings files.
    lookupSchedule::UnstoredDates m_unstoredDates;
    // Projects (ID in upper case) whose folder another running copy held at their last tick, and
    // not free since (to a tick or an open): the log says so once, not at every tick.
    std::set<QString> m_heldProjectFolders;
    // Projects (ID in upper case) whose run's claim file had an entry that is no file in its place
    // at their last tick: the log says so once, not at every tick.
    std::set<QString> m_claimsInTheWay;

    // Ranking view
    RankingCollectionPtr m_colReport;
    RankingGridFill::ReportGridFiller* m_reportFill = nullptr; // builds grdReport's rows apart from it
    bool m_bRefreshView = false;
    bool m_bFillingDates = false;
    bool m_bFillingGroupBy = false;
    QString m_sSelectedEngineKey;
    QString m_sSelectedURLKey;
    bool m_bGridRowChanging = false;
    bool m_bSelectingGridRow = false;

    // Charts
    bool m_bFillingCompare = false;

    // News
    clsNewsProcess* m_oNewsProcess = nullptr;
    bool m_bNewsChecked = false;

    // --- Controls -----------------------------------------------------------------------------
    // Menus: items by index, as the program's control arrays.
    std::map<int, QAction*> mnuFileItem, mnuKeywordsItem, mnuLookupItem, mnuReportItems, mnuToolsItems,
        mnuHelpItem;
    QMenu* mnuCreateRankingReportPopup = nullptr;
    QAction* mnuCreateRankingReport = nullptr;
    QMenu* mnuShowResultFile = nullptr;
    std::map<int, QAction*> mnuShowResultFileItem, mnuEncodingItems;
    QMenu* mnuCompare = nullptr;
    std::map<int, QAction*> mnuCompareItem;

    // Toolbar band
    QToolBar* RussOffice2003Toolbar1 = nullptr;
    std::map<int, QToolButton*> ToolBarButton;
    QWidget* pbrSearchBand = nullptr; // the stretch before "Tell A Friend" that holds the bar
    QProgressBar* pbrSearch = nullptr;
    static constexpr int kMinimumProgressWidth = 60; // pixels
    static constexpr int kProgressMargin = 8;

    // Left pane
    QWidget* picLeft = nullptr;
    QLabel* lblProject = nullptr;
    QComboBox* cboProjects = nullptr;
    CollapsiblePanel* xpPanelFrmEng = nullptr;
    QTreeWidget* lvwEngines = nullptr;
    SplitterBar* picEngineKeywordSpliter = nullptr;
    CollapsiblePanel* xpPanelFrmKW = nullptr;
    GridTableView* grdKeywords = nullptr;
    SplitterBar* picKeywordURLSpliter = nullptr;
    CollapsiblePanel* XPPanelFrmURL = nullptr;
    QTreeWidget* lvwURLs = nullptr;
    QWidget* FraDisplay = nullptr;
    SplitterBar* picSpliterVertical = nullptr;
    SplitterBar* imgSliderV = nullptr;

    // News panel (off screen until the news part shows it)
    CollapsiblePanel* XPPanelFrmNews = nullptr;
    QLabel* lblViewNews = nullptr;

    // Tabs
    QTabWidget* smtMain = nullptr;
    // Ranking tab
    QLabel* lblViewCaption = nullptr;
    QComboBox* cboView = nullptr;
    QLabel* lblReportDate = nullptr;
    QLabel* lblCompareTo = nullptr;
    QLabel* lblFilter = nullptr;
    QLabel* lblGroupBy = nullptr;
    QComboBox* cboReportDate = nullptr;
    QComboBox* cboCompare = nullptr;
    QComboBox* cboGroupBy = nullptr;
    QComboBox* cboFilter = nullptr;
    QLabel* lblView = nullptr;
    QPushButton* cmdViewReport = nullptr;
    GridTableView* grdReport = nullptr;
    SplitterBar* picSpliterHorizon = nullptr;
    CollapsiblePanel* XPFraDetailResult = nullptr;
    QLabel* lblEngineSelected = nullptr;
    QLabel* lblKeywordSelected = nullptr;
    QTreeWidget* lvwRanking = nullptr;
    QLineEdit* txtFont = nullptr;
    // History Chart tab
    ChartView* drwGraph = nullptr;
    CollapsiblePanel* XPFrmCompareSetting = nullptr;
    std::map<int, QRadioButton*> optCompareSetting;
    QComboBox* cboCompare1 = nullptr;
    QComboBox* cboCompare2 = nullptr;
    QLineEdit* txtCompare1 = nullptr;
    QLineEdit* txtCompare2 = nullptr;
    QPushButton* cmdGraph = nullptr;
    std::map<int, QLabel*> lblSelect, lblSelectValue; // 1..3
    QLabel* lblCompare1 = nullptr;
    QLabel* lblCompare2 = nullptr;
    QLabel* lblChartType = nullptr;
    QComboBox* cboChartType = nullptr;
    QLabel* lblFrom = nullptr;
    QDateEdit* dtpFrom = nullptr;
    QLabel* lblTo = nullptr;
    QDateEdit* dtpTo = nullptr;
    // Ranking Score tab
    ChartView* drwScore = nullptr;
    QTabBar* sstScore = nullptr;
    QComboBox* cboScoreChartType = nullptr;
    QLabel* lblScoreFrom = nullptr;
    QDateEdit* dtpScoreFrom = nullptr;
    QLabel* lblScoreTo = nullptr;
    QDateEdit* dtpScoreTo = nullptr;
    QLabel* lblScoreDate = nullptr;
    QComboBox* cboDateScore = nullptr;
    // Look Up tab
    GridTableView* grdlookUp = nullptr;

    // Status bar: panels 1 to 5
    QStatusBar* stbStatus = nullptr;
    std::map<int, QLabel*> stbPanel;

    // Timers
    QTimer* tmrScheduler = nullptr;
    QTimer* tmrKeptDates = nullptr; // stores kept next dates, with the scheduler on or off
    QTimer* tmrCloseObj = nullptr;
    QTimer* tmrTrayIcon = nullptr;
    QTimer* tmrNewsUpdate = nullptr;
    QTimer* tmrNext = nullptr;
};
