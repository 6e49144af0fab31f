#pragma once

#include "projects/clsProject.h"
#include "reports/ReportContext.h"

#include <QDialog>
#include <QString>
#include <memory>

class QComboBox;
class QLabel;
class QToolButton;
class clsVista;
namespace Ui {
class frmReport;
}

// The report window: a list bar of the eight report kinds, a format toolbar (HTML, spreadsheet,
// text) with the file commands, the date panel and a browser pane that shows the report file of
// the chosen kind, format and dates, building it first when it does not exist. The builders are
// plain functions (ReportContext.h); the window only gathers their context and shows the result.
class frmReport : public QDialog {
    Q_OBJECT
public:
    explicit frmReport(QWidget* parent = nullptr);
    ~frmReport() override;

    // Set both, then Prepare.
    void setProject(const ProjectPtr& project);
    void setVista(const std::shared_ptr<clsVista>& vista);
    // Fills the window for the project and shows the URL summary of the newest date.
    void Prepare();

    // Build the current kind's report in one format and show it.
    void ExcelReport();
    void TextReport();
    void HTMLReport();

    // What a builder gets for the window's current choices (the reporter is built afresh).
    reports::ReportContext CurrentContext();
    reports::ReportChoices CurrentChoices() const;
    bool Generating() const { return m_bGenerating; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // Event handlers.
    void ctListBar_ItemClick(int item);
    void ToolBarButton_Click(int index);
    void cboDate_Click();
    void cboCompareDate_Click();
    void optCompareSetting_Click(int index);
    void optScore_Click(int index);
    void cmdNewReport_Click();
    void ChartReport(reports::ReportKind kind);
    void wbsReport_BeforeNavigate2(const QString& url);
    void wbsReport_ProgressChange(int progress, int progressMax);
    void wbsReport_DocumentComplete();
    void wbsReport_CommandStateChange(int command, bool enable);

    // Navigation, files and state.
    void NavigateReport();
    void RefreshReport();
    void ShowReportFile(const QString& path);
    QString GetReportFullPath();
    QString GetReportFileName();
    void DeleteReport();
    void SaveReportAs();
    void MailReport();
    void UpdateFileButtons();
    void UpdateUI();
    void ShowReportPane();
    void ShowHistoryOptions();
    void ShowScoreOptions();
    void SetFormatButton(int n);
    void PopulateReportDate();
    void PopulateEngines(QComboBox* list);
    void PopulateURLs(QComboBox* list);
    void PopulateChartTypes();
    // The program began to end, or the user closed the window, while its code let events run: that
    // code returns at once.
    bool Stopped() const;
    // False when stopped meanwhile.
    bool WaitForBrowser();
    void StepProgress();
    void InitListBar();
    void InitToolbar();

    reports::ReportKind CurrentKind() const;
    int PressedFormat() const;
    QToolButton* ToolBarButton(int index) const;
    QToolButton* ListBarItem(int item) const;
    reports::ReportProgress MakeProgress();

    std::unique_ptr<Ui::frmReport> m_ui;
    QLabel* m_sbrPanel1 = nullptr;
    QLabel* m_sbrPanel2 = nullptr;

    ProjectPtr m_oProject;
    std::shared_ptr<clsVista> m_oVista;
    ReporterPtr m_oReporter;
    QString m_sReportFolder; // with a trailing "/"
    QString m_sStyleSheet;
    QString m_sReportKind; // the list bar's tag
    QString m_sDetailsPage;
    QString m_sHistoryPage;
    QString m_sScorePage;
    int m_iCurrentItem = 0;
    bool m_bGenerating = false;
    bool m_bDateChanging = false;
    bool m_bOptionsShown = false;
    bool m_bPreparing = false;
    bool m_bHTMLOnly = false;
    bool m_bCanGoBack = false;
    bool m_bCanGoForward = false;
    bool m_bCloseRequested = false;
};
