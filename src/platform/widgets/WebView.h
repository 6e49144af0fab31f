#pragma once

#include <QString>
#include <QStringList>
#include <QTextBrowser>

// The program's browser pane: shows local pages (reports, news, the optimizer report) in a
// QTextBrowser. It runs no scripts and fetches nothing remote; remote links go to the desktop's
// browser. A .txt file is shown as preformatted text, a spreadsheet as a page with a link that
// opens it in the desktop's spreadsheet program, a folder as a list of its files.
//
// Navigation completes through the event loop, as a real browser's does: Navigate() raises
// BeforeNavigate at once and the rest (NavigateComplete, CommandStateChange, ProgressChange,
// DocumentComplete) once the page is loaded; ReadyState() tells when.
class WebView : public QTextBrowser {
    Q_OBJECT
public:
    enum ReadyState : int { Uninitialized = 0, Loading = 1, Loaded = 2, Interactive = 3, Complete = 4 };
    // CommandStateChange's commands.
    static constexpr int CommandForward = 1, CommandBack = 2;

    explicit WebView(QWidget* parent = nullptr);

    // A local path, a file URL, "about:blank" (any case), or an http/https/mailto address (handed to
    // the desktop; the pane stays where it is).
    void Navigate(const QString& target);
    void GoBack();
    void GoForward();
    void Stop();
    void Refresh();

    // "about:blank" or the file URL of what is shown.
    QString LocationURL() const;
    // The local path of what is shown; "" for the blank page.
    QString LocationPath() const { return m_locationPath; }
    ReadyState readyState() const { return m_readyState; }
    bool CanGoBack() const { return m_historyIndex > 0; }
    bool CanGoForward() const { return m_historyIndex + 1 < m_history.size(); }

    // No dialogs are ever shown by the pane; kept for the callers that set it.
    bool Silent() const { return m_silent; }
    void setSilent(bool silent) { m_silent = silent; }

    // Replaces the shown document's body (its inner HTML); the location stays.
    void SetBodyHtml(const QString& html);

signals:
    void BeforeNavigate(const QString& url);
    void NavigateComplete(const QString& url);
    void DocumentComplete(const QString& url);
    void ProgressChange(int progress, int progressMax);
    void CommandStateChange(int command, bool enable);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void start(const QString& path, bool addToHistory);
    void finish(quint64 sequence, const QString& path, bool addToHistory);
    void display(const QString& path);
    void onAnchorClicked(const QUrl& url);
    QUrl baseUrl() const;

    QStringList m_history; // local paths, "" for the blank page
    int m_historyIndex = -1;
    QString m_locationPath;
    ReadyState m_readyState = Uninitialized;
    quint64 m_sequence = 0;
    bool m_silent = false;
};
