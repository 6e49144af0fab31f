// The main window's project list, project commands, engine and URL lists and keyword grid.
#include "core/modCommon.h"
#include "core/modWinApi.h"
#include "corewindows/clsFileController.h"
#include "corewindows/modCommonUi.h"
#include "lookup/clsEngine.h"
#include "mainwindow/MainImages.h"
#include "mainwindow/frmMain.h"
#include "platform/grid/GridTable.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"
#include "platform/widgets/GridTableView.h"
#include "projectdialogs/KeywordText.h"
#include "projectdialogs/frmRename.h"
#include "projectdialogs/frmkeywords.h"
#include "projects/WindowHooks.h"
#include "projects/clsImportPreviousProjects.h"
#include "projects/clsVista.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QSet>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// The project list keeps its names sorted without regard to case; gives the new entry's index.
int insertProjectName(QComboBox* list, const QString& name) {
    int index = 0;
    while (index < list->count() && list->itemText(index).compare(name, Qt::CaseInsensitive) <= 0)
        ++index;
    list->insertItem(index, name);
    return index;
}

} // namespace

void frmMain::PopulateProjects() {
    try {
        m_bPopulatingProjects = true;
        // The project on show belongs to the list being replaced: it stays on show no more.
        ClearProjectLists();
        {
            const QSignalBlocker blocker(cboProjects);
            cboProjects->clear();
            if (m_oMain && m_oMain->IDNames())
                for (const IDNamePtr& entry : *m_oMain->IDNames())
                    if (entry)
                        insertProjectName(cboProjects, entry->Name());
            if (cboProjects->count() > 0)
                cboProjects->setCurrentIndex(0);
        }
        if (cboProjects->count() > 0)
            cboProjects_Click();
        else
            ShowNoProject();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_PopulateProjects_Error: ") + vb::describe(e));
    }
    m_bPopulatingProjects = false;
}

void frmMain::cboProjects_Click() {
    OpenProject(cboProjects->currentText());
}

void frmMain::OpenProject(const QString& name) {
    try {
        if (!m_oMain || !m_oMain->IDNames() || !m_oMain->IDNames()->Contains(name))
            return;
        m_bLoadingProject = true;
        const IDNamePtr entry = m_oMain->IDNames()->Item(name);
        auto project = std::make_shared<clsProject>();
        project->setID(entry->ID());
        project->setName(entry->Name());
        // Choosing the project on show again reads it anew; when that cannot be done it stays on
        // show as it was, so no box says it was not opened. What the read finds (unreadable lines,
        // a save of another copy finished) is told as when the project is opened: the next save
        // writes what was read.
        const bool reread = m_oProject && vb::EqualsNoCase(m_oProject->ID(), entry->ID());
        const bool read = project->GetSettings(true, !reread);
        // Its boxes (files left from a save, unreadable lines) may have been open when the program
        // ended: the unload has released the lists and globals this would fill.
        if (ShuttingDown())
            return;
        if (!read) {
            // Another running copy holds its folder: the project on show stays, and the list shows
            // its entry again; without one (none open, or no longer listed) no project is shown.
            const QString listed = m_oProject ? ListedName(*m_oProject) : QString();
            const int shown = listed.isEmpty() ? -1 : cboProjects->findText(listed, Qt::MatchFixedString);
            if (shown >= 0) {
                const QSignalBlocker blocker(cboProjects);
                cboProjects->setCurrentIndex(shown);
            } else {
                ShowNoProject();
            }
            // Until a project opens; choosing this one again retries. (Without a message the program
            // is ending.)
            if (!project->FailureMessage().isEmpty()) {
                m_sProjectNotOpened =
                    QStringLiteral("Project \"") + entry->Name() +
                    (reread ? QStringLiteral("\" could not be read again: in use by another running copy; "
                                             "it stays as it was")
                            : QStringLiteral("\" not opened: in use by another running copy"));
                setStatusText(1, m_sProjectNotOpened);
            }
            m_bLoadingProject = false;
            return;
        }
        if (!m_sProjectNotOpened.isEmpty() && statusText(1) == m_sProjectNotOpened)
            setStatusText(1, QString());
        m_sProjectNotOpened.clear();
        // Its folder was free just now: a later hold is a spell of its own, which the tick logs.
        m_heldProjectFolders.erase(project->ID().toUpper());
        m_oProject = project;
        // Dropped first, so a failure below never leaves the previous project's database bound.
        m_oVista.reset();
        // A chart tab not on show is drawn when it is shown; until then it shows nothing of the last
        // project.
        ClearCharts();
        PopulateEngines();
        PopulateKeywords();
        PopulateURLs();
        auto vista = std::make_shared<clsVista>();
        bool opened = vista->InitializeDB(project->GetPath());
        QString why = vista->OpenProblem();
        // Only a missing file gets the template: one that is there but damaged stays as it is.
        if (!opened && vista->LastOpenState() == clsVista::DatabaseState::Missing) {
            if (project->CreateDBFile()) {
                opened = vista->InitializeDB(project->GetPath());
                why = vista->OpenProblem();
            } else {
                why = project->FailureMessage();
            }
        }
        if (ShuttingDown())
            return; // the missing-template box was open
        if (opened)
            m_oVista = vista; // one that cannot be written still shows its rankings
        if (!opened || !vista->CanStore())
            ui().MsgBox(QStringLiteral("The ranking database of the project '") + project->Name() +
                            (opened ? QStringLiteral("' cannot be written; its lookups stay disabled.")
                                    : QStringLiteral("' cannot be opened; its lookups stay disabled.")) +
                            (why.isEmpty() ? QString() : QLatin1Char(' ') + why),
                        UiServices::vbExclamation, QStringLiteral("Open Project"));
        if (ShuttingDown())
            return;
        PopulateReportDate();
        RefreshChartsForProject();
        if (ShuttingDown())
            return; // the program ended while the charts' lists let events run
        RefreshProjectView(!m_bPopulatingProjects);
        grdlookUp->grid().setRows(1);
        lvwRanking->clear();
        UpdateUI();
        m_bLoadingProject = false;
    } catch (const std::exception& e) {
        m_bLoadingProject = false;
        modCommon::WriteLog(QStringLiteral("frmMain_cboProjects_Click error: ") + vb::describe(e));
    }
}

void frmMain::RefreshProjectView(bool refreshTabOnShow) {
    // The ranking view must not keep the previous project's rows: rebuilt now when it is on show,
    // else emptied and rebuilt when its tab comes to the front.
    m_bRefreshView = true;
    // The history chart's compare lists follow the project.
    optCompareSetting_Click(CompareSetting());
    if (refreshTabOnShow) {
        switch (smtMain->currentIndex()) {
        case 0:
            CreateView();
            PopulateLastResult();
            break;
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
    if (m_bRefreshView)
        grdReport->grid().setRows(grdReport->grid().FixedRows());
}

void frmMain::RefreshKeywordViews() {
    switch (smtMain->currentIndex()) {
    case 0:
        CreateView();
        PopulateLastResult();
        break;
    case 1:
        CreateChart();
        break;
    default:
        break;
    }
}

QString frmMain::ListedName(const clsProject& project) const {
    if (m_oMain && m_oMain->IDNames())
        for (const IDNamePtr& entry : *m_oMain->IDNames())
            if (entry && vb::EqualsNoCase(entry->ID(), project.ID()))
                return entry->Name();
    return QString();
}

void frmMain::ShowNoProject() {
    {
        const QSignalBlocker blocker(cboProjects);
        cboProjects->setCurrentIndex(-1);
    }
    ClearProjectLists();
    for (QComboBox* list : {cboReportDate, cboCompare, cboDateScore, cboCompare1, cboCompare2})
        list->clear();
    for (QDateEdit* picker : {dtpFrom, dtpTo, dtpScoreFrom, dtpScoreTo})
        picker->setDate(QDate::currentDate());
    CreateView();
    grdlookUp->grid().setRows(1);
    lvwRanking->clear();
    lblEngineSelected->clear();
    lblKeywordSelected->clear();
    ClearCharts();
    setStatusText(3, QString());
    ShowAutoRunState();
    UpdateUI();
}

void frmMain::ClearProjectLists() {
    m_oProject.reset();
    m_oVista.reset();
    lvwEngines->clear();
    lvwURLs->clear();
    grdKeywords->grid().setRows(0);
}

void frmMain::AddProject() {
    if (!windowHooks().EditProject) {
        showNotAvailableYet();
        return;
    }
    try {
        auto project = std::make_shared<clsProject>();
        const bool confirmed = windowHooks().EditProject(this, project, true, m_oMain);
        if (ShuttingDown() || !m_oMain)
            return;
        if (confirmed) {
            const QString name = project->Name();
            if (!m_oMain->IDNames()->Contains(name)) {
                m_oMain->IDNames()->Add(std::make_shared<clsIDName>(project->ID(), name), name);
                m_oMain->SaveProject(); // listed before opening it lets events run
                int index = 0;
                {
                    const QSignalBlocker blocker(cboProjects);
                    index = insertProjectName(cboProjects, name);
                    cboProjects->setCurrentIndex(index);
                }
                cboProjects_Click();
                if (ShuttingDown())
                    return; // opening the project let events run
            }
            ShowAutoRunState();
        }
        m_oMain->SaveProject();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_AddProject error: ") + vb::describe(e));
    }
}

void frmMain::EditProject() {
    try {
        if (cboProjects->currentIndex() < 0 || !m_oProject || !m_oMain)
            return;
        if (!windowHooks().EditProject) {
            showNotAvailableYet();
            return;
        }
        m_bLoadingProject = true;
        const QString keptName = cboProjects->currentText();
        const bool confirmed = windowHooks().EditProject(this, m_oProject, false, m_oMain);
        // The program may have shut down under the dialog: nothing is left to update.
        if (ShuttingDown() || !m_oProject || !m_oMain) {
            m_bLoadingProject = false;
            return;
        }
        if (confirmed) {
            const QString newName = m_oProject->Name();
            if (newName != keptName) { // a change of letter case is a rename too
                cboProjects->setItemText(cboProjects->currentIndex(), newName);
                m_oMain->ChangeProjectName(keptName, newName);
                m_oMain->SaveProject(); // listed before the views let events run
            }
            PopulateEngines();
            PopulateKeywords();
            PopulateURLs();
            RefreshChartsForProject();
            RefreshProjectView(true);
            // The lists and views let events run: the program may have ended meanwhile.
            if (ShuttingDown()) {
                m_bLoadingProject = false;
                return;
            }
            // The saved date stands over one kept since a run that could not store it, and the
            // run's claim goes now rather than at a later tick.
            StoreKeptNextDates();
            ShowAutoRunState();
            setStatusText(3, QString::number(grdKeywords->grid().Rows()) + QStringLiteral(" keywords"));
        }
        m_oMain->SaveProject();
        m_bLoadingProject = false;
    } catch (const std::exception& e) {
        m_bLoadingProject = false;
        modCommon::WriteLog(QStringLiteral("frmMain_EditProject error: ") + vb::describe(e));
    }
}

void frmMain::DeleteProject() {
    try {
        if (cboProjects->count() == 0 || cboProjects->currentIndex() < 0 || !m_oMain)
            return;
        // Deleting cannot be undone: the question names the project and No is the default.
        if (ui().MsgBox(QStringLiteral("Are you sure you want to delete selected project \"") +
                            cboProjects->currentText() + QStringLiteral("\"?"),
                        UiServices::vbQuestion + UiServices::vbYesNo + UiServices::vbDefaultButton2,
                        QStringLiteral("Remove Project")) != UiServices::vbYes ||
            ShuttingDown())
            return;
        if (m_bAutoLookingUp && m_oAutoProject && m_oProject &&
            m_oAutoProject->ID().compare(m_oProject->ID(), Qt::CaseInsensitive) == 0) {
            ui().MsgBox(
                QStringLiteral("The Scheduler is running a auto look up for this project now, You can not "
                               "delete this project. Please do it later."),
                UiServices::vbOKOnly, QStringLiteral("Remove Project"));
            return;
        }
        // Only the list entry goes; the project's folder and files stay on disk.
        const QString name = cboProjects->currentText();
        if (m_oMain->IDNames()->Contains(name))
            m_oMain->IDNames()->Remove(name);
        {
            const QSignalBlocker blocker(cboProjects);
            cboProjects->removeItem(cboProjects->currentIndex());
        }
        m_oMain->SaveProject();
        if (cboProjects->count() == 0) {
            ShowNoProject();
        } else {
            {
                const QSignalBlocker blocker(cboProjects);
                cboProjects->setCurrentIndex(0);
            }
            cboProjects_Click();
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_DeleteProject_Error: ") + vb::describe(e));
    }
}

QString frmMain::AskNewProjectName(const QString& prompt, const QString& currentName,
                                   const QString& proposedName) {
    frmRename dialog(this);
    dialog.setOldname(currentName);
    dialog.setNewName(proposedName);
    dialog.setPrompt(prompt);
    if (m_oMain)
        dialog.setProjectList(m_oMain->IDNames(), QString());
    dialog.exec();
    return dialog.Cancelled() ? QString() : dialog.NewName();
}

void frmMain::ImportPreviousVersionProjects() {
    try {
        if (!m_oMain)
            return;
        const QString folder = ui().BrowseForFolder(
            QStringLiteral("Please select the folder where your Veltrosa version 4 has been installed:"));
        if (folder.isEmpty() || ShuttingDown())
            return;
        clsImportPreviousProjects importer;
        importer.setV4Folder(folder);
        const ProjectCollectionPtr projects = importer.ImportV4Projects();
        if (ShuttingDown())
            return;
        int imported = 0;
        int skipped = importer.SkippedCount();
        if (projects) {
            for (const ProjectPtr& project : *projects) {
                const QString name = project->Name();
                if (m_oMain->IDNames()->Contains(name)) {
                    if (ui().MsgBox(QStringLiteral("The project name '") + name +
                                        QStringLiteral("' already exist, are you sure you want to import "
                                                       "this project?"),
                                    UiServices::vbQuestion + UiServices::vbYesNo,
                                    QStringLiteral("Import Project")) != UiServices::vbYes) {
                        if (ShuttingDown())
                            return;
                        ++skipped;
                        continue;
                    }
                    if (ShuttingDown())
                        return;
                    project->setName(vb::Trim(AskNewProjectName(
                        QStringLiteral("The project name '") + name +
                            QStringLiteral("' already exist in version 5, please specify a difference name "
                                           "for this project"),
                        name, QString())));
                    if (ShuttingDown())
                        return;
                }
                const QString newName = project->Name();
                if (newName.isEmpty() || m_oMain->IDNames()->Contains(newName) || !project->SaveSettings()) {
                    if (ShuttingDown()) // a failed save may have shown a box
                        return;
                    if (!project->FailureMessage().isEmpty()) {
                        ui().MsgBox(project->FailureMessage(), UiServices::vbExclamation,
                                    QStringLiteral("Import Project"));
                        if (ShuttingDown())
                            return;
                    }
                    ++skipped;
                    continue;
                }
                // Listed at once: a program ended under a later question keeps every project written.
                m_oMain->IDNames()->Add(std::make_shared<clsIDName>(project->ID(), newName), newName);
                m_oMain->SaveProject();
                {
                    // The open project stays the one on show.
                    const QSignalBlocker blocker(cboProjects);
                    const QString shown = cboProjects->currentText();
                    insertProjectName(cboProjects, newName);
                    cboProjects->setCurrentIndex(cboProjects->findText(shown, Qt::MatchFixedString));
                }
                ++imported;
            }
            if (projects->Count() > 0)
                m_oMain->SaveProject();
        }
        // Say what came over rather than claiming success for an import that brought nothing.
        const QString report = imported > 0 && skipped == 0
                                   ? QStringLiteral("All projects have been imported successfully")
                                   : QStringLiteral("Projects imported: ") + QString::number(imported) +
                                         QStringLiteral(", skipped: ") + QString::number(skipped) +
                                         QStringLiteral(".");
        ui().MsgBox(report, UiServices::vbInformation, QStringLiteral("Import Porjects"));
        if (ShuttingDown())
            return;
        if (!m_oProject && cboProjects->count() > 0) {
            {
                const QSignalBlocker blocker(cboProjects);
                cboProjects->setCurrentIndex(0);
            }
            cboProjects_Click();
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_ImportPreviousVersionProjects_Error: ") +
                            vb::describe(e));
    }
}

void frmMain::ConnectProjectControls() {
    QHeaderView* header = lvwEngines->header();
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { lvwEngines_ColumnClick(column); });
}

void frmMain::PopulateEngines() {
    try {
        lvwEngines->clear();
        if (!m_oProject || !m_oProject->Engines() || m_oProject->Engines()->Count() == 0 || !g_oEngine)
            return;
        // The engine table's order; an engine the table does not know is not listed.
        for (const QString& entry : g_oEngine->GetEngineNameMarketCol()) {
            const auto bar = entry.indexOf(QLatin1Char('|'));
            const QString market = entry.left(bar < 0 ? 0 : bar);
            const QString name = bar < 0 ? entry : entry.mid(bar + 1);
            if (!modCommon::IsCollectionItem(name, *m_oProject->Engines()))
                continue;
            auto* item = new QTreeWidgetItem(lvwEngines, {name, market});
            item->setData(0, modCommon::ItemKeyRole, name);
            item->setIcon(0, MainImages::Icon(MainImages::GetEngineIconKey(name)));
        }
        if (m_iEngineSortColumn >= 0)
            lvwEngines->sortItems(m_iEngineSortColumn, m_eEngineSortOrder);
        // The first item starts selected, as the list control did (the views read the selection).
        if (QTreeWidgetItem* first = lvwEngines->topLevelItem(0))
            modCommon::SelectListItem(lvwEngines, first->data(0, modCommon::ItemKeyRole).toString());
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_PopulateEngines_Error: ") + vb::describe(e));
    }
}

void frmMain::lvwEngines_ColumnClick(int column) {
    if (column == m_iEngineSortColumn) {
        m_eEngineSortOrder =
            m_eEngineSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        m_iEngineSortColumn = column;
        m_eEngineSortOrder = Qt::AscendingOrder;
    }
    lvwEngines->header()->setSortIndicatorShown(true);
    lvwEngines->header()->setSortIndicator(m_iEngineSortColumn, m_eEngineSortOrder);
    lvwEngines->sortItems(m_iEngineSortColumn, m_eEngineSortOrder);
}

void frmMain::PopulateURLs() {
    lvwURLs->clear();
    if (!m_oProject)
        return;
    for (const URLPtr& url : *m_oProject->URLs()) {
        if (!url)
            continue;
        auto* item = new QTreeWidgetItem(lvwURLs, {url->URL()});
        item->setData(0, modCommon::ItemKeyRole, url->URL());
        item->setForeground(0, url->IsCompetitor() ? QColor(255, 0, 0) : QColor(0, 128, 0));
    }
    if (QTreeWidgetItem* first = lvwURLs->topLevelItem(0))
        modCommon::SelectListItem(lvwURLs, first->data(0, modCommon::ItemKeyRole).toString());
}

void frmMain::PopulateKeywords() {
    GridTable& keywords = grdKeywords->grid();
    try {
        keywords.setRows(0);
        if (m_oProject && m_oProject->Keywords()->Count() > 0) {
            keywords.setRedraw(false);
            for (const KeywordPtr& keyword : *m_oProject->Keywords())
                if (keyword && keyword->Optimize() != 0) {
                    const int row = keywords.addRow();
                    keywords.setTextMatrix(row, 0, keyword->Keyword());
                    keywords.setCellPicture(row, 0, MainImages::KeywordPicture());
                }
            if (keywords.Rows() > 0)
                keywords.setRowCol(0, 0);
            keywords.setRedraw(true);
        }
    } catch (const std::exception& e) {
        keywords.setRedraw(true);
        modCommon::WriteLog(QStringLiteral("frmMain_PopulateKeywords error:  ") + vb::describe(e));
    }
    setStatusText(3, QString::number(keywords.Rows()) + QStringLiteral(" keywords"));
}

void frmMain::AddKeywords() {
    try {
        if (!m_oProject)
            return;
        frmkeywords dialog(this);
        dialog.setNewKeywords(QString());
        dialog.setProject(m_oProject);
        dialog.Prepare();
        dialog.exec();
        if (ShuttingDown())
            return;
        switch (dialog.ActionType()) {
        case frmkeywords::ActionOK:
            AddKeywordList(keywordtext::SplitLines(dialog.NewKeywords()));
            break;
        case frmkeywords::ActionImport:
            AddKeywordList(keywordtext::SplitImported(
                clsFileController().OpenTextFile(dialog.ImportFileName()), dialog.Separetor()));
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_AddKeywords:  ") + vb::describe(e));
    }
}

void frmMain::AddKeywordList(const vb::Collection<QString>& texts) {
    if (!m_oProject)
        return;
    QStringList refused;
    for (const QString& piece : texts) {
        const QString text = vb::Trim(piece);
        if (text.isEmpty() || m_oProject->Keywords()->Contains(text))
            continue;
        if (!keywordtext::IsStorableKeyword(text)) {
            refused.append(text);
            continue;
        }
        auto keyword = std::make_shared<clsKeyword>();
        keyword->setKeyword(text);
        keyword->setOptimize(1);
        m_oProject->Keywords()->Add(keyword, text);
    }
    if (!refused.isEmpty())
        ui().MsgBox(modCommon::RefusedKeywordsMessage(refused), UiServices::vbInformation,
                    QStringLiteral("Add Keywords"));
    if (ShuttingDown())
        return;
    if (!m_oProject->SaveKeywords()) {
        modCommon::WriteLog(QStringLiteral("frmMain_AddKeywords:  the keyword file could not be written"));
        if (!m_oProject->FailureMessage().isEmpty()) {
            ui().MsgBox(m_oProject->FailureMessage(), UiServices::vbExclamation,
                        QStringLiteral("Add Keywords"));
            if (ShuttingDown())
                return;
        }
    }
    PopulateKeywords();
    RefreshKeywordViews();
}

void frmMain::RemoveKeywords() {
    GridTable& keywords = grdKeywords->grid();
    if (keywords.SelectedRows() == 0 || !m_oProject)
        return;
    if (ui().MsgBox(QStringLiteral("Are you sure you want to delete selected Keyword(s)?"),
                    UiServices::vbQuestion + UiServices::vbYesNo,
                    QStringLiteral("Delete Keyword")) != UiServices::vbYes ||
        ShuttingDown())
        return;
    try {
        // Every selected keyword is checked before any goes, so a failure removes none.
        QStringList selected;
        for (int row = keywords.FixedRows(); row < keywords.Rows(); ++row)
            if (keywords.IsSelected(row)) {
                const QString keyword = keywords.TextMatrix(row, 0);
                if (!m_oProject->Keywords()->Contains(keyword))
                    throw vb::VbError(vb::ErrInvalidCall);
                selected.append(keyword);
            }
        for (const QString& keyword : selected)
            if (m_oProject->Keywords()->Contains(keyword))
                m_oProject->Keywords()->Remove(keyword);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_RemoveKeywords_Error :  ") + vb::describe(e));
        return;
    }
    if (!m_oProject->SaveKeywords()) {
        modCommon::WriteLog(
            QStringLiteral("frmMain_RemoveKeywords_Error :  the keyword file could not be written"));
        if (!m_oProject->FailureMessage().isEmpty()) {
            ui().MsgBox(m_oProject->FailureMessage(), UiServices::vbExclamation,
                        QStringLiteral("Delete Keyword"));
            if (ShuttingDown())
                return;
        }
    }
    PopulateKeywords();
    RefreshKeywordViews();
}

void frmMain::Exportkeywords() {
    try {
        const GridTable& keywords = grdKeywords->grid();
        if (keywords.Rows() <= keywords.FixedRows())
            return; // no keyword to export
        const QString filter = QStringLiteral("Text files (*.txt)|*.txt|All Files (*.*)|*.*");
        QString folder;
        const QString file = modWinApi::ShowFileDialog2(1, filter, 0, folder, QString(), QString());
        // The save dialog has asked before replacing a file: no second question.
        if (file.isEmpty() || ShuttingDown())
            return;
        QString text;
        for (int row = keywords.FixedRows(); row < keywords.Rows(); ++row)
            text += keywords.TextMatrix(row, 0) + QStringLiteral("\r\n");
        if (!fileio::writeTextFileAtomic(file, text + QStringLiteral("\r\n")))
            ui().MsgBox(QStringLiteral("The file could not be written: ") + file, UiServices::vbExclamation,
                        QStringLiteral("Save File"));
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_Exportkeywords_Error:  ") + vb::describe(e));
    }
}

void frmMain::BuildKeyword() {
    if (!m_oProject) {
        ui().MsgBox(QStringLiteral("Please create a project first before using the Keyword Builder function"),
                    UiServices::vbInformation, QStringLiteral("Keyword Builder"));
        return;
    }
    try {
        const std::weak_ptr<clsProject> builderProject = m_oProject;
        callWindowHook(windowHooks().ShowKeywordBuilder, this, m_oProject, false, [this, builderProject] {
            // Keywords the builder added to another project object are not this grid's.
            const ProjectPtr project = builderProject.lock();
            if (!project || project != m_oProject)
                return;
            m_oProject->LoadKeywords();
            PopulateKeywords();
            GridTable& keywords = grdKeywords->grid();
            if (keywords.Rows() > 0)
                keywords.setTopRow(keywords.Rows() - 1);
        });
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_BuildKeyword:  ") + vb::describe(e));
    }
}
