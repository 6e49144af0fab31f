#include "lookup/EngineDataFile.h"

#include "core/modCommon.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/IniFile.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"

#include <QHash>
#include <QSet>
#include <exception>

namespace EngineDataFile {

namespace {

struct TextKey {
    const char* key;
    QString EngineRecord::*field;
};

// Text keys in the order the engine walk reads them.
const TextKey kTextKeys[] = {
    {"EngineKey", &EngineRecord::EngineKey},
    {"EngineURL", &EngineRecord::EngineURL},
    {"LoginURL", &EngineRecord::LoginURL},
    {"SearchURL", &EngineRecord::SearchURL},
    {"QueryKeyword1", &EngineRecord::QueryKeyword1},
    {"QueryKeyword2", &EngineRecord::QueryKeyword2},
    {"PostString", &EngineRecord::PostString},
    {"SubmitMethod", &EngineRecord::SubmitMethod},
    {"ResultStartString", &EngineRecord::ResultStartString},
    {"ResultEndString", &EngineRecord::ResultEndString},
    {"Sectionstart", &EngineRecord::Sectionstart},
    {"SectionEnd", &EngineRecord::SectionEnd},
    {"NoFoundString", &EngineRecord::NoFoundString},
    {"FilterKeyword1", &EngineRecord::FilterKeyword1},
    {"FilterKeyword2", &EngineRecord::FilterKeyword2},
    {"HREF_KEYWORD1", &EngineRecord::HREF_KEYWORD1},
    {"HREF_KEYWORD2", &EngineRecord::HREF_KEYWORD2},
    {"NextPage1", &EngineRecord::NextPage1},
    {"NextPage2", &EngineRecord::NextPage2},
    {"NextPage3", &EngineRecord::NextPage3},
    {"NextPage4", &EngineRecord::NextPage4},
    {"LinkType", &EngineRecord::LinkType},
    {"beginTitle", &EngineRecord::beginTitle},
    {"endTitle", &EngineRecord::endTitle},
    {"beginURL", &EngineRecord::beginURL},
    {"endURL", &EngineRecord::endURL},
    {"beginMatches", &EngineRecord::beginMatches},
    {"endMatches", &EngineRecord::endMatches},
    {"QuerySuggest1", &EngineRecord::QuerySuggest1},
    {"QuerySuggest2", &EngineRecord::QuerySuggest2},
    {"SuggestStartString", &EngineRecord::SuggestStartString},
    {"SuggestEndString", &EngineRecord::SuggestEndString},
    {"SuggestSectionStart", &EngineRecord::SuggestSectionStart},
    {"SuggestSectionEnd", &EngineRecord::SuggestSectionEnd},
    {"beginCountSection", &EngineRecord::beginCountSection},
    {"endCountSection", &EngineRecord::endCountSection},
    {"begineKeywordSection", &EngineRecord::begineKeywordSection},
    {"endKeywordSection", &EngineRecord::endKeywordSection},
};

struct NumberKey {
    const char* key;
    int16_t EngineRecord::*field;
};

const NumberKey kNumberKeys[] = {
    {"Start", &EngineRecord::Start},
    {"PerPage", &EngineRecord::PerPage},
    {"Weight", &EngineRecord::Weight},
};

// The builder's key texts, some with a blank before "=" (readers ignore it).
struct WrittenKey {
    const char* text;
    QString EngineRecord::*field; // nullptr: "Host", made from EngineURL
};

const WrittenKey kWrittenKeys[] = {
    {"EngineKey=", &EngineRecord::EngineKey},
    {"EngineURL =", &EngineRecord::EngineURL},
    {"SearchURL =", &EngineRecord::SearchURL},
    {"Host =", nullptr},
    {"QueryKeyword1 =", &EngineRecord::QueryKeyword1},
    {"QueryKeyword2=", &EngineRecord::QueryKeyword2},
    {"PostString =", &EngineRecord::PostString},
    {"SubmitMethod =", &EngineRecord::SubmitMethod},
    {"ResultStartString =", &EngineRecord::ResultStartString},
    {"ResultEndString =", &EngineRecord::ResultEndString},
    {"Sectionstart=", &EngineRecord::Sectionstart},
    {"SectionEnd=", &EngineRecord::SectionEnd},
    {"beginTitle =", &EngineRecord::beginTitle},
    {"endTitle =", &EngineRecord::endTitle},
    {"NextPage1 =", &EngineRecord::NextPage1},
    {"NextPage2 =", &EngineRecord::NextPage2},
    {"NextPage3 =", &EngineRecord::NextPage3},
    {"NextPage4 =", &EngineRecord::NextPage4},
    {"beginURL =", &EngineRecord::beginURL},
    {"endURL =", &EngineRecord::endURL},
    {"beginMatches =", &EngineRecord::beginMatches},
    {"endMatches =", &EngineRecord::endMatches},
};

const QString kCRLF = QStringLiteral("\r\n");

QString identity(const QString& market, const QString& name) {
    return market.toCaseFolded() + QChar(0) + name.toCaseFolded();
}

// Values of one numbered list ("1", "2", ...) up to the first empty one.
QStringList numberedList(const IniFile& ini, const QString& section) {
    QStringList values;
    for (int number = 1;; ++number) {
        const QString value = ini.value(section, QString::number(number));
        if (value.isEmpty())
            return values;
        values.append(value);
    }
}

// A line break inside a value would end it and turn the rest into a line of its own.
QString singleLine(QString text) {
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    text.remove(QChar(0));
    return text;
}

// The first few names of a list, quoted: "A", "B" and 2 more.
QString quotedNames(const QStringList& names) {
    constexpr int kNamed = 5;
    QStringList quoted;
    for (const QString& name : names.mid(0, kNamed))
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    QString text = quoted.join(QStringLiteral(", "));
    if (names.size() > kNamed)
        text += QStringLiteral(" and %1 more").arg(names.size() - kNamed);
    return text;
}

// A whole file may end without a line break, but not in the middle of a key name or header.
std::optional<QString> lastLineCutSign(const QByteArray& text) {
    if (text.endsWith('\n') || text.endsWith('\r'))
        return std::nullopt;
    const QByteArray last = text.mid(text.lastIndexOf('\n') + 1).trimmed();
    if (last.isEmpty() || last.startsWith(';'))
        return std::nullopt; // a comment carries nothing that a cut could lose
    // Read the way the file is read: a line the reader makes nothing of was cut.
    const IniFile probe = IniFile::fromBytes(QByteArray("[Probe]\r\n") + last);
    if (probe.sections().size() == 1 && probe.keys(QStringLiteral("Probe")).isEmpty())
        return QStringLiteral("its last line \"%1\" is cut off").arg(QString::fromUtf8(last).left(40));
    return std::nullopt;
}

// The keys without which a lookup on an engine finds nothing: the query address, the end of each
// result and the markers of its title and address (a result without a title or an address is not
// read). Every other key may be missing from a whole file: it reads as empty or 0.
const char* const kLookupKeys[] = {"EngineURL", "SectionEnd", "beginTitle", "endTitle", "beginURL", "endURL"};
// Keyword research reads only the addresses of an engine's results: an engine that only the
// keyword builder's list names needs no title markers.
const char* const kResearchKeys[] = {"EngineURL", "SectionEnd", "beginURL", "endURL"};

// A cut inside the engine section that ends the file (the last one a market's list or the keyword
// builder's list names) leaves it without one of the keys its use runs on. The engines of one file
// need not share their other keys, so no more is asked of it.
std::optional<QString> lastEngineCutSign(const IniFile& ini) {
    struct Listed {
        QString name;         // as first listed
        bool looksUp = false; // a market lists it: lookups run on it
    };
    QHash<QString, Listed> listed; // by folded section name
    const auto note = [&](const QString& name, bool looksUp) {
        if (!ini.hasSection(name))
            return;
        const QString folded = name.trimmed().toCaseFolded();
        auto entry = listed.find(folded);
        if (entry == listed.end())
            entry = listed.insert(folded, Listed{name.trimmed()});
        entry->looksUp = entry->looksUp || looksUp;
    };
    for (const QString& market : numberedList(ini, QStringLiteral("Markets")))
        for (const QString& name : numberedList(ini, market))
            note(name, true);
    for (const QString& name : numberedList(ini, QStringLiteral("KeywordBuilder")))
        note(name, false);
    QString last;
    for (const QString& section : ini.sections())
        if (listed.contains(section.toCaseFolded()))
            last = section;
    if (last.isEmpty())
        return std::nullopt;

    const Listed& engine = listed[last.toCaseFolded()];
    QSet<QString> held;
    for (const QString& key : ini.keys(last))
        held.insert(key.toCaseFolded());
    QStringList lacking;
    const auto ask = [&](const auto& keys) {
        for (const char* key : keys)
            if (!held.contains(QString::fromLatin1(key).toCaseFolded()))
                lacking.append(QLatin1String(key));
    };
    if (engine.looksUp)
        ask(kLookupKeys);
    else
        ask(kResearchKeys);
    if (lacking.isEmpty())
        return std::nullopt;
    return QStringLiteral("the engine \"%1\" lacks %2").arg(engine.name, quotedNames(lacking));
}

} // namespace

const QStringList& BuilderMarkets() {
    static const QStringList markets{QStringLiteral("US/Global"), QStringLiteral("UK/European"),
                                     QStringLiteral("Australia/NZ"), QStringLiteral("Asia"),
                                     QStringLiteral("Others")};
    return markets;
}

int16_t NumberValue(const QString& text) {
    return vb::CInt(vb::Val(text));
}

ReadResult Read(const QByteArray& bytes, const std::vector<EngineRecord>& known) {
    ReadResult result;
    const IniFile ini = IniFile::fromBytes(bytes);
    QSet<QString> seen;
    for (const EngineRecord& record : known)
        seen.insert(identity(record.Market, record.Name));

    for (const QString& market : numberedList(ini, QStringLiteral("Markets"))) {
        for (const QString& listedName : numberedList(ini, market)) {
            const QString name = vb::Trim(listedName);
            const QString key = identity(market, name);
            if (seen.contains(key))
                continue;
            try {
                EngineRecord record;
                record.Market = market;
                record.Name = name;
                for (const TextKey& textKey : kTextKeys)
                    record.*textKey.field = vb::Trim(ini.value(listedName, QLatin1String(textKey.key)));
                for (const NumberKey& numberKey : kNumberKeys)
                    record.*numberKey.field =
                        NumberValue(ini.value(listedName, QLatin1String(numberKey.key)));
                seen.insert(key);
                if (!ini.hasSection(listedName))
                    result.withoutSection.append(name);
                result.engines.push_back(std::move(record));
            } catch (const std::exception& e) {
                result.problems.append(QStringLiteral("engine \"%1\" of market \"%2\" left out: %3")
                                           .arg(name, market, vb::describe(e)));
            }
        }
    }
    return result;
}

bool IsEngineData(const QByteArray& bytes) {
    return !Read(WithoutEndOfFileMarks(bytes)).engines.empty();
}

QByteArray WithoutEndOfFileMarks(QByteArray bytes) {
    while (bytes.endsWith('\x1A'))
        bytes.chop(1);
    return bytes;
}

QString WithoutEndOfFileMarks(QString text) {
    while (text.endsWith(QChar(0x1A)))
        text.chop(1);
    return text;
}

std::optional<QString> CutShortSign(const QByteArray& bytes) {
    // Every check reads what the save keeps: a list's last entry does not end in those bytes.
    const QByteArray text = WithoutEndOfFileMarks(bytes);
    QStringList missing;
    for (const QString& name : Read(text).withoutSection)
        if (!missing.contains(name, Qt::CaseInsensitive))
            missing.append(name);
    if (!missing.isEmpty())
        return missing.size() == 1
                   ? QStringLiteral("the engine %1 has no section").arg(quotedNames(missing))
                   : QStringLiteral("the engines %1 have no section").arg(quotedNames(missing));

    if (const std::optional<QString> sign = lastLineCutSign(text))
        return sign;
    return lastEngineCutSign(IniFile::fromBytes(text));
}

QStringList CustomEngineMarkets(const std::vector<EngineRecord>& engines) {
    QStringList markets = BuilderMarkets();
    for (const EngineRecord& engine : engines) {
        const QString market = singleLine(engine.Market).trimmed();
        if (!market.isEmpty() && !markets.contains(market, Qt::CaseInsensitive))
            markets.append(market);
    }
    return markets;
}

QString BuildCustomEnginesText(const std::vector<EngineRecord>& engines) {
    QString text = QStringLiteral("[Markets]") + kCRLF;
    const QStringList markets = CustomEngineMarkets(engines);
    for (int i = 0; i < markets.size(); ++i)
        text += QString::number(i + 1) + QLatin1Char('=') + markets[i] + kCRLF;
    text += kCRLF;
    if (engines.empty())
        return text;

    for (const QString& market : markets) {
        QString list;
        int number = 0;
        for (const EngineRecord& engine : engines)
            if (engine.Market.compare(market, Qt::CaseInsensitive) == 0)
                list += QString::number(++number) + QLatin1Char('=') + singleLine(engine.Name) + kCRLF;
        if (number > 0)
            text += QLatin1Char('[') + market + QLatin1Char(']') + kCRLF + list + kCRLF;
    }

    for (const EngineRecord& engine : engines) {
        text += QLatin1Char('[') + singleLine(engine.Name) + QLatin1Char(']') + kCRLF;
        for (const WrittenKey& key : kWrittenKeys) {
            const QString value = key.field ? engine.*key.field : modCommon::GetHostFromURL(engine.EngineURL);
            text += QLatin1String(key.text) + singleLine(value) + kCRLF;
        }
    }
    text += kCRLF;
    return text;
}

QString EngineNameRefusal(const QString& name, const QStringList& otherMarkets) {
    const QString trimmed = singleLine(name).trimmed(); // as the file reads the section name back
    const bool reserved = trimmed.compare(QLatin1String("Markets"), Qt::CaseInsensitive) == 0 ||
                          BuilderMarkets().contains(trimmed, Qt::CaseInsensitive) ||
                          otherMarkets.contains(trimmed, Qt::CaseInsensitive);
    if (!reserved)
        return QString();
    return QStringLiteral("The engine name \"") + name +
           QStringLiteral("\" cannot be used: it is the name of the market list or of a market. "
                          "Please choose another name.");
}

bool SaveCustomEngines(const QString& path, const std::vector<EngineRecord>& engines, QString* refusal) {
    const QStringList markets = CustomEngineMarkets(engines);
    for (const EngineRecord& engine : engines) {
        const QString message = EngineNameRefusal(engine.Name, markets);
        if (!message.isEmpty()) {
            modCommon::WriteLog(QStringLiteral("EngineDataFile_SaveCustomEngines: ") + message);
            if (refusal)
                *refusal = message;
            return false;
        }
    }
    return fileio::writeTextFileAtomic(path, BuildCustomEnginesText(engines));
}

} // namespace EngineDataFile
