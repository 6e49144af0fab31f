#pragma once

#include <QString>
#include <QStringList>

// The report files the send-report dialog attaches: which kinds there are, where their files lie
// in a project's report folder, the message for a missing one, and the files found. File names are
// matched without regard to case (the score page is written as ".HTML").
namespace SendReportFiles {

// In the order in which they are tested and attached.
enum Kind {
    URLGroup,
    EngineGroup,
    KeywordGroup,
    CompareEngine,
    CompareKeyword,
    Details,
    ScoreChart,
    KindCount
};

struct Dates {
    int report = 0;    // N: day serial of the report date
    int compare = 0;   // M: of the comparison date
    int scoreFrom = 0; // F
    int scoreTo = 0;   // T
};

// The check box of the kind.
QString CheckBoxName(Kind kind);
// "The '...' file is not found. ... or uncheck the box if you do not want to include this report
// in this email."
QString MissingMessage(Kind kind);

// The file of `relativePath` ("/"-separated) under `folder`, each part matched without regard to
// case; "" when there is no such regular file.
QString FindFile(const QString& folder, const QString& relativePath);

// Whether the kind's first file exists (the details kind: any page of the report date, whatever
// its engine; the score kind: the score page, not its chart).
bool FirstFileExists(Kind kind, const QString& reportFolder, const Dates& dates);
// The existing files of the kind, in attachment order; the details pages only for `engines`.
QStringList ExistingFiles(Kind kind, const QString& reportFolder, const Dates& dates,
                          const QStringList& engines);

// The name of an engine's details page for a report date, as the details report writes it (the
// engine name through the report library's name encoding).
QString DetailsFileName(const QString& engine, int reportDay);

} // namespace SendReportFiles
