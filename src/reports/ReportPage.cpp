/*
 * Supplies the pieces every HTML report page shares. Templates are found by kind in the program's
 * templates folder, and the style sheet comes from style.css there or from a built-in copy.
 * FillTemplate and FillMarkers put values in place of the template's markers. The URL section,
 * engine tab and footer are built as HTML fragments, with outside text passed through HtmlEscape
 * and logo addresses through SafeLogoURL. ReportFileWriter writes a page through QSaveFile, so the
 * page on disk is replaced only when Commit succeeds.
 */
#include "reports/ReportPage.h"

#include "core/modCommon.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "projects/clsProject.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace reports {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kTemplateMissing = QStringLiteral(
    "The report template file is not found. Please re-install the report template file and try again.");

// A file that cannot be read gives "", the same as an empty file.
QString readWhole(const QString& path) {
    const auto bytes = fileio::readFile(path);
    return bytes ? fileio::decodeOutsideText(*bytes) : QString();
}

// Shared by the top-of-template logo and the footer logo. The address is escaped here, so callers
// pass it unescaped.
QString logoImage(const QString& logoURL) {
    return QStringLiteral("<center><img src=\"") + HtmlEscape(logoURL) +
           QStringLiteral("\" alt=\"\"></center>");
}

} // namespace

QString TemplateFileName(ReportKind kind) {
    switch (kind) {
    case ReportKind::URL:
        return QStringLiteral("engkwdsummary.html");
    case ReportKind::Keyword:
        return QStringLiteral("kwdsummary.html");
    case ReportKind::Engine:
        return QStringLiteral("engsummary.html");
    case ReportKind::KWGrpDTCmp:
        return QStringLiteral("kwdsummarydate.html");
    case ReportKind::EngGrpDTCmp:
        return QStringLiteral("engsummarydate.html");
    case ReportKind::Detail:
        return QStringLiteral("details.html");
    case ReportKind::Graph:
        return QStringLiteral("history.html");
    case ReportKind::Score:
        return QStringLiteral("Score.html");
    case ReportKind::None:
        break;
    }
    return QString();
}

QString TemplatePath(const QString& fileName) {
    return paths::findCaseInsensitive(paths::join(paths::programFolder(), QStringLiteral("templates")),
                                      fileName);
}

QString GetTemplate(ReportKind kind, bool interactive) {
    const QString fileName = TemplateFileName(kind);
    // None has no template name, so it goes straight to the missing-template message.
    const QString path = fileName.isEmpty() ? QString() : TemplatePath(fileName);
    if (!path.isEmpty() && paths::fileExists(path))
        return readWhole(path);
    // With a person present a message box is shown. Otherwise the message is logged with the path
    // tried, or with the kind's tag when there was no path.
    if (interactive)
        ui().MsgBox(kTemplateMissing, UiServices::vbCritical + UiServices::vbOKOnly,
                    QStringLiteral("Create Report"));
    else
        modCommon::WriteLog(QStringLiteral("GetTemplate_Error: ") + kTemplateMissing + QLatin1Char(' ') +
                            (path.isEmpty() ? ReportKindTag(kind) : path));
    // Callers get "" in both cases and must treat it as no template.
    return QString();
}

QString CreateStyleSheet() {
    return QStringLiteral(
        "<style>"
        "a:link    {color: #000000; text-decoration: underline;}"
        "a:visited {color: #000000; text-decoration: underline;}"
        "a:active  {color: #000000; text-decoration: underline;}"
        "a:hover   {color: #666666; text-decoration: underline;}"
        "h1        {FONT-WEIGHT: Bold; FONT-SIZE: 22px; COLOR:#000000; FONT-STYLE: normal; FONT-FAMILY: "
        "Arial;}"
        "body      { background-Color:#EEEEEE }"
        "hr        { border:1px #D0D0D0 solid; height:1px;}"
        ".PageTable        { border-style: solid; border-color:#D0D0D0; border-width:1px; "
        "background-color:#EEEEEE}"
        ".MainTable        { border-style: solid; border-color:#D0D0D0; border-width:1px; "
        "background-color:#FFFFFF}"
        ".ProjectBox       { border-style: solid; border-color:#D0D0D0; border-width:1px; "
        "background-color:#EEEEEE}"
        ".Heading          { background-color:#8292A9; FONT-WEIGHT: Bold; FONT-SIZE: 14px; COLOR:#FFFFFF; "
        "FONT-FAMILY: Arial;}"
        ".SubHeading       { background-color:#FFCC66; FONT-WEIGHT: Bold; FONT-SIZE: 12px; COLOR:#CC0000; "
        "FONT-FAMILY: Arial;}"
        ".RowAlt1          { background-color:#FFFFFF;}"
        ".RowAlt2          { background-color:#FFEEDD;}"
        // Class names match case-sensitively in standards mode: the cells say "fontsmall".
        ".FontSmall, .fontsmall { FONT-SIZE: 11px; FONT-FAMILY: Tahoma; COLOR:#000000;}"
        ".Footer           { FONT-WEIGHT: normal; FONT-SIZE: 11px; COLOR:#000000; FONT-FAMILY: Tahoma;}"
        ".headingsmall     { FONT-WEIGHT: Bold; FONT-SIZE: 11px; COLOR:#FFFFFF; FONT-FAMILY: Arial;}"
        ".foundpos         { COLOR:#CC0000; FONT-SIZE: 12px;}"
        ".Note             { COLOR:#CC0000; FONT-SIZE: 11px;}"
        ".SelectHeading    { background-color:#FFCC66; FONT-WEIGHT: Bold; FONT-SIZE: 14px; COLOR:#CC0000; "
        "FONT-FAMILY: Arial;}"
        ".gap              { width:2px; }"
        "a.heading         { COLOR:#FFFFFF; text-decoration: none;}"
        "body, p, table, td, tr, ul, ol, textarea, input {font-family: Arial;FONT-SIZE: 12px;}"
        "</style>");
}

// An existing style.css replaces the built-in sheet wholly. One that exists but cannot be read
// gives an empty sheet, not the built-in one.
QString PopulateStyleSheet() {
    const QString path = TemplatePath(QStringLiteral("style.css"));
    if (paths::fileExists(path))
        return readWhole(path);
    return CreateStyleSheet();
}

QString ReplaceNoCase(const QString& text, const QString& marker, const QString& value) {
    // An empty marker is never replaced; the text comes back unchanged.
    if (marker.isEmpty())
        return text;
    QString result = text;
    return result.replace(marker, value, Qt::CaseInsensitive);
}

QString HtmlEscape(const QString& text) {
    QString result;
    result.reserve(text.size() + 8);
    for (const QChar c : text) {
        // Only these five characters become entities; everything else is copied, so "a<b" becomes
        // "a&lt;b".
        switch (c.unicode()) {
        case '&':
            result += QLatin1String("&amp;");
            break;
        case '<':
            result += QLatin1String("&lt;");
            break;
        case '>':
            result += QLatin1String("&gt;");
            break;
        case '"':
            result += QLatin1String("&quot;");
            break;
        case '\'':
            result += QLatin1String("&#39;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

QString SafeLogoURL(const QString& logoURL) {
    const QString trimmed = logoURL.trimmed();
    if (trimmed.isEmpty())
        return QString();
    // An absolute local path is accepted without parsing.
    if (trimmed.startsWith(QLatin1Char('/')))
        return trimmed; // a local file
    // Anything else must parse in strict mode and use http, https or file, compared in lower case.
    // Any other address, including one with no scheme, gives "" and so no logo.
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                          scheme == QLatin1String("file")))
        return trimmed;
    return QString();
}

bool HasTopLogo(const clsReporter* reporter) {
    // The position test is a case-blind substring check, so a position holding both "Top" and
    // "Bottom" puts the logo in both places.
    return reporter && !SafeLogoURL(reporter->LogoURL()).isEmpty() &&
           reporter->LogoPosition().contains(QLatin1String("Top"), Qt::CaseInsensitive);
}

bool HasBottomLogo(const clsReporter* reporter) {
    return reporter && !SafeLogoURL(reporter->LogoURL()).isEmpty() &&
           reporter->LogoPosition().contains(QLatin1String("Bottom"), Qt::CaseInsensitive);
}

QString FillMarkers(const QString& text, const Placeholders& markers) {
    const QStringView view(text);
    QString result;
    result.reserve(text.size());
    // runStart marks the first character not yet copied, so unmatched text is copied in runs
    // rather than one character at a time.
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QString* value = nullptr;
        qsizetype matched = 0;
        const QStringView rest = view.sliced(i);
        // At each position the longest marker starting there wins, and an equally long later
        // marker does not displace an earlier one. With "[A]" and "[AB]", "x[AB]y" becomes "x" +
        // the value of "[AB]" + "y". An empty marker never matches, since its length is not above
        // 0.
        for (const auto& [marker, replacement] : markers) {
            if (marker.size() > matched && rest.startsWith(marker, Qt::CaseInsensitive)) {
                value = &replacement;
                matched = marker.size();
            }
        }
        if (!value) {
            ++i;
            continue;
        }
        result += view.sliced(runStart, i - runStart);
        result += *value;
        // Scanning resumes after the marker, so inserted values are never searched for markers
        // themselves.
        i += matched;
        runStart = i;
    }
    result += view.sliced(runStart);
    return result;
}

QString FillTemplate(const QString& templateText, const QString& styleSheet, const clsReporter* logoReporter,
                     const Placeholders& placeholders) {
    // The style and logo markers come first, so a caller placeholder with the same marker never
    // wins over them. Only the callers' values are escaped; the style sheet and logo markup go in
    // as given.
    Placeholders markers{{QStringLiteral("<!--Sytle-->"), styleSheet}};
    if (HasTopLogo(logoReporter))
        markers.emplace_back(QStringLiteral("<!--Logo-->"), logoImage(SafeLogoURL(logoReporter->LogoURL())));
    for (const auto& [marker, value] : placeholders)
        markers.emplace_back(marker, HtmlEscape(value));
    return FillMarkers(templateText, markers);
}

QString GetReportFooter(const clsReporter* reporter, vb::Date today) {
    // A null reporter is replaced by a default-constructed one, so the footer is still written
    // whole.
    const clsReporter empty;
    const clsReporter& r = reporter ? *reporter : empty;
    QString footer = QStringLiteral("<!-- Footer Section -->") + kCrLf;
    if (HasBottomLogo(&r))
        footer += logoImage(SafeLogoURL(r.LogoURL())) + QStringLiteral("<br>") + kCrLf;
    const QString url = HtmlEscape(r.URL());
    const QString email = HtmlEscape(r.Email());
    footer += QStringLiteral("<p><font face=\"arial\" size=\"2\">This report was generated by : ") +
              QStringLiteral("<a href=\"") + url + QStringLiteral("\">") + HtmlEscape(r.Name()) +
              QStringLiteral("</a> on ") + HtmlEscape(vb::LongDate(today)) + QStringLiteral("<br>") +
              QStringLiteral("Email: <a href=\"mailto:") + email + QStringLiteral("\">") + email +
              QStringLiteral("</a>, <a href=\"") + url + QStringLiteral("\">") + HtmlEscape(r.Company()) +
              QStringLiteral("</a></font></p>");
    // The footer also closes the center element, the outer table and the document, so it must be
    // the last text of a page.
    footer += QStringLiteral("</center>") + kCrLf + QStringLiteral("</td></tr></table>") + kCrLf +
              QStringLiteral("</body></html>");
    return footer;
}

QString URLSection(const clsProject& project) {
    QString section =
        QStringLiteral("<!--URL section-->") + kCrLf +
        QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\" width=\"100%\" class=\"ProjectBox\">") +
        kCrLf + QStringLiteral("<tr>") + kCrLf +
        QStringLiteral("<td><table cellspacing=\"0\" cellpadding=\"1\" width=\"100%\">") + kCrLf +
        QStringLiteral("<tr>") +
        QStringLiteral("<td width=\"20%\" align=\"left\" valign=\"top\"><b>Website (URLs):</b></td>") +
        kCrLf + QStringLiteral("<td width=\"85%\">") + kCrLf;
    section += QStringLiteral("<!--URL-->") + kCrLf;
    // The list counts from 1, and the number shown after "URL" is that position.
    const auto& urls = *project.URLs();
    for (int i = 1; i <= urls.Count(); ++i) {
        // A null entry still gets its numbered line, with an empty address.
        const QString url = urls.Item(i) ? urls.Item(i)->URL() : QString();
        section += QStringLiteral("<strong>URL") + QString::number(i) + QStringLiteral("</strong> - ") +
                   HtmlEscape(url) + QStringLiteral("<br>") + kCrLf;
    }
    section += kCrLf + QStringLiteral("</td>") + kCrLf + QStringLiteral("</tr>") + kCrLf +
               QStringLiteral("</table></td>") + kCrLf + QStringLiteral("</tr>") + kCrLf +
               QStringLiteral("</table>") + kCrLf;
    return section;
}

QString GetEngineTab(const clsProject& project, const QString& engine, vb::Date reportDate) {
    try {
        QString tab = QStringLiteral("<!-- Engine Tab -->") + kCrLf +
                      QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">") +
                      QStringLiteral("<tr>");
        const auto& engines = *project.Engines();
        for (int i = 1; i <= engines.Count(); ++i) {
            const QString& name = engines.Item(i);
            // The chosen engine is matched without regard to case and shown as a plain selected
            // heading. Every other engine links to the page DetailsPageName gives it for the same
            // report date, so the tabs join the details pages of one day.
            if (name.compare(engine, Qt::CaseInsensitive) == 0) {
                tab += QStringLiteral("<td class=\"SelectHeading\" width=\"200\">") + HtmlEscape(engine) +
                       QStringLiteral("</td>") + kCrLf;
            } else {
                // The file name is percent-encoded by RelativeLink for the link, then HTML-escaped
                // for the attribute.
                tab += QStringLiteral("<td class=\"Heading\" width=\"200\"><a href=\"") +
                       HtmlEscape(RelativeLink(DetailsPageName(name, reportDate))) +
                       QStringLiteral("\" class=\"heading\">") + HtmlEscape(name) +
                       QStringLiteral("</a></td>") + kCrLf;
            }
            tab += QStringLiteral("<td class=\"gap\">&nbsp;</td>") + kCrLf;
        }
        tab += QStringLiteral("<td width=\"100%\"></td></tr>") + QStringLiteral("</table>") + kCrLf + kCrLf +
               QStringLiteral("<!-- Ranking Details Data -->") + kCrLf;
        return tab;
    } catch (const std::exception& e) {
        // An error is logged and gives "", so the page is written without tabs.
        modCommon::WriteLog(QStringLiteral("GetEngineTab_Error: ") + QString::fromUtf8(e.what()));
        return QString();
    }
}

ReportFileWriter::ReportFileWriter(const QString& path)
    : m_path(path), m_file(std::make_unique<QSaveFile>(path)) {
    // The parent folder is made before opening, so a page can be written into a report folder that
    // does not exist yet. A failed open leaves the writer not open and failed, so every write
    // returns false and Commit fails.
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_open = m_file->open(QIODevice::WriteOnly);
    m_failed = !m_open;
}

ReportFileWriter::~ReportFileWriter() {
    if (m_open)
        m_file->cancelWriting(); // never committed: the temporary file goes, the name stays as it was
}

bool ReportFileWriter::Write(const QString& part) {
    if (m_failed)
        return false;
    // Each part gets CRLF and is written as UTF-8. A short write marks the writer failed, and
    // every later write is skipped, so one failure is enough for Commit to discard the page.
    const QByteArray bytes = (part + kCrLf).toUtf8();
    if (m_file->write(bytes) != bytes.size())
        m_failed = true;
    return !m_failed;
}

bool ReportFileWriter::WriteBytes(const QByteArray& part) {
    if (m_failed)
        return false;
    // The bytes go out unconverted, with CRLF appended as Write does.
    const QByteArray bytes = part + QByteArrayLiteral("\r\n");
    if (m_file->write(bytes) != bytes.size())
        m_failed = true;
    return !m_failed;
}

bool ReportFileWriter::Commit() {
    // A second Commit, or one after a failed open, returns false. m_open is cleared first so the
    // destructor does not cancel a second time.
    if (!m_open)
        return false;
    m_open = false;
    if (m_failed) {
        // After any failed write the temporary file is dropped, and the existing page is left as
        // it was.
        m_file->cancelWriting();
        return false;
    }
    if (!m_file->commit())
        return false;
    // Set only after the commit succeeded: read and write for the owner, read for group and
    // others.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

} // namespace reports
