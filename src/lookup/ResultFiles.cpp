#include "lookup/ResultFiles.h"

#include "core/modQZSock.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"

#include <QDir>
#include <QFile>

namespace resultFiles {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

bool isWebLink(const QString& url) {
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// One field of a "#|#"-separated record: no line break and no separator inside.
QString listField(const QString& text) {
    QString field = escaped(text);
    field.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    field.replace(QLatin1String("#|#"), QLatin1String("#&#124;#"));
    return field;
}

QString fileComponent(const QString& name) {
    const QString component = paths::sanitizeComponent(name, 200);
    if (component.isEmpty())
        throw vb::VbError(vb::ErrPathAccess);
    return component;
}

} // namespace

QString engineFolderName(const QString& engine) {
    return fileComponent(engine);
}

QString keywordForList(const QString& keyword) {
    return modQZSock::URLEncode(keyword);
}

QString keywordForPage(const QString& keyword) {
    return modQZSock::URLEncode(QString(keyword).replace(QLatin1Char(' '), QLatin1Char('_')));
}

QString resultsFolder(const QString& workingFolder, const QString& engine) {
    return paths::join({workingFolder, QStringLiteral("Results"), engineFolderName(engine)});
}

QString resultListPath(const QString& workingFolder, const QString& engine, const QString& keyword) {
    return paths::join(resultsFolder(workingFolder, engine), fileComponent(keywordForList(keyword) + ".dat"));
}

QString reportsFolder(const QString& projectFolder, const QString& engine) {
    return paths::join({projectFolder, QStringLiteral("reports"), engineFolderName(engine)});
}

QString rawPagePath(const QString& projectFolder, const QString& engine, const QString& keyword, int day,
                    int page, const QString& extension) {
    return paths::join(reportsFolder(projectFolder, engine),
                       fileComponent(keywordForPage(keyword) + QString::number(day) + QStringLiteral("_p") +
                                     QString::number(page) + QLatin1Char('.') + extension));
}

QString summaryPath(const QString& projectFolder, const QString& engine, const QString& keyword, int day) {
    return paths::join(
        reportsFolder(projectFolder, engine),
        fileComponent(keywordForPage(keyword) + QString::number(day) + QStringLiteral(".html")));
}

QString resultListRecord(const QString& url, const QString& title, int page) {
    return listField(url) + QStringLiteral("#|#") + listField(title) + QStringLiteral("#|#") +
           QString::number(page) + kCrLf;
}

QString summaryHeading(const QString& keyword) {
    return QStringLiteral("<!-- Begin Repeater Section -->") + kCrLf + QStringLiteral("<tr>") + kCrLf +
           QStringLiteral("<td colspan=\"2\" class=\"SubHeading\">") + escaped(keyword) +
           QStringLiteral("</td>") + kCrLf + QStringLiteral("</tr>") + kCrLf +
           QStringLiteral("<tr class=\"RowAlt1\">") + kCrLf + QStringLiteral("<td>") + kCrLf;
}

QString pageLine(int page, const QString& rawPath, const QString& onlineUrl, bool serviceReply) {
    QString line = QStringLiteral("<b>Page ") + QString::number(page) + QStringLiteral(": </b>") +
                   QStringLiteral("<a href=\"") + escaped(rawPath) +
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

void appendText(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw vb::VbError(vb::ErrPathAccess);
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size())
        throw vb::VbError(vb::ErrDeviceIO);
}

void replaceText(const QString& path, const QString& text) {
    if (!fileio::writeTextFileAtomic(path, text))
        throw vb::VbError(vb::ErrPathAccess);
}

void removeFile(const QString& path) {
    if (QFile::exists(path) && !QFile::remove(path))
        throw vb::VbError(vb::ErrPermissionDenied);
}

} // namespace resultFiles
