/*
 * Handles one lookup item (an engine and a keyword) from request to stored rankings. SetVariable
 * loads the engine's markers and builds the first request. Each reply page is cut into entries,
 * and entries whose URL matches a project URL become scored rankings. The page's raw text, result
 * list and summary are then submitted to the background result writer. A page may be read beside
 * the transport by the ReplyWork closure (readPage, scoreMatches, askForNextPage, working on a
 * PageReader snapshot); GetResult(ParsedResultPage) reuses that work only where it agrees with the
 * item's current state. After each page, PrepareNextPage decides whether to fetch another and sets
 * m_URL. Items using the web search service go through GetServiceResult instead.
 */
#include "lookup/clsResultProcess.h"

#include "core/clsCodePage.h"
#include "core/clsPreference.h"
#include "core/modCommon.h"
#include "core/modCompareURL.h"
#include "core/modGlobals.h"
#include "core/modQZSock.h"
#include "core/uucode.h"
#include "lookup/MarkerScan.h"
#include "lookup/ResultFiles.h"
#include "lookup/TransportSupport.h"
#include "lookup/WebSearchService.h"
#include "lookup/clsConnect.h"
#include "lookup/clsEngine.h"
#include "platform/storage/Paths.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"
#include "projects/clsProject.h"
#include "projects/clsRanking.h"
#include "projects/clsRankingResult.h"
#include "projects/clsURL.h"

#include <QUrl>
#include <mutex>

namespace {

bool containsNoCase(const QString& text, const QString& part) {
    return text.contains(part, Qt::CaseInsensitive);
}

QString describeError(const std::exception& e) {
    if (const auto* vbError = dynamic_cast<const vb::VbError*>(&e))
        return vbError->description();
    return vb::describe(e);
}

// A missing global engine table throws ErrObjectNotSet, which callers' catch blocks log.
clsEngine& engineTable() {
    if (!g_oEngine)
        throw vb::VbError(vb::ErrObjectNotSet);
    return *g_oEngine;
}

// The form a URL takes on the wire, so two spellings of one address compare equal. The fragment
// is never sent: a link to "#" or "#top" names the page it is on.
QString wireForm(const QString& url) {
    return QUrl(url).adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

// A URL that cannot be decoded is logged and becomes empty, so the entry it came from counts as
// having no link.
QString decodeURLText(const QString& url) {
    try {
        return clsConnect().DecodedURLString(url);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsResultProcess_DecodeHTMLString error: ") + describeError(e));
        return QString();
    }
}

} // namespace

clsResultProcess::clsResultProcess()
    : m_sResultsFolder(paths::join(g_sWorkingFolder, QStringLiteral("Results/"))) {}

// All three must hold: the project's setting is 1 or more, the engine name contains the tested
// text (case-insensitively), and the project has a token.
bool clsResultProcess::UsesWebSearchService() const {
    return m_Project && m_Project->UsingGoogleAPI() >= 1 &&
           containsNoCase(m_Engine, QStringLiteral("Google")) && !m_Project->GoogleToken().isEmpty();
}

// Engines whose names contain "(cn)" are encoded by their query URL: UTF-8 when that URL contains
// "utf", otherwise through EncodedStringX. All other engines get uucode's UTF-8 encoding.
QString clsResultProcess::encodedKeyword() const {
    const QString keyword = modLookUp::QueryKeyword(m_Keyword);
    if (containsNoCase(m_Engine, QStringLiteral("(cn)"))) {
        const auto queryUrl = engineTable().EngineURL(m_Engine);
        if (queryUrl && containsNoCase(*queryUrl, QStringLiteral("utf")))
            return clsCodePage().ConvertUnicodeToUTF8(keyword);
        return modQZSock::EncodedStringX(keyword);
    }
    return uucode::StrToUTF8Encode(keyword);
}

// This must run before the first request: m_URL, m_PostData, m_SubmitMethod and m_firstPageURL are
// set here. On an error the log gets a line and the fields keep whatever was set up to that point.
void clsResultProcess::SetVariable() {
    try {
        auto& engines = engineTable();
        const int index = engines.GetEngineIndex(m_Engine);
        m_markers.EngineKey = engines.GetEngineKey(index);
        m_markers.ResultStartString = engines.GetResultStartString(index);
        m_markers.ResultEndString = engines.GetResultEndString(index);
        m_markers.Sectionstart = engines.GetSectionStart(index);
        m_markers.SectionEnd = engines.GetSectionEnd(index);
        m_markers.beginTitle = engines.GetBeginTitle(index);
        m_markers.endTitle = engines.GetEndTitle(index);
        m_markers.beginURL = engines.GetBeginURL(index);
        m_markers.endURL = engines.GetEndURL(index);
        m_markers.beginMatches = engines.GetbeginMatches(index);
        m_markers.endMatches = engines.GetendMatches(index);
        m_NextPage1 = engines.GetNextPage1(index);
        m_markers.NextPage2 = engines.GetNextPage2(index);
        m_markers.NextPage3 = engines.GetNextPage3(index);
        m_markers.NextPage4 = engines.GetNextPage4(index);

        const QString keyword = encodedKeyword();
        if (!m_Project)
            throw vb::VbError(vb::ErrObjectNotSet);
        // The project's wanted link count is the upper bound prepareNextPage checks before asking
        // for another page.
        m_Links = m_Project->LinksNum();
        if (UsesWebSearchService()) {
            m_URL = webSearch::EndpointURL();
            // The service is asked for results starting at 1; later pages pass the next link index
            // instead.
            m_PostData = GetSOAPEnvelope(modLookUp::QueryKeyword(m_Keyword), 1, GetCountryRestrict());
            m_SubmitMethod = QStringLiteral("Post");
        } else {
            // Spaces become '+' only in the query URL; the post string receives the keyword as it
            // is.
            m_URL = engines.GetURL(m_Engine, QString(keyword).replace(QLatin1Char(' '), QLatin1Char('+')));
            m_PostData = engines.GetPostString(index, keyword);
            m_SubmitMethod = engines.GetSubmitMethod(index);
        }
        // Page-number engines rebuild every later page's URL from this first one.
        m_firstPageURL = m_URL;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsResultProcess_SetVariable error:  ") + describeError(e));
    }
}

void clsResultProcess::GetNextPageData(long start, const QString& page) {
    if (UsesWebSearchService()) {
        m_URL = webSearch::EndpointURL();
        m_PostData = GetSOAPEnvelope(modLookUp::QueryKeyword(m_Keyword), start, GetCountryRestrict());
        m_SubmitMethod = QStringLiteral("Post");
    } else {
        m_URL = getNextURL(page);
    }
}

// NextPage4 is defaulted to "href=" on the member itself, so the default then lasts. Any error is
// logged and gives an empty URL, which prepareNextPage reads as no further page.
QString clsResultProcess::getNextURL(const QString& page) {
    try {
        if (m_NextPage1.isEmpty())
            throw vb::VbError(vb::ErrInvalidCall);
        if (m_markers.NextPage4.isEmpty())
            m_markers.NextPage4 = QStringLiteral("href=");
        return nextPageLink(m_markers, m_NextPage1, m_URL, page);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("getNextURL_Error:") + describeError(e));
        return QString();
    }
}

QString clsResultProcess::nextPageLink(const Markers& markers, const QString& nextPage1,
                                       const QString& currentURL, const QString& page) {
    // This is static and reads only its arguments, so readPage can also call it on the transport's
    // thread.
    if (nextPage1.isEmpty())
        throw vb::VbError(vb::ErrInvalidCall);
    // Cut on views of the page: no copy of the page or of its result area.
    QStringView rest(page);
    // The search for the next-page marker is limited to the part of the page that findSection
    // returns for the result-start marker and the text "EndOfSetting".
    const QStringView area = MarkerScan::findSection(rest, markers.ResultStartString, u"EndOfSetting");

    // NextPage1 is tried first; NextPage2 and NextPage3 are tried only while nothing has been
    // found and only when they are set.
    qsizetype position = MarkerScan::find(area, nextPage1, nextPage1.size() - 1);
    if (position < 0 && !markers.NextPage2.isEmpty())
        position = MarkerScan::find(area, markers.NextPage2);
    if (position < 0 && !markers.NextPage3.isEmpty())
        position = MarkerScan::find(area, markers.NextPage3);

    QString link;
    if (position >= 0) {
        const QStringView before = area.first(position);
        // The link is found by searching backward: the last NextPage4 marker before the next-page
        // text is taken as the anchor that holds it.
        const qsizetype hrefAt = MarkerScan::findLast(before, markers.NextPage4);
        if (hrefAt >= 0) {
            // For example, a tail of `href="/s?q=x&amp;b=11" class=n>` is cut at the blank to
            // `"/s?q=x&amp;b=11"`, loses its quotes, and then becomes `/s?q=x&b=11` at the &amp;
            // step below.
            link = MarkerScan::trimSpaces(before.sliced(hrefAt + markers.NextPage4.size())).toString();
            if (const int blank = link.indexOf(QLatin1Char(' ')); blank >= 0)
                link.truncate(blank);
            if (const int close = link.indexOf(QLatin1Char('>')); close >= 0)
                link.truncate(close);
            if (link.startsWith(QLatin1Char('"')) || link.startsWith(QLatin1Char('\'')))
                link.remove(0, 1);
            if (link.endsWith(QLatin1Char('"')) || link.endsWith(QLatin1Char('\'')))
                link.chop(1);
        }
    }
    if (const int close = link.indexOf(QLatin1Char('>')); close >= 0)
        link.truncate(close);
    link.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
    // Carriage return, line feed, backspace, tab and both quote characters are removed from
    // anywhere in the link, not only from its ends.
    for (const QChar unwanted : {QChar('\r'), QChar('\n'), QChar(8), QChar(9), QChar('"'), QChar('\'')})
        link.remove(unwanted);
    // No link means no further page (never the current folder fetched as one).
    if (link.isEmpty())
        return QString();

    QUrl next = QUrl(currentURL).resolved(QUrl(link));
    const QString scheme = next.scheme().toLower();
    // Only an absolute http or https URL with a host is accepted; a link with any other scheme
    // gives no next page.
    if (!next.isValid() || next.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    if (scheme == QLatin1String("http") && next.port() == 80)
        next.setPort(-1);
    return next.toString(QUrl::FullyEncoded);
}

bool clsResultProcess::PrepareNextPage(const QString& page) {
    return prepareNextPage(nullptr, nullptr, page);
}

// The link the parsed page read is reused only when that page was read for this item at its
// current URL; otherwise the page text is searched again.
bool clsResultProcess::PrepareNextPage(const ParsedResultPage& page) {
    const bool current = page.item == this && page.requestURL == m_URL;
    const bool read = current && page.nextURLRead;
    return prepareNextPage(read ? &page.nextURL : nullptr, read ? &page.nextURLIsRequest : nullptr,
                           page.text);
}

// The result is true, with m_URL set, when another page should be fetched. The page must have
// added links and the item must still have fewer than wanted. For example, with 50 wanted, last
// count 10 and current 20, the lookup goes on; at 20 and 20, or at 50, it stops.
bool clsResultProcess::prepareNextPage(const QString* nextURL, const bool* nextIsCurrent,
                                       const QString& page) {
    if (!(m_LinksCount > m_LastLinksCount && m_LinksCount < m_Links))
        return false;
    // The count is recorded before any other test, so the next call measures only the links of the
    // next page.
    m_LastLinksCount = m_LinksCount;
    if (UsesWebSearchService()) {
        GetNextPageData(m_LinksCount + 1, page);
        return !m_URL.isEmpty();
    }
    QString next;
    // This branch covers engines that page by number. m_CurrentPages already counts the page just
    // taken, so after page 1 a NextPage1 of "&page=[PageNo]" becomes "&page=2".
    if (containsNoCase(m_Engine, QStringLiteral("espotting"))) {
        // Page-number engines: every page is the first page's URL with its page
        // number.
        m_SubmitMethod = QStringLiteral("GET");
        next = m_firstPageURL + QStringLiteral("?affiliateid=1&keyword=") +
               QString(encodedKeyword()).replace(QLatin1Char(' '), QLatin1Char('+')) +
               QString(m_NextPage1)
                   .replace(QStringLiteral("[PageNo]"), QString::number(m_CurrentPages + 1),
                            Qt::CaseInsensitive);
    } else {
        next = nextURL ? *nextURL : getNextURL(page);
        // For URLs containing this text, "b=200" is rewritten to the next link index (20 links
        // give "b=21"). The precomputed repeat flag no longer fits the changed URL, so it is
        // dropped.
        if (!next.isEmpty() && containsNoCase(next, QStringLiteral("anzwers"))) {
            next.replace(QStringLiteral("b=200"), QStringLiteral("b=") + QString::number(m_LinksCount + 1),
                         Qt::CaseInsensitive);
            nextIsCurrent = nullptr;
        }
    }
    if (next.isEmpty())
        return false;
    // The condition groups as (flag && link && same link) ? flag : wire-form test. The flag
    // computed beside the transport is used only for that exact link. A next link equal to the
    // page just fetched stops the item, so it cannot loop on one page.
    if (nextIsCurrent && nextURL && next == *nextURL ? *nextIsCurrent : wireForm(next) == wireForm(m_URL))
        return false;
    m_URL = next;
    return true;
}

// The no-position row is added only for a completed item and only when the project asks for it.
void clsResultProcess::Finish(bool completed) {
    m_Status = completed ? QStringLiteral("Completed") : QStringLiteral("Failed");
    if (completed && m_Project && m_Project->ShowNoPosKW())
        AddNoPositionRow();
}

QString clsResultProcess::rankingBaseKey(const QString& url) const {
    return m_Engine + m_Keyword + modCommon::RemoveHHTPFromURL(url);
}

// For example, when only base is stored the result is 1, and the caller stores "base(1)"; the next
// call starts its search at 1 and returns 2. The cache is keyed by the case-folded base.
int clsResultProcess::GetRankingKeySuffix(const QString& engine, const QString& keyword, const QString& url) {
    // The first free occurrence number: equal to the count of earlier rankings of this URL. Keys
    // are only ever added to the collection, so the search goes on where it ended last time.
    const QString base = engine + keyword + modCommon::RemoveHHTPFromURL(url);
    int& next = m_nextSuffix[base.toCaseFolded()];
    QString key = next == 0 ? base : base + QLatin1Char('(') + QString::number(next) + QLatin1Char(')');
    while (m_RankingsCol->Contains(key)) {
        ++next;
        key = base + QLatin1Char('(') + QString::number(next) + QLatin1Char(')');
    }
    return next;
}

// The preference's weight for the engine is used when present and non-null, read through Val and
// CLng. An engine the table does not know (index 0 or less) weighs 0.
long clsResultProcess::engineWeight() const {
    if (!g_oPreference)
        throw vb::VbError(vb::ErrObjectNotSet);
    if (const auto weight = g_oPreference->EngineWeight().Find(m_Engine); weight && *weight)
        return vb::CLng(vb::Val((*weight)->Value()));
    // Engines added after the weights were loaded score with their default
    // weight.
    auto& engines = engineTable();
    const int index = engines.GetEngineIndex(m_Engine);
    return index > 0 ? engines.GetDefaultWeight(index) : 0;
}

// Positions are 1-based. With weights 10, 8 and 6, position 2 gives 8 and position 5 gives 7 (the
// last weight plus 1). No weights give 0.
double clsResultProcess::positionWeight(long position) const {
    if (!g_oPreference)
        throw vb::VbError(vb::ErrObjectNotSet);
    const auto& weights = g_oPreference->PosWeight();
    if (weights.isEmpty())
        return 0;
    if (weights.Count() >= position)
        return vb::Val(weights.Item(static_cast<int>(position))->Value());
    return vb::Val(weights.Item(weights.Count())->Value()) + 1;
}

// The set mirrors the ';'-separated list for appendPosition, so this method and setPageNOs are the
// only ways to replace either list.
void clsResultProcess::setPosition(const QString& position) {
    m_Position = position;
    m_positionSet.clear();
    if (!position.isEmpty())
        for (const QString& part : position.split(QLatin1Char(';')))
            m_positionSet.insert(part);
}

void clsResultProcess::setPageNOs(const QString& pages) {
    m_PageNOs = pages;
    m_pageSet.clear();
    if (!pages.isEmpty())
        for (const QString& part : pages.split(QLatin1Char(';')))
            m_pageSet.insert(part);
}

// Position and page are deduplicated separately. For example, with positions "3;7" and pages "1",
// appending ("7", "2") leaves the positions as they are and turns the pages into "1;2".
void clsResultProcess::appendPosition(const QString& position, const QString& page) {
    // The lists' entries are also kept as sets: a page with thousands of matches never splits
    // the lists once per match.
    auto appendOnce = [](QString& list, QSet<QString>& entries, const QString& value) {
        if (entries.contains(value))
            return;
        if (!list.isEmpty())
            list += QLatin1Char(';');
        list += value;
        entries.insert(value);
    };
    appendOnce(m_Position, m_positionSet, position);
    appendOnce(m_PageNOs, m_pageSet, page);
}

// m_Count is parsed again only when its text has changed since the last parse.
double clsResultProcess::countValue() {
    if (!m_countValueOf || *m_countValueOf != m_Count) {
        m_countValue = modCommon::StrToDbl(m_Count);
        m_countValueOf = m_Count;
    }
    return m_countValue;
}

// m_step is updated before each stage so an error log names the stage. With TopPosOnly only the
// first match of the item is kept, because the lists are set only while both are empty. The score
// is RankingScore(count, CLng(position weight × engine weight)); for example, 8 × 3 gives 24. The
// returned match block goes into the summary.
QString clsResultProcess::RecordMatch(const QString& resultUrl, double count, vb::Date today) {
    const QString position = QString::number(m_LinksCount);
    const QString page = QString::number(m_CurrentPages);
    m_step.kind = Step::TopPosOnly;
    m_step.number = m_LinksCount;
    m_step.page = m_CurrentPages;
    if (m_Project->TopPosOnly()) {
        if (m_Position.isEmpty() && m_PageNOs.isEmpty()) {
            setPosition(position);
            setPageNOs(page);
        }
    } else {
        appendPosition(position, page);
    }

    m_step.kind = Step::RankingResult;
    auto result = std::make_shared<clsRankingResult>();
    result->setCount(count);
    result->setCurPos(m_LinksCount);
    result->setLookUpDate(today);
    result->setPage(m_CurrentPages);
    result->setScore(modLookUp::RankingScore(count, vb::CLng(positionWeight(m_LinksCount) * engineWeight())));

    // The suffix keeps repeated matches of one URL apart: the first is stored as the bare URL, the
    // second as "url(1)".
    const int n = GetRankingKeySuffix(m_Engine, m_Keyword, resultUrl);
    const QString suffix = n >= 1 ? QLatin1Char('(') + QString::number(n) + QLatin1Char(')') : QString();
    auto ranking = std::make_shared<clsRanking>();
    ranking->setEngine(m_Engine);
    ranking->setKeyword(m_Keyword);
    ranking->setURL(resultUrl + suffix);
    // Spelled once a day rather than once an item.
    thread_local vb::Date spelledDay = -1;
    thread_local QString spelledDate;
    if (today != spelledDay) {
        spelledDate = vb::ShortDate(today);
        spelledDay = today;
    }
    ranking->RankingResults()->Add(result, spelledDate);
    m_RankingsCol->Add(ranking, rankingBaseKey(resultUrl) + suffix);
    return resultFiles::matchBlock(m_LinksCount, static_cast<int>(m_CurrentPages), resultUrl);
}

// Only the project's first URL is checked. If any ranking of this engine (case-insensitive) and
// keyword (exact) already matches it, or its key is taken, nothing is added. Otherwise a row is
// added with position 0 and score 0, carrying the item's count.
void clsResultProcess::AddNoPositionRow() {
    const auto& urls = m_Project->URLs();
    if (!m_RankingsCol || !urls || urls->isEmpty())
        return;
    const auto& first = urls->Item(1);
    if (!first || first->URL().isEmpty())
        return;
    // Found under this project URL on some page: that position is the row.
    for (const auto& ranking : *m_RankingsCol)
        if (ranking && vb::EqualsNoCase(ranking->Engine(), m_Engine) && ranking->Keyword() == m_Keyword &&
            modLookUp::CompareURL(ranking->URL(), first->URL()))
            return;
    const QString key = rankingBaseKey(first->URL());
    if (m_RankingsCol->Contains(key))
        return;
    const vb::Date today = vb::Today();
    auto result = std::make_shared<clsRankingResult>();
    result->setCount(modCommon::StrToDbl(m_Count));
    result->setCurPos(0);
    result->setLookUpDate(today);
    result->setScore(0);
    auto ranking = std::make_shared<clsRanking>();
    ranking->setEngine(m_Engine);
    ranking->setKeyword(m_Keyword);
    ranking->setURL(first->URL());
    ranking->RankingResults()->Add(result, vb::ShortDate(today));
    m_RankingsCol->Add(ranking, key);
}

QString clsResultProcess::DecodeHTMLString(const QString& url) {
    return decodeURLText(url);
}

QString clsResultProcess::GetCountryRestrict() const {
    return webSearch::GetCountryRestrict(m_Engine);
}

// Without a project the service receives an empty token.
QString clsResultProcess::GetSearchRequest(const QString& query, long start, const QString& restrict) const {
    return webSearch::GetSearchRequest(m_Project ? m_Project->GoogleToken() : QString(), query,
                                       static_cast<int>(start), restrict);
}

QString clsResultProcess::GetSOAPEnvelope(const QString& query, long start, const QString& restrict) const {
    return webSearch::GetSOAPEnvelope(m_Project ? m_Project->GoogleToken() : QString(), query,
                                      static_cast<int>(start), restrict);
}

// Only numeric text is stored in m_Count; otherwise the result is empty and m_Count keeps its old
// value.
std::optional<double> clsResultProcess::readCountForKEI(const QString& page) {
    const QString text = clsConnect().GetMatchesCounts(page, m_markers.beginMatches, m_markers.endMatches);
    if (!modCommon::IsNumericText(text))
        return std::nullopt;
    m_Count = text;
    return modCommon::StrToDbl(m_Count);
}

// For Text steps the stored text is returned as it is.
QString clsResultProcess::Step::describe() const {
    switch (kind) {
    case TopPosOnly:
        return QStringLiteral("Getresults start ...TopPosOnly m_sPosition=") + QString::number(number) +
               QStringLiteral(", m_sPageNOs=") + QString::number(page);
    case RankingResult:
        return QStringLiteral("Getresults start ...oRankingResult CurPos=") + QString::number(number) +
               QStringLiteral(", m_sPageNOs=") + QString::number(page);
    case CompareURL:
        return QStringLiteral("Getresults start ...CompareURL=") + text + QStringLiteral(", RankURL=") +
               rankUrl + QStringLiteral(", m_iLinksCount=") + QString::number(number);
    case Text:
        break;
    }
    return text;
}

QString clsResultProcess::errorLinePrefix() const {
    return QStringLiteral("clsRanking_GetResult: Engine Name/Keyword = ") + m_Engine + QLatin1Char('/') +
           m_Keyword + QStringLiteral(", Error= ");
}

// The file names depend only on the day, project folder, working folder, engine and keyword, so
// they are cached in m_pagePaths under those values. Names made beside the transport are accepted
// only when every one of those values matches. When the cache is still stale, for example after
// the day changes, the names are worked out again here.
resultFiles::PageWrite clsResultProcess::preparePageWrite(vb::Date today, bool serviceReply,
                                                          const ParsedResultPage::Files* made) {
    const QString projectFolder = m_Project->GetPath();
    const int day = vb::DaySerial(today);
    // The names are the same for every page of the item on one day: made once.
    PagePaths& names = m_pagePaths;
    // Names made for another day, folder, engine or keyword are dropped and not used.
    if (made &&
        (!made->made || vb::DaySerial(made->day) != day || made->projectFolder != projectFolder ||
         made->workingFolder != g_sWorkingFolder || made->engine != m_Engine || made->keyword != m_Keyword))
        made = nullptr;
    // Names made beside the transport are copied into the cache only when the cache does not
    // already hold names for the same values.
    if (made && !(names.valid && names.day == day && names.projectFolder == projectFolder &&
                  names.workingFolder == g_sWorkingFolder && names.engine == m_Engine &&
                  names.keyword == m_Keyword)) {
        // Named beside the transport.
        m_sReportsFolder = paths::join(projectFolder, QStringLiteral("reports/"));
        names.resultsFolder = made->resultsFolder;
        names.reportsFolder = made->reportsFolder;
        names.listPath = made->listPath;
        names.summaryPath = made->summaryPath;
        names.logPrefix = errorLinePrefix();
        names.projectFolder = projectFolder;
        names.workingFolder = g_sWorkingFolder;
        names.engine = m_Engine;
        names.keyword = m_Keyword;
        names.day = day;
        names.valid = true;
    }
    if (!names.valid || names.day != day || names.projectFolder != projectFolder ||
        names.workingFolder != g_sWorkingFolder || names.engine != m_Engine || names.keyword != m_Keyword) {
        names.valid = false;
        m_sReportsFolder = paths::join(projectFolder, QStringLiteral("reports/"));
        names.resultsFolder = resultFiles::resultsFolder(g_sWorkingFolder, m_Engine);
        names.reportsFolder = resultFiles::reportsFolder(projectFolder, m_Engine);
        names.listPath = resultFiles::resultListPath(g_sWorkingFolder, m_Engine, m_Keyword);
        names.summaryPath = resultFiles::summaryPath(projectFolder, m_Engine, m_Keyword, day);
        names.logPrefix = errorLinePrefix();
        names.projectFolder = projectFolder;
        names.workingFolder = g_sWorkingFolder;
        names.engine = m_Engine;
        names.keyword = m_Keyword;
        names.day = day;
        names.valid = true;
    }
    resultFiles::PageWrite write;
    write.logPrefix = names.logPrefix;
    write.serviceReply = serviceReply;
    write.resultsFolder = names.resultsFolder;
    write.reportsFolder = names.reportsFolder;
    // The raw page number is m_CurrentPages + 1 because GetResult calls this before it counts the
    // page. Service replies are saved as xml, pages as html.
    write.rawPath = made ? made->rawPath
                         : resultFiles::rawPagePath(
                               projectFolder, m_Engine, m_Keyword, day, static_cast<int>(m_CurrentPages + 1),
                               serviceReply ? QStringLiteral("xml") : QStringLiteral("html"));
    write.listPath = names.listPath;
    write.summaryPath = names.summaryPath;
    // firstPage is true only before the item's first page has been counted.
    write.firstPage = m_CurrentPages == 0;
    return write;
}

// The item's values a page is read with. Made once per item; read by one page at a time, on any
// thread.
struct clsResultProcess::PageReader {
    vb::Date day = -1; // the item's day; < 0: not known yet
    QString projectFolder, workingFolder, engine, keyword;
    Markers markers;
    QString nextPage1;
    bool sprinks = false, espotting = false, lookSmart = false;
    QStringList projectUrls; // in the project's order; "" for an empty one
    // The scoring weights, read when the item's first page is asked for; none when they could
    // not be read (the page is then scored where it is taken).
    bool weightsRead = false;
    long engineWeight = 0;
    std::vector<double> positionWeights;
    // This follows clsResultProcess::positionWeight, but works on a copy of the weights, so it can
    // run without the preferences.
    double positionWeight(long position) const {
        if (positionWeights.empty())
            return 0;
        if (static_cast<long>(positionWeights.size()) >= position)
            return positionWeights[static_cast<size_t>(position - 1)];
        return positionWeights.back() + 1;
    }
    // The registered domain of each project URL, worked out once for the item when first needed.
    const QString& projectDomain(int index) const {
        // call_once lets readers on any thread share one computation of the domains; the members
        // are mutable because readers hold the struct const. index must be below
        // projectUrls.size().
        std::call_once(domainsRead, [this] {
            for (const QString& url : projectUrls)
                projectDomains << (url.isEmpty() ? QString() : modCommon::GetDomainName(url));
        });
        return projectDomains.at(index);
    }

private:
    mutable std::once_flag domainsRead;
    mutable QStringList projectDomains;
};

namespace {

// The weights as numbers. Every item of a lookup reads them: the texts are parsed again only
// when one changed.
const std::vector<double>& positionWeightValues(const NameValueCollection& weights) {
    // The cache is per thread, so each thread compares and re-parses only its own copy.
    // makePageReader copies the returned vector into its reader.
    thread_local QStringList texts;
    thread_local std::vector<double> values;
    bool same = texts.size() == weights.Count();
    for (int i = 1; same && i <= weights.Count(); ++i)
        same = texts.at(i - 1) == weights.Item(i)->Value();
    if (!same) {
        QStringList newTexts;
        std::vector<double> newValues;
        for (int i = 1; i <= weights.Count(); ++i) {
            newTexts << weights.Item(i)->Value();
            newValues.push_back(vb::Val(newTexts.back()));
        }
        texts = std::move(newTexts);
        values = std::move(newValues);
    }
    return values;
}

} // namespace

// The snapshot holds everything readPage needs, so the page can be read on another thread without
// touching the item. A negative day leaves out the file names and weights: no files are named and
// no matches are scored with it.
std::shared_ptr<const clsResultProcess::PageReader> clsResultProcess::makePageReader(vb::Date day) const {
    auto reader = std::make_shared<PageReader>();
    reader->day = day;
    if (day >= 0 && m_Project) {
        reader->projectFolder = m_Project->GetPath();
        reader->workingFolder = g_sWorkingFolder;
        reader->engine = m_Engine;
        reader->keyword = m_Keyword;
    }
    reader->markers = m_markers;
    if (reader->markers.NextPage4.isEmpty())
        reader->markers.NextPage4 = QStringLiteral("href=");
    reader->nextPage1 = m_NextPage1;
    reader->sprinks = containsNoCase(m_Engine, QStringLiteral("Sprinks"));
    reader->espotting = vb::EqualsNoCase(m_Engine, QStringLiteral("Espotting"));
    reader->lookSmart = containsNoCase(m_Engine, QStringLiteral("LookSmart"));
    // A null project URL is kept as an empty string, so indexes still match the project's order.
    if (m_Project && m_Project->URLs())
        for (const auto& projectUrl : *m_Project->URLs())
            reader->projectUrls << (projectUrl ? projectUrl->URL() : QString());
    // If either weight cannot be read, weightsRead stays false and the page is scored where it is
    // taken.
    if (day >= 0 && g_oPreference) {
        try {
            reader->engineWeight = engineWeight();
            reader->positionWeights = positionWeightValues(g_oPreference->PosWeight());
            reader->weightsRead = true;
        } catch (const std::exception&) {
            reader->positionWeights.clear(); // scored where the page is taken, which logs the error
        }
    }
    return reader;
}

// Empty work means the transport reads nothing itself: this happens without a project or rankings,
// and for service items. A new reader is made for each item's first page, unless the reader from a
// send-ahead is unused and still of today. Later pages reuse the reader.
HttpControl::ReplyWork clsResultProcess::ReplyWork() const {
    if (!m_Project || !m_RankingsCol || UsesWebSearchService())
        return {};
    // An item whose first request was prepared ahead (a transport sending it early) is asked
    // again when it starts: the reader made then still holds, unless the day changed.
    const bool readerHolds = m_pageReader && m_pageReaderUnused && m_today == vb::Today();
    if ((m_CurrentPages == 0 && !readerHolds) || !m_pageReader) {
        m_today = vb::Today();
        m_pageReader = makePageReader(m_today);
        m_pageReaderUnused = true;
    }
    PageRequest request;
    request.item = this; // compared only, never followed
    request.pageIndex = m_CurrentPages;
    // Entries on the page are numbered from the links the item already counted.
    request.linksBase = m_LinksCount;
    request.requestURL = m_URL;
    request.itemCount = m_Count;
    request.linksWanted = m_Links;
    // Later pages are asked for beside the transport only when prepareNextPage takes the link the
    // page names and the request is a plain GET.
    request.followPages =
        !transport::IsPost(m_SubmitMethod) && !containsNoCase(m_Engine, QStringLiteral("espotting"));
    return pageWork(m_pageReader, request);
}

HttpControl::ReplyWork clsResultProcess::pageWork(std::shared_ptr<const PageReader> reader,
                                                  PageRequest request) {
    // The closure holds the reader and the request by value, so it can outlive the item's call.
    // For a non-2xx status or empty text it returns null, and the item then handles the raw data
    // itself.
    return [reader = std::move(reader), request = std::move(request)](
               const QByteArray&, const QString& text, int status) -> std::shared_ptr<HttpReplyResult> {
        // An error page is never read as results.
        if (status < 200 || status > 299 || text.isEmpty())
            return nullptr;
        auto page = readPage(*reader, request.item, request.pageIndex, request.linksBase, request.requestURL,
                             text, request.itemCount);
        if (request.followPages)
            askForNextPage(reader, request, *page);
        return page;
    };
}

void clsResultProcess::askForNextPage(const std::shared_ptr<const PageReader>& reader,
                                      const PageRequest& request, ParsedResultPage& page) {
    // What prepareNextPage will decide once the page is taken; told only when it is sure (a page
    // read with an error may be taken differently).
    if (page.failed)
        return;
    // Links are counted as GetResult will count them: only entries with a URL. For example, a base
    // of 10 plus 10 such entries gives 20, which continues when 50 are wanted.
    long links = request.linksBase;
    for (const ParsedResultPage::Entry& entry : page.entries)
        if (!entry.url.isEmpty())
            ++links;
    // This is prepareNextPage's first test, with the base standing for m_LastLinksCount: the item
    // will stop before looking at the page.
    if (!(links > request.linksBase && links < request.linksWanted)) {
        // prepareNextPage stops on these counts before it looks at the page: the item ends here.
        page.lastRequest = true;
        return;
    }
    // The next request is not prepared when the link was not read, is empty, points back to this
    // page, or needs the "b=" rewrite prepareNextPage makes.
    if (!page.nextURLRead || page.nextURL.isEmpty() || page.nextURLIsRequest ||
        containsNoCase(page.nextURL, QStringLiteral("anzwers")))
        return;
    PageRequest next = request;
    next.pageIndex = request.pageIndex + 1;
    next.linksBase = links;
    next.requestURL = page.nextURL;
    // The first page's numeric count is carried into later pages, just as GetResult stores it in
    // m_Count.
    if (request.pageIndex == 0 && modCommon::IsNumericText(page.countText))
        next.itemCount = vb::NumberText(modCommon::StrToDbl(page.countText));
    page.followUpUrl = page.nextURL;
    page.followUpWork = pageWork(reader, std::move(next));
}

// This is static and reads only the reader and its arguments; item is stored for a later identity
// check and is never dereferenced.
std::shared_ptr<ParsedResultPage> clsResultProcess::readPage(const PageReader& reader, const void* item,
                                                             long pageIndex, long linksBase,
                                                             const QString& requestURL, const QString& text,
                                                             const QString& itemCount) {
    auto parsed = std::make_shared<ParsedResultPage>();
    parsed->item = item;
    parsed->pageIndex = pageIndex;
    parsed->linksBase = linksBase;
    parsed->requestURL = requestURL;
    parsed->text = text;
    parsed->projectUrls = reader.projectUrls;
    const Markers& markers = reader.markers;
    const int pageNumber = static_cast<int>(pageIndex + 1);
    QString step = QStringLiteral("Getresults start ...open new file");
    try {
        clsConnect cutter;
        // The match count is read only from the first page.
        if (pageIndex == 0) {
            step = QStringLiteral("Getresults start ...m_iCurrentPages = 1 ");
            parsed->countText = cutter.GetMatchesCounts(text, markers.beginMatches, markers.endMatches);
        }
        // The page is cut in place: views into it, no copy of the remaining area per entry.
        QStringView rest(text);
        QStringView area = MarkerScan::findSection(rest, markers.ResultStartString, markers.ResultEndString);
        // Entries are read only when at least one section marker is set. Otherwise entriesRead
        // stays false, the count is treated as 0, and no list end is written.
        if (!(markers.Sectionstart.isEmpty() && markers.SectionEnd.isEmpty())) {
            parsed->entriesRead = true;
            bool lastEntry = false;
            // The loop runs while both markers still occur in what is left of the area.
            while (!lastEntry && !area.isEmpty() && MarkerScan::find(area, markers.Sectionstart) >= 0 &&
                   MarkerScan::find(area, markers.SectionEnd) >= 0) {
                step = QStringLiteral("Getresults start ...get position start ");
                // An entry without an end marker after its start runs to the end of the area and
                // is the last one: markers that occur inside each other ("<li>" and "<li>") would
                // otherwise cut the same entry for ever.
                const qsizetype areaBefore = area.size();
                bool endFound = false;
                QString entry =
                    MarkerScan::findSection(area, markers.Sectionstart, markers.SectionEnd, &endFound)
                        .toString();
                // An entry counts as the last when no end marker was found or the area did not
                // shrink.
                lastEntry = !endFound || area.size() >= areaBefore;
                step = QStringLiteral("Getresults start ...Find the section");
                // Entries of this engine get the end marker put back on.
                if (reader.sprinks)
                    entry += markers.SectionEnd;
                if (entry.isEmpty())
                    break;
                QString title = cutter.GetRankingElement(entry, markers.beginTitle, markers.endTitle);
                // An entry without a title is skipped entirely: it gets no list record and takes
                // no position.
                if (title.isEmpty())
                    continue;
                QString url = cutter.GetRankingElement(entry, markers.beginURL, markers.endURL);
                // A URL containing the engine key, or one with no dot, is skipped and takes no
                // position.
                if (vb::InStr(url, markers.EngineKey, true) > 0 || !url.contains(QLatin1Char('.')))
                    continue;
                // For this engine, leading spaces, dots and digits are stripped from the title, so
                // "12. Title" becomes "Title".
                if (reader.espotting)
                    while (!title.isEmpty() &&
                           (title[0] == QLatin1Char(' ') || title[0] == QLatin1Char('.') ||
                            (title[0] >= QLatin1Char('0') && title[0] <= QLatin1Char('9'))))
                        title.remove(0, 1);
                if (!url.isEmpty() && !containsNoCase(url, QStringLiteral("http")))
                    url.prepend(QStringLiteral("http://"));
                url = modQZSock::ParseString(decodeURLText(url), QStringLiteral(" "), 1);
                // For this engine, a redirect URL is replaced by the value between "&url=" and the
                // next "&".
                if (reader.lookSmart && containsNoCase(url, QStringLiteral("&url=")))
                    url = cutter.GetRankingElement(url, QStringLiteral("&url="), QStringLiteral("&"));
                // An entry that passed the tests above gets a list record even when decoding left
                // its URL empty.
                ParsedResultPage::Entry& read = parsed->entries.emplace_back();
                read.listRecord = resultFiles::resultListRecord(url, title, pageNumber);
                step = QStringLiteral("Getresults start ...get Title and URL");
                if (!url.isEmpty()) {
                    // Whether the result belongs to a project site: the cheap test first, the
                    // registered domains only for a result that names the site.
                    QString resultDomain;
                    bool resultDomainRead = false;
                    // The cheap substring test runs first; the domain is worked out only for a URL
                    // that names the project site. One entry can match several project URLs and
                    // then yields one ranking for each.
                    for (int i = 0; i < reader.projectUrls.size(); ++i) {
                        const QString& projectUrl = reader.projectUrls.at(i);
                        if (projectUrl.isEmpty() || !url.contains(projectUrl, Qt::CaseInsensitive))
                            continue;
                        if (!resultDomainRead) {
                            resultDomain = modCommon::GetDomainName(url);
                            resultDomainRead = true;
                        }
                        const QString& projectDomain = reader.projectDomain(i);
                        if (!resultDomain.isEmpty() && !projectDomain.isEmpty() &&
                            resultDomain.compare(projectDomain, Qt::CaseInsensitive) == 0)
                            read.matches.push_back(i);
                    }
                }
                read.summaryLine = resultFiles::entryLine(url, title);
                read.url = std::move(url);
                read.title = std::move(title);
            }
            // The page's own text of the files, in runs broken where a match is put in.
            ParsedResultPage::Entry* run = nullptr;
            // For example, entries A (no match), B (match) and C (no match) make two runs: A
            // alone, then B with C. A match block is later put in before each run that starts at a
            // match.
            long links = linksBase;
            for (ParsedResultPage::Entry& entry : parsed->entries) {
                parsed->listText += entry.listRecord;
                if (!entry.url.isEmpty())
                    ++links;
                for (size_t match = 0; match < entry.matches.size(); ++match)
                    entry.matchBlocks += resultFiles::matchBlock(links, pageNumber, entry.url);
                if (!run || !entry.matches.empty())
                    run = &entry;
                run->summaryRun += entry.summaryLine;
            }
        }
    } catch (const std::exception& e) {
        // Entries read before the error are kept; the error is logged when the item takes the
        // page.
        parsed->failed = true;
        parsed->errorDescription = describeError(e);
        parsed->errorStep = step;
    }
    // Files are named only for a reader made with a day and a project, never for the local read in
    // GetResult(QString).
    if (reader.day >= 0 && !reader.projectFolder.isEmpty()) {
        ParsedResultPage::Files& files = parsed->files;
        const int day = vb::DaySerial(reader.day);
        files.day = reader.day;
        files.projectFolder = reader.projectFolder;
        files.workingFolder = reader.workingFolder;
        files.engine = reader.engine;
        files.keyword = reader.keyword;
        files.resultsFolder = resultFiles::resultsFolder(reader.workingFolder, reader.engine);
        files.reportsFolder = resultFiles::reportsFolder(reader.projectFolder, reader.engine);
        files.listPath = resultFiles::resultListPath(reader.workingFolder, reader.engine, reader.keyword);
        files.summaryPath =
            resultFiles::summaryPath(reader.projectFolder, reader.engine, reader.keyword, day);
        files.rawPath = resultFiles::rawPagePath(reader.projectFolder, reader.engine, reader.keyword, day,
                                                 pageNumber, QStringLiteral("html"));
        files.pageLine = resultFiles::pageLine(pageNumber, files.rawPath, requestURL, false);
        files.made = true;
        parsed->summaryHead =
            (pageIndex == 0 ? resultFiles::summaryHeading(reader.keyword) : QString()) + files.pageLine;
        parsed->summary = parsed->summaryHead;
        // The summary is entry 0's run, plus each matching entry's match blocks followed by its
        // run.
        for (size_t i = 0; i < parsed->entries.size(); ++i)
            if (i == 0 || !parsed->entries[i].matches.empty())
                parsed->summary += parsed->entries[i].matchBlocks + parsed->entries[i].summaryRun;
        // The list end is written only for entries read without an error, just as GetResult writes
        // it.
        if (parsed->entriesRead && !parsed->failed)
            parsed->summary += resultFiles::listEnd();
        parsed->summaryMade = true;
        if (reader.weightsRead)
            scoreMatches(reader, itemCount, *parsed);
    }
    // An error here leaves nextURLRead false, so prepareNextPage reads the link again on the
    // item's thread.
    if (!reader.nextPage1.isEmpty()) {
        try {
            parsed->nextURL = nextPageLink(markers, reader.nextPage1, requestURL, text);
            // nextURLIsRequest is true when the next link points back to the page just read.
            parsed->nextURLIsRequest =
                !parsed->nextURL.isEmpty() && wireForm(parsed->nextURL) == wireForm(requestURL);
            parsed->nextURLRead = true;
        } catch (const std::exception&) {
            // Read again where it is used, which logs the error.
        }
    }
    return parsed;
}

void clsResultProcess::scoreMatches(const PageReader& reader, const QString& itemCount,
                                    ParsedResultPage& page) {
    // The rankings match what RecordMatch would build, except for the key suffix, which takeMatch
    // adds later. On any error all rankings are dropped and scored stays false, so GetResult
    // records the matches itself.
    try {
        // The count the item will have once it took the page.
        QString countText = itemCount;
        // The first page's numeric count text takes the place of the item's count, just as
        // GetResult will set m_Count.
        if (page.pageIndex == 0 && modCommon::IsNumericText(page.countText))
            countText = vb::NumberText(modCommon::StrToDbl(page.countText));
        const double count = page.entriesRead ? modCommon::StrToDbl(countText) : 0;
        const QString date = vb::ShortDate(reader.day);
        long links = page.linksBase;
        for (ParsedResultPage::Entry& entry : page.entries) {
            if (entry.url.isEmpty())
                continue;
            ++links;
            for (size_t match = 0; match < entry.matches.size(); ++match) {
                auto result = std::make_shared<clsRankingResult>();
                result->setCount(count);
                result->setCurPos(links);
                result->setLookUpDate(reader.day);
                result->setPage(page.pageIndex + 1);
                result->setScore(modLookUp::RankingScore(
                    count, vb::CLng(reader.positionWeight(links) * reader.engineWeight)));
                auto ranking = std::make_shared<clsRanking>();
                ranking->setEngine(reader.engine);
                ranking->setKeyword(reader.keyword);
                ranking->setURL(entry.url);
                ranking->RankingResults()->Add(result, date);
                entry.rankings.push_back(std::move(ranking));
            }
        }
        page.count = count;
        page.scored = true;
    } catch (const std::exception&) {
        // Scored where the page is taken, which logs the error.
        for (ParsedResultPage::Entry& entry : page.entries)
            entry.rankings.clear();
    }
}

// This keeps the same position bookkeeping as RecordMatch but stores the ranking made beside the
// transport; the URL changes only when the suffix is 1 or more.
void clsResultProcess::takeMatch(const std::shared_ptr<clsRanking>& ranking, const QString& resultUrl) {
    m_step.kind = Step::TopPosOnly;
    m_step.number = m_LinksCount;
    m_step.page = m_CurrentPages;
    if (m_Project->TopPosOnly()) {
        if (m_Position.isEmpty() && m_PageNOs.isEmpty()) {
            setPosition(QString::number(m_LinksCount));
            setPageNOs(QString::number(m_CurrentPages));
        }
    } else {
        appendPosition(QString::number(m_LinksCount), QString::number(m_CurrentPages));
    }
    m_step.kind = Step::RankingResult;
    const int n = GetRankingKeySuffix(m_Engine, m_Keyword, resultUrl);
    const QString suffix = n >= 1 ? QLatin1Char('(') + QString::number(n) + QLatin1Char(')') : QString();
    if (n >= 1)
        ranking->setURL(resultUrl + suffix);
    m_RankingsCol->Add(ranking, rankingBaseKey(resultUrl) + suffix);
}

// The local reader has no day, so the page arrives with no names, summary or rankings, and
// GetResult(ParsedResultPage) builds all of them itself.
void clsResultProcess::GetResult(const QString& page) {
    if (UsesWebSearchService()) {
        GetServiceResult(page);
        return;
    }
    // Read with the item's values as they are now.
    GetResult(*readPage(*makePageReader(-1), this, m_CurrentPages, m_LinksCount, m_URL, page));
}

void clsResultProcess::GetResult(const ParsedResultPage& page) {
    if (UsesWebSearchService()) {
        GetServiceResult(page.text);
        return;
    }
    // A page read for another item, another page index or another URL is not used; its text is
    // parsed again here.
    if (page.item != this || page.pageIndex != m_CurrentPages || page.requestURL != m_URL) {
        GetResult(page.text);
        return;
    }
    // The page's file work is handed on when the parse ends, also after an error.
    std::optional<resultFiles::PageWrite> files;
    size_t entriesTaken = 0; // entries whose list records are in the list so far
    bool listWhole = false;
    // The summary text came with the page: only the rankings are made here.
    bool summaryMade = false;
    try {
        setStep(QStringLiteral("Getresults start ...get file path"));
        if (!m_Project || !m_RankingsCol)
            throw vb::VbError(vb::ErrObjectNotSet);
        // One day for all the pages of an item: the day its first page was asked for.
        m_pageReaderUnused = false;
        // The day comes from the names made beside the transport when there are any. Otherwise it
        // is today, fixed at the item's first page, so every page of the item shares one day.
        const ParsedResultPage::Files* made = page.files.made ? &page.files : nullptr;
        if (made)
            m_today = made->day;
        else if (m_CurrentPages == 0 || m_today < 0)
            m_today = vb::Today();
        const vb::Date today = m_today;
        // The names are prepared before m_CurrentPages is counted up, so the raw page gets number
        // m_CurrentPages + 1.
        files = preparePageWrite(today, false, made);
        const QString rawPath = files->rawPath;
        // named is true only when the cache accepted the transport's names, which the prepared
        // summary relies on.
        const bool named = made && rawPath == made->rawPath;
        // When the project chooses not to save result data, the raw path is cleared and no raw
        // page is written.
        if (m_Project->DontSaveResultData() == 0)
            files->rawText = page.text;
        else
            files->rawPath.clear();

        setStep(QStringLiteral("Getresults start ...open new file"));
        ++m_CurrentPages;
        // The prepared summary is used only when its positions were counted from the same link
        // base as the item's.
        summaryMade = named && page.summaryMade && page.linksBase == m_LinksCount;
        if (m_CurrentPages == 1) {
            setStep(QStringLiteral("Getresults start ...m_iCurrentPages = 1 "));
            if (!summaryMade)
                files->summary += resultFiles::summaryHeading(m_Keyword);
            if (modCommon::IsNumericText(page.countText))
                m_Count = vb::NumberText(modCommon::StrToDbl(page.countText));
            // The position and page lists are reset at each item's first page.
            setPosition(QString());
            setPageNOs(QString());
        }
        if (!summaryMade)
            files->summary +=
                named ? made->pageLine
                      : resultFiles::pageLine(static_cast<int>(m_CurrentPages), rawPath, m_URL, false);

        const double count = page.entriesRead ? countValue() : 0;
        // Rankings made with the page stand when they were scored as they would be here.
        const bool scored = summaryMade && page.scored && page.count == count && made->day == today &&
                            made->engine == m_Engine && made->keyword == m_Keyword;
        const QStringList& projectUrls = page.projectUrls;
        for (size_t i = 0; i < page.entries.size(); ++i) {
            const ParsedResultPage::Entry& entry = page.entries[i];
            entriesTaken = i + 1;
            setStep(QStringLiteral("Getresults start ...get Title and URL"));
            QString matches;
            if (!entry.url.isEmpty()) {
                ++m_LinksCount;
                for (size_t match = 0; match < entry.matches.size(); ++match) {
                    const int projectIndex = entry.matches[match];
                    m_step.kind = Step::CompareURL;
                    m_step.text = entry.url;
                    m_step.rankUrl = projectUrls.value(projectIndex);
                    m_step.number = m_LinksCount;
                    // There are three cases: take the prepared ranking; record the match while the
                    // prepared summary already holds its block; or record it and add its block to
                    // the summary.
                    if (scored)
                        takeMatch(entry.rankings.at(match), entry.url);
                    else if (summaryMade)
                        RecordMatch(entry.url, count, today);
                    else
                        matches += RecordMatch(entry.url, count, today);
                }
            }
            // The summary lines come in runs that start where a match is put in.
            if (!summaryMade && (i == 0 || !entry.matches.empty()))
                files->summary += matches + entry.summaryRun;
        }
        files->list = page.listText;
        listWhole = true;
        if (summaryMade)
            files->summary = page.summary;
        // The list end is left out after a parse error, as readPage also does.
        if (page.failed)
            modCommon::WriteLog(errorLinePrefix() + page.errorDescription + QStringLiteral(", ") +
                                page.errorStep);
        else if (page.entriesRead && !summaryMade)
            files->summary += resultFiles::listEnd();
    } catch (const std::exception& e) {
        // After an error partway through, the list gets the records of every entry up to and
        // including the failing one. The prepared summary is rebuilt only from the entries before
        // it.
        if (files && !listWhole) {
            for (size_t i = 0; i < entriesTaken; ++i)
                files->list += page.entries[i].listRecord;
            // The entries before the one that failed.
            if (summaryMade) {
                files->summary = page.summaryHead;
                for (size_t i = 0; i + 1 < entriesTaken; ++i)
                    if (i == 0 || !page.entries[i].matches.empty())
                        files->summary += page.entries[i].matchBlocks + page.entries[i].summaryRun;
            }
        }
        modCommon::WriteLog(errorLinePrefix() + describeError(e) + QStringLiteral(", ") + m_step.describe());
    }
    // The page is submitted even after an error, so whatever was gathered is still written.
    if (files)
        m_lastPageWrite = resultFiles::submit(std::move(*files));
}

// Each non-empty project URL is compared separately; every match is recorded and their match
// blocks are joined.
QString clsResultProcess::matchProjectUrls(const QString& url,
                                           const vb::Collection<std::shared_ptr<clsURL>>& projectUrls,
                                           double count, vb::Date today) {
    QString matches;
    for (const auto& projectUrl : projectUrls) {
        if (!projectUrl || projectUrl->URL().isEmpty())
            continue;
        m_step.kind = Step::CompareURL;
        m_step.text = url;
        m_step.rankUrl = projectUrl->URL();
        m_step.number = m_LinksCount;
        if (modLookUp::CompareURL(url, projectUrl->URL()))
            matches += RecordMatch(url, count, today);
    }
    return matches;
}

// Service replies are always saved as raw text. On the first page a missing estimated total throws
// before any item is read. When an item is broken, the items before it keep their rankings and no
// list end is written; the page is still submitted.
void clsResultProcess::GetServiceResult(const QString& reply) {
    std::optional<resultFiles::PageWrite> files;
    // The step is cleared so an error log holds no step left over from an earlier page.
    setStep(QString());
    try {
        if (!m_Project || !m_RankingsCol)
            throw vb::VbError(vb::ErrObjectNotSet);
        const vb::Date today = vb::Today();
        files = preparePageWrite(today, true);
        files->rawText = reply; // service replies are always kept

        const webSearch::Reply parsed = webSearch::ParseReply(reply);
        ++m_CurrentPages;
        if (m_CurrentPages == 1) {
            files->summary += resultFiles::summaryHeading(m_Keyword);
            if (!parsed.estimatedTotal)
                throw vb::VbError(vb::ErrObjectNotSet);
            if (modCommon::IsNumericText(*parsed.estimatedTotal))
                m_Count = vb::NumberText(modCommon::StrToDbl(*parsed.estimatedTotal));
            setPosition(QString());
            setPageNOs(QString());
        }
        files->summary +=
            resultFiles::pageLine(static_cast<int>(m_CurrentPages), files->rawPath, QString(), true);

        const double count = modCommon::StrToDbl(m_Count);
        const auto& projectUrls = *m_Project->URLs();
        for (const auto& item : parsed.items) {
            const QString title = modQZSock::StripHTML(item.title);
            files->list += resultFiles::resultListRecord(item.url, title, static_cast<int>(m_CurrentPages));
            QString matches;
            if (!item.url.isEmpty()) {
                ++m_LinksCount;
                matches = matchProjectUrls(item.url, projectUrls, count, today);
            }
            files->summary += matches + resultFiles::entryLine(item.url, title);
        }
        // The items before a broken one keep their rankings; the broken one ends the reply.
        if (parsed.brokenItem)
            throw vb::VbError(vb::ErrObjectNotSet);
        files->summary += resultFiles::listEnd();
    } catch (const std::exception& e) {
        modCommon::WriteLog(errorLinePrefix() + describeError(e) + QStringLiteral(", "));
    }
    if (files)
        m_lastPageWrite = resultFiles::submit(std::move(*files));
}
