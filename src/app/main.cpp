#include "core/modCommon.h"
#include "keywords/KeywordWindows.h"
#include "lookup/EngineWindows.h"
#include "projectdialogs/ProjectWindows.h"
#include "reports/ReportWindows.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrosa V5"));
    QApplication::setOrganizationName(QStringLiteral("Orlenwood"));
    // Windows of other libraries that the main window and the project editor open.
    installEngineWindows();
    installProjectWindows();
    installReportWindows();
    installKeywordWindows();
    return 0;
}
