#pragma once

#include <QString>
#include <QStringView>

// The cutting core of clsConnect on string views: no copies, no position limits. The result-page
// parser calls these directly on the page it holds; clsConnect wraps them for QString callers.
// Positions are 0-based here; -1 stands for "not found".
namespace MarkerScan {

// First occurrence of `marker` in `text` at or after `from`, compared without regard to case;
// an empty marker is found at `from` while `from` is at most the text's size.
qsizetype find(QStringView text, QStringView marker, qsizetype from = 0);
// Last occurrence of `marker` lying wholly inside `text`, compared without regard to case; an empty
// marker is found at the end of a non-empty text.
qsizetype findLast(QStringView text, QStringView marker);

// Spaces (only) removed at both ends / at the start.
QStringView trimSpaces(QStringView text);
QStringView trimLeadingSpaces(QStringView text);

// The section from the begin marker (kept, trimmed) to the end marker (dropped). `text` is moved
// on past the end marker; see clsConnect::FindSection for the cases where it is not.
// `endFound` (when given) tells whether an end marker followed the begin marker: when it did not,
// the section runs to the end of the text and `text` is left as that section.
QStringView findSection(QStringView& text, QStringView begin, QStringView end, bool* endFound = nullptr);

// The text between the markers (neither kept, untrimmed): the cut of GetRankingElement and
// GetMatchesCounts. Without the begin marker, the text before the end marker (or all of it).
QStringView cutBetween(QStringView text, QStringView begin, QStringView end);

} // namespace MarkerScan
