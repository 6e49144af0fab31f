#pragma once

#include "core/modCommon.h"
#include "lookup/ResultFiles.h"
#include "lookup/modLookUp.h"
#include "platform/net/HttpControl.h"
#include "platform/vb/VbDate.h"
#include "platform/vb/VbError.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

class clsProject;
class clsRanking;
class clsURL;

// A result page read for one item without changing the item: made off the UI thread beside the
// transport (clsResultProcess::ReplyWork), taken by GetResult and PrepareNextPage on the item's
// own thread.
struct ParsedResultPage : HttpReplyResult {
    // What it was read for: taken only while the item still waits for that page.
    const void* item = nullptr;
    long pageIndex = 0; // pages the item had read before this one
    QString requestURL;
    QStringList projectUrls; // as they were read with

    QString text;
    QString countText;        // the first page's result count, as the page writes it
    bool entriesRead = false; // the engine marks its entries: they were read and the list closes
    struct Entry {
        QString url, title;
        QString listRecord, summaryLine;
        std::vector<int> matches; // project URLs the entry belongs to (0-based, in their order)
        // On the first entry and every entry with matches: its summary line and those of the
        // entries up to the next one with matches.
        QString summaryRun;
        QString matchBlocks; // the summary's blocks of its matches, at their positions
        // One scored ranking per match, made with the page (see ParsedResultPage::scored); its
        // URL gets its occurrence number where it joins the item's rankings.
        std::vector<std::shared_ptr<clsRanking>> rankings;
    };
    std::vector<Entry> entries;
    QString listText;   // every entry's record
    long linksBase = 0; // results the item had counted before this page
    // The page's whole summary text (with the files' names): heading, page line, entries with
    // their matches, end of the list; summaryHead is the part before the entries.
    bool summaryMade = false;
    QString summaryHead, summary;
    // The page's file names and its summary line, when the item's day was known to the read.
    struct Files {
        bool made = false;
        double day = 0;
        QString projectFolder, workingFolder, engine, keyword;
        QString resultsFolder, reportsFolder, listPath, summaryPath, rawPath, pageLine;
    } files;
    // The entries' rankings were made beside the transport, scored with `count` as the item's
    // result count; taken only when the item has that count.
    bool scored = false;
    double count = 0;
    // The read stopped at an error; the entries before it stand.
    bool failed = false;
    QString errorDescription, errorStep;
    // The link to the next page, when it could be read, and whether it names the requested page.
    bool nextURLRead = false;
    QString nextURL;
    bool nextURLIsRequest = false;
};

// One engine and one keyword of a lookup: prepares the item's requests, decides on further
// pages, parses each reply into positions and rankings, and writes the item's result files.
class clsResultProcess {
public:
    clsResultProcess();

    // Request of the next page.
    const QString& URL() const { return m_URL; }
    void setURL(const QString& url) { m_URL = url; }
    const QString& SubmitMethod() const { return m_SubmitMethod; }
    void setSubmitMethod(const QString& method) { m_SubmitMethod = method; }
    const QString& PostData() const { return m_PostData; }
    void setPostData(const QString& data) { m_PostData = data; }

    // Paging counters.
    long Links() const { return m_Links; }
    long CurrentPages() const { return m_CurrentPages; }
    void setCurrentPages(long pages) { m_CurrentPages = pages; }
    long LinksCount() const { return m_LinksCount; }
    void setLinksCount(long count) { m_LinksCount = count; }
    long LastLinksCount() const { return m_LastLinksCount; }
    void setLastLinksCount(long count) { m_LastLinksCount = count; }
    const QString& NextPage1() const { return m_NextPage1; }
    void setNextPage1(const QString& marker) { m_NextPage1 = marker; }

    // Set by the creator.
    const std::shared_ptr<clsProject>& Project() const { return m_Project; }
    void setProject(const std::shared_ptr<clsProject>& project) { m_Project = project; }
    const QString& Keyword() const { return m_Keyword; }
    void setKeyword(const QString& keyword) { m_Keyword = keyword; }
    const QString& Engine() const { return m_Engine; }
    void setEngine(const QString& engine) { m_Engine = engine; }
    const std::shared_ptr<RankingCollection>& RankingsCol() const { return m_RankingsCol; }
    void setRankingsCol(const std::shared_ptr<RankingCollection>& rankings) {
        m_RankingsCol = rankings;
        m_nextSuffix.clear();
    }

    // What the main window shows for the item.
    const QString& Count() const { return m_Count; }
    void setCount(const QString& count) { m_Count = count; }
    const QString& Position() const { return m_Position; }
    void setPosition(const QString& position);
    const QString& PageNOs() const { return m_PageNOs; }
    void setPageNOs(const QString& pages);
    const QString& Status() const { return m_Status; }
    void setStatus(const QString& status) { m_Status = status; }
    // Why a "Failed" item failed (no connection, time-out, HTTP status, page not understood).
    const QString& FailReason() const { return m_FailReason; }
    void setFailReason(const QString& reason) { m_FailReason = reason; }

    // Prepares the first request from the engine and the project.
    void SetVariable();
    // Prepares the next request of a "Google" engine: a service request for result index `start`,
    // or the next-page link of `page`. Errors reach the caller.
    void GetNextPageData(long start, const QString& page);
    // Reads a keyword-research count page and sets the KEI of the item's keyword row
    // (rows offer Search() and setKEI(double), keyed by keyword).
    template <typename Rows> void GetResultKEI(const QString& page, Rows& keywords);
    // Parses one reply of the item.
    void GetResult(const QString& page);
    // Takes a page read beside the transport; one read for another request is read again here.
    void GetResult(const ParsedResultPage& page);
    // The reading of the next reply, to run off the UI thread (empty for service replies, which
    // are read here).
    HttpControl::ReplyWork ReplyWork() const;
    // The absolute URL of the next result page linked from `page`; "" when there is none.
    QString getNextURL(const QString& page);

    // After a parsed reply: true when a further page is to be fetched (its request is prepared),
    // false when the item has read all it should.
    bool PrepareNextPage(const QString& page);
    bool PrepareNextPage(const ParsedResultPage& page);
    // Ends the item: "Completed" adds the no-position row when the project asks for it and the
    // item found no position for its first URL; "Failed" leaves the rankings as they are.
    void Finish(bool completed);

    // True when the item is answered by the web-search service.
    bool UsesWebSearchService() const;
    // The item's last page handed to the result writer (0: none queued).
    resultFiles::Submission LastPageWrite() const { return m_lastPageWrite; }
    // True when the engine's Engine Key is empty: every result URL holds it, so every result is
    // skipped as the engine's own link and no site is ever found.
    bool SkipsEveryResult() const { return m_markers.EngineKey.isEmpty() && !UsesWebSearchService(); }

private:
    struct Markers {
        QString EngineKey, ResultStartString, ResultEndString, Sectionstart, SectionEnd, beginTitle, endTitle,
            beginURL, endURL, beginMatches, endMatches, NextPage2, NextPage3, NextPage4;
    };

    // The item's values a page is read with, fixed for the time a page is read.
    struct PageReader;
    // `day` < 0: the page's files are named where the page is taken.
    std::shared_ptr<const PageReader> makePageReader(vb::Date day) const;
    // `itemCount`: the item's count when the page was asked for.
    // What a page's request was made with, for reading its reply.
    struct PageRequest {
        const void* item = nullptr;
        long pageIndex = 0, linksBase = 0, linksWanted = 0;
        QString requestURL, itemCount;
        bool followPages = false; // the next page may be asked for beside the transport
    };
    static HttpControl::ReplyWork pageWork(std::shared_ptr<const PageReader> reader, PageRequest request);
    // Names the page's next page as its follow-up when taking the page will ask for it.
    static void askForNextPage(const std::shared_ptr<const PageReader>& reader, const PageRequest& request,
                               ParsedResultPage& page);
    static std::shared_ptr<ParsedResultPage> readPage(const PageReader& reader, const void* item,
                                                      long pageIndex, long linksBase,
                                                      const QString& requestURL, const QString& text,
                                                      const QString& itemCount = QString());
    // Scores the matches of a page read with the item's day (the work of RecordMatch that needs
    // nothing of the other items).
    static void scoreMatches(const PageReader& reader, const QString& itemCount, ParsedResultPage& page);
    // Adds a ranking scored beside the transport; returns the summary's match block.
    void takeMatch(const std::shared_ptr<clsRanking>& ranking, const QString& resultUrl);
    // The absolute URL of the next page linked from `page`; throws on an unusable marker.
    static QString nextPageLink(const Markers& markers, const QString& nextPage1, const QString& currentURL,
                                const QString& page);
    // `nextURL`: the link read beside the transport, `nextIsCurrent` whether it names m_URL.
    bool prepareNextPage(const QString* nextURL, const bool* nextIsCurrent, const QString& page);
    void GetServiceResult(const QString& reply);
    QString DecodeHTMLString(const QString& url);
    QString GetSOAPEnvelope(const QString& query, long start, const QString& restrict) const;
    QString GetSearchRequest(const QString& query, long start, const QString& restrict) const;
    QString GetCountryRestrict() const;
    int GetRankingKeySuffix(const QString& engine, const QString& keyword, const QString& url);

    QString encodedKeyword() const;
    QString rankingBaseKey(const QString& url) const;
    // Records one match of the entry at position LinksCount; returns the summary's match block.
    QString RecordMatch(const QString& resultUrl, double count, vb::Date today);
    // Matches a result URL against every project URL; returns the summary's match blocks.
    QString matchProjectUrls(const QString& url, const vb::Collection<std::shared_ptr<clsURL>>& projectUrls,
                             double count, vb::Date today);
    QString errorLinePrefix() const;
    // The page's result files: names and the old files to remove; the records follow in the parse.
    resultFiles::PageWrite preparePageWrite(vb::Date today, bool serviceReply,
                                            const ParsedResultPage::Files* made = nullptr);
    long engineWeight() const;
    double positionWeight(long position) const;
    void AddNoPositionRow();
    void appendPosition(const QString& position, const QString& page);
    // Reads the count of a keyword-research page into Count; its value when the text is numeric.
    std::optional<double> readCountForKEI(const QString& page);

    QString m_URL, m_SubmitMethod, m_PostData;
    long m_Links = 0, m_CurrentPages = 0, m_LinksCount = 0, m_LastLinksCount = 0;
    QString m_NextPage1;
    std::shared_ptr<clsProject> m_Project;
    QString m_Keyword, m_Engine;
    std::shared_ptr<RankingCollection> m_RankingsCol;
    QString m_Count, m_Position, m_PageNOs, m_Status, m_FailReason;
    // m_Count as a number, read again only when the text changed (every page needs it).
    double countValue();
    std::optional<QString> m_countValueOf;
    double m_countValue = 0;
    QSet<QString> m_positionSet, m_pageSet; // the entries of m_Position and m_PageNOs
    QHash<QString, int> m_nextSuffix;       // folded base key -> first occurrence number not tried

    Markers m_markers;
    QString m_firstPageURL; // the page-number engines build every page from it
    QString m_sResultsFolder;
    QString m_sReportsFolder;
    resultFiles::Submission m_lastPageWrite = 0;
    mutable std::shared_ptr<const PageReader> m_pageReader; // made for the item's first page
    mutable vb::Date m_today = -1;                          // the item's day, read with its first page
    mutable bool m_pageReaderUnused = false; // no page taken since it was made

    // Where the parse is, for its error line. Kept as parts and spelled out only when an error is
    // logged: the parse passes several steps per entry.
    struct Step {
        enum Kind { Text, TopPosOnly, RankingResult, CompareURL };
        Kind kind = Text;
        QString text; // Text; the result URL of CompareURL
        QString rankUrl;
        long number = 0, page = 0;
        QString describe() const;
    };
    void setStep(const QString& text) {
        m_step.kind = Step::Text;
        m_step.text = text;
    }
    Step m_step;
    // The item's result file names for one day, and what they were made from.
    struct PagePaths {
        bool valid = false;
        int day = 0;
        QString projectFolder, workingFolder, engine, keyword;
        QString resultsFolder, reportsFolder, listPath, summaryPath, logPrefix;
    };
    PagePaths m_pagePaths;
};

template <typename Rows> void clsResultProcess::GetResultKEI(const QString& page, Rows& keywords) {
    try {
        const auto count = readCountForKEI(page);
        if (!count)
            return;
        auto row = keywords.Item(m_Keyword);
        if (!row)
            throw vb::VbError(vb::ErrObjectNotSet);
        if (*count != 0)
            row->setKEI(
                std::nearbyint(static_cast<double>(row->Search()) * row->Search() / *count * 10000.0) /
                10000.0);
    } catch (const vb::VbError& e) {
        modCommon::WriteLog(QStringLiteral("clsResultProcess_GetResultKEI_Error: ") + e.description());
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsResultProcess_GetResultKEI_Error: ") + vb::describe(e));
    }
}
