/*
 * Gives report code a spreadsheet-style API over an in-memory XlsxWorkbook: sheets by name, cell
 * values, formulas, styles, borders, ranges, pictures and saving to a file. CreateNewWorkBook must
 * come first. Until then, and again after ExcelClose, every call that reaches workbook() fails.
 * Most editing calls run inside quietly, so a bad sheet name, range or value leaves the workbook
 * unchanged and returns normally. The autofit, shrink, hyperlink, font-colour and picture calls
 * throw to their caller instead, and Enterxlfont shows errors in a message box. EnterHyperlink and
 * SetFondColor write to the sheet chosen with SetActiveSheet.
 */
#include "reports/clsVornicExcel.h"

#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <cmath>

namespace {

// The spreadsheet's default colour palette, index 1 to 56, as 0xRRGGBB.
constexpr std::array<uint32_t, 56> kPalette{
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Packs the three channels as 0xRRGGBB: 255, 128, 0 gives 0xFF8000. Any channel outside 0..255 is
// rejected with an error.
uint32_t rgbOf(int red, int green, int blue) {
    if (red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 || blue > 255)
        throw vb::VbError(5);
    return static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);
}

// A colour value with red in the low byte.
uint32_t rgbOfColorRef(long color) {
    if (color < 0 || color > 0xFFFFFF)
        throw vb::VbError(5);
    // The input has red in the low byte. 0x0000FF is pure red, packed as 0xFF0000.
    return rgbOf(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// xlCenter, xlJustify and xlDistributed are shared by both alignment maps. Any other constant
// throws, which the quiet callers turn into no change.
XlsxWorkbook::HAlign hAlignOf(long alignment) {
    switch (alignment) {
    case clsVornicExcel::xlGeneral:
        return XlsxWorkbook::HAlign::General;
    case clsVornicExcel::xlLeft:
        return XlsxWorkbook::HAlign::Left;
    case clsVornicExcel::xlCenter:
        return XlsxWorkbook::HAlign::Center;
    case clsVornicExcel::xlRight:
        return XlsxWorkbook::HAlign::Right;
    case clsVornicExcel::xlFill:
        return XlsxWorkbook::HAlign::Fill;
    case clsVornicExcel::xlJustify:
        return XlsxWorkbook::HAlign::Justify;
    case clsVornicExcel::xlCenterAcrossSelection:
        return XlsxWorkbook::HAlign::CenterAcross;
    case clsVornicExcel::xlDistributed:
        return XlsxWorkbook::HAlign::Distributed;
    default:
        throw vb::VbError(5);
    }
}

XlsxWorkbook::VAlign vAlignOf(long alignment) {
    switch (alignment) {
    case clsVornicExcel::xlTop:
        return XlsxWorkbook::VAlign::Top;
    case clsVornicExcel::xlCenter:
        return XlsxWorkbook::VAlign::Center;
    case clsVornicExcel::xlBottom:
        return XlsxWorkbook::VAlign::Bottom;
    case clsVornicExcel::xlJustify:
        return XlsxWorkbook::VAlign::Justify;
    case clsVornicExcel::xlDistributed:
        return XlsxWorkbook::VAlign::Distributed;
    default:
        throw vb::VbError(5);
    }
}

// Each line constant maps to one border style byte, and an unknown constant throws.
uint8_t lineStyleOf(int lineStyle) {
    switch (lineStyle) {
    case clsVornicExcel::xlContinuous:
        return XlsxWorkbook::BorderThin;
    case clsVornicExcel::xlDash:
        return XlsxWorkbook::BorderDashed;
    case clsVornicExcel::xlDashDot:
        return XlsxWorkbook::BorderDashDot;
    case clsVornicExcel::xlDashDotDot:
        return XlsxWorkbook::BorderDashDotDot;
    case clsVornicExcel::xlDot:
        return XlsxWorkbook::BorderDotted;
    case clsVornicExcel::xlDouble:
        return XlsxWorkbook::BorderDouble;
    case clsVornicExcel::xlSlantDashDot:
        return XlsxWorkbook::BorderSlantDashDot;
    case clsVornicExcel::xlLineStyleNone:
        return XlsxWorkbook::BorderNone;
    default:
        throw vb::VbError(5);
    }
}

std::optional<int> borderEdge(std::optional<int> index) {
    // An absent index passes through unchecked. A given index must lie between xlDiagonalDown and
    // xlInsideHorizontal.
    if (index && (*index < clsVornicExcel::xlDiagonalDown || *index > clsVornicExcel::xlInsideHorizontal))
        throw vb::VbError(5);
    return index;
}

void checkCell(long row, int column) {
    // The bounds check comes before the callers narrow row to int, so the cast is always in range.
    if (row < 1 || row > XlsxWorkbook::kMaxRows || column < 1 || column > XlsxWorkbook::kMaxColumns)
        throw vb::VbError(5);
}

} // namespace

XlsxWorkbook& clsVornicExcel::workbook() const {
    // Null before CreateNewWorkBook and after ExcelClose.
    if (!m_workbook)
        throw vb::VbError(91);
    return *m_workbook;
}

XlsxWorkbook::Sheet& clsVornicExcel::sheet(const QString& sheetName) const {
    // A missing sheet throws rather than returning null, so callers can use the reference
    // directly.
    XlsxWorkbook::Sheet* found = workbook().FindSheet(sheetName);
    if (!found)
        throw vb::VbError(9);
    return *found;
}

XlsxWorkbook::Sheet& clsVornicExcel::currentSheet() const {
    // The current sheet is empty after CreateNewWorkBook until SetActiveSheet succeeds.
    if (m_currentSheet.isEmpty())
        throw vb::VbError(91);
    return sheet(m_currentSheet);
}

XlsxWorkbook::Range clsVornicExcel::range(const QString& text) {
    const auto parsed = XlsxWorkbook::ParseRange(text);
    if (!parsed)
        throw vb::VbError(5);
    return *parsed;
}

// Only std::exception is caught. Whatever the operation changed before throwing stays changed.
template <typename Operation> void clsVornicExcel::quietly(Operation operation) {
    try {
        operation();
    } catch (const std::exception&) {
        // these operations end quietly; the caller's next steps still run
    }
}

QString clsVornicExcel::ActiveSheet() const {
    return m_currentSheet;
}

void clsVornicExcel::SetActiveSheet(const QString& sheetName) {
    // Stores the name as the workbook holds it. A missing sheet throws and leaves the current
    // sheet unchanged.
    m_currentSheet = sheet(sheetName).name;
}

bool clsVornicExcel::CreateNewWorkBook(const QString& fileName) {
    // QFileInfo::exists follows links, so a link whose target is gone is caught by isSymLink and
    // removed too.
    if (QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink()) {
        // If the old file cannot be removed, the method returns false and keeps any earlier
        // workbook, file name and current sheet.
        if (!QFile::remove(fileName)) {
            modCommon::WriteLog(QStringLiteral("CreateNewWorkBook_Error: ") + vb::VbError(75).description());
            return false;
        }
        ui().Yield();
    }
    // The new workbook replaces the previous one without saving it, and the current sheet is
    // cleared.
    m_workbook = std::make_unique<XlsxWorkbook>();
    m_fileName = fileName;
    m_currentSheet.clear();
    return true;
}

QStringList clsVornicExcel::GetWorkSheets() const {
    return workbook().SheetNames();
}

void clsVornicExcel::Enterxldata(const QString& sheetName, long row, int column, const QString& value) {
    quietly([&] {
        checkCell(row, column);
        workbook().SetValue(sheet(sheetName), static_cast<int>(row), column, value);
    });
}

void clsVornicExcel::EnterHyperlink(long row, int column, const QString& address, const QString& text) {
    checkCell(row, column);
    // Unlike the other cell writers, this one throws on a bad cell or a missing current sheet. The
    // same text is passed for both text arguments.
    workbook().SetHyperlink(currentSheet(), static_cast<int>(row), column, address, text, text);
}

void clsVornicExcel::EnterxlFormula(const QString& sheetName, long row, int column, const QString& formula) {
    quietly([&] {
        checkCell(row, column);
        workbook().SetFormula(sheet(sheetName), static_cast<int>(row), column, formula);
    });
}

void clsVornicExcel::Enterxlmerge(const QString& sheetName, const QString& rangeText) {
    quietly([&] { workbook().Merge(sheet(sheetName), range(rangeText)); });
}

void clsVornicExcel::Enterxlautofit(const QString& sheetName, const QString& columns) {
    // Only the column bounds of the range are used, so "A:C" fits columns A to C. Errors are not
    // swallowed here.
    const XlsxWorkbook::Range area = range(columns);
    workbook().AutofitColumns(sheet(sheetName), area.firstColumn, area.lastColumn);
}

void clsVornicExcel::AutoFitAllColumns(const QString& sheetName, long columnCount) {
    // For a column count of 3 the range is "A:" plus getColumn(3), covering every column from the
    // first.
    Enterxlautofit(sheetName, QStringLiteral("A:") + getColumn(columnCount));
}

void clsVornicExcel::Enterxlshrinktofit(const QString& sheetName, const QString& rangeText) {
    workbook().ChangeStyle(sheet(sheetName), range(rangeText),
                           [](XlsxWorkbook::CellStyle& style) { style.shrinkToFit = true; });
}

void clsVornicExcel::Enterxlpagebreak(const QString& sheetName, const QString& rangeText) {
    // Only the first row of the range is used for the break.
    quietly([&] { workbook().AddPageBreak(sheet(sheetName), range(rangeText).firstRow); });
}

void clsVornicExcel::EnterxlHeight(const QString& sheetName, const QString& row, double height) {
    quietly([&] {
        // The row arrives as text and goes through Val and CLng, so "12" gives row 12. A row text
        // whose value is below 1 is rejected, and so is a height outside 0..409.
        const long number = vb::CLng(vb::Val(row));
        if (number < 1 || number > XlsxWorkbook::kMaxRows || height < 0 || height > 409)
            throw vb::VbError(5);
        workbook().SetRowHeight(sheet(sheetName), static_cast<int>(number), height);
    });
}

void clsVornicExcel::EnterxlWidth(const QString& sheetName, const QString& column, double width) {
    quietly([&] {
        // The column is a number in text form, as for row heights. A width outside 0..255 is
        // rejected.
        const long number = vb::CLng(vb::Val(column));
        if (number < 1 || number > XlsxWorkbook::kMaxColumns || width < 0 || width > 255)
            throw vb::VbError(5);
        workbook().SetColumnWidth(sheet(sheetName), static_cast<int>(number), width);
    });
}

void clsVornicExcel::EnterxlHAlignment(const QString& sheetName, const QString& rangeText, long alignment) {
    quietly([&] {
        const XlsxWorkbook::HAlign align = hAlignOf(alignment);
        workbook().ChangeStyle(sheet(sheetName), range(rangeText),
                               [align](XlsxWorkbook::CellStyle& style) { style.hAlign = align; });
    });
}

void clsVornicExcel::EnterxlVAlignment(const QString& sheetName, const QString& rangeText, long alignment) {
    quietly([&] {
        const XlsxWorkbook::VAlign align = vAlignOf(alignment);
        workbook().ChangeStyle(sheet(sheetName), range(rangeText),
                               [align](XlsxWorkbook::CellStyle& style) { style.vAlign = align; });
    });
}

void clsVornicExcel::Enterxlborder(const QString& sheetName, const QString& rangeText,
                                   std::optional<int> borderIndex, int lineStyle) {
    quietly([&] {
        const uint8_t line = lineStyleOf(lineStyle);
        workbook().ChangeBorder(sheet(sheetName), range(rangeText), borderEdge(borderIndex),
                                [line](XlsxWorkbook::Border& border) { border.style = line; });
    });
}

void clsVornicExcel::Enterxlbordercolor(const QString& sheetName, const QString& rangeText,
                                        std::optional<int> borderIndex, int red, int green, int blue) {
    quietly([&] {
        // The colour is checked before the workbook is touched, so a bad channel changes no
        // border.
        const uint32_t color = rgbOf(red, green, blue);
        workbook().ChangeBorder(sheet(sheetName), range(rangeText), borderEdge(borderIndex),
                                [color](XlsxWorkbook::Border& border) {
                                    border.color = color;
                                    if (border.style == XlsxWorkbook::BorderNone)
                                        border.style = XlsxWorkbook::BorderThin; // a coloured border shows
                                });
    });
}

// Unlike the other colour setters, this one takes a 1-based palette index, applies it to the font
// colour of the current sheet, and throws on errors.
void clsVornicExcel::SetFondColor(const QString& rangeText, int colorIndex) {
    if (colorIndex < 1 || colorIndex > static_cast<int>(kPalette.size()))
        throw vb::VbError(5);
    const uint32_t color = kPalette[colorIndex - 1];
    workbook().ChangeStyle(currentSheet(), range(rangeText),
                           [color](XlsxWorkbook::CellStyle& style) { style.fontColor = color; });
}

void clsVornicExcel::Enterxlinteriorcolor(const QString& sheetName, const QString& rangeText, int red,
                                          int green, int blue) {
    quietly([&] {
        const uint32_t color = rgbOf(red, green, blue);
        workbook().ChangeStyle(sheet(sheetName), range(rangeText),
                               [color](XlsxWorkbook::CellStyle& style) { style.fill = color; });
    });
}

void clsVornicExcel::Enterxlfont(const QString& sheetName, const QString& rangeText,
                                 std::optional<QString> name, std::optional<double> size,
                                 std::optional<bool> italic, std::optional<bool> bold,
                                 std::optional<long> color, std::optional<bool> underline) {
    try {
        // The size and colour are checked before ChangeStyle, so a bad value leaves every
        // attribute unchanged. Attributes left unset keep their present values.
        if (size && (*size < 1 || *size > 409))
            throw vb::VbError(5);
        const std::optional<uint32_t> rgb =
            color ? std::optional<uint32_t>(rgbOfColorRef(*color)) : std::nullopt;
        workbook().ChangeStyle(sheet(sheetName), range(rangeText), [&](XlsxWorkbook::CellStyle& style) {
            if (name)
                style.fontName = *name;
            if (size)
                style.fontSize = *size;
            if (italic)
                style.italic = *italic;
            if (bold)
                style.bold = *bold;
            if (rgb)
                style.fontColor = *rgb;
            if (underline)
                style.underline = *underline;
        });
    } catch (const std::exception& e) {
        // Errors here are shown to the user in a message box instead of being swallowed or thrown.
        ui().MsgBox(vb::describe(e), UiServices::vbOKOnly, modGlobals::AppTitle());
    }
}

void clsVornicExcel::Enterxlclear(const QString& sheetName, const QString& rangeText) {
    quietly([&] { workbook().ClearContents(sheet(sheetName), range(rangeText)); });
}

void clsVornicExcel::Enterxldelete(const QString& sheetName, const QString& rangeText) {
    quietly([&] {
        XlsxWorkbook::Range area = range(rangeText);
        XlsxWorkbook::Sheet& target = sheet(sheetName);
        // Whole rows shift up and whole columns do not. Otherwise the range shifts up when it is
        // at least as wide as tall: B2:D3 (3 by 2) shifts up, while B2:B5 (1 by 4) does not.
        const bool shiftUp = area.wholeRows || (!area.wholeColumns && area.columns() >= area.rows());
        workbook().DeleteRange(target, area, shiftUp);
    });
}

void clsVornicExcel::Enterxlcopy(const QString& sheetName, const QString& sourceRange,
                                 const QString& targetRange) {
    quietly([&] {
        const XlsxWorkbook::Range source = range(sourceRange);
        const XlsxWorkbook::Range target = range(targetRange);
        // Only the top-left cell of the target range is used. The copy keeps the source's size.
        workbook().CopyRange(sheet(sheetName), source, target.firstRow, target.firstColumn);
    });
}

bool clsVornicExcel::Saveasxl(const QString& fileName) {
    // An empty name saves to the file given to CreateNewWorkBook. With neither name set, the call
    // throws.
    const QString path = fileName.isEmpty() ? m_fileName : fileName;
    if (path.isEmpty())
        throw vb::VbError(75);
    QString error;
    // A failed save is logged and returns false, and the remembered file name stays the same.
    if (!workbook().Save(path, &error)) {
        modCommon::WriteLog(QStringLiteral("Saveasxl_Error: ") + error + QStringLiteral(" - ") + path);
        return false;
    }
    // After a successful save, later calls with an empty name go to this path.
    m_fileName = path;
    return true;
}

void clsVornicExcel::putpicture(const QString& sheetName, const QString& fileName, double left, double top,
                                double width, double height) {
    // Checks run in order: sheet, then file, then sizes. The first failure throws.
    XlsxWorkbook::Sheet& target = sheet(sheetName);
    if (!QFileInfo(fileName).isFile())
        throw vb::VbError(53);
    if (width < 0 || height < 0 || !workbook().AddPicture(target, fileName, left, top, width, height))
        throw vb::VbError(5);
}

QString clsVornicExcel::getColumn(long columnNumber) {
    // A column number outside 1..kMaxColumns gives an empty string rather than an error.
    return columnNumber < 1 || columnNumber > XlsxWorkbook::kMaxColumns
               ? QString()
               : XlsxWorkbook::ColumnName(static_cast<int>(columnNumber));
}

void clsVornicExcel::RenameFirstSheet(const QString& newName) {
    quietly([&] {
        XlsxWorkbook& book = workbook();
        const QString old = book.SheetAt(0).name;
        // The current sheet follows the rename only when it was the first sheet and a current
        // sheet is set.
        if (book.RenameSheet(book.SheetAt(0), newName) &&
            old.compare(m_currentSheet, Qt::CaseInsensitive) == 0 && !m_currentSheet.isEmpty())
            m_currentSheet = newName;
    });
}

void clsVornicExcel::ReNameSheet(const QString& oldName, const QString& newName) {
    quietly([&] {
        XlsxWorkbook::Sheet& target = sheet(oldName);
        // The match is taken before renaming, because the sheet's name changes afterwards.
        const bool current = target.name.compare(m_currentSheet, Qt::CaseInsensitive) == 0;
        if (workbook().RenameSheet(target, newName) && current)
            m_currentSheet = newName;
    });
}

bool clsVornicExcel::IsWorksheetExist(const QString& sheetName) const {
    // Never throws: with no workbook the answer is false.
    return m_workbook && m_workbook->FindSheet(sheetName) != nullptr;
}

void clsVornicExcel::ExcelClose() {
    m_workbook.reset();
    m_currentSheet.clear();
    // Besides dropping the unsaved workbook, this clears the UI busy state.
    ui().SetBusy(false);
}
