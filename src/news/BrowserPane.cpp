/*
 * Ties a WebView to the toolbar buttons, status label and progress bar around it. The browser's
 * signals drive the pane: BeforeNavigate shows the status and progress and enables Stop,
 * ProgressChange moves the bar, and DocumentComplete hides and clears them. CommandStateChange
 * keeps the two flags that enable Back and Forward. Button clicks come back through Back, Forward,
 * Stop and Refresh, and the optional callbacks let the owning window react to navigation and to
 * refreshing a page it wrote itself.
 */
#include "news/BrowserPane.h"

#include "platform/widgets/WebView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>

BrowserPane::BrowserPane(WebView* browser, QLabel* statusText, QProgressBar* progress, QAbstractButton* back,
                         QAbstractButton* forward, QAbstractButton* stop, QAbstractButton* refresh,
                         QObject* parent)
    : QObject(parent), m_browser(browser), m_status(statusText), m_progress(progress), m_back(back),
      m_forward(forward), m_stop(stop) {
    connect(browser, &WebView::BeforeNavigate, this, &BrowserPane::BeforeNavigate);
    connect(browser, &WebView::CommandStateChange, this, &BrowserPane::CommandStateChange);
    connect(browser, &WebView::DocumentComplete, this, &BrowserPane::DocumentComplete);
    connect(browser, &WebView::ProgressChange, this, &BrowserPane::ProgressChange);
    connect(back, &QAbstractButton::clicked, this, &BrowserPane::Back);
    connect(forward, &QAbstractButton::clicked, this, &BrowserPane::Forward);
    connect(stop, &QAbstractButton::clicked, this, &BrowserPane::Stop);
    connect(refresh, &QAbstractButton::clicked, this, &BrowserPane::Refresh);
    // The status names addresses of outside pages: shown as text, never as markup.
    m_status->setTextFormat(Qt::PlainText);
    m_progress->setVisible(false);
    m_stop->setEnabled(false);
    UpdateBackForward();
}

void BrowserPane::UpdateBackForward() {
    m_back->setEnabled(m_bCanGoBack);
    m_forward->setEnabled(m_bCanGoForward);
}

void BrowserPane::Back() {
    // The flag guards the call as well as the button, so NavigationButton(1) does nothing when
    // there is no history.
    if (m_bCanGoBack)
        m_browser->GoBack();
}

void BrowserPane::Forward() {
    if (m_bCanGoForward)
        m_browser->GoForward();
}

void BrowserPane::Stop() {
    m_browser->Stop();
}

void BrowserPane::Refresh() {
    // An empty location means the pane shows text set by the window rather than a loaded page, so
    // the window is asked to redraw it; without a handler the browser's own refresh runs.
    if (m_browser->LocationPath().isEmpty() && onRefreshMessage) {
        onRefreshMessage();
        return;
    }
    m_browser->Refresh();
}

void BrowserPane::BeforeNavigate(const QString& url) {
    // The blank page is skipped, so loading it does not flash the status text and progress bar.
    if (url.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0)
        return;
    m_status->setText(QStringLiteral("Opening page ") + url + QStringLiteral(" ..."));
    m_progress->setVisible(true);
    m_stop->setEnabled(true);
    if (onNavigating)
        onNavigating();
}

void BrowserPane::CommandStateChange(int command, bool enable) {
    if (command == WebView::CommandForward)
        m_bCanGoForward = enable;
    else if (command == WebView::CommandBack)
        m_bCanGoBack = enable;
    UpdateBackForward();
}

void BrowserPane::DocumentComplete() {
    m_progress->setValue(0);
    m_progress->setVisible(false);
    m_status->clear();
    m_stop->setEnabled(false);
    if (onComplete)
        onComplete();
}

void BrowserPane::ProgressChange(int progress, int progressMax) {
    // A maximum outside 1 to 32766 keeps the old one, and a value outside 0 to the current maximum
    // is dropped: with a maximum of 100, ProgressChange(-1, 0) changes nothing.
    if (progressMax >= 1 && progressMax < 32767)
        m_progress->setMaximum(progressMax);
    if (progress >= 0 && progress <= m_progress->maximum())
        m_progress->setValue(progress);
}

QString messagePageHtml(const QString& text, const QString& link) {
    QString html =
        QStringLiteral("<p style=\"margin:16px\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
    if (!link.isEmpty())
        html += QStringLiteral("<p style=\"margin:16px\"><a href=\"") + link.toHtmlEscaped() +
                QStringLiteral("\">") + link.toHtmlEscaped() + QStringLiteral("</a></p>");
    return html;
}

bool BrowserPane::NavigationButton(int index) {
    switch (index) {
    case 1:
        Back();
        return true;
    case 2:
        Forward();
        return true;
    case 3:
        Stop();
        return true;
    case 4:
        Refresh();
        return true;
    default:
        return false;
    }
}
