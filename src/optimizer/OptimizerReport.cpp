/*
 * Builds the optimizer's HTML report page from a style block (a file in the program's templates
 * folder or a built-in one), an issuer identity, and a template whose markers are replaced by the
 * style, date, page address, analysis fragments and identity. Values taken from settings, the
 * dealer or the page address are HTML-escaped, and "[" is also turned into an entity, before they
 * go in. It also derives the report file's name from the page address, checks such names and gives
 * the folder they are written to. No function keeps state; each works only on its arguments and
 * the files it reads.
 */
#include "optimizer/OptimizerReport.h"

#include "core/clsPreference.h"
#include "core/clsRegister.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "core/modQZSock.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"

#include <QFileInfo>
#include <algorithm>

namespace OptimizerReport {

namespace {

// Escapes for HTML and also turns "[" into "&#91;", so an inserted value cannot hold a marker such
// as "[Date]" or "[EmailBy]" that a later ReplaceMarker call in FillTemplate would match. Example:
// a company name "A [NameBy]" comes out as "A &#91;NameBy]" and survives the name replacement.
QString escaped(const QString& text) {
    QString result = text.toHtmlEscaped();
    result.replace(QLatin1Char('['), QLatin1String("&#91;"));
    return result;
}

} // namespace

QString CreateStyleSheet() {
    const QString crlf = QStringLiteral("\r\n");
    const QString heading =
        QStringLiteral("FONT-WEIGHT: bold; FONT-SIZE: 14px; COLOR: #EEEEEE; FONT-FAMILY: Arial; "
                       "TEXT-DECORATION: none");
    const QString headingHover =
        QStringLiteral("FONT-WEIGHT: bold; FONT-SIZE: 14px; COLOR: #FFFFFF; FONT-FAMILY: "
                       "Arial; TEXT-DECORATION: none");
    // Shared border prefix; each box rule appends only its background colour, e.g. ".MainTable {
    // BORDER: #D0D0D0 1px solid; BACKGROUND-COLOR: #FFFFFF }".
    const QString box = QStringLiteral("BORDER: #D0D0D0 1px solid; BACKGROUND-COLOR: ");
    const QStringList lineRules = {
        QStringLiteral("a:link { COLOR: #000000; TEXT-DECORATION: underline }"),
        QStringLiteral("a:visited { COLOR: #000000; TEXT-DECORATION: underline }"),
        QStringLiteral("a:active { COLOR: #000000; TEXT-DECORATION: underline }"),
        QStringLiteral("a:hover { COLOR: #666666; TEXT-DECORATION: underline }"),
        QStringLiteral("a.SelectHeading:link { ") + heading + QStringLiteral(" }"),
        QStringLiteral("a.SelectHeading:visited { ") + heading + QStringLiteral(" }"),
        QStringLiteral("a.SelectHeading:active { ") + heading + QStringLiteral(" }"),
        QStringLiteral("a.SelectHeading:hover { ") + headingHover + QStringLiteral(" }"),
        QStringLiteral("a.Heading:link { ") + heading + QStringLiteral(" }"),
        QStringLiteral("a.Heading:visited { ") + heading + QStringLiteral(" }"),
        QStringLiteral("a.Heading:active { ") + heading + QStringLiteral(" }"),
        QStringLiteral("a.Heading:hover { ") + headingHover + QStringLiteral(" }"),
        QStringLiteral(
            "h1 { FONT-WEIGHT: bold; FONT-SIZE: 22px; COLOR: #000000; FONT-STYLE: normal; FONT-FAMILY: "
            "Arial }"),
        QStringLiteral("body { BACKGROUND-COLOR: #E0E0E0 }"),
        QStringLiteral("hr { BORDER: #D0D0D0 1px solid; HEIGHT: 1px }"),
        QStringLiteral(".PageTable { ") + box + QStringLiteral("#EEEEEE }"),
        QStringLiteral(".MainTable { ") + box + QStringLiteral("#FFFFFF }"),
        QStringLiteral(".MainTableDark { ") + box + QStringLiteral("#F0F0F0 }"),
        QStringLiteral(".ProjectBox { ") + box + QStringLiteral("#EEEEEE }"),
        QStringLiteral(".ProjectBoxLight { ") + box + QStringLiteral("#FFFFFF }"),
        QStringLiteral(
            ".SelectHeading { BACKGROUND-COLOR: #8292A9; FONT-WEIGHT: bold; FONT-SIZE: 14px; COLOR: "
            "#FFFFFF; FONT-FAMILY: Arial }"),
    };
    const QStringList runRules = {
        QStringLiteral(
            ".Heading { BACKGROUND-COLOR: #A4B4CB; FONT-WEIGHT: bold; FONT-SIZE: 14px; COLOR: #FFFFFF; "
            "FONT-FAMILY: Arial }"),
        QStringLiteral(".Title { FONT-WEIGHT: bold; FONT-SIZE: 13px; COLOR: #666666; FONT-FAMILY: Arial }"),
        QStringLiteral(
            ".Gap { BACKGROUND-COLOR: #FFFFFF; FONT-WEIGHT: bold; FONT-SIZE: 14px; COLOR: #FFFFFF; "
            "FONT-FAMILY: Arial }"),
        QStringLiteral(
            ".SubHeading { BACKGROUND-COLOR: #FFCC66; FONT-WEIGHT: bold; FONT-SIZE: 12px; COLOR: #CC0000; "
            "FONT-FAMILY: Arial }"),
        QStringLiteral(".RowAlt1 { BACKGROUND-COLOR: #FFFFFF }"),
        QStringLiteral(".RowAlt2 { BACKGROUND-COLOR: #FFEEDD }"),
        QStringLiteral(
            ".HeadingSmall { FONT-SIZE: 11px; FONT-WEIGHT: bold; FONT-FAMILY: Arial; COLOR: #FFFFFF }"),
        QStringLiteral(".FontSmall, .fontsmall { FONT-SIZE: 11px; FONT-FAMILY: Tahoma; COLOR: #000000 }"),
        QStringLiteral(".FontTiny { FONT-SIZE: 9px; FONT-FAMILY: Tahoma; COLOR: #000000 }"),
        QStringLiteral(
            ".Footer { FONT-WEIGHT: normal; FONT-SIZE: 11px; COLOR: #000000; FONT-FAMILY: Tahoma }"),
        QStringLiteral(".foundpos { FONT-WEIGHT: bold; FONT-SIZE: 12px; COLOR: #CC0000; FONT-STYLE: normal; "
                       "FONT-FAMILY: Arial }"),
        QStringLiteral(
            ".Highlight, .highlight { BORDER-TOP: #D0D0D0 1px solid; BORDER-BOTTOM: #D0D0D0 1px solid; "
            "BACKGROUND-COLOR: #EEEEEE; FONT-WEIGHT: bold; FONT-SIZE: 12px; COLOR: #CC0000; FONT-FAMILY: "
            "Arial }"),
        QStringLiteral(
            ".SubHighlight { BORDER-BOTTOM: #D0D0D0 1px solid; BACKGROUND-COLOR: #FFFFFF; FONT-WEIGHT: "
            "normal; FONT-SIZE: 11px; COLOR: #000000; FONT-FAMILY: Tahoma }"),
        QStringLiteral(
            ".Highlight2 { BACKGROUND-COLOR: #EEEEEE; FONT-WEIGHT: bold; FONT-SIZE: 12px; COLOR: #CC0000; "
            "FONT-FAMILY: Arial }"),
        QStringLiteral(
            "body, p, table, td, tr, ul, ol, textarea, input { FONT-FAMILY: Arial; FONT-SIZE: 12px }"),
    };
    QString style = QStringLiteral("<style>");
    for (const QString& rule : lineRules)
        style += rule + crlf;
    for (const QString& rule : runRules)
        style += rule;
    return style + QStringLiteral("</style>");
}

// Falls back to the built-in block both when the file is absent and when reading it gives no
// bytes. The file's decoded text is returned as it stands, with no style tags added.
QString PopulateStyleSheet(const QString& programFolder) {
    const QString path =
        paths::join(programFolder, QStringLiteral("templates"), QStringLiteral("style_opt.css"));
    if (paths::fileExists(path))
        if (const std::optional<QByteArray> bytes = fileio::readFile(path))
            return fileio::decodeOutsideText(*bytes);
    return CreateStyleSheet();
}

QString TemplatePath(const QString& programFolder) {
    return paths::join(programFolder, QStringLiteral("templates"), QStringLiteral("Optimizer.html"));
}

// The choice rests only on a "." in the settings' web site. "example.com" selects the settings'
// URL, company, email and reporter name. An empty or dotless site selects the dealer's URL and
// email (empty with no dealer) together with the program's company and title.
Identity ChooseIdentity(const clsPreference& settings, const clsRegister* dealer) {
    Identity identity;
    identity.fromSettings = settings.WebSite().contains(QLatin1Char('.'));
    // The address keeps its own scheme ("https://" stays); one without gets "http://".
    if (identity.fromSettings) {
        identity.url = modCommon::AddHTTPToURL(settings.WebSite());
        identity.company = settings.CompanyName();
        identity.email = settings.Email();
        identity.name = settings.ReporterName();
    } else {
        identity.url = modCommon::AddHTTPToURL(dealer ? dealer->DealerURL() : QString());
        identity.company = modGlobals::CompanyName();
        identity.email = dealer ? dealer->DealerEmail() : QString();
        identity.name = modGlobals::AppTitle();
    }
    // All four values are escaped here, so FillTemplate inserts them unchanged.
    identity.url = escaped(identity.url);
    identity.company = escaped(identity.company);
    identity.email = escaped(identity.email);
    identity.name = escaped(identity.name);
    return identity;
}

bool HasLogo(const QString& logoURL) {
    return logoURL.indexOf(QLatin1Char('.')) >= 8;
}

// Works on a copy because QString::replace changes the string it is called on.
QString ReplaceMarker(const QString& text, const QString& marker, const QString& value) {
    QString result = text;
    return result.replace(marker, value, Qt::CaseInsensitive);
}

// The style goes in first, the fragments next and the identity last. Each later marker is searched
// in the whole page, including text inserted before it.
QString FillTemplate(const QString& templateText, const QString& styleText, vb::Date today,
                     const QString& pageURL, const Fragments& fragments, const Identity& identity,
                     const QString& logoURL, const QString& logoPosition) {
    const QString logo = escaped(logoURL);
    QString page = ReplaceMarker(templateText, QStringLiteral("<!--Sytle-->"), styleText);
    // The top logo needs only a counting logo URL and a position containing "Top". The footer logo
    // below also needs the identity to come from the settings.
    if (HasLogo(logoURL) && logoPosition.contains(QLatin1String("Top"), Qt::CaseInsensitive))
        page = ReplaceMarker(page, QStringLiteral("<!--head Logo-->"),
                             QStringLiteral("<center><img src =\"") + logo + QStringLiteral("\"></center>"));
    page = ReplaceMarker(page, QStringLiteral("[Date]"), vb::LongDate(today));
    const QString url = escaped(pageURL);
    page = ReplaceMarker(page, QStringLiteral("[Website]"),
                         QStringLiteral("<a href=\"") + url + QStringLiteral("\">") + url +
                             QStringLiteral("</a>"));
    page = ReplaceMarker(page, QStringLiteral("<!--General Factors-->"), fragments.generalFactors);
    page = ReplaceMarker(page, QStringLiteral("<!--Internal Factors-->"), fragments.internalFactors);
    page = ReplaceMarker(page, QStringLiteral("<!--Keyword Density Analyzer-->"), fragments.keywordDensity);
    // With reasons present, "[WhyNoIndex Reason]" is filled and the comment start and end markers
    // around that block are deleted, so the block shows. With no reasons the block stays inside
    // its HTML comment.
    if (!fragments.reasons.isEmpty()) {
        page = ReplaceMarker(page, QStringLiteral("[WhyNoIndex Reason]"), fragments.reasons);
        page = ReplaceMarker(page, QStringLiteral("<!--WhyNoIndex start"), QString());
        page = ReplaceMarker(page, QStringLiteral("WhyNoIndex end-->"), QString());
    }
    if (identity.fromSettings && HasLogo(logoURL) &&
        logoPosition.contains(QLatin1String("Bottom"), Qt::CaseInsensitive))
        page = ReplaceMarker(page, QStringLiteral("<!--Footer Logo-->"),
                             QStringLiteral("<br><img src=\"") + logo + QStringLiteral("\"><br>"));
    // The identity URL fills both "[generated URL]" and "[URLBy]".
    page = ReplaceMarker(page, QStringLiteral("[generated URL]"), identity.url);
    page = ReplaceMarker(page, QStringLiteral("[generated Name]"), identity.company);
    page = ReplaceMarker(page, QStringLiteral("[EmailBy]"), identity.email);
    page = ReplaceMarker(page, QStringLiteral("[NameBy]"), identity.name);
    page = ReplaceMarker(page, QStringLiteral("[URLBy]"), identity.url);
    return page;
}

namespace {
// Upper bound on a report file name, shared by ReportFileName (which cuts to it) and
// IsReportFileName (which rejects anything above it).
constexpr qsizetype kMaxReportNameLength = 200;

// Plain code-unit comparisons, so only ASCII letters and digits pass; accented letters fail and
// become "_".
bool isReportNameCharacter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' ||
           c == u'_' || c == u'-';
}
} // namespace

// Trace for a web address: when GetHostFromURL gives "h" and GetURLPath gives "/a?b=1", the path
// becomes "_a_b_1" and the name "h__a_b_1.html". A local "/x/page.htm" gives "page.htm.html". A
// path ending in "/" has no file name, leaves the name empty and takes the fallback.
QString ReportFileName(const QString& pageURL, bool isLocalFile) {
    QString name;
    if (!isLocalFile && pageURL.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        QString path = modQZSock::GetURLPath(pageURL);
        for (const QChar c : {u'/', u'?', u'='})
            path.replace(c, QLatin1Char('_'));
        name = modCommon::GetHostFromURL(pageURL) + QLatin1Char('_') + path + QStringLiteral(".html");
    } else {
        const QString fileName = QFileInfo(pageURL).fileName();
        if (!fileName.isEmpty())
            name = fileName + QStringLiteral(".html");
    }
    for (QChar& c : name)
        if (!isReportNameCharacter(c))
            c = u'_';
    // A name of dots only would name the folder or its parent; very long names are cut.
    if (name.isEmpty() || name.count(QLatin1Char('.')) == name.size())
        return QStringLiteral("opimtizer.html");
    // Cuts to 195 characters plus ".html", exactly 200. A 250-character name keeps its first 195
    // characters and loses its own ending.
    if (name.size() > kMaxReportNameLength)
        name = name.left(kMaxReportNameLength - 5) + QStringLiteral(".html");
    return name;
}

// The size test rejects ".html" alone (5 characters) and anything over 200.
bool IsReportFileName(const QString& name) {
    return name.size() > 5 && name.size() <= kMaxReportNameLength && name.endsWith(QLatin1String(".html")) &&
           std::all_of(name.begin(), name.end(), isReportNameCharacter);
}

// ProcessData creates this folder with mkpath before writing a report into it.
QString ReportFolder(const QString& workingFolder) {
    return paths::join(workingFolder, QStringLiteral("Optimizer"));
}

} // namespace OptimizerReport
