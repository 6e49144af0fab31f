// The main window's project list, project commands, engine and URL lists and keyword grid.
#include "core/modCommon.h"
#include "mainwindow/frmMain.h"
#include "platform/GridTable.h"
#include "platform/GridTableView.h"
#include "platform/UiServices.h"
#include "platform/vb/VbError.h"
#include "projects/WindowHooks.h"
#include "projects/clsVista.h"

#include <QComboBox>
#include <QHeaderView>
#include <QSignalBlocker>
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
    grdKeywords->grid().setRows(1);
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
    showNotAvailableYet();
}

void frmMain::DeleteProject() {
    showNotAvailableYet();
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
}

void frmMain::PopulateKeywords() {
    GridTable& keywords = grdKeywords->grid();
    keywords.setRedraw(false);
    keywords.setRows(1);
    if (m_oProject)
        for (const KeywordPtr& keyword : *m_oProject->Keywords())
            if (keyword && keyword->Optimize() != 0)
                keywords.setTextMatrix(keywords.addRow(), 0, keyword->Keyword());
    keywords.setRedraw(true);
    setStatusText(3, QString::number(keywords.Rows() - 1));
}

void frmMain::AddKeywords() {
    showNotAvailableYet();
}

void frmMain::RemoveKeywords() {
    showNotAvailableYet();
}

void frmMain::Exportkeywords() {
    showNotAvailableYet();
}

void frmMain::BuildKeyword() {
    if (!m_oProject) {
        ui().MsgBox(QStringLiteral("Please create a project first before using the Keyword Builder function"),
                    UiServices::vbInformation, QStringLiteral("Keyword Builder"));
        return;
    }
    callWindowHook(windowHooks().ShowKeywordBuilder, this, m_oProject, false, [this] { PopulateKeywords(); });
}
