/*
 * Turns a fetched page into the HTML fragments of a search-engine optimisation report. Measure
 * extracts the keywords, description, title and body through modStartUp::retrieveMetaTag, and
 * derives sizes, word counts, keyword items and a frameset flag. The fragment builders
 * (GeneralFactors, InternalFactors, WhyNoIndexReasons, KeywordDensity) read that PageMeasures plus
 * the page text, address or frame list they are given. The Band and range functions hold the
 * thresholds that the notes and density marks use. Page text placed in the report passes through
 * EscapePageText, and keyword counts come from a single-pass multi-term matcher over case-folded
 * text.
 */
#include "optimizer/OptimizerAnalysis.h"

#include "core/modCommon.h"
#include "core/modStartUp.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace OptimizerAnalysis {

namespace {

// Line ends in the report are CR LF.
const QString kCRLF = QStringLiteral("\r\n");

QString line(const QString& text) {
    return text + kCRLF;
}

QString number(int64_t value) {
    return QString::number(value);
}

// A density or range end as a whole percentage ("0%").
QString percent(float value) {
    // For example, 0.05f times 100 is 5, formatted as "5%".
    return vb::Format(static_cast<double>(value) * 100.0, QStringLiteral("0")) + QLatin1Char('%');
}

// The band comes from the keyword text's length in characters: 250 is Short, 600 Fine, 1200 Long.
// The comma hint is appended in every band whenever the text holds no comma, the missing case
// included.
QString keywordsNote(const QString& keywords) {
    const int64_t length = keywords.size();
    QString note;
    switch (KeywordsBand(length)) {
    case Band::Missing:
        note = QStringLiteral(
                   "No <META> keywords tag was found in the <font COLOR=#0000ff>&lt;HEAD&gt;</font>...<font "
                   "COLOR=#0000ff>&lt;/HEAD&gt;</font> portion. ") +
               QStringLiteral("Please make sure to add one before submitting your web site. ") +
               QStringLiteral("This meta tag will be used by search engine how to index your web site.");
        break;
    case Band::Short:
        note =
            QStringLiteral("The keywords are ") + number(length) +
            QStringLiteral(" characters, which is fine. ") +
            QStringLiteral("However, they are less than 35% of the permitted length of 1000 characters. ") +
            QStringLiteral(
                "For optimal results we suggest a keyword tag sized between 300 and 500 characters. "
                "Consider adding more keywords to this tag to make the most out of it. ");
        break;
    case Band::Fine:
        note = QStringLiteral("The keywords are ") + number(length) +
               QStringLiteral(
                   " characters, which is fine. For optimal results we suggest a tag sized between 300 "
                   "and 500 characters. ");
        break;
    case Band::Long:
        note = QStringLiteral("The keywords are ") + number(length) +
               QStringLiteral(" characters, which is more than ") +
               QStringLiteral(
                   "the permitted length. They should be no longer than 1000 characters. Otherwise, ") +
               QStringLiteral("search engines will simply use the words in the first 1000 characters.");
        break;
    }
    if (!keywords.contains(QLatin1Char(',')))
        note += QStringLiteral(" Note that the keywords should be separated with commas rather than spaces.");
    return note;
}

// Takes the length in characters; the Fine band (1–200) falls to the default branch.
QString descriptionNote(int64_t length) {
    switch (DescriptionBand(length)) {
    case Band::Missing:
        return QStringLiteral("No <META> description tag was found in the  <font "
                              "COLOR=#0000ff>&lt;HEAD&gt;</font>...<font "
                              "COLOR=#0000ff>&lt;/HEAD&gt;</font>> portion. ") +
               QStringLiteral("Please make sure to add one before submitting your web site. ") +
               QStringLiteral("This meta tag will be used by search engine to index your web site.");
    case Band::Long:
        return QStringLiteral("The description is ") + number(length) +
               QStringLiteral(" characters, which is more than ") +
               QStringLiteral(
                   "the permitted length. It should be no longer than 200 characters. Otherwise, ") +
               QStringLiteral("search engines will use the first 200 characters in your description.");
    default:
        return QStringLiteral("The description tag is ") + number(length) +
               QStringLiteral(" characters, which is fine. ") +
               QStringLiteral("Make sure it is attractive, and well describes your web site's purpose.");
    }
}

// Any title of 1–100 characters takes the default branch.
QString titleNote(const QString& title) {
    const int64_t length = title.size();
    QString note;
    switch (TitleBand(length)) {
    case Band::Missing:
        note =
            QStringLiteral("No title tag was found in the  <font COLOR=#0000ff>&lt;HEAD&gt;</font>...<font "
                           "COLOR=#0000ff>&lt;/HEAD&gt;</font> portion. ") +
            QStringLiteral("This meta tag will be used to display your web site title ") +
            QStringLiteral("by search engine when index your web site. ") +
            QStringLiteral("Do not submit your site before it has a title. ");
        break;
    case Band::Long:
        note =
            QStringLiteral("The title is ") + number(length) +
            QStringLiteral(" characters, which is more than ") +
            QStringLiteral("the permitted length. It should be no longer than 100 characters. Otherwise, ") +
            QStringLiteral("search engines will use first 100 characters in the title.");
        break;
    default:
        note = QStringLiteral("The title tag is ") + number(length) +
               QStringLiteral(" characters, which is fine. ") +
               QStringLiteral(
                   "For best results, make sure it is descriptive, attractive, containing your important "
                   "keywords and well describes your web site's purpose.");
        break;
    }
    if (!title.isEmpty() && (title.front() == u' ' || title.front() == u'\r'))
        note +=
            QStringLiteral(" Note that the title should not start or end with a space or carriage return.");
    return note;
}

// Fine is 300–1000 words and Long is above 1000, so the default branch is Short, under 300 words;
// for example, 120 words reads "too short".
QString bodyNote(int64_t words) {
    QString note =
        QStringLiteral(
            "Some search engines use the text near the top of a Web page to index your web site, ") +
        QStringLiteral("so make sure you place the most important stuff at the top. Search engines ") +
        QStringLiteral(
            "that do not support <font COLOR=#ff0000>&lt;META&gt;</font> tags will use the first 200 (or "
            "250) characters for the ") +
        QStringLiteral("site's description, so the first paragraph should describe/sell your service.") +
        QStringLiteral("<br><br>");
    switch (WordCountBand(words)) {
    case Band::Fine:
        return note + QStringLiteral("Note: The contents of your web page is ") + number(words) +
               QStringLiteral(" words, which it is fine. ") +
               QStringLiteral(
                   "For best results, make sure it is descriptive, attractive, containing your important "
                   "keywords and well describes your web site's purpose.");
    case Band::Long:
        return note + QStringLiteral("<font color=#FF0000>Note: </font>The contents of your web page is ") +
               number(words) + QStringLiteral(" words, which may be too long. ") +
               QStringLiteral(
                   "For best results, please consider to shorten your contents between 500 to 800 words  "
                   "and well describes your web site's purpose.");
    default:
        return note + QStringLiteral("<font color=#FF0000>Note: </font>The contents of your web page is ") +
               number(words) + QStringLiteral(" words, which is too short. ") +
               QStringLiteral(
                   "Search engines will not consider your web page important to be indexed. Please "
                   "consider to add more text contents to your web page.");
    }
}

// Shown in the body section only when Measure found a frameset tag.
const QString kFramesetWarning =
    QStringLiteral(
        "<font face=arial COLOR=#ff0000><blink>Warning:</blink> Your web site is in a Frame style or there "
        "is no text contents in the body of your web page. ") +
    QStringLiteral(
        "Search engines do not like 'Frame' style web site and your web site will not be indexed. If you "
        "would like your web site to be indexed, ") +
    QStringLiteral("please consider to change your web site style to a normal static HTML format.</font>");

const QString kFrameNote =
    QStringLiteral("Your web site is in a frame style. The actual contents of this web page will "
                   "be viewed from following URLs. ") +
    QStringLiteral("Please use following URL to optimize your web site.");

// Builds one report section as two table rows: a heading row, then a row with the shown text in
// bold and the note as a single list item. Callers pass the shown text already escaped.
QString standardBlock(const QString& header, const QString& shown, const QString& note) {
    return line(QStringLiteral("<tr>")) + line(header) + QStringLiteral("</tr>") +
           line(QStringLiteral("<tr>")) + QStringLiteral("<td><p><font class=\"FontSmall\"><strong>") +
           shown + line(QStringLiteral("</strong></font></p>")) +
           QStringLiteral("<ul><li class=\"fontsmall\">") + note + line(QStringLiteral("</li></ul></td>")) +
           QStringLiteral("</tr>");
}

// A robots meta tag that asks engines to leave the page out ("noindex" or "none").
bool HoldsRobotsNoIndex(const QString& pageText) {
    // Each meta tag is tested on its own, so the robots name and the noindex content must be in
    // the same tag.
    static const QRegularExpression metaTag(QStringLiteral("<meta\\b[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression robotsName(QStringLiteral("\\bname\\s*=\\s*[\"']?\\s*robots\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    // The content value may be double-quoted, single-quoted or bare; "noindex" or "none" must
    // stand as a whole word inside it, so content="index, nofollow" does not match.
    static const QRegularExpression noIndex(
        QStringLiteral(
            "\\bcontent\\s*=\\s*(\"[^\"]*\\b(noindex|none)\\b[^\"]*\"|'[^']*\\b(noindex|none)\\b[^']*'|"
            "[^\\s>]*\\b(noindex|none)\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = metaTag.globalMatch(pageText); it.hasNext();) {
        const QString tag = it.next().captured(0);
        if (robotsName.match(tag).hasMatch() && noIndex.match(tag).hasMatch())
            return true;
    }
    return false;
}

// Compares the rounded density with the range: below low gives "-", low through high inclusive
// gives "OK", and above high gives "+". For example, with a body range of 5%–10%, a density of
// 0.05 gives OK and 0.04 gives "-".
QString densityRow(const QString& item, int64_t matches, float density, const QString& percentText,
                   const DensityRange& range) {
    QString sign;
    if (density < range.low)
        sign = QStringLiteral("<font FACE=Arial SIZE=4 COLOR=#FF0000><b>-</b></font>");
    else if (density <= range.high)
        sign = QStringLiteral("<font FACE=Arial SIZE=2 COLOR=#0000FF><b>OK</b></font>");
    else
        sign = QStringLiteral("<font FACE=Arial SIZE=3 COLOR=#000000><b>+</b></font>");
    // The item is escaped here; percentText comes already formatted from the caller's cache.
    return QStringLiteral("<tr class=\"RowAlt1\">") + QStringLiteral("<td><font class=\"fontsmall\">") +
           EscapePageText(item) + QStringLiteral("</font></td>") +
           QStringLiteral("<td align=\"center\"><font class=\"fontsmall\">") + number(matches) +
           QStringLiteral("</font></td>") +
           QStringLiteral("<td align=\"center\"><font class=\"fontsmall\">") + percentText +
           QStringLiteral("</font></td>") + kCRLF +
           QStringLiteral("<td align=center><font class=\"fontsmall\"><strong>") + sign +
           QStringLiteral("</strong></font></td></tr>") + kCRLF;
}

const QString kDensityHeadings = QStringLiteral("<td width=\"60%\" class=\"Highlight2\">Search Term</td>") +
                                 QStringLiteral("<td class=\"Highlight2\" align=\"center\">Matches</td>") +
                                 QStringLiteral("<td class=\"Highlight2\" align=\"center\">Density</td>") +
                                 QStringLiteral("<td class=\"Highlight2\" align=\"center\">Result</td>");

} // namespace

// A word is a run of non-space characters, so "  two  words " counts 2, and empty or all-blank
// text counts 0.
int64_t CountWords(const QString& text) {
    int64_t words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool blank = c.isSpace();
        if (!blank && !inWord)
            ++words;
        inWord = !blank;
    }
    return words;
}

// Matches "<" plus the name, in any case, followed by a blank, ">", "/" or the end of the text:
// "<a href" and "<A>" match, "<abbr" does not. After each miss the search moves on one character.
bool HoldsTag(const QString& pageText, const QString& tagName) {
    const QString opening = QLatin1Char('<') + tagName;
    for (qsizetype at = pageText.indexOf(opening, 0, Qt::CaseInsensitive); at >= 0;
         at = pageText.indexOf(opening, at + 1, Qt::CaseInsensitive)) {
        const qsizetype next = at + opening.size();
        if (next >= pageText.size())
            return true;
        const QChar c = pageText.at(next);
        if (c.isSpace() || c == u'>' || c == u'/')
            return true;
    }
    return false;
}

// Call this first: every fragment builder reads the PageMeasures it returns.
PageMeasures Measure(const QString& pageText) {
    PageMeasures page;
    modStartUp::retrieveMetaTag(pageText, page.keywords, page.description, page.title, page.body);
    // Characters divided by 1000, so 25,300 characters give 25.3, which GeneralFactors shows as
    // "25.3K".
    page.pageSizeK = static_cast<double>(pageText.size()) / 1000.0;
    page.wordCount = CountWords(page.body);
    page.descriptionWordCount = CountWords(page.description);
    // Splits on commas and keeps empty parts, so "a,,b" gives three items and KeywordDensity skips
    // the empty one. A page with no keywords leaves the list empty.
    if (!page.keywords.isEmpty())
        page.keywordItems = page.keywords.split(QLatin1Char(','));
    // Found by tag, so the word frameset in plain text does not count.
    page.holdsFrameset = HoldsTag(pageText, QStringLiteral("frameset"));
    return page;
}

// Missing for 0, Short below 300, Fine for 300–1000, Long above 1000; for example, 1000 is still
// Fine.
Band KeywordsBand(int64_t length) {
    if (length <= 0)
        return Band::Missing;
    if (length < 300)
        return Band::Short;
    return length <= 1000 ? Band::Fine : Band::Long;
}

// Missing for 0, Fine up to 200 characters, Long above.
Band DescriptionBand(int64_t length) {
    if (length <= 0)
        return Band::Missing;
    return length <= 200 ? Band::Fine : Band::Long;
}

// Missing for 0, Fine up to 100 characters, Long above.
Band TitleBand(int64_t length) {
    if (length <= 0)
        return Band::Missing;
    return length <= 100 ? Band::Fine : Band::Long;
}

// There is no Missing band here: a page with no words is Short.
Band WordCountBand(int64_t wordCount) {
    if (wordCount < 300)
        return Band::Short;
    return wordCount <= 1000 ? Band::Fine : Band::Long;
}

// The expected density falls as the body grows: under 300 words 5%–10%, 300–800 words 3%–5%, above
// 800 words 1%–3%. For example, 500 words gives 3%–5%.
DensityRange BodyRange(int64_t wordCount) {
    if (wordCount < 300)
        return {0.05f, 0.10f};
    if (wordCount <= 800)
        return {0.03f, 0.05f};
    return {0.01f, 0.03f};
}

// Takes the description length in characters: under 20 gives 20%–30%, 20–100 gives 10%–20%, longer
// gives 5%–10%.
DensityRange DescriptionRange(int64_t descriptionLength) {
    if (descriptionLength < 20)
        return {0.20f, 0.30f};
    if (descriptionLength <= 100)
        return {0.10f, 0.20f};
    return {0.05f, 0.10f};
}

// Escaped by Qt's HTML rules, after which "[" also becomes a numeric character reference.
QString EscapePageText(const QString& text) {
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('['), QLatin1String("&#91;"));
    return escaped;
}

// Local files keep the typed path; other addresses go through modCommon::AddHTTPToURL.
QString PageURL(const QString& typedURL, bool isLocalFile) {
    return isLocalFile ? typedURL : modCommon::AddHTTPToURL(typedURL);
}

// Simulates two search listings. The link text is the title, or "NO TITLE", and the first snippet
// is the description, or the body when there is none. The second snippet is always the body. Each
// is cut to 200 characters before escaping, so no entity is split. The date is the one passed in,
// and the size is shown with one decimal.
QString GeneralFactors(const PageMeasures& page, const QString& pageURL, vb::Date today) {
    const QString shownTitle =
        EscapePageText((page.title.isEmpty() ? QStringLiteral("NO TITLE") : page.title).left(200));
    const QString firstSnippet =
        EscapePageText((page.description.isEmpty() ? page.body : page.description).left(200));
    const QString bodySnippet = EscapePageText(page.body.left(200));
    const QString url = EscapePageText(pageURL);
    const QString link = QStringLiteral("<a href=\"") + url + QStringLiteral("\"><b>") + shownTitle +
                         QStringLiteral("</b></a><br>") + kCRLF;
    const QString size = vb::Format(page.pageSizeK, QStringLiteral("##0.0"));

    QString fragment;
    fragment +=
        line(QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\">"));
    fragment += line(QStringLiteral("<tr>"));
    fragment += line(QStringLiteral("<td class=\"highlight\">Search Engine Simulation</td>"));
    fragment += line(QStringLiteral("</tr>"));
    fragment += line(QStringLiteral("<tr>"));
    fragment += line(QStringLiteral(" <td>The listing below shows two typical samples how your web site will "
                                    "look on the search engines. How "
                                    "your web site listing appear on the search engines will effect the "
                                    "click-thru-rate to your web site. Please "
                                    "make sure your web site listing are attractive.</td>"));
    fragment += line(QStringLiteral("</tr>"));
    fragment += line(QStringLiteral("<tr>"));
    fragment += line(QStringLiteral("<td> <ul>"));
    fragment += line(QStringLiteral("<li class=\"fontsmall\">"));
    fragment += link + firstSnippet + QStringLiteral("<br>") +
                QStringLiteral("<font SIZE=2 COLOR=#999999>98% Date: ") +
                vb::FormatDate(today, QStringLiteral("d MMM yyyy")) + QStringLiteral(", Size ") + size +
                QStringLiteral("K, ") + url + QStringLiteral("</font><br><br>");
    fragment += line(QStringLiteral("</li>"));
    fragment += line(QStringLiteral("<li class=\"fontsmall\">"));
    fragment += link + bodySnippet + QStringLiteral("<br>") +
                QStringLiteral("<font SIZE=2 COLOR=#999999>Last Modified ") +
                vb::FormatDate(today, QStringLiteral("d-MMM-yyyy")) + QStringLiteral(" -page size ") + size +
                QStringLiteral("K - URL: ") + url + QStringLiteral("</font><br>");
    fragment += line(QStringLiteral("</li>"));
    fragment += line(QStringLiteral("</ul></td>"));
    fragment += line(QStringLiteral("</tr>"));
    fragment += line(QStringLiteral("</table>"));
    return fragment;
}

// Builds the three meta blocks, then the body block, then, only for framesets, the frame sources
// in the order given.
QString InternalFactors(const PageMeasures& page, const QStringList& frameSources) {
    QString fragment;
    fragment += standardBlock(QStringLiteral("<td class=\"highlight\">Keywords Meta Tag</td>"),
                              EscapePageText(page.keywords), keywordsNote(page.keywords));
    fragment += standardBlock(QStringLiteral("<td class=\"highlight\">Description Meta Tag</td>"),
                              EscapePageText(page.description), descriptionNote(page.description.size()));
    fragment += standardBlock(QStringLiteral("<td class=\"highlight\">Title Tag</td>"),
                              EscapePageText(page.title), titleNote(page.title));

    fragment += line(QStringLiteral("<tr>"));
    fragment += line(QStringLiteral("<td class=\"highlight\">Body Content</td>"));
    fragment += QStringLiteral("</tr>");
    fragment += line(QStringLiteral("<tr>"));
    // The body snippet has its whitespace collapsed and trimmed before the 250-character cut, so
    // the cut counts visible text.
    fragment += QStringLiteral("<td><p><font class=\"FontSmall\"><strong>") +
                EscapePageText(vb::Trim(modCommon::CollapseWhitespace(page.body)).left(250)) +
                line(QStringLiteral("</strong></font></p>"));
    fragment += QStringLiteral("<ul>");
    if (page.holdsFrameset)
        fragment += QStringLiteral("<li class=\"fontsmall\">") + kFramesetWarning + QStringLiteral("</li>");
    fragment += QStringLiteral("<li class=\"fontsmall\">") + bodyNote(page.wordCount) +
                line(QStringLiteral("</li></ul></td>"));
    fragment += QStringLiteral("</tr>");

    if (page.holdsFrameset) {
        fragment += line(QStringLiteral("<tr>"));
        fragment += line(QStringLiteral("<td class=\"highlight\">Frame style web site</td>"));
        fragment += QStringLiteral("</tr>");
        fragment += line(QStringLiteral("<tr>"));
        fragment += QStringLiteral("<td><p><font class=\"FontSmall\"><strong>") + kFrameNote +
                    line(QStringLiteral("</strong></font></p>"));
        fragment += QStringLiteral("<ul>");
        for (const QString& source : frameSources)
            fragment +=
                QStringLiteral("<li class=\"fontsmall\">") + EscapePageText(source) + QStringLiteral("</li>");
        fragment += line(QStringLiteral("</ul></td>"));
        fragment += QStringLiteral("</tr>");
    }
    return fragment;
}

// Each check adds one list item, in a fixed order: script tag, under 300 words, no link tag or no
// "http" anywhere in the page, frameset, robots noindex, a typed address holding ".php", "?" or
// ".asp", and a refresh meta tag. When no check applies the result is empty and no table row is
// produced.
QString WhyNoIndexReasons(const QString& pageText, const PageMeasures& page, const QString& typedURL) {
    const auto holds = [](const QString& text, const char* what) {
        return text.contains(QLatin1String(what), Qt::CaseInsensitive);
    };
    QString reasons;
    if (HoldsTag(pageText, QStringLiteral("script")))
        reasons +=
            QStringLiteral("<li><b><font face=arial COLOR=#ff0000>JavaScript has been used in your web "
                           "page.</font></b> If your web site URLs are embedded in JavaScript, ") +
            QStringLiteral("most of the search engines will not recognize and index these pages. If you're "
                           "serious about ") +
            QStringLiteral("getting your web sites to be indexed by the search engines, please consider "
                           "changing your web site style, ") +
            QStringLiteral("either by putting your links in simple HTML format or making alternative TEXT "
                           "links at the bottom of your page just for the search engines.</li>");
    // The same 300-word limit at which WordCountBand stops calling a page Short.
    if (page.wordCount < 300)
        reasons +=
            QStringLiteral("<li><b><font face=arial COLOR=#ff0000>There is not enough TEXT content on your "
                           "web pages.</font></b> TEXT contents on your web page is less than 300 words. ") +
            QStringLiteral(
                "If your web site was designed for \"Nice looking\" which means that contains only "
                "the Image, ") +
            QStringLiteral("Flash, Java, Image map etc, and there is no actual text information (or just "
                           "little text) on your web pages, ") +
            QStringLiteral("your web pages will be ignored by the search engines because search engines will "
                           "index the web sites, ") +
            QStringLiteral(
                "which contain valuable information. Please put any real useful information in text "
                "format to your web pages.</li>");
    if (!HoldsTag(pageText, QStringLiteral("a")) || !holds(pageText, "http"))
        reasons +=
            QStringLiteral(
                "<li><b><font face=arial COLOR=#ff0000>Your page is not Cross-Linked or there is no "
                "TEXT-LINK in your page.</font></b> ") +
            QStringLiteral("Not all search engine spiders visit your website from your main index page "
                           "(index.html). ") +
            QStringLiteral(
                "If you have not linked each of your pages with all your other pages, you stand the "
                "risk of having engines indexing only one or two of your pages. ") +
            QStringLiteral("Just add text links at the bottom of your pages to all your other pages.</li>");
    if (page.holdsFrameset)
        reasons +=
            QStringLiteral(
                "<li><b><font face=arial COLOR=#ff0000>Your web site is a Frame style.</font></b> ") +
            kCRLF +
            QStringLiteral("Most major search engines do not support Frame style of the web sites. ") +
            QStringLiteral("If you wish your web sites to be indexed by the search engines and get good ") +
            QStringLiteral("results, please consider changing your web sites to a non-frame style.</li>");
    if (HoldsRobotsNoIndex(pageText))
        reasons +=
            QStringLiteral("<li><b><font face=arial COLOR=#ff0000>Your web page asks search engines not to "
                           "index it.</font></b> ") +
            QStringLiteral("A robots meta tag with \"noindex\" was found between the &lt;head&gt; and "
                           "&lt;/head&gt; tags. ") +
            QStringLiteral("Search engines that honour it will leave your page out of their index; remove it "
                           "if you want your page to be found.</li>");
    if (holds(typedURL, ".php") || holds(typedURL, "?") || holds(typedURL, ".asp"))
        reasons +=
            QStringLiteral(
                "<li><b><font face=arial COLOR=#ff0000>Your web site URL is NOT in normal .html or "
                ".htm format.</font></b> ") +
            QStringLiteral("If the contents of your web pages are generated at real time by using a script "
                           "such ") +
            QStringLiteral("as .cgi, .asp etc rather than a normal .html (or .htm) file, you are taking the "
                           "risk ") +
            QStringLiteral("that your web sites may be ignored by the search engines, because search engines "
                           "want ") +
            QStringLiteral("to index the web pages where they knew what the information is.</li>");
    if (holds(pageText, "http-equiv=\"Refresh\""))
        reasons +=
            QStringLiteral("<li><b><font face=arial COLOR=#ff0000>Your web page RE-DIRECTS to other web "
                           "site.</font></b> ") +
            QStringLiteral("Check your codes for the following tags between the &lt;head&gt; and "
                           "&lt;/head&gt;.") +
            QStringLiteral("&lt;meta http-equiv=\"Refresh\" content=\"0; "
                           "URL=http://www.example.com/\"&gt;") +
            QStringLiteral("his tag redirects your page to another web site. If you have this tag in your "
                           "code, the robots will ") +
            QStringLiteral("usually completely ignore your website altogether.</li>");
    if (reasons.isEmpty())
        return QString();
    return QStringLiteral(" <tr>") + line(QStringLiteral("<td valign=\"top\"><ul>")) + reasons +
           QStringLiteral("</ul></td></tr>");
}

// Counts case-insensitively and without overlap: after a hit the search resumes past it, so "aa"
// in "aaaa" counts 2. An empty term counts 0 rather than matching everywhere.
int64_t CountMatches(const QString& text, const QString& term) {
    if (term.isEmpty())
        return 0;
    int64_t matches = 0;
    for (qsizetype at = text.indexOf(term, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(term, at + term.size(), Qt::CaseInsensitive))
        ++matches;
    return matches;
}

namespace {

// Each code point case-folded on its own, as a case-insensitive search compares them; the length
// stays, so positions match the text's.
std::u16string foldedUnits(const QString& text) {
    // A surrogate pair is rewritten only when its folded form still needs two units; otherwise it
    // stays as it was, so every unit keeps its position.
    std::u16string units(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // Only a well-formed pair is folded as one code point; a lone surrogate is folded as a
        // single unit.
        if (QChar::isHighSurrogate(unit) && i + 1 < units.size() && QChar::isLowSurrogate(units[i + 1])) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, units[i + 1]));
            if (QChar::requiresSurrogates(folded)) {
                units[i] = QChar::highSurrogate(folded);
                units[i + 1] = QChar::lowSurrogate(folded);
            }
            ++i;
        } else {
            units[i] = static_cast<char16_t>(QChar::toCaseFolded(static_cast<char32_t>(unit)));
        }
    }
    return units;
}

// All terms searched in one pass over the text (an Aho-Corasick automaton over the folded terms).
class TermMatcher {
public:
    // Builds a trie: each term follows existing edges, adds nodes where none exist, and records
    // its index at its last node. Empty terms get no node and are never counted, but their slot
    // (length 0) keeps the term indices aligned with the input.
    explicit TermMatcher(const std::vector<std::u16string>& terms) : m_termLength(terms.size()) {
        m_nodes.emplace_back();
        for (size_t t = 0; t < terms.size(); ++t) {
            m_termLength[t] = terms[t].size();
            if (terms[t].empty())
                continue;
            int node = 0;
            for (const char16_t unit : terms[t]) {
                const auto found = m_edges.find(key(node, unit));
                if (found != m_edges.end()) {
                    node = found->second;
                    continue;
                }
                m_nodes.emplace_back();
                const int child = static_cast<int>(m_nodes.size()) - 1;
                m_edges.emplace(key(node, unit), child);
                m_nodes[node].children.emplace_back(unit, child);
                node = child;
            }
            m_nodes[node].terms.push_back(static_cast<int>(t));
        }
        // Failure and output links, breadth first.
        std::vector<int> queue;
        // Children of the root keep fail 0. Every deeper node is reached after its parent, so the
        // parent's failure link is already set when the child's is computed.
        for (const auto& [unit, child] : m_nodes[0].children)
            queue.push_back(child);
        for (size_t head = 0; head < queue.size(); ++head) {
            const int node = queue[head];
            for (const auto& [unit, child] : m_nodes[node].children) {
                m_nodes[child].fail = next(m_nodes[node].fail, unit);
                const Node& fail = m_nodes[m_nodes[child].fail];
                // The output link is the failure node when a term ends there, else that node's own
                // output, which gives the nearest term end on the chain.
                m_nodes[child].output = fail.terms.empty() ? fail.output : m_nodes[child].fail;
                queue.push_back(child);
            }
        }
    }

    // Occurrences of each term in `text`, counted from the left without overlap.
    std::vector<int64_t> count(const std::u16string& text) const {
        std::vector<int64_t> counts(m_termLength.size(), 0);
        std::vector<size_t> freeFrom(m_termLength.size(), 0); // where the next occurrence may start
        int node = 0;
        // end is one past the last unit read, so a term of length n found here starts at end - n.
        for (size_t end = 1; end <= text.size(); ++end) {
            node = next(node, text[end - 1]);
            // Starts at the node itself when a term ends there, else at its output; the chain
            // stops at the root (index 0), which holds no term.
            for (int hit = m_nodes[node].terms.empty() ? m_nodes[node].output : node; hit > 0;
                 hit = m_nodes[hit].output) {
                for (const int term : m_nodes[hit].terms) {
                    const size_t start = end - m_termLength[term];
                    // A hit counts only if it starts at or after the end of that term's last
                    // counted hit. For example, "aa" in "aaaa" ends at 2, 3 and 4, and only the
                    // hits ending at 2 and 4 count, as CountMatches also gives.
                    if (start >= freeFrom[term]) {
                        ++counts[term];
                        freeFrom[term] = end;
                    }
                }
            }
        }
        return counts;
    }

private:
    struct Node {
        std::vector<std::pair<char16_t, int>> children;
        std::vector<int> terms; // terms ending here (equal folded terms share a node)
        int fail = 0;
        int output = 0; // nearest node on the failure chain where a term ends; 0 for none
    };
    // The node index goes in the high bits and the 16-bit unit in the low 16 bits, so each (node,
    // unit) pair maps to its own key.
    static uint64_t key(int node, char16_t unit) { return (static_cast<uint64_t>(node) << 16) | unit; }
    // Follows failure links until an edge for the unit exists; at the root with no such edge the
    // walk stays at the root.
    int next(int node, char16_t unit) const {
        for (;;) {
            const auto found = m_edges.find(key(node, unit));
            if (found != m_edges.end())
                return found->second;
            if (node == 0)
                return 0;
            node = m_nodes[node].fail;
        }
    }

    std::vector<Node> m_nodes;
    std::unordered_map<uint64_t, int> m_edges;
    std::vector<size_t> m_termLength;
};

} // namespace

// Returns one count per term, in the order of the terms, with the same folding applied to terms
// and text. For example, the terms "web" and "site" over "Web site, WEB" give 2 and 1.
std::vector<int64_t> CountAllMatches(const QString& text, const QStringList& terms) {
    std::vector<std::u16string> folded;
    folded.reserve(static_cast<size_t>(terms.size()));
    for (const QString& term : terms)
        folded.push_back(foldedUnits(term));
    return TermMatcher(folded).count(foldedUnits(text));
}

// Matches per word, rounded to whole hundredths: 7 matches in 150 words is 0.0467, which becomes
// 0.05. No words gives 0 instead of a division by zero.
float Density(int64_t matches, int64_t words) {
    if (words <= 0)
        return 0.0f;
    const double ratio = static_cast<double>(matches) / static_cast<double>(words);
    return static_cast<float>(std::nearbyint(ratio * 100.0) / 100.0);
}

// Items keep their written form for display, while terms are trimmed and whitespace-collapsed for
// searching. Both lists grow together, so index i names the same keyword in items, terms and both
// count vectors.
QString KeywordDensity(const PageMeasures& page) {
    const DensityRange bodyRange = BodyRange(page.wordCount);
    // The description range is chosen by the description's length in characters, while its
    // densities are measured against its word count.
    const DensityRange descriptionRange = DescriptionRange(page.description.size());
    QString bodyRows, descriptionRows;
    QStringList items, terms;
    for (const QString& item : page.keywordItems) {
        if (item.isEmpty())
            continue;
        items.append(item);
        terms.append(modCommon::CollapseWhitespace(vb::Trim(item)));
    }
    // The body and the description are each read once for all terms: thousands of keywords on a
    // large page cost what reading the page costs.
    const std::vector<int64_t> bodyCounts = CountAllMatches(page.body, terms);
    const std::vector<int64_t> descriptionCounts = CountAllMatches(page.description, terms);
    // Densities are whole hundredths: their few texts are formatted once each.
    QHash<float, QString> percentTexts;
    // Results are cached per rounded density, so each distinct value is formatted only once.
    const auto row = [&](const QString& item, int64_t matches, int64_t words, const DensityRange& range) {
        const float density = Density(matches, words);
        auto text = percentTexts.find(density);
        if (text == percentTexts.end())
            text = percentTexts.insert(density, percent(density));
        return densityRow(item, matches, density, *text, range);
    };
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& item = items[i];
        bodyRows += row(item, bodyCounts[static_cast<size_t>(i)], page.wordCount, bodyRange);
        descriptionRows +=
            row(item, descriptionCounts[static_cast<size_t>(i)], page.descriptionWordCount, descriptionRange);
    }

    // The description table comes first, then the body table; only the body table ends with a
    // suggestion naming its density range.
    QString fragment;
    fragment +=
        QStringLiteral(" <tr>") +
        QStringLiteral("<td valign=\"top\"><font class=\"Title\"><strong><a name=\"kdadesc\" "
                       "id=\"kdadesc\"></a>Description Meta Tag:</strong></font><br><br>") +
        QStringLiteral("<table cellspacing=\"1\" cellpadding=\"3\" width=\"100%\" bgcolor=\"#D0D0D0\">") +
        line(QStringLiteral("<tr>")) + kDensityHeadings + QStringLiteral("</tr>");
    // The rows go in on their own: a long table is copied once, not once per piece after it.
    fragment += descriptionRows;
    fragment +=
        QStringLiteral("<tr class=\"RowAlt1\">") +
        QStringLiteral("<td colspan=\"4\" class=\"fontsmall\"><strong>Results:</strong><br>") +
        QStringLiteral("<strong>OK</strong>: Effective keyword usage in Meta Tag Description.. <br>") +
        QStringLiteral("<strong>- </strong>: Not enough keyword matches, may") +
        QStringLiteral("result in lower Search Engine ranking. Please add more") +
        QStringLiteral("keywords to Meta Tag Description.<br>") +
        QStringLiteral("<strong>+</strong> : Too many keyword matches, may be ") +
        QStringLiteral("considered SPAM and dropped from the Search Engines. Please do not repeat the same "
                       "keyword more than 5 times") +
        QStringLiteral(" in the Meta Tag Description.</td>") + QStringLiteral("</tr>") +
        line(QStringLiteral("</table></td></tr>"));
    fragment +=
        QStringLiteral(" <tr>") +
        QStringLiteral("<td valign=\"top\"><font class=\"Title\"><strong>Web Page "
                       "Body:</strong></font><br><br>") +
        QStringLiteral("<table cellspacing=\"1\" cellpadding=\"3\" width=\"100%\" bgcolor=\"#D0D0D0\">") +
        line(QStringLiteral("<tr>")) + kDensityHeadings + QStringLiteral("</tr>");
    fragment += bodyRows;
    fragment +=
        QStringLiteral("<tr class=\"RowAlt1\">") +
        QStringLiteral("<td colspan=\"4\" class=\"fontsmall\"><strong>Results:</strong><br>") +
        QStringLiteral("<strong>OK</strong>: Effective keyword usage in Meta Tag Description.. <br>") +
        QStringLiteral("<strong>- </strong>: Not enough keyword matches, may") +
        QStringLiteral("result in lower Search Engine ranking. Please add more") +
        QStringLiteral("keywords to your page.<br>") +
        QStringLiteral("<strong>+</strong> : Too many keyword matches, may be ") +
        QStringLiteral("considered SPAM and dropped from the Search Engines. Please don't repeat the same "
                       "keyword more than the suggested keyword density in Web Page body.") +
        QStringLiteral("<br>") +
        QStringLiteral("<strong>Suggestion:</strong> The contents of your web page is ") +
        number(page.wordCount) +
        QStringLiteral(" words, for best results, suggest keyword density should be between ") +
        percent(bodyRange.low) + QStringLiteral(" - ") + percent(bodyRange.high) + QStringLiteral(".</td>") +
        QStringLiteral("</tr>") + QStringLiteral("</table></td></tr>");
    return fragment;
}

} // namespace OptimizerAnalysis
