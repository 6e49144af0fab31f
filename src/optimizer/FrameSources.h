#pragma once

#include <QString>
#include <QStringList>

// The pages a frameset shows, cut out of its frame tags and made absolute against the address
// the user typed. All searches ignore case.
namespace FrameSources {

// The section from the begin marker (kept) to the end marker (dropped), trimmed; `text` becomes
// what follows the end marker. Without an end marker after it: the trimmed rest, which `text`
// becomes. Without a begin marker: the text through the end marker's first character, and `text`
// the rest; with neither marker the whole text, unchanged.
QString FindSection(QString& text, const QString& beginMarker, const QString& endMarker);
// The value written after the attribute name: "=", blanks and line breaks skipped, a quoted value
// runs to its closing quote, an unquoted one to the next blank; CR and LF removed.
QString FindValue(const QString& tag, const QString& name);
// The link made absolute against the page's address (scheme "http://" when it has none).
QString FormatURL(const QString& link, const QString& pageURL);
// The "SRC" of every tag starting "<FRAME" (framesets too), absolute, in order, duplicates kept.
QStringList GetFramesetURL(const QString& pageText, const QString& typedURL);

} // namespace FrameSources
