#include "core/modCommon.h"
#include "mail/MailWindows.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrosa V5"));
    QApplication::setOrganizationName(QStringLiteral("Orlenwood"));
    installMailWindows();
    return 0;
}
