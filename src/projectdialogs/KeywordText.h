#pragma once

#include "platform/vb/Collection.h"

#include <QString>
#include <QStringList>

// Turning the texts of the add-keywords dialog into keywords, shared by the project editor and the
// main window's add-keywords command.
namespace keywordtext {

// The first separator choice: the file holds one keyword per line.
QString OneKeywordPerLine();
// The separator choices of the dialog, in order.
QStringList SeparatorChoices();

// One keyword per line (CR LF, CR or LF): pieces trimmed, empty ones dropped, one piece per text
// without regard to letter case.
vb::Collection<QString> SplitLines(const QString& text);
// A whole imported file: with "One keyword per line" (any case) or an empty separator split at line
// breaks; otherwise the line breaks become blanks, runs of blanks are shortened and the text is
// split at the separator. Pieces as SplitLines.
vb::Collection<QString> SplitImported(const QString& text, const QString& separator);

// A keyword is the first field of its line in the project's keyword list (modCommon::IsListFieldText).
bool IsStorableKeyword(const QString& keyword);

// The entries of a page's meta keywords: split at "," when the text holds one, else at blanks;
// each part trimmed of blanks, line breaks inside a part turned into blanks.
QStringList MetaKeywordEntries(const QString& keywords);

} // namespace keywordtext
