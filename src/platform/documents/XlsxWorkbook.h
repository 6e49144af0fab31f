#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// A spreadsheet workbook held in memory (sheets, cells, merges, per-cell fill, font, alignment and
// borders, column widths, row heights, page breaks, pictures) and written as an .xlsx file by
// libxlsxwriter on save, so cells and formats may be set in any order. Rows and columns count from
// 1 as in A1 references. Colours are 0xRRGGBB.
class XlsxWorkbook {
public:
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;
    static constexpr int kMaxTextLength = 32767;

    enum class HAlign : uint8_t { General, Left, Center, Right, Fill, Justify, CenterAcross, Distributed };
    enum class VAlign : uint8_t { Bottom, Top, Center, Justify, Distributed };
    // The line styles of the file format (0 none, 1 thin ... 13 slant dash-dot).
    enum BorderStyle : uint8_t {
        BorderNone = 0,
        BorderThin = 1,
        BorderMedium = 2,
        BorderDashed = 3,
        BorderDotted = 4,
        BorderThick = 5,
        BorderDouble = 6,
        BorderHair = 7,
        BorderDashDot = 9,
        BorderDashDotDot = 11,
        BorderSlantDashDot = 13
    };

    struct Border {
        uint8_t style = BorderNone;
        std::optional<uint32_t> color;
        bool operator==(const Border&) const = default;
    };

    struct CellStyle {
        std::optional<uint32_t> fill; // solid fill colour
        QString fontName;             // "" = the default font
        double fontSize = 11;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        std::optional<uint32_t> fontColor;
        HAlign hAlign = HAlign::General;
        VAlign vAlign = VAlign::Bottom;
        bool shrinkToFit = false;
        Border left, right, top, bottom, diagonal;
        bool diagonalUp = false;
        bool diagonalDown = false;
        bool operator==(const CellStyle&) const = default;
    };

    struct Cell {
        enum class Kind : uint8_t { Blank, Text, Number, Formula };
        Kind kind = Kind::Blank;
        QString text; // text, formula, or a hyperlink's display text
        double number = 0;
        int style = 0; // index into the workbook's styles; 0 is the default
        QString link;  // hyperlink target ("" = none)
        QString linkTip;
    };

    struct Range {
        int firstRow = 1, firstColumn = 1, lastRow = 1, lastColumn = 1;
        bool wholeColumns = false; // "A:C"
        bool wholeRows = false;    // "3:5"
        int rows() const { return lastRow - firstRow + 1; }
        int columns() const { return lastColumn - firstColumn + 1; }
        bool contains(int row, int column) const {
            return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
        }
        bool intersects(const Range& other) const {
            return firstRow <= other.lastRow && other.firstRow <= lastRow &&
                   firstColumn <= other.lastColumn && other.firstColumn <= lastColumn;
        }
        bool operator==(const Range& o) const {
            return firstRow == o.firstRow && firstColumn == o.firstColumn && lastRow == o.lastRow &&
                   lastColumn == o.lastColumn;
        }
    };

    struct Picture {
        QByteArray data; // the image file's bytes, kept with the workbook
        int pixelWidth = 0, pixelHeight = 0;
        double left = 0, top = 0, width = 0, height = 0; // points from the sheet's top left corner
    };

    struct Sheet {
        QString name;
        std::map<uint64_t, Cell> cells; // row-major
        std::vector<Range> merges;
        int mergesEndRow = 0;               // no merge reaches below this row
        std::map<int, double> columnWidths; // explicit widths, in characters
        std::map<int, bool> autofitColumns; // columns fitted to their texts on save
        std::map<int, double> rowHeights;   // points
        std::vector<int> pageBreaks;        // rows that start a new page
        std::vector<Picture> pictures;

        const Cell* cell(int row, int column) const;
        int usedRows() const;
        int usedColumns() const;
    };

    XlsxWorkbook(); // one sheet, "Sheet1"

    // Letters of a column: 1 "A", 26 "Z", 27 "AA", 16384 "XFD"; "" outside 1..16384.
    static QString ColumnName(int column);
    // "A1", "$B$2", "A1:D4", "A:C", "3:5" (either corner first); nullopt when malformed or outside
    // the sheet.
    static std::optional<Range> ParseRange(const QString& text);
    // Excel's rules: 1 to 31 characters, none of : \ / ? * [ ], not starting or ending with '.
    static bool IsValidSheetName(const QString& name);
    // True when the text is a plain numeral that the cell holds as a number ("12", "-3", "0.5").
    static bool IsPlainNumeral(const QString& text);
    // The text a column fit measures for a cell.
    static QString DisplayText(const Cell& cell);
    // Its length in characters.
    static qsizetype DisplayLength(const Cell& cell);

    int SheetCount() const { return static_cast<int>(m_sheets.size()); }
    QStringList SheetNames() const;
    // By name without regard to case; null when there is none.
    Sheet* FindSheet(const QString& name);
    const Sheet* FindSheet(const QString& name) const;
    Sheet& SheetAt(int index) { return m_sheets.at(index); }
    const Sheet& SheetAt(int index) const { return m_sheets.at(index); }
    // False when the name is invalid or taken by another sheet.
    bool AddSheet(const QString& name);
    bool RenameSheet(Sheet& sheet, const QString& newName);

    // Cell contents. Text stays text (a leading "=" never makes a formula); SetValue stores a plain
    // numeral as a number and anything else as text.
    void SetText(Sheet& sheet, int row, int column, const QString& text);
    void SetNumber(Sheet& sheet, int row, int column, double value);
    void SetValue(Sheet& sheet, int row, int column, const QString& value);
    void SetFormula(Sheet& sheet, int row, int column, const QString& formula);
    void SetHyperlink(Sheet& sheet, int row, int column, const QString& address, const QString& text,
                      const QString& tip);
    // Contents go, formats stay.
    void ClearContents(Sheet& sheet, const Range& range);
    // Removes the cells and moves the cells below up (shiftUp) or those to the right left. Merges
    // touching the range are undone.
    void DeleteRange(Sheet& sheet, const Range& range, bool shiftUp);
    // Contents, formats and merges of `source` with their top left corner at the target cell.
    void CopyRange(Sheet& sheet, const Range& source, int targetRow, int targetColumn);
    // Merges the range; merges it overlaps are taken into it.
    void Merge(Sheet& sheet, const Range& range);
    // Applies a change to the style of every cell of the range (whole rows and columns: the cells
    // of the used area).
    void ChangeStyle(Sheet& sheet, const Range& range, const std::function<void(CellStyle&)>& change);
    // Borders of a range: edges 7 left, 8 top, 9 bottom, 10 right, 11 inside vertical, 12 inside
    // horizontal, 5 diagonal down, 6 diagonal up; nullopt = every edge of every cell.
    void ChangeBorder(Sheet& sheet, const Range& range, std::optional<int> edge,
                      const std::function<void(Border&)>& change);

    void SetColumnWidth(Sheet& sheet, int column, double width);
    void AutofitColumns(Sheet& sheet, int firstColumn, int lastColumn);
    void SetRowHeight(Sheet& sheet, int row, double height);
    void AddPageBreak(Sheet& sheet, int row);
    // False when the file cannot be read as a PNG, JPEG, GIF or BMP image.
    bool AddPicture(Sheet& sheet, const QString& fileName, double left, double top, double width,
                    double height);

    const CellStyle& Style(int index) const { return m_styles.at(index); }
    const CellStyle& StyleAt(const Sheet& sheet, int row, int column) const;
    // The width a column gets in the file: explicit, fitted to its texts, or 0 for the default.
    double ColumnWidth(const Sheet& sheet, int column) const;

    // Writes the workbook to a temporary file beside `path` and renames it over `path`. False (and
    // no file, no temporary left) when anything fails; `error` then says what.
    bool Save(const QString& path, QString* error = nullptr) const;

private:
    Cell& cellAt(Sheet& sheet, int row, int column);
    int internStyle(const CellStyle& style);
    Range clampToUsed(const Sheet& sheet, const Range& range) const;
    std::map<int, double> columnWidths(const Sheet& sheet) const;

    std::vector<Sheet> m_sheets;
    std::vector<CellStyle> m_styles;
};
