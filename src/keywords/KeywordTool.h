#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The keyword-suggestion service (SOAP 1.1 over HTTPS, operation getKeywordVariations): its
// country and language list files, the request text and the reading of its reply.
namespace kwtool {

// The service account from the settings. The password and the tokens are never logged or shown.
struct Account {
    QString Host; // KeywordToolHost: host name, optionally with ":port"
    QString Email;
    QString Password;
    QString DeveloperToken;
    QString ApplicationToken;
};
Account AccountFromSettings();

// "https://" + host + path, or "" when the host is empty or not a plain host name (with port).
QString ServiceURL(const QString& host,
                   const QString& path = QStringLiteral("/api/adwords/v13/KeywordToolService"));

// "&", "<", ">", '"' and "'" as entities.
QString XmlEscape(const QString& text);

// Paths of the list files in the program folder; "" after the missing-file message when absent.
QString CountryCodeFileGoogle();
QString LanguageCodeFile();
// Names of the first section of a list file, in file order, up to the line that starts with
// `stopHeader` ("[Country Code]" or "[LanguageCode]"); bracketed lines and lines without "="
// are skipped.
QStringList FirstSectionNames(const QString& path, const QString& stopHeader);
QStringList PopulateListCountryGoogle();
QStringList PopulateListLanguage();

// The seedKeywords elements of up to ten seed lines ("-" negative; "[..]" exact, "\"..\"" phrase,
// otherwise broad, read after a "-" too); "" with the positive-keyword message when no line is
// positive.
QString SplitKeywordsGoogle(const QStringList& lines);
QString SoapHeaderGoogle(const Account& account);

struct RequestInput {
    QString SeedText;
    QStringList TickedLanguages; // names as listed
    QStringList TickedCountries;
    Account Service;
};
// The whole request text, or "" when a check failed (its message has been shown). `noTicks` is set
// when a language or country list had no ticked row.
QString PostStringGoogle(const RequestInput& input, bool* noTicks = nullptr);

// One row of the result list.
struct Variation {
    QString Text;
    QString Language;    // name looked up from the language code; "" when unknown
    QString Competition; // advertiserCompetitionScale as sent
    QString Volume;      // avgSearchVolume as "###,###,##0"; "" when not sent
    QString KEI;         // "" when no volume was sent
};
enum class ReplyKind { Variations, NotXml, NotSoap, Fault };
// Reads the moreSpecific entries of a reply (a repeated text is skipped). XML whose root is no
// SOAP envelope is no reply of the service (NotSoap).
ReplyKind ReadKeywordVariations(const QString& reply, const QString& languageFile, QList<Variation>& rows);
// The KEI of a volume and competition text: V / (C x 100000) to four decimals, "0" when C is not
// above 0 or the index is no finite number.
QString KEIText(const QString& volume, const QString& competition);
// The units the reply reports; nullopt (an error) without a units element or above 32767.
std::optional<int> GetUsedUnit(const QString& reply);

} // namespace kwtool
