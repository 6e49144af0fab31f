#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

// Names and records of a lookup item's result files: the result list under the
// working folder, the raw result pages (or service replies) and the per-keyword
// summary under the project's reports folder. Files are the program's own text
// (UTF-8); every record ends with CRLF.
namespace resultFiles {

// Name parts: the engine name as a path component, the keyword as the list file
// and the page files spell it (URL-encoded; blanks as "+" and "_"
// respectively).
QString engineFolderName(const QString& engine);
QString keywordForList(const QString& keyword);
QString keywordForPage(const QString& keyword);

// <working>/Results/<engine>
QString resultsFolder(const QString& workingFolder, const QString& engine);
// <working>/Results/<engine>/<kw-list>.dat
QString resultListPath(const QString& workingFolder, const QString& engine, const QString& keyword);
// <project>/reports/<engine>
QString reportsFolder(const QString& projectFolder, const QString& engine);
// <project>/reports/<engine>/<kw-page><day>_p<n>.<extension> ("html" for pages,
// "xml" for replies)
QString rawPagePath(const QString& projectFolder, const QString& engine, const QString& keyword, int day,
                    int page, const QString& extension);
// <project>/reports/<engine>/<kw-page><day>.html
QString summaryPath(const QString& projectFolder, const QString& engine, const QString& keyword, int day);

// Records, each ending with its CRLF. An entry's record is its match blocks
// followed by its entry line, so only the entry line closes the record.
QString resultListRecord(const QString& url, const QString& title, int page);
// First page only: the keyword heading that opens the summary's repeater
// section.
QString summaryHeading(const QString& keyword);
// "<b>Page n: </b>" with the local link and, for result pages, the online one;
// opens the list.
QString pageLine(int page, const QString& rawPath, const QString& onlineUrl, bool serviceReply);
QString matchBlock(long position, int page, const QString& url);
QString entryLine(const QString& url, const QString& title);
QString listEnd();

// Folder creation and writes. Failures throw vb::VbError (76 for a folder, 75
// for a file). A replaced file is written whole beside its name and renamed over it: while the
// system runs (the program killed or not), a reader sees the old or the new file, never a part,
// and a failed write keeps the old one. Nothing is synced, so a power cut or a system crash can
// lose or empty the files written last: the item's next lookup writes its list again, and on the
// same day its summary and pages, but an earlier day's summary and pages are not made again.
void makeFolder(const QString& folder);
void appendText(const QString& path, const QString& text);
void replaceText(const QString& path, const QString& text);
void removeFile(const QString& path);

// All the file work of one parsed page, in the order it is done: folders, the raw page, then the
// item's list and summary with the page's records (started afresh on the first page, each file
// replaced whole).
struct PageWrite {
    // The parse's error line up to the description: errors are logged as prefix, description,
    // ", " and the step (the step only for result pages).
    QString logPrefix;
    bool serviceReply = false;
    QString resultsFolder, reportsFolder;
    QString rawPath, rawText; // no raw page when rawPath is ""; the text is written with a closing CRLF
    bool firstPage = false;
    QString listPath, summaryPath;
    QString list, summary;
    // Raw pages of the item's later pages, written with this one (path, text).
    std::vector<std::pair<QString, QString>> laterRawPages;
};

// A submitted page's place in the writer's order, to wait for it; 0 for a page written at once.
using Submission = quint64;

// Does the page's file work now, or hands it to the background writer while one runs. Errors
// are logged, never thrown: a file that cannot be written never costs the page its rankings.
// While the pages waiting for the writer hold kQueuedBytesLimit, the caller waits for room.
Submission submit(PageWrite write);
// Text of the pages waiting for the background writer, in bytes, before a submit waits: the
// writer catches up on a slow disk without the pages filling the memory.
inline constexpr qsizetype kQueuedBytesLimit = qsizetype(16) << 20;
// While a lookup runs, pages are written on threads of their own, each item's in the order
// submitted, so a disk that keeps up never holds up the requests or the window. Counted: the
// last stop waits until every queued page is written.
void startBackgroundWriter();
void stopBackgroundWriter();
// Runs `done` on `context`'s thread once the pages of `submissions` are written, and with them
// every earlier page of the same items (through the event loop, also when nothing is queued).
// Pages submitted by other callers are waited for only where they come first on the same
// writer thread. Dropped when `context` is gone by then.
void whenWritten(QObject* context, const std::vector<Submission>& submissions, std::function<void()> done);
// The same for every page submitted so far.
void whenWritten(QObject* context, std::function<void()> done);

} // namespace resultFiles
