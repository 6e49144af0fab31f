#pragma once

#include "platform/documents/XlsxWorkbook.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// One spreadsheet workbook behind small operations that name sheets by their text and ranges by
// A1-style text, so that the report builders never handle the workbook themselves. The workbook
// lives in memory (XlsxWorkbook) and is written by Saveasxl.
//
// Operations that end quietly on a bad sheet, range or value: Enterxldata, EnterxlFormula,
// Enterxlmerge, Enterxlpagebreak, EnterxlHeight, EnterxlWidth, EnterxlHAlignment,
// EnterxlVAlignment, Enterxlborder, Enterxlbordercolor, Enterxlinteriorcolor, Enterxlclear,
// Enterxldelete, Enterxlcopy, RenameFirstSheet, ReNameSheet, IsWorksheetExist. The others throw
// vb::VbError (9 no such sheet, 5 a bad range or value, 91 no workbook).
//
// What needs a spreadsheet program running is not offered: printing and print preview, showing the
// program, pasting from the clipboard, drawing shapes (filled rectangles, text boxes) and opening
// an existing workbook.
class clsVornicExcel {
public:
    // The spreadsheet constants the callers pass.
    static constexpr long xlCenter = -4108;
    static constexpr long xlLeft = -4131;
    static constexpr long xlRight = -4152;
    static constexpr long xlGeneral = 1;
    static constexpr long xlFill = 5;
    static constexpr long xlJustify = -4130;
    static constexpr long xlCenterAcrossSelection = 7;
    static constexpr long xlDistributed = -4117;
    static constexpr long xlTop = -4160;
    static constexpr long xlBottom = -4107;
    static constexpr int xlDiagonalDown = 5, xlDiagonalUp = 6, xlEdgeLeft = 7, xlEdgeTop = 8,
                         xlEdgeBottom = 9, xlEdgeRight = 10, xlInsideVertical = 11, xlInsideHorizontal = 12;
    static constexpr int xlContinuous = 1, xlDash = -4115, xlDashDot = 4, xlDashDotDot = 5, xlDot = -4118,
                         xlDouble = -4119, xlLineStyleNone = -4142, xlSlantDashDot = 13;

    // The name of the current sheet ("" before SetActiveSheet).
    QString ActiveSheet() const;
    // The named sheet becomes the current one (the one SetFondColor and EnterHyperlink act on).
    void SetActiveSheet(const QString& sheetName);
    // Deletes a file at `fileName` and starts a new one-sheet workbook that Saveasxl("") writes
    // there. False (and "CreateNewWorkBook_Error: " in the log) when the old file cannot go.
    bool CreateNewWorkBook(const QString& fileName);
    QStringList GetWorkSheets() const;

    // The cell gets the value as typed: a plain numeral becomes a number, anything else (also a
    // text starting with "=") stays text.
    void Enterxldata(const QString& sheetName, long row, int column, const QString& value);
    void EnterHyperlink(long row, int column, const QString& address, const QString& text);
    void EnterxlFormula(const QString& sheetName, long row, int column, const QString& formula);
    void Enterxlmerge(const QString& sheetName, const QString& range);
    // `columns` like "A:C".
    void Enterxlautofit(const QString& sheetName, const QString& columns);
    // Columns A to getColumn(columnCount).
    void AutoFitAllColumns(const QString& sheetName, long columnCount);
    void Enterxlshrinktofit(const QString& sheetName, const QString& range);
    // A page break before the range's first row.
    void Enterxlpagebreak(const QString& sheetName, const QString& range);
    void EnterxlHeight(const QString& sheetName, const QString& row, double height);
    void EnterxlWidth(const QString& sheetName, const QString& column, double width);
    void EnterxlHAlignment(const QString& sheetName, const QString& range, long alignment);
    void EnterxlVAlignment(const QString& sheetName, const QString& range, long alignment);
    void Enterxlborder(const QString& sheetName, const QString& range, std::optional<int> borderIndex,
                       int lineStyle);
    void Enterxlbordercolor(const QString& sheetName, const QString& range, std::optional<int> borderIndex,
                            int red, int green, int blue);
    // Font colour of a range of the current sheet by palette index (3 is red).
    void SetFondColor(const QString& range, int colorIndex);
    void Enterxlinteriorcolor(const QString& sheetName, const QString& range, int red, int green, int blue);
    // Sets each given font value; `color` is an RGB value with red in the low byte. A failure is
    // shown in a message box and the caller goes on.
    void Enterxlfont(const QString& sheetName, const QString& range, std::optional<QString> name = {},
                     std::optional<double> size = {}, std::optional<bool> italic = {},
                     std::optional<bool> bold = {}, std::optional<long> color = {},
                     std::optional<bool> underline = {});
    void Enterxlclear(const QString& sheetName, const QString& range);
    // The cells go; those below (a range at least as wide as tall) or to the right move in.
    void Enterxldelete(const QString& sheetName, const QString& range);
    void Enterxlcopy(const QString& sheetName, const QString& sourceRange, const QString& targetRange);
    // Writes the workbook under `fileName`, or under the name it was created with when that is
    // empty. False when the file could not be written whole (no file is left then).
    bool Saveasxl(const QString& fileName);
    // A picture file (PNG, JPEG, GIF, BMP) placed at a position and size in points, kept in the
    // workbook.
    void putpicture(const QString& sheetName, const QString& fileName, double left, double top, double width,
                    double height);
    // 1 "A" ... 26 "Z", 27 "AA" ... 16384 "XFD"; "" outside.
    static QString getColumn(long columnNumber);
    void RenameFirstSheet(const QString& newName);
    void ReNameSheet(const QString& oldName, const QString& newName);
    bool IsWorksheetExist(const QString& sheetName) const;
    // Drops the workbook (unsaved changes are lost); the mouse pointer returns to the default.
    void ExcelClose();

    // The workbook in memory (null before CreateNewWorkBook and after ExcelClose).
    const XlsxWorkbook* Workbook() const { return m_workbook.get(); }
    QString FileName() const { return m_fileName; }

private:
    XlsxWorkbook& workbook() const;
    XlsxWorkbook::Sheet& sheet(const QString& sheetName) const;
    XlsxWorkbook::Sheet& currentSheet() const;
    static XlsxWorkbook::Range range(const QString& text);
    template <typename Operation> void quietly(Operation operation);

    std::unique_ptr<XlsxWorkbook> m_workbook;
    QString m_fileName;
    QString m_currentSheet;
};
