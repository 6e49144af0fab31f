#pragma once

#include "keywords/clsKWBuilder.h"

#include <QList>
#include <QString>
#include <QStringList>

// The keyword builder's work folder "KWBuilder": the search-term list "Keywords.dat" and one term
// file per language label and search term ("<label>/<encoded term>.dat", lines of
// keyword;count;KEI), and the comma-separated export of a keyword list.
namespace kwfiles {

// `baseFolder` + "/KWBuilder/" (trailing "/"), created when missing; "" when it cannot be made.
QString WorkFolder(const QString& baseFolder);

// The stored search terms, non-empty lines in file order, unchanged; none without the file.
QStringList ReadSearchTerms(const QString& workFolder);
// Writes the entries, each once (the first spelling of entries equal without regard to case
// wins), empty ones left out. True when the file was written.
bool WriteSearchTerms(const QString& workFolder, const QStringList& entries);

// The term's file name: blanks as "_", form-encoded, control characters and halves of broken
// character pairs escaped as the encoding escapes ("%09", "%uD800"), ".dat" appended. Only a blank
// and "_" share a name. A name too long for the file system is cut and gets a short hash of the
// whole term, so long terms never share a file.
QString TermFileName(const QString& term);
// The term file of a language label; "" when the label or term is empty or no safe path exists.
QString TermFilePath(const QString& workFolder, const QString& label, const QString& term);

// Rows of a term file text. A line that cannot be a row (count not a whole number, KEI not a
// number, a keyword met before) is skipped and logged with `logTag`; the lines after it are read.
KWBuilderRows ParseTermFile(const QString& text, const QString& logTag = QString());
QString FormatTermFile(const KWBuilderRows& rows);
// Reads the rows of a term file; none when it does not exist.
KWBuilderRows ReadTermFile(const QString& path, const QString& logTag = QString());
// Writes the rows, creating the label's folder. True when written.
bool WriteTermFile(const QString& path, const KWBuilderRows& rows);

// A keyword as it may be stored: ";" (the term file's separator), tabs and line breaks become
// blanks, runs of blanks one blank, ends trimmed.
QString CleanKeyword(const QString& keyword);

// Comma-separated text, fields joined by ", ": a field holding a comma, a double quote, a line
// break or blanks at its ends is quoted, quotes doubled; records end in CRLF except the last. A
// field that begins with "=", "+", "-", "@", a tab or a CR gets a leading apostrophe, so that a
// spreadsheet shows it as text instead of running it as a formula.
QString FormatCsv(const QList<QStringList>& records);
// Reads what FormatCsv writes: the one blank after a separating comma belongs to the separator.
QList<QStringList> ParseCsv(const QString& text);

} // namespace kwfiles
