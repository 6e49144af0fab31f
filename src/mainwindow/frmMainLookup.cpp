// The main window's manual lookup, last-result view and scheduler.
#include "core/RegistryAPI.h"
#include "core/clsCodePage.h"
#include "core/clsPreference.h"
#include "core/modCommon.h"
#include "core/modCompareURL.h"
#include "core/modGlobals.h"
#include "lookup/ResultFiles.h"
#include "lookup/clsLookUp.h"
#include "lookup/clsResultProcess.h"
#include "mainwindow/LookupSchedule.h"
#include "mainwindow/Resources.h"
#include "mainwindow/frmMain.h"
#include "platform/grid/GridTable.h"
#include "platform/grid/GridTableModel.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbConvert.h"
#include "platform/vb/VbDate.h"
#include "platform/vb/VbError.h"
#include "platform/widgets/GridTableView.h"
#include "projects/WindowHooks.h"
#include "projects/clsVista.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

namespace {

void writeLog(const QString& text) {
    modCommon::WriteLog(text);
}

bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool sameProject(const ProjectPtr& a, const ProjectPtr& b) {
    return a && b && (a == b || sameText(a->ID(), b->ID()));
}

// The same ranking database: a project of the same ID in another working folder is another one.
bool sameDatabase(const ProjectPtr& a, const ProjectPtr& b) {
    return sameProject(a, b) && (a == b || a->GetPath() == b->GetPath());
}

constexpr uint32_t kFailedColor = 0x000000FF; // red
constexpr int kKeywordColumn = 0;

// Character sets of the Encoding menu and the code pages whose bytes they stand for.
struct Charset {
    int charset; // as the menu has always named them
    int codePage;
};
const Charset kEncodings[19] = {{0, 0},      {0, 1252},   {1, 65001},  {128, 932},  {129, 949},
                                {134, 936},  {136, 950},  {255, 437},  {130, 1361}, {177, 1255},
                                {178, 1256}, {161, 1253}, {162, 1254}, {163, 1258}, {222, 874},
                                {238, 1250}, {204, 1251}, {77, 10000}, {186, 1257}};

// The "#|#"-separated fields of one list-file line.
QList<QByteArray> splitFields(const QByteArray& line) {
    static const QByteArray separator("#|#");
    QList<QByteArray> fields;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(separator, from);
        if (at < 0) {
            fields.append(line.mid(from));
            return fields;
        }
        fields.append(line.mid(from, at - from));
        from = at + separator.size();
    }
}

// Pictures of the program's own, so the grid shows them whatever the desktop's icon theme.
QString statusPicture(const QString& status) {
    registerMainWindowResources();
    if (sameText(status, QStringLiteral("Cancelled")))
        return QString(); // nothing is under way for it any more
    if (sameText(status, QStringLiteral("Completed")))
        return QStringLiteral(":/veltrosa/lookup-completed.png");
    if (sameText(status, QStringLiteral("Failed")))
        return QStringLiteral(":/veltrosa/lookup-failed.png");
    return QStringLiteral(":/veltrosa/lookup-receiving.png");
}

// Rows that finished but whose rankings could not be stored never read "Completed".
void markRowsNotSaved(GridTable& grid) {
    for (int row = 1; row < grid.Rows(); ++row) {
        if (!sameText(grid.TextMatrix(row, 5), QStringLiteral("Completed")))
            continue;
        grid.setTextMatrix(row, 5, QStringLiteral("Not saved"));
        grid.setCellPicture(row, 5, statusPicture(QStringLiteral("Failed")));
        grid.setRowForeColor(row, kFailedColor);
    }
}

// The item a row of the Look Up grid shows; null when the row shows another one.
ResultProcessPtr lookupRowItem(const std::shared_ptr<ResultProcessCollection>& queue, const GridTable& grid,
                               int row) {
    if (!queue || row < 1 || row > queue->Count() || row >= grid.Rows())
        return nullptr;
    ResultProcessPtr item = queue->Item(row);
    if (!item || !sameText(grid.TextMatrix(row, 0), item->Engine()) ||
        !sameText(grid.TextMatrix(row, 1), item->Keyword()))
        return nullptr;
    return item;
}

// Why the row's item failed; "" for any other row.
QString failReasonOf(const ResultProcessPtr& item) {
    if (!item || !sameText(item->Status(), QStringLiteral("Failed")))
        return QString();
    return item->FailReason().isEmpty() ? QStringLiteral("Failed") : item->FailReason();
}

// Tool tips of a view's cells from a function of the cell ("" for none): the viewport's tool tip
// follows the cell under the mouse, and the widget shows it as usual.
class CellToolTips : public QObject {
public:
    CellToolTips(QAbstractItemView* view, std::function<QString(const QModelIndex&)> tip)
        : QObject(view), m_view(view), m_tip(std::move(tip)) {
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ToolTip)
            m_view->viewport()->setToolTip(m_tip(m_view->indexAt(static_cast<QHelpEvent*>(event)->pos())));
        return false;
    }

private:
    QAbstractItemView* m_view;
    std::function<QString(const QModelIndex&)> m_tip;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Wiring of the lookup area's controls
// ---------------------------------------------------------------------------------------------

void frmMain::WireLookupArea() {
    for (auto& [index, action] : mnuShowResultFileItem)
        if (index == 1)
            connect(action, &QAction::triggered, this, [this] { mnuShowResultFileItem_Click(1); });
    for (auto& [index, action] : mnuEncodingItems)
        connect(action, &QAction::triggered, this, [this, i = index] { mnuEncodingItems_Click(i); });
    connect(lvwRanking, &QTreeWidget::itemDoubleClicked, this, [this] { lvwRanking_DblClick(); });
    lvwRanking->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvwRanking, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { mnuShowResultFile->popup(lvwRanking->viewport()->mapToGlobal(at)); });
    lvwRanking->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A failed row tells why: in its tool tip, and in the status bar while it is the current row.
    new CellToolTips(grdlookUp, [this](const QModelIndex& index) {
        const auto* model = qobject_cast<const GridTableModel*>(grdlookUp->model());
        if (!index.isValid() || !model)
            return QString();
        return failReasonOf(
            lookupRowItem(m_oResultProcessCol, grdlookUp->grid(), model->gridRow(index.row())));
    });
    connect(&grdlookUp->grid(), &GridTable::AfterRowColChange, this, [this](int, int, int row, int) {
        const QString reason = failReasonOf(lookupRowItem(m_oResultProcessCol, grdlookUp->grid(), row));
        const QString shown = grdlookUp->property("shownFailReason").toString();
        if (!reason.isEmpty())
            setStatusText(1, reason);
        else if (!shown.isEmpty() && statusText(1) == shown)
            setStatusText(1, QString());
        grdlookUp->setProperty("shownFailReason", reason);
    });
    // Clear of the panel's bold caption.
    lblEngineSelected->move(175, lblEngineSelected->y());
    lblKeywordSelected->move(385, lblKeywordSelected->y());
}

// ---------------------------------------------------------------------------------------------
// Manual lookup
// ---------------------------------------------------------------------------------------------

void frmMain::mnuLookupItem_Click(int index) {
    if (cboProjects->currentText().isEmpty()) {
        ui().MsgBox(
            QStringLiteral("Please create a new project by clicking the 'Project' button on the toolbar "
                           "before you doing ranking look up."),
            UiServices::vbInformation, modGlobals::AppTitle());
        return;
    }
    // The commands are disabled while a lookup runs, or when nothing could be stored; a stray call
    // must not rebuild the queue.
    if ((m_bLookingUp || !m_oVista || !m_oVista->CanStore()) && index != 6)
        return;
    switch (index) {
    case 1:
        LookUpSelectedEnginesAndKeywords();
        break;
    case 2:
        LookUpSelectedEngineALLKeywords();
        break;
    case 3:
        LookUpALLEnginesSelectKeywords();
        break;
    case 4:
        LookUpALLEnginesAllKeywords();
        break;
    case 6:
        Disconnect();
        break;
    default:
        break;
    }
}

bool frmMain::VerifyLookUpElement(int) {
    try {
        const GridTable& keywords = grdKeywords->grid();
        if (keywords.Rows() - keywords.FixedRows() <= 0) {
            ui().MsgBox(
                QStringLiteral("There is no keyword for this project. Please click Add KW button to add "
                               "the keywords."),
                UiServices::vbExclamation, QStringLiteral("Look Up"));
            return false;
        }
        if (!m_oProject)
            throw vb::VbError(vb::ErrObjectNotSet);
        if (m_oProject->Engines()->isEmpty()) {
            ui().MsgBox(
                QStringLiteral("There is no engine for this project. Please click 'File/Edit Project' to "
                               "select the Engines."),
                UiServices::vbExclamation, QStringLiteral("Look Up"));
            return false;
        }
        if (m_oProject->URLs()->isEmpty()) {
            ui().MsgBox(QStringLiteral("Please specify a URL for your project."), UiServices::vbInformation,
                        QStringLiteral("Look Up"));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        writeLog(QStringLiteral("frmMain_VerifyLookUpElement_Error: ") + vb::describe(e));
        return false;
    }
}

namespace {

QStringList selectedKeywords(const GridTable& grid) {
    QStringList keywords;
    for (int i = 0; i < grid.SelectedRows(); ++i) {
        const int row = grid.SelectedRow(i);
        if (row >= grid.FixedRows() && row < grid.Rows())
            keywords.append(grid.TextMatrix(row, kKeywordColumn));
    }
    return keywords;
}

QStringList allKeywords(const GridTable& grid) {
    QStringList keywords;
    for (int row = grid.FixedRows(); row < grid.Rows(); ++row)
        keywords.append(grid.TextMatrix(row, kKeywordColumn));
    return keywords;
}

QStringList allEngines(const QTreeWidget* list) {
    QStringList engines;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        engines.append(list->topLevelItem(i)->text(0));
    return engines;
}

QStringList selectedEngine(const QTreeWidget* list) {
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (!selected.isEmpty())
        return {selected.first()->text(0)};
    if (list->currentItem())
        return {list->currentItem()->text(0)};
    return {};
}

} // namespace

void frmMain::LookUpSelectedEnginesAndKeywords() {
    if (VerifyLookUpElement(1))
        QueueLookUp(selectedEngine(lvwEngines), selectedKeywords(grdKeywords->grid()),
                    QStringLiteral("frmMain_LookUpSelectedEnginesAndKeywords error: "));
}

void frmMain::LookUpSelectedEngineALLKeywords() {
    if (VerifyLookUpElement(2))
        QueueLookUp(selectedEngine(lvwEngines), allKeywords(grdKeywords->grid()),
                    QStringLiteral("frmMain_LookUpSelectedEngineALLKeywords error: "));
}

void frmMain::LookUpALLEnginesSelectKeywords() {
    if (VerifyLookUpElement(3))
        QueueLookUp(allEngines(lvwEngines), selectedKeywords(grdKeywords->grid()),
                    QStringLiteral("frmMain_LookUpALLEnginesSelectKeywords error: "));
}

void frmMain::LookUpALLEnginesAllKeywords() {
    if (VerifyLookUpElement(4))
        QueueLookUp(allEngines(lvwEngines), allKeywords(grdKeywords->grid()),
                    QStringLiteral("frmMain_LookUpALLEnginesAllKeywords error: "));
}

void frmMain::QueueLookUp(const QStringList& engines, const QStringList& keywords, const QString& errorTag) {
    // Nothing to look up is refused before anything is touched: no lookup and no day table.
    if (engines.isEmpty() || keywords.isEmpty()) {
        ui().MsgBox(QStringLiteral("Please select the engine and the keywords to look up."),
                    UiServices::vbExclamation, QStringLiteral("Look Up"));
        return;
    }
    try {
        m_oResultProcessCol = std::make_shared<ResultProcessCollection>();
        m_oRankingsCol = std::make_shared<RankingCollection>();
        GridTable& grid = grdlookUp->grid();
        grid.setRows(1);
        for (const QString& engine : engines) {
            for (const QString& keyword : keywords) {
                const int queued = m_oResultProcessCol->Count();
                modLookUp::CreateLookupResultProcess(engine, keyword, *m_oResultProcessCol, m_oRankingsCol,
                                                     m_oProject);
                if (m_oResultProcessCol->Count() == queued)
                    continue; // logged by the maker; rows stay in step with the queue
                const int row = grid.addRow();
                grid.setTextMatrix(row, 0, engine);
                grid.setTextMatrix(row, 1, keyword);
            }
        }
        StartLookUp();
    } catch (const std::exception& e) {
        writeLog(errorTag + vb::describe(e));
    }
}

void frmMain::StartLookUp() {
    try {
        smtMain->setCurrentIndex(3);
        pbrSearch->setMinimum(0);
        pbrSearch->setMaximum(static_cast<int>(m_oResultProcessCol ? m_oResultProcessCol->Count() : 0) + 1);
        pbrSearch->show();
        pbrSearch->setValue(1);
        if (m_bLookingUp)
            return;
        // A finished lookup still waiting for its one-second release goes now, so that the timer
        // armed for it can never release the new one.
        ReleaseFinishedLookup();
        m_oLookupProject = m_oProject;
        m_oLookupVista = m_oVista;
        m_oLookup = new clsLookUp(this);
        m_oLookup->setObjectName(QStringLiteral("m_oLookup"));
        m_oLookup->setResultProcessCol(m_oResultProcessCol);
        connect(m_oLookup, &clsLookUp::Receiving, this, &frmMain::m_oLookup_Receiving);
        connect(m_oLookup, &clsLookUp::Progress, this, &frmMain::m_oLookup_Progress);
        connect(m_oLookup, &clsLookUp::Completed, this, &frmMain::m_oLookup_Completed);
        connect(m_oLookup, &clsLookUp::Cancelled, this, &frmMain::m_oLookup_Cancelled);
        m_bLookingUp = true;
        setStatusText(1, QStringLiteral("Please wait while retrieving data from the internet...."));
        m_oLookup->Connect();
        UpdateUI();
    } catch (const std::exception& e) {
        writeLog(QStringLiteral("frmMain_StartLookUp_Error: ") + vb::describe(e));
    }
}

void frmMain::ReleaseFinishedLookup() {
    if (!m_oLookup)
        return;
    if (sameText(m_sCloseObjectName, QStringLiteral("m_oLookup")))
        tmrCloseObj->stop();
    m_oLookup->disconnect(this);
    m_oLookup->CloseHTTPForm();
    m_oLookup->deleteLater();
    m_oLookup = nullptr;
}

void frmMain::Disconnect() {
    try {
        if (!m_bLookingUp || !m_oLookup)
            return;
        mnuLookupItem[6]->setEnabled(false);
        ToolBarButton[6]->setEnabled(false);
        m_oLookup->Disconnect();
        // The items the stop ended say so now, not once the last connection has closed.
        GridTable& grid = grdlookUp->grid();
        const bool redraw = grid.Redraw();
        grid.setRedraw(false);
        for (int row = 1; row < grid.Rows(); ++row) {
            const ResultProcessPtr item = lookupRowItem(m_oResultProcessCol, grid, row);
            if (item && sameText(item->Status(), QStringLiteral("Cancelled"))) {
                grid.setTextMatrix(row, 5, item->Status());
                grid.setCellPicture(row, 5, statusPicture(item->Status()));
            }
        }
        grid.setRedraw(redraw);
    } catch (const std::exception& e) {
        writeLog(QStringLiteral("frmMain_Disconnect error :  ") + vb::describe(e));
    }
}

void frmMain::m_oLookup_Receiving(int index) {
    try {
        if (m_oResultProcessCol && index >= 1 && index <= m_oResultProcessCol->Count() &&
            index < grdlookUp->grid().Rows()) {
            grdlookUp->grid().setTextMatrix(index, 5, QStringLiteral("Receiving..."));
            grdlookUp->grid().setCellPicture(index, 5, statusPicture(QString()));
        }
    } catch (...) {
    }
}

void frmMain::m_oLookup_Progress(int index) {
    if (pbrSearch->value() < pbrSearch->maximum()) {
        setStatusText(1, QStringLiteral("Please wait while retrieving search results from the internet ..."));
        pbrSearch->setValue(pbrSearch->value() + 1);
    }
    try {
        if (!m_oResultProcessCol || index < 1 || index > m_oResultProcessCol->Count())
            return;
        const ResultProcessPtr item = m_oResultProcessCol->Item(index);
        GridTable& grid = grdlookUp->grid();
        if (!item || index >= grid.Rows())
            return;
        if (!sameText(grid.TextMatrix(index, 0), item->Engine()) ||
            !sameText(grid.TextMatrix(index, 1), item->Keyword()))
            return;
        grid.setTextMatrix(index, 2, item->Count());
        grid.setTextMatrix(index, 3, item->Position());
        grid.setTextMatrix(index, 4, item->PageNOs());
        grid.setTextMatrix(index, 5, item->Status());
        grid.setCellPicture(index, 5, statusPicture(item->Status()));
        // A failed item stores nothing; its row says so plainly.
        if (sameText(item->Status(), QStringLiteral("Failed")))
            grid.setRowForeColor(index, kFailedColor);
    } catch (...) {
    }
}

void frmMain::SaveManualLookup() {
    if (!m_oRankingsCol)
        return;
    bool newTable = false;
    if (!m_oLookupVista || !m_oLookupVista->SaveRankingData(m_oRankingsCol, newTable)) {
        writeLog(QStringLiteral("frmMain_SaveRankingData_Error: the rankings of ") +
                 (m_oLookupProject ? m_oLookupProject->Name() : QString()) +
                 (m_oLookupVista ? QStringLiteral(" were not stored")
                                 : QStringLiteral(" were not stored: its ranking database is not open")));
        markRowsNotSaved(grdlookUp->grid());
        ui().MsgBox(
            QStringLiteral("The rankings of this look up could not be saved into the ranking database."),
            UiServices::vbExclamation, QStringLiteral("Look Up"));
    }
    // The date lists belong to the database on show: only its own new day is added there.
    if (newTable && sameDatabase(m_oLookupProject, m_oProject))
        InsertTodayIntoReportDates(true);
}

void frmMain::InsertTodayIntoReportDates(bool select) {
    const vb::Date today = std::floor(vb::Today());
    const QString text = vb::ShortDate(today);
    // A project opened on an empty database already lists today: the day is never listed twice.
    const auto ensureListed = [&](QComboBox* list) {
        if (!list)
            return -1;
        const int at = list->findText(text, Qt::MatchFixedString);
        if (at >= 0)
            return at;
        const QSignalBlocker blocker(list);
        list->insertItem(0, text, today);
        return 0;
    };
    const bool hadSelection = cboReportDate->currentIndex() >= 0;
    const bool newDay = cboReportDate->findText(text, Qt::MatchFixedString) < 0;
    const QVariant latest = cboReportDate->itemData(0); // the list runs newest first
    const int index = ensureListed(cboReportDate);
    if (newDay && latest.isValid())
        ChartRangesFollowNewDay(latest.toDouble(), today);
    if (cboDateScore && ensureListed(cboDateScore) == 0 && cboDateScore->currentIndex() < 0) {
        const QSignalBlocker blocker(cboDateScore);
        cboDateScore->setCurrentIndex(0);
    }
    if (!select && hadSelection) // the scheduler keeps the date the user looks at
        return;
    {
        const QSignalBlocker blocker(cboReportDate);
        cboReportDate->setCurrentIndex(index);
    }
    // The same as the user picking the date: the compare list and the ranking view follow it.
    cboReportDate_Click();
}

void frmMain::m_oLookup_Completed() {
    try {
        m_bLookingUp = false;
        m_bRefreshView = true;
        GridTable& grid = grdlookUp->grid();
        if (grid.Rows() > 1 && grid.Row() < 1)
            grid.setRow(1);
        SaveManualLookup();
        if (ShuttingDown())
            return; // the program ended under its box
        setStatusText(1, QString());
        pbrSearch->setValue(0);
        pbrSearch->hide();
        UpdateUI();
        m_sCloseObjectName = QStringLiteral("m_oLookup");
        tmrCloseObj->start();
    } catch (const std::exception& e) {
        m_bLookingUp = false;
        writeLog(QStringLiteral("frmMain_m_oLookup_Completed: ") + vb::describe(e));
    }
}

void frmMain::m_oLookup_Cancelled() {
    try {
        m_bLookingUp = false;
        SaveManualLookup();
        if (ShuttingDown())
            return;
        setStatusText(1, QStringLiteral("stop"));
        UpdateUI();
        m_sCloseObjectName = QStringLiteral("m_oLookup");
        tmrCloseObj->start();
    } catch (const std::exception& e) {
        m_bLookingUp = false;
        writeLog(QStringLiteral("frmMain_m_oLookup_Cancelled error: ") + vb::describe(e));
    }
}

void frmMain::tmrCloseObj_Timer() {
    tmrCloseObj->stop();
    if (sameText(m_sCloseObjectName, QStringLiteral("m_oLookup"))) {
        if (m_oLookup && !m_bLookingUp)
            ReleaseFinishedLookup();
    }
}

void frmMain::StopLookups() {
    // An unload during a lookup never leaves a request running. The objects themselves go with the
    // window, after the event loop: the unload may come while one raises its Completed.
    for (clsLookUp** lookup : {&m_oLookup, &m_oAutoLookup}) {
        if (!*lookup)
            continue;
        (*lookup)->disconnect(this);
        (*lookup)->Disconnect();
        (*lookup)->CloseHTTPForm();
        *lookup = nullptr;
    }
    m_bLookingUp = false;
    m_bAutoLookingUp = false;
    m_autoRunLock.reset();
    m_unstoredDates.ReleaseClaims();
    ArmKeptDatesTimer();
}

// ---------------------------------------------------------------------------------------------
// Scheduler
// ---------------------------------------------------------------------------------------------

void frmMain::tmrScheduler_Timer() {
    if (m_bAutoLookingUp)
        return;
    try {
        StoreKeptNextDates();
        const auto count = [this] {
            return m_oMain && m_oMain->IDNames() ? static_cast<int>(m_oMain->IDNames()->Count()) : 0;
        };
        const vb::Date now = vb::Now();
        const auto dueAt = [&](int position) {
            const IDNamePtr entry = m_oMain->IDNames()->Item(position);
            if (!entry)
                throw vb::VbError(vb::ErrObjectNotSet);
            return ScheduledRunDue(*entry, now);
        };
        // A project whose database cannot be opened starts nothing: the walk goes on past it.
        while (lookupSchedule::NextDue(m_iSchedulerIndex, count, dueAt) > 0) {
            if (Scheduler() || ShuttingDown())
                break;
        }
    } catch (const std::exception& e) {
        // The scheduler never stays stuck on a failure of its own.
        m_bAutoLookingUp = false;
        LetAutoRunClaimGo();
        writeLog(QStringLiteral("tmrScheduler_Timer: ") + vb::describe(e));
    }
}

bool frmMain::ScheduledRunDue(const clsIDName& entry, vb::Date now) {
    // Nobody looks at the reads: problems are logged, not asked, and a folder another running copy
    // holds is not waited for, which would freeze the window at every tick.
    const QString heldKey = entry.ID().toUpper();
    bool heldBefore = m_heldProjectFolders.count(heldKey) > 0;
    const auto leftHeld = [&] {
        // Another running copy holds its folder (or the program is ending). Said once for as long
        // as it stays held.
        if (!heldBefore)
            writeLog(QStringLiteral("tmrScheduler_Timer: the project ") + entry.Name() +
                     QStringLiteral(" could not be read; it is looked at again at the next tick"));
        m_heldProjectFolders.insert(heldKey);
        return false;
    };
    // Another running copy may have run it since this one read it. Only the schedule is read, so
    // nothing the user is working on is replaced.
    std::optional<vb::Date> fileDate;
    const auto takeStoredDate = [&] {
        std::optional<vb::Date> stored;
        if (!m_oAutoProject->ReadStoredNextLookup(stored, !heldBefore))
            return false;
        fileDate = stored;
        if (stored && *stored > m_oAutoProject->NextLookup()) {
            m_oAutoProject->setNextLookup(*stored);
            if (m_oAutoProject == m_oProject)
                ShowAutoRunState();
        }
        return true;
    };
    if (m_oProject && sameText(entry.ID(), m_oProject->ID())) {
        m_oAutoProject = m_oProject;
        if (!takeStoredDate())
            return leftHeld();
    } else {
        auto project = std::make_shared<clsProject>();
        project->setID(entry.ID());
        const bool read = project->GetSettingsIfFree(!heldBefore);
        m_oAutoProject = project;
        if (!read)
            return leftHeld();
    }
    m_heldProjectFolders.erase(heldKey);
    heldBefore = false;
    if (!lookupSchedule::IsDue(*m_oAutoProject, now, &m_unstoredDates))
        return false;
    // The next date is stored only when a run completes: while another running copy runs the
    // project it is theirs, and a run of theirs that completed since the read counts. A claim this
    // copy kept since its own run, whose date is not stored yet, is this run's.
    const QString folder = m_oAutoProject->GetPath();
    const bool ownClaim = m_unstoredDates.HoldsClaim(folder);
    std::unique_ptr<filegroup::TaskLock> claim;
    if (!ownClaim)
        claim = m_oAutoProject->ClaimScheduledLookup();
    if (claim && claim->state() == filegroup::FolderLock::State::NotAFile) {
        // Run unclaimed, it could run in two copies at once: it waits. Said once while it stays.
        if (m_claimsInTheWay.insert(heldKey).second)
            writeLog(QStringLiteral("tmrScheduler_Timer: the project ") + entry.Name() +
                     QStringLiteral(" is not looked up: '") + claim->path() +
                     QStringLiteral("' is in the way of the file that keeps two running copies of the "
                                    "program from looking it up at once; remove it, and the project is "
                                    "looked up at a later tick"));
        return false;
    }
    m_claimsInTheWay.erase(heldKey);
    if (claim && !claim->had())
        return false;
    if (!takeStoredDate())
        return leftHeld();
    if (!lookupSchedule::IsDue(*m_oAutoProject, now, &m_unstoredDates))
        return false;
    if (ownClaim) {
        m_autoRunLock = m_unstoredDates.TakeClaim(folder, m_autoRunStartedFrom);
    } else {
        m_autoRunLock = std::move(claim);
        m_autoRunStartedFrom = fileDate.value_or(m_oAutoProject->NextLookup());
    }
    return true;
}

void frmMain::LetAutoRunClaimGo() {
    // A claim kept since a run whose next date is not stored yet stays kept when the run it was
    // taken for does not go ahead.
    m_unstoredDates.ReturnClaim(m_autoRunLock);
    m_autoRunLock.reset();
    ArmKeptDatesTimer();
}

void frmMain::ArmKeptDatesTimer() {
    // The scheduler's tick may be off: a claim kept for good would keep every other running copy
    // from running the project.
    if (!m_unstoredDates.KeepsClaims())
        tmrKeptDates->stop();
    else if (!tmrKeptDates->isActive())
        tmrKeptDates->start();
}

void frmMain::StoreKeptNextDates() {
    const std::vector<lookupSchedule::UnstoredDates::Stored> stored = m_unstoredDates.StoreKept();
    for (const auto& [project, next, savedMeanwhile] : stored) {
        writeLog(QStringLiteral("tmrScheduler_Timer: the schedule of the project '") + project->Name() +
                 (savedMeanwhile ? QStringLiteral("' saved meanwhile stands; its next look up is on ")
                                 : QStringLiteral("' is saved now; its next look up is on ")) +
                 vb::toQDate(next).toString(QStringLiteral("MM/dd/yyyy")));
        // The project on show may have been read while the file held the earlier date; a date
        // saved meanwhile is the one it goes by, earlier or not.
        if (sameDatabase(project, m_oProject) && (savedMeanwhile || m_oProject->NextLookup() < next))
            m_oProject->setNextLookup(next);
    }
    if (!stored.empty())
        ShowAutoRunState();
    ArmKeptDatesTimer();
}

bool frmMain::Scheduler() {
    // The unload releases the member when the program ends under the database's box below.
    const ProjectPtr autoProject = m_oAutoProject;
    try {
        if (!autoProject) {
            LetAutoRunClaimGo();
            return true;
        }
        m_bAutoLookingUp = true;
        ShowAutoRunState();
        m_oAutoResultProcessCol = std::make_shared<ResultProcessCollection>();
        m_oAutoRankingsCol = std::make_shared<RankingCollection>();
        const QString failureKey = m_oAutoProject->ID().toUpper();
        const auto failure = m_autoDatabaseFailures.find(failureKey);
        // A project retried on a database that still cannot be opened adds nothing to the log.
        const bool retry = failure != m_autoDatabaseFailures.end() && failure->second;
        const QString startLine = QStringLiteral("Scheduler...Auto Project name=") + m_oAutoProject->Name();
        if (!retry)
            writeLog(startLine);
        const bool onShow = m_oProject && sameText(m_oAutoProject->ID(), m_oProject->ID());
        bool readOnly = false;
        if (onShow && m_oVista && m_oVista->CanStore()) {
            m_oAutoVista = m_oVista;
        } else {
            // Also the project on show whose database could not be opened or written when it was:
            // opened afresh, so its run goes once the database can be. A retry, and the project on
            // show, whose box was shown then, make the database only when the template is there: the
            // missing-template box is shown once, not at every tick. A file that is there but damaged
            // is never replaced; its reason is logged once a spell.
            const bool mayCreate =
                (!retry && !onShow) ||
                paths::fileExists(paths::join(paths::programFolder(), QStringLiteral("Ranking.vdb")));
            auto vista = std::make_shared<clsVista>();
            bool opened = vista->InitializeDB(autoProject->GetPath(), !retry);
            if (!opened && vista->LastOpenState() == clsVista::DatabaseState::Missing && mayCreate &&
                autoProject->CreateDBFile())
                opened = vista->InitializeDB(autoProject->GetPath(), !retry);
            // One that cannot be written would take every query and store nothing.
            readOnly = opened && !vista->CanStore();
            if (!opened || readOnly)
                vista.reset();
            if (ShuttingDown())
                return true; // the missing-template box was open when the program ended
            m_oAutoVista = vista;
        }
        if (!m_oAutoVista) {
            // Nothing it found could be stored. The project keeps its date, so today's run is tried
            // again at the next tick; the log says so once a run.
            if (failure == m_autoDatabaseFailures.end())
                writeLog(
                    QStringLiteral("Scheduler_Error: the ranking database of ") + m_oAutoProject->Name() +
                    (readOnly ? QStringLiteral(" cannot be written") : QStringLiteral(" cannot be opened")) +
                    QStringLiteral("; its scheduled look up waits until it can be"));
            m_autoDatabaseFailures[failureKey] = true;
            m_bAutoLookingUp = false;
            LetAutoRunClaimGo();
            ShowAutoRunState();
            return false;
        }
        if (retry) {
            writeLog(startLine);
            failure->second = false;
        }
        for (const QString& engine : *m_oAutoProject->Engines())
            for (const KeywordPtr& keyword : *m_oAutoProject->Keywords())
                if (keyword && keyword->Optimize() != 0)
                    modLookUp::CreateLookupResultProcess(engine, keyword->Keyword(), *m_oAutoResultProcessCol,
                                                         m_oAutoRankingsCol, m_oAutoProject);
        if (m_oAutoLookup) {
            m_oAutoLookup->disconnect(this);
            m_oAutoLookup->CloseHTTPForm();
            m_oAutoLookup->deleteLater();
        }
        m_oAutoLookup = new clsLookUp(this);
        m_oAutoLookup->setObjectName(QStringLiteral("m_oAutoLookup"));
        m_oAutoLookup->setResultProcessCol(m_oAutoResultProcessCol);
        connect(m_oAutoLookup, &clsLookUp::Completed, this, &frmMain::m_oAutoLookup_Completed);
        m_oAutoLookup->Connect();
    } catch (const std::exception& e) {
        // A start that failed would otherwise hold the scheduler for the rest of the run.
        m_bAutoLookingUp = false;
        LetAutoRunClaimGo();
        writeLog(QStringLiteral("Scheduler_Error: ") + vb::describe(e));
    }
    return true;
}

void frmMain::m_oAutoLookup_Completed() {
    QStringList notices;
    try {
        if (!m_oAutoProject)
            throw vb::VbError(vb::ErrObjectNotSet);
        bool stored = false;
        try {
            stored = m_oAutoProject->SetNextLookupDate(vb::Today());
        } catch (const std::exception& e) {
            // The run's rankings are stored and mailed all the same.
            writeLog(QStringLiteral("frmMain_m_oAutoLookup_Completed error: ") + vb::describe(e));
        }
        // The project on show may be a copy read from disk while the run went on.
        if (m_oProject != m_oAutoProject && sameDatabase(m_oAutoProject, m_oProject)) {
            m_oProject->setLastLookup(m_oAutoProject->LastLookup());
            m_oProject->setNextLookup(m_oAutoProject->NextLookup());
        }
        // Not stored, the claim stays until a later tick stores the date: another running copy
        // that read the file would run the project again meanwhile.
        const QString folder = m_oAutoProject->GetPath();
        m_unstoredDates.Forget(folder);
        if (!stored)
            m_unstoredDates.KeepUntilStored(std::make_shared<clsProject>(*m_oAutoProject),
                                            m_autoRunStartedFrom, m_oAutoProject->NextLookup(),
                                            std::move(m_autoRunLock));
        if (m_unstoredDates.Record(m_oAutoProject->ID(), m_oAutoProject->NextLookup(), stored)) {
            notices << QStringLiteral("Schedule of '") + m_oAutoProject->Name() +
                           QStringLiteral("' not saved");
            writeLog(QStringLiteral("frmMain_m_oAutoLookup_Completed error: the schedule of the project '") +
                     m_oAutoProject->Name() + QStringLiteral("' cannot be saved; its next look up on ") +
                     vb::toQDate(m_oAutoProject->NextLookup()).toString(QStringLiteral("MM/dd/yyyy")) +
                     QStringLiteral(" holds only until the program ends"));
        }
        bool newTable = false;
        if (!m_oAutoRankingsCol || !m_oAutoVista ||
            !m_oAutoVista->SaveRankingData(m_oAutoRankingsCol, newTable)) {
            // Reports of a day that was not stored would be mailed as if it had been.
            writeLog(QStringLiteral("frmMain_m_oAutoLookup_Completed error: the rankings of ") +
                     m_oAutoProject->Name() + QStringLiteral(" were not stored; no report is mailed"));
            notices << QStringLiteral("Rankings of '") + m_oAutoProject->Name() +
                           QStringLiteral("' not saved");
        } else {
            if (newTable && sameDatabase(m_oAutoProject, m_oProject))
                InsertTodayIntoReportDates(false);
            // The project's chosen reports, built and mailed by the mail library; no window here.
            if (const auto& writeReport = windowHooks().WriteSchedulerReport)
                writeReport(m_oAutoProject, m_oAutoVista);
        }
    } catch (const std::exception& e) {
        writeLog(QStringLiteral("frmMain_m_oAutoLookup_Completed error: ") + vb::describe(e));
    }
    m_bAutoLookingUp = false;
    LetAutoRunClaimGo();
    ShowAutoRunState();
    if (!notices.isEmpty())
        setStatusText(4, notices.join(QStringLiteral("; ")));
}

void frmMain::ShowAutoRunState() {
    try {
        // The stored setting, which the preferences dialog writes when it saves.
        bool enabled = true;
        try {
            enabled = vb::CBool(RegistryAPI::GetRegistryString(RegistryRoot::CurrentUser, g_sRegPreference,
                                                               QStringLiteral("SchedlerEnable"),
                                                               QStringLiteral("True")));
        } catch (const vb::VbError&) {
            enabled = true;
        }
        if (!enabled) {
            setStatusText(4, QStringLiteral("Scheduler off"));
            return;
        }
        if (!m_oProject) {
            setStatusText(4, QStringLiteral("Scheduler On"));
            return;
        }
        if (!m_oProject->SchedulerEnable()) {
            setStatusText(4, QStringLiteral("Auto LookUp is off"));
        } else if (const vb::Date next = m_unstoredDates.NextLookup(*m_oProject);
                   std::floor(vb::Today()) < std::floor(next)) {
            setStatusText(4, QStringLiteral("Next LookUp: ") +
                                 vb::toQDate(next).toString(QStringLiteral("MM/dd/yyyy")));
        } else if (m_bAutoLookingUp && sameProject(m_oAutoProject, m_oProject)) {
            setStatusText(4, QStringLiteral("Scheduler LookUp is running..."));
        } else {
            setStatusText(4, QStringLiteral("Auto LookUp is in queue"));
        }
    } catch (const std::exception& e) {
        writeLog(QStringLiteral("frmMain_ShowAutoRunState error: ") + vb::describe(e) +
                 QStringLiteral(", NextLookup=") +
                 (m_oProject ? vb::toQDate(m_oProject->NextLookup()).toString(QStringLiteral("MM/dd/yyyy"))
                             : QString()));
    }
}

// ---------------------------------------------------------------------------------------------
// Last-result view
// ---------------------------------------------------------------------------------------------

QString frmMain::LastResultEngine() const {
    const QStringList engine = selectedEngine(lvwEngines);
    return engine.isEmpty() ? QString() : engine.first();
}

QString frmMain::LastResultKeyword() const {
    const GridTable& grid = grdKeywords->grid();
    if (grid.Rows() <= grid.FixedRows() || grid.SelectedRows() < 1)
        return QString();
    const int row = grid.SelectedRow(0);
    if (row < grid.FixedRows() || row >= grid.Rows())
        return QString();
    return grid.TextMatrix(row, kKeywordColumn);
}

void frmMain::PopulateLastResult() {
    lvwRanking->clear();
    m_aLastResultTitles.clear();
    try {
        const QString engine = LastResultEngine();
        const QString keyword = LastResultKeyword();
        if (keyword.isEmpty())
            return;
        lblEngineSelected->setText(engine);
        lblKeywordSelected->setText(keyword);
        if (engine.isEmpty()) {
            writeLog(QStringLiteral("Invalid Engine selection - engine name is empty."));
            return;
        }
        const QString path = resultFiles::resultListPath(g_sWorkingFolder, engine, keyword);
        if (!QFile::exists(path))
            return;
        const std::optional<QByteArray> bytes = fileio::readFile(path);
        if (!bytes) {
            writeLog(QStringLiteral("Error occured while loading ranking results."));
            return;
        }
        int number = 0;
        for (QByteArray line : bytes->split('\n')) {
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            if (line.isEmpty())
                break;
            const QList<QByteArray> fields = splitFields(line);
            if (fields.size() != 3)
                continue;
            ++number;
            auto* item = new QTreeWidgetItem(lvwRanking);
            item->setText(0, QString::number(number));
            item->setData(0, modCommon::ItemKeyRole, QStringLiteral("Key%1").arg(number));
            item->setText(1, QString::fromUtf8(fields[1]));
            item->setText(2, QString::fromUtf8(fields[0]));
            m_aLastResultTitles.push_back(fields[1]);
        }
        if (lvwRanking->topLevelItemCount() > 0)
            HightLightResultURL();
    } catch (const std::exception&) {
        writeLog(QStringLiteral("Error occured while loading ranking results."));
    }
}

void frmMain::HightLightResultURL() {
    try {
        if (!m_oProject || m_oProject->URLs()->isEmpty())
            return;
        const QTreeWidgetItem* selectedSite = lvwURLs->currentItem();
        const QString selectedUrl = selectedSite ? selectedSite->text(0).trimmed() : QString();
        const QColor windowText = palette().color(QPalette::WindowText);
        for (int i = 0; i < lvwRanking->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = lvwRanking->topLevelItem(i);
            const QString url = item->text(2).trimmed();
            QColor color = windowText;
            for (int column = 0; column < 3; ++column)
                item->setForeground(column, color);
            if (!selectedUrl.isEmpty() && modLookUp::CompareURL(url, selectedUrl))
                item->setSelected(true);
            if (url.isEmpty())
                continue;
            for (const URLPtr& site : *m_oProject->URLs()) {
                if (site && modLookUp::CompareURL(url, site->URL().trimmed()))
                    color = site->IsCompetitor() != 0 ? QColor(255, 0, 0) : QColor(0, 128, 0);
            }
            for (int column = 0; column < 3; ++column)
                item->setForeground(column, color);
        }
    } catch (const std::exception& e) {
        writeLog(QStringLiteral("HightLightResultURL: ") + vb::describe(e));
    }
}

void frmMain::SelectResultURL() {
    const QTreeWidgetItem* selectedSite = lvwURLs->currentItem();
    if (!selectedSite)
        return;
    const QString selectedUrl = selectedSite->text(0).trimmed();
    for (int i = 0; i < lvwRanking->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvwRanking->topLevelItem(i);
        if (modLookUp::CompareURL(item->text(2).trimmed(), selectedUrl)) {
            lvwRanking->setCurrentItem(item);
            lvwRanking->scrollToItem(item);
            return;
        }
    }
}

void frmMain::lvwRanking_DblClick() {
    for (const QTreeWidgetItem* item : lvwRanking->selectedItems()) {
        QString url = item->text(2).trimmed();
        // Result lists may keep an address without its scheme; a result page may hold any scheme,
        // and only web addresses are opened.
        if (QUrl(url).scheme().isEmpty())
            url.prepend(QStringLiteral("http://"));
        const QString scheme = QUrl(url).scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            ui().OpenUrl(url);
    }
}

void frmMain::mnuShowResultFileItem_Click(int index) {
    if (index != 1)
        return;
    const QString engine = LastResultEngine();
    const QString keyword = LastResultKeyword();
    if (engine.isEmpty() || keyword.isEmpty())
        return;
    const QString path = resultFiles::resultListPath(g_sWorkingFolder, engine, keyword);
    const std::optional<QByteArray> bytes = QFile::exists(path) ? fileio::readFile(path) : std::nullopt;
    if (!bytes)
        return;
    // The desktop has no handler for the list's ".dat" files, so the program shows the text itself.
    auto* viewer = new QDialog(this);
    viewer->setObjectName(QStringLiteral("frmResultFile"));
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowTitle(QFileInfo(path).fileName());
    auto* text = new QPlainTextEdit(viewer);
    text->setObjectName(QStringLiteral("txtResultFile"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setPlainText(fileio::decodeOutsideText(*bytes));
    auto* layout = new QVBoxLayout(viewer);
    layout->addWidget(text);
    viewer->resize(700, 420);
    viewer->show();
}

void frmMain::mnuEncodingItems_Click(int index) {
    if (index < 1 || index > 18)
        return;
    // The titles are read again from their bytes in the chosen character set.
    const clsCodePage codePage;
    for (int i = 0; i < lvwRanking->topLevelItemCount() && i < static_cast<int>(m_aLastResultTitles.size());
         ++i)
        lvwRanking->topLevelItem(i)->setText(
            1, codePage.AToW(m_aLastResultTitles[i], kEncodings[index].codePage));
}
