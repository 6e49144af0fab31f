#pragma once

#include "projects/clsMain.h"
#include "projects/clsProject.h"

#include <QDialog>
#include <memory>
#include <vector>

class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class GridTable;

namespace Ui {
class frmProject;
}

// The project editor: a new project or the open one, with its engines,
// keywords, sites, schedule, report mail and options. The editor works on a
// copy of the project; a successful OK writes the copy to disk and only then
// hands it back into `Project`, so Cancel leaves the project as it was.
class frmProject : public QDialog {
    Q_OBJECT
public:
    explicit frmProject(QWidget* parent = nullptr);
    ~frmProject() override;

    // The project to edit; set before the dialog is shown.
    const ProjectPtr& Project() const { return m_Project; }
    void setProject(ProjectPtr project);
    // The project list, against which the name is checked (other projects' names
    // are taken).
    void setMain(MainPtr main) { m_Main = std::move(main); }
    // False only after a successful OK: a dialog ended any other way (Cancel, the close box, the
    // program shutting down under it) changed nothing.
    bool Cancelled() const { return m_Cancelled; }

    // Refills the keyword grid from the edited project's keywords.
    void PopulateKeywords();
    // The copy the dialog edits (the keyword and site commands change it at
    // once).
    const ProjectPtr& EditedProject() const { return m_edit; }

    // Loads the controls; runs when the dialog is first shown.
    void Form_Load();

    // The link to the web-search service's registration page.
    static QString GoogleApiRegisterPage();

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // General and the fields of every tab.
    void LoadFields();
    bool ValidForm();
    bool AssignProjectProperty();
    void cmdOK_Click();
    void EnableControls();
    void chkGoogleApi_Click();
    void setBackColor(QWidget* widget, bool windowColour);

    // Engines.
    void PopulateEngine();
    // With no engine known at all, the Engines tab says where engines come from and opens the
    // windows that make them; the list is filled again when such a window closes.
    void ShowNoEnginesHint();
    void OpenEngineWindow(bool builder);
    bool anyEngineTicked() const;

    // Keywords.
    void InitializeGridControl();
    void fitKeywordColumns();
    void AddKeywords();
    void AddKeywordColToGrid(const vb::Collection<QString>* keywords);
    void RemoveKeywords();
    void SetAllOptimize(int value);
    void SelectAllKeywords(bool select);
    void Exportkeywords();
    void BuildKeyword();
    void showKeywordMenu(const QPoint& position);
    int keywordRowCount() const;
    bool anyKeywordRowSelected() const;
    KeywordCollectionPtr keywordCollection() const;
    GridTable& grid() const;

    // Sites.
    void PopulateOwnURLs();
    void PopulateCompetitorURLs();
    void AddURLs();
    void AddCompetitorURL();
    void DeleteURL(QTreeWidget* list);
    QTreeWidgetItem* addSiteItem(QTreeWidget* list, const QString& url, bool competitor);

    std::unique_ptr<Ui::frmProject> m_ui;
    QMenu* m_mnuKeyword = nullptr;
    ProjectPtr m_Project;
    ProjectPtr m_edit;
    MainPtr m_Main;
    bool m_Cancelled = true;
    bool m_newProject = false;
    bool m_loaded = false;
    // Engine nodes in the order they were added.
    std::vector<QTreeWidgetItem*> m_engineNodes;
};
