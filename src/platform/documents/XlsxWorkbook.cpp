/*
 * Keeps a spreadsheet in memory and writes it out as an .xlsx file through libxlsxwriter. Each
 * sheet holds cells, merges, sizes, page breaks and pictures. Cells are keyed by row and column
 * packed into one integer, so a sheet's map iterates row by row and a top-down writer appends
 * cheaply. Cells hold an index into one shared table of deduplicated styles, index 0 being the
 * default; ChangeStyle and ChangeBorder copy, edit and re-intern a style rather than editing it in
 * place. Save writes everything to a temporary file beside the target and renames it into place
 * only when writing and closing reported no error.
 */
#include "platform/documents/XlsxWorkbook.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <xlsxwriter.h>

namespace {

// Packs a 1-based row and column into one key, row in the high bits and column in the low 16 bits,
// so key order is row order and then column order within a row; row 3, column 2 gives 3 × 65536 +
// 2 = 196610. Columns must fit in 16 bits.
uint64_t cellKey(int row, int column) {
    return (static_cast<uint64_t>(row) << 16) | static_cast<uint64_t>(column);
}
// Inverse of cellKey for the row: 196610 >> 16 gives row 3.
int keyRow(uint64_t key) {
    return static_cast<int>(key >> 16);
}
// The low 16 bits: 196610 & 0xFFFF gives column 2.
int keyColumn(uint64_t key) {
    return static_cast<int>(key & 0xFFFF);
}

// libxlsxwriter reserves 0 for "no colour".
lxw_color_t lxwColor(uint32_t rgb) {
    return rgb == 0 ? LXW_COLOR_BLACK : rgb;
}

// General and any value not listed fall to LXW_ALIGN_NONE, which leaves the horizontal alignment
// unset.
uint8_t lxwHAlign(XlsxWorkbook::HAlign align) {
    switch (align) {
    case XlsxWorkbook::HAlign::Left:
        return LXW_ALIGN_LEFT;
    case XlsxWorkbook::HAlign::Center:
        return LXW_ALIGN_CENTER;
    case XlsxWorkbook::HAlign::Right:
        return LXW_ALIGN_RIGHT;
    case XlsxWorkbook::HAlign::Fill:
        return LXW_ALIGN_FILL;
    case XlsxWorkbook::HAlign::Justify:
        return LXW_ALIGN_JUSTIFY;
    case XlsxWorkbook::HAlign::CenterAcross:
        return LXW_ALIGN_CENTER_ACROSS;
    case XlsxWorkbook::HAlign::Distributed:
        return LXW_ALIGN_DISTRIBUTED;
    default:
        return LXW_ALIGN_NONE;
    }
}

// Bottom is not listed and maps to LXW_ALIGN_NONE; makeFormat never calls this for Bottom anyway.
uint8_t lxwVAlign(XlsxWorkbook::VAlign align) {
    switch (align) {
    case XlsxWorkbook::VAlign::Top:
        return LXW_ALIGN_VERTICAL_TOP;
    case XlsxWorkbook::VAlign::Center:
        return LXW_ALIGN_VERTICAL_CENTER;
    case XlsxWorkbook::VAlign::Justify:
        return LXW_ALIGN_VERTICAL_JUSTIFY;
    case XlsxWorkbook::VAlign::Distributed:
        return LXW_ALIGN_VERTICAL_DISTRIBUTED;
    default:
        return LXW_ALIGN_NONE;
    }
}

// Sets only what differs from the defaults (font size 11, general horizontal and bottom vertical
// alignment, no fill, no borders), so a default style gives an empty format. Formats belong to the
// library workbook and go with it when it is closed.
lxw_format* makeFormat(lxw_workbook* workbook, const XlsxWorkbook::CellStyle& style) {
    lxw_format* format = workbook_add_format(workbook);
    if (!style.fontName.isEmpty())
        format_set_font_name(format, style.fontName.toUtf8().constData());
    if (style.fontSize != 11)
        format_set_font_size(format, style.fontSize);
    if (style.bold)
        format_set_bold(format);
    if (style.italic)
        format_set_italic(format);
    if (style.underline)
        format_set_underline(format, LXW_UNDERLINE_SINGLE);
    if (style.fontColor)
        format_set_font_color(format, lxwColor(*style.fontColor));
    if (style.fill) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, lxwColor(*style.fill));
    }
    // format_set_align takes both horizontal and vertical values, so it is called once for each
    // axis.
    if (style.hAlign != XlsxWorkbook::HAlign::General)
        format_set_align(format, lxwHAlign(style.hAlign));
    if (style.vAlign != XlsxWorkbook::VAlign::Bottom)
        format_set_align(format, lxwVAlign(style.vAlign));
    if (style.shrinkToFit)
        format_set_shrink(format);
    // Applies one side through that side's pair of setters: the line style only when there is one,
    // the colour only when set. One lambda therefore serves all four edges and the diagonal.
    const auto border = [format](const XlsxWorkbook::Border& b, void (*setStyle)(lxw_format*, uint8_t),
                                 void (*setColor)(lxw_format*, lxw_color_t)) {
        if (b.style != XlsxWorkbook::BorderNone)
            setStyle(format, b.style);
        if (b.color)
            setColor(format, lxwColor(*b.color));
    };
    border(style.left, format_set_left, format_set_left_color);
    border(style.right, format_set_right, format_set_right_color);
    border(style.top, format_set_top, format_set_top_color);
    border(style.bottom, format_set_bottom, format_set_bottom_color);
    // The diagonal is applied only when a direction is chosen; with both flags set the cell gets a
    // cross.
    if (style.diagonalUp || style.diagonalDown) {
        format_set_diag_type(format, style.diagonalUp && style.diagonalDown ? LXW_DIAGONAL_BORDER_UP_DOWN
                                     : style.diagonalUp                     ? LXW_DIAGONAL_BORDER_UP
                                                                            : LXW_DIAGONAL_BORDER_DOWN);
        border(style.diagonal, format_set_diag_border, format_set_diag_color);
    }
    return format;
}

// A hyperlink address as libxlsxwriter takes it: web and mail addresses as they are, anything else
// as a link to a file.
QString linkAddress(const QString& address) {
    // Compiled once and case-insensitive, so an upper-case scheme also passes unchanged, while a
    // plain file name such as report.xlsx becomes external:report.xlsx.
    static const QRegularExpression scheme(QStringLiteral("^(https?|ftp|mailto|internal|external):"),
                                           QRegularExpression::CaseInsensitiveOption);
    return scheme.match(address).hasMatch() ? address : QStringLiteral("external:") + address;
}

// Cuts the text to kMaxTextLength UTF-16 units before encoding, so every string handed to the
// writer stays within the class's limit.
QByteArray limitedUtf8(const QString& text) {
    return (text.size() > XlsxWorkbook::kMaxTextLength ? text.left(XlsxWorkbook::kMaxTextLength) : text)
        .toUtf8();
}

} // namespace

// --- Sheets and ranges ---------------------------------------------------------------------------

const XlsxWorkbook::Cell* XlsxWorkbook::Sheet::cell(int row, int column) const {
    // Looks a cell up without creating it: an absent cell gives nullptr, unlike cellAt.
    const auto it = cells.find(cellKey(row, column));
    return it == cells.end() ? nullptr : &it->second;
}

int XlsxWorkbook::Sheet::usedRows() const {
    // Keys order cells row by row, so the last key holds the highest row. Merges can reach further
    // down. An empty sheet with no merges gives 0.
    int rows = cells.empty() ? 0 : keyRow(cells.rbegin()->first);
    for (const Range& merge : merges)
        rows = std::max(rows, merge.lastRow);
    return rows;
}

int XlsxWorkbook::Sheet::usedColumns() const {
    // Columns are not in key order across rows, so every cell is scanned; merges can widen the
    // result.
    int columns = 0;
    for (const auto& [key, cell] : cells)
        columns = std::max(columns, keyColumn(key));
    for (const Range& merge : merges)
        columns = std::max(columns, merge.lastColumn);
    return columns;
}

// Style 0 is the default that every new cell points at. The workbook starts with one sheet named
// Sheet1.
XlsxWorkbook::XlsxWorkbook() : m_styles(1) {
    m_sheets.push_back(Sheet{});
    m_sheets.back().name = QStringLiteral("Sheet1");
}

// Bijective base 26, where 1 is A and 26 is Z. For 28: (27 % 26) gives B, then n = 27 / 26 = 1
// gives A, so the name is AB. Out-of-range columns give an empty string.
QString XlsxWorkbook::ColumnName(int column) {
    if (column < 1 || column > kMaxColumns)
        return QString();
    QString name;
    for (int n = column; n > 0; n = (n - 1) / 26)
        name.prepend(QChar('A' + (n - 1) % 26));
    return name;
}

// Returns a normalized range. One corner is doubled, and corners may come in either order: B3:A1
// gives rows 1–3 and columns 1–2. A pair with rows only (3:5) or columns only (A:C) spans every
// column or row of the sheet. Any other shape, a third corner, or a value past the sheet limits
// gives nullopt.
std::optional<XlsxWorkbook::Range> XlsxWorkbook::ParseRange(const QString& text) {
    const QStringList corners = text.trimmed().split(QLatin1Char(':'));
    if (corners.isEmpty() || corners.size() > 2)
        return std::nullopt;
    struct Corner {
        int row = 0, column = 0;
    };
    // One corner: "$"? up to three letters, "$"? up to seven digits; letters or digits or both.
    const auto parseCorner = [](QStringView corner) -> std::optional<Corner> {
        corner = corner.trimmed();
        qsizetype at = 0;
        const auto isLetter = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
        const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
        if (at < corner.size() && corner[at] == u'$')
            ++at;
        Corner c;
        int letters = 0;
        // Letters build the column in base 26 with A = 1, so AB gives 1 × 26 + 2 = 28. The loop
        // stops after three letters; a fourth letter is left over and fails the whole-corner
        // check.
        for (; at < corner.size() && isLetter(corner[at]) && letters < 3; ++at, ++letters)
            c.column = c.column * 26 + (corner[at].toUpper().unicode() - 'A' + 1);
        if (at < corner.size() && corner[at] == u'$')
            ++at;
        int digits = 0;
        for (; at < corner.size() && isDigit(corner[at]) && digits < 7; ++at, ++digits)
            c.row = c.row * 10 + (corner[at].unicode() - '0');
        // The whole corner must be used up and must hold a column, a row or both. A row written as
        // 0 (A0) is refused, while a missing row leaves 0, meaning column only.
        if (at != corner.size() || (letters == 0 && digits == 0))
            return std::nullopt;
        if (c.column > kMaxColumns || c.row > kMaxRows || (digits > 0 && c.row < 1))
            return std::nullopt;
        return c;
    };
    std::vector<Corner> parsed;
    for (const QString& corner : corners) {
        const std::optional<Corner> c = parseCorner(corner);
        if (!c)
            return std::nullopt;
        parsed.push_back(*c);
    }
    if (parsed.size() == 1)
        parsed.push_back(parsed.front());
    // Two corners without rows (A:C) or two without columns (3:5) make a whole-column or whole-row
    // range. A corner with a row paired with one without (A1:C) is refused.
    const bool columnsOnly = parsed[0].row == 0 && parsed[1].row == 0;
    const bool rowsOnly = parsed[0].column == 0 && parsed[1].column == 0;
    if (!columnsOnly && !rowsOnly &&
        (parsed[0].row == 0 || parsed[1].row == 0 || parsed[0].column == 0 || parsed[1].column == 0))
        return std::nullopt;
    if ((columnsOnly || rowsOnly) && corners.size() == 1)
        return std::nullopt; // "A" or "3" alone is no range
    Range range;
    range.wholeColumns = columnsOnly;
    range.wholeRows = rowsOnly;
    // Whole columns cover rows 1 to kMaxRows and whole rows cover columns 1 to kMaxColumns;
    // clampToUsed cuts these down where cells are visited.
    range.firstRow = columnsOnly ? 1 : std::min(parsed[0].row, parsed[1].row);
    range.lastRow = columnsOnly ? kMaxRows : std::max(parsed[0].row, parsed[1].row);
    range.firstColumn = rowsOnly ? 1 : std::min(parsed[0].column, parsed[1].column);
    range.lastColumn = rowsOnly ? kMaxColumns : std::max(parsed[0].column, parsed[1].column);
    return range;
}

bool XlsxWorkbook::IsValidSheetName(const QString& name) {
    static const QRegularExpression forbidden(QStringLiteral("[:\\\\/?*\\[\\]]"));
    return !name.isEmpty() && name.size() <= 31 && !name.contains(forbidden) &&
           !name.startsWith(QLatin1Char('\'')) && !name.endsWith(QLatin1Char('\''));
}

bool XlsxWorkbook::IsPlainNumeral(const QString& text) {
    // -?(0|[1-9][0-9]{0,14})(\.[0-9]{1,14})? in at most 17 characters, a final line feed allowed:
    // up to 15 significant digits, so the number keeps every digit the text had; no leading zeros
    // (a code such as "007" stays text).
    if (text.size() > 17)
        return false;
    // The 17-character limit is checked before the final line feed is dropped, so the line feed
    // counts toward it.
    QStringView numeral(text);
    if (numeral.endsWith(u'\n'))
        numeral.chop(1);
    const auto digitsFrom = [&](qsizetype at) {
        qsizetype end = at;
        while (end < numeral.size() && numeral[end] >= u'0' && numeral[end] <= u'9')
            ++end;
        return end - at;
    };
    // Examples: -12.5 and 0.25 pass. 007, 1., .5 and 1e5 fail, because the whole part needs a
    // digit and no leading zero, and a point needs a digit after it.
    qsizetype at = numeral.startsWith(u'-') ? 1 : 0;
    const qsizetype whole = digitsFrom(at);
    if (whole == 0 || whole > 15 || (whole > 1 && numeral[at] == u'0'))
        return false;
    at += whole;
    if (at == numeral.size())
        return true;
    if (numeral[at] != u'.')
        return false;
    const qsizetype fraction = digitsFrom(at + 1);
    return fraction >= 1 && fraction <= 14 && at + 1 + fraction == numeral.size();
}

// Numbers use up to 15 significant digits. Formulas and blanks have no display text here, so
// autofit gives them no width.
QString XlsxWorkbook::DisplayText(const Cell& cell) {
    switch (cell.kind) {
    case Cell::Kind::Number:
        return QString::number(cell.number, 'g', 15);
    case Cell::Kind::Text:
        return cell.text;
    default:
        return QString();
    }
}

qsizetype XlsxWorkbook::DisplayLength(const Cell& cell) {
    // A whole number's text is its digits and sign, counted without writing it.
    if (cell.kind == Cell::Kind::Number && cell.number == std::trunc(cell.number) &&
        std::fabs(cell.number) < 1e15 && !(cell.number == 0 && std::signbit(cell.number))) {
        // Negative zero is left to DisplayText, so its length is whatever that prints. For -1234,
        // the count starts at 2 for the sign and first digit; 1234 → 123 → 12 → 1 adds three,
        // giving 5.
        qsizetype length = cell.number < 0 ? 2 : 1;
        for (double rest = std::fabs(cell.number); rest >= 10; rest = std::trunc(rest / 10))
            ++length;
        return length;
    }
    // Fractions and numbers of 1e15 or more are formatted and measured as text.
    return DisplayText(cell).size();
}

QStringList XlsxWorkbook::SheetNames() const {
    QStringList names;
    for (const Sheet& sheet : m_sheets)
        names << sheet.name;
    return names;
}

// Names compare case-insensitively, so Data and DATA are the same sheet; the first match is
// returned.
XlsxWorkbook::Sheet* XlsxWorkbook::FindSheet(const QString& name) {
    for (Sheet& sheet : m_sheets)
        if (sheet.name.compare(name, Qt::CaseInsensitive) == 0)
            return &sheet;
    return nullptr;
}

const XlsxWorkbook::Sheet* XlsxWorkbook::FindSheet(const QString& name) const {
    // The search modifies nothing; the cast only lets both overloads share one loop.
    return const_cast<XlsxWorkbook*>(this)->FindSheet(name);
}

// Refuses invalid names and names already used in any letter case. A new sheet goes after the
// existing ones.
bool XlsxWorkbook::AddSheet(const QString& name) {
    if (!IsValidSheetName(name) || FindSheet(name))
        return false;
    m_sheets.push_back(Sheet{});
    m_sheets.back().name = name;
    return true;
}

// Only another sheet counts as a clash, so a sheet can be renamed to a different letter case of
// its own name.
bool XlsxWorkbook::RenameSheet(Sheet& sheet, const QString& newName) {
    if (!IsValidSheetName(newName))
        return false;
    const Sheet* other = FindSheet(newName);
    if (other && other != &sheet)
        return false;
    sheet.name = newName;
    return true;
}

// --- Cells ---------------------------------------------------------------------------------------

XlsxWorkbook::Cell& XlsxWorkbook::cellAt(Sheet& sheet, int row, int column) {
    const uint64_t key = cellKey(row, column);
    // Sheets are mostly written from the top down: a new last cell needs no search.
    if (sheet.cells.empty() || sheet.cells.rbegin()->first < key)
        return sheet.cells.emplace_hint(sheet.cells.end(), key, Cell{})->second;
    // Otherwise operator[] finds the cell or inserts a blank one with style 0, so a cell always
    // exists afterwards.
    return sheet.cells[key];
}

// Replaces the value and keeps the style. Clearing the link makes Save write plain text.
void XlsxWorkbook::SetText(Sheet& sheet, int row, int column, const QString& text) {
    Cell& cell = cellAt(sheet, row, column);
    cell.kind = Cell::Kind::Text;
    cell.text = text;
    cell.link.clear();
}

void XlsxWorkbook::SetNumber(Sheet& sheet, int row, int column, double value) {
    Cell& cell = cellAt(sheet, row, column);
    cell.kind = Cell::Kind::Number;
    cell.number = value;
    cell.text.clear();
    cell.link.clear();
}

// Text that IsPlainNumeral accepts is stored as a number, so 12.50 becomes 12.5. Anything else,
// including 007, stays text.
void XlsxWorkbook::SetValue(Sheet& sheet, int row, int column, const QString& value) {
    if (IsPlainNumeral(value))
        SetNumber(sheet, row, column, value.toDouble());
    else
        SetText(sheet, row, column, value);
}

// The formula is kept in the text field and written as it stands at save. It adds nothing to
// autofit widths.
void XlsxWorkbook::SetFormula(Sheet& sheet, int row, int column, const QString& formula) {
    Cell& cell = cellAt(sheet, row, column);
    cell.kind = Cell::Kind::Formula;
    cell.text = formula;
    cell.link.clear();
}

// A link cell is a text cell with a link. With no text given, the address itself is shown.
void XlsxWorkbook::SetHyperlink(Sheet& sheet, int row, int column, const QString& address,
                                const QString& text, const QString& tip) {
    Cell& cell = cellAt(sheet, row, column);
    cell.kind = Cell::Kind::Text;
    cell.text = text.isEmpty() ? address : text;
    cell.link = address;
    cell.linkTip = tip;
}

// Cuts whole-column ranges to the used rows and whole-row ranges to the used columns, never below
// 1. With data down to row 40, A:A then covers rows 1–40 instead of every row of the sheet. The
// whole-range flags are kept; Merge clears them itself.
XlsxWorkbook::Range XlsxWorkbook::clampToUsed(const Sheet& sheet, const Range& range) const {
    Range clamped = range;
    if (range.wholeColumns)
        clamped.lastRow = std::max(1, sheet.usedRows());
    if (range.wholeRows)
        clamped.lastColumn = std::max(1, sheet.usedColumns());
    return clamped;
}

// Default-styled cells are removed outright; styled cells stay as blanks so their formatting
// survives. Only existing cells are visited, so the range needs no clamping.
void XlsxWorkbook::ClearContents(Sheet& sheet, const Range& range) {
    for (auto it = sheet.cells.begin(); it != sheet.cells.end();) {
        if (range.contains(keyRow(it->first), keyColumn(it->first))) {
            Cell& cell = it->second;
            if (cell.style == 0) {
                it = sheet.cells.erase(it);
                continue;
            }
            cell.kind = Cell::Kind::Blank;
            cell.text.clear();
            cell.link.clear();
            cell.linkTip.clear();
        }
        ++it;
    }
}

// Drops the range's cells. With shiftUp, cells below the range in the same columns move up by
// rows(); otherwise cells to its right in the same rows move left by columns(). All other cells
// keep their keys. Cells go into a fresh map so no moved cell overwrites or is revisited in the
// map being walked.
void XlsxWorkbook::DeleteRange(Sheet& sheet, const Range& range, bool shiftUp) {
    std::map<uint64_t, Cell> kept;
    for (auto& [key, cell] : sheet.cells) {
        const int row = keyRow(key);
        const int column = keyColumn(key);
        if (range.contains(row, column))
            continue;
        if (shiftUp && column >= range.firstColumn && column <= range.lastColumn && row > range.lastRow)
            kept[cellKey(row - range.rows(), column)] = std::move(cell);
        else if (!shiftUp && row >= range.firstRow && row <= range.lastRow && column > range.lastColumn)
            kept[cellKey(row, column - range.columns())] = std::move(cell);
        else
            kept[key] = std::move(cell);
    }
    sheet.cells = std::move(kept);
    std::vector<Range> merges;
    // Merges touching the range are dropped. Only merges lying wholly inside the shifted band and
    // past the range move with the cells.
    for (Range merge : sheet.merges) {
        if (merge.intersects(range))
            continue;
        if (shiftUp && merge.firstColumn >= range.firstColumn && merge.lastColumn <= range.lastColumn &&
            merge.firstRow > range.lastRow) {
            merge.firstRow -= range.rows();
            merge.lastRow -= range.rows();
        } else if (!shiftUp && merge.firstRow >= range.firstRow && merge.lastRow <= range.lastRow &&
                   merge.firstColumn > range.lastColumn) {
            merge.firstColumn -= range.columns();
            merge.lastColumn -= range.columns();
        }
        merges.push_back(merge);
    }
    sheet.merges = std::move(merges);
}

// Copies cells, styles included, so the source's top-left cell lands on the target cell. Copies
// that would fall outside the sheet are left out. All copies are collected before anything is
// written, so a target that overlaps the source never copies already-copied cells.
void XlsxWorkbook::CopyRange(Sheet& sheet, const Range& source, int targetRow, int targetColumn) {
    const int rowShift = targetRow - source.firstRow;
    const int columnShift = targetColumn - source.firstColumn;
    std::vector<std::pair<uint64_t, Cell>> copies;
    for (const auto& [key, cell] : sheet.cells) {
        const int row = keyRow(key) + rowShift;
        const int column = keyColumn(key) + columnShift;
        if (source.contains(keyRow(key), keyColumn(key)) && row >= 1 && row <= kMaxRows && column >= 1 &&
            column <= kMaxColumns)
            copies.emplace_back(cellKey(row, column), cell);
    }
    Range target = source;
    target.firstRow += rowShift;
    target.lastRow += rowShift;
    target.firstColumn += columnShift;
    target.lastColumn += columnShift;
    // Clearing first makes gaps in the source gaps in the target too: default-styled cells vanish
    // and styled ones become blanks, unless a copy replaces them.
    ClearContents(sheet, target);
    for (auto& [key, cell] : copies)
        sheet.cells[key] = std::move(cell);
    std::vector<Range> merges;
    // Only merges lying wholly inside the source are copied, each shifted to the target; Merge
    // then joins them with any merge they overlap there. Range{} takes first row, first column,
    // last row, last column, in that order.
    for (const Range& merge : sheet.merges)
        if (source.contains(merge.firstRow, merge.firstColumn) &&
            source.contains(merge.lastRow, merge.lastColumn))
            merges.push_back(Range{merge.firstRow + rowShift, merge.firstColumn + columnShift,
                                   merge.lastRow + rowShift, merge.lastColumn + columnShift});
    for (const Range& merge : merges)
        if (merge.lastRow <= kMaxRows && merge.lastColumn <= kMaxColumns)
            Merge(sheet, merge);
}

// The range is clamped to the used area and made a plain range. A single cell is not a merge and
// is ignored.
void XlsxWorkbook::Merge(Sheet& sheet, const Range& range) {
    Range merged = clampToUsed(sheet, range);
    merged.wholeColumns = merged.wholeRows = false;
    if (merged.rows() == 1 && merged.columns() == 1)
        return;
    // An overlapped merge becomes part of the new one, which may then reach further merges. A sheet
    // written from the top down never overlaps: nothing to look for.
    for (bool grown = merged.firstRow <= sheet.mergesEndRow; grown;) {
        // Absorbing one merge can make the union reach a merge already passed over, so passes
        // repeat until one absorbs nothing. Example: with A3:B3 first in the list, new B1:C1
        // absorbs C1:D3 and becomes B1:D3; the next pass then absorbs A3:B3, giving A1:D3.
        grown = false;
        for (auto it = sheet.merges.begin(); it != sheet.merges.end();) {
            if (it->intersects(merged)) {
                merged.firstRow = std::min(merged.firstRow, it->firstRow);
                merged.firstColumn = std::min(merged.firstColumn, it->firstColumn);
                merged.lastRow = std::max(merged.lastRow, it->lastRow);
                merged.lastColumn = std::max(merged.lastColumn, it->lastColumn);
                it = sheet.merges.erase(it);
                grown = true;
            } else {
                ++it;
            }
        }
    }
    sheet.merges.push_back(merged);
    // mergesEndRow only grows, so it stays at or above the last row of every merge added here. A
    // merge starting below it cannot meet an existing one.
    sheet.mergesEndRow = std::max(sheet.mergesEndRow, merged.lastRow);
}

// --- Formats -------------------------------------------------------------------------------------

int XlsxWorkbook::internStyle(const CellStyle& style) {
    // Styles are deduplicated by linear search and never removed, so an index stays valid for the
    // workbook's life and equal styles always share one index.
    for (size_t i = 0; i < m_styles.size(); ++i)
        if (m_styles[i] == style)
            return static_cast<int>(i);
    m_styles.push_back(style);
    return static_cast<int>(m_styles.size() - 1);
}

// Creates a blank cell wherever none exists, so the new style is written at save. Each distinct
// old style is changed and interned once per call: 1,000 cells all on style 0 call change once and
// all get the same new index.
void XlsxWorkbook::ChangeStyle(Sheet& sheet, const Range& range,
                               const std::function<void(CellStyle&)>& change) {
    const Range area = clampToUsed(sheet, range);
    std::map<int, int> changed; // old style -> new style, within this change
    for (int row = area.firstRow; row <= area.lastRow; ++row)
        for (int column = area.firstColumn; column <= area.lastColumn; ++column) {
            Cell& cell = cellAt(sheet, row, column);
            auto it = changed.find(cell.style);
            if (it == changed.end()) {
                CellStyle style = m_styles[cell.style];
                change(style);
                it = changed.emplace(cell.style, internStyle(style)).first;
            }
            cell.style = it->second;
        }
}

void XlsxWorkbook::ChangeBorder(Sheet& sheet, const Range& range, std::optional<int> edge,
                                const std::function<void(Border&)>& change) {
    // Each affected side and strip of cells gets its own ChangeStyle call.
    const Range area = clampToUsed(sheet, range);
    const auto edgeOfCells = [&](int firstRow, int lastRow, int firstColumn, int lastColumn,
                                 Border CellStyle::*side, bool diagonalUp = false,
                                 bool diagonalDown = false) {
        // An empty strip changes nothing, for example the inside vertical lines of a one-column
        // range, where c1 + 1 > c2.
        if (firstRow > lastRow || firstColumn > lastColumn)
            return;
        Range cells{firstRow, firstColumn, lastRow, lastColumn};
        ChangeStyle(sheet, cells, [&](CellStyle& style) {
            change(style.*side);
            // Diagonal directions are only added, never cleared, so applying down and then up
            // gives both.
            style.diagonalUp = style.diagonalUp || diagonalUp;
            style.diagonalDown = style.diagonalDown || diagonalDown;
        });
    };
    const int r1 = area.firstRow, r2 = area.lastRow, c1 = area.firstColumn, c2 = area.lastColumn;
    // With no edge, every side of every cell in the area changes, inner lines included.
    if (!edge) {
        edgeOfCells(r1, r2, c1, c2, &CellStyle::left);
        edgeOfCells(r1, r2, c1, c2, &CellStyle::right);
        edgeOfCells(r1, r2, c1, c2, &CellStyle::top);
        edgeOfCells(r1, r2, c1, c2, &CellStyle::bottom);
        return;
    }
    switch (*edge) {
    case 7: // left edge
        edgeOfCells(r1, r2, c1, c1, &CellStyle::left);
        break;
    case 8: // top edge
        edgeOfCells(r1, r1, c1, c2, &CellStyle::top);
        break;
    case 9: // bottom edge
        edgeOfCells(r2, r2, c1, c2, &CellStyle::bottom);
        break;
    case 10: // right edge
        edgeOfCells(r1, r2, c2, c2, &CellStyle::right);
        break;
    case 11: // inside vertical lines
        // Inside lines are the left side of every column but the first; inside horizontal lines
        // are likewise the top side of every row but the first.
        edgeOfCells(r1, r2, c1 + 1, c2, &CellStyle::left);
        break;
    case 12: // inside horizontal lines
        edgeOfCells(r1 + 1, r2, c1, c2, &CellStyle::top);
        break;
    case 5: // diagonal down
        edgeOfCells(r1, r2, c1, c2, &CellStyle::diagonal, false, true);
        break;
    case 6: // diagonal up
        edgeOfCells(r1, r2, c1, c2, &CellStyle::diagonal, true, false);
        break;
    // Other edge codes change nothing.
    default:
        break;
    }
}

// A missing cell reads as the default style 0.
const XlsxWorkbook::CellStyle& XlsxWorkbook::StyleAt(const Sheet& sheet, int row, int column) const {
    const Cell* cell = sheet.cell(row, column);
    return m_styles[cell ? cell->style : 0];
}

// An explicit width ends any autofit of that column, and AutofitColumns does the reverse, so a
// column is never in both maps.
void XlsxWorkbook::SetColumnWidth(Sheet& sheet, int column, double width) {
    sheet.columnWidths[column] = width;
    sheet.autofitColumns.erase(column);
}

void XlsxWorkbook::AutofitColumns(Sheet& sheet, int firstColumn, int lastColumn) {
    // Only columns that hold something; a fit of every column of the sheet costs nothing.
    const int last = std::min(lastColumn, std::max(sheet.usedColumns(), firstColumn));
    for (int column = firstColumn; column <= last; ++column) {
        sheet.autofitColumns[column] = true;
        sheet.columnWidths.erase(column);
    }
}

void XlsxWorkbook::SetRowHeight(Sheet& sheet, int row, double height) {
    sheet.rowHeights[row] = height;
}

void XlsxWorkbook::AddPageBreak(Sheet& sheet, int row) {
    // Row 1 has no break above it, and repeats are skipped. Order does not matter because Save
    // sorts the breaks.
    if (row > 1 && std::find(sheet.pageBreaks.begin(), sheet.pageBreaks.end(), row) == sheet.pageBreaks.end())
        sheet.pageBreaks.push_back(row);
}

// Reads the whole file and keeps its bytes. The format is detected from the content, and only PNG,
// JPEG, GIF or BMP with a non-empty size is accepted. The pixel size is kept so Save can scale the
// picture to the requested width and height.
bool XlsxWorkbook::AddPicture(Sheet& sheet, const QString& fileName, double left, double top, double width,
                              double height) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Picture picture;
    picture.data = file.readAll();
    QBuffer buffer(&picture.data);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    const QSize size = reader.size();
    if (!(format == "png" || format == "jpeg" || format == "gif" || format == "bmp") || size.isEmpty())
        return false;
    picture.pixelWidth = size.width();
    picture.pixelHeight = size.height();
    picture.left = left;
    picture.top = top;
    picture.width = width;
    picture.height = height;
    sheet.pictures.push_back(std::move(picture));
    return true;
}

double XlsxWorkbook::ColumnWidth(const Sheet& sheet, int column) const {
    // Computes every width to find one, so each call pays for a full autofit. 0 means the column
    // is neither set nor fitted.
    const std::map<int, double> widths = columnWidths(sheet);
    const auto it = widths.find(column);
    return it == widths.end() ? 0 : it->second;
}

std::map<int, double> XlsxWorkbook::columnWidths(const Sheet& sheet) const {
    std::map<int, double> widths = sheet.columnWidths;
    if (sheet.autofitColumns.empty())
        return widths;
    // The longest text of each fitted column outside merged cells, in characters of the default
    // font, scaled by the cell's font size and a little wider when bold.
    std::unordered_map<int, std::vector<const Range*>> mergesByRow;
    // Merges are indexed by row, so each cell checks only the merges that cross its row.
    for (const Range& merge : sheet.merges)
        for (int row = merge.firstRow; row <= merge.lastRow; ++row)
            mergesByRow[row].push_back(&merge);
    std::map<int, double> fitted;
    for (const auto& [key, cell] : sheet.cells) {
        const int row = keyRow(key);
        const int column = keyColumn(key);
        if (cell.kind == Cell::Kind::Blank || !sheet.autofitColumns.count(column))
            continue;
        if (const auto merges = mergesByRow.find(row);
            merges != mergesByRow.end() &&
            std::any_of(merges->second.begin(), merges->second.end(),
                        [&](const Range* merge) { return merge->contains(row, column); }))
            continue;
        const CellStyle& style = m_styles[cell.style];
        // Example: bold Total at size 11 is 5 × 1 × 1.1 = 5.5 characters; 10 characters at size 14
        // are 10 × 14 / 11 ≈ 12.73.
        const double characters = DisplayLength(cell) * style.fontSize / 11.0 * (style.bold ? 1.1 : 1.0);
        double& width = fitted[column];
        width = std::max(width, characters);
    }
    for (const auto& [column, characters] : fitted)
        if (characters > 0)
            widths[column] = std::min(255.0, std::ceil((characters + 1.0) * 100) / 100);
    return widths;
}

// --- Saving --------------------------------------------------------------------------------------

bool XlsxWorkbook::Save(const QString& path, QString* error) const {
    // Stores the message when the caller asked for one, and returns false so each failure is a
    // one-line return.
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo target(path);
    QString temporary;
    {
        // Reserves a hidden, uniquely named file beside the target. The final rename then stays in
        // one directory, and the target is replaced only once the workbook is complete.
        // Auto-removal is off so the file stays after it is closed at the end of this block, and
        // libxlsxwriter then writes to that name.
        QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                               QStringLiteral(".XXXXXX"));
        reserve.setAutoRemove(false);
        // Any failure to create the file is reported as Permission denied.
        if (!reserve.open())
            return fail(QStringLiteral("Permission denied"));
        temporary = reserve.fileName();
    }
    const QByteArray temporaryName = QFile::encodeName(temporary);
    lxw_workbook_options options{};
    lxw_workbook* workbook = workbook_new_opt(temporaryName.constData(), &options);
    if (!workbook) {
        QFile::remove(temporary);
        return fail(QStringLiteral("Out of memory"));
    }
    // One library format per style, made the first time a cell uses that style. Style 0 passes
    // nullptr, which means the library's default format.
    std::vector<lxw_format*> formats(m_styles.size(), nullptr);
    const auto formatOf = [&](int style) -> lxw_format* {
        if (style <= 0)
            return nullptr;
        if (!formats[style])
            formats[style] = makeFormat(workbook, m_styles[style]);
        return formats[style];
    };

    lxw_error result = LXW_NO_ERROR;
    for (const Sheet& sheet : m_sheets) {
        // A name the library cannot add stops the save with a sheet-name error.
        lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name.toUtf8().constData());
        if (!worksheet) {
            result = LXW_ERROR_SHEETNAME_ALREADY_USED;
            break;
        }
        // Library rows and columns are 0-based and the workbook's are 1-based, hence the - 1
        // throughout.
        for (const auto& [column, width] : columnWidths(sheet))
            worksheet_set_column(worksheet, column - 1, column - 1, width, nullptr);
        for (const auto& [row, height] : sheet.rowHeights)
            worksheet_set_row(worksheet, row - 1, height, nullptr);
        // Merges first: a merge writes blanks over its range, the cells then take their places.
        for (const Range& merge : sheet.merges) {
            // The merge takes the format of its top-left cell; the cell loop then writes that
            // cell's value into it.
            const Cell* corner = sheet.cell(merge.firstRow, merge.firstColumn);
            worksheet_merge_range(worksheet, merge.firstRow - 1, merge.firstColumn - 1, merge.lastRow - 1,
                                  merge.lastColumn - 1, "", formatOf(corner ? corner->style : 0));
        }
        for (const auto& [key, cell] : sheet.cells) {
            const lxw_row_t row = keyRow(key) - 1;
            const lxw_col_t column = keyColumn(key) - 1;
            lxw_format* format = formatOf(cell.style);
            lxw_error written = LXW_NO_ERROR;
            // A link cell is tried as a URL first. On success its text and tip are already
            // written.
            if (!cell.link.isEmpty()) {
                written = worksheet_write_url_opt(
                    worksheet, row, column, linkAddress(cell.link).toUtf8().constData(), format,
                    limitedUtf8(cell.text).constData(),
                    cell.linkTip.isEmpty() ? nullptr : cell.linkTip.left(255).toUtf8().constData());
                if (written == LXW_NO_ERROR)
                    continue; // an address the format cannot hold leaves its text
            }
            switch (cell.kind) {
            case Cell::Kind::Text:
                // Empty text is written as a blank so the cell still carries its format.
                written = cell.text.isEmpty()
                              ? worksheet_write_blank(worksheet, row, column, format)
                              : worksheet_write_string(worksheet, row, column,
                                                       limitedUtf8(cell.text).constData(), format);
                break;
            case Cell::Kind::Number:
                written = worksheet_write_number(worksheet, row, column, cell.number, format);
                break;
            case Cell::Kind::Formula:
                written =
                    worksheet_write_formula(worksheet, row, column, cell.text.toUtf8().constData(), format);
                break;
            case Cell::Kind::Blank:
                written = worksheet_write_blank(worksheet, row, column, format);
                break;
            }
            // The first failing cell ends this sheet's cells. Page breaks and pictures are still
            // added, then the sheet loop stops.
            if (written != LXW_NO_ERROR) {
                result = written;
                break;
            }
        }
        if (!sheet.pageBreaks.empty()) {
            // The library takes 0-based rows in a list ended by 0, so the list is sorted, cut to
            // Excel's 1023 manual breaks and then terminated. AddPageBreak refuses row 1, so no
            // break can become the 0 that ends the list.
            std::vector<lxw_row_t> breaks;
            for (const int row : sheet.pageBreaks)
                breaks.push_back(row - 1);
            std::sort(breaks.begin(), breaks.end());
            if (breaks.size() > 1023)
                breaks.resize(1023);
            breaks.push_back(0);
            worksheet_set_h_pagebreaks(worksheet, breaks.data());
        }
        for (const Picture& picture : sheet.pictures) {
            lxw_image_options image{};
            // Position and size are multiplied by 4/3 to get pixel offsets and scales. A width of
            // 150 on a picture 100 pixels wide scales by 200 / 100 = 2; a width of 0 keeps the
            // natural size. Each picture is anchored at the first cell and placed by its offsets
            // alone.
            image.x_offset = static_cast<int32_t>(std::lround(picture.left * 4.0 / 3.0));
            image.y_offset = static_cast<int32_t>(std::lround(picture.top * 4.0 / 3.0));
            image.x_scale = picture.width > 0 ? picture.width * 4.0 / 3.0 / picture.pixelWidth : 1.0;
            image.y_scale = picture.height > 0 ? picture.height * 4.0 / 3.0 / picture.pixelHeight : 1.0;
            worksheet_insert_image_buffer_opt(
                worksheet, 0, 0, reinterpret_cast<const unsigned char*>(picture.data.constData()),
                static_cast<size_t>(picture.data.size()), &image);
        }
        if (result != LXW_NO_ERROR)
            break;
    }
    const lxw_error closed = workbook_close(workbook); // frees the workbook, also after an error
    // The first error wins; a close error is reported only when writing succeeded.
    if (result == LXW_NO_ERROR)
        result = closed;
    if (result != LXW_NO_ERROR) {
        QFile::remove(temporary);
        return fail(QString::fromUtf8(lxw_strerror(result)));
    }
    // Gives the finished file owner read-write and read for everyone else (0644) before it takes
    // the target's name.
    QFile::setPermissions(temporary,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // rename replaces an existing target in one step. On failure the temporary file is removed and
    // the target is left as it was.
    if (std::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return fail(QStringLiteral("Permission denied"));
    }
    return true;
}
