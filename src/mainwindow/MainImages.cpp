/*
 * Draws the main window's small list pictures at run time instead of loading them from files. Keys
 * lists the accepted names and Has matches them without regard to case. Icon maps an unknown key
 * to "ENGINE", draws each upper-cased key once and serves later calls from a cache.
 * GetEngineIconKey turns an engine display name into one of those keys. KeywordPicture is the one
 * picture taken from the resources, which it registers before giving out the path.
 */
#include "mainwindow/MainImages.h"

#include "mainwindow/Resources.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace MainImages {
namespace {

QColor colourOf(const QString& key) {
    // A stable colour per key, so each engine keeps its picture from run to run.
    const uint hash = qHash(key.toUpper(), 0x5eed);
    // The hue comes from the hash modulo 360; saturation and value are fixed, so every generated
    // colour is equally muted.
    return QColor::fromHsv(static_cast<int>(hash % 360), 150, 190);
}

// Receives the already upper-cased key and draws one of three shapes: a folder, a coloured site
// dot, or a rounded square with a letter.
QIcon draw(const QString& key) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString upper = key.toUpper();
    // Open and closed project folders share one picture.
    if (upper == QLatin1String("PROJECTFOLDER") || upper == QLatin1String("PROJECTFOLDEROPEN")) {
        painter.setBrush(QColor(230, 190, 80));
        painter.setPen(QColor(150, 110, 20));
        painter.drawRect(1, 4, 13, 10);
        painter.drawRect(1, 2, 6, 3);
        return QIcon(pixmap);
    }
    if (upper == QLatin1String("NORMAL") || upper == QLatin1String("COMPETITOR")) {
        // Own sites green, competitors red, as the lists colour them.
        painter.setBrush(upper == QLatin1String("NORMAL") ? QColor(0, 160, 0) : QColor(220, 0, 0));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(2, 2, 12, 12);
        return QIcon(pixmap);
    }
    // Only "ENGINE" gets fixed grey. "ENGINE2" takes a hashed colour but still shows "e".
    const QColor colour = upper == QLatin1String("ENGINE") ? QColor(110, 110, 110) : colourOf(key);
    painter.setBrush(colour);
    painter.setPen(colour.darker(140));
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Every other key shows its first letter: "GOOGLE" gives "G" and "MARKET" gives "M".
    const QString letter = upper == QLatin1String("ENGINE") || upper == QLatin1String("ENGINE2")
                               ? QStringLiteral("e")
                           : upper == QLatin1String("KEYWORD") ? QStringLiteral("k")
                                                               : upper.left(1);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}

} // namespace

const QStringList& Keys() {
    // Built once, on the first call. Entries are in mixed case; callers compare them without
    // regard to case.
    static const QStringList keys{QStringLiteral("Market"),
                                  QStringLiteral("ALEXA"),
                                  QStringLiteral("ALLTHEWEB"),
                                  QStringLiteral("ALTAVISTA"),
                                  QStringLiteral("AOL"),
                                  QStringLiteral("GOOGLE"),
                                  QStringLiteral("ASKJEEVES"),
                                  QStringLiteral("BBCIUK"),
                                  QStringLiteral("EUROSEEK"),
                                  QStringLiteral("HOTBOT"),
                                  QStringLiteral("JAYDE"),
                                  QStringLiteral("LOOKSMART"),
                                  QStringLiteral("LYCOS"),
                                  QStringLiteral("MSN"),
                                  QStringLiteral("NETSCAPE"),
                                  QStringLiteral("OVERTURE"),
                                  QStringLiteral("ODP"),
                                  QStringLiteral("TEOMA"),
                                  QStringLiteral("WEBCRAWLER"),
                                  QStringLiteral("WISENUT"),
                                  QStringLiteral("YAHOO"),
                                  QStringLiteral("ProjectFolder"),
                                  QStringLiteral("ProjectFolderOpen"),
                                  QStringLiteral("Normal"),
                                  QStringLiteral("Competitor"),
                                  QStringLiteral("Engine2"),
                                  QStringLiteral("Keyword"),
                                  QStringLiteral("Global"),
                                  QStringLiteral("Engine")};
    return keys;
}

bool Has(const QString& key) {
    return Keys().contains(key, Qt::CaseInsensitive);
}

QIcon Icon(const QString& key) {
    // Keyed by the upper-cased name, so differently cased requests share one drawing.
    static QHash<QString, QIcon> icons;
    // Example: "Unknown" is not a key, so it gets the "ENGINE" picture, a grey square with "e".
    const QString found = Has(key) ? key.toUpper() : QStringLiteral("ENGINE");
    auto it = icons.constFind(found);
    if (it == icons.constEnd())
        it = icons.insert(found, draw(found));
    return *it;
}

QString GetEngineIconKey(const QString& engineName) {
    QString name = engineName;
    const auto open = name.indexOf(QLatin1Char('('));
    // open > 0 keeps a name that starts with "(". A "(" with no ")" after it also leaves the name
    // whole.
    if (open > 0 && name.indexOf(QLatin1Char(')'), open + 1) > open)
        name = name.left(open);
    name = name.toUpper();
    // Example: "Google (CN)" becomes "GOOGLE " with a trailing space, which is not a key, so the
    // result is "Engine".
    return Has(name) ? name : QStringLiteral("Engine");
}

QString KeywordPicture() {
    // Registers the resources before returning the path, so a caller can load the picture from it
    // straight away.
    registerMainWindowResources();
    return QStringLiteral(":/veltrosa/keyword.png");
}

} // namespace MainImages
