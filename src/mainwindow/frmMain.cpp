// The main window's shell: creation, load and unload, position, configuration, menus, toolbar,
// command state, layout, splitters, panels, tray hiding and timers.
#include "mainwindow/frmMain.h"

#include "core/RegistryAPI.h"
#include "core/clsPreference.h"
#include "core/clsRegister.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "core/modWinApi.h"
#include "corewindows/modCommonUi.h"
#include "lookup/clsEngine.h"
#include "lookup/clsLookUp.h"
#include "mainwindow/HistoryTabLayout.h"
#include "mainwindow/MainFormPosition.h"
#include "mainwindow/PreferenceDialog.h"
#include "mainwindow/RankingGridFill.h"
#include "mainwindow/SplitterBar.h"
#include "mainwindow/StartUp.h"
#include "mainwindow/frmSplash.h"
#include "mainwindow/frmTrayIcon.h"
#include "platform/documents/ChartSurface.h"
#include "platform/grid/GridTable.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"
#include "platform/widgets/ChartView.h"
#include "platform/widgets/CollapsiblePanel.h"
#include "platform/widgets/GridTableView.h"
#include "projects/WindowHooks.h"
#include "projects/clsVista.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#ifndef VT_SUPPORT_EMAIL
#define VT_SUPPORT_EMAIL "support@orlenwood.com"
#endif

namespace {

// The window returned by instance(). The constructor sets it, and the destructor clears it only
// while it still names this window, so a later window is not forgotten.
frmMain* g_instance = nullptr;

void writeLog(const QString& text) {
    modCommon::WriteLog(text);
}

// The layout keeps every place and size in twips; this converts one value for the widgets.
int px(int twips) {
    return mainlayout::toPixels(twips);
}

// dx and dy shift the result in pixels. applyLayout passes a negative dy to place controls in
// tab-page coordinates, below the tab header.
QRect toPixels(const TwipRect& r, int dx = 0, int dy = 0) {
    return QRect(px(r.Left) + dx, px(r.Top) + dy, px(r.Width), px(r.Height));
}

} // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    g_instance = this;
    // The process end is a replaceable callable run last in Form_Unload; by default it ends the
    // event loop with code 0.
    m_endProcess = [] { QCoreApplication::exit(0); };
    BuildControls();
    WireLookupArea();
    ConnectNewsControls();
    // The minimum height is kept in twips and converted here by kTwipsPerPixel.
    setMinimumHeight(kMinimumFormHeight / kTwipsPerPixel);
    // Design place and client size: left 165, top 750, 11400 x 8865 twips.
    move(11, 50);
    // The menu bar's height is added so the area below it keeps the design client height.
    resize(760, 591 + menuBar()->sizeHint().height());
    m_frmTrayIcon = new frmTrayIcon(this);
}

frmMain::~frmMain() {
    if (g_instance == this)
        g_instance = nullptr;
    // These also run when the window is destroyed without Form_Unload having run.
    StopLookups();
    ReleaseNewsProcess();
}

frmMain* frmMain::instance() {
    return g_instance;
}

// ---------------------------------------------------------------------------------------------
// Creation, load and unload
// ---------------------------------------------------------------------------------------------

void frmMain::create(const std::shared_ptr<clsMain>& owner) {
    // Only stores the owner. load needs it set first, or Form_Load fails at its loadProjects step
    // with ErrObjectNotSet and goes to showLoadError.
    m_oMain = owner;
}

void frmMain::load() {
    // Form_Load runs at most once, and never after unload.
    if (m_bLoaded || m_bUnloaded)
        return;
    m_bLoaded = true;
    Form_Load();
}

void frmMain::Form_Load() {
    // step names the stage reached. On an exception it is written into the log line with the
    // description, so the failing stage can be found.
    QString step;
    try {
        // m_bLoading stays true for the whole load and is cleared on every exit: success, the
        // early return after shutdown, or showLoadError.
        m_bLoading = true;
        writeLog(QStringLiteral("frmMain_Load start ..."));

        step = QStringLiteral("SetWindowPos");
        SetWindowPos();

        smtMain->setCurrentIndex(0);
        pbrSearch->hide();

        // List columns: keys in the header data, widths from the list's width less the scroll bar.
        const int enginesWidth = m_layout.lvwEngines.Width;
        lvwEngines->setHeaderLabels({QStringLiteral("Engine"), QStringLiteral("Market")});
        lvwEngines->headerItem()->setData(0, modCommon::ItemKeyRole, QStringLiteral("Engine"));
        lvwEngines->headerItem()->setData(1, modCommon::ItemKeyRole, QStringLiteral("Market"));
        // Each of the two columns takes half of the list width less 335 twips. For example, a
        // 3335-twip list gives each column 1500 twips before px converts it.
        lvwEngines->setColumnWidth(0, px((enginesWidth - 335) / 2));
        lvwEngines->setColumnWidth(1, px((enginesWidth - 335) / 2));
        lvwURLs->setHeaderLabels({QStringLiteral("URLS")});
        lvwURLs->headerItem()->setData(0, modCommon::ItemKeyRole, QStringLiteral("Key=URLs"));
        lvwURLs->setColumnWidth(0, px(m_layout.lvwURLs.Width - 335));

        step = QStringLiteral("Populate controls");
        PopulateView();
        PopulateFilter();
        PopulateChartTypes();

        step = QStringLiteral("loadProjects");
        // Without an owner nothing can be loaded; the throw is reported with step "loadProjects".
        if (!m_oMain)
            throw vb::VbError(vb::ErrObjectNotSet);
        m_oMain->loadProjects();
        // With no project list or an empty one, start-up goes straight to the new-project dialog
        // instead of filling the list.
        if (m_oMain->IDNames() && m_oMain->IDNames()->Count() > 0) {
            PopulateProjects();
        } else {
            // The new-project dialog must not open behind the splash window.
            frmSplash::Unload();
            ui().SetBusy(false);
            AddProject();
        }
        // Opening a project shows boxes and lets events run: the program may have ended meanwhile.
        if (ShuttingDown()) {
            frmSplash::Unload();
            m_bLoading = false;
            return;
        }

        step = QStringLiteral("LoadRankingResult");
        CreateView();
        PopulateLastResult();

        step = QStringLiteral("Load frmTrayIcon");
        // The tray form loads before the splash closes and the window shows, so its icon exists by
        // the time tmrTrayIcon may hide the window.
        m_frmTrayIcon->Form_Load();
        frmSplash::Unload();
        ui().SetBusy(false);
        show();

        step = QStringLiteral("form show");
        hideDealerItems();

        // A first start offered the engine data update before the engines loaded; once is enough.

        if (g_oPreference && g_oPreference->SchedulerEnable()) {
            tmrScheduler->start();
            setStatusText(4, QStringLiteral("Scheduler On"));
        } else {
            tmrScheduler->stop();
            setStatusText(4, QStringLiteral("Scheduler off"));
        }
        tmrNewsUpdate->start();
        tmrTrayIcon->start();

        m_bLoading = false;
        step = QStringLiteral("form load successfully");
        writeLog(QStringLiteral("frmMain_Load successfully"));
    } catch (const std::exception& e) {
        // Any std::exception from the steps above ends the load here, with the step where it
        // happened.
        showLoadError(vb::describe(e), step);
    }
}

// Reports the failure in a box and in the log. Unless the program ended meanwhile, it still shows
// the window, so a failed load leaves it usable. Only the news timer is started; the scheduler and
// tray timers stay stopped.
void frmMain::showLoadError(const QString& description, const QString& step) {
    ui().MsgBox(
        QStringLiteral("An error has occured while loading the program. Please report this error to the the "
                       "software vendor at '") +
            QStringLiteral(VT_SUPPORT_EMAIL) + QStringLiteral("'.\r\n\r\nError: ") + description,
        UiServices::vbCritical, modGlobals::AppTitle());
    writeLog(QStringLiteral("FrmMain_load_Error: ") + description + QStringLiteral(", ") + step);
    m_bLoading = false;
    if (ShuttingDown())
        return; // the program ended under the box: nothing is shown
    ui().SetBusy(false);
    m_frmTrayIcon->Form_Load();
    frmSplash::Unload();
    show();
    tmrNewsUpdate->start();
}

void frmMain::hideDealerItems() {
    // Items are hidden only for one dealer ID, compared trimmed and without case; with no register
    // object nothing is hidden.
    if (!g_oRegister ||
        g_oRegister->DealerID().trimmed().compare(QLatin1String("ZVE"), Qt::CaseInsensitive) != 0)
        return;
    // Help items 7 to 9 are hidden. Toolbar button 0 runs help item 7, so it is hidden below along
    // with them.
    for (int index : {7, 8, 9})
        mnuHelpItem[index]->setVisible(false);
    if (auto* action = RussOffice2003Toolbar1->findChild<QAction*>(QStringLiteral("ToolBarButtonAction0")))
        action->setVisible(false);
}

void frmMain::SetWindowPos() {
    // Missing values read as an empty string, so an absent maximised flag means not maximised and
    // an absent place means a first start.
    const QString value = RegistryAPI::GetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                                         QStringLiteral("MainFormPos"), QString());
    const bool maximized = RegistryAPI::GetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                                          QString::fromLatin1(mainformpos::kMaximizedValue),
                                                          QString()) == QLatin1String("1");
    // A window that is already minimised or maximised keeps its state, and no place is applied.
    if (isMinimized() || isMaximized())
        return;
    placeFromKeptPosition(value);
    // The place above is the one the window returns to when it is no longer maximised.
    if (maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

// An empty value gives the first-start geometry. An unreadable value is logged and the current
// place is kept. Otherwise the twips are converted, the height is raised to the minimum, and the
// result is clamped to the screen under its centre.
void frmMain::placeFromKeptPosition(const QString& value) {
    if (value.isEmpty()) {
        // First start: the design size is a small window on today's screens.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect wanted = mainformpos::firstStartGeometry(size(), screen->availableGeometry());
            move(wanted.topLeft());
            resize(wanted.size());
        }
        // The current place is noted even here, so Form_Unload always has a normal place to write.
        m_normalPlace.opened(QRect(pos(), size()));
        return;
    }
    QString error;
    const std::optional<QRect> twips = mainformpos::parse(value, &error);
    if (!twips) {
        writeLog(QStringLiteral("frmMain_SetWindowPos_Error: MainFormPos ignored: ") + error);
        m_normalPlace.opened(QRect(pos(), size()));
        return;
    }
    QRect wanted(px(twips->left()), px(twips->top()), px(twips->width()), px(twips->height()));
    // Kept as read, not as fitted below, until the window is seen in normal state: a run that stays
    // maximised on a smaller screen does not lose the place kept for a larger one.
    m_normalPlace.opened(wanted);
    wanted.setHeight(std::max(wanted.height(), minimumHeight()));
    // A centre on no screen, as when the saved place is on a screen no longer connected, falls
    // back to the primary screen, and the clamp then brings it onto that screen.
    QScreen* screen = QGuiApplication::screenAt(wanted.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        // Before the first show the frame is unknown: room is kept for the usual one.
        const QMargins frame =
            isVisible() && windowHandle() ? windowHandle()->frameMargins() : mainformpos::kFrameAllowance;
        wanted = mainformpos::clampToScreen(wanted, screen->availableGeometry(), frame);
    }
    move(wanted.topLeft());
    resize(wanted.size());
}

void frmMain::closeEvent(QCloseEvent* event) {
    // Always accepted. A second close does nothing more, because Form_Unload returns once
    // m_bUnloaded is set.
    Form_Unload();
    event->accept();
}

void frmMain::Form_Unload() {
    if (m_bUnloaded)
        return;
    // Set before the work, so a re-entrant call made while unloading returns at once.
    m_bUnloaded = true;
    try {
        // A minimised window writes nothing, so the place kept by the last run stays.
        if (!isMinimized()) {
            // The last place the user saw in normal state: a maximised window returns there, and
            // opens maximised again.
            const bool maximized = isMaximized();
            noteNormalPlace();
            // Without a noted normal place, the current frame corner and client size are used.
            const QRect kept = m_normalPlace.place(windowState(), size())
                                   .value_or(QRect(frameGeometry().topLeft(), size()));
            // Pixels go back to twips for storage, the reverse of px on reading.
            const QRect twips(kept.left() * kTwipsPerPixel, kept.top() * kTwipsPerPixel,
                              kept.width() * kTwipsPerPixel, kept.height() * kTwipsPerPixel);
            // The preference key is created before its two values are written under it.
            RegistryAPI::CreateRegistryKey(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference);
            RegistryAPI::SetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                           QStringLiteral("MainFormPos"), mainformpos::format(twips));
            RegistryAPI::SetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                           QString::fromLatin1(mainformpos::kMaximizedValue),
                                           maximized ? QStringLiteral("1") : QStringLiteral("0"));
        }

        // Workers first, so nothing is left running against the objects released below.
        for (QTimer* timer : {tmrScheduler, tmrKeptDates, tmrCloseObj, tmrTrayIcon, tmrNewsUpdate, tmrNext})
            timer->stop();
        StopLookups();
        ReleaseNewsProcess();
        // Null hooks are skipped; each set hook closes its own window.
        for (const auto& unload : windowHooks().UnloadWindows)
            if (unload)
                unload();
        m_frmTrayIcon->Form_Unload();
        // Both windows are released and their pointers cleared, so nothing later reaches a
        // released window.
        for (QPointer<QWidget>* window : {&m_frmReport, &m_frmKeywordBuilder}) {
            modCommon::ReleaseWindow(*window);
            *window = nullptr;
        }

        // The owner object goes last, after the project, view and result objects taken from it.
        m_oVista.reset();
        m_oAutoVista.reset();
        m_oAutoProject.reset();
        m_oProject.reset();
        m_oResultProcessCol.reset();
        m_oRankingsCol.reset();
        m_oAutoResultProcessCol.reset();
        m_oAutoRankingsCol.reset();
        m_colReport.reset();
        m_oMain.reset();

        // The global engine pointer is cleared before the other globals are released.
        g_oEngine = nullptr;
        modGlobals::ReleaseGlobals();
    } catch (const std::exception& e) {
        writeLog(QStringLiteral("frmMain_unLoad_error: ") + vb::describe(e));
    }
    // Pending events run before the log is closed, while they can still write to it.
    ui().Yield();
    modCommon::CloseLog();
    // Runs even after a failed unload, ending the event loop by default.
    if (m_endProcess)
        m_endProcess();
}

bool frmMain::ShuttingDown() const {
    // True after unload, or once a termination signal ended start-up. Callers check it after any
    // step that shows a box or lets events run.
    return m_bUnloaded || modStartUp::StartUpAbandoned();
}

void frmMain::ShowConfiguration() {
    // Without a preference dialog the user is told it is not available. The dialog lets events
    // run, so the program may have ended by the time it returns.
    if (preferenceDialog())
        preferenceDialog()(this);
    else
        showNotAvailableYet();
    if (ShuttingDown())
        return;
    if (!g_oPreference)
        throw vb::VbError(vb::ErrObjectNotSet);

    // An empty setting means the default working folder, as everywhere else.
    QString setting = paths::fromWindowsPath(g_oPreference->WorkingFolder());
    if (setting.trimmed().isEmpty())
        setting = paths::defaultWorkingFolder();
    // The folder is compared without case against the current working folder; only a change
    // reloads the projects.
    if (setting.compare(g_sWorkingFolder, Qt::CaseInsensitive) != 0) {
        QString folder = setting;
        // A trailing slash is dropped unless the path is one character long, so "/home/u/work/"
        // becomes "/home/u/work" while "/" stays.
        if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        // QDir::mkdir makes only the last level, so a folder whose parent is missing gives
        // ErrPathNotFound, and the working folder stays as it was.
        if (!paths::folderExists(folder) && !QDir().mkdir(folder))
            throw vb::VbError(vb::ErrPathNotFound);
        g_sWorkingFolder = folder;
        paths::setWorkingFolder(folder);
        // A fresh owner replaces the old one. Its projects load from the new folder, and the list
        // and view are rebuilt.
        m_oMain = clsMain::New();
        m_oMain->loadProjects();
        PopulateProjects();
        CreateView();
    }
    // The scheduler setting is applied every time, even when the folder did not change.
    if (g_oPreference->SchedulerEnable())
        tmrScheduler->start();
    else
        tmrScheduler->stop();
    ShowAutoRunState();
}

// ---------------------------------------------------------------------------------------------
// Menus and toolbar
// ---------------------------------------------------------------------------------------------

void frmMain::mnuFileItem_Click(int index) {
    // Errors from file commands are logged, not shown. Index 11 closes the window, which runs
    // Form_Unload through closeEvent. Indexes not listed do nothing.
    try {
        switch (index) {
        case 1:
            AddProject();
            break;
        case 2:
            EditProject();
            break;
        case 3:
            DeleteProject();
            break;
        case 5:
            UpdateEngineDataFile();
            break;
        case 6:
            RunEngineBuilder();
            break;
        case 8:
            ImportPreviousVersionProjects();
            break;
        case 9:
            ShowConfiguration();
            break;
        case 11:
            close();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        writeLog(QStringLiteral("frmMain_mnuFileItem_Click error: ") + vb::describe(e));
    }
}

// Unlike the file menu, this one catches nothing, so errors go to the caller.
void frmMain::mnuKeywordsItem_Click(int index) {
    switch (index) {
    case 1:
        AddKeywords();
        break;
    case 2:
        RemoveKeywords();
        break;
    case 7:
        Exportkeywords();
        break;
    default:
        break;
    }
}

void frmMain::mnuReportItems_Click(int index) {
    if (index == 1)
        ShowReportWindow();
    else if (index == 2)
        MailReport();
}

void frmMain::mnuToolsItems_Click(int index) {
    switch (index) {
    case 1:
        BuildKeyword();
        break;
    case 2:
        callWindowHook(windowHooks().ShowOptimizer, this);
        break;
    case 3:
        // The address comes from the register object; without one nothing opens.
        if (g_oRegister)
            modWinApi::OpenForUser(g_oRegister->QuorvaneURL(), modGlobals::AppTitle());
        break;
    default:
        break;
    }
}

// Index 0 opens the help document, and index 1 opens the manual when one is installed.
void frmMain::mnuHelpItem_Click(int index) {
    switch (index) {
    case 0:
        ShowHelpFile(false);
        break;
    case 1:
        ShowHelpFile(true);
        break;
    case 7:
        ShowTellAFriend();
        break;
    case 8:
        callWindowHook(windowHooks().ShowNews, this);
        break;
    case 9:
        callWindowHook(windowHooks().ShowSupport, this);
        break;
    case 10:
        if (g_oRegister)
            modWinApi::OpenForUser(g_oRegister->DealerURL(), modGlobals::AppTitle());
        break;
    case 12:
        callWindowHook(windowHooks().ShowAbout, this);
        break;
    default:
        break;
    }
}

// Each toolbar button runs a menu command by index. Button 0 is help item 7, which hideDealerItems
// hides together with the button. Button 11 and unknown indexes do nothing.
void frmMain::ToolBarButton_Click(int index) {
    switch (index) {
    case 0:
        mnuHelpItem_Click(7);
        break;
    case 1:
        mnuFileItem_Click(1);
        break;
    case 2:
        mnuFileItem_Click(2);
        break;
    case 3:
        mnuKeywordsItem_Click(1);
        break;
    case 4:
        mnuLookupItem_Click(1);
        break;
    case 5:
        mnuLookupItem_Click(4);
        break;
    case 6:
        mnuLookupItem_Click(6);
        break;
    case 7:
        mnuReportItems_Click(1);
        break;
    case 8:
        mnuToolsItems_Click(1);
        break;
    case 9:
        mnuToolsItems_Click(2);
        break;
    case 10:
        mnuToolsItems_Click(3);
        break;
    case 12:
        mnuHelpItem_Click(0);
        break;
    default:
        break;
    }
}

void frmMain::UpdateUI() {
    try {
        // No project on show: the commands are enabled as at a start without projects (the lookup
        // commands ask for a project first); only a manual lookup still running holds them back.
        const bool noProject = !m_oProject && cboProjects->currentIndex() < 0;
        // The list names the open project by its entry, not by the name in its settings.
        if (!noProject &&
            (!m_oProject || !vb::EqualsNoCase(ListedName(*m_oProject), cboProjects->currentText())))
            return;
        const bool lookingUp = m_bLookingUp;
        const bool projectShown = noProject || !cboProjects->currentText().isEmpty();
        // At least one selected row in the keyword grid is needed to remove keywords.
        const bool keywordSelected = noProject || grdKeywords->grid().SelectedRows() > 0;
        const bool canStore = noProject || (m_oVista && m_oVista->CanStore());

        cboProjects->setEnabled(!lookingUp);
        mnuFileItem[1]->setEnabled(!lookingUp);
        mnuFileItem[5]->setEnabled(!lookingUp);
        mnuFileItem[2]->setEnabled(projectShown && !lookingUp);
        mnuFileItem[3]->setEnabled(projectShown && !lookingUp);
        mnuKeywordsItem[1]->setEnabled(!lookingUp);
        mnuKeywordsItem[7]->setEnabled(!lookingUp);
        mnuKeywordsItem[2]->setEnabled(keywordSelected && !lookingUp);
        // A project whose ranking database is not open could store nothing it looks up.
        for (int index = 1; index <= 4; ++index)
            mnuLookupItem[index]->setEnabled(!lookingUp && canStore);
        // While a lookup runs, item 6 stays enabled until a cancel is under way. Otherwise it is
        // enabled only when no project is shown.
        mnuLookupItem[6]->setEnabled(lookingUp ? !(m_oLookup && m_oLookup->Cancelling()) : noProject);

        // Each toolbar button takes the enabled state of the menu item it runs.
        ToolBarButton[1]->setEnabled(mnuFileItem[1]->isEnabled());
        ToolBarButton[2]->setEnabled(mnuFileItem[2]->isEnabled());
        ToolBarButton[3]->setEnabled(mnuKeywordsItem[1]->isEnabled());
        ToolBarButton[4]->setEnabled(mnuLookupItem[1]->isEnabled());
        ToolBarButton[5]->setEnabled(mnuLookupItem[1]->isEnabled());
        ToolBarButton[6]->setEnabled(mnuLookupItem[6]->isEnabled());
        ToolBarButton[12]->setEnabled(mnuHelpItem[0]->isEnabled());

        if (lookingUp) {
            pbrSearch->show();
        } else {
            // The bar is reset before it hides, so the next lookup starts it from empty.
            pbrSearch->setValue(pbrSearch->minimum());
            pbrSearch->hide();
        }
    } catch (const std::exception& e) {
        writeLog(QStringLiteral("frmMain_UpdateUI_Error: ") + vb::describe(e));
    }
}

// A panel number with no entry in stbPanel reads as an empty string, and setStatusText ignores it.
QString frmMain::statusText(int panel) const {
    const auto it = stbPanel.find(panel);
    return it == stbPanel.end() ? QString() : it->second->text();
}

void frmMain::setStatusText(int panel, const QString& text) {
    if (const auto it = stbPanel.find(panel); it != stbPanel.end())
        it->second->setText(text);
}

// ---------------------------------------------------------------------------------------------
// Commands carried out by the shell
// ---------------------------------------------------------------------------------------------

void frmMain::UpdateEngineDataFile() {
    // Nothing reloads when the hook returns false, or when the program ended while its window was
    // open.
    if (!callWindowHook(windowHooks().ShowEngineDataUpdate, this) || ShuttingDown())
        return;
    // Status panel 1 holds the wait message only for the reload and is cleared after it.
    setStatusText(1, QStringLiteral("Please wait while re-loading Engine Data file ..."));
    if (g_oEngine)
        g_oEngine->loadEngineData();
    setStatusText(1, QString());
}

void frmMain::RunEngineBuilder() {
    if (!callWindowHook(windowHooks().ShowEngineBuilder, this) || ShuttingDown())
        return;
    BusyCursor busy;
    if (g_oEngine)
        g_oEngine->loadEngineData();
    // After the engine data reloads, the open project goes through DeleteInvalidEngine before the
    // engine list is refilled.
    if (m_oProject)
        m_oProject->DeleteInvalidEngine();
    PopulateEngines();
}

// Both the project and its view object are needed. Otherwise the user is told, under the caller's
// title, and false is returned.
bool frmMain::requireOpenProject(const QString& title) {
    if (m_oProject && m_oVista)
        return true;
    ui().MsgBox(QStringLiteral("Please create or open a project first."), UiServices::vbInformation, title);
    return false;
}

void frmMain::ShowReportWindow() {
    if (!requireOpenProject(QStringLiteral("Create Report")))
        return;
    callWindowHook(windowHooks().ShowReportWindow, this, m_oProject, m_oVista);
}

void frmMain::MailReport() {
    try {
        if (!requireOpenProject(QStringLiteral("Mail Reports")))
            return;
        callWindowHook(windowHooks().ShowSendReport, this, m_oProject, m_oVista);
    } catch (const std::exception& e) {
        writeLog(QStringLiteral("frmMain_MailReport_Error: ") + vb::describe(e));
    }
}

void frmMain::ShowTellAFriend() {
    callWindowHook(windowHooks().ShowTellAFriend, this);
}

void frmMain::ShowHelpFile(bool manual) {
    // A manual installed beside the program is preferred; otherwise our help document serves both.
    const QString pdf = paths::join(paths::programFolder(), QStringLiteral("veltrosa50.pdf"));
    // The help document serves when no manual is asked for, or when the manual file is absent.
    modWinApi::OpenHelpFile(manual && paths::fileExists(pdf) ? pdf : modWinApi::HelpDocumentPath(),
                            QStringLiteral("Help Contents"), manual);
}

void frmMain::OpenWindow() {
    // showNormal also brings back a window that tmrTrayIcon hid from the task bar.
    showNormal();
    raise();
    activateWindow();
    ui().Yield();
}

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Showing, moving, resizing and state changes all note the place, so Form_Unload has the last
    // place seen in normal state.
    noteNormalPlace();
}

void frmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    noteNormalPlace();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    noteNormalPlace();
    Form_Resize();
}

void frmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    noteNormalPlace();
    // Minimising starts the tray timer, which may then take the window off the task bar.
    if (isMinimized())
        tmrTrayIcon->start();
}

void frmMain::noteNormalPlace() {
    const QScreen* shownOn = screen();
    m_normalPlace.seen(isVisible(), windowState(), frameGeometry(), size(),
                       shownOn ? shownOn->availableGeometry() : QRect());
}

void frmMain::Form_Resize() {
    // No layout while minimised; the sizes read then would give a wrong layout.
    if (isMinimized())
        return;
    ResizeControl();
}

void frmMain::readLayoutInputs() {
    // The toolbar is taken as at least 26 pixels high.
    const int toolbarHeight = std::max(RussOffice2003Toolbar1->sizeHint().height(), 26);
    m_layout.FormHeight = height() * kTwipsPerPixel;
    m_layout.ClientWidth = centralWidget()->width() * kTwipsPerPixel;
    // The status bar's height counts toward the client height only while it is shown.
    m_layout.ClientHeight =
        (centralWidget()->height() + (stbStatus->isHidden() ? 0 : stbStatus->height())) * kTwipsPerPixel;
    m_layout.Toolbar = {0, 0, m_layout.ClientWidth, toolbarHeight * kTwipsPerPixel};
    m_layout.ToolBarButton0.Width = ToolBarButton[0]->sizeHint().width() * kTwipsPerPixel;
    // The left pane, the vertical splitter and the tabs all start 2 pixels below the toolbar.
    const int paneTop = (toolbarHeight + 2) * kTwipsPerPixel;
    m_layout.picLeft.Top = m_layout.picSpliterVertical.Top = m_layout.smtMain.Top = paneTop;
    m_layout.cboProjects.Height = cboProjects->sizeHint().height() * kTwipsPerPixel;
    m_layout.smtMainHeaderHeight = smtMain->tabBar()->sizeHint().height() * kTwipsPerPixel;
    m_layout.sstScoreHeaderHeight = sstScore->sizeHint().height() * kTwipsPerPixel;
    m_layout.detailHeaderHeight = XPFraDetailResult->headerHeight() * kTwipsPerPixel;
    // Centres the bar in the toolbar's height. For example, a 390-twip toolbar and a 250-twip bar
    // give a top of 70 twips.
    m_layout.pbrSearch.Top = (toolbarHeight * kTwipsPerPixel - m_layout.pbrSearch.Height) / 2;
}

// Pushes m_layout out to the widgets in pixels. The ranking and history placers run before the
// grid and chart they may lower, so those take the new top in the same pass.
void frmMain::applyLayout() {
    const MainLayout& l = m_layout;
    RussOffice2003Toolbar1->setGeometry(toPixels(l.Toolbar));
    PlaceProgressBar();
    XPPanelFrmNews->setGeometry(toPixels(l.XPPanelFrmNews));

    picLeft->setGeometry(toPixels(l.picLeft));
    cboProjects->setGeometry(toPixels(l.cboProjects));
    xpPanelFrmEng->setGeometry(toPixels(l.xpPanelFrmEng));
    lvwEngines->setGeometry(toPixels(l.lvwEngines));
    picEngineKeywordSpliter->setGeometry(toPixels(l.picEngineKeywordSpliter));
    xpPanelFrmKW->setGeometry(toPixels(l.xpPanelFrmKW));
    grdKeywords->setGeometry(toPixels(l.grdKeywords));
    grdKeywords->grid().setColWidth(0, px(l.grdKeywordsCol0Width));
    picKeywordURLSpliter->setGeometry(toPixels(l.picKeywordURLSpliter));
    XPPanelFrmURL->setGeometry(toPixels(l.XPPanelFrmURL));
    lvwURLs->setGeometry(toPixels(l.lvwURLs));
    FraDisplay->setGeometry(toPixels(l.FraDisplay));

    picSpliterVertical->setGeometry(toPixels(l.picSpliterVertical));
    // The grip keeps its own top and height but takes the splitter's left and width, so the two
    // stay aligned.
    TwipRect grip = l.imgSliderV;
    grip.Left = l.picSpliterVertical.Left;
    grip.Width = l.picSpliterVertical.Width;
    imgSliderV->setGeometry(toPixels(grip));
    imgSliderV->raise();

    smtMain->setGeometry(toPixels(l.smtMain));
    // The tab's controls are placed in smtMain's coordinates; the pages start below the tab header.
    const int dy = -px(l.smtMainHeaderHeight);
    PlaceRankingControls();
    grdReport->setGeometry(toPixels(l.grdReport, 0, dy));
    picSpliterHorizon->setGeometry(toPixels(l.picSpliterHorizon, 0, dy));
    XPFraDetailResult->setGeometry(toPixels(l.XPFraDetailResult, 0, dy));
    lvwRanking->setGeometry(toPixels(l.lvwRanking));
    for (int column = 0; column < 3; ++column)
        lvwRanking->setColumnWidth(column, px(l.lvwRankingColumns[column]));

    PlaceHistoryControls();
    drwGraph->setGeometry(toPixels(m_layout.drwGraph, 0, dy));

    // The score tab strip is as high as its header only.
    sstScore->setGeometry(px(l.sstScore.Left), px(l.sstScore.Top) + dy, px(l.sstScore.Width),
                          px(l.sstScoreHeaderHeight));
    lblScoreFrom->setGeometry(toPixels(l.lblScoreFrom, 0, dy));
    dtpScoreFrom->setGeometry(toPixels(l.dtpScoreFrom, 0, dy));
    lblScoreDate->setGeometry(toPixels(l.lblScoreDate, 0, dy));
    cboDateScore->setGeometry(toPixels(l.cboDateScore, 0, dy));
    drwScore->setGeometry(toPixels(l.drwScore, 0, dy));

    grdlookUp->setGeometry(toPixels(l.grdlookUp, 0, dy));
    GridTable& lookupGrid = grdlookUp->grid();
    for (int column = 0; column < 6; ++column)
        lookupGrid.setColWidth(column, px(l.grdlookUpColumns[column]));
    // The status column keeps room for its picture and "Receiving..."; the engine and keyword
    // columns give it alike, as long as each keeps room for a name.
    const int statusWidth = grdlookUp->fontMetrics().horizontalAdvance(QStringLiteral("Receiving...")) + 32;
    // For example, if "Receiving..." measures 90 pixels, the status column wants 122. At 100
    // pixels it lacks 22, which comes 11 from the engine column and 11 from the keyword column; a
    // shortfall of 23 would split 11 and 12.
    const int missing = statusWidth - lookupGrid.ColWidth(5);
    const int fromEngines = missing / 2;
    const int fromKeywords = missing - fromEngines;
    constexpr int kNameWidth = 80;
    // Columns change only when status is short and both name columns keep at least 80 pixels;
    // otherwise the layout widths stand.
    if (missing > 0 && lookupGrid.ColWidth(0) - fromEngines >= kNameWidth &&
        lookupGrid.ColWidth(1) - fromKeywords >= kNameWidth) {
        lookupGrid.setColWidth(0, lookupGrid.ColWidth(0) - fromEngines);
        lookupGrid.setColWidth(1, lookupGrid.ColWidth(1) - fromKeywords);
        lookupGrid.setColWidth(5, statusWidth);
    }
}

void frmMain::PlaceProgressBar() {
    // Our buttons are wider than the design's, so the program's place may lie over them: the bar
    // keeps to its band, at that place when it lies inside, else as near as the band allows and
    // narrowed to the band.
    const QRect wanted = toPixels(m_layout.pbrSearch);
    // The room is the band width less a margin on each side, never below zero.
    const int room = std::max(pbrSearchBand->width() - 2 * kProgressMargin, 0);
    const int width = std::min(wanted.width(), room);
    // Converts the wanted left from central-widget coordinates into the band's own.
    const int wantedLeft = wanted.x() - pbrSearchBand->mapTo(centralWidget(), QPoint(0, 0)).x();
    // width never exceeds room, so the upper bound is never below the lower one. For example, a
    // 200-pixel band with margin 4 gives room 192; a 300-pixel bar narrows to 192 at left 4.
    const int left = std::clamp(wantedLeft, kProgressMargin, kProgressMargin + room - width);
    pbrSearch->setGeometry(left, (pbrSearchBand->height() - wanted.height()) / 2, width, wanted.height());
}

void frmMain::PlaceRankingControls() {
    // The design's two rows, left to right from the captions' real widths; a list that would cross
    // the tab's right edge starts a new row, and the grid then starts lower.
    const auto advance = [](const QWidget* widget, const QString& text) {
        return widget->fontMetrics().horizontalAdvance(text);
    };
    // The view and filter captions share one width, so both lists start at the same x.
    const int captionWidth =
        std::max(advance(lblViewCaption, lblViewCaption->text()), advance(lblFilter, lblFilter->text())) + 4;
    int listWidth = 0;
    // Both lists are wide enough for the longest view or filter item, with 40 pixels for the arrow
    // and frame.
    for (const QString& item : RankingGridFill::ViewItems() + RankingGridFill::FilterItems())
        listWidth = std::max(listWidth, advance(cboView, item) + 40);
    const int dateWidth = advance(cboReportDate, QStringLiteral("12/31/2025")) + 40;
    struct Group {
        QLabel* caption;
        int captionWidth;
        QWidget* control;
        int width;
    };
    const auto captioned = [&](QLabel* caption, QWidget* control, int width, int minimumCaption = 0) {
        return Group{caption, std::max(advance(caption, caption->text()) + 4, minimumCaption), control,
                     width};
    };
    // The tab's right edge less 4 for its frame and 8 for the margin.
    const int right = px(m_layout.smtMain.Width) - 4 - 8;
    // The view's title follows the Report button; longer than a row, it is cut at the edge.
    const int titleWidth = std::min(advance(lblView, lblView->text()) + 4, right - 8);
    const std::vector<std::vector<Group>> rows{
        {captioned(lblViewCaption, cboView, listWidth, captionWidth),
         captioned(lblReportDate, cboReportDate, dateWidth), captioned(lblCompareTo, cboCompare, dateWidth)},
        {captioned(lblFilter, cboFilter, listWidth, captionWidth),
         captioned(lblGroupBy, cboGroupBy, dateWidth), Group{nullptr, 0, cmdViewReport, 60},
         Group{nullptr, 0, lblView, titleWidth}},
    };
    int y = 3;
    int x = 8;
    for (const std::vector<Group>& row : rows) {
        x = 8;
        for (const Group& group : row) {
            // Caption, a 2-pixel gap when there is a caption, then the control.
            const int width = group.captionWidth + (group.caption ? 2 : 0) + group.width;
            // A group wraps only when it is not first in its row, so a group wider than the row is
            // still placed, running past the edge.
            if (x > 8 && x + width > right) {
                y += 26;
                x = 8;
            }
            if (group.caption) {
                group.caption->setGeometry(x, y + 3, group.captionWidth, 17);
                x += group.captionWidth + 2;
            }
            // Captioned controls are 22 pixels high; the button and the title are 23.
            group.control->setGeometry(x, y, group.width, group.caption ? 22 : 23);
            x += group.width + 8;
        }
        y += 26;
    }
    // y moves back to the top of the last row.
    y -= 26;

    // Each row more than the design's two lowers the grid by one row.
    const int gridTop = MainLayout{}.grdReport.Top + mainlayout::toTwips(y - 29);
    if (gridTop != m_layout.grdReport.Top) {
        m_layout.grdReport.Top = gridTop;
        // Relaid only on a change. This runs before grdReport is placed in applyLayout, so the
        // grid takes the new top at once.
        mainlayout::ResizeReportTab(m_layout, writeLog);
    }
}

void frmMain::PlaceHistoryControls() {
    const auto textWidth = [](const QWidget* widget, std::initializer_list<const char*> texts) {
        int widest = 0;
        for (const char* text : texts)
            widest = std::max(widest, widget->fontMetrics().horizontalAdvance(QString::fromLatin1(text)));
        return widest + 4;
    };
    // The defaults from historytab::Widths are only raised to fit the measured text and widgets.
    historytab::Widths widths;
    // The tab's page lies inside the tab control's frame.
    widths.page = px(m_layout.smtMain.Width) - 4;
    widths.compareCaption =
        std::max(widths.compareCaption, textWidth(lblCompare1, {"Compare1:", "Compare2:"}));
    // The select captions fit the longest text any of them can show, so the columns do not shift
    // when the texts change.
    widths.selectCaption = textWidth(lblSelect[1], {"Engine:", "Keyword:", "URLs", "Selected URLs",
                                                    "Selected Engine:", "Selected Keyword:"});
    widths.typeCaption = textWidth(lblChartType, {"Type:"});
    widths.fromCaption = textWidth(lblFrom, {"From:"});
    widths.toCaption = textWidth(lblTo, {"To:"});
    for (int i = 0; i < cboChartType->count(); ++i)
        widths.typeList = std::max(
            widths.typeList, cboChartType->fontMetrics().horizontalAdvance(cboChartType->itemText(i)) + 40);
    widths.picker = std::max(widths.picker, dtpFrom->sizeHint().width());
    const historytab::Places p = historytab::Arrange(widths);

    XPFrmCompareSetting->setGeometry(p.panel);
    QLabel* compareCaptions[] = {lblCompare1, lblCompare2};
    QWidget* lists[][2] = {{cboCompare1, txtCompare1}, {cboCompare2, txtCompare2}};
    for (int i = 0; i < 2; ++i) {
        compareCaptions[i]->setGeometry(p.compareCaption[i]);
        for (QWidget* list : lists[i])
            list->setGeometry(p.compareList[i]);
    }
    // The graph button keeps its height position and lines up with the first compare list.
    cmdGraph->move(p.compareList[0].x(), cmdGraph->y());
    for (int i = 0; i < 3; ++i) {
        lblSelect[i + 1]->setGeometry(p.selectCaption[i]);
        lblSelectValue[i + 1]->setGeometry(p.selectValue[i]);
    }
    lblChartType->setGeometry(p.typeCaption);
    cboChartType->setGeometry(p.typeList);
    lblFrom->setGeometry(p.fromCaption);
    dtpFrom->setGeometry(p.fromPicker);
    lblTo->setGeometry(p.toCaption);
    dtpTo->setGeometry(p.toPicker);

    // The chart starts below them: at the program's place, or lower when they take a second row.
    const int chartTop = MainLayout{}.drwGraph.Top + mainlayout::toTwips(p.lowered);
    if (chartTop != m_layout.drwGraph.Top) {
        m_layout.drwGraph.Top = chartTop;
        // This runs before drwGraph is placed in applyLayout, so the chart takes the new top in
        // the same pass.
        mainlayout::ResizeGraphTab(m_layout, writeLog);
    }
}

void frmMain::ResizeControl() {
    readLayoutInputs();
    mainlayout::ResizeControl(m_layout, writeLog);
    // When the layout needs a taller form than the window has, the window grows to fit it.
    if (m_layout.FormHeight > height() * kTwipsPerPixel)
        resize(width(), m_layout.FormHeight / kTwipsPerPixel);
    applyLayout();
}

void frmMain::ResizeLeft() {
    readLayoutInputs();
    mainlayout::ResizeLeft(m_layout, writeLog);
    applyLayout();
    // Only the left-pane layout lets pending events run afterwards.
    ui().Yield();
}

void frmMain::ResizeRight() {
    readLayoutInputs();
    mainlayout::ResizeRight(m_layout, writeLog);
    applyLayout();
}

void frmMain::ResizeReportTab() {
    readLayoutInputs();
    mainlayout::ResizeReportTab(m_layout, writeLog);
    applyLayout();
}

void frmMain::onSplitterMouseDown(SplitterBar* splitter) {
    (splitter == imgSliderV ? picSpliterVertical : splitter)->setBackColor(0x80000010);
    // One flag serves every splitter; only a mouse-down starts a drag.
    m_bDragging = true;
}

void frmMain::onSplitterMouseMove(SplitterBar* splitter, int x, int y) {
    if (!m_bDragging)
        return;
    // The grip and the bar move together, both to the left the layout allows.
    if (splitter == picSpliterVertical || splitter == imgSliderV) {
        mainlayout::DragVerticalSplitter(m_layout, x);
        picSpliterVertical->move(px(m_layout.picSpliterVertical.Left), picSpliterVertical->y());
        imgSliderV->move(px(m_layout.picSpliterVertical.Left), imgSliderV->y());
    } else if (splitter == picEngineKeywordSpliter) {
        mainlayout::DragEngineKeywordSplitter(m_layout, y);
        splitter->move(splitter->x(), px(m_layout.picEngineKeywordSpliter.Top));
    } else if (splitter == picKeywordURLSpliter) {
        mainlayout::DragKeywordURLSplitter(m_layout, y);
        splitter->move(splitter->x(), px(m_layout.picKeywordURLSpliter.Top));
    } else if (splitter == picSpliterHorizon) {
        mainlayout::DragHorizontalSplitter(m_layout, y);
        // The layout measures this splitter's top from the tab's top, so the header height is
        // taken off for page coordinates. It is raised so it is not hidden under the grid.
        splitter->move(splitter->x(), px(m_layout.picSpliterHorizon.Top - m_layout.smtMainHeaderHeight));
        splitter->raise();
    }
}

void frmMain::onSplitterMouseUp(SplitterBar* splitter) {
    if (splitter == picSpliterHorizon) {
        // This splitter lays out on every release, dragged or not.
        m_bDragging = false;
        ResizeReportTab();
        // The colour is reset on every release, whether or not a drag happened.
        picSpliterHorizon->setBackColor(0x00FFC0C0);
        return;
    }
    // The other splitters lay out only after a drag that began with a mouse-down.
    if (!m_bDragging)
        return;
    m_bDragging = false;
    if (splitter == picSpliterVertical) {
        ResizeControl();
        picSpliterVertical->setBackColor(0x8000000E);
    } else if (splitter == imgSliderV) {
        ResizeControl();
        picSpliterVertical->setBackColor(0x80000013);
    } else {
        // The engine and keyword splitters change only the left pane, so only it is laid out
        // again.
        ResizeLeft();
        splitter->setBackColor(0x8000000E);
    }
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    // The toolbar sizes the bar's band whenever it lays out its buttons.
    if (watched == pbrSearchBand && pbrSearch && event->type() == QEvent::Resize)
        PlaceProgressBar();
    // A right-button release over the ranking grid pops up "Create Ranking Report" at the mouse.
    if (grdReport && watched == grdReport->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // The cast relies on the event type checked above.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton)
            mnuCreateRankingReportPopup->popup(mouse->globalPosition().toPoint());
    }
    // The Delete key on the keyword grid removes the selected keywords.
    if (grdKeywords && watched == grdKeywords && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        RemoveKeywords();
        // Returning true keeps the grid from also handling the key.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Runs once each time it is started, by load or by minimising, because it stops itself. Events run
// first, since the program may end during them.
void frmMain::tmrTrayIcon_Timer() {
    try {
        ui().Yield();
        if (ShuttingDown())
            return;
        tmrTrayIcon->stop();
        // Leaving the task bar is only safe when an icon in the notification area brings it back.
        const bool trayShown = QSystemTrayIcon::isSystemTrayAvailable() && m_frmTrayIcon->isIconShown();
        // The window leaves the task bar only while minimised, with the hide preference set and
        // the tray icon shown.
        if (isMinimized() && g_oPreference && g_oPreference->HideIcon() != 0 && trayShown)
            hide();
        ui().Yield();
    } catch (...) {
    }
}
