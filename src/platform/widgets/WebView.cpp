/*
 * Shows local pages in a QTextBrowser and completes each navigation in two steps. start raises
 * BeforeNavigate, marks the view Loading, bumps a sequence number and queues finish on the event
 * loop with a zero-delay timer. finish gives up if the sequence has moved on because of a newer
 * navigation or Stop; otherwise it updates the history, the location and the shown content, then
 * emits the completion signals. display picks how a path is rendered. Link clicks and loadResource
 * resolve only local files, and http, https and mailto addresses go to ui().OpenUrl.
 */
#include "platform/widgets/WebView.h"

#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace {

const QString kBlank = QStringLiteral("about:blank");

// Whitespace-only text counts as blank too, so Navigate("  ") shows the blank page.
bool isBlank(const QString& target) {
    return target.trimmed().isEmpty() || target.trimmed().compare(kBlank, Qt::CaseInsensitive) == 0;
}

// A target as a local path; "" for the blank page and for anything that is no local file.
QString localPath(const QString& target) {
    if (isBlank(target))
        return QString();
    const QUrl url(target);
    if (url.isLocalFile())
        return url.toLocalFile();
    // An absolute path with no scheme is taken as it is; any other text, such as a relative path,
    // ends as "" and therefore as the blank page.
    if (target.startsWith(QLatin1Char('/')))
        return target;
    return QString();
}

bool isRemote(const QString& target) {
    const QString scheme = QUrl(target).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

QString messagePage(const QString& text) {
    return QStringLiteral("<html><body><p>") + text.toHtmlEscaped() + QStringLiteral("</p></body></html>");
}

// Folders come first, then files, both by name ignoring case, and "." and ".." are left out. Each
// link is a fully encoded file URL, HTML-escaped for the attribute, so a click goes through
// onAnchorClicked and Navigate, and a folder opens its own listing.
QString folderPage(const QString& folder) {
    QString page = QStringLiteral("<html><body><h3>") + folder.toHtmlEscaped() + QStringLiteral("</h3><ul>");
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                                             QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName() + (entry.isDir() ? QStringLiteral("/") : QString());
        page += QStringLiteral("<li><a href=\"") +
                QUrl::fromLocalFile(entry.absoluteFilePath()).toString(QUrl::FullyEncoded).toHtmlEscaped() +
                QStringLiteral("\">") + name.toHtmlEscaped() + QStringLiteral("</a></li>");
    }
    return page + QStringLiteral("</ul></body></html>");
}

} // namespace

// Turning off the built-in link following routes every click to onAnchorClicked, which alone
// decides between the pane, the desktop and nothing.
WebView::WebView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &WebView::onAnchorClicked);
}

void WebView::Navigate(const QString& target) {
    if (isRemote(target)) {
        // Remote pages belong in the desktop's browser; the pane keeps what it shows.
        ui().OpenUrl(target);
        return;
    }
    start(localPath(target), true);
}

// The index moves at once even though the page shows only when finish runs. addToHistory is false
// so the forward entries survive.
void WebView::GoBack() {
    if (!CanGoBack())
        return;
    --m_historyIndex;
    start(m_history[m_historyIndex], false);
}

void WebView::GoForward() {
    if (!CanGoForward())
        return;
    ++m_historyIndex;
    start(m_history[m_historyIndex], false);
}

// Raising the sequence makes the queued finish see a mismatch and return. DocumentComplete then
// carries the old location, because m_locationPath was not changed.
void WebView::Stop() {
    if (m_readyState != Loading)
        return;
    ++m_sequence; // the pending load is dropped
    m_readyState = Complete;
    emit DocumentComplete(LocationURL());
}

// Reloads the current path without touching the history; on the blank page it reloads the blank
// page.
void WebView::Refresh() {
    start(m_locationPath, false);
}

QString WebView::LocationURL() const {
    return m_locationPath.isEmpty() ? kBlank : QUrl::fromLocalFile(m_locationPath).toString();
}

// setHtml replaces the whole document, but m_locationPath and the history are left alone, so
// Refresh brings the file back.
void WebView::SetBodyHtml(const QString& html) {
    setHtml(QStringLiteral("<html><body>") + html + QStringLiteral("</body></html>"));
}

// The lambda captures the path by value and its own sequence. For example, two Navigate calls in
// one turn get sequences 5 and 6; finish(5) returns early and only the second page is shown.
void WebView::start(const QString& path, bool addToHistory) {
    emit BeforeNavigate(path.isEmpty() ? kBlank : QUrl::fromLocalFile(path).toString());
    m_readyState = Loading;
    const quint64 sequence = ++m_sequence;
    QTimer::singleShot(0, this,
                       [this, sequence, path, addToHistory] { finish(sequence, path, addToHistory); });
}

void WebView::finish(quint64 sequence, const QString& path, bool addToHistory) {
    if (sequence != m_sequence)
        return; // a later navigation or Stop took over
    emit ProgressChange(0, 100);
    if (addToHistory) {
        // Navigating after going back drops the forward entries. With history [a, b, c] at index
        // 0, navigating to d leaves [a, d] at index 1.
        while (m_history.size() > m_historyIndex + 1)
            m_history.removeLast();
        m_history.append(path);
        m_historyIndex = static_cast<int>(m_history.size()) - 1;
    }
    // The location must be set before display, because display takes the document's base URL from
    // m_locationPath to resolve the new page's relative links and images.
    m_locationPath = path;
    display(path);
    m_readyState = Complete;
    const QString url = LocationURL();
    emit NavigateComplete(url);
    // The button states are sent after the history is updated, so they match the page just shown.
    emit CommandStateChange(CommandForward, CanGoForward());
    emit CommandStateChange(CommandBack, CanGoBack());
    emit ProgressChange(100, 100);
    emit DocumentComplete(url);
}

void WebView::display(const QString& path) {
    // The base URL lets relative resources and links resolve against the page file; it is empty
    // for the blank page.
    document()->setBaseUrl(baseUrl());
    if (path.isEmpty()) {
        clear();
        return;
    }
    const QFileInfo info(path);
    if (info.isDir()) {
        setHtml(folderPage(info.absoluteFilePath()));
        return;
    }
    // This is checked after isDir so that folders get a listing rather than this message.
    if (!paths::fileExists(path)) {
        setHtml(messagePage(QStringLiteral("The page cannot be displayed: ") + path));
        return;
    }
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls")) {
        setHtml(QStringLiteral("<html><body><p>Spreadsheet report: <a href=\"") +
                QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped() +
                QStringLiteral("\">") + info.fileName().toHtmlEscaped() +
                QStringLiteral(
                    "</a></p><p>Click the name to open it in your spreadsheet program.</p></body></html>"));
        return;
    }
    // A file that cannot be read yields empty text, so it shows as an empty page rather than the
    // message.
    const auto bytes = fileio::readFile(path);
    const QString text = bytes ? fileio::decodeOutsideText(*bytes) : QString();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        setHtml(text);
    else
        setHtml(QStringLiteral("<html><body><pre>") + text.toHtmlEscaped() +
                QStringLiteral("</pre></body></html>"));
}

QUrl WebView::baseUrl() const {
    return m_locationPath.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_locationPath);
}

// QTextBrowser's own loader is never consulted. A URL that is not local, or a missing file,
// returns an empty QVariant, and the resource is left out.
QVariant WebView::loadResource(int type, const QUrl& name) {
    // Images and style sheets of local pages only: nothing is fetched from the network.
    const QUrl resolved = name.isRelative() ? baseUrl().resolved(name) : name;
    if (!resolved.isLocalFile())
        return QVariant();
    const QString path = resolved.toLocalFile();
    if (!paths::fileExists(path))
        return QVariant();
    const auto bytes = fileio::readFile(path);
    return bytes ? QVariant(*bytes) : QVariant();
}

void WebView::onAnchorClicked(const QUrl& url) {
    // A bare fragment such as "#top" scrolls within the current page, with no navigation and no
    // history entry.
    if (url.isRelative() && url.path().isEmpty() && url.hasFragment()) {
        scrollToAnchor(url.fragment());
        return;
    }
    const QUrl resolved = url.isRelative() ? baseUrl().resolved(url) : url;
    // A non-local URL that is not http, https or mailto is ignored.
    if (!resolved.isLocalFile()) {
        if (isRemote(resolved.toString()))
            ui().OpenUrl(resolved.toString());
        return;
    }
    const QString path = resolved.toLocalFile();
    const QString suffix = QFileInfo(path).suffix().toLower();
    // These kinds go to the desktop's program; every other local file, and every folder, navigates
    // in the pane and adds a history entry.
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls") || suffix == QLatin1String("pdf")) {
        ui().OpenUrl(path); // the desktop's program for it
        return;
    }
    Navigate(path);
}
