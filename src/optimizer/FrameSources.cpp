/*
 * Cuts the SRC addresses out of a frameset page. GetFramesetURL repeatedly takes the next frame
 * tag with FindSection, which also shortens the remaining text. It reads the tag's SRC with
 * FindValue and makes it absolute with FormatURL. Exceptions are caught and logged, so a failing
 * call returns a partial or empty result instead of throwing.
 */
#include "optimizer/FrameSources.h"

#include "core/modCommon.h"
#include "core/modQZSock.h"
#include "lookup/clsConnect.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"

namespace FrameSources {

QString FindSection(QString& text, const QString& beginMarker, const QString& endMarker) {
    qsizetype beginAt = -1, endAt = -1;
    QString result;
    try {
        if (text.isEmpty())
            return QString();
        // For example, the text "x <FRAME src=a> y" with markers "<FRAME" and ">" gives beginAt 2
        // and endAt 14; the result is "<FRAME src=a" and the text becomes " y".
        beginAt = text.indexOf(beginMarker, 0, Qt::CaseInsensitive);
        if (beginAt >= 0) {
            // The end marker is searched only after the whole begin marker, so an end marker
            // inside the begin marker is never taken.
            endAt = text.indexOf(endMarker, beginAt + beginMarker.size(), Qt::CaseInsensitive);
            if (endAt >= 0) {
                result = vb::Trim(text.mid(beginAt, endAt - beginAt));
                text = text.mid(endAt + endMarker.size());
            } else {
                result = vb::Trim(text.mid(beginAt));
                // Without an end marker the text shrinks only by the trim, which lets
                // GetFramesetURL see that no progress was made.
                text = result;
            }
            return result;
        }
        endAt = text.indexOf(endMarker, 0, Qt::CaseInsensitive);
        if (endAt >= 0 && !endMarker.isEmpty()) {
            // endAt + 1 keeps the end marker's first character in the result; for a one-character
            // marker such as ">" that is the whole marker.
            result = text.left(endAt + 1);
            text = text.mid(endAt + 1);
            return result;
        }
        return text;
    } catch (const std::exception& e) {
        // Positions are logged 1-based, so a marker that was not found (-1) shows as 0.
        modCommon::WriteLog(QStringLiteral("clsConnect_Findsection error:  ") + vb::describe(e) +
                            QStringLiteral("lBeginPosition: ") + QString::number(beginAt + 1) +
                            QStringLiteral("\r\n") + QStringLiteral("lEndPosition: ") +
                            QString::number(endAt + 1) + QStringLiteral("\r\n") +
                            QStringLiteral("Len of Results:") + QString::number(text.size()));
        return result;
    }
}

QString FindValue(const QString& tag, const QString& name) {
    // The transport library reads attribute values by the same rules (and logs under the same tag).
    return clsConnect().FindValue(tag, name);
}

QString FormatURL(const QString& link, const QString& pageURL) {
    try {
        const qsizetype schemeEnd = pageURL.indexOf(QLatin1String("://"));
        const QString scheme = schemeEnd >= 0 ? pageURL.left(schemeEnd + 3) : QStringLiteral("http://");
        if (link.isEmpty())
            return QString();
        // A root-relative link becomes the scheme plus the host that modCommon::GetHostFromURL
        // takes from the page address, then the link.
        if (link.startsWith(QLatin1Char('/')))
            return scheme + modCommon::GetHostFromURL(pageURL) + link;
        // Any link not starting with "http" in any case is treated as relative to the page's
        // folder, as modQZSock::GetURLFolder gives it.
        if (!link.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
            return scheme + modQZSock::GetURLFolder(pageURL) + QLatin1Char('/') + link;
        return link;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsConnect_FormatURL error:  ") + vb::describe(e));
        return QString();
    }
}

QStringList GetFramesetURL(const QString& pageText, const QString& typedURL) {
    QStringList sources;
    try {
        static const QString frame = QStringLiteral("<FRAME");
        static const QString close = QStringLiteral(">");
        QString rest = pageText;
        // The loop needs both "<FRAME" and ">" somewhere in the rest, in either order, which is
        // why the progress check below is needed.
        while (!rest.isEmpty() && rest.contains(frame, Qt::CaseInsensitive) && rest.contains(close)) {
            const qsizetype before = rest.size();
            const QString tag = FindSection(rest, frame, close);
            if (!tag.isEmpty()) {
                const QString source = FindValue(tag, QStringLiteral("SRC"));
                if (!source.isEmpty())
                    sources.append(FormatURL(source, typedURL));
            }
            if (rest.size() >= before)
                break; // nothing consumed: the rest holds no complete frame tag
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmOptimizer_GetFramesetURL error: ") + vb::describe(e));
    }
    return sources;
}

} // namespace FrameSources
