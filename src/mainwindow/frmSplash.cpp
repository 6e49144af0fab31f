/*
 * Shows a frameless, always-on-top start-up picture that does not take the focus, painted by hand
 * with the program title and version over a gradient. One instance per run lives in a guarded
 * pointer. Show makes and shows it, and Unload or the 2.5-second single-shot timer closes it.
 * Because the widget deletes itself on close, the pointer then reads null, so current returns
 * nullptr and a later Show can make a new one.
 */
#include "mainwindow/frmSplash.h"

#include "core/clsRegister.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "corewindows/modCommonUi.h"
#include "mainwindow/Resources.h"
#include "platform/ui/UiServices.h"
#include "ui_frmSplash.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {
// A guarded pointer turns null by itself once the splash is deleted, which happens on close
// because of WA_DeleteOnClose.
QPointer<frmSplash> g_splash;
}

frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_ui(std::make_unique<Ui::frmSplash>()), m_timer(new QTimer(this)) {
    m_ui->setupUi(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(400, 300); // 6000 x 4500 twips
    m_ui->imgLogo->setPixmap(programIcon().pixmap(80, 80));
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(2500);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &frmSplash::Timer1_Timer);
    Form_Load();
}

frmSplash::~frmSplash() = default;

bool frmSplash::showsMakerLogo(const QString& dealerName) {
    return dealerName.contains(QLatin1String("Orlenwood"), Qt::CaseInsensitive);
}

void frmSplash::Form_Load() {
    modCommon::CenterForm(this);
    // The logo shows only when a register object exists and its dealer name matches; without a
    // register it stays hidden.
    m_ui->imgLogo->setVisible(g_oRegister && showsMakerLogo(g_oRegister->Dealername()));
    m_timer->start();
}

void frmSplash::Timer1_Timer() {
    // Clears the busy state of the shared UI services before the splash closes itself.
    ui().SetBusy(false);
    close();
}

void frmSplash::Show() {
    // Only one splash at a time: a second Show while one is up does nothing.
    if (g_splash)
        return;
    g_splash = new frmSplash();
    g_splash->show();
    g_splash->raise();
    // Yield lets pending events run, so the new window paints before the caller goes on.
    ui().Yield();
}

void frmSplash::Unload() {
    if (g_splash)
        g_splash->close();
}

frmSplash* frmSplash::current() {
    return g_splash.data();
}

void frmSplash::paintEvent(QPaintEvent*) {
    // The splash picture: the product name over a blue gradient.
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0x1d, 0x5f, 0xa8));
    gradient.setColorAt(1, QColor(0x0b, 0x2a, 0x55));
    painter.fillRect(rect(), gradient);
    painter.setPen(QColor(0x7f, 0xd3, 0x6b));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    painter.setPen(Qt::white);
    QFont title = font();
    title.setPointSize(30);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(0, 60, width(), 60), Qt::AlignCenter, modGlobals::AppTitle());

    QFont line = font();
    line.setPointSize(11);
    painter.setFont(line);
    painter.drawText(QRect(0, 120, width(), 30), Qt::AlignCenter,
                     QStringLiteral("Search engine ranking tracker"));
    painter.drawText(QRect(0, 150, width(), 24), Qt::AlignCenter,
                     QStringLiteral("Version %1.%2.%3")
                         .arg(modGlobals::VersionMajor())
                         .arg(modGlobals::VersionMinor())
                         .arg(modGlobals::VersionRevision()));
    painter.drawText(QRect(0, height() - 40, width() - 20, 24), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Starting ..."));
}
