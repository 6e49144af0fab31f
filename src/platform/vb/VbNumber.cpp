/*
 * Implements the runtime's numeric conversions on QString. Val scans a leading number leniently
 * and never throws, while CDbl and IsNumeric share one strict parser that rejects the whole text
 * on any stray character. CInt, CLng and CLngLng round and range-check, throwing VbError 6. Format
 * splits a pattern into literal prefix, placeholders and suffix and builds its digits with
 * roundedFixed.
 */
#include "platform/vb/VbNumber.h"

#include "platform/vb/VbError.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vb {

double Val(const QString& input) {
    QString text;
    text.reserve(input.size());
    // Blanks, tabs and line feeds are skipped; a carriage return ends the number, as in the runtime.
    for (QChar c : input)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
            text.append(c);

    // A leading "&H" or "&O" switches to radix digits; "&X5" has no radix, falls through, and
    // yields 0 because "&" is no digit.
    if (text.size() >= 2 && text[0] == QLatin1Char('&')) {
        const QChar radixChar = text[1].toUpper();
        int radix = radixChar == QLatin1Char('H') ? 16 : radixChar == QLatin1Char('O') ? 8 : 0;
        if (radix) {
            // Accumulated as a double: a long run of digits must not overflow an integer.
            double result = 0;
            for (int i = 2; i < text.size(); ++i) {
                bool ok = false;
                // Each character is read as one digit of the radix, so "&H1F" gives 1*16+15 = 31
                // and "&H1G" stops at G and gives 1.
                const int digit = QString(text[i]).toInt(&ok, radix);
                if (!ok)
                    break;
                result = result * radix + digit;
            }
            return result;
        }
    }

    int i = 0;
    const int n = text.size();
    QString number;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        number.append(text[i++]);
    bool digits = false;
    // Only ASCII digits count, since QChar::isDigit also accepts digits of other scripts.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        number.append(text[i++]);
        digits = true;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        number.append(text[i++]);
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            number.append(text[i++]);
            digits = true;
        }
    }
    // Text such as "-", "." or "abc" has no digit and gives 0; ".5" counts through its fraction.
    if (!digits)
        return 0.0;
    // D is accepted as an exponent letter and rewritten as e, so "1D3" gives 1000.
    if (i < n && (text[i].toUpper() == QLatin1Char('E') || text[i].toUpper() == QLatin1Char('D'))) {
        QString exponent = QStringLiteral("e");
        int j = i + 1;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            exponent.append(text[j++]);
        bool expDigits = false;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128) {
            exponent.append(text[j++]);
            expDigits = true;
        }
        // An exponent letter without digits is dropped: "12e" gives 12.
        if (expDigits)
            number.append(exponent);
    }
    bool ok = false;
    double value = number.toDouble(&ok);
    return ok ? value : 0.0;
}

namespace {
template <typename Int> Int roundChecked(double value) {
    if (std::isnan(value))
        throw VbError(ErrOverflow);
    // nearbyint follows the current rounding mode; in the default mode halves go to the even
    // neighbour, so CInt(32767.4) gives 32767 but CInt(32767.5) rounds to 32768 and throws.
    const double rounded = std::nearbyint(value);
    if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<Int>::max()))
        throw VbError(ErrOverflow);
    return static_cast<Int>(rounded);
}
} // namespace

int16_t CInt(double value) {
    return roundChecked<int16_t>(value);
}
int32_t CLng(double value) {
    return roundChecked<int32_t>(value);
}
int64_t CLngLng(double value) {
    // The int64 maximum converts to 2^63 as a double, so the template's range check would let 2^63
    // through; a fixed bound below it is used instead.
    if (std::isnan(value) || std::fabs(value) >= 9.2e18)
        throw VbError(ErrOverflow);
    return static_cast<int64_t>(std::nearbyint(value));
}

namespace {
bool parseNumber(const QString& input, double* out) {
    QString text = input.trimmed();
    if (text.isEmpty())
        return false;
    QString clean;
    bool seenDigit = false, seenPoint = false, seenExp = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) {
            clean.append(c);
            seenDigit = true;
        } else if (c == QLatin1Char(',') && !seenPoint && !seenExp && seenDigit) {
            continue; // thousands separator
        } else if (c == QLatin1Char('.') && !seenPoint && !seenExp) {
            clean.append(c);
            seenPoint = true;
        } else if ((c == QLatin1Char('+') || c == QLatin1Char('-')) &&
                   (clean.isEmpty() || clean.endsWith(QLatin1Char('e')))) {
            clean.append(c);
        } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && seenDigit && !seenExp) {
            clean.append(QLatin1Char('e'));
            seenExp = true;
        } else {
            return false;
        }
    }
    if (!seenDigit)
        return false;
    bool ok = false;
    double value = clean.toDouble(&ok);
    if (ok && out)
        *out = value;
    return ok;
}
} // namespace

double CDbl(const QString& text) {
    double value = 0;
    if (!parseNumber(text, &value))
        throw VbError(ErrTypeMismatch);
    return value;
}

bool IsNumeric(const QString& text) {
    return parseNumber(text, nullptr);
}

namespace {
// The magnitude as fixed text with `fracDigits` decimals, rounded as the runtime does: on its
// decimal form of 15 significant digits, halves away from zero (2.675 -> 2.68, 0.4999999999 -> 0).
QString roundedFixed(double magnitude, int fracDigits) {
    // Fifteen significant digits in scientific form; for 2.675 that is 2.67500000000000e+00, so
    // the binary value just below 2.675 does not matter.
    const QString scientific = QString::number(magnitude, 'e', 14); // "d.dddddddddddddde+XX"
    const qsizetype exponentAt = scientific.indexOf(QLatin1Char('e'));
    QString digits = scientific.left(exponentAt).remove(QLatin1Char('.'));
    int wholeDigits = scientific.mid(exponentAt + 1).toInt() + 1;
    const int keep = wholeDigits + fracDigits;
    // With 2 decimals, 0.0004 has exponent -4, wholeDigits -3 and keep -1, and becomes 0.00.
    if (keep < 0) {
        digits.clear();
    } else if (keep < digits.size()) {
        // The first dropped digit decides: for 2.675 with 2 decimals keep is 3, and digit 5 rounds
        // 267 up to 268.
        const bool roundUp = digits[keep] >= QLatin1Char('5');
        digits.truncate(keep);
        qsizetype i = digits.size() - 1;
        for (; roundUp && i >= 0; --i) {
            if (digits[i] != QLatin1Char('9')) {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
            digits[i] = QLatin1Char('0');
        }
        // A carry past every digit adds a leading 1: 9.995 with 2 decimals turns 999 into 1000
        // with 2 whole digits, written 10.00; 0.005 with keep 0 becomes 0.01.
        if (roundUp && i < 0) {
            digits.prepend(QLatin1Char('1'));
            ++wholeDigits;
        }
    }
    QString whole, frac;
    if (wholeDigits <= 0) {
        whole = QStringLiteral("0");
        frac = QString(-wholeDigits, QLatin1Char('0')) + digits;
    } else {
        whole = digits.left(wholeDigits);
        whole += QString(wholeDigits - whole.size(), QLatin1Char('0'));
        frac = digits.mid(wholeDigits);
    }
    frac = frac.left(fracDigits);
    frac += QString(fracDigits - frac.size(), QLatin1Char('0'));
    return fracDigits > 0 ? whole + QLatin1Char('.') + frac : whole;
}
} // namespace

QString Format(double value, const QString& pattern) {
    // Split the pattern into literal prefix, numeric part and literal suffix.
    int first = -1, last = -1;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('#') || c == QLatin1Char('0') || c == QLatin1Char(',') ||
            c == QLatin1Char('.')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return pattern;
    const QString prefix = pattern.left(first);
    const QString suffix = pattern.mid(last + 1);
    const QString numeric = pattern.mid(first, last - first + 1);

    const int point = numeric.indexOf(QLatin1Char('.'));
    const QString intPart = point < 0 ? numeric : numeric.left(point);
    const QString fracPart = point < 0 ? QString() : numeric.mid(point + 1);
    const bool grouping = intPart.contains(QLatin1Char(','));
    const int minIntDigits = static_cast<int>(intPart.count(QLatin1Char('0')));
    const int fracDigits =
        static_cast<int>(fracPart.count(QLatin1Char('0')) + fracPart.count(QLatin1Char('#')));
    const int minFracDigits = static_cast<int>(fracPart.count(QLatin1Char('0')));

    const bool negative = value < 0;
    if (!std::isfinite(value))
        return QString::number(value);
    QString digits = roundedFixed(std::fabs(value), fracDigits);
    QString whole = digits, frac;
    const int dot = digits.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        whole = digits.left(dot);
        frac = digits.mid(dot + 1);
    }
    // Trailing zeros fall back to the count of 0 placeholders: "##0.0#" with 1.5 gives 1.50,
    // trimmed to 1.5.
    while (frac.size() > minFracDigits && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    // With no 0 in the integer part a zero whole is dropped: "#.##" with 0.5 gives ".5".
    if (whole == QLatin1String("0") && minIntDigits == 0)
        whole.clear();
    while (whole.size() < minIntDigits)
        whole.prepend(QLatin1Char('0'));
    if (grouping && whole.size() > 3) {
        QString grouped;
        int count = 0;
        for (int i = whole.size() - 1; i >= 0; --i) {
            grouped.prepend(whole[i]);
            // A comma goes in after every third digit from the right: 1234567 with "###,###,##0"
            // gives 1,234,567.
            if (++count % 3 == 0 && i > 0)
                grouped.prepend(QLatin1Char(','));
        }
        whole = grouped;
    }
    QString result = whole;
    // The point is written when fraction digits remain, or when the pattern ends its number at the
    // point; "#.##" with 3 gives "3".
    if (point >= 0 && (!frac.isEmpty() || fracPart.isEmpty()))
        result += QLatin1Char('.') + frac;
    // Zero is judged on the rounded digits, so -0.001 with "0.00" prints 0.00 without a minus.
    const bool isZero = std::all_of(digits.cbegin(), digits.cend(),
                                    [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); });
    return (negative && !isZero ? QStringLiteral("-") : QString()) + prefix + result + suffix;
}

QString NumberText(double value) {
    // Whole values below 1e15 in magnitude print as integers without a point or exponent; others
    // use 15 significant digits, so 0.1+0.2 prints 0.3.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    QString text = QString::number(value, 'g', 15);
    return text;
}

} // namespace vb
