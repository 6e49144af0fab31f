#pragma once

#include "keywords/KeywordTool.h"
#include "keywords/MetaKeywordSearch.h"
#include "keywords/clsKWBuilder.h"
#include "projects/clsProject.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeWidget;
class clsKeywordBuilder;

namespace Ui {
class frmKeywordBuilder;
}

// The keyword builder: the "Basic" tab gathers keywords from the META keywords of an engine's
// top result pages and keeps them per search term and language; the "Advance" tab asks the
// keyword-suggestion service for variations. Chosen keywords are added to the project.
class frmKeywordBuilder : public QDialog {
    Q_OBJECT
public:
    explicit frmKeywordBuilder(QWidget* parent = nullptr);
    ~frmKeywordBuilder() override;

    const ProjectPtr& Project() const { return m_oProject; }
    void setProject(const ProjectPtr& project) { m_oProject = project; }
    // The keywords moved to the project since the window was made, in the order moved.
    const QStringList& ReturnKeywords() const { return m_ReturnKeywords; }
    // Opened modally by the project editor, whose own copy of the keywords is the one to extend;
    // otherwise the project's keyword file is read again just before keywords are added.
    void setOpenedModal(bool modal) { m_openedModal = modal; }
    // Called besides RefreshCallingForm.
    void setRefreshCallback(std::function<void()> callback) { m_refreshCallback = std::move(callback); }

    // Prepares the window for Project(): work folder, stored terms and rows, the advanced lists.
    void Prepare();

    QString CountryCodeFileGoogle() const { return kwtool::CountryCodeFileGoogle(); }
    QString LanguageCodeFile() const { return kwtool::LanguageCodeFile(); }
    QStringList PopulateListCountryGoogle() const { return kwtool::PopulateListCountryGoogle(); }
    QStringList PopulateListLanguage() const { return kwtool::PopulateListLanguage(); }

    // The work folder (trailing "/").
    const QString& WorkFolder() const { return m_sWorkFolder; }
    bool Busy() const { return m_bBusy; }
    // Writes a list as a comma-separated file chosen by the user and opens it.
    void ExportKeywords(QTreeWidget* list);

signals:
    // Keywords were added to the project and saved: the opener reloads its keyword list.
    void RefreshCallingForm();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Basic tab: terms, rows and files.
    void PopulateKWCmb();
    void SaveSearchTerm();
    void LoadRelevantKW();
    void SaveRelevantKW();
    void DeleteSearchTerm();
    void DeletedRelevantKW();
    QString currentTermFile() const;
    bool termSelected() const;

    void SetHeaderKeywords();
    void PopulateEngine();
    // Fills the language list again when the engine data file changed since it was read (an engine
    // data update), keeping the chosen language where it is still listed.
    void RefreshEngines();
    void PopulateFilter();
    void PopulateListView();
    void addKeywordItem(const clsKWBuilder& row);
    void AddReturnKWs(QTreeWidget* list);
    void UpdateUI();
    void updateCaption();
    void setStatus(const QString& text);
    void reloadTerm();

    // Basic tab: the search.
    void onToolBarButton(int index);
    void Connect();
    void GoogleSearch();
    void StopSearch();
    void onSearchPageReceived();
    void onSearchProgress(int value, int maximum);
    void onSearchEnded(MetaKeywordSearch::Outcome outcome);
    void abortSearches();

    // Advance tab.
    void PrepareAdvanced();
    void SetHeaderKeywordAdv();
    void SetDeleteButton();
    void DoDelete();
    void DoGet();
    void onGetAdvanced();
    void onVariations(const QList<kwtool::Variation>& rows);
    void onAdvancedFinished();

    std::unique_ptr<Ui::frmKeywordBuilder> m_ui;
    QToolBar* m_toolbar = nullptr;
    QToolButton* m_toolButtons[6] = {}; // 1-based: Get, Stop, Delete, AddToList, Close
    QMenu* m_mnuDelete = nullptr;
    QAction* m_mnuDeleteItem[3] = {}; // 1-based
    QLabel* m_statusPanels[2] = {};

    ProjectPtr m_oProject;
    QStringList m_ReturnKeywords;
    QString m_sWorkFolder;
    bool m_bLoading = false;
    bool m_bTermChanged = false;
    bool m_bBusy = false;
    // Closes accepted so far: code that let events run sees that the user closed the window.
    int m_closeCount = 0;
    QString m_engineFileStamp; // path, size and time of the engine data file last read
    bool m_openedModal = false;
    KWBuilderRows m_colKeywords;
    QString m_searchTerm, m_searchLabel;
    QPointer<MetaKeywordSearch> m_search;
    QPointer<clsKeywordBuilder> m_keywordBuilder;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::function<void()> m_refreshCallback;
};
