/*
 * Tests XlsxWorkbook, which holds sheets of cells, styles and merges in memory and saves them as a
 * zip. A1 references go through ParseRange into Range values that the editing calls (Merge,
 * DeleteRange, ChangeStyle, CopyRange, ClearContents) take, and typed writes decide between number
 * and text cells. Save is checked from outside by reading the zip with python3's zipfile, and also
 * for leaving no file behind when it fails.
 */
#include "platform/documents/XlsxWorkbook.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using Range = XlsxWorkbook::Range;

// A parse failure is recorded by EXPECT_TRUE and an empty Range returned, so the test goes on to
// report its later checks instead of stopping.
Range range(const char* text) {
    const auto parsed = XlsxWorkbook::ParseRange(QString::fromUtf8(text));
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(Range{});
}

// Column names are letters with no zero digit: 26 is Z, 27 AA, 702 (26·26+26) ZZ and 703 AAA;
// 16385 and 0 give an empty name. A Range lists firstRow, firstColumn, lastRow, lastColumn, and
// ParseRange orders the corners, so "D4:$B$2" becomes rows 2 to 4 and columns 2 to 4 with the
// dollar signs dropped.
TEST(XlsxWorkbookTest, ColumnNamesAndRangesReadAsA1References) {
    const std::vector<std::pair<int, const char*>> names{
        {1, "A"},    {26, "Z"},    {27, "AA"},     {52, "AZ"},  {53, "BA"},
        {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}, {16385, ""}, {0, ""}};
    for (const auto& [column, name] : names)
        EXPECT_EQ(XlsxWorkbook::ColumnName(column), QString::fromUtf8(name)) << column;

    const Range block = range("D4:$B$2");
    EXPECT_EQ(block.firstRow, 2);
    EXPECT_EQ(block.firstColumn, 2);
    EXPECT_EQ(block.lastRow, 4);
    EXPECT_EQ(block.lastColumn, 4);
    // A bare column span covers every row, so lastRow is kMaxRows; a bare row span sets wholeRows
    // instead.
    const Range columns = range("A:XFD");
    EXPECT_TRUE(columns.wholeColumns);
    EXPECT_EQ(columns.lastColumn, 16384);
    EXPECT_EQ(columns.lastRow, XlsxWorkbook::kMaxRows);
    const Range rows = range("3:5");
    EXPECT_TRUE(rows.wholeRows);
    EXPECT_EQ(rows.firstRow, 3);
    EXPECT_EQ(rows.lastRow, 5);
    // Spaces around the reference and the colon and lower-case letters are accepted, but a space
    // inside "A 1" is not. Row 1048576 equals kMaxRows, while 1048577, a cell joined to a row
    // ("A1:3") and three parts all fail.
    EXPECT_EQ(range(" $c$3 : a1 "), (Range{1, 1, 3, 3}));
    EXPECT_EQ(range("A1048576"), (Range{XlsxWorkbook::kMaxRows, 1, XlsxWorkbook::kMaxRows, 1}));
    for (const char* bad : {"", "A", "A:", "A0", "XFE1", "A1:B2:C3", "1A", "A1048577", "A1:3", "$$A1",
                            "ABCD1", "A1$", "A-1", "A 1", "$", "A12345678"})
        EXPECT_FALSE(XlsxWorkbook::ParseRange(QString::fromUtf8(bad))) << bad;
}

// Only plain numerals become Number cells: no "+", no leading zeros ("007", "-05"), no exponent,
// no bare point on either side, no spaces, and at most 15 digits in all with the leading 0
// counted, so "0.12345678901234" passes while "0.123456789012345" stays text. One trailing line
// feed is allowed but not two, and "=1+1" stays text here, not a formula.
TEST(XlsxWorkbookTest, TypedValuesKeepTextAndTakePlainNumerals) {
    XlsxWorkbook book;
    auto& sheet = book.SheetAt(0);
    const std::vector<std::pair<const char*, bool>> cases{{"12", true},
                                                          {"-23", true},
                                                          {"0", true},
                                                          {"0.5", true},
                                                          {"=1+1", false},
                                                          {"3;7", false},
                                                          {"007", false},
                                                          {"1e5", false},
                                                          {"+3", false},
                                                          {"", false},
                                                          {" 4", false},
                                                          {"1234567890123456", false},
                                                          {"123456789012345", true},
                                                          {"-0", true},
                                                          {"1.50", true},
                                                          {"0.12345678901234", true},
                                                          {"0.123456789012345", false},
                                                          {"1.", false},
                                                          {".5", false},
                                                          {"-", false},
                                                          {"-05", false},
                                                          {"4 ", false},
                                                          {"12\n", true},
                                                          {"12\n\n", false},
                                                          {"Wednesday, January 8, 2025", false}};
    int row = 1;
    for (const auto& [text, number] : cases) {
        // Each case gets its own row, so no later write overwrites an earlier cell; texts that are
        // not numbers must be kept exactly as given.
        book.SetValue(sheet, row, 1, QString::fromUtf8(text));
        const auto* cell = sheet.cell(row, 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->kind == XlsxWorkbook::Cell::Kind::Number, number) << text;
        if (!number)
            EXPECT_EQ(cell->text, QString::fromUtf8(text));
        ++row;
    }
    // Row 2 holds the "-23" case, checking the stored value and not only the kind.
    EXPECT_EQ(sheet.cell(2, 1)->number, -23);
}

// Overlapping merges join into their bounding block: A1:B1 and B1:C2 give A1:C2.
TEST(XlsxWorkbookTest, MergesJoinOverlapsAndDeleteMovesCellsIn) {
    XlsxWorkbook book;
    auto& sheet = book.SheetAt(0);
    book.Merge(sheet, range("A1:B1"));
    book.Merge(sheet, range("B1:C2"));
    ASSERT_EQ(sheet.merges.size(), 1u);
    EXPECT_EQ(sheet.merges[0], (Range{1, 1, 2, 3}));
    book.Merge(sheet, range("E5")); // one cell is no merge
    EXPECT_EQ(sheet.merges.size(), 1u);

    // Deleting A3:B4 with true moves the cells of columns A and B below it up two rows, so A5
    // lands in A3 and the merge A6:B6 becomes A4:B4, while D5 lies outside those columns.
    book.SetText(sheet, 5, 1, QStringLiteral("below"));
    book.SetText(sheet, 5, 4, QStringLiteral("beside"));
    book.Merge(sheet, range("A6:B6"));
    book.DeleteRange(sheet, range("A3:B4"), true);
    EXPECT_EQ(sheet.cell(3, 1)->text, QStringLiteral("below"));
    EXPECT_EQ(sheet.cell(5, 4)->text, QStringLiteral("beside")); // outside the columns: stays
    EXPECT_EQ(sheet.merges.back(), (Range{4, 1, 4, 2}));

    // With false the span A1:A9 touches both merges, A1:C2 and A4:B4, and neither survives.
    book.DeleteRange(sheet, range("A1:A9"), false); // the merge touching it is undone
    EXPECT_TRUE(sheet.merges.empty());
}

TEST(XlsxWorkbookTest, StylesClearCopyAndBorders) {
    XlsxWorkbook book;
    auto& sheet = book.SheetAt(0);
    book.SetText(sheet, 1, 1, QStringLiteral("x"));
    // ChangeStyle runs its callback on each cell's own style, so bolding A1 afterwards keeps the
    // fill set on A1:B1 while B1 stays not bold.
    book.ChangeStyle(sheet, range("A1:B1"), [](XlsxWorkbook::CellStyle& s) { s.fill = 0x61C4F3; });
    book.ChangeStyle(sheet, range("A1"), [](XlsxWorkbook::CellStyle& s) { s.bold = true; });
    EXPECT_EQ(book.StyleAt(sheet, 1, 1).fill, 0x61C4F3u);
    EXPECT_TRUE(book.StyleAt(sheet, 1, 1).bold);
    EXPECT_FALSE(book.StyleAt(sheet, 1, 2).bold);

    // CopyRange puts A1:B1 at row 3, column 2, so A1's text and bold go to B3 and B1's fill goes
    // to C3.
    book.CopyRange(sheet, range("A1:B1"), 3, 2);
    EXPECT_EQ(sheet.cell(3, 2)->text, QStringLiteral("x"));
    EXPECT_TRUE(book.StyleAt(sheet, 3, 2).bold);
    EXPECT_EQ(book.StyleAt(sheet, 3, 3).fill, 0x61C4F3u);

    book.ClearContents(sheet, range("A1:C3"));
    EXPECT_EQ(sheet.cell(1, 1)->kind, XlsxWorkbook::Cell::Kind::Blank);
    EXPECT_TRUE(book.StyleAt(sheet, 1, 1).bold); // formats stay

    // As the checks show, with 8 the top of B5 gets the thin style while B6's top and B5's left
    // stay none, and with 11 the left edge of C6 gets the double style.
    book.ChangeBorder(sheet, range("B5:C6"), 8,
                      [](XlsxWorkbook::Border& b) { b.style = XlsxWorkbook::BorderThin; });
    book.ChangeBorder(sheet, range("B5:C6"), 11,
                      [](XlsxWorkbook::Border& b) { b.style = XlsxWorkbook::BorderDouble; });
    EXPECT_EQ(book.StyleAt(sheet, 5, 2).top.style, XlsxWorkbook::BorderThin);
    EXPECT_EQ(book.StyleAt(sheet, 6, 2).top.style, XlsxWorkbook::BorderNone);
    EXPECT_EQ(book.StyleAt(sheet, 5, 2).left.style, XlsxWorkbook::BorderNone);
    EXPECT_EQ(book.StyleAt(sheet, 6, 3).left.style, XlsxWorkbook::BorderDouble);
}

// AutofitColumns sets a width of display length plus one: "Project Name:" has 13 characters, so
// column 1 gets 14, and 1234 has 4, so column 2 gets 5. The 60-character title is skipped because
// it lies in a merge.
TEST(XlsxWorkbookTest, ColumnFitMeasuresTextsOutsideMerges) {
    XlsxWorkbook book;
    auto& sheet = book.SheetAt(0);
    book.SetText(sheet, 1, 1, QString(60, QLatin1Char('t'))); // merged title: not measured
    book.Merge(sheet, range("A1:C1"));
    book.SetText(sheet, 2, 1, QStringLiteral("Project Name:"));
    book.SetNumber(sheet, 2, 2, 1234);
    book.AutofitColumns(sheet, 1, 3);
    EXPECT_DOUBLE_EQ(book.ColumnWidth(sheet, 1), 14);
    EXPECT_DOUBLE_EQ(book.ColumnWidth(sheet, 2), 5);
    // Numbers measure as they are written.
    const std::vector<std::pair<double, const char*>> numbers{
        {-1234567, "-1234567"}, {0, "0"},       {-0.0, "0"},      {999999999999999, "999999999999999"},
        {1e15, "1e+15"},        {0.25, "0.25"}, {1e100, "1e+100"}};
    // Numbers print in full up to 15 digits and switch to exponent form from 1e15, negative zero
    // prints as "0", and DisplayLength must agree with DisplayText's size.
    for (const auto& [number, text] : numbers) {
        XlsxWorkbook::Cell cell;
        cell.kind = XlsxWorkbook::Cell::Kind::Number;
        cell.number = number;
        EXPECT_EQ(XlsxWorkbook::DisplayText(cell), QString::fromUtf8(text));
        EXPECT_EQ(XlsxWorkbook::DisplayLength(cell), QString::fromUtf8(text).size()) << text;
    }
    EXPECT_DOUBLE_EQ(book.ColumnWidth(sheet, 3), 0); // nothing to measure: the default width
    book.SetColumnWidth(sheet, 1, 30);
    EXPECT_DOUBLE_EQ(book.ColumnWidth(sheet, 1), 30);
}

// Sheet names must be unique without regard to case, and names that are empty, contain '/',
// brackets or ':', start with an apostrophe or run to 34 characters are refused. A new book
// already has one sheet, which RenameSheet turns into "Data", and SheetNames lists it before the
// added sheet.
TEST(XlsxWorkbookTest, SheetNamesFollowTheSpreadsheetRules) {
    XlsxWorkbook book;
    EXPECT_TRUE(book.AddSheet(QStringLiteral("Report Group by Keyword")));
    EXPECT_FALSE(book.AddSheet(QStringLiteral("report group BY keyword")));
    for (const char* bad : {"", "a/b", "a[1]", "x:y", "'quoted", "0123456789012345678901234567890123"})
        EXPECT_FALSE(book.AddSheet(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(book.RenameSheet(book.SheetAt(0), QStringLiteral("REPORT GROUP BY KEYWORD")));
    EXPECT_TRUE(book.RenameSheet(book.SheetAt(0), QStringLiteral("Data")));
    EXPECT_EQ(book.SheetNames(),
              (QStringList{QStringLiteral("Data"), QStringLiteral("Report Group by Keyword")}));
}

class XlsxSaveTest : public TempTreeTest {};

TEST_F(XlsxSaveTest, SavedFileIsAZipWithTheSheetXml) {
    XlsxWorkbook book;
    auto& sheet = book.SheetAt(0);
    book.RenameSheet(sheet, QStringLiteral("Report"));
    book.SetText(sheet, 1, 1, QStringLiteral("=1+1"));
    book.SetNumber(sheet, 2, 2, 42);
    book.SetFormula(sheet, 3, 1, QStringLiteral("=B2*2"));
    book.SetHyperlink(sheet, 4, 1, QStringLiteral("http://www.acme.com/"), QStringLiteral("Acme"),
                      QStringLiteral("Acme"));
    book.Merge(sheet, range("A5:C5"));
    book.AddPageBreak(sheet, 10);
    book.SetRowHeight(sheet, 2, 30);
    const QString path = tree.workingFolder() + QStringLiteral("/book.xlsx");
    QDir().mkpath(tree.workingFolder());
    ASSERT_TRUE(book.Save(path));
    // QDir::Hidden is included so a leftover hidden temporary would show too; only book.xlsx may
    // remain, and it must be readable by others.
    EXPECT_EQ(QDir(tree.workingFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"book.xlsx"});
    EXPECT_TRUE(QFile::permissions(path) & QFile::ReadOther);

    // python3 has to be on the path; its zipfile module prints the workbook, first sheet and
    // shared strings parts, so the checks below search one joined text.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "print(z.read('xl/workbook.xml').decode())\n"
                                 "print(z.read('xl/worksheets/sheet1.xml').decode())\n"
                                 "print(z.read('xl/sharedStrings.xml').decode())\n"),
                  path});
    // waitForFinished gives up after 30000 ms, and the ASSERT stops the test before reading output
    // of a process that never ended.
    ASSERT_TRUE(python.waitForFinished(30000));
    const QString xml = QString::fromUtf8(python.readAllStandardOutput());
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("name=\"Report\"")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<mergeCell ref=\"A5:C5\"/>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<f>B2*2</f>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<v>42</v>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<t>=1+1</t>"))); // a shared string, no formula
    EXPECT_FALSE(xml.contains(QStringLiteral("<f>1+1</f>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<hyperlink ref=\"A4\"")));
    // The break requested after row 10 appears in the XML with id 9.
    EXPECT_TRUE(xml.contains(QStringLiteral("<brk id=\"9\"")));
}

// The target's parent is a plain file, so Save must return false with a non-empty message, and the
// folder must still hold only that file with nothing half written beside it.
TEST_F(XlsxSaveTest, AFailedSaveLeavesNoFile) {
    XlsxWorkbook book;
    book.SetText(book.SheetAt(0), 1, 1, QStringLiteral("x"));
    QDir().mkpath(tree.workingFolder());
    const QString notAFolder = tree.workingFolder() + QStringLiteral("/plain");
    tree.writeFile(notAFolder, "x");
    QString error;
    EXPECT_FALSE(book.Save(notAFolder + QStringLiteral("/book.xlsx"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QDir(tree.workingFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"plain"});
}

} // namespace
