/*
 * Tests spreadsheet output at two levels: the clsVornicExcel wrapper, driven call by call against
 * a fresh workbook in a temporary working folder, and the report builders, which fill the
 * fixture's XlsxWorkbook and save it as a file. ExcelReportTest saves an older and a newer lookup
 * day, builds a report, then reads the resulting sheet back through helpers that treat absent
 * cells as blank and unparsable ranges as unmerged. Messages the wrapper shows go to a fake UI
 * service installed for each test. The last tests reach the same builders through BuildReport,
 * through an openpyxl reader in a separate interpreter, and through the report window's buttons.
 */
#include "reports/ExcelReports.h"
#include "RankingDayFixture.h"
#include "platform/documents/XlsxWorkbook.h"
#include "platform/widgets/WebView.h"
#include "reports/ReportBuilders.h"
#include "reports/clsVornicExcel.h"
#include "reports/frmReport.h"
#include "support/FakeUiServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QToolButton>
#include <tuple>

using namespace reports;

namespace {

using Kind = XlsxWorkbook::Cell::Kind;
constexpr uint32_t kHeaderFill = 0x61C4F3; // RGB (97, 196, 243)
// Colours are compared as 0xRRGGBB, so a colour given to Enterxlfont with red in the low byte,
// such as 0x0000FF, reads back as this value.
constexpr uint32_t kRed = 0xFF0000;

// Each pair is a 1-based column number and its letters. 16384 is the last number given letters
// here, and both 16385 and 0 return an empty string rather than throwing.
TEST(clsVornicExcelTest, getColumnNamesEveryColumn) {
    const std::vector<std::pair<long, const char*>> cases{
        {1, "A"},    {26, "Z"},   {27, "AA"},  {52, "AZ"},     {53, "BA"},  {130, "DZ"},
        {131, "EA"}, {156, "EZ"}, {157, "FA"}, {16384, "XFD"}, {16385, ""}, {0, ""}};
    // The number is streamed into the failure message so that a mismatch names its case.
    for (const auto& [number, letters] : cases)
        EXPECT_EQ(clsVornicExcel::getColumn(number), QString::fromUtf8(letters)) << number;
}

// Each test gets its own working folder from TempTreeTest; SetUp creates it because the workbooks
// below are created and saved inside it.
class clsVornicExcelFileTest : public TempTreeTest {
protected:
    void SetUp() override { QDir().mkpath(tree.workingFolder()); }
    QString file(const char* name) const {
        return tree.workingFolder() + QLatin1Char('/') + QLatin1String(name);
    }
    // Declared before fakeUi, which binds to its member, so the reference is initialised after its
    // target exists and messages shown by the wrapper can be read from it.
    ScopedFakeUi scopedUi;
    FakeUiServices& fakeUi = scopedUi.fake;
};

// Enterxlfont merges: each std::nullopt leaves that attribute as an earlier call set it, and each
// given value replaces it.
TEST_F(clsVornicExcelFileTest, FontChangesOnlyWhatIsGiven) {
    clsVornicExcel excel;
    ASSERT_TRUE(excel.CreateNewWorkBook(file("a.xlsx")));
    const QString sheet = QStringLiteral("Sheet1");
    // The arguments after the cell are font name, size, bold, italic and colour; the underline
    // argument is left out here.
    excel.Enterxlfont(sheet, QStringLiteral("A1"), QStringLiteral("Arial"), 9.0, true, std::nullopt,
                      0x0000FF);
    excel.Enterxlfont(sheet, QStringLiteral("A1"), std::nullopt, 14.0, std::nullopt, true, std::nullopt,
                      false);
    // The second call kept Arial and bold from the first, replaced size 9 by 14 and added italic.
    const auto& book = *excel.Workbook();
    const auto& style = book.StyleAt(book.SheetAt(0), 1, 1);
    EXPECT_EQ(style.fontName, QStringLiteral("Arial"));
    EXPECT_EQ(style.fontSize, 14);
    EXPECT_TRUE(style.italic);
    EXPECT_TRUE(style.bold);
    EXPECT_EQ(style.fontColor, kRed); // red in the low byte
    EXPECT_FALSE(style.underline);    // Underline False does not underline
    // Only underline is given, so every attribute set above survives this call.
    excel.Enterxlfont(sheet, QStringLiteral("A1"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, true);
    EXPECT_TRUE(book.StyleAt(book.SheetAt(0), 1, 1).underline);

    EXPECT_TRUE(fakeUi.messages().isEmpty());
    // A missing sheet is shown through the UI and the call returns, unlike the VbError cases of
    // the next test.
    excel.Enterxlfont(QStringLiteral("No such sheet"), QStringLiteral("A1"), std::nullopt, 10.0);
    ASSERT_EQ(fakeUi.messages().size(), 1); // shown, and the caller goes on
    EXPECT_EQ(fakeUi.messages().at(0), QStringLiteral("Subscript out of range"));
}

// Separates the calls that throw VbError from the quiet ones that return without changing
// anything, then runs each passing formatter once on a renamed sheet.
TEST_F(clsVornicExcelFileTest, QuietAndPassedOperations) {
    clsVornicExcel excel;
    EXPECT_THROW(excel.SetFondColor(QStringLiteral("A1"), 3), vb::VbError); // no workbook, no sheet
    ASSERT_TRUE(excel.CreateNewWorkBook(file("a.xlsx")));
    EXPECT_THROW(excel.SetFondColor(QStringLiteral("A1"), 3), vb::VbError); // before SetActiveSheet
    EXPECT_THROW(excel.SetActiveSheet(QStringLiteral("Nope")), vb::VbError);
    EXPECT_THROW(excel.AutoFitAllColumns(QStringLiteral("Sheet1"), 0), vb::VbError); // "A:" is no range

    // Quiet ones do nothing on a bad sheet, range or value.
    excel.Enterxldata(QStringLiteral("Nope"), 1, 1, QStringLiteral("x"));
    // Row 0 lies outside the 1-based grid.
    excel.Enterxldata(QStringLiteral("Sheet1"), 0, 1, QStringLiteral("x"));
    excel.Enterxlmerge(QStringLiteral("Sheet1"), QStringLiteral("A1:"));
    // An alignment code the wrapper does not recognise.
    excel.EnterxlHAlignment(QStringLiteral("Sheet1"), QStringLiteral("A1"), 12345);
    // 256 is past the 0 to 255 range of a colour channel.
    excel.Enterxlinteriorcolor(QStringLiteral("Sheet1"), QStringLiteral("A1"), 256, 0, 0);
    // A slash is not allowed in a sheet name, so the first sheet keeps its name.
    excel.RenameFirstSheet(QStringLiteral("bad/name"));
    // None of the quiet calls above left a cell behind.
    EXPECT_TRUE(excel.Workbook()->SheetAt(0).cells.empty());
    EXPECT_EQ(excel.GetWorkSheets(), QStringList{QStringLiteral("Sheet1")});

    excel.RenameFirstSheet(QStringLiteral("Report"));
    // Sheet names match regardless of case, but ActiveSheet returns the stored spelling.
    excel.SetActiveSheet(QStringLiteral("REPORT"));
    EXPECT_EQ(excel.ActiveSheet(), QStringLiteral("Report"));
    EXPECT_TRUE(excel.IsWorksheetExist(QStringLiteral("report")));
    // Renaming the active sheet keeps it active under its new name.
    excel.ReNameSheet(QStringLiteral("Report"), QStringLiteral("Renamed"));
    EXPECT_EQ(excel.ActiveSheet(), QStringLiteral("Renamed"));
    // SetFondColor writes to the active sheet; code 3 comes back as the red font checked below.
    excel.SetFondColor(QStringLiteral("B2"), 3);
    excel.Enterxlborder(QStringLiteral("Renamed"), QStringLiteral("A1:B2"), std::nullopt,
                        clsVornicExcel::xlDouble);
    // The three numbers are red, green and blue, so 0, 0, 255 is stored as 0x0000FF.
    excel.Enterxlbordercolor(QStringLiteral("Renamed"), QStringLiteral("A1"), clsVornicExcel::xlEdgeTop, 0, 0,
                             255);
    excel.EnterxlVAlignment(QStringLiteral("Renamed"), QStringLiteral("A1"), clsVornicExcel::xlTop);
    excel.Enterxlshrinktofit(QStringLiteral("Renamed"), QStringLiteral("A1"));
    // Width and height take the column or row number as text, and the stored maps are keyed by
    // that number.
    excel.EnterxlWidth(QStringLiteral("Renamed"), QStringLiteral("2"), 20);
    excel.EnterxlHeight(QStringLiteral("Renamed"), QStringLiteral("3"), 25);
    // Only the top row of the range, 20, becomes a page break.
    excel.Enterxlpagebreak(QStringLiteral("Renamed"), QStringLiteral("A20:B30"));
    excel.EnterxlFormula(QStringLiteral("Renamed"), 5, 1, QStringLiteral("=SUM(B1:B4)"));
    // EnterHyperlink takes no sheet name and writes to the active sheet.
    excel.EnterHyperlink(6, 1, QStringLiteral("http://www.acme.com/"), QStringLiteral("Acme"));
    const auto& book = *excel.Workbook();
    const auto& sheet = book.SheetAt(0);
    EXPECT_EQ(book.StyleAt(sheet, 2, 2).fontColor, kRed);
    EXPECT_EQ(book.StyleAt(sheet, 1, 1).top.color, 0x0000FFu);
    // The double border given for A1:B2 reaches the bottom edge of row 2.
    EXPECT_EQ(book.StyleAt(sheet, 2, 1).bottom.style, XlsxWorkbook::BorderDouble);
    EXPECT_EQ(book.StyleAt(sheet, 1, 1).vAlign, XlsxWorkbook::VAlign::Top);
    EXPECT_TRUE(book.StyleAt(sheet, 1, 1).shrinkToFit);
    EXPECT_EQ(sheet.columnWidths.at(2), 20);
    EXPECT_EQ(sheet.rowHeights.at(3), 25);
    EXPECT_EQ(sheet.pageBreaks, std::vector<int>{20});
    EXPECT_EQ(sheet.cell(5, 1)->kind, Kind::Formula);
    EXPECT_EQ(sheet.cell(6, 1)->link, QStringLiteral("http://www.acme.com/"));

    // Closing drops the workbook; a second close finds nothing to drop and does not throw.
    excel.ExcelClose();
    excel.ExcelClose(); // harmless
    EXPECT_EQ(excel.Workbook(), nullptr);
    EXPECT_FALSE(excel.IsWorksheetExist(QStringLiteral("Renamed")));
}

// CreateNewWorkBook deletes an existing file of that name at once and writes nothing until
// Saveasxl.
TEST_F(clsVornicExcelFileTest, CreateReplacesTheOldFileAndSaveWritesIt) {
    tree.writeFile(file("r.xlsx"), "old");
    clsVornicExcel excel;
    ASSERT_TRUE(excel.CreateNewWorkBook(file("r.xlsx")));
    EXPECT_FALSE(QFileInfo::exists(file("r.xlsx")));
    excel.Enterxldata(QStringLiteral("Sheet1"), 1, 1, QStringLiteral("x"));
    // Copying A1 to C3 carries the text.
    excel.Enterxlcopy(QStringLiteral("Sheet1"), QStringLiteral("A1"), QStringLiteral("C3"));
    EXPECT_EQ(excel.Workbook()->SheetAt(0).cell(3, 3)->text, QStringLiteral("x"));
    excel.Enterxlclear(QStringLiteral("Sheet1"), QStringLiteral("C3"));
    // Clearing C3 and deleting A1 remove the cells from the sheet's map, not just their values.
    excel.Enterxldelete(QStringLiteral("Sheet1"), QStringLiteral("A1"));
    EXPECT_TRUE(excel.Workbook()->SheetAt(0).cells.empty());
    excel.Enterxldata(QStringLiteral("Sheet1"), 1, 1, QStringLiteral("x"));
    // An empty path saves to the name given at creation. A real workbook is well over 1000 bytes,
    // unlike the three-byte placeholder written above.
    EXPECT_TRUE(excel.Saveasxl(QString()));
    EXPECT_TRUE(QFileInfo(file("r.xlsx")).size() > 1000);
    EXPECT_TRUE(excel.Saveasxl(file("copy.xlsx")));
    EXPECT_TRUE(QFileInfo::exists(file("copy.xlsx")));
    // putpicture throws both for a missing file and for a file that exists but is not an image.
    EXPECT_THROW(excel.putpicture(QStringLiteral("Sheet1"), file("missing.png"), 0, 0, 10, 10), vb::VbError);
    EXPECT_THROW(excel.putpicture(QStringLiteral("Sheet1"), file("r.xlsx"), 0, 0, 10, 10), vb::VbError);
}

// The report fixture with a two-day database and a test hook on the workbook each builder saves.
class ExcelReportTest : public RankingDayFixture {
protected:
    // Adds a keyword starting with "=" so the builders must keep it as text, then saves one lookup
    // for the older day and one for the newer.
    void SetUp() override {
        RankingDayFixture::SetUp();
        makeDatabase({});
        g_oPreference->setReporterName(QStringLiteral("Ann Reed"));
        auto formula = std::make_shared<clsKeyword>();
        formula->setKeyword(QStringLiteral("=1+1"));
        project->Keywords()->Add(formula, formula->Keyword());
        // The older day has one ranking on each engine. The newer day has two pages for red shoes
        // on Google, a not-found row with position 0, and a ranking for the formula keyword.
        lookup(kOlder,
               {{"Google", "red shoes", "www.acme.com", 15}, {"Yahoo", "red shoes", "www.rival.com", 4}});
        lookup(kNewer, {{"Google", "=1+1", "www.acme.com", 2},
                        {"Google", "red shoes", "http://www.acme.com/a.html", 3},
                        {"Google", "red shoes", "http://www.acme.com/b.html", 7},
                        {"Google", "red shoes", "www.rival.com", 0},
                        {"Yahoo", "red shoes", "www.acme.com", 5}});
    }
    void lookup(int day, std::initializer_list<RankingRow> rows) {
        // Position 2 gets a result count of 500 and every other position 1000, which lets the
        // Count column tell the formula keyword's row from the red shoes rows.
        saveLookup(day, rows, [](int pos) { return pos == 2 ? 500 : 1000; });
    }
    // compareDay 0 asks for a single-day report. The status callback collects the progress texts,
    // and &book receives the workbook the builder filled, so a test that builds twice reads each
    // result from this one member.
    ReportOutcome build(ReportKind kind, int day, int compareDay = 0) {
        ReportContext context = MakeReportContext(project, vista, day, compareDay, true);
        context.progress.status = [this](const QString& text) { statusTexts << text; };
        return BuildExcelReport(kind, context, &book);
    }
    const XlsxWorkbook::Sheet& sheet() const { return book.SheetAt(0); }
    // Absent cells read as an empty string, so missing and blank cells compare equal.
    QString text(int row, int column) const {
        const auto* cell = sheet().cell(row, column);
        return cell ? XlsxWorkbook::DisplayText(*cell) : QString();
    }
    // Absent cells count as Blank.
    Kind kind(int row, int column) const {
        const auto* cell = sheet().cell(row, column);
        return cell ? cell->kind : Kind::Blank;
    }
    const XlsxWorkbook::CellStyle& style(int row, int column) const {
        return book.StyleAt(sheet(), row, column);
    }
    // True only when a merge equals the wanted range exactly; a range that fails to parse matches
    // nothing.
    bool merged(const char* range) const {
        const auto wanted = XlsxWorkbook::ParseRange(QString::fromUtf8(range));
        return std::any_of(sheet().merges.begin(), sheet().merges.end(),
                           [&](const XlsxWorkbook::Range& m) { return wanted && m == *wanted; });
    }
    // The row whose column A and last column hold these texts; 0 when none.
    int findRow(const QString& first, const QString& last, int lastColumn) const {
        // Scans rows 1 to usedRows. An empty last text matches rows whose lastColumn cell is blank
        // or missing, which is how group rows are found.
        for (int row = 1; row <= sheet().usedRows(); ++row)
            if (text(row, 1) == first && text(row, lastColumn) == last)
                return row;
        return 0;
    }
    QStringList rowTexts(int row, int columns) const {
        QStringList texts;
        for (int c = 1; c <= columns; ++c)
            texts << text(row, c);
        return texts;
    }

    XlsxWorkbook book;
    QStringList statusTexts;
};

TEST_F(ExcelReportTest, KeywordSummaryLayout) {
    const ReportOutcome outcome = build(ReportKind::Keyword, kNewer);
    ASSERT_TRUE(outcome.ok) << log().toStdString();
    EXPECT_EQ(QFileInfo(outcome.file).fileName(), QStringLiteral("KWGrp45665.xlsx"));
    EXPECT_TRUE(QFileInfo::exists(outcome.file));
    EXPECT_EQ(statusTexts.last(), QStringLiteral("Completed Keyword Group Excel Report."));
    EXPECT_EQ(sheet().name, QStringLiteral("Report Group by Keyword"));

    // Title: merged over A to D (two URLs + 2), filled, 14 point bold, centred.
    EXPECT_EQ(text(1, 1), QStringLiteral("Keyword Summary Report"));
    // The title spans column A for labels, B for Count, and one column per URL.
    EXPECT_TRUE(merged("A1:D1"));
    EXPECT_EQ(style(1, 1).fill, kHeaderFill);
    EXPECT_EQ(style(1, 4).fill, kHeaderFill);
    EXPECT_EQ(style(1, 1).fontSize, 14);
    EXPECT_TRUE(style(1, 1).bold);
    EXPECT_FALSE(style(1, 1).italic);
    EXPECT_EQ(style(1, 1).hAlign, XlsxWorkbook::HAlign::Center);
    EXPECT_EQ(text(2, 1), QStringLiteral("Created by: Ann Reed"));
    EXPECT_TRUE(merged("A2:D2"));
    EXPECT_EQ(text(3, 1), QString());
    // Rows 4 to 7 hold label and value pairs, with the value merged across the remaining columns.
    EXPECT_EQ(rowTexts(4, 2), (QStringList{"Date:", "Wednesday, January 8, 2025"}));
    EXPECT_TRUE(merged("B4:D4"));
    EXPECT_EQ(rowTexts(5, 2), (QStringList{"Project Name:", "Acme & Co"}));
    EXPECT_EQ(rowTexts(6, 2), (QStringList{"Web Site URLs:", "URL1 -- www.acme.com"}));
    EXPECT_EQ(text(7, 2), QStringLiteral("URL2 -- www.rival.com"));
    EXPECT_TRUE(merged("B7:D7"));
    EXPECT_TRUE(rowTexts(8, 4).join(QString()).isEmpty());
    EXPECT_TRUE(rowTexts(9, 4).join(QString()).isEmpty());

    // The heading row follows two empty rows.
    EXPECT_EQ(rowTexts(10, 4), (QStringList{"Engine", "Count", "URL1", "URL2"}));
    EXPECT_EQ(style(10, 1).hAlign, XlsxWorkbook::HAlign::Left);
    EXPECT_EQ(style(10, 3).hAlign, XlsxWorkbook::HAlign::Center);
    EXPECT_EQ(style(10, 4).fill, kHeaderFill);

    // A keyword that looks like a formula stays text.
    EXPECT_EQ(text(11, 1), QStringLiteral("=1+1"));
    EXPECT_EQ(kind(11, 1), Kind::Text);
    EXPECT_TRUE(merged("A11:D11"));
    // Group rows are red and merged across the full width.
    EXPECT_EQ(style(11, 1).fontColor, kRed);
    // Count is 500 because position 2 maps to 500 in lookup; the second URL has no ranking for
    // this keyword, so its cell stays blank.
    EXPECT_EQ(rowTexts(12, 4), (QStringList{"Google", "500", "2", ""}));
    EXPECT_EQ(kind(12, 2), Kind::Number);
    EXPECT_EQ(kind(12, 3), Kind::Number);
    EXPECT_EQ(text(13, 1), QStringLiteral("red shoes"));
    // Two pages of the first URL on one engine join as "3;7" and become text, while the not-found
    // position 0 is written as 0.
    EXPECT_EQ(rowTexts(14, 4), (QStringList{"Google", "1000", "3;7", "0"}));
    EXPECT_EQ(kind(14, 3), Kind::Text);
    EXPECT_EQ(rowTexts(15, 4), (QStringList{"Yahoo", "1000", "5", ""}));
    EXPECT_EQ(style(15, 3).hAlign, XlsxWorkbook::HAlign::General); // data cells get no format

    // The footer starts after one empty row: the data ends at row 15, and the footer fills rows 17
    // to 19.
    EXPECT_EQ(text(17, 1), QStringLiteral("This report was generated by Ann Reed"));
    EXPECT_TRUE(merged("A17:D17"));
    EXPECT_TRUE(text(18, 1).startsWith(QStringLiteral("Email: ")));
    EXPECT_TRUE(text(19, 1).endsWith(QLatin1Char(')')));
    EXPECT_EQ(sheet().usedRows(), 19);
    // Column A fits "Web Site URLs:" (the merged title does not count).
    EXPECT_GT(book.ColumnWidth(sheet(), 1), 14);
    EXPECT_LT(book.ColumnWidth(sheet(), 1), 20);
}

// With setTopPosOnly, pages at 3, 7 and 5 collapse to 3, the smallest positive position, and the
// not-found 0 stays blank instead of showing 0 as in the summary without that option.
TEST_F(ExcelReportTest, TopPositionIsTheSmallestPositiveAndNotFoundStaysBlank) {
    project->setTopPosOnly(true);
    // kNewer + 1 has a lookup of its own, so only these rows are read.
    lookup(kNewer + 1, {{"Google", "red shoes", "http://www.acme.com/a.html", 3},
                        {"Google", "red shoes", "http://www.acme.com/b.html", 7},
                        {"Google", "red shoes", "http://www.acme.com/c.html", 5},
                        {"Google", "red shoes", "www.rival.com", 0}});
    ASSERT_TRUE(build(ReportKind::Engine, kNewer + 1).ok);
    EXPECT_EQ(sheet().name, QStringLiteral("Report Group by Engine"));
    EXPECT_EQ(rowTexts(10, 4), (QStringList{"Search term", "Count", "URL1", "URL2"}));
    EXPECT_EQ(text(11, 1), QStringLiteral("Google"));
    EXPECT_EQ(rowTexts(12, 4), (QStringList{"red shoes", "1000", "3", ""}));
}

TEST_F(ExcelReportTest, URLSummaryAndADayWithoutRankings) {
    ASSERT_TRUE(build(ReportKind::URL, kNewer).ok);
    EXPECT_EQ(sheet().name, QStringLiteral("Report Group by URL"));
    EXPECT_TRUE(merged("A1:C1")); // two engines + 1
    // In this layout the heading row is 7, with row 6 left empty.
    EXPECT_TRUE(rowTexts(6, 3).join(QString()).isEmpty());
    EXPECT_EQ(rowTexts(7, 3), (QStringList{"Search term", "Google", "Yahoo"}));
    EXPECT_EQ(text(8, 1), QStringLiteral("http://www.acme.com/a.html"));
    EXPECT_EQ(rowTexts(9, 3), (QStringList{"red shoes", "3", ""}));
    EXPECT_EQ(style(9, 2).hAlign, XlsxWorkbook::HAlign::Center);
    // The URL's group row is found by its text with column B blank.
    const int rival = findRow(QStringLiteral("www.rival.com"), QString(), 2);
    ASSERT_GT(rival, 0);
    EXPECT_EQ(rowTexts(rival + 1, 3), (QStringList{"red shoes", "0", ""})); // "0" written as it is

    // kOlder - 1 has no lookup, so the builder writes the red notice where the data would start
    // and the footer follows one empty row later: rows 7 and 9 here, 10 and 12 for the keyword
    // report.
    ASSERT_TRUE(build(ReportKind::URL, kOlder - 1).ok);
    EXPECT_EQ(text(7, 1), QStringLiteral("No ranking position found on this report date range"));
    EXPECT_EQ(style(7, 1).fontColor, kRed);
    EXPECT_EQ(text(9, 1), QStringLiteral("This report was generated by Ann Reed"));
    ASSERT_TRUE(build(ReportKind::Keyword, kOlder - 1).ok);
    EXPECT_EQ(text(10, 1), QStringLiteral("No ranking position found on this report date range"));
    EXPECT_EQ(text(12, 1), QStringLiteral("This report was generated by Ann Reed"));
}

TEST_F(ExcelReportTest, KeywordComparisonRowsAndChanges) {
    // kOlder is the compare day.
    const ReportOutcome outcome = build(ReportKind::KWGrpDTCmp, kNewer, kOlder);
    ASSERT_TRUE(outcome.ok) << log().toStdString();
    EXPECT_EQ(QFileInfo(outcome.file).fileName(), QStringLiteral("KWDTCmp45665-45658.xlsx"));
    EXPECT_EQ(sheet().name, QStringLiteral("Keyword DateCompare report"));
    EXPECT_EQ(text(1, 1), QStringLiteral("Keyword Summary Date Compare Report"));
    // Eight columns, so the title merges A to H.
    EXPECT_TRUE(merged("A1:H1"));
    EXPECT_EQ(text(6, 2), QStringLiteral("www.acme.com")); // not numbered
    EXPECT_EQ(rowTexts(10, 8), (QStringList{"URL", "Pos", "Compare Pos", "Pos Change", "Page", "Compare Page",
                                            "Page Change", "Engine"}));
    EXPECT_EQ(text(11, 1), QStringLiteral("red shoes")); // project order: red shoes first
    EXPECT_EQ(style(11, 1).fontColor, kRed);
    EXPECT_FALSE(merged("A11:H11"));

    // Finds a row by URL in column A and engine in column H; a missing row fails the check and
    // yields an empty list.
    const auto row = [this](const char* url, const char* engine) {
        const int found = findRow(QString::fromUtf8(url), QString::fromUtf8(engine), 8);
        EXPECT_GT(found, 0) << url << " " << engine;
        return found ? rowTexts(found, 8) : QStringList();
    };
    // Found now only: bound 30 links, page bound 4. Lost: -15 and -2. Positive changes show no sign.
    EXPECT_EQ(row("http://www.acme.com/a.html", "Google"),
              (QStringList{"http://www.acme.com/a.html", "3", "", "27", "1", "", "3", "Google"}));
    EXPECT_EQ(row("www.acme.com", "Google"),
              (QStringList{"www.acme.com", "", "15", "-15", "", "2", "-2", "Google"}));
    // Ranked 4 on the compare day and missing now: 4 - 30 = -26, and for the page 1 - 4 = -3.
    EXPECT_EQ(row("www.rival.com", "Yahoo"),
              (QStringList{"www.rival.com", "", "4", "-26", "", "1", "-3", "Yahoo"}));
    // Not ranked on either day: every position and change cell is blank.
    EXPECT_EQ(row("www.rival.com", "Google"),
              (QStringList{"www.rival.com", "", "", "", "", "", "", "Google"}));
    const int acmeGoogle = findRow(QStringLiteral("www.acme.com"), QStringLiteral("Google"), 8);
    // The change is stored as a number, not as text.
    EXPECT_EQ(kind(acmeGoogle, 4), Kind::Number);

    // "blue shoes" has no rankings: no group row; "=1+1" follows red shoes after one empty row.
    const int formula = findRow(QStringLiteral("=1+1"), QString(), 8);
    ASSERT_GT(formula, 0);
    EXPECT_EQ(kind(formula, 1), Kind::Text);
    EXPECT_TRUE(rowTexts(formula - 1, 8).join(QString()).isEmpty());
    EXPECT_EQ(findRow(QStringLiteral("blue shoes"), QString(), 8), 0);
    // Found only now at position 2: 30 - 2 = 28, and for the page 4 - 1 = 3.
    EXPECT_EQ(rowTexts(formula + 1, 8), (QStringList{"www.acme.com", "2", "", "28", "1", "", "3", "Google"}));
    // The footer comes after one empty row following the last data row.
    EXPECT_EQ(text(formula + 3, 1), QStringLiteral("This report was generated by Ann Reed"));
    EXPECT_TRUE(merged(QStringLiteral("A%1:H%1").arg(formula + 3).toUtf8().constData()));
}

// Each engine's group row is followed by rows carrying the keyword in column A and the URL in
// column H; the Yahoo group comes after Google and is red as well.
TEST_F(ExcelReportTest, EngineComparisonGroupsByEngineInKeywordOrder) {
    const ReportOutcome outcome = build(ReportKind::EngGrpDTCmp, kNewer, kOlder);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(QFileInfo(outcome.file).fileName(), QStringLiteral("EngDTCmp45665-45658.xlsx"));
    EXPECT_EQ(sheet().name, QStringLiteral("Engine DateCompare report"));
    EXPECT_EQ(text(10, 1), QStringLiteral("Search term"));
    EXPECT_EQ(text(10, 8), QStringLiteral("URL"));
    EXPECT_EQ(text(11, 1), QStringLiteral("Google"));
    EXPECT_EQ(rowTexts(12, 2), (QStringList{"=1+1", "2"}));
    EXPECT_EQ(text(12, 8), QStringLiteral("www.acme.com"));
    EXPECT_EQ(text(13, 1), QStringLiteral("red shoes"));
    const int yahoo = findRow(QStringLiteral("Yahoo"), QString(), 8);
    ASSERT_GT(yahoo, 13);
    EXPECT_EQ(style(yahoo, 1).fontColor, kRed);
}

// Reads the saved file with openpyxl in a separate process, so the file itself is checked and not
// just the in-memory book.
TEST_F(ExcelReportTest, SavedWorkbookReadsBackWithOpenpyxl) {
    // The system's python3 carries python3-openpyxl; a python3 earlier on the PATH may not.
    QString interpreter;
    // The first interpreter that imports openpyxl and exits with code 0 is used; if none does, the
    // test skips.
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess probe;
        probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0) {
            interpreter = candidate;
            break;
        }
    }
    if (interpreter.isEmpty())
        GTEST_SKIP() << "python3-openpyxl is not installed (scripts/install-deps installs it)";
    const ReportOutcome outcome = build(ReportKind::Keyword, kNewer);
    ASSERT_TRUE(outcome.ok);
    QProcess python;
    // The script prints one JSON object. A11 is the formula keyword, B12 its 500 count, and C14
    // the joined "3;7" cell.
    python.start(interpreter,
                 {QStringLiteral("-c"),
                  QStringLiteral(
                      "import sys, json, openpyxl\n"
                      "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                      "c = lambda a: ws[a]\n"
                      "print(json.dumps({'title': ws.title, 'a1': c('A1').value,\n"
                      " 'merges': sorted(str(m) for m in ws.merged_cells.ranges),\n"
                      " 'fill': c('A1').fill.fgColor.rgb, 'bold': c('A1').font.b, 'size': c('A1').font.sz,\n"
                      " 'align': c('A1').alignment.horizontal, 'red': c('A11').font.color.rgb,\n"
                      " 'formula': c('A11').value, 'formulaType': c('A11').data_type,\n"
                      " 'count': c('B12').value, 'countType': c('B12').data_type, 'both': c('C14').value,\n"
                      " 'widthA': ws.column_dimensions['A'].width}))\n"),
                  outcome.file});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    EXPECT_EQ(read[QStringLiteral("title")].toString(), QStringLiteral("Report Group by Keyword"));
    EXPECT_EQ(read[QStringLiteral("a1")].toString(), QStringLiteral("Keyword Summary Report"));
    const QStringList merges = read[QStringLiteral("merges")].toVariant().toStringList();
    EXPECT_TRUE(merges.contains(QStringLiteral("A1:D1")));
    EXPECT_TRUE(merges.contains(QStringLiteral("B7:D7")));
    EXPECT_TRUE(merges.contains(QStringLiteral("A11:D11")));
    // openpyxl reports colours as ARGB, so the 0x61C4F3 fill reads back with an FF alpha byte in
    // front.
    EXPECT_EQ(read[QStringLiteral("fill")].toString(), QStringLiteral("FF61C4F3"));
    EXPECT_TRUE(read[QStringLiteral("bold")].toBool());
    EXPECT_EQ(read[QStringLiteral("size")].toDouble(), 14);
    EXPECT_EQ(read[QStringLiteral("align")].toString(), QStringLiteral("center"));
    EXPECT_EQ(read[QStringLiteral("red")].toString(), QStringLiteral("FFFF0000"));
    EXPECT_EQ(read[QStringLiteral("formula")].toString(), QStringLiteral("=1+1"));
    // Data type "s" means the "=1+1" keyword was saved as a string, not as a formula.
    EXPECT_EQ(read[QStringLiteral("formulaType")].toString(), QStringLiteral("s"));
    EXPECT_EQ(read[QStringLiteral("count")].toDouble(), 500);
    EXPECT_EQ(read[QStringLiteral("countType")].toString(), QStringLiteral("n"));
    EXPECT_EQ(read[QStringLiteral("both")].toString(), QStringLiteral("3;7"));
    EXPECT_GT(read[QStringLiteral("widthA")].toDouble(), 14);
}

// A plain file stands where the report folder should be, so the save cannot create its output.
TEST_F(ExcelReportTest, ASaveThatCannotWriteFailsAndLeavesNoFile) {
    ReportContext context = MakeReportContext(project, vista, kNewer, 0, true);
    const QString blocked = tree.workingFolder() + QStringLiteral("/blocked");
    tree.writeFile(blocked, "a file where the folder should be");
    context.reportFolder = blocked + QLatin1Char('/');
    QStringList texts;
    context.progress.status = [&texts](const QString& text) { texts << text; };
    const ReportOutcome outcome = CreateKWGroupExcel(context);
    EXPECT_FALSE(outcome.ok);
    // No partial file is left at the output path.
    EXPECT_FALSE(QFileInfo::exists(outcome.file));
    EXPECT_EQ(texts.last(), QStringLiteral("Failed to generate Keyword Group Excel Report."));
    EXPECT_TRUE(log().contains(QStringLiteral("frmReport_CreateKWGroupExcel error: ")));
}

// For each spreadsheet kind, the generic BuildReport dispatch yields a file whose base name plus
// the format extension equals ReportFileName for the same choices.
TEST_F(ExcelReportTest, TheReportWindowFindsTheSpreadsheetBuilders) {
    for (ReportKind kind : {ReportKind::URL, ReportKind::Keyword, ReportKind::Engine, ReportKind::KWGrpDTCmp,
                            ReportKind::EngGrpDTCmp}) {
        ReportContext context = MakeReportContext(project, vista, kNewer, kOlder, true);
        const ReportOutcome outcome = BuildReport(kind, ReportFormat::Excel, context);
        EXPECT_TRUE(outcome.ok) << ReportKindTag(kind).toStdString();
        EXPECT_TRUE(outcome.file.endsWith(QStringLiteral(".xlsx")));
        EXPECT_EQ(QFileInfo(outcome.file).fileName().section(QLatin1Char('.'), 0, 0) +
                      FormatExtension(ReportFormat::Excel),
                  ReportFileName(ReportChoices{kind, ReportFormat::Excel, kNewer, kOlder}));
    }
}

// After the Keyword item and the spreadsheet button are clicked, the window's web view should
// point at the file it built.
TEST_F(ExcelReportTest, TheReportWindowShowsTheWorkbookItBuilt) {
    frmReport window;
    window.setProject(project);
    window.setVista(vista);
    window.show();
    window.Prepare();
    WebView* browser = window.findChild<WebView*>(QStringLiteral("wbsReport"));
    ASSERT_NE(browser, nullptr);
    // Pumps events until the view reports Complete or two seconds pass; the do-while runs at least
    // once, so queued events are handled even when the view is already Complete.
    const auto settle = [browser] {
        QElapsedTimer clock;
        clock.start();
        do
            QCoreApplication::processEvents();
        while (browser->readyState() != WebView::Complete && clock.elapsed() < 2000);
    };
    settle();
    window.findChild<QToolButton*>(QStringLiteral("ctListBarItem2"))->click(); // Keyword
    settle();
    window.findChild<QToolButton*>(QStringLiteral("ToolBarButton2"))->click(); // spreadsheet
    settle();
    EXPECT_EQ(browser->LocationPath(), reportFolder() + QStringLiteral("KWGrp45665.xlsx"));
    EXPECT_TRUE(QFileInfo::exists(reportFolder() + QStringLiteral("KWGrp45665.xlsx")));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("KWGrp45665.xlsx")));
}

} // namespace
