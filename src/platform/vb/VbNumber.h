#pragma once

#include <QString>
#include <cstdint>

// Numbers with the runtime's semantics: leading-number parsing, halves to even, fixed separators.
namespace vb {

// The leading number of the text (0 when there is none); blanks, tabs and line feeds are skipped
// anywhere (a carriage return is not), "&H" and "&O" prefixes are read as hexadecimal and octal.
double Val(const QString& text);

// Nearest whole number, halves to the even neighbour; out of range throws VbError 6.
int16_t CInt(double value);
int32_t CLng(double value);
int64_t CLngLng(double value);

// Text to number as a typed conversion does: optional sign, thousands separators ",",
// decimal point "."; throws VbError 13 when the text is not a number.
double CDbl(const QString& text);
bool IsNumeric(const QString& text);

// The number patterns the program uses: digit placeholders "#" and "0", grouping ",",
// one ".", and literal text around them ("+#####0", "###,###,##0", "##0.00").
// Rounds halves away from zero, as the runtime's Format does.
QString Format(double value, const QString& pattern);

// Decimal text of a double as the runtime's Str/CStr writes it ("." decimal point, no exponent
// for ordinary magnitudes, no trailing zeros).
QString NumberText(double value);

} // namespace vb
