// The main window's news part: the one news check of a run, three seconds after the window has
// loaded, the "You have news!" panel and the status bar's "News" panel.
#include "mainwindow/frmMain.h"

#include "news/NewsMessages.h"
#include "news/clsNewsProcess.h"
#include "platform/vb/VbDate.h"
#include "platform/widgets/CollapsiblePanel.h"
#include "projects/WindowHooks.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <functional>

namespace {

constexpr int kNewsPanelHidden = -20000;

// A click on a plain control (the status bar's panels have no click signal of their own).
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> onClick)
        : QObject(parent), m_onClick(std::move(onClick)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_onClick();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

void frmMain::ConnectNewsControls() {
    connect(lblViewNews, &QLabel::linkActivated, this, [this] {
        ShowNews();
        HideNewsPanel();
    });
    connect(XPPanelFrmNews, &CollapsiblePanel::PanelStateChanged, this, [this] { HideNewsPanel(); });
    stbPanel[5]->installEventFilter(new ClickFilter(stbPanel[5], [this] { ShowNews(); }));
    stbPanel[5]->setCursor(Qt::PointingHandCursor);
    connect(tmrCloseObj, &QTimer::timeout, this, &frmMain::CloseNewsObject);
}

void frmMain::tmrNewsUpdate_Timer() {
    tmrNewsUpdate->stop();
    CheckNews();
}

void frmMain::CheckNews() {
    // Without a vendor server there is nothing to ask; once a run is enough.
    if (m_bNewsChecked || newsmsg::VendorServer().isEmpty())
        return;
    m_bNewsChecked = true;
    m_oNewsProcess = new clsNewsProcess(this);
    connect(m_oNewsProcess, &clsNewsProcess::Completed, this, &frmMain::m_oNewsProcess_Completed);
    const vb::Date last = m_oNewsProcess->GetLastDownLoadDate();
    if (vb::DaySerial(vb::Now()) - vb::DaySerial(last) > 0)
        m_oNewsProcess->Connect();
}

void frmMain::m_oNewsProcess_Completed(bool NewItems, bool Failed) {
    if (NewItems && !Failed)
        ShowNewsPanel();
    // Released by tmrCloseObj, outside this handler of the object's own event.
    m_sCloseObjectName = QStringLiteral("m_oNewsProcess");
    tmrCloseObj->start();
}

void frmMain::CloseNewsObject() {
    if (m_sCloseObjectName.compare(QLatin1String("m_oNewsProcess"), Qt::CaseInsensitive) != 0 ||
        !m_oNewsProcess)
        return;
    ReleaseNewsProcess();
}

void frmMain::ReleaseNewsProcess() {
    if (!m_oNewsProcess)
        return;
    m_oNewsProcess->disconnect(this);
    m_oNewsProcess->CloseHTTPForm();
    m_oNewsProcess->deleteLater();
    m_oNewsProcess = nullptr;
}

void frmMain::ShowNews() {
    callWindowHook(windowHooks().ShowNews, this);
}

void frmMain::ShowNewsPanel() {
    {
        // Shown open; expanding here is no user's choice, so it does not hide the panel again.
        const QSignalBlocker blocker(XPPanelFrmNews);
        XPPanelFrmNews->setCollapsed(false);
    }
    readLayoutInputs();
    m_layout.XPPanelFrmNews.Top = m_layout.ClientHeight - 2475;
    const int left = m_layout.ClientWidth - 2115;
    m_layout.XPPanelFrmNews.Left = left > 1000 ? left : 1000;
    ResizeControl();
    XPPanelFrmNews->raise();
}

void frmMain::HideNewsPanel() {
    m_layout.XPPanelFrmNews.Left = kNewsPanelHidden;
    applyLayout();
}

bool frmMain::isNewsPanelShown() const {
    return m_layout.XPPanelFrmNews.Left >= 0;
}
