/*
 * Routes every message box, dialog and desktop hand-off through one process-wide UiServices, and
 * holds the rules its implementations share. ui() returns the instance installed with setUi, else
 * the standard one: the one setStandardUi gave, or else an implementation that waits for nobody,
 * created on first use. openableTarget decides what may reach the desktop. The file dialog helpers
 * turn the program's pipe-separated filter form into Qt filters and pick folders and endings for
 * those dialogs.
 */
#include "platform/ui/UiServices.h"

#include "platform/storage/Paths.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <utility>

namespace {
// A function-local static exists before its first caller, whatever the order of static
// initialisation; setUi swaps it and ui() reads it.
UiServices*& installed() {
    static UiServices* services = nullptr;
    return services;
}

// The suffix compare ignores case, so "Report.PDF" passes; .csv passes only for a file the user
// chose.
bool hasKnownExtension(const QString& path, OpenOrigin origin) {
    static const QStringList known = {QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("txt"),
                                      QStringLiteral("xlsx"), QStringLiteral("pdf"), QStringLiteral("chm")};
    const QString suffix = QFileInfo(path).suffix();
    return known.contains(suffix, Qt::CaseInsensitive) ||
           (origin == OpenOrigin::ChosenByUser &&
            suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0);
}

// Inside after symbolic links are resolved, so a link cannot lead out of the folder.
bool insideFolder(const QString& folder, const QString& canonicalFile) {
    // An empty base (the folder is missing or cannot be resolved) rejects every file, since a bare
    // "/" prefix would match all of them. The added slash keeps "/app2/x" from counting as inside
    // "/app".
    const QString base = QFileInfo(folder).canonicalFilePath();
    return !base.isEmpty() && canonicalFile.startsWith(base + QLatin1Char('/'));
}

// Nobody is there to answer: what a person who only presses Enter or Escape would get.
class UnattendedUiServices : public UiServices {
public:
    int MsgBox(const QString&, int buttonsAndIcon, const QString&) override {
        return defaultAnswer(buttonsAndIcon);
    }
    QString InputBox(const QString&, const QString&, const QString&, bool* cancelled) override {
        if (cancelled)
            *cancelled = true;
        return QString();
    }
    QString FileDialog(const FileDialogRequest&, int*) override { return QString(); }
    QString BrowseForFolder(const QString&, const QString&) override { return QString(); }
    bool OpenUrl(const QString&, OpenOrigin) override { return false; }
    void SetBusy(bool) override {}
    void Yield() override { QCoreApplication::processEvents(); }
    void Wait(int milliseconds) override {
        QEventLoop loop;
        // A negative delay runs as zero; the loop keeps serving events until the timer quits it.
        QTimer::singleShot(qMax(0, milliseconds), &loop, &QEventLoop::quit);
        loop.exec();
    }
};

std::unique_ptr<UiServices>& standard() {
    static std::unique_ptr<UiServices> services;
    return services;
}
} // namespace

UiServices& ui() {
    if (UiServices* services = installed())
        return *services;
    // Nothing is installed and no standard one was set: one is made on this call and kept for
    // later calls.
    if (!standard())
        standard() = std::make_unique<UnattendedUiServices>();
    return *standard();
}

void setStandardUi(std::unique_ptr<UiServices> services) {
    standard() = std::move(services);
}

int defaultAnswer(int buttonsAndIcon) {
    static const int answers[][3] = {{UiServices::vbOK, UiServices::vbOK, UiServices::vbOK},
                                     {UiServices::vbOK, UiServices::vbCancel, UiServices::vbCancel},
                                     {UiServices::vbAbort, UiServices::vbRetry, UiServices::vbIgnore},
                                     {UiServices::vbYes, UiServices::vbNo, UiServices::vbCancel},
                                     {UiServices::vbYes, UiServices::vbNo, UiServices::vbNo},
                                     {UiServices::vbRetry, UiServices::vbCancel, UiServices::vbCancel}};
    // The low three bits pick the button set, bits 8-9 the default button. E.g. vbYesNo +
    // vbDefaultButton2 = 260 gives set 4, column 1, so vbNo. A column of 3 is capped at 2, and a
    // row with fewer buttons repeats its last answer in the spare columns; set codes 6 and 7
    // answer vbOK.
    const int buttons = buttonsAndIcon & 0x7;
    const int defaultIndex = qMin((buttonsAndIcon & 0x300) >> 8, 2);
    return buttons <= UiServices::vbRetryCancel ? answers[buttons][defaultIndex] : UiServices::vbOK;
}

UiServices* setUi(UiServices* services) {
    // Returns the pointer installed before, nullptr when the standard one was in use.
    return std::exchange(installed(), services);
}

std::optional<QUrl> openableTarget(const QString& urlOrPath, OpenOrigin origin) {
    const QString target = urlOrPath.trimmed();
    if (target.isEmpty())
        return std::nullopt;
    QString localPath;
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // "C:\docs\a.txt" parses with the scheme "c", so it goes to the path branch and is converted
    // from Windows form.
    if (url.isValid() && scheme.size() > 1) { // a one-letter scheme is a drive, not a URL
        if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
            return url;
        if (scheme == QLatin1String("mailto") && !url.path().isEmpty())
            return url;
        // Every scheme other than these three is refused; file URLs go on as local paths.
        if (scheme != QLatin1String("file"))
            return std::nullopt;
        localPath = url.toLocalFile();
    } else {
        localPath = paths::fromWindowsPath(target);
    }
    const QFileInfo info(localPath);
    // The name is checked as given and again after links are resolved, so a .txt link to a file of
    // another type is refused.
    if (!info.isAbsolute() || !info.exists() || !info.isFile() || !hasKnownExtension(info.fileName(), origin))
        return std::nullopt;
    const QString canonical = info.canonicalFilePath();
    if (!hasKnownExtension(canonical, origin))
        return std::nullopt;
    // The user's own choice may lie anywhere; anything else only among the program's files.
    if (origin != OpenOrigin::ChosenByUser && !insideFolder(paths::programFolder(), canonical) &&
        !insideFolder(paths::workingFolder(), canonical))
        return std::nullopt;
    // The canonical path is returned, so what opens is the file that was checked.
    return QUrl::fromLocalFile(canonical);
}

QString UiServices::FileDialogRequest::endingFor(int filterIndex) const {
    // Patterns sit at odd 0-based positions: filter 1 reads parts[1], filter 2 reads parts[3].
    // With "Text files (*.txt)|*.txt|All files (*.*)|*.*", filter 1 gives "txt"; filter 2's "*.*"
    // fails the single-ending match and falls back to the default extension.
    const QStringList parts = filter.split(QLatin1Char('|'));
    const qsizetype patternAt = 2 * qsizetype(filterIndex) - 1;
    if (filterIndex >= 1 && patternAt < parts.size()) {
        static const QRegularExpression singleEnding(QStringLiteral("^\\*\\.(\\w+)$"));
        const QRegularExpressionMatch match = singleEnding.match(parts[patternAt].trimmed());
        if (match.hasMatch())
            return match.captured(1);
    }
    // Leading dots are stripped, so ".csv" and "csv" both give "csv".
    QString ending = defaultExtension.trimmed();
    while (ending.startsWith(QLatin1Char('.')))
        ending.remove(0, 1);
    return ending;
}

QString UiServices::FileDialogRequest::savedPath(const QString& typed, int filterIndex) const {
    const QString ending = endingFor(filterIndex);
    // Only the file name is checked for a dot, so "my.dir/report" with ending "txt" still becomes
    // "my.dir/report.txt".
    if (typed.isEmpty() || ending.isEmpty() || QFileInfo(typed).fileName().contains(QLatin1Char('.')))
        return typed;
    return typed + QLatin1Char('.') + ending;
}

QString fileDialogFolder(const QString& requested) {
    const QString folder = paths::fromWindowsPath(requested.trimmed());
    if (folder.isEmpty() || paths::isInside(paths::programFolder(), folder))
        return paths::documentsFolder();
    return folder;
}

QStringList qtFileFilters(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Steps over description/pattern pairs; a trailing description with no pattern is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1].trimmed();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses of an entry: ours replace any shown there.
        QString description = parts[i].trimmed();
        // open > 0 keeps a description that is nothing but parentheses. E.g. "Text
        // (*.txt)|*.txt;*.text" becomes "Text (*.txt *.text)".
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        if (description.endsWith(QLatin1Char(')')) && open > 0)
            description = description.left(open).trimmed();
        result.append(description + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')'));
    }
    return result;
}
