#include "core/modCommon.h"
#include "lookup/EngineWindows.h"
#include "mail/MailWindows.h"
#include "reports/ReportWindows.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrosa V5"));
    QApplication::setOrganizationName(QStringLiteral("Orlenwood"));
    installEngineWindows();
    installReportWindows();
    installMailWindows();
    return 0;
}
