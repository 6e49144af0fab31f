#pragma once

#include "core/clsReporter.h"
#include "platform/vb/Collection.h"

#include <QString>
#include <Qt>
#include <cstdint>
#include <memory>
#include <optional>

// The program's common routines: error log, folders, text, URL, e-mail and collection helpers.
namespace modCommon {

// --- Error log and program folders ---------------------------------------------------------

// Appends the text and CRLF to "Error.log" in the data folder (paths::dataFolder: the program folder
// when it can be written). Never fails towards the caller.
void WriteLog(const QString& text);
// Closes the log (tests, and the program folder changing under a test).
void CloseLog();
// The Windows folder with a trailing "/"; "" when it cannot be had.
QString GetWindowsFolder();
// The text up to its first NUL.
QString TrimNull(const QString& text);
// The working folder from the settings, without a trailing "/", created when missing; "" on failure.
QString GetWorkingFolder();

// --- Text and numbers ----------------------------------------------------------------------

// Line breaks become blanks, then runs of four, three and two blanks are each replaced by one blank,
// one left-to-right pass each (a long run can keep two blanks).
QString CollapseWhitespace(const QString& text);
// The text as a cell of exactly `width` characters: padded with blanks, or cut.
QString PadText(const QString& text, int width);
// The value written after `attributeName` in a piece of markup; "" when there is none.
QString Getattributevalue(const QString& text, const QString& attributeName);
// Digit groups separated by ",", "." or blanks read as one whole number; 0 when not a number.
double StrToDbl(const QString& text);
// As StrToDbl, to the nearest whole number; throws VbError 6 beyond the 32-bit range.
int32_t StrToLng(const QString& text);
bool IsNumericText(const QString& text);
// "-1" or "True" (any case): the flags of INI files.
bool IsTrueText(const QString& text);

// --- URLs, hosts and names -----------------------------------------------------------------

// The text after the first "//", up to the next "/"; a port stays part of the host.
QString GetHostFromURL(const QString& url);
// The host without its first label when it has three or more labels, unless that would leave a
// bare public suffix ("www.example.co.uk" -> "example.co.uk", "example.co.uk" stays whole).
QString GetDomainName(const QString& url);
// Everything through the first "//" removed, then one trailing "/".
QString RemoveHHTPFromURL(const QString& url);
// The trimmed URL, with "http://" in front unless it starts with "http://" or "https://".
QString AddHTTPToURL(const QString& url);
// A dot with at least two characters after the last one and no "..". A site is the first field of
// a "#|#" list-file line, so it must also pass IsListFieldText.
bool IsValidDomain(const QString& text);
bool IsValidFileName(const QString& name);

// --- E-mail --------------------------------------------------------------------------------

// One address, or a list separated by "," or ";" in which every address must pass.
bool IsValidEmail(const QString& text);
// Splits "Name" <address>, Name <address>, <address> or a bare address.
void ParseEmail(const QString& text, QString& address, QString& name);
// The address of the first entry of a list separated by "," or ";".
QString GetFirstEmailAddress(const QString& list);

// --- Collections and lists --------------------------------------------------------------

// The program's list files keep "#|#" between the fields of a line and one record per line. Readers
// split from the left, so a field starting with "|#" reads back whole; one ending in "#|" would
// join the separator after it.
enum class ListFieldFault { None, LineBreak, NulCharacter, HoldsSeparator, EndsInSeparatorStart };
ListFieldFault GetListFieldFault(const QString& text);
// What is wrong, for a message: "contains \"#|#\"", "ends with \"#|\"", ...; empty for None.
QString ListFieldFaultText(ListFieldFault fault);
// True when the text, stored as any field of such a line, reads back unchanged.
bool IsListFieldText(const QString& text);
// The message naming the keywords that were refused, grouped by what is wrong with them.
QString RefusedKeywordsMessage(const QStringList& refused);

template <typename T> bool ExistsInCollection(const vb::Collection<T>* collection, const QString& key) {
    return collection && !collection->isEmpty() && collection->Contains(key);
}
template <typename T> bool ExistsInCollection(const vb::Collection<T>& collection, const QString& key) {
    return ExistsInCollection(&collection, key);
}
template <typename T>
bool ExistsInCollection(const std::shared_ptr<vb::Collection<T>>& collection, const QString& key) {
    return ExistsInCollection(collection.get(), key);
}

// True when some item, trimmed, equals the text without regard to case.
bool IsCollectionItem(const QString& text, const vb::Collection<QString>* collection);
inline bool IsCollectionItem(const QString& text, const vb::Collection<QString>& collection) {
    return IsCollectionItem(text, &collection);
}

// The non-blank parts between the delimiters (matched without regard to case), trimmed and keyed by
// themselves; a repeated part is skipped, so the first wins.
vb::Collection<QString> SplitToCollection(const QString& text, const QString& delimiter);
// The lines of a text file as by SplitToCollection; none when the file is empty or missing.
std::optional<vb::Collection<QString>> LoadListFile(const QString& path);

// Item keys of list and tree controls are kept in this data role of column 0 (the routines that
// work on the controls are in corewindows/modCommonUi.h).
inline constexpr int ItemKeyRole = Qt::UserRole + 0x4B;

// Returns after n seconds, letting events run meanwhile.
void WaitSeconds(int seconds);

// --- Reports -------------------------------------------------------------------------------

// The reporter identity for the next report: each field from the settings, or, when that setting
// is "", from the dealer profile (company, e-mail, web site) or the application title (name).
// Null, after logging "SetReporter_Error" and the description, when the settings or the dealer
// profile are not loaded.
ReporterPtr SetReporter();

} // namespace modCommon
