#pragma once

#include <QString>

// Text routines with the runtime's semantics: positions count from 1, trims remove spaces only,
// comparisons "without regard to case" go through one helper.
namespace vb {

bool EqualsNoCase(const QString& a, const QString& b);

// 1-based position of `needle` in `haystack` from `start`, 0 when absent (an empty needle gives
// `start` when it lies within the text).
int InStr(int start, const QString& haystack, const QString& needle, bool ignoreCase = false);
inline int InStr(const QString& haystack, const QString& needle, bool ignoreCase = false) {
    return InStr(1, haystack, needle, ignoreCase);
}
// Last 1-based position of `needle`, searching back from `start` (-1: from the end).
int InStrRev(const QString& haystack, const QString& needle, int start = -1, bool ignoreCase = false);

QString Left(const QString& text, int length);
QString Right(const QString& text, int length);
QString Mid(const QString& text, int start, int length = -1); // 1-based start

QString Trim(const QString& text);  // spaces only
QString LTrim(const QString& text); // spaces only
QString RTrim(const QString& text); // spaces only

// Replaces every occurrence (left to right, without overlap).
QString Replace(const QString& text, const QString& find, const QString& with, bool ignoreCase = false);

} // namespace vb
