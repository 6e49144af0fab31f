// The ranking summary of the main window: the ranking grid as an HTML page, opened in the
// desktop's browser.
#include "core/modCommon.h"
#include "core/modWinApi.h"
#include "corewindows/clsFileController.h"
#include "mainwindow/frmMain.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbDate.h"
#include "platform/vb/VbError.h"
#include "platform/widgets/GridTableView.h"
#include "reports/RankingSummary.h"
#include "reports/ReportPage.h"

#include <QComboBox>
#include <QTreeWidget>

void frmMain::ShowReport() {
    const QString templatePath = reports::TemplatePath(QStringLiteral("rankingsummary.html"));
    if (templatePath.isEmpty() || !paths::fileExists(templatePath)) {
        ui().MsgBox(
            QStringLiteral("The report template file is not found. Please re-install the report template "
                           "file and try again."),
            UiServices::vbCritical + UiServices::vbOKOnly, QStringLiteral("Show Report"));
        return;
    }
    const QString templateText = clsFileController().OpenTextFile(templatePath);
    if (cboReportDate->count() == 0)
        return;
    try {
        const auto reportDate = vb::ParseDate(cboReportDate->currentText());
        if (!reportDate)
            throw vb::VbError(vb::ErrTypeMismatch);
        // With a single lookup date the compare list is empty: the page then has no compare date.
        const auto compareDate = vb::ParseDate(cboCompare->currentText());
        m_oReporter = modCommon::SetReporter();
        const QList<QTreeWidgetItem*> engines = lvwEngines->selectedItems();
        reports::RankingSummaryInputs inputs;
        inputs.project = m_oProject.get();
        inputs.reportDate = *reportDate;
        inputs.compareDate = compareDate.value_or(0);
        inputs.engine = engines.isEmpty() ? QString() : engines.first()->text(0);
        m_reportFill->Finish(); // the report shows the grid's rows: a fill still being built first
        inputs.grid = &grdReport->grid();
        inputs.reporter = m_oReporter.get();
        const QString file = reports::WriteRankingSummary(templateText, inputs);
        modWinApi::ShellOpen(file, 1);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_ShowReport Error: ") + vb::describe(e));
    }
}
