#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAbstractButton;
class QLabel;
class QProgressBar;
class WebView;

// The browser pane the news, support and tell-a-friend windows share: the browser with its Back,
// Forward, Stop and Refresh buttons, a status text and a progress bar that follow its navigation.
class BrowserPane : public QObject {
    Q_OBJECT
public:
    BrowserPane(WebView* browser, QLabel* statusText, QProgressBar* progress, QAbstractButton* back,
                QAbstractButton* forward, QAbstractButton* stop, QAbstractButton* refresh, QObject* parent);

    bool CanGoBack() const { return m_bCanGoBack; }
    bool CanGoForward() const { return m_bCanGoForward; }
    // Buttons 1 and 2 from the flags.
    void UpdateBackForward();

    void Back();
    void Forward();
    void Stop();
    void Refresh();
    // Runs the browser toolbar's navigation buttons (1 Back, 2 Forward, 3 Stop, 4 Refresh), which
    // every browser window numbers alike; false for any other button.
    bool NavigationButton(int index);

    // Called before a navigation to a page other than the blank one, and when the document is
    // complete (the support window's hourglass).
    std::function<void()> onNavigating;
    std::function<void()> onComplete;
    // Refresh of a pane that shows no page of its own (the window reloads what it shows).
    std::function<void()> onRefreshMessage;

private:
    void BeforeNavigate(const QString& url);
    void CommandStateChange(int command, bool enable);
    void DocumentComplete();
    void ProgressChange(int progress, int progressMax);

    WebView* m_browser;
    QLabel* m_status;
    QProgressBar* m_progress;
    QAbstractButton* m_back;
    QAbstractButton* m_forward;
    QAbstractButton* m_stop;
    bool m_bCanGoBack = false;
    bool m_bCanGoForward = false;
};

// A plain page with one message, for the browser panes' own texts (waiting, no server set).
QString messagePageHtml(const QString& text, const QString& link = QString());
