#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// One search engine as the engine data file defines it: the query and the markers by which its
// result pages are cut.
struct EngineRecord {
    QString Market;
    QString Name;
    QString EngineKey;
    QString EngineURL;
    QString SearchURL;
    QString LoginURL;
    QString QueryKeyword1;
    QString QueryKeyword2;
    QString PostString;
    QString SubmitMethod;
    QString NextPage1;
    QString NextPage2;
    QString NextPage3;
    QString NextPage4;
    QString ResultStartString;
    QString ResultEndString;
    QString Sectionstart;
    QString SectionEnd;
    QString NoFoundString;
    QString FilterKeyword1;
    QString FilterKeyword2;
    QString HREF_KEYWORD1;
    QString HREF_KEYWORD2;
    QString LinkType;
    int16_t Start = 0;
    int16_t PerPage = 0;
    QString beginTitle;
    QString endTitle;
    QString beginURL;
    QString endURL;
    QString beginMatches;
    QString endMatches;
    QString QuerySuggest1;
    QString QuerySuggest2;
    QString SuggestStartString;
    QString SuggestEndString;
    QString SuggestSectionStart;
    QString SuggestSectionEnd;
    QString beginCountSection;
    QString endCountSection;
    QString begineKeywordSection;
    QString endKeywordSection;
    int16_t Weight = 0;
};

// The engine data file "vlteng4.dat" and the custom engines file "Engines.dat": INI text with a
// "Markets" list, one list of engine names per market and one section per engine.
namespace EngineDataFile {

inline constexpr char kEngineDataFileName[] = "vlteng4.dat";
inline constexpr char kCustomEnginesFileName[] = "Engines.dat";

// The markets the engine builder writes, in its order.
const QStringList& BuilderMarkets();

struct ReadResult {
    std::vector<EngineRecord> engines; // in walk order, one per market and name
    QStringList problems;              // one line per engine that could not be read (it is left out)
    QStringList withoutSection;        // names of engines read with no section of their own (all keys empty)
};

// Walks "Markets", each market's list and each engine's section. Lists end at the first empty
// value. An engine whose market and name are already in `known` (or earlier in this walk) is
// skipped; an engine whose number does not fit 16 bits is left out and reported in `problems`.
ReadResult Read(const QByteArray& bytes, const std::vector<EngineRecord>& known = {});

// True when the bytes read as an engine data file that defines at least one engine: the first check
// a download must pass before it replaces the local file (CutShortSign is the second). DOS
// end-of-file bytes that end it are no part of it.
bool IsEngineData(const QByteArray& bytes);

// The text without the DOS end-of-file bytes (0x1A) that end it: they are no part of the last value.
QByteArray WithoutEndOfFileMarks(QByteArray bytes);
QString WithoutEndOfFileMarks(QString text);

// What shows that an engine data file is not whole (cut short where it was made or sent): an
// engine a market lists without its own section, a last line left unended that reads as neither a
// section header, a key nor a ";" comment, or a last engine section (the last one that a market's
// list or the "KeywordBuilder" list names: the one a cut can fall in) without a key its use runs on
// (EngineURL, SectionEnd, beginTitle, endTitle, beginURL and endURL for an engine a market lists;
// the four without the title markers for one only "KeywordBuilder" lists). nullopt when none is
// seen; the DOS end-of-file bytes that end the text are no part of it. A file has no end mark: a
// cut that shows none of these signs cannot be told from a whole file (the update also refuses one
// that defines no engine, ends inside a UTF-8 character or holds a NUL byte), and any cut after the
// last of those keys begins may be such a cut. It leaves the value it falls in cut short, the keys,
// sections and list entries after it missing, and a list entry it falls in cut short, which may
// name another engine.
std::optional<QString> CutShortSign(const QByteArray& bytes);

// The markets of the custom engines file: the builder's five, then any other market an engine
// was read under (kept, so that such an engine is written back where it was).
QStringList CustomEngineMarkets(const std::vector<EngineRecord>& engines);
// The custom engines file as the engine builder writes it, CRLF line ends: its markets, a
// section per market that has engines, then every engine's keys in builder order.
QString BuildCustomEnginesText(const std::vector<EngineRecord>& engines);
// Why an engine cannot be called `name` in the file ("" when it can): a section "Markets" or named
// like a market (a builder market or one of `otherMarkets`) is read as that list, so such an
// engine would lose its fields.
QString EngineNameRefusal(const QString& name, const QStringList& otherMarkets = {});
// Writes that text atomically; false when the write failed or an engine's name is refused (nothing
// is written then; `refusal` receives the message for the user, and it is logged).
bool SaveCustomEngines(const QString& path, const std::vector<EngineRecord>& engines,
                       QString* refusal = nullptr);

// Leading number, halves to even; throws vb::VbError 6 beyond 16 signed bits.
int16_t NumberValue(const QString& text);

} // namespace EngineDataFile
