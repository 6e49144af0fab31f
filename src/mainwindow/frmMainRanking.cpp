// The main window's ranking view: the view, date, compare, filter and group-by lists, the grid's
// fill and grouping, and keeping the grid, the left-hand lists and the tabs in step.
#include "core/modCommon.h"
#include "corewindows/modCommonUi.h"
#include "mainwindow/RankingGridFill.h"
#include "mainwindow/frmMain.h"
#include "platform/grid/GridTable.h"
#include "platform/grid/GridTableModel.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbDate.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"
#include "platform/widgets/GridTableView.h"
#include "projects/clsVista.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <optional>

namespace {
// Ranking results are keyed by the day's short date text; the lists keep the day itself.
constexpr int DateRole = Qt::UserRole;

void logError(const QString& tag, const std::exception& e) {
    modCommon::WriteLog(tag + vb::describe(e));
}

// The day kept with the list's selected entry.
std::optional<vb::Date> selectedDate(const QComboBox* list) {
    // No selection, or an entry that holds no day, gives no date, so callers skip that day's
    // update rather than read a day that was never stored.
    if (!list || list->currentIndex() < 0)
        return std::nullopt;
    const QVariant day = list->itemData(list->currentIndex(), DateRole);
    if (!day.isValid())
        return std::nullopt;
    return day.toDouble();
}

// Throwing when the list holds no selection lets CreateView show an empty view and smtMain_Click
// rebuild one; callers that cannot go on catch it and log it.
QString selectedItemText(const QTreeWidget* list) {
    if (!list)
        throw vb::VbError(vb::ErrObjectNotSet);
    const QList<QTreeWidgetItem*> items = list->selectedItems();
    if (items.isEmpty())
        throw vb::VbError(vb::ErrObjectNotSet);
    // Column 0 holds the engine's name or the URL; the engine list's second column is its market
    // and is never read here.
    return items.first()->text(0);
}
} // namespace

// QComboBox::activated comes only from the user's choice, so the Populate methods that set an
// entry themselves call the click handler directly.
void frmMain::ConnectRankingControls() {
    connect(cboView, &QComboBox::activated, this, [this] { cboView_Click(); });
    connect(cboReportDate, &QComboBox::activated, this, [this] { cboReportDate_Click(); });
    connect(cboCompare, &QComboBox::activated, this, [this] { cboCompare_Click(); });
    connect(cboFilter, &QComboBox::activated, this, [this] { cboFilter_Click(); });
    connect(cboGroupBy, &QComboBox::activated, this, [this] { cboGroupBy_Click(); });
    connect(&grdReport->grid(), &GridTable::AfterRowColChange, this, &frmMain::grdReport_AfterRowColChange);
    connect(lvwEngines, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { lvwEngines_ItemClick(item); });
    connect(lvwURLs, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { lvwURLs_ItemClick(item); });
    // currentChanged also comes when the tab is changed from code; smtMain_Click ignores it while
    // m_bLoading is set.
    connect(smtMain, &QTabWidget::currentChanged, this, [this](int index) { smtMain_Click(index); });
    connect(&grdKeywords->grid(), &GridTable::AfterRowColChange, this,
            &frmMain::grdKeywords_AfterRowColChange);
    RankingGridFill::SetupReportGrid(grdReport->grid());
    // Eleven columns of two-word captions: on two lines they fit the tab at the first-start size.
    grdReport->gridModel().setCaptionsOnTwoLines(true);
    // PopulateReport, GroupReport and UpdateReport all go through this filler, so this must run
    // before any of them.
    m_reportFill = new RankingGridFill::ReportGridFiller(grdReport->grid(), this);
}

// ---- lists of the tab ----

void frmMain::PopulateView() {
    const QSignalBlocker blocker(cboView);
    cboView->clear();
    cboView->addItems(RankingGridFill::ViewItems());
    cboView->setCurrentIndex(0);
    cboView_Click(); // selecting entry 0 raises the click: the group-by list follows
}

// No click follows: the filter is read by rankingInputs when the grid is next filled.
void frmMain::PopulateFilter() {
    const QSignalBlocker blocker(cboFilter);
    cboFilter->clear();
    cboFilter->addItems(RankingGridFill::FilterItems());
    cboFilter->setCurrentIndex(0);
}

void frmMain::PopulateGroup() {
    // While set, cboGroupBy_Click returns at once, so refilling the list never regroups the grid.
    m_bFillingGroupBy = true;
    try {
        const QSignalBlocker blocker(cboGroupBy);
        cboGroupBy->clear();
        // The entries depend on the view, so each change of view must refill this list;
        // cboView_Click does so before building the view.
        cboGroupBy->addItems(RankingGridFill::GroupItems(cboView->currentIndex()));
        cboGroupBy->setCurrentIndex(0);
    } catch (const std::exception& e) {
        logError(QStringLiteral("frmMain_PopulateGroup_Error: "), e);
    }
    m_bFillingGroupBy = false;
}

void frmMain::PopulateReportDate() {
    // While set, cboReportDate_Click only picks the first compare entry and builds no view; the
    // caller (OpenProject through RefreshProjectView) builds it afterwards.
    m_bFillingDates = true;
    try {
        // A project whose database could not be opened has the dates of an empty one: today only.
        const DateCollection dates = m_oVista ? m_oVista->GetALLDate() : DateCollection();
        {
            const QSignalBlocker b1(cboReportDate), b2(cboDateScore);
            cboReportDate->clear();
            cboDateScore->clear();
            // Both lists get the same entries in the same order: the short date as text and the
            // day itself as item data under DateRole.
            auto add = [this](vb::Date day) {
                cboReportDate->addItem(vb::ShortDate(day), day);
                cboDateScore->addItem(vb::ShortDate(day), day);
            };
            if (dates.isEmpty()) {
                add(vb::Today());
            } else {
                for (const vb::Date& day : dates)
                    add(day);
            }
            cboReportDate->setCurrentIndex(0);
            cboDateScore->setCurrentIndex(0);
        }
        // The collection is 1-based: with three days, Item(1) sets the To pickers and Item(3) the
        // From pickers, so the first day counts as the newest.
        const QDate newest = vb::toQDate(dates.isEmpty() ? vb::Today() : dates.Item(1));
        const QDate oldest = vb::toQDate(dates.isEmpty() ? vb::Today() : dates.Item(dates.Count()));
        for (QDateEdit* picker : {dtpTo, dtpScoreTo})
            if (picker)
                picker->setDate(newest);
        for (QDateEdit* picker : {dtpFrom, dtpScoreFrom})
            if (picker)
                picker->setDate(oldest);
        cboReportDate_Click(); // selecting entry 0 raises the click: the compare list follows
    } catch (const std::exception& e) {
        logError(QStringLiteral("PopulateReportDate: "), e);
    }
    m_bFillingDates = false;
}

void frmMain::cboReportDate_Click() {
    m_bFillingCompare = true;
    try {
        // Taken before the list is cleared, so a compare choice survives a change of report day
        // when that day is still offered.
        const QString remembered = cboCompare->currentIndex() >= 0 ? cboCompare->currentText() : QString();
        const QSignalBlocker blocker(cboCompare);
        cboCompare->clear();
        // The compare list holds every report day but the selected one, so a day is never compared
        // with itself. With days A, B, C, report A and compare B, choosing report B gives A, C; B
        // is gone, so index 0 (A) is chosen.
        for (int i = 0; i < cboReportDate->count(); ++i)
            if (i != cboReportDate->currentIndex())
                cboCompare->addItem(cboReportDate->itemText(i), cboReportDate->itemData(i, DateRole));
        if (m_bFillingDates) {
            if (cboCompare->count() > 0)
                cboCompare->setCurrentIndex(0);
        } else {
            int index = -1;
            for (int i = 0; i < cboCompare->count() && index < 0; ++i)
                if (vb::EqualsNoCase(cboCompare->itemText(i), remembered))
                    index = i;
            if (index < 0 && cboCompare->count() > 0)
                index = 0;
            cboCompare->setCurrentIndex(index);
            // Events run here; the program may have ended, so the view is only built if it has
            // not.
            ui().Yield();
            if (!ShuttingDown())
                CreateView();
        }
    } catch (const std::exception& e) {
        logError(QStringLiteral("cboReportDate_Click_Error: "), e);
    }
    m_bFillingCompare = false;
}

void frmMain::cboCompare_Click() {
    // Set by cboReportDate_Click while it rebuilds this list.
    if (m_bFillingCompare)
        return;
    // Only the compare day is read into the rows; the report day's values are already there from
    // CreateView.
    if (const auto date = selectedDate(cboCompare))
        UpdateReport(*date);
    PopulateReport();
}

void frmMain::cboView_Click() {
    PopulateGroup();
    if (!m_bLoading)
        CreateView();
}

void frmMain::cboFilter_Click() {
    if (!m_bLoading)
        PopulateReport();
}

void frmMain::cboGroupBy_Click() {
    if (m_bFillingGroupBy)
        return;
    GroupReport();
}

// ---- building the view ----

QString frmMain::ViewFixedValue(int view, bool& valid) const {
    // An empty keyword selection is reported through valid; an empty URL or engine list throws
    // from selectedItemText. Every view other than keyword or URL reads the engine list.
    valid = true;
    switch (view) {
    case RankingGridFill::ViewByKeyword:
        return SelectedKeyword(valid);
    case RankingGridFill::ViewByURL:
        return selectedItemText(lvwURLs);
    default:
        return selectedItemText(lvwEngines);
    }
}

// Days go over as short date text, the key of the ranking results; a list with no day selected
// leaves that date empty.
RankingGridFill::Inputs frmMain::rankingInputs() const {
    RankingGridFill::Inputs inputs;
    inputs.project = m_oProject.get();
    inputs.view = cboView->currentIndex();
    inputs.filter = cboFilter->currentIndex();
    if (const auto day = selectedDate(cboReportDate))
        inputs.reportDate = vb::ShortDate(*day);
    if (const auto day = selectedDate(cboCompare))
        inputs.compareDate = vb::ShortDate(*day);
    inputs.groupBy = cboGroupBy->currentText();
    return inputs;
}

void frmMain::CreateView() {
    try {
        // Replaced first, so any return or failure below leaves an empty collection, never the
        // previous view's rows.
        m_colReport = std::make_shared<RankingCollection>();
        if (!m_oProject) {
            // No project open: an empty view without a title.
            if (!lblView->text().isEmpty()) {
                lblView->clear();
                applyLayout();
            }
            PopulateReport();
            m_bRefreshView = false;
            return;
        }
        const int view = cboView->currentIndex();
        bool valid = true;
        QString fixedValue;
        try {
            fixedValue = ViewFixedValue(view, valid);
        } catch (...) {
            // Nothing selected: an empty view, never the rows of an earlier choice.
            PopulateReport();
            // Rethrown so the outer catch logs it; m_bRefreshView then stays set, and
            // smtMain_Click rebuilds the view when the tab is shown again.
            throw;
        }
        // With no keyword row selected in the keyword view, the collection stays empty and the old
        // title stays.
        if (valid) {
            const QString title = RankingGridFill::ViewTitle(view, fixedValue);
            if (title != lblView->text()) {
                lblView->setText(title);
                // A longer title may need a row of its own above the grid.
                applyLayout();
            }
            m_colReport = InitializeReportCol(view, fixedValue);
        }
        // Both the report day and the compare day are read into the same rows, each only when its
        // list has a day selected.
        if (const auto day = selectedDate(cboReportDate))
            UpdateReport(*day);
        if (const auto day = selectedDate(cboCompare))
            UpdateReport(*day);
        PopulateReport();
        m_bRefreshView = false;
    } catch (const std::exception& e) {
        logError(QStringLiteral("frmMain_CreateView_Error: "), e);
    }
}

// A failure gives an empty collection, so callers always get a non-null one.
RankingCollectionPtr frmMain::InitializeReportCol(int viewType, const QString& fixedValue) {
    try {
        return RankingGridFill::InitializeReportCol(m_oProject.get(), viewType, fixedValue);
    } catch (const std::exception& e) {
        logError(QStringLiteral("frmMain_InitializeReportCol_Error: "), e);
        return std::make_shared<RankingCollection>();
    }
}

void frmMain::UpdateReport(vb::Date date) {
    try {
        // Without a database no day has rankings: the rows keep their empty cells.
        if (!m_colReport || m_colReport->isEmpty() || !m_oVista)
            return;
        // The fixed value is read again from the lists; an empty engine or URL selection throws
        // and is logged, and the rows keep their empty cells.
        bool valid = true;
        const int view = cboView->currentIndex();
        const QString fixedValue = ViewFixedValue(view, valid);
        if (!valid)
            return;
        m_reportFill->StopReading(m_colReport.get()); // the row set changes under a fill that reads it
        RankingGridFill::UpdateReport(m_oVista.get(), m_colReport, view, fixedValue, date);
    } catch (const std::exception& e) {
        logError(QStringLiteral("frmMain_UpdateReport_Error: "), e);
    }
}

void frmMain::PopulateReport() {
    // The filler calls back once the grid is shown; only a grouped grid then selects the row that
    // matches the lists.
    m_reportFill->Populate(rankingInputs(), m_colReport, [this](bool grouped) { ReportGridShown(grouped); });
}

void frmMain::GroupReport() {
    m_reportFill->Group(rankingInputs(), [this](bool grouped) { ReportGridShown(grouped); });
}

void frmMain::ReportGridShown(bool grouped) {
    if (!grouped)
        return;
    // Queued, so it runs after grdReport_AfterRowColChange has cleared its flag; the grouping is
    // asked again then, because it may have changed meanwhile.
    if (m_bGridRowChanging) {
        // Shown while the lists move to a row the user chose: the grid follows once they are there.
        QMetaObject::invokeMethod(
            this, [this] { ReportGridShown(m_reportFill->ShowsGrouping()); }, Qt::QueuedConnection);
        return;
    }
    SelectReportGridRow();
}

// ---- grid, lists and tabs in step ----

QString frmMain::SelectedKeyword(bool& valid) const {
    valid = false;
    const GridTable& grid = grdKeywords->grid();
    // A row outside the data rows, such as none selected, leaves valid false and the text empty.
    const int row = grid.SelectedRow(0);
    if (row < grid.FixedRows() || row >= grid.Rows())
        return QString();
    valid = true;
    return grid.TextMatrix(row, 0);
}

void frmMain::SelectReportGridRow() {
    // Moving the lists to a clicked grid row must not move the grid back to the lists' old choice.
    if (m_bGridRowChanging)
        return;
    if (grdReport->grid().Rows() <= grdReport->grid().FixedRows())
        return; // no row to select: the lists are not read
    // While set, grdReport_AfterRowColChange ignores the row moves made here, so the grid and the
    // lists never drive each other in a loop.
    m_bSelectingGridRow = true;
    try {
        // With no engine or URL selected this throws: the error is logged and no row is selected.
        const QString engine = selectedItemText(lvwEngines);
        bool valid = false;
        const QString keyword = SelectedKeyword(valid);
        const QString url = selectedItemText(lvwURLs);
        RankingGridFill::SelectReportGridRow(grdReport->grid(), cboView->currentIndex(),
                                             cboGroupBy->currentText(), engine, valid ? keyword : QString(),
                                             url);
        grdReport->sync();
        ui().Yield();
    } catch (const std::exception& e) {
        logError(QStringLiteral("frmMain_SelectReportGridRow_error: "), e);
    }
    m_bSelectingGridRow = false;
}

void frmMain::grdReport_AfterRowColChange(int oldRow, int oldCol, int newRow, int newCol) {
    const GridTable& grid = grdReport->grid();
    // Only a real move to a data row counts; moves caused by SelectReportGridRow are ignored.
    if (grid.Rows() <= grid.FixedRows() || newRow == oldRow || newRow < grid.FixedRows() ||
        m_bSelectingGridRow)
        return;
    m_bGridRowChanging = true;
    try {
        // The grid row gives two values: its group heading and its own cell. In the engine view
        // grouped by URL, for example, the group is a URL and the row a keyword.
        const RankingGridFill::RowValues values = RankingGridFill::GroupAndRowValue(grid, newRow);
        const bool byURL = vb::EqualsNoCase(cboGroupBy->currentText(), QStringLiteral("URL"));
        const bool byKeyword = vb::EqualsNoCase(cboGroupBy->currentText(), QStringLiteral("Keyword"));
        // itemClicked comes only from the mouse, so the handler is called directly; it keeps
        // m_sSelectedEngineKey and the views in step with the new selection.
        auto selectEngine = [this](const QString& engine) {
            modCommon::SelectListItem(lvwEngines, engine);
            const QList<QTreeWidgetItem*> items = lvwEngines->selectedItems();
            if (!items.isEmpty())
                lvwEngines_ItemClick(items.first());
        };
        // In each view the fixed list stays as it is; the other two lists take the group and the
        // row value, by the group-by choice.
        switch (cboView->currentIndex()) {
        case RankingGridFill::ViewByEngine:
            if (byURL) {
                modCommon::SelectListItem(lvwURLs, values.group);
                SelectKeywordRow(values.row);
            } else {
                SelectKeywordRow(values.group);
                modCommon::SelectListItem(lvwURLs, values.row);
            }
            break;
        case RankingGridFill::ViewByKeyword:
            if (byURL) {
                modCommon::SelectListItem(lvwURLs, values.group);
                selectEngine(values.row);
            } else {
                selectEngine(values.group);
                modCommon::SelectListItem(lvwURLs, values.row);
            }
            break;
        default:
            if (byKeyword) {
                SelectKeywordRow(values.group);
                selectEngine(values.row);
            } else {
                selectEngine(values.group);
                SelectKeywordRow(values.row);
            }
            break;
        }
    } catch (const std::exception& e) {
        logError(QStringLiteral("frmMain_grdReport_AfterRowColChange_Error: "), e);
    }
    m_bGridRowChanging = false;
}

void frmMain::SelectKeywordRow(const QString& keyword) {
    GridTable& grid = grdKeywords->grid();
    // The first row matching without regard to case is chosen; with no match the grid is left as
    // it was.
    for (int row = grid.FixedRows(); row < grid.Rows(); ++row) {
        if (vb::EqualsNoCase(grid.TextMatrix(row, 0), keyword)) {
            grid.setRow(row);
            // The match is shown three rows below the top where it can be: row 10 gives top row 7,
            // row 2 gives 0.
            grid.setTopRow(std::max(row - 3, 0));
            ui().Yield();
            return;
        }
    }
}

void frmMain::grdKeywords_AfterRowColChange(int oldRow, int oldCol, int newRow, int newCol) {
    // Column moves within the same row change nothing the views read.
    if (newRow == oldRow)
        return;
    try {
        KeywordRowChanged();
    } catch (const std::exception& e) {
        logError(QStringLiteral("grdKeywords_AfterRowColChange:  "), e);
    }
}

void frmMain::KeywordRowChanged() {
    switch (smtMain->currentIndex()) {
    case 0:
        // In the keyword view the keyword is the view's fixed value, so the view is rebuilt; other
        // views only move the grid to the matching row.
        if (cboView->currentIndex() == RankingGridFill::ViewByKeyword)
            CreateView();
        else
            SelectReportGridRow();
        PopulateLastResult();
        break;
    case 1:
        CreateChart();
        break;
    default:
        break;
    }
}

void frmMain::lvwEngines_ItemClick(QTreeWidgetItem* item) {
    try {
        if (!item)
            return;
        const QString key = item->data(0, modCommon::ItemKeyRole).toString();
        // The same engine again, say from selectEngine after a grid click, rebuilds nothing; the
        // comparison ignores letter case.
        if (vb::EqualsNoCase(key, m_sSelectedEngineKey))
            return;
        m_sSelectedEngineKey = key;
        switch (smtMain->currentIndex()) {
        case 0:
            if (cboView->currentIndex() == RankingGridFill::ViewByEngine)
                CreateView();
            else
                SelectReportGridRow();
            PopulateLastResult();
            break;
        case 1:
            CreateChart();
            break;
        case 2:
            // The score tab only redraws when its second page is on show.
            if (sstScore && sstScore->currentIndex() == 1)
                CreateScoreChart();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        logError(QStringLiteral("frmMain_lvwEngines_ItemClick_Error: "), e);
    }
}

void frmMain::lvwURLs_ItemClick(QTreeWidgetItem* item) {
    try {
        if (!item)
            return;
        const QString key = item->data(0, modCommon::ItemKeyRole).toString();
        if (vb::EqualsNoCase(key, m_sSelectedURLKey))
            return;
        m_sSelectedURLKey = key;
        switch (smtMain->currentIndex()) {
        case 0:
            if (cboView->currentIndex() == RankingGridFill::ViewByURL)
                CreateView();
            else
                SelectReportGridRow();
            // The last-result list marks the selected site, on the tab that shows it.
            SelectResultURL();
            break;
        case 1:
            CreateChart();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        logError(QStringLiteral("lvwURLs_ItemClick_Error: "), e);
    }
}

void frmMain::smtMain_Click(int index) {
    // Tab changes made while the window loads build nothing.
    if (m_bLoading)
        return;
    switch (index) {
    case 0: {
        const int view = cboView->currentIndex();
        bool valid = true;
        QString fixedValue;
        try {
            fixedValue = ViewFixedValue(view, valid);
        } catch (const std::exception&) {
            valid = view != RankingGridFill::ViewByKeyword; // no engine or URL: rebuild (an empty view)
        }
        if (valid) {
            const QString title = RankingGridFill::ViewTitle(view, fixedValue);
            // Rebuilt when the title shows another choice or a rebuild is pending (set by
            // RefreshProjectView or left by a failed CreateView); otherwise only the grid row
            // follows the lists.
            if (!vb::EqualsNoCase(title, lblView->text()) || m_bRefreshView)
                CreateView();
            else
                SelectReportGridRow();
        }
        PopulateLastResult();
        break;
    }
    case 1:
        CreateChart();
        break;
    case 2:
        CreateScoreChart();
        break;
    default:
        break;
    }
}
