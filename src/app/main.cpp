#include "core/modCommon.h"
#include "projectdialogs/ProjectWindows.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrosa V5"));
    QApplication::setOrganizationName(QStringLiteral("Orlenwood"));
    installProjectWindows();
    return 0;
}
