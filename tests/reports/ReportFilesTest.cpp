/*
 * Checks how report choices map to file names under the report folder. Each kind and format gets a
 * date-stamped name, and chart and score pages go into subfolders chosen by their options. Missing
 * dates give an empty name. Tag lookup ignores case and round-trips every kind. Engine and keyword
 * names are percent-encoded into name parts with no slash. Long names still give distinct,
 * writable file names within 255 bytes.
 */
#include "reports/ReportFiles.h"
#include "reports/ChartReports.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace reports;

namespace {

// Converting to std::string lets EXPECT_EQ compare against char literals and print readable text
// when a check fails.
std::string str(const QString& text) {
    return text.toStdString();
}

// One row of the name table; what is streamed into the failure message so the failing row can be
// identified.
struct NameCase {
    const char* what;
    ReportKind kind;
    ReportFormat format;
    const char* expected; // relative to the report folder
};

} // namespace

TEST(ReportFileNames, EachKindAndFormatHasItsFile) {
    // Every date field is filled once so each case only switches kind and format; each kind reads
    // only the dates it needs and ignores the rest.
    ReportChoices base;
    base.reportDate = 45665;
    base.compareDate = 45658;
    base.historyFrom = 45600;
    base.historyTo = 45665;
    base.scoreFrom = 45610;
    base.scoreTo = 45660;
    base.scoreDate = 45662;
    // Worked example: a comparison joins reportDate and compareDate, so KWGrpDTCmp gives
    // KWDTCmp45665-45658.html. Graph uses historyFrom and historyTo and, with compareSetting at
    // its default, lands in URL/.
    const NameCase cases[] = {
        {"URL html", ReportKind::URL, ReportFormat::HTML, "URLGrp45665.html"},
        {"URL text", ReportKind::URL, ReportFormat::Text, "URLGrp45665.txt"},
        {"URL workbook", ReportKind::URL, ReportFormat::Excel, "URLGrp45665.xlsx"},
        {"keyword", ReportKind::Keyword, ReportFormat::HTML, "KWGrp45665.html"},
        {"engine text", ReportKind::Engine, ReportFormat::Text, "EngGrp45665.txt"},
        {"keyword comparison", ReportKind::KWGrpDTCmp, ReportFormat::HTML, "KWDTCmp45665-45658.html"},
        {"engine comparison", ReportKind::EngGrpDTCmp, ReportFormat::Excel, "EngDTCmp45665-45658.xlsx"},
        {"details (never a real file)", ReportKind::Detail, ReportFormat::HTML, "Detail45665.html"},
        {"details ignore the format", ReportKind::Detail, ReportFormat::Text, "Detail45665.html"},
        {"history", ReportKind::Graph, ReportFormat::HTML, "URL/45600-45665.html"},
        {"score", ReportKind::Score, ReportFormat::HTML, "Score/Project45610-45660.html"},
        {"unknown kind", ReportKind::None, ReportFormat::HTML, ""},
    };
    // Each case starts from a fresh copy of base, so one case's kind or format cannot carry into
    // the next.
    for (const NameCase& c : cases) {
        ReportChoices choices = base;
        choices.kind = c.kind;
        choices.format = c.format;
        EXPECT_EQ(str(ReportRelativePath(choices)), c.expected) << c.what;
    }
}

// compareSetting 1 and 2 move the history chart into Engine/ and Keyword/, while ReportFileName
// returns the same name without the folder part.
TEST(ReportFileNames, ChartNamesFollowTheirOptions) {
    ReportChoices c;
    c.kind = ReportKind::Graph;
    c.historyFrom = 45600;
    c.historyTo = 45665;
    c.compareSetting = 1;
    EXPECT_EQ(str(ReportRelativePath(c)), "Engine/45600-45665.html");
    c.compareSetting = 2;
    EXPECT_EQ(str(ReportRelativePath(c)), "Keyword/45600-45665.html");
    EXPECT_EQ(str(ReportFileName(c)), "45600-45665.html");

    c.kind = ReportKind::Score;
    c.scoreFrom = 45610;
    c.scoreTo = 45660;
    // scoreKind 2 names the page Eng plus the from-to range. scoreKind 3 reads scoreDate instead,
    // so the path is empty until it is set, then Score/URL45662.html.
    c.scoreKind = 2;
    EXPECT_EQ(str(ReportRelativePath(c)), "Score/Eng45610-45660.html");
    c.scoreKind = 3;
    EXPECT_EQ(str(ReportRelativePath(c)), "") << "no score date chosen";
    c.scoreDate = 45662;
    EXPECT_EQ(str(ReportRelativePath(c)), "Score/URL45662.html");
    EXPECT_EQ(str(ReportFileName(c)), "URL45662.html");
}

TEST(ReportFileNames, MissingDatesGiveNoName) {
    // A default ReportChoices has no report date, so even a plain URL report gives an empty path.
    ReportChoices c;
    c.kind = ReportKind::URL;
    EXPECT_EQ(str(ReportRelativePath(c)), "");
    c.kind = ReportKind::KWGrpDTCmp;
    c.reportDate = 45665;
    EXPECT_EQ(str(ReportRelativePath(c)), "") << "a comparison needs its compare date";
}

TEST(ReportFileNames, KindTagsCompareWithoutCase) {
    EXPECT_EQ(ReportKindFromTag(QStringLiteral("kwgrpdtcmp")), ReportKind::KWGrpDTCmp);
    EXPECT_EQ(ReportKindFromTag(QStringLiteral("SCORE")), ReportKind::Score);
    EXPECT_EQ(ReportKindFromTag(QStringLiteral("Chart")), ReportKind::None);
    // Round-trip over kinds 1 to kReportKindCount, so the tag table and the tag parser must stay
    // in step when a kind is added.
    for (int i = 1; i <= kReportKindCount; ++i)
        EXPECT_EQ(ReportKindFromTag(ReportKindTag(static_cast<ReportKind>(i))), static_cast<ReportKind>(i));
}

// ReportNamePart percent-encodes punctuation and turns spaces into +, so 'Yahoo! / Web' becomes
// Yahoo%21+%2F+Web. Since no slash survives, '../../etc' stays a single name inside the report
// folder.
TEST(ReportFileNames, OutsideNamesBecomeSafeNameParts) {
    const struct {
        const char* name;
        const char* part;
    } cases[] = {
        {"Google", "Google"},
        {"Yahoo! / Web", "Yahoo%21+%2F+Web"},
        {"../../etc", "..%2F..%2Fetc"},
        {"a\\b", "a%5Cb"},
        {"a\tb", "a%09b"}, // not "a_b", which another engine or keyword may be called
    };
    for (const auto& c : cases) {
        const QString part = ReportNamePart(QString::fromUtf8(c.name));
        EXPECT_EQ(str(part), c.part) << c.name;
        EXPECT_FALSE(part.contains(QLatin1Char('/'))) << c.name;
    }
    // DetailsPageName joins the encoded name part, the word Details and the day serial.
    EXPECT_EQ(str(DetailsPageName(QStringLiteral("Yahoo! / Web"), 45665)),
              "Yahoo%21+%2F+WebDetails45665.html");
    // A link must reach the file of that name: its "%" is encoded once more.
    EXPECT_EQ(str(RelativeLink(QStringLiteral("Yahoo%21+WebDetails45665.html"))),
              "Yahoo%2521+WebDetails45665.html");
}

// The two names are 250 ASCII letters and 100 CJK characters of three UTF-8 bytes each, i.e. 300
// bytes. Both exceed the 255-byte file name limit before any suffix is added.
TEST(ReportFiles, LongKeywordAndEngineNamesKeepTheirDatesAndFitTheFileSystem) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QString& name : {QString(250, QLatin1Char('k')), QString(100, QChar(0x4e2d))}) {
        ReportChoices c;
        c.scoreKind = 2;
        QStringList names;
        // Two days one apart must give different names, so any shortening has to keep the dates at
        // the end of the name.
        for (const vb::Date day : {45665.0, 45666.0}) {
            c.historyFrom = c.scoreFrom = day - 30;
            c.historyTo = c.scoreTo = day;
            names << DetailsPageName(name, day) << HistoryImagePath(c, name) << ScoreImagePath(c, name);
        }
        // Set size equal to list size means all six names per long name are distinct.
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
        for (const QString& path : names) {
            // Only the last path component is limited to 255 bytes; the folder part is not
            // measured here.
            const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
            EXPECT_LE(fileName.toUtf8().size(), 255) << str(path);
            QFile file(folder.filePath(fileName));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << str(path);
        }
        EXPECT_TRUE(names[0].endsWith(QStringLiteral("Details45665.html"))) << str(names[0]);
        // For day 45665 the history range runs from 45635 to 45665, and the image name ends with
        // both serials joined.
        EXPECT_TRUE(names[1].endsWith(QStringLiteral("4563545665.gif"))) << str(names[1]);
    }
}
