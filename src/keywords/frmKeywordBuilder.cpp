/*
 * The keyword builder dialog, with a basic tab and an advanced tab. The basic tab keeps the work
 * folder's search terms and, per engine label and term, a file of relevant keywords
 * (m_colKeywords). Its Get runs a MetaKeywordSearch whose signals drive the progress bar, status
 * and list, and AddToList moves selected keywords into the project's keyword list. The advanced
 * tab turns the seed text and ticked languages and countries into a request for one
 * clsKeywordBuilder per Get and lists its rows. m_bBusy covers both tabs and UpdateUI derives the
 * controls' states from it, while m_bLoading keeps combo handlers from reloading during Prepare.
 */
#include "keywords/frmKeywordBuilder.h"

#include "ui_frmKeywordBuilder.h"

#include "core/clsPreference.h"
#include "core/clsRegister.h"
#include "core/modCommon.h"
#include "core/modFileIO.h"
#include "core/modGlobals.h"
#include "core/modWinApi.h"
#include "corewindows/modCommonUi.h"
#include "keywords/KeywordBuilderFiles.h"
#include "keywords/KeywordGathering.h"
#include "keywords/clsKeywordBuilder.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"
#include "projects/MainWindowHost.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <vector>

namespace {

const QString kTitle = QStringLiteral("Keyword Builder");
const QString kNoBuilderEngines =
    QStringLiteral("The engine data file lists no keyword-builder engines, so no language can be chosen.");
const QString kResearchTitle = QStringLiteral("Keyword Research");
const QString kSearchFailed = QStringLiteral("Failed to retrieving relevant keyword from the search engine.");
constexpr int kTwipsPerPixel = 15;
// 335 / 15 in integer arithmetic, so 22 pixels are left free beside the list's columns.
constexpr int kListMargin = 335 / kTwipsPerPixel;

// The item data role under which row and column keys are kept, shared with the rest of the
// program.
int keyRole() {
    return modCommon::ItemKeyRole;
}

// Rows and columns are both cleared. The header item carries each column's key under keyRole, and
// only as many keys are set as are given.
void setColumns(QTreeWidget* list, const QStringList& keys, const QStringList& headers) {
    list->clear();
    list->setColumnCount(static_cast<int>(headers.size()));
    auto* header = new QTreeWidgetItem(headers);
    for (int i = 0; i < keys.size(); ++i)
        header->setData(i, keyRole(), keys[i]);
    list->setHeaderItem(header);
}

// Rows from the first: selected ones removed; the row that moved into the last removed place (or
// the first) selected afterwards. Calls `removed` with each removed item's text.
template <typename Removed> void removeSelectedRows(QTreeWidget* list, Removed removed) {
    // position is not advanced after a removal because the next row moves into it. Example: in A B
    // C D with B and C selected, both are taken at position 1 and D, now at 1, is selected. With C
    // and D selected, position 2 is past the end, so A is selected.
    int position = 0, lastRemoved = -1;
    while (position < list->topLevelItemCount()) {
        QTreeWidgetItem* item = list->topLevelItem(position);
        if (!item->isSelected()) {
            ++position;
            continue;
        }
        removed(item->text(0));
        delete list->takeTopLevelItem(position);
        lastRemoved = position;
    }
    if (lastRemoved < 0 || list->topLevelItemCount() == 0)
        return;
    list->clearSelection();
    QTreeWidgetItem* next = list->topLevelItem(lastRemoved < list->topLevelItemCount() ? lastRemoved : 0);
    list->setCurrentItem(next);
    next->setSelected(true);
}

// Makes row 0 current and the only selection, so Delete and AddToList act on something; an empty
// list is left alone.
void selectFirst(QTreeWidget* list) {
    if (list->topLevelItemCount() == 0)
        return;
    list->clearSelection();
    list->setCurrentItem(list->topLevelItem(0));
    list->topLevelItem(0)->setSelected(true);
}

// Names of the checked rows, in list order.
QStringList tickedRows(const QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            names.append(list->item(i)->text());
    return names;
}

// Every row is checkable and starts unticked. Only the row named `ticked` is ticked and scrolled
// to; with repeated names the last one wins, and with no match nothing is ticked.
void fillTickList(QListWidget* list, const QStringList& names, const QString& ticked) {
    list->clear();
    QListWidgetItem* last = nullptr;
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        if (name == ticked)
            last = item;
    }
    if (last) {
        last->setCheckState(Qt::Checked);
        list->scrollToItem(last);
    }
}

} // namespace

// Builds the toolbar, delete menu, status panels and search object, and wires the controls. It
// then fills the headers, engine labels and filter. No project is loaded here; Prepare does that.
frmKeywordBuilder::frmKeywordBuilder(QWidget* parent) : QDialog(parent), m_ui(new Ui::frmKeywordBuilder) {
    m_ui->setupUi(this);
    m_ui->picTitle->setBackgroundRole(QPalette::Base);

    // Toolbar of the basic tab.
    m_toolbar = new QToolBar(m_ui->toolbarHost);
    m_toolbar->setObjectName(QStringLiteral("RussOffice2003Toolbar1"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_ui->layoutToolbar->addWidget(m_toolbar);
    struct ButtonSpec {
        const char* caption;
        const char* icon;
        QStyle::StandardPixmap fallback;
        const char* tip;
    };
    const ButtonSpec specs[] = {
        {"Get", "edit-find", QStyle::SP_ArrowDown, "Get keyword list from the search engine"},
        {"Stop", "process-stop", QStyle::SP_BrowserStop, ""},
        {"Delete", "edit-delete", QStyle::SP_TrashIcon, ""},
        {"AddToList", "list-add", QStyle::SP_DialogApplyButton,
         "Add selected keywords to your keyword list(under your web site project)"},
        {"Close", "window-close", QStyle::SP_DialogCloseButton, ""}};
    // Buttons are numbered 1 to 5 in spec order (Get, Stop, Delete, AddToList, Close).
    // m_toolButtons is therefore 1-based, and the number is the case that onToolBarButton switches
    // on.
    for (int i = 1; i <= 5; ++i) {
        const ButtonSpec& spec = specs[i - 1];
        auto* button = new QToolButton(m_toolbar);
        button->setObjectName(QStringLiteral("ToolBarButton%1").arg(i));
        button->setText(QString::fromLatin1(spec.caption));
        button->setToolTip(QString::fromLatin1(spec.tip));
        button->setIcon(
            QIcon::fromTheme(QString::fromLatin1(spec.icon), style()->standardIcon(spec.fallback)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_toolbar->addWidget(button);
        m_toolButtons[i] = button;
        connect(button, &QToolButton::clicked, this, [this, i] { onToolBarButton(i); });
    }
    m_mnuDelete = new QMenu(QStringLiteral("Delete"), this);
    m_mnuDelete->setObjectName(QStringLiteral("mnuDelete"));
    // The term may have been typed or chosen since the last refresh.
    connect(m_mnuDelete, &QMenu::aboutToShow, this, [this] {
        m_mnuDeleteItem[1]->setEnabled(!m_bBusy && termSelected());
        m_mnuDeleteItem[2]->setEnabled(!m_bBusy && m_ui->lvwKeywords->topLevelItemCount() > 0);
    });
    const char* deleteItems[] = {"Delete Search term", "Delete Relevant Keyword"};
    // m_mnuDeleteItem is 1-based too: 1 deletes the search term, 2 the selected relevant keywords.
    for (int i = 1; i <= 2; ++i) {
        QAction* action = m_mnuDelete->addAction(QString::fromLatin1(deleteItems[i - 1]));
        action->setObjectName(QStringLiteral("mnuDeleteItem%1").arg(i));
        m_mnuDeleteItem[i] = action;
        connect(action, &QAction::triggered, this, [this, i] {
            if (i == 1)
                DeleteSearchTerm();
            else
                DeletedRelevantKW();
        });
    }

    // Two status panels.
    for (int i = 0; i < 2; ++i) {
        // Panel 1 stretches and shows setStatus's text; panel 2 is a permanent panel at the right
        // end.
        m_statusPanels[i] = new QLabel(m_ui->stbStatus);
        m_statusPanels[i]->setObjectName(QStringLiteral("stbStatusPanel%1").arg(i + 1));
        m_statusPanels[i]->setTextFormat(Qt::PlainText);
        modCommon::KeepStatusTextInside(m_statusPanels[i]);
        if (i == 0)
            m_ui->stbStatus->addWidget(m_statusPanels[i], 1);
        else
            m_ui->stbStatus->addPermanentWidget(m_statusPanels[i]);
    }

    // The same three connections are made again in abortSearches when it replaces this object.
    m_search = new MetaKeywordSearch(this);
    connect(m_search, &MetaKeywordSearch::SearchPageReceived, this, &frmKeywordBuilder::onSearchPageReceived);
    connect(m_search, &MetaKeywordSearch::Progress, this, &frmKeywordBuilder::onSearchProgress);
    connect(m_search, &MetaKeywordSearch::Ended, this, &frmKeywordBuilder::onSearchEnded);

    // Any edit marks the term changed. The typed term's rows are loaded when editing finishes or
    // before a toolbar button acts.
    connect(m_ui->cboKeyword, &QComboBox::editTextChanged, this, [this] { m_bTermChanged = true; });
    connect(m_ui->cboKeyword, &QComboBox::activated, this, [this] {
        if (!m_bLoading)
            reloadTerm();
    });
    connect(m_ui->cboKeyword->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (m_bTermChanged)
            reloadTerm();
    });
    connect(m_ui->cboEngine, &QComboBox::activated, this, [this] {
        if (!m_bLoading)
            reloadTerm();
    });
    connect(m_ui->cboFilter, &QComboBox::activated, this, [this] {
        if (!m_bLoading)
            PopulateListView();
    });
    connect(m_ui->cmdGet, &QPushButton::clicked, this, [this] { onToolBarButton(1); });
    // Clicking the sorted column while ascending switches to descending, and any other click sorts
    // ascending. So clicking column 0 three times gives ascending, descending, ascending.
    connect(m_ui->lvwKeywords->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                  : Qt::AscendingOrder;
        m_sortColumn = column;
        m_ui->lvwKeywords->sortItems(column, m_sortOrder);
    });
    // Lets eventFilter take the Delete key in the relevant keyword list.
    m_ui->lvwKeywords->installEventFilter(this);
    // The result columns follow the list's own width (its tab may be hidden when the window resizes).
    m_ui->lvwKeywordAdv->viewport()->installEventFilter(this);
    connect(m_ui->cmdExport, &QPushButton::clicked, this, [this] { ExportKeywords(m_ui->lvwKeywordAdv); });
    connect(m_ui->cmdClose, &QPushButton::clicked, this, &QDialog::close);
    connect(m_ui->cmdGetAdv, &QPushButton::clicked, this, &frmKeywordBuilder::onGetAdvanced);
    // The delete button's state is skipped when the program ends under DoDelete's question.
    connect(m_ui->cmdDelete, &QPushButton::clicked, this, [this] {
        DoDelete();
        if (!programShuttingDown())
            SetDeleteButton();
    });

    // The filter starts on Broad match (index 2), and UpdateUI sets the buttons last from the idle
    // state.
    SetHeaderKeywords();
    PopulateEngine();
    PopulateFilter();
    SetHeaderKeywordAdv();
    SetDeleteButton();
    UpdateUI();
}

frmKeywordBuilder::~frmKeywordBuilder() {
    // The base class hides the window after this window's parts are gone, and the term's field
    // then loses the focus and says its edit is finished: nothing of this window may answer.
    disconnect(m_ui->cboKeyword->lineEdit(), nullptr, this, nullptr);
    // Drops a running search and an advanced request, so no reply reaches a window being
    // destroyed.
    abortSearches();
}

// --- Preparing --------------------------------------------------------------------------------

void frmKeywordBuilder::Prepare() {
    // m_bLoading stays true for the whole preparation, so the combos' activated handlers do not
    // reload while the lists are refilled.
    m_bLoading = true;
    BusyCursor busy;
    try {
        // A search of the earlier project must not write into this one's files.
        abortSearches();
        // Blocking the term combo keeps clear and setEditText from setting m_bTermChanged.
        QSignalBlocker blockTerm(m_ui->cboKeyword);
        m_ui->cboKeyword->clear();
        m_ui->cboKeyword->setEditText(QString());
        m_colKeywords = KWBuilderRows();
        m_ui->lvwKeywords->clear();
        // Only a named project has its own work folder, terms and term files. Otherwise the global
        // working folder is used and the term list stays empty.
        if (m_oProject && !m_oProject->Name().isEmpty()) {
            m_sWorkFolder = kwfiles::WorkFolder(m_oProject->GetPath());
            PopulateKWCmb();
            LoadRelevantKW();
            PopulateListView();
        } else {
            m_sWorkFolder = kwfiles::WorkFolder(g_sWorkingFolder);
        }
        // The service lists do not depend on the project: a new project may use them too.
        PrepareAdvanced();
        SetHeaderKeywordAdv();
        m_bTermChanged = false;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_Prepare_Error: ") + vb::describe(e));
    }
    // abortSearches has dropped every search, so nothing can still be running.
    m_bBusy = false;
    UpdateUI();
    updateCaption();
    m_bLoading = false;
}

void frmKeywordBuilder::updateCaption() {
    // An unnamed or absent project is shown as "New project".
    const QString name = m_oProject ? m_oProject->Name() : QString();
    const QString shown = name.isEmpty() ? QStringLiteral("New project") : name;
    m_ui->lblWebSite->setText(shown);
    setWindowTitle(QStringLiteral("Keyword Builder - ") + shown);
}

void frmKeywordBuilder::showEvent(QShowEvent* event) {
    // RefreshEngines reloads only when the engine data file's stamp changed since the last fill.
    updateCaption();
    RefreshEngines();
    QDialog::showEvent(event);
}

void frmKeywordBuilder::changeEvent(QEvent* event) {
    // Back from another window, which may have updated the engine data file.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        RefreshEngines();
    QDialog::changeEvent(event);
}

void frmKeywordBuilder::closeEvent(QCloseEvent* event) {
    try {
        // Running requests are dropped before the close, so none answers into a hidden window.
        abortSearches();
        m_bBusy = false;
        UpdateUI();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_Form_Unload_Error: ") + vb::describe(e));
    }
    QDialog::closeEvent(event);
    // Counts accepted closes, so DoGet can tell that the window was closed while a box was open or
    // events were processed.
    if (event->isAccepted())
        ++m_closeCount;
}

void frmKeywordBuilder::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    try {
        // The keyword column takes the list's width; the count and KEI columns stay hidden.
        QTreeWidget* list = m_ui->lvwKeywords;
        // The margin is taken from the viewport's width; a viewport narrower than 23 pixels leaves
        // the column as it is.
        const int width = list->viewport()->width() - kListMargin;
        if (width >= 1)
            list->setColumnWidth(0, width);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_Form_Resize_Error: ") + vb::describe(e));
    }
}

// A busy search is replaced by a fresh, connected object rather than stopped, so m_search is never
// null and no Ended of the old search arrives. An idle search is kept. An advanced request is
// dropped too, and the busy state set by DoGet's ui().SetBusy(true) is cleared.
void frmKeywordBuilder::abortSearches() {
    if (m_search && m_search->Busy()) {
        // Dropping the search drops its transports and their requests: no event of it follows.
        m_search->disconnect(this);
        m_search->deleteLater();
        m_search = new MetaKeywordSearch(this);
        connect(m_search, &MetaKeywordSearch::SearchPageReceived, this,
                &frmKeywordBuilder::onSearchPageReceived);
        connect(m_search, &MetaKeywordSearch::Progress, this, &frmKeywordBuilder::onSearchProgress);
        connect(m_search, &MetaKeywordSearch::Ended, this, &frmKeywordBuilder::onSearchEnded);
    }
    if (m_keywordBuilder) {
        m_keywordBuilder->disconnect(this);
        m_keywordBuilder->CloseHTTPForm();
        m_keywordBuilder->deleteLater();
        m_keywordBuilder = nullptr;
        ui().SetBusy(false);
    }
}

// The three column keys are Keyword, Search and KEI, matching the texts addKeywordItem puts in
// columns 0, 1 and 2.
void frmKeywordBuilder::SetHeaderKeywords() {
    setColumns(m_ui->lvwKeywords,
               {QStringLiteral("Keyword"), QStringLiteral("Search"), QStringLiteral("KEI")},
               {QStringLiteral("Relevant keywords"), QStringLiteral("Searches"), QStringLiteral("KEI")});
    // The list shows the keywords only.
    m_ui->lvwKeywords->setColumnHidden(1, true);
    m_ui->lvwKeywords->setColumnHidden(2, true);
    m_ui->lvwKeywords->header()->setStretchLastSection(false);
    m_ui->lvwKeywords->header()->setSectionResizeMode(0, QHeaderView::Stretch);
}

namespace {
// The path plus the file's size and modification time in milliseconds. A missing file gives the
// path alone, so a file that appears later changes the stamp.
QString engineFileStamp() {
    const QFileInfo info(g_sEngineDataFile);
    if (!info.isFile())
        return g_sEngineDataFile;
    return g_sEngineDataFile + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}
} // namespace

void frmKeywordBuilder::RefreshEngines() {
    // Skipped while busy, so the label of a running search stays chosen.
    if (m_bBusy || engineFileStamp() == m_engineFileStamp)
        return;
    const QString chosen = m_ui->cboEngine->currentText();
    PopulateEngine();
    const int kept = m_ui->cboEngine->findText(chosen);
    // The chosen label is kept when it is still listed; otherwise PopulateEngine's first label
    // stays selected.
    if (kept >= 0)
        m_ui->cboEngine->setCurrentIndex(kept);
    // The term's rows are kept per language.
    if (m_ui->cboEngine->currentText() != chosen && m_oProject && !m_oProject->Name().isEmpty())
        reloadTerm();
}

void frmKeywordBuilder::PopulateEngine() {
    // The stamp is recorded even when the file is missing, so the missing file is not looked up
    // again until it appears. In that case the combo keeps its earlier labels.
    m_engineFileStamp = engineFileStamp();
    if (!paths::fileExists(g_sEngineDataFile)) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBulider_PopulateEngine: ") + QStringLiteral(" - "));
        return;
    }
    try {
        QSignalBlocker block(m_ui->cboEngine);
        m_ui->cboEngine->clear();
        // Each engine name becomes its country label, and that label is what the term file path
        // and the search use.
        for (const QString& name : kwgather::ReadBuilderEngines(g_sEngineDataFile))
            m_ui->cboEngine->addItem(kwgather::GetCountryFromEngineName(name));
        if (m_ui->cboEngine->count() > 0)
            m_ui->cboEngine->setCurrentIndex(0);
        else
            modCommon::WriteLog(QStringLiteral("frmKeywordBulider_PopulateEngine: ") + kNoBuilderEngines);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_GetCountryFromEngineName_Error: ") +
                            vb::describe(e));
    }
}

void frmKeywordBuilder::PopulateFilter() {
    QSignalBlocker block(m_ui->cboFilter);
    m_ui->cboFilter->clear();
    m_ui->cboFilter->addItems(
        {QStringLiteral("Exact match"), QStringLiteral("Phrase match"), QStringLiteral("Broad match")});
    m_ui->cboFilter->setCurrentIndex(2);
}

// --- Terms, rows and files --------------------------------------------------------------------

bool frmKeywordBuilder::termSelected() const {
    // True only when the edit text equals the current item's text. With item "shoes" current and
    // "shoes red" typed, it is false.
    const int index = m_ui->cboKeyword->currentIndex();
    return index >= 0 && m_ui->cboKeyword->itemText(index) == m_ui->cboKeyword->currentText();
}

QString frmKeywordBuilder::currentTermFile() const {
    // The path may be empty, and every caller checks for that before reading, writing or removing.
    return kwfiles::TermFilePath(m_sWorkFolder, m_ui->cboEngine->currentText(),
                                 m_ui->cboKeyword->currentText());
}

// Appends to the combo that Prepare emptied and selects the first term. Signals are blocked
// because Prepare loads the term's rows itself.
void frmKeywordBuilder::PopulateKWCmb() {
    try {
        const QStringList terms = kwfiles::ReadSearchTerms(m_sWorkFolder);
        QSignalBlocker block(m_ui->cboKeyword);
        m_ui->cboKeyword->addItems(terms);
        if (m_ui->cboKeyword->count() > 0)
            m_ui->cboKeyword->setCurrentIndex(0);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBulider_PopulateKWCmb: ") + vb::describe(e));
    }
}

void frmKeywordBuilder::SaveSearchTerm() {
    try {
        QStringList entries;
        for (int i = 0; i < m_ui->cboKeyword->count(); ++i)
            entries.append(m_ui->cboKeyword->itemText(i));
        // Writes every listed term in combo order, replacing the folder's term list.
        kwfiles::WriteSearchTerms(m_sWorkFolder, entries);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_SaveSearchTerm:  ") + vb::describe(e));
    }
}

void frmKeywordBuilder::LoadRelevantKW() {
    try {
        // Cleared first, so an empty path or a failed read leaves no rows of the previous term.
        // m_bTermChanged is cleared only after a read that did not throw.
        m_colKeywords = KWBuilderRows();
        const QString path = currentTermFile();
        if (!path.isEmpty())
            m_colKeywords = kwfiles::ReadTermFile(path, QStringLiteral("frmKeywordBuilder_LoadRelevantKW: "));
        m_bTermChanged = false;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_LoadRelevantKW: ") + vb::describe(e));
    }
}

void frmKeywordBuilder::SaveRelevantKW() {
    try {
        const QString path = currentTermFile();
        if (!path.isEmpty())
            kwfiles::WriteTermFile(path, m_colKeywords);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_SaveRelevantKW error:  ") + vb::describe(e));
    }
}

void frmKeywordBuilder::reloadTerm() {
    LoadRelevantKW();
    PopulateListView();
}

// A term that is only typed, not a listed item, leaves `term` empty and removes no item; the edit
// and the list are simply cleared.
void frmKeywordBuilder::DeleteSearchTerm() {
    try {
        QString term;
        QComboBox* combo = m_ui->cboKeyword;
        if (!termSelected()) {
            QSignalBlocker block(combo);
            combo->setEditText(QString());
            m_ui->lvwKeywords->clear();
        } else {
            term = combo->currentText();
            combo->removeItem(combo->currentIndex());
            // After removing the current item the first remaining term is loaded. Removing the
            // last one leaves no rows.
            if (combo->count() > 0) {
                {
                    QSignalBlocker block(combo);
                    combo->setCurrentIndex(0);
                }
                reloadTerm();
            } else {
                QSignalBlocker block(combo);
                combo->setEditText(QString());
                m_colKeywords = KWBuilderRows();
                m_ui->lvwKeywords->clear();
            }
        }
        // The term list is saved first. The file path is then built from the removed term, not the
        // newly selected one, so that term's file is the one removed.
        SaveSearchTerm();
        const QString path = kwfiles::TermFilePath(m_sWorkFolder, m_ui->cboEngine->currentText(), term);
        if (!path.isEmpty() && paths::fileExists(path))
            QFile::remove(path);
        UpdateUI();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_DeleteSearchTerm_Error: ") + vb::describe(e));
    }
}

void frmKeywordBuilder::DeletedRelevantKW() {
    try {
        const int answer =
            ui().MsgBox(QStringLiteral("Are you sure you want to remove the selected Relevant keywords?"),
                        UiServices::vbYesNo + UiServices::vbQuestion, kTitle);
        if (programShuttingDown())
            return;
        // Answering No removes nothing and only writes the current rows back.
        if (answer != UiServices::vbYes) {
            SaveRelevantKW();
            return;
        }
        // Rows leave both the list and m_colKeywords, so the save below writes the term file
        // without them.
        removeSelectedRows(m_ui->lvwKeywords, [this](const QString& text) {
            if (m_colKeywords.Contains(text))
                m_colKeywords.Remove(text);
        });
        SaveRelevantKW();
        UpdateUI();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_DeletedRelevantKW error:  ") + vb::describe(e));
    }
}

// Writes a header record and, for each row, columns 0, 1 and 4 (keyword, language, KEI);
// competition and volume are not exported. The suggested file name uses the first row's keyword.
void frmKeywordBuilder::ExportKeywords(QTreeWidget* list) {
    try {
        QList<QStringList> records{
            {QStringLiteral("[Keywords]"), QStringLiteral("[Language]"), QStringLiteral("[KEI]")}};
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            records.append({item->text(0), item->text(1), item->text(4)});
        }
        const QString first = list->topLevelItemCount() > 0 ? list->topLevelItem(0)->text(0) : QString();
        QString folder;
        QString path = modFileIO::ShowFileDialog(
            modFileIO::SaveMode, QStringLiteral("CSV Files (*.csv)|*.csv|All Files (*.*)|*.*"), this, folder,
            QStringLiteral("Keyword List for ") + first, QString(), 1, QStringLiteral("Save File"));
        if (path.isEmpty() || programShuttingDown())
            return;
        // The dialog confirmed the name it returned; a name we extend is asked about here.
        const bool extended = !path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
        if (extended)
            path += QStringLiteral(".csv");
        modFileIO::SaveTextFile(path, kwfiles::FormatCsv(records), extended);
        if (programShuttingDown())
            return;
        // Shown also when the user kept the old file; a write that failed has said so already.
        if (paths::fileExists(path))
            modWinApi::OpenChosenFile(path, kTitle);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_ExportKeywords_Error: ") + vb::describe(e));
    }
}

// --- The relevant keyword list ----------------------------------------------------------------

void frmKeywordBuilder::addKeywordItem(const clsKWBuilder& row) {
    // The count column is blank for 0. KEI -1 shows as "-", and other values get two decimals, so
    // 3.14159 shows as "3.14".
    auto* item = new QTreeWidgetItem(m_ui->lvwKeywords);
    item->setText(0, row.Keyword());
    item->setData(0, keyRole(), row.Keyword());
    item->setText(1, row.Search() > 0 ? QString::number(row.Search()) : QString());
    item->setText(2, row.KEI() == -1 ? QStringLiteral("-") : vb::Format(row.KEI(), QStringLiteral("##0.00")));
}

// Rows that do not match the filter and term are only hidden. m_colKeywords keeps them, so saving
// still writes them.
void frmKeywordBuilder::PopulateListView() {
    try {
        m_ui->lvwKeywords->clear();
        const QString filter = m_ui->cboFilter->currentText();
        const QString term = m_ui->cboKeyword->currentText();
        for (const auto& row : m_colKeywords)
            if (row && kwgather::MatchFilter(row->Keyword(), filter, term))
                addKeywordItem(*row);
        selectFirst(m_ui->lvwKeywords);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_PopulateListView: ") + vb::describe(e));
    }
    UpdateUI();
}

// Selected keywords that are not yet in the project are added and saved. A failed save removes
// just those additions again. On success every chosen row leaves the builder's list and term file
// and is appended to m_ReturnKeywords. Rows already in the project still count as chosen and leave
// the list, while rows refused by IsListFieldText stay and are named in a box at the end.
void frmKeywordBuilder::AddReturnKWs(QTreeWidget* list) {
    try {
        if (!m_oProject)
            throw vb::VbError(vb::ErrObjectNotSet);
        if (!m_openedModal && !m_oProject->Name().isEmpty()) {
            // The main window may have changed the keywords since: its saved list is the one to extend.
            try {
                m_oProject->LoadKeywords();
            } catch (const std::exception& e) {
                modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_AddReturnKWs_Error: ") +
                                    vb::describe(e));
            }
        }
        const KeywordCollectionPtr& keywords = m_oProject->Keywords();
        QStringList refused;
        std::vector<QTreeWidgetItem*> chosen;
        QStringList added;
        for (int position = 0; position < list->topLevelItemCount(); ++position) {
            QTreeWidgetItem* item = list->topLevelItem(position);
            if (!item->isSelected())
                continue;
            const QString text = item->text(0);
            // The keyword is the first field of its line in the project's keyword list.
            if (!modCommon::IsListFieldText(text)) {
                refused.append(text);
                continue;
            }
            chosen.push_back(item);
            if (!keywords->Contains(text)) {
                auto keyword = std::make_shared<clsKeyword>();
                keyword->setKeyword(text);
                keyword->setOptimize(1);
                keywords->Add(keyword, text);
                added.append(text);
            }
        }
        // The project editor's copy reaches the disk only with the editor's OK. A list that cannot
        // be saved keeps the rows here: the main window reads the project's keywords back from disk.
        if (!chosen.empty() && !m_openedModal && !m_oProject->SaveKeywords()) {
            for (const QString& text : added)
                keywords->Remove(text);
            const QString why = m_oProject->FailureMessage();
            ui().MsgBox(why.isEmpty() ? QStringLiteral("The keywords could not be added to the project: its "
                                                       "keyword file could not be written.")
                                      : why,
                        UiServices::vbExclamation, kTitle);
            return;
        }
        for (QTreeWidgetItem* item : chosen) {
            const QString text = item->text(0);
            m_ReturnKeywords.append(text);
            if (m_colKeywords.Contains(text))
                m_colKeywords.Remove(text);
            delete item;
        }
        selectFirst(list);
        SaveRelevantKW();
        UpdateUI();
        // Both the signal and the callback run, so either kind of caller can refresh its keyword
        // list.
        emit RefreshCallingForm();
        if (m_refreshCallback)
            m_refreshCallback();
        // Last, so that nothing is left to do when the program ends under the box.
        if (!refused.isEmpty())
            ui().MsgBox(modCommon::RefusedKeywordsMessage(refused), UiServices::vbInformation, kTitle);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_AddReturnKWs_Error: ") + vb::describe(e));
    }
}

void frmKeywordBuilder::setStatus(const QString& text) {
    m_statusPanels[0]->setText(text);
}

void frmKeywordBuilder::UpdateUI() {
    // Get, Close, the combos and both Get buttons need an idle window, and Stop needs a busy one.
    // The Delete button stays enabled with its menu items checked, and AddToList also needs rows.
    // Being idle resets the progress bar and clears the status, so a caller that wants a status
    // sets it after this call.
    const bool idle = !m_bBusy;
    const bool hasRows = m_ui->lvwKeywords->topLevelItemCount() > 0;
    m_toolButtons[1]->setEnabled(idle);
    m_toolButtons[5]->setEnabled(idle);
    m_ui->cmdGet->setEnabled(idle);
    m_ui->cboEngine->setEnabled(idle);
    m_ui->cboKeyword->setEnabled(idle);
    m_ui->cboFilter->setEnabled(idle);
    m_ui->cmdGetAdv->setEnabled(idle);
    m_toolButtons[2]->setEnabled(!idle);
    m_toolButtons[3]->setEnabled(true);
    m_toolButtons[4]->setEnabled(idle && hasRows);
    m_mnuDeleteItem[1]->setEnabled(idle && termSelected());
    m_mnuDeleteItem[2]->setEnabled(idle && hasRows);
    if (idle) {
        m_ui->pbrSearch->setValue(0);
        m_ui->pbrSearch->setVisible(false);
        setStatus(QString());
    }
}

bool frmKeywordBuilder::eventFilter(QObject* watched, QEvent* event) {
    // The Delete key in the relevant list is consumed here. A resize of the advanced list's
    // viewport recomputes its column widths and is then passed on.
    if (watched == m_ui->lvwKeywords && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DeletedRelevantKW();
        return true;
    }
    if (watched == m_ui->lvwKeywordAdv->viewport() && event->type() == QEvent::Resize)
        SetHeaderKeywordAdv();
    return QDialog::eventFilter(watched, event);
}

// --- The search -------------------------------------------------------------------------------

void frmKeywordBuilder::onToolBarButton(int index) {
    // A typed but unloaded term is loaded first, so Get, Delete and AddToList act on that term's
    // rows.
    if (m_bTermChanged)
        reloadTerm();
    switch (index) {
    case 1:
        Connect();
        break;
    case 2:
        // Get is enabled at once, before the search's Ended arrives and UpdateUI sets the buttons
        // again.
        StopSearch();
        m_ui->cmdGet->setEnabled(true);
        m_toolButtons[1]->setEnabled(true);
        break;
    case 3:
        // The delete menu opens just below the Delete button.
        m_mnuDelete->popup(m_toolButtons[3]->mapToGlobal(QPoint(0, m_toolButtons[3]->height())));
        break;
    case 4:
        AddReturnKWs(m_ui->lvwKeywords);
        break;
    case 5:
        close();
        break;
    default:
        break;
    }
}

void frmKeywordBuilder::Connect() {
    try {
        // The checks run in order: a term, then a refreshed engine list that is not empty, then a
        // chosen label.
        if (m_ui->cboKeyword->currentText().isEmpty()) {
            ui().MsgBox(QStringLiteral("Please enter a Keyword."), UiServices::vbExclamation, kTitle);
            m_ui->cboKeyword->setFocus();
            UpdateUI();
            return;
        }
        RefreshEngines();
        if (m_ui->cboEngine->count() == 0) {
            // Nothing to choose from: the user can only mend this by updating the engine data file.
            ui().MsgBox(kNoBuilderEngines +
                            QStringLiteral(" Please update the engine data file and try again."),
                        UiServices::vbExclamation, kTitle);
            UpdateUI();
            return;
        }
        if (m_ui->cboEngine->currentText().isEmpty()) {
            ui().MsgBox(QStringLiteral("Please select a Search Engine."), UiServices::vbExclamation, kTitle);
            m_ui->cboEngine->setFocus();
            return;
        }
        GoogleSearch();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_Connect: ") + vb::describe(e));
    }
}

void frmKeywordBuilder::GoogleSearch() {
    // The bar shows 1 of 10 until the search reports its URL count.
    m_ui->pbrSearch->setMaximum(10);
    m_ui->pbrSearch->setValue(1);
    m_ui->pbrSearch->setVisible(true);
    setStatus(QStringLiteral("Retrieving data from the search engine ..."));
    m_bBusy = true;
    UpdateUI();
    // The term and label are captured, so the status texts and onSearchPageReceived use what was
    // searched, not later edits.
    m_searchTerm = m_ui->cboKeyword->currentText();
    m_searchLabel = m_ui->cboEngine->currentText();
    // Without preferences 0 is passed, and the search then uses its own default connection count.
    const int connections = g_oPreference ? g_oPreference->ConnectionsRanking() : 0;
    m_search->Start(m_searchTerm, m_searchLabel, g_sEngineDataFile, connections);
}

void frmKeywordBuilder::StopSearch() {
    m_search->Stop();
}

void frmKeywordBuilder::onSearchPageReceived() {
    m_ui->pbrSearch->setVisible(true);
    QComboBox* combo = m_ui->cboKeyword;
    // A term that is not a selected item is matched to a listed item case-insensitively or
    // appended. The edit then shows the term as typed, with signals blocked so nothing reloads.
    if (!termSelected()) {
        QSignalBlocker block(combo);
        int index = -1;
        for (int i = 0; i < combo->count() && index < 0; ++i)
            if (vb::EqualsNoCase(combo->itemText(i), m_searchTerm))
                index = i;
        if (index < 0) {
            combo->addItem(m_searchTerm);
            index = combo->count() - 1;
        }
        combo->setCurrentIndex(index);
        combo->setEditText(m_searchTerm);
    }
    SaveSearchTerm();
    UpdateUI();
}

void frmKeywordBuilder::onSearchProgress(int value, int maximum) {
    // At least 1, because a maximum of 0 makes QProgressBar show a busy indicator instead of a
    // value.
    m_ui->pbrSearch->setMaximum(std::max(maximum, 1));
    m_ui->pbrSearch->setValue(value);
}

void frmKeywordBuilder::onSearchEnded(MetaKeywordSearch::Outcome outcome) {
    using Outcome = MetaKeywordSearch::Outcome;
    m_bBusy = false;
    QString status;
    switch (outcome) {
    case Outcome::Gathered:
        // The gathered rows replace the term's rows and are saved to the current label and term's
        // file; the combos stay disabled while busy.
        m_colKeywords = m_search->Rows();
        m_ui->lvwKeywords->clear();
        // Every gathered keyword is listed; the filter applies again at the next listing.
        for (const auto& row : m_colKeywords)
            addKeywordItem(*row);
        SaveRelevantKW();
        selectFirst(m_ui->lvwKeywords);
        status = QStringLiteral("Done.");
        break;
    case Outcome::NothingGathered:
    case Outcome::SearchFailed:
        // The term's earlier rows stay: a search that found nothing never empties them.
        status = kSearchFailed;
        break;
    case Outcome::Forbidden:
        status = QStringLiteral("Keyword look up failed: 403 Forbidden");
        break;
    case Outcome::Cancelled:
        // The saved rows are shown through the filter again, with no status text.
        SaveRelevantKW();
        PopulateListView();
        break;
    case Outcome::ConnectionFailed:
        break;
    case Outcome::Error:
        status = QStringLiteral("Error occured while retrieving keywords");
        break;
    case Outcome::NoEngineDefinition:
        status = QStringLiteral("No search engine definition for \"") + m_searchLabel + QLatin1Char('"') +
                 (m_search->EngineName().isEmpty()
                      ? QString()
                      : QStringLiteral(" (engine \"") + m_search->EngineName() + QStringLiteral("\")")) +
                 QStringLiteral(": nothing was searched.");
        break;
    }
    UpdateUI();
    // Set after UpdateUI, which clears the status once the window is idle.
    setStatus(status);
}

// --- Advance tab ------------------------------------------------------------------------------

void frmKeywordBuilder::PrepareAdvanced() {
    // "United States" and "English" start ticked when the lists contain them. The country file's
    // missing-file box may end the program before the language list is read.
    fillTickList(m_ui->lstCountry, PopulateListCountryGoogle(), QStringLiteral("United States"));
    if (programShuttingDown())
        return; // the program ended under the country file's box
    fillTickList(m_ui->lstLanguage, PopulateListLanguage(), QStringLiteral("English"));
    SetDeleteButton();
}

void frmKeywordBuilder::SetHeaderKeywordAdv() {
    try {
        QTreeWidget* list = m_ui->lvwKeywordAdv;
        // Columns are rebuilt only when there are not five, so a resize never clears the rows.
        // Column 2 (competition) stays hidden.
        if (list->columnCount() != 5) {
            setColumns(
                list,
                {QStringLiteral("Keyword"), QStringLiteral("Language"), QStringLiteral("CompetitionScale"),
                 QStringLiteral("searchVolumeScale"), QStringLiteral("KEI")},
                {QStringLiteral("Keywords"), QStringLiteral("Language"), QStringLiteral("Competition Scale"),
                 QStringLiteral("Search Volume"), QStringLiteral("KEI")});
            list->setColumnHidden(2, true);
        }
        // Widths are split 3, 1.5, 1.5 and 1.5 of 7. A 722-pixel viewport gives w = 700 and
        // columns of 300, 150, 150 and 150. The floor of 70 gives 30, 15, 15 and 15.
        const double w = std::max(list->viewport()->width() - kListMargin, 70);
        list->setColumnWidth(0, static_cast<int>(std::nearbyint(w * 3 / 7)));
        list->setColumnWidth(1, static_cast<int>(std::nearbyint(w * 1.5 / 7)));
        list->setColumnWidth(3, static_cast<int>(std::nearbyint(w * 1.5 / 7)));
        list->setColumnWidth(4, static_cast<int>(std::nearbyint(w * 1.5 / 7)));
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_SetHeaderKeywordAdv_Error: ") +
                            vb::describe(e));
    }
}

void frmKeywordBuilder::SetDeleteButton() {
    // Enabled only while the advanced list has rows.
    m_ui->cmdDelete->setEnabled(m_ui->lvwKeywordAdv->topLevelItemCount() > 0);
}

void frmKeywordBuilder::DoDelete() {
    try {
        if (ui().MsgBox(QStringLiteral("Are you sure you want to remove selected Keywords?"),
                        UiServices::vbQuestion + UiServices::vbYesNo, kResearchTitle) != UiServices::vbYes ||
            programShuttingDown())
            return;
        // Rows leave only the list; no file holds the advanced results.
        removeSelectedRows(m_ui->lvwKeywordAdv, [](const QString&) {});
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordResearch_DoDelete error:  ") + vb::describe(e));
    }
}

void frmKeywordBuilder::onGetAdvanced() {
    try {
        // The quota is checked only when a register object exists.
        if (g_oRegister && g_oRegister->isExceedQuota()) {
            ui().MsgBox(
                QStringLiteral("This month's keyword research units are used up. Please try again next "
                               "month."),
                UiServices::vbInformation, kResearchTitle);
            return;
        }
        DoGet();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_CmdGetClick Error:  ") + vb::describe(e));
    }
}

void frmKeywordBuilder::DoGet() {
    try {
        // Text made only of spaces or line breaks counts as no keyword.
        if (vb::Trim(m_ui->txtKeyword->toPlainText()).trimmed().isEmpty()) {
            ui().MsgBox(QStringLiteral("Please enter a Keyword."), UiServices::vbExclamation, kResearchTitle);
            m_ui->txtKeyword->setFocus();
            return;
        }
        const kwtool::Account account = kwtool::AccountFromSettings();
        const QString url = kwtool::ServiceURL(account.Host);
        if (url.isEmpty()) {
            // No built-in service: without a host setting nothing is sent.
            ui().MsgBox(QStringLiteral("No keyword research service is set up. Please enter the service host "
                                       "in 'Keyword suggestion server' on the Option tab of "
                                       "'File/Configuration'."),
                        UiServices::vbInformation, kResearchTitle);
            return;
        }
        // Busy is set and the close count taken before Yield, so a close that happens meanwhile is
        // noticed below and nothing is sent.
        m_bBusy = true;
        m_ui->cmdDelete->setEnabled(false);
        // A window the user closed meanwhile sends nothing.
        const int closes = m_closeCount;
        ui().Yield();
        if (programShuttingDown() || m_closeCount != closes)
            return;
        // The old rows are cleared and an earlier request is dropped with its transport before a
        // new builder takes over.
        m_ui->lvwKeywordAdv->clear();
        if (m_keywordBuilder) {
            m_keywordBuilder->disconnect(this);
            m_keywordBuilder->CloseHTTPForm();
            m_keywordBuilder->deleteLater();
        }
        m_keywordBuilder = new clsKeywordBuilder(this);
        m_keywordBuilder->setEngineName(QStringLiteral("Google"));
        connect(m_keywordBuilder, &clsKeywordBuilder::RowsReady, this, &frmKeywordBuilder::onVariations);
        connect(m_keywordBuilder, &clsKeywordBuilder::Finished, this, &frmKeywordBuilder::onAdvancedFinished);

        kwtool::RequestInput input;
        input.SeedText = m_ui->txtKeyword->toPlainText();
        input.TickedLanguages = tickedRows(m_ui->lstLanguage);
        input.TickedCountries = tickedRows(m_ui->lstCountry);
        input.Service = account;
        // Building the request may show message boxes, hence the second check for an ended program
        // or a closed window.
        const QString request = vb::Trim(kwtool::PostStringGoogle(input));
        if (programShuttingDown() || m_closeCount != closes)
            return; // the program ended, or the window was closed, under one of its boxes
        if (request.isEmpty()) {
            // A check failed and its message has been shown. m_bBusy covers both tabs, so it falls
            // back to whether the basic search still runs.
            m_bBusy = m_search && m_search->Busy();
            UpdateUI();
            return;
        }
        setStatus(QStringLiteral("Please wait while retrieving data ..."));
        m_ui->pbrSearch->setMaximum(5);
        m_ui->pbrSearch->setValue(2);
        m_ui->pbrSearch->setVisible(true);
        // Paired with ui().SetBusy(false) in onAdvancedFinished and abortSearches.
        ui().SetBusy(true);
        UpdateUI();
        m_keywordBuilder->Connect(request, url);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_DoGet Error: ") + vb::describe(e));
    }
}

void frmKeywordBuilder::onVariations(const QList<kwtool::Variation>& rows) {
    QTreeWidget* list = m_ui->lvwKeywordAdv;
    // Each reply replaces all rows. The row key is "Key" followed by the keyword text.
    list->clear();
    for (const kwtool::Variation& row : rows) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, row.Text);
        item->setData(0, keyRole(), QStringLiteral("Key") + row.Text);
        item->setText(1, row.Language);
        item->setText(2, row.Competition);
        item->setText(3, row.Volume);
        item->setText(4, row.KEI);
    }
}

void frmKeywordBuilder::onAdvancedFinished() {
    m_ui->pbrSearch->setValue(std::min(5, m_ui->pbrSearch->maximum()));
    m_ui->pbrSearch->setVisible(false);
    setStatus(QString());
    ui().SetBusy(false);
    // Rows of the new list can be deleted, and the basic tab is free again.
    SetDeleteButton();
    // The window stays busy while a basic search is still running.
    m_bBusy = m_search && m_search->Busy();
    UpdateUI();
}
