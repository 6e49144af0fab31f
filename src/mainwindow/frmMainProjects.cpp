// The main window's project list, project commands, engine and URL lists and keyword grid.
#include "core/modCommon.h"
#include "core/modWinApi.h"
#include "mainwindow/frmMain.h"
#include "platform/FileIO.h"
#include "platform/GridTable.h"
#include "platform/GridTableView.h"
#include "platform/Paths.h"
#include "platform/UiServices.h"
#include "platform/vb/VbError.h"
#include "projects/WindowHooks.h"
#include "projects/clsVista.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

void frmMain::PopulateProjects() {
    m_bPopulatingProjects = true;
    {
        const QSignalBlocker blocker(cboProjects);
        cboProjects->clear();
        if (m_oMain && m_oMain->IDNames())
            for (const IDNamePtr& entry : *m_oMain->IDNames())
                if (entry)
                    cboProjects->addItem(entry->Name());
        if (cboProjects->count() > 0)
            cboProjects->setCurrentIndex(0);
    }
    m_bPopulatingProjects = false;
    if (cboProjects->count() > 0)
        cboProjects_Click();
    else
        ClearProjectLists();
}

void frmMain::cboProjects_Click() {
    OpenProject(cboProjects->currentText());
}

void frmMain::OpenProject(const QString& name) {
    try {
        if (!m_oMain || !m_oMain->IDNames() || !m_oMain->IDNames()->Contains(name))
            return;
        m_bLoadingProject = true;
        const IDNamePtr& entry = m_oMain->IDNames()->Item(name);
        auto project = std::make_shared<clsProject>();
        project->setID(entry->ID());
        project->setName(entry->Name());
        project->GetSettings();
        auto vista = std::make_shared<clsVista>();
        vista->InitializeDB(project->GetPath());
        m_oProject = project;
        m_oVista = vista;
        PopulateEngines();
        PopulateURLs();
        PopulateKeywords();
        PopulateReportDate();
        if (!m_bPopulatingProjects && smtMain->currentIndex() == 0) {
            CreateView();
            PopulateLastResult();
        }
        m_bLoadingProject = false;
        UpdateUI();
    } catch (const std::exception& e) {
        m_bLoadingProject = false;
        modCommon::WriteLog(QStringLiteral("frmMain_cboProjects_Click_Error: ") + vb::describe(e));
    }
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
    auto project = std::make_shared<clsProject>();
    if (!windowHooks().EditProject(this, project, true, m_oMain) || !m_oMain)
        return;
    const QString name = project->Name();
    if (!m_oMain->IDNames()->Contains(name))
        m_oMain->IDNames()->Add(std::make_shared<clsIDName>(project->ID(), name), name);
    m_oMain->SaveProject();
    PopulateProjects();
    const int index = cboProjects->findText(name, Qt::MatchFixedString);
    if (index > 0) {
        const QSignalBlocker blocker(cboProjects);
        cboProjects->setCurrentIndex(index);
        cboProjects_Click();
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
        if (windowHooks().EditProject(this, m_oProject, false, m_oMain)) {
            const QString newName = m_oProject->Name();
            if (newName.compare(keptName, Qt::CaseInsensitive) != 0) {
                cboProjects->setItemText(cboProjects->currentIndex(), newName);
                m_oMain->ChangeProjectName(keptName, newName);
            }
            PopulateEngines();
            PopulateKeywords();
            PopulateURLs();
            ShowAutoRunState();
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
        if (ui().MsgBox(QStringLiteral("Are you sure you want to delete selected project?"),
                        UiServices::vbQuestion + UiServices::vbYesNo,
                        QStringLiteral("Remove Project")) != UiServices::vbYes)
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
            ClearProjectLists();
            grdReport->grid().setRows(1);
            grdlookUp->grid().setRows(1);
            lvwRanking->clear();
            for (QComboBox* list : {cboReportDate, cboCompare, cboCompare1, cboCompare2})
                list->clear();
            for (QDateEdit* picker : {dtpFrom, dtpTo, dtpScoreFrom, dtpScoreTo})
                picker->setDate(QDate::currentDate());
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

void frmMain::ImportPreviousVersionProjects() {
    showNotAvailableYet();
}

void frmMain::PopulateEngines() {
    lvwEngines->clear();
    if (!m_oProject)
        return;
    for (const QString& engine : *m_oProject->Engines()) {
        auto* item = new QTreeWidgetItem(lvwEngines, {engine});
        item->setData(0, modCommon::ItemKeyRole, engine);
    }
    // The first item starts selected, as the list control did (the views read the selection).
    if (QTreeWidgetItem* first = lvwEngines->topLevelItem(0))
        modCommon::SelectListItem(lvwEngines, first->data(0, modCommon::ItemKeyRole).toString());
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
                if (keyword && keyword->Optimize() != 0)
                    keywords.setTextMatrix(keywords.addRow(), 0, keyword->Keyword());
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
    showNotAvailableYet();
}

void frmMain::RemoveKeywords() {
    GridTable& keywords = grdKeywords->grid();
    if (keywords.SelectedRows() == 0 || !m_oProject)
        return;
    if (ui().MsgBox(QStringLiteral("Are you sure you want to delete selected Keyword(s)?"),
                    UiServices::vbQuestion + UiServices::vbYesNo,
                    QStringLiteral("Delete Keyword")) != UiServices::vbYes)
        return;
    try {
        for (int row = keywords.FixedRows(); row < keywords.Rows(); ++row)
            if (keywords.IsSelected(row))
                m_oProject->Keywords()->Remove(keywords.TextMatrix(row, 0));
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_RemoveKeywords_Error :  ") + vb::describe(e));
        return;
    }
    m_oProject->SaveKeywords();
    PopulateKeywords();
    if (smtMain->currentIndex() == 0) {
        CreateView();
        PopulateLastResult();
    }
}

void frmMain::Exportkeywords() {
    try {
        const GridTable& keywords = grdKeywords->grid();
        if (keywords.Rows() <= keywords.FixedRows())
            return; // no keyword to export
        const QString filter = QStringLiteral("Text files (*.txt)|*.txt|All Files (*.*)|*.*");
        QString folder;
        QString file = modWinApi::ShowFileDialog2(1, filter, 0, folder, QString(), QString());
        if (file.isEmpty())
            return;
        if (paths::fileExists(file) &&
            ui().MsgBox(QStringLiteral("This file is existing. Are you sure to replace it?"),
                        UiServices::vbInformation + UiServices::vbYesNo,
                        QStringLiteral("Export Keywords")) != UiServices::vbYes) {
            file = modWinApi::ShowFileDialog2(1, filter, 0, folder, QString(), QString());
            if (file.isEmpty())
                return;
        }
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
    callWindowHook(windowHooks().ShowKeywordBuilder, this, m_oProject, false, [this] { PopulateKeywords(); });
}
