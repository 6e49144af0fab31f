/*
 * Maps report kinds to their tags and builds the file names used in the report folder.
 * ReportRelativePath turns the window's choices into one relative path per kind, and
 * ReportFileName keeps only its last component. The name-part helpers encode outside names so they
 * can appear in file names and in links between pages.
 */
#include "reports/ReportFiles.h"

#include "core/modQZSock.h"
#include "platform/storage/Paths.h"

#include <QUrl>
#include <array>

namespace reports {

namespace {

// Kept in ReportKind order from URL on, so kind n has tag kTags[n - 1]; None has no entry.
const std::array<QString, kReportKindCount> kTags = {
    QStringLiteral("URL"),        QStringLiteral("Keyword"),     QStringLiteral("Engine"),
    QStringLiteral("KWGrpDTCmp"), QStringLiteral("EngGrpDTCmp"), QStringLiteral("Detail"),
    QStringLiteral("Graph"),      QStringLiteral("Score")};

QString serial(vb::Date date) {
    return vb::DaySerialText(date);
}

} // namespace

QString ReportKindTag(ReportKind kind) {
    const int index = static_cast<int>(kind);
    // Values outside 1 to 8, None included, give "".
    return index >= 1 && index <= kReportKindCount ? kTags[index - 1] : QString();
}

ReportKind ReportKindFromTag(const QString& tag) {
    // The tag is trimmed before the case-blind comparison, so " engine " gives Engine; index i
    // maps back to kind i + 1.
    for (int i = 0; i < kReportKindCount; ++i)
        if (kTags[i].compare(tag.trimmed(), Qt::CaseInsensitive) == 0)
            return static_cast<ReportKind>(i + 1);
    return ReportKind::None;
}

bool IsHTMLOnly(ReportKind kind) {
    return kind == ReportKind::Detail || kind == ReportKind::Graph || kind == ReportKind::Score;
}

QString FormatExtension(ReportFormat format) {
    switch (format) {
    case ReportFormat::Excel:
        return QStringLiteral(".xlsx");
    case ReportFormat::Text:
        return QStringLiteral(".txt");
    case ReportFormat::HTML:
        break;
    }
    return QStringLiteral(".html");
}

QString ReportRelativePath(const ReportChoices& c) {
    // Kinds that exist only as HTML ignore the chosen format, so a detail page asked for as Text
    // still ends in ".html".
    const QString ext = IsHTMLOnly(c.kind) ? QStringLiteral(".html") : FormatExtension(c.format);
    const auto needs = [](const std::optional<vb::Date>& date) { return date.has_value(); };
    switch (c.kind) {
    case ReportKind::URL:
        return needs(c.reportDate) ? QStringLiteral("URLGrp") + serial(*c.reportDate) + ext : QString();
    case ReportKind::Keyword:
        return needs(c.reportDate) ? QStringLiteral("KWGrp") + serial(*c.reportDate) + ext : QString();
    case ReportKind::Engine:
        return needs(c.reportDate) ? QStringLiteral("EngGrp") + serial(*c.reportDate) + ext : QString();
    case ReportKind::KWGrpDTCmp:
    case ReportKind::EngGrpDTCmp:
        // Both dates are required; if either list holds no date, the name is "".
        if (!needs(c.reportDate) || !needs(c.compareDate))
            return QString();
        return (c.kind == ReportKind::KWGrpDTCmp ? QStringLiteral("KWDTCmp") : QStringLiteral("EngDTCmp")) +
               serial(*c.reportDate) + QLatin1Char('-') + serial(*c.compareDate) + ext;
    case ReportKind::Detail:
        return needs(c.reportDate) ? QStringLiteral("Detail") + serial(*c.reportDate) + ext : QString();
    case ReportKind::Graph: {
        // Graph reads no optional date, so it always yields a name, built from historyFrom and
        // historyTo even when they are 0.
        const QString folder = c.compareSetting == 0   ? QStringLiteral("URL/")
                               : c.compareSetting == 1 ? QStringLiteral("Engine/")
                                                       : QStringLiteral("Keyword/");
        return folder + serial(c.historyFrom) + QLatin1Char('-') + serial(c.historyTo) + ext;
    }
    case ReportKind::Score:
        // scoreKind 1 and 2 use the date range. Any other value falls through to the per-URL name,
        // which needs scoreDate.
        if (c.scoreKind == 1)
            return QStringLiteral("Score/Project") + serial(c.scoreFrom) + QLatin1Char('-') +
                   serial(c.scoreTo) + ext;
        if (c.scoreKind == 2)
            return QStringLiteral("Score/Eng") + serial(c.scoreFrom) + QLatin1Char('-') + serial(c.scoreTo) +
                   ext;
        return needs(c.scoreDate) ? QStringLiteral("Score/URL") + serial(*c.scoreDate) + ext : QString();
    case ReportKind::None:
        break;
    }
    return QString();
}

QString ReportFileName(const ReportChoices& choices) {
    const QString path = ReportRelativePath(choices);
    // lastIndexOf gives -1 when there is no "/", so mid(0) keeps the whole path.
    // "Score/Project45000-45010.html" becomes "Project45000-45010.html".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ReportNamePart(const QString& name) {
    // URL-encoding comes first; FileNameEscapes and sanitizeComponent then work on the encoded
    // text.
    return paths::sanitizeComponent(modQZSock::FileNameEscapes(modQZSock::URLEncode(name)));
}

QString DetailsPageName(const QString& engine, vb::Date reportDate) {
    return paths::fitComponent(modQZSock::FileNameEscapes(modQZSock::URLEncode(engine)),
                               QStringLiteral("Details") + serial(reportDate) + QStringLiteral(".html"));
}

QString RelativeLink(const QString& fileName) {
    // "%" of an encoded name must reach the file system as "%", so it is encoded once more.
    return QString::fromLatin1(QUrl::toPercentEncoding(fileName, QByteArrayLiteral("+-._~()@!$,;=")));
}

} // namespace reports
