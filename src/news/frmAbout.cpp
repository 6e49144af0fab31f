/*
 * The about dialog fills its labels from the program's title and version globals and, when a
 * register object exists, from the dealer's name, email and address. It closes through its OK
 * button and is centred once it has its size.
 */
#include "news/frmAbout.h"

#include "core/clsRegister.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "corewindows/modCommonUi.h"
#include "ui_frmAbout.h"

#include <QApplication>
#include <QIcon>

const QString frmAbout::kWarning = QStringLiteral(
    "Warning: This computer program is protected by copyright law and international treaties. "
    "Unauthorized reproduction or distribution of this program, or any portion of it, may result in "
    "severe civil and criminal penalties, and will be prosecuted to the maximum extent possible under "
    "the law.");

QString frmAbout::VersionText(int major, int minor, int revision) {
    // Example: VersionText(2, 3, 7) gives "Version: 2.3.07"; a revision of 123 stays "123".
    return QStringLiteral("Version: %1.%2.%3").arg(major).arg(minor).arg(revision, 2, 10, QLatin1Char('0'));
}

frmAbout::frmAbout(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmAbout>()) {
    m_ui->setupUi(this);
    const QString title = modGlobals::AppTitle();
    setWindowTitle(QStringLiteral("About ") + title);
    m_ui->lblTitle->setText(title);
    m_ui->imgLogo->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    m_ui->lblVersion->setText(
        VersionText(modGlobals::VersionMajor(), modGlobals::VersionMinor(), modGlobals::VersionRevision()));
    // Without a register, two line breaks give the dealer label the height of three lines.
    QString dealer = QStringLiteral("\n\n");
    if (g_oRegister)
        dealer = g_oRegister->Dealername() + QLatin1Char('\n') + g_oRegister->DealerEmail() +
                 QLatin1Char('\n') + g_oRegister->DealerURL();
    m_ui->lblDealer->setText(dealer);
    m_ui->lblWarning->setText(kWarning);
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &frmAbout::accept);
    adjustSize();
    modCommon::CenterForm(this);
}

frmAbout::~frmAbout() = default;
