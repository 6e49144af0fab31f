#include "lookup/ResultFiles.h"

#include "core/modCommon.h"
#include "core/modQZSock.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace resultFiles {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Text cut from a result page is HTML source: its character references are kept as they are (they
// already display right); every other "&", "<", ">" and double quote is escaped.
// "&name;", "&#123;" or "&#x1F;" starting at `at`.
bool isCharacterReference(const QString& text, qsizetype at) {
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    auto isAsciiLetter = [](QChar c) { return c.unicode() < 128 && c.isLetter(); };
    auto isHex = [&](QChar c) { return isDigit(c) || (isAsciiLetter(c) && c.toLower() <= QLatin1Char('f')); };
    auto isAlnum = [&](QChar c) { return isAsciiLetter(c) || isDigit(c); };
    qsizetype i = at + 1;
    const qsizetype end = std::min(text.size(), at + 40);
    if (i >= end)
        return false;
    int length = 0;
    if (text[i] == QLatin1Char('#')) {
        ++i;
        const bool hex = i < end && (text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'));
        if (hex)
            ++i;
        for (; i < end && (hex ? isHex(text[i]) : isDigit(text[i])); ++i)
            ++length;
        return length >= 1 && length <= 7 && i < end && text[i] == QLatin1Char(';');
    }
    if (!isAsciiLetter(text[i]))
        return false;
    for (; i < end && isAlnum(text[i]); ++i)
        ++length;
    return length >= 2 && i < end && text[i] == QLatin1Char(';');
}

QString escaped(const QString& text) {
    const auto special = [](QChar c) {
        return c == QLatin1Char('&') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
               c == QLatin1Char('"');
    };
    qsizetype i = std::find_if(text.cbegin(), text.cend(), special) - text.cbegin();
    if (i == text.size())
        return text; // most titles and URLs: shared, not copied
    QString out;
    out.reserve(text.size() + text.size() / 8);
    const QStringView view(text);
    qsizetype runStart = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!special(c))
            continue;
        out += view.sliced(runStart, i - runStart);
        runStart = i + 1;
        if (c == QLatin1Char('&'))
            out += isCharacterReference(text, i) ? QLatin1String("&") : QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else
            out += QLatin1String("&quot;");
    }
    out += view.sliced(runStart);
    return out;
}

bool isWebLink(const QString& url) {
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// One field of a "#|#"-separated record, as it is (the list is data, not HTML): only line breaks
// and what would join the separator after it are neutralised, so the record stays one line of
// three fields. A URL (the first field) keeps its meaning with the bar escaped; a title gets blanks
// at the bar.
QString listField(const QString& text, bool isUrl) {
    QString field = text;
    field.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QLatin1String separator("#|#");
    const QLatin1String replacement = isUrl ? QLatin1String("#%7C#") : QLatin1String("# | #");
    while (field.contains(separator))
        field.replace(separator, replacement);
    if (field.endsWith(QLatin1String("#|")))
        field = field.chopped(1) + (isUrl ? QLatin1String("%7C") : QLatin1String(" |"));
    return field;
}

QString fileComponent(const QString& name) {
    const QString component = paths::sanitizeComponent(name, 200);
    if (component.isEmpty())
        throw vb::VbError(vb::ErrPathAccess);
    return component;
}

// A keyword's file: a long keyword is cut, never the day, page or extension after it.
QString keywordFile(const QString& keywordPart, const QString& suffix) {
    const QString name = paths::fitComponent(keywordPart, suffix);
    if (name.isEmpty())
        throw vb::VbError(vb::ErrPathAccess);
    return name;
}

} // namespace

QString engineFolderName(const QString& engine) {
    return fileComponent(engine);
}

QString keywordForList(const QString& keyword) {
    return modQZSock::FileNameEscapes(modQZSock::URLEncode(keyword));
}

QString keywordForPage(const QString& keyword) {
    return modQZSock::FileNameEscapes(
        modQZSock::URLEncode(QString(keyword).replace(QLatin1Char(' '), QLatin1Char('_'))));
}

QString resultsFolder(const QString& workingFolder, const QString& engine) {
    return paths::join({workingFolder, QStringLiteral("Results"), engineFolderName(engine)});
}

QString resultListPath(const QString& workingFolder, const QString& engine, const QString& keyword) {
    return paths::join(resultsFolder(workingFolder, engine), keywordFile(keywordForList(keyword), ".dat"));
}

QString reportsFolder(const QString& projectFolder, const QString& engine) {
    return paths::join({projectFolder, QStringLiteral("reports"), engineFolderName(engine)});
}

QString rawPagePath(const QString& projectFolder, const QString& engine, const QString& keyword, int day,
                    int page, const QString& extension) {
    return paths::join(reportsFolder(projectFolder, engine),
                       keywordFile(keywordForPage(keyword), QString::number(day) + QStringLiteral("_p") +
                                                                QString::number(page) + QLatin1Char('.') +
                                                                extension));
}

QString summaryPath(const QString& projectFolder, const QString& engine, const QString& keyword, int day) {
    return paths::join(reportsFolder(projectFolder, engine),
                       keywordFile(keywordForPage(keyword), QString::number(day) + QStringLiteral(".html")));
}

QString resultListRecord(const QString& url, const QString& title, int page) {
    return listField(url, true) + QStringLiteral("#|#") + listField(title, false) + QStringLiteral("#|#") +
           QString::number(page) + kCrLf;
}

QString summaryHeading(const QString& keyword) {
    return QStringLiteral("<!-- Begin Repeater Section -->") + kCrLf + QStringLiteral("<tr>") + kCrLf +
           QStringLiteral("<td colspan=\"2\" class=\"SubHeading\">") + escaped(keyword) +
           QStringLiteral("</td>") + kCrLf + QStringLiteral("</tr>") + kCrLf +
           QStringLiteral("<tr class=\"RowAlt1\">") + kCrLf + QStringLiteral("<td>") + kCrLf;
}

namespace {
// The path as a link: the "%" of a stored name ("a%2Bb...") must reach the file system as "%".
QString localLink(const QString& path) {
    return QString::fromLatin1(QUrl::toPercentEncoding(path, QByteArrayLiteral("/+-._~()@!$,;=")));
}
} // namespace

QString pageLine(int page, const QString& rawPath, const QString& onlineUrl, bool serviceReply) {
    QString line = QStringLiteral("<b>Page ") + QString::number(page) + QStringLiteral(": </b>") +
                   QStringLiteral("<a href=\"") + localLink(rawPath) +
                   QStringLiteral("\">View full search results for this page on local PC</a>");
    if (!serviceReply && isWebLink(onlineUrl))
        line += QStringLiteral(" or <a href=\"") + escaped(onlineUrl) +
                QStringLiteral("\">View full search results for this page online</a>");
    return line + QStringLiteral("<br><br>") + kCrLf + QStringLiteral("<ol>") + kCrLf;
}

QString matchBlock(long position, int page, const QString& url) {
    return QStringLiteral("<br><font class=\"foundpos\"><b>Position: ") + QString::number(position) +
           QStringLiteral(" Page: ") + QString::number(page) + QStringLiteral("<br>Matched URL: ") +
           escaped(url) + QStringLiteral("</b></font><br><br>") + kCrLf;
}

QString entryLine(const QString& url, const QString& title) {
    QString line = QStringLiteral("<li>");
    if (isWebLink(url))
        line += QStringLiteral("<a href=\"") + escaped(url) + QStringLiteral("\">") + escaped(title) +
                QStringLiteral("</b></a>");
    else
        line += escaped(title) + QStringLiteral("</b>");
    return line + QStringLiteral(" <font color=#999999>(") + escaped(url) + QStringLiteral(")</font><br>") +
           kCrLf + kCrLf;
}

QString listEnd() {
    return QStringLiteral("</ol><br>") + kCrLf + kCrLf;
}

void makeFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        throw vb::VbError(vb::ErrPathNotFound);
}

namespace {

// Plain POSIX calls: a lookup writes thousands of small files, and QFile adds a stat, an ioctl and
// a seek to every open.
int openForWrite(const QString& path, int flags, mode_t mode = 0666) {
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes and closes; false when a byte did not reach the file.
bool writeAndClose(int fd, const QByteArray& bytes) {
    const bool written = fileio::writeAll(fd, bytes);
    return ::close(fd) == 0 && written;
}

} // namespace

void appendText(const QString& path, const QString& text) {
    const int fd = openForWrite(path, O_CREAT | O_APPEND);
    if (fd < 0)
        throw vb::VbError(vb::ErrPathAccess);
    if (!writeAndClose(fd, text.toUtf8()))
        throw vb::VbError(vb::ErrDeviceIO);
}

namespace {

// The file's bytes; none when it is missing or a link (a link is replaced, never read through).
QByteArray currentBytes(const QString& path) {
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return QByteArray();
    QByteArray bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.resize(static_cast<qsizetype>(info.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
    }
    ::close(fd);
    return bytes;
}

} // namespace

namespace {

// The process's umask, read without changing it (umask() would, for every thread at once).
// Unknown (-1) when it cannot be read.
int processUmask() {
    static const int mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            const int value = line.mid(6).trimmed().toInt(&ok, 8);
            return ok ? value : -1;
        }
        return -1;
    }();
    return mask;
}

constexpr char kTemporaryPrefix[] = ".vt-";
constexpr int kTemporaryLetters = 6;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A new file named `folder` + ".vt-XXXXXX" (the X's made unique), open for writing; -1 on failure.
int createTemporary(const QByteArray& folder, QByteArray& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + kTemporaryPrefix;
        for (int i = 0; i < kTemporaryLetters; ++i)
            name += kLetters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof kLetters - 1))];
        int fd;
        do
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

void replaceBytes(const QString& path, const QByteArray& bytes) {
    // Written whole under a temporary name beside the file, then renamed over it: a reader finds
    // the old file or the new one, never part of either, and a failed write leaves the old one.
    // No sync, which would cost every one of a lookup's thousands of files a wait for the disk: a
    // power cut may lose the last ones written (see the header for what is made again).
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    QByteArray temporary;
    const int fd =
        createTemporary(QFile::encodeName(slash >= 0 ? path.left(slash + 1) : QString()), temporary);
    if (fd < 0)
        throw vb::VbError(vb::ErrPathAccess);
    // The rights a page gets, whatever the umask or the old file's.
    const int mask = processUmask();
    if (mask < 0 || (mask & 0644) != 0)
        (void)::fchmod(fd, 0644);
    if (!writeAndClose(fd, bytes)) {
        ::unlink(temporary.constData());
        throw vb::VbError(vb::ErrDeviceIO);
    }
    const QByteArray target = QFile::encodeName(path);
    // Swapped with the old file rather than renamed over it: ext4 flushes a file that replaces
    // another through a rename to the disk at once (its guard for programs that never sync), and
    // waiting for that on every page would make a lookup several times slower.
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
        ::unlink(temporary.constData()); // the old file now
        return;
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        throw vb::VbError(vb::ErrPathAccess);
    }
}

void replaceText(const QString& path, const QString& text) {
    replaceBytes(path, text.toUtf8());
}

void removeFile(const QString& path) {
    if (QFile::exists(path) && !QFile::remove(path))
        throw vb::VbError(vb::ErrPermissionDenied);
}

namespace {

// A log line from whichever thread: the error log is written on the main thread.
void logLine(const QString& line) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(
            app, [line] { modCommon::WriteLog(line); }, Qt::QueuedConnection);
    else
        modCommon::WriteLog(line);
}

// The first page starts the item's list and summary afresh; a later page adds its records to
// what the earlier pages wrote. Either way the file is replaced whole.
void addRecords(const QString& path, bool afresh, const QString& text) {
    QByteArray bytes = afresh ? QByteArray() : currentBytes(path);
    bytes += text.toUtf8();
    replaceBytes(path, bytes);
}

bool isTemporaryName(const char* name) {
    const size_t prefix = sizeof kTemporaryPrefix - 1;
    if (std::strlen(name) != prefix + kTemporaryLetters || std::strncmp(name, kTemporaryPrefix, prefix) != 0)
        return false;
    for (const char* c = name + prefix; *c; ++c)
        if (!std::strchr(kLetters, *c))
            return false;
    return true;
}

qint64 nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// A process killed between making a temporary and renaming it leaves the temporary behind.
// Removing the ones in `folder` is safe: the name (a dot, "vt-", six letters or digits, no
// extension) is no name of a file the program keeps; only plain files last changed before this
// process started go, so none is open in a write of this process, and this runs before the
// process makes its first temporary in the folder; a temporary lives for one write, so a writer
// of another copy of the program would have had to write it since before this one started.
void removeStaleTemporaries(const QString& folder) {
    const qint64 start = fileio::processStartTime();
    if (start == 0)
        return;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            nanoseconds(info.st_ctim) < start)
            (void)::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Once per folder and process, before any thread writes into it.
void removeStaleTemporariesOnce(const QString& folder) {
    static std::mutex mutex;
    static QSet<QString> cleared;
    std::lock_guard lock(mutex);
    if (cleared.contains(folder))
        return;
    removeStaleTemporaries(folder);
    cleared.insert(folder);
}

// Folders this thread made or found during the writer's run: a lookup writes into a few folders
// thousands of times. Forgotten when a write fails, so a folder removed meanwhile is made again.
QSet<QString>& knownFolders() {
    thread_local QSet<QString> folders;
    return folders;
}

void ensureFolder(const QString& folder) {
    if (knownFolders().contains(folder))
        return;
    makeFolder(folder);
    removeStaleTemporariesOnce(folder);
    knownFolders().insert(folder);
}

// A step that writes into the page's folders; a folder removed while the writer ran is made
// again once. Each step writes whole or nothing, so trying it again is safe.
template <typename Step> void intoFolders(const PageWrite& write, Step step) {
    try {
        step();
    } catch (const vb::VbError&) {
        const bool forgotResults = knownFolders().remove(write.resultsFolder);
        const bool forgotReports = knownFolders().remove(write.reportsFolder);
        if (!forgotResults && !forgotReports)
            throw;
        ensureFolder(write.resultsFolder);
        ensureFolder(write.reportsFolder);
        step();
    }
}

void perform(const PageWrite& write) {
    QString step = QStringLiteral("Getresults start ...get file path");
    try {
        if (write.serviceReply) {
            ensureFolder(write.reportsFolder);
            intoFolders(write, [&] { replaceText(write.rawPath, write.rawText + kCrLf); });
            ensureFolder(write.resultsFolder);
        } else {
            ensureFolder(write.resultsFolder);
            ensureFolder(write.reportsFolder);
            if (!write.rawPath.isEmpty())
                intoFolders(write, [&] { replaceText(write.rawPath, write.rawText + kCrLf); });
        }
        // Later pages of the item that were taken with this one.
        for (const auto& page : write.laterRawPages)
            intoFolders(write, [&] { replaceText(page.first, page.second + kCrLf); });
        step = QStringLiteral("Getresults start ...open new file");
        intoFolders(write, [&] { addRecords(write.listPath, write.firstPage, write.list); });
        intoFolders(write, [&] { addRecords(write.summaryPath, write.firstPage, write.summary); });
    } catch (const std::exception& e) {
        const auto* vbError = dynamic_cast<const vb::VbError*>(&e);
        logLine(write.logPrefix + (vbError ? vbError->description() : vb::describe(e)) +
                QStringLiteral(", ") + (write.serviceReply ? QString() : step));
    }
}

// A few writer threads: a slow disk serves several files at once. The pages of one item always
// go to the same thread, so each item's files are written in the order of its pages.
class BackgroundWriter {
public:
    // Two: more threads mostly wait for each other on the folders they share.
    static constexpr size_t kThreads = 2;
    // Per thread, the last of its submissions to wait for (0: none).
    using Marks = std::array<Submission, kThreads>;

    static BackgroundWriter& instance() {
        static BackgroundWriter writer;
        return writer;
    }

    // 0 when no background threads run: the caller writes at once.
    Submission enqueue(PageWrite& write) {
        const qsizetype bytes = textBytes(write);
        std::unique_lock lock(m_mutex);
        if (m_users == 0)
            return 0;
        // A disk that falls behind holds up the pages' source rather than filling the memory. The
        // source is the lookup's thread, which then takes no further reply: the transport holds
        // only the few pages it asked for ahead.
        if (m_queuedBytes > 0 && m_queuedBytes + bytes > kQueuedBytesLimit) {
            ++m_waitingForRoom;
            wakeAll();
            m_room.wait(lock, [&] { return m_queuedBytes == 0 || m_queuedBytes + bytes <= kQueuedBytesLimit; });
            --m_waitingForRoom;
            if (m_users == 0)
                return 0;
        }
        const size_t shard = qHash(write.listPath) % kThreads;
        const Submission sequence = ++m_submitted * kThreads + shard;
        auto& queue = m_queues[shard];
        queue.push_back({std::move(write), sequence, bytes});
        m_queuedBytes += bytes;
        m_lastQueued[shard] = sequence;
        // The threads look for pages every kPickUpDelay anyway: waking one per page would cost
        // the event loop a system call per page.
        if (queue.size() == kWakeAt || !m_waiting.empty())
            m_wake[shard].notify_one();
        return sequence;
    }

    void start() {
        std::lock_guard lock(m_mutex);
        if (m_users++ == 0 && m_threads.empty())
            for (size_t shard = 0; shard < kThreads; ++shard) {
                m_threads.emplace_back([this, shard] { run(shard); });
                // Named here, not by the thread itself: it is known by its name from the moment it exists.
                pthread_setname_np(m_threads.back().native_handle(), "result-writer");
            }
    }

    void stop() {
        std::vector<std::thread> finished;
        {
            std::lock_guard lock(m_mutex);
            if (m_users == 0 || --m_users > 0)
                return;
            wakeAll();
            finished.swap(m_threads);
        }
        for (auto& thread : finished)
            thread.join();
    }

    // Waits for every page submitted so far when `upTo` is null.
    void whenWritten(QObject* context, const Marks* upTo, std::function<void()> done) {
        if (!context)
            return;
        // The writer threads never touch `context`, which its own thread may delete at any time:
        // they post to an object that outlives it, and the check runs on the context's thread.
        QObject* const app = QCoreApplication::instance();
        QObject* const receiver = app && app->thread() == context->thread() ? app : context;
        auto deliver = [guard = QPointer<QObject>(context), done = std::move(done)] {
            if (guard)
                done();
        };
        std::lock_guard lock(m_mutex);
        Waiting waiting{receiver, std::move(deliver), upTo ? *upTo : m_lastQueued};
        if (written(waiting.upTo)) {
            QMetaObject::invokeMethod(receiver, std::move(waiting.deliver), Qt::QueuedConnection);
        } else {
            m_waiting.push_back(std::move(waiting));
            wakeAll();
        }
    }

    ~BackgroundWriter() {
        {
            std::lock_guard lock(m_mutex);
            m_users = 0;
            wakeAll();
        }
        for (auto& thread : m_threads)
            thread.join();
    }

    static Marks marksOf(const std::vector<Submission>& submissions) {
        Marks upTo{};
        for (const Submission submission : submissions)
            if (submission != 0)
                upTo[submission % kThreads] = std::max(upTo[submission % kThreads], submission);
        return upTo;
    }

private:
    // How long a page may wait for its thread, and the queue length that wakes it sooner.
    static constexpr std::chrono::milliseconds kPickUpDelay{20};
    static constexpr size_t kWakeAt = 64;

    struct Queued {
        PageWrite write;
        Submission sequence = 0;
        qsizetype bytes = 0;
        bool joined = false; // written with an earlier page of its item
    };

    struct Waiting {
        QObject* receiver;
        std::function<void()> deliver;
        Marks upTo;
    };

    static qsizetype textBytes(const PageWrite& write) {
        qsizetype chars = write.rawText.size() + write.list.size() + write.summary.size();
        for (const auto& page : write.laterRawPages)
            chars += page.second.size();
        return chars * qsizetype(sizeof(QChar));
    }

    // Called with the lock held.
    void wakeAll() {
        for (auto& wake : m_wake)
            wake.notify_all();
    }

    void run(size_t shard) {
        auto& queue = m_queues[shard];
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (queue.empty()) {
                if (m_users == 0)
                    return; // stopped with nothing left to write
                m_wake[shard].wait_for(lock, kPickUpDelay, [&] {
                    return m_users == 0 || (!queue.empty() && (queue.size() >= kWakeAt || !m_waiting.empty() ||
                                                               m_waitingForRoom > 0));
                });
                continue;
            }
            // The whole batch leaves the queue at once: the threads that add pages (the event
            // loop among them) never wait while this one sorts or writes.
            std::deque<Queued> batch;
            batch.swap(queue);
            m_batchFront[shard] = batch.front().sequence;
            lock.unlock();
            joinLaterPages(batch);
            for (size_t i = 0; i < batch.size(); ++i) {
                if (batch[i].joined)
                    continue;
                perform(batch[i].write);
                batch[i].write = PageWrite();
                size_t next = i + 1;
                while (next < batch.size() && batch[next].joined)
                    ++next;
                // Each page counts as written once it is: a waiting lookup or source goes on at
                // once, not at the end of the batch.
                lock.lock();
                m_batchFront[shard] = next < batch.size() ? batch[next].sequence : 0;
                m_queuedBytes -= batch[i].bytes;
                if (m_waitingForRoom > 0)
                    m_room.notify_all();
                if (!m_waiting.empty())
                    releaseWritten();
                lock.unlock();
            }
            lock.lock();
        }
    }

    static bool joins(const PageWrite& write, const PageWrite& later) {
        return !later.firstPage && later.serviceReply == write.serviceReply &&
               later.resultsFolder == write.resultsFolder && later.reportsFolder == write.reportsFolder;
    }

    // Later pages of an item in the batch join its earliest page: the item's list and summary
    // are then replaced once rather than once per page, with the same bytes. A page that starts
    // the item afresh, or shares only one of its two files, ends the run of pages that join: its
    // own page and those after it wait their turn. One pass, so a long backlog costs no more per
    // page than a short one.
    static void joinLaterPages(std::deque<Queued>& batch) {
        if (batch.size() < 2)
            return;
        // The page that pages of a list or a summary join, by the file's path.
        QHash<QString, size_t> byList, bySummary;
        for (size_t i = 0; i < batch.size(); ++i) {
            Queued& page = batch[i];
            const auto list = byList.constFind(page.write.listPath);
            const auto summary = bySummary.constFind(page.write.summaryPath);
            if (list != byList.cend() && summary != bySummary.cend() && *list == *summary) {
                Queued& first = batch[*list];
                if (joins(first.write, page.write)) {
                    if (!page.write.rawPath.isEmpty())
                        first.write.laterRawPages.emplace_back(std::move(page.write.rawPath),
                                                               std::move(page.write.rawText));
                    first.write.list += page.write.list;
                    first.write.summary += page.write.summary;
                    first.bytes += page.bytes;
                    page.bytes = 0;
                    page.write = PageWrite();
                    page.joined = true;
                    continue;
                }
            }
            byList.insert(page.write.listPath, i);
            bySummary.insert(page.write.summaryPath, i);
        }
    }

    // The first submission of `shard` not yet written; none (the largest number) when all are.
    // Called with the lock held.
    Submission firstUnwritten(size_t shard) const {
        if (m_batchFront[shard] != 0)
            return m_batchFront[shard];
        return m_queues[shard].empty() ? std::numeric_limits<Submission>::max() : m_queues[shard].front().sequence;
    }

    // Called with the lock held.
    bool written(const Marks& upTo) const {
        for (size_t shard = 0; shard < kThreads; ++shard)
            if (upTo[shard] != 0 && firstUnwritten(shard) <= upTo[shard])
                return false;
        return true;
    }

    // Called with the lock held.
    void releaseWritten() {
        auto kept = m_waiting.begin();
        for (auto& waiting : m_waiting) {
            if (written(waiting.upTo))
                QMetaObject::invokeMethod(waiting.receiver, std::move(waiting.deliver), Qt::QueuedConnection);
            else
                *kept++ = std::move(waiting);
        }
        m_waiting.erase(kept, m_waiting.end());
    }

    std::mutex m_mutex;
    std::condition_variable m_wake[kThreads];
    std::condition_variable m_room;
    std::deque<Queued> m_queues[kThreads];
    Submission m_batchFront[kThreads] = {}; // the batch's first page not yet written, or 0
    Marks m_lastQueued{};
    Submission m_submitted = 0;
    qsizetype m_queuedBytes = 0; // queued or in a batch, not yet written
    int m_waitingForRoom = 0;
    std::vector<Waiting> m_waiting;
    std::vector<std::thread> m_threads;
    int m_users = 0;
};

} // namespace

Submission submit(PageWrite write) {
    const Submission submission = BackgroundWriter::instance().enqueue(write);
    if (submission == 0)
        perform(write);
    return submission;
}

void startBackgroundWriter() {
    BackgroundWriter::instance().start();
}

void stopBackgroundWriter() {
    BackgroundWriter::instance().stop();
}

void whenWritten(QObject* context, const std::vector<Submission>& submissions, std::function<void()> done) {
    const auto upTo = BackgroundWriter::marksOf(submissions);
    BackgroundWriter::instance().whenWritten(context, &upTo, std::move(done));
}

void whenWritten(QObject* context, std::function<void()> done) {
    BackgroundWriter::instance().whenWritten(context, nullptr, std::move(done));
}

} // namespace resultFiles
