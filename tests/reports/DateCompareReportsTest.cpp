/*
 * Checks the date-comparison reports, which set each tracked URL's position on one day beside its
 * position on another day, along with the change between them. The fixture stores ranking rows for
 * two days. A ReportContext naming the newer and older day is then passed to the keyword-grouped
 * or engine-grouped builder, and the written page is read back as sections and data rows. The
 * change text is tested directly against a table of cases. Further tests cover escaping, automatic
 * date choice and the option that lists keywords without positions.
 */
#include "reports/DateCompareReports.h"
#include "RankingDayFixture.h"

using namespace reports;

namespace {

// Each test starts from an empty database, so its rows come only from its own lookup calls.
class DateCompareTest : public RankingDayFixture {
protected:
    void SetUp() override {
        RankingDayFixture::SetUp();
        installTemplates(false);
        makeDatabase({});
        // The changes against a missing position in the pages (-95, +85) match ChangeText with a
        // bound of 100, the same figure set here.
        project->setLinksNum(100);
    }
    // Stores the rows as one day's lookup; the callback answers 100 for any argument it is given.
    void lookup(int day, std::initializer_list<RankingRow> rows) {
        saveLookup(day, rows, [](int) { return 100; });
    }
};

} // namespace

// Each case reads now, then, bound and expected text. Two numbers give then minus now, so 5
// against 8 is +3. An empty side stands for the bound, so 5 against nothing with bound 100 is 100
// - 5 = +95. Both empty gives an empty text. 28 against nothing with bound 25 gives 0, so a
// position past the bound counts as the bound.
TEST(DateCompareChange, ChangeTexts) {
    const struct {
        const char* now;
        const char* then;
        int bound;
        const char* change;
    } cases[] = {
        {"5", "8", 100, "+3"}, {"8", "5", 100, "-3"}, {"5", "5", 100, "0"}, {"5", "", 100, "+95"},
        {"", "5", 100, "-95"}, {"", "", 100, ""},     {"28", "", 25, "0"},  {"", "28", 25, "0"},
        {"1", "", 11, "+10"},  {"", "1", 11, "-10"},
    };
    // The streamed inputs name the failing case, which the loop would otherwise hide.
    for (const auto& c : cases)
        EXPECT_EQ(DateCompareRows::ChangeText(QString::fromUtf8(c.now), QString::fromUtf8(c.then), c.bound)
                      .toStdString(),
                  c.change)
            << c.now << " / " << c.then << " / " << c.bound;
}

TEST_F(DateCompareTest, KeywordPageComparesTheTwoDates) {
    lookup(kOlder, {{"Google", "red shoes", "www.acme.com", 8}, {"Yahoo", "red shoes", "www.rival.com", 5}});
    lookup(kNewer,
           {{"Google", "red shoes", "www.acme.com", 5}, {"Google", "blue shoes", "www.acme.com", 15}});
    // The newer day goes first, and the file name carries both days in that order.
    ReportContext c = MakeReportContext(project, vista, kNewer, kOlder, true);
    const ReportOutcome outcome = CreateKWGrpDTCmpHTML(c);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.file, reportFolder() + QStringLiteral("KWDTCmp45665-45658.html"));
    const QString html = page(outcome);
    EXPECT_EQ(sections(html), (QStringList{"red shoes", "blue shoes"})) << "the project's keyword order";
    const auto rows = dataRows(html);
    // Red shoes has acme on both days and rival only on the older day; blue shoes has acme only on
    // the newer day, giving three rows.
    ASSERT_EQ(rows.size(), 3u);
    // The later change column follows ChangeText with a bound of 11: rival's missing value against
    // 1 gives -10, and acme's 2 against nothing gives +9.
    EXPECT_EQ(rows[0], (QStringList{"www.acme.com", "5", "8", "+3", "1", "1", "0", "Google"}));
    EXPECT_EQ(rows[1], (QStringList{"www.rival.com", "", "5", "-95", "", "1", "-10", "Yahoo"}));
    EXPECT_EQ(rows[2], (QStringList{"www.acme.com", "15", "", "+85", "2", "", "+9", "Google"}));
    EXPECT_TRUE(html.contains(QLatin1String("Wednesday, January 1, 2025"))) << "the compare date";
    EXPECT_TRUE(html.contains(QLatin1String("<!--URL section-->")));
    EXPECT_TRUE(html.contains(QLatin1String(">Current</font>")));
    EXPECT_TRUE(html.trimmed().endsWith(QLatin1String("</body></html>")));
}

TEST_F(DateCompareTest, EnginePageGroupsByEngineInKeywordOrder) {
    lookup(kOlder, {{"Google", "red shoes", "www.acme.com", 8}});
    lookup(kNewer, {{"Google", "red shoes", "www.acme.com", 5}, {"Google", "blue shoes", "www.acme.com", 2}});
    ReportContext c = MakeReportContext(project, vista, kNewer, kOlder, true);
    const ReportOutcome outcome = CreateEngGrpDTCmpHTML(c);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(QFileInfo(outcome.file).fileName(), QStringLiteral("EngDTCmp45665-45658.html"));
    const QString html = page(outcome);
    EXPECT_EQ(sections(html), QStringList{"Google"});
    const auto rows = dataRows(html);
    ASSERT_EQ(rows.size(), 2u);
    // Blue shoes sorts first here, although the project lists red shoes first.
    EXPECT_EQ(rows[0][0], QStringLiteral("blue shoes")) << "sorted by keyword";
    EXPECT_EQ(rows[1], (QStringList{"red shoes", "5", "8", "+3", "1", "1", "0", "www.acme.com"}));
    EXPECT_TRUE(html.contains(QLatin1String(">Search term</td>")));
}

TEST_F(DateCompareTest, AutomaticModeWithOneDateLeavesTheComparisonEmpty) {
    lookup(kNewer, {{"Google", "red shoes", "www.acme.com", 5}});
    // No dates are passed, so automatic mode must choose them from the stored lookups.
    ReportContext c = MakeReportContext(project, vista);
    c.automatic = true;
    const ReportOutcome outcome = CreateKWGrpDTCmpHTML(c);
    ASSERT_TRUE(outcome.ok);
    // Only one day exists, so the name carries that day alone.
    EXPECT_EQ(QFileInfo(outcome.file).fileName(), QStringLiteral("KWDTCmp45665.html"));
    const QString html = page(outcome);
    EXPECT_TRUE(html.contains(QLatin1String("Compare Date:</b></td><td>-</td>")));
    EXPECT_EQ(dataRows(html),
              (std::vector<QStringList>{{"www.acme.com", "5", "", "", "1", "", "", "Google"}}));

    // Once an older day is stored, the same automatic call compares two days.
    lookup(kOlder, {{"Google", "red shoes", "www.acme.com", 9}});
    ReportContext two = MakeReportContext(project, vista);
    two.automatic = true;
    EXPECT_EQ(QFileInfo(CreateEngGrpDTCmpHTML(two).file).fileName(),
              QStringLiteral("EngDTCmp45665-45658.html"))
        << "the newest date against the one before";
}

TEST_F(DateCompareTest, NoPositionsListTheNamesWhenAsked) {
    ReportContext c = MakeReportContext(project, vista, kNewer, kOlder, true);
    // Without any lookups and without the option, no rows are written.
    EXPECT_TRUE(dataRows(page(CreateEngGrpDTCmpHTML(c))).empty());
    project->setShowNoPosKW(true);
    const QString html = page(CreateEngGrpDTCmpHTML(c));
    EXPECT_EQ(sections(html), (QStringList{"Google", "Yahoo"}));
    // The expected count is each of the two engines times each keyword.
    EXPECT_EQ(dataRows(html).size(), 4u) << "every engine lists every keyword";
}

TEST_F(DateCompareTest, HostileKeywordIsEscaped) {
    auto word = std::make_shared<clsKeyword>();
    word->setKeyword(QStringLiteral("<img src=x onerror=alert(1)>"));
    // The keyword is added to the project so that it gets a section; using the same day on both
    // sides is enough.
    project->Keywords()->Add(word, word->Keyword());
    lookup(kNewer, {{"Google", "<img src=x onerror=alert(1)>", "www.acme.com/\"x\"", 4}});
    ReportContext c = MakeReportContext(project, vista, kNewer, kNewer, true);
    const QString html = page(CreateKWGrpDTCmpHTML(c));
    EXPECT_FALSE(html.contains(QLatin1String("<img src=x")));
    EXPECT_TRUE(html.contains(QLatin1String("&lt;img src=x onerror=alert(1)&gt;")));
    // Quotes inside a URL are escaped as well as angle brackets.
    EXPECT_TRUE(html.contains(QLatin1String("www.acme.com/&quot;x&quot;")));
}
