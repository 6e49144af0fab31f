/*
 * Builds the SOAP request for keyword variations and reads its replies. Settings give an Account,
 * and the country and language list files in the program folder supply the names offered for
 * ticking and, by INI lookup, the codes that are sent. SplitKeywordsGoogle turns seed lines into
 * seed elements, and PostStringGoogle wraps them with the header, languages and countries into one
 * envelope. ReadKeywordVariations parses a reply with pugixml into Variation rows with a computed
 * KEI, and GetUsedUnit reads its units count. Each user-facing failure shows a message box and
 * returns an empty string.
 */
#include "keywords/KeywordTool.h"

#include "core/clsPreference.h"
#include "core/modCommon.h"
#include "core/modFileIO.h"
#include "core/modGlobals.h"
#include "core/modWinApi.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"
#include "projects/MainWindowHost.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>

namespace kwtool {

namespace {

// This is the line end of the list files and of the built XML. FirstSectionNames splits on it, so
// a file with bare LF line ends reads as a single line.
const QString kCrLf = QStringLiteral("\r\n");
// Only the first ten seed lines are read, and later lines are dropped without notice.
constexpr int kMaxSeeds = 10;

// Returns the full path when the file exists. Otherwise it tells the user and returns "", which
// FirstSectionNames and PostStringGoogle treat as no file.
QString listFile(const QString& name, const QString& title) {
    const QString path = paths::join(paths::programFolder(), name);
    if (paths::fileExists(path))
        return path;
    ui().MsgBox(path + QStringLiteral(" is missing.") + kCrLf +
                    QStringLiteral(" Please install it on your computer and try again!!!"),
                UiServices::vbInformation, title);
    return QString();
}

// Local name of an element: "soap:Fault" -> "Fault".
bool hasLocalName(const pugi::xml_node& node, const char* name) {
    const char* qualified = node.name();
    // strrchr finds the last colon. The rest of the name is compared case-sensitively.
    const char* colon = std::strrchr(qualified, ':');
    return std::strcmp(colon ? colon + 1 : qualified, name) == 0;
}

// find_node walks the descendants of root depth-first in document order. It returns the first
// matching element, or an empty node that tests false.
pugi::xml_node firstNamed(const pugi::xml_node& root, const char* name) {
    return root.find_node([name](const pugi::xml_node& node) {
        return node.type() == pugi::node_element && hasLocalName(node, name);
    });
}

QString textOf(const pugi::xml_node& node) {
    // child_value is the first text child, so "<text>a<b/>c</text>" gives "a".
    return node ? QString::fromUtf8(node.child_value()) : QString();
}

// The reply is re-encoded as UTF-8 and parsed as UTF-8, whatever encoding its XML declaration
// names.
bool parse(const QString& reply, pugi::xml_document& document) {
    const QByteArray bytes = reply.toUtf8();
    return bool(document.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()),
                                     pugi::parse_default, pugi::encoding_utf8));
}

// Only the text is escaped. The type is one of Broad, Exact or Phrase from SplitKeywordsGoogle.
QString seedElements(bool negative, const QString& text, const QString& type) {
    return QStringLiteral("<seedKeywords><negative>") +
           (negative ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral("</negative>") +
           kCrLf + QStringLiteral("<text>") + XmlEscape(text) + QStringLiteral("</text>") + kCrLf +
           QStringLiteral("<type>") + type + QStringLiteral("</type></seedKeywords>") + kCrLf;
}

} // namespace

// Without the global preference object every field stays empty. Only Host is trimmed here;
// SoapHeaderGoogle trims the two tokens and sends Email and Password as stored.
Account AccountFromSettings() {
    Account account;
    if (!g_oPreference)
        return account;
    account.Host = vb::Trim(g_oPreference->KeywordToolHost());
    account.Email = g_oPreference->KeywordToolEmail();
    account.Password = g_oPreference->KeywordToolPassword();
    account.DeveloperToken = g_oPreference->KeywordToolDeveloperToken();
    account.ApplicationToken = g_oPreference->KeywordToolApplicationToken();
    return account;
}

// The host may hold only letters, digits, dots and hyphens, with an optional port of one to five
// digits. So "a.b:443" passes, while "a/b", "u@a" or an inner blank give "". The path is appended
// unchecked.
QString ServiceURL(const QString& host, const QString& path) {
    static const QRegularExpression plainHost(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
    const QString trimmed = vb::Trim(host);
    if (trimmed.isEmpty() || !plainHost.match(trimmed).hasMatch())
        return QString();
    return QStringLiteral("https://") + trimmed + path;
}

// All five predefined entities are replaced, so the result fits text content and attributes in
// either quote style. Every other character, control characters included, is copied.
QString XmlEscape(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            escaped += QStringLiteral("&amp;");
            break;
        case '<':
            escaped += QStringLiteral("&lt;");
            break;
        case '>':
            escaped += QStringLiteral("&gt;");
            break;
        case '"':
            escaped += QStringLiteral("&quot;");
            break;
        case '\'':
            escaped += QStringLiteral("&apos;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString CountryCodeFileGoogle() {
    return listFile(QStringLiteral("CountryNCodeGoogle.rpt"), QStringLiteral("Country Code File"));
}

QString LanguageCodeFile() {
    return listFile(QStringLiteral("LanguageNCode.rpt"), QStringLiteral("Language Code File"));
}

// Reads name=value lines up to the first line that starts with stopHeader, skipping other "["
// lines. A name is the untrimmed text before the first "=": "France=FR" gives "France", and "=x"
// gives an empty name.
QStringList FirstSectionNames(const QString& path, const QString& stopHeader) {
    QStringList names;
    if (path.isEmpty())
        return names;
    const QStringList lines = modFileIO::ReadTextFile(path).split(kCrLf);
    // A file with a single line, or without any CRLF, gives no names.
    if (lines.size() < 2)
        return names;
    for (const QString& line : lines) {
        if (line.left(stopHeader.size()) == stopHeader)
            break;
        if (line.startsWith(QLatin1Char('[')))
            continue;
        const int equals = vb::InStr(line, QStringLiteral("="));
        if (equals > 0)
            names.append(line.left(equals - 1));
    }
    return names;
}

QStringList PopulateListCountryGoogle() {
    // A read error is logged and gives an empty list.
    try {
        return FirstSectionNames(CountryCodeFileGoogle(), QStringLiteral("[Country Code]"));
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("modcommon _PopulateListCountryGoogle Error:  ") +
                            vb::describe(e));
        return {};
    }
}

QStringList PopulateListLanguage() {
    try {
        return FirstSectionNames(LanguageCodeFile(), QStringLiteral("[LanguageCode]"));
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("modcommon _PopulateListLanguage Error:  ") + vb::describe(e));
        return {};
    }
}

// A leading "-" makes a seed negative. After that, "[..]" marks Exact, a double-quoted line marks
// Phrase, and anything else is Broad. So "-[red car]" is a negative Exact seed "red car", while a
// lone "[" stays Broad because both marks need two characters. Lines are not trimmed, so an empty
// line is a positive Broad seed with empty text.
QString SplitKeywordsGoogle(const QStringList& lines) {
    try {
        QString elements;
        bool anyPositive = false;
        for (int i = 0; i < lines.size() && i < kMaxSeeds; ++i) {
            const QString& line = lines[i];
            const bool negative = line.startsWith(QLatin1Char('-'));
            QString text = negative ? line.mid(1) : line;
            QString type = QStringLiteral("Broad");
            if (text.size() >= 2 && text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
                type = QStringLiteral("Exact");
                text = text.mid(1, text.size() - 2);
            } else if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) &&
                       text.endsWith(QLatin1Char('"'))) {
                type = QStringLiteral("Phrase");
                text = text.mid(1, text.size() - 2);
            }
            anyPositive = anyPositive || !negative;
            elements += seedElements(negative, text, type);
        }
        // Only the lines actually read count. If all of them are negative, a box is shown and ""
        // returned.
        if (!anyPositive) {
            ui().MsgBox(QStringLiteral("Please enter at least one keyword as positive Keyword"),
                        UiServices::vbInformation, QStringLiteral("Positive Keywords"));
            return QString();
        }
        return elements;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordResearch_SplitKeywordsGoogle error:  ") +
                            vb::describe(e));
        return QString();
    }
}

QString SoapHeaderGoogle(const Account& account) {
    return QStringLiteral("<soap:Header>") + kCrLf + QStringLiteral("<email>") + XmlEscape(account.Email) +
           QStringLiteral("</email>") + kCrLf + QStringLiteral("<password>") + XmlEscape(account.Password) +
           QStringLiteral("</password>") + kCrLf + QStringLiteral("<useragent>Marlquist</useragent>") +
           kCrLf + QStringLiteral("<developerToken>") + XmlEscape(vb::Trim(account.DeveloperToken)) +
           QStringLiteral("</developerToken><applicationToken>") +
           XmlEscape(vb::Trim(account.ApplicationToken)) + QStringLiteral("</applicationToken>") + kCrLf +
           QStringLiteral("</soap:Header>");
}

// The steps run in order: list files, seeds, languages, countries. The first failing step returns
// "". *noTicks, when given, is set only for the two empty-tick cases, so those can be told apart
// from the other failures.
QString PostStringGoogle(const RequestInput& input, bool* noTicks) {
    try {
        const QString countryFile = CountryCodeFileGoogle();
        if (programShuttingDown())
            return QString(); // the program ended under its missing-file box
        const QString languageFile = LanguageCodeFile();
        if (vb::Trim(countryFile).isEmpty() || vb::Trim(languageFile).isEmpty())
            return QString();
        QString seedText = vb::Trim(input.SeedText);
        // CRLF becomes LF before the split, so both line-end styles give one seed per line.
        seedText.replace(kCrLf, QStringLiteral("\n"));
        const QString seeds = SplitKeywordsGoogle(seedText.split(QLatin1Char('\n')));
        if (vb::Trim(seeds).isEmpty())
            return QString();
        if (input.TickedLanguages.isEmpty()) {
            if (noTicks)
                *noTicks = true;
            ui().MsgBox(QStringLiteral("Please tick at least one language"), UiServices::vbInformation,
                        QStringLiteral("Select Language"));
            return QString();
        }
        QString languages;
        for (const QString& name : input.TickedLanguages) {
            // A ticked name without a code in the file is skipped silently. If every tick misses,
            // the request has no languages element but is still built.
            const QString code = vb::Trim(modWinApi::ReadINI(languageFile, QStringLiteral("Language"), name));
            if (!code.isEmpty())
                languages +=
                    QStringLiteral("<languages>") + XmlEscape(code) + QStringLiteral("</languages>") + kCrLf;
        }
        if (input.TickedCountries.isEmpty()) {
            if (noTicks)
                *noTicks = true;
            ui().MsgBox(QStringLiteral("Please tick at least one Country"), UiServices::vbInformation,
                        QStringLiteral("Select Language"));
            return QString();
        }
        QString countries;
        for (const QString& name : input.TickedCountries) {
            const QString code =
                vb::Trim(modWinApi::ReadINI(countryFile, QStringLiteral("Country Name"), name));
            if (!code.isEmpty())
                countries +=
                    QStringLiteral("<countries>") + XmlEscape(code) + QStringLiteral("</countries>") + kCrLf;
        }
        const QString body =
            QStringLiteral("<soap:Body>") + kCrLf + QStringLiteral("<getKeywordVariations>") + kCrLf + seeds +
            QStringLiteral("<useSynonyms>false</useSynonyms>") + kCrLf + languages + countries +
            QStringLiteral("</getKeywordVariations>") + kCrLf + QStringLiteral("</soap:Body>") + kCrLf;
        // The default namespace is the service URL on the account's host. A host that ServiceURL
        // refuses leaves the namespace empty but does not stop the request.
        const QString serviceNamespace = ServiceURL(input.Service.Host, QStringLiteral("/api/adwords/v13"));
        return QStringLiteral("<soap:Envelope xmlns=\"") + XmlEscape(serviceNamespace) +
               QStringLiteral("\" xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">") +
               kCrLf + SoapHeaderGoogle(input.Service) + kCrLf + body + QStringLiteral("</soap:Envelope>");
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_PostStringGoogle error:  ") + vb::describe(e));
        return QString();
    }
}

// KEI is volume / (competition × 100000) × 10000, rounded to four decimals. A volume of 50000 with
// competition 0.5 gives 50000 / 50000 = 1, then 10000, then 1 after dividing back. A competition
// that is zero, negative or not a number gives "0".
QString KEIText(const QString& volume, const QString& competition) {
    const double v = vb::Val(volume);
    const double c = vb::Val(competition);
    if (!(c > 0))
        return QStringLiteral("0");
    // The factor is 1: the same reply always gives the same index.
    const double kei = std::nearbyint(v / (c * 100000.0) * 10000.0) / 10000.0;
    // Values beyond a double (a volume of 1e999, a competition of 1e-320) give no index, like a
    // competition of 0, rather than "inf" or "nan".
    if (!std::isfinite(v) || !std::isfinite(kei))
        return QStringLiteral("0");
    return vb::NumberText(kei);
}

// The reply is checked in steps: well-formed XML, an Envelope root, then no Fault anywhere. The
// first failed step gives its kind and leaves the rows empty. Otherwise each moreSpecific element,
// found by local name in document order, becomes a row if it has a text element.
ReplyKind ReadKeywordVariations(const QString& reply, const QString& languageFile, QList<Variation>& rows) {
    rows.clear();
    pugi::xml_document document;
    if (!parse(reply, document))
        return ReplyKind::NotXml;
    if (!hasLocalName(document.document_element(), "Envelope"))
        return ReplyKind::NotSoap;
    if (firstNamed(document, "Fault"))
        return ReplyKind::Fault;
    QSet<QString> seen; // case-folded texts
    for (const pugi::xpath_node& match : document.select_nodes("//*[local-name()='moreSpecific']")) {
        const pugi::xml_node entry = match.node();
        try {
            const pugi::xml_node textNode = firstNamed(entry, "text");
            if (!textNode)
                continue;
            Variation row;
            row.Text = textOf(textNode);
            // Texts that are equal after case folding are duplicates. The first one is kept; each
            // later one is logged and dropped.
            const QString folded = row.Text.toCaseFolded();
            if (seen.contains(folded)) {
                // A repeated text is skipped; the listing goes on.
                modCommon::WriteLog(QStringLiteral("clsKeywordBuilder_GetResultGoogle: ") +
                                    vb::VbError(vb::ErrDuplicateKey).description());
                continue;
            }
            const QString code = textOf(firstNamed(entry, "language"));
            // The language is shown by its name from the LanguageCode section. Without a code or a
            // file it stays empty.
            if (!code.isEmpty() && !languageFile.isEmpty())
                row.Language = modWinApi::ReadINI(languageFile, QStringLiteral("LanguageCode"), code);
            row.Competition = textOf(firstNamed(entry, "advertiserCompetitionScale"));
            const QString volume = textOf(firstNamed(entry, "avgSearchVolume"));
            // Without a search volume, Volume and KEI stay empty. Volume is shown in thousands
            // groups, while the KEI uses the raw volume text.
            if (!volume.isEmpty()) {
                row.Volume = vb::Format(vb::Val(volume), QStringLiteral("###,###,##0"));
                row.KEI = KEIText(volume, row.Competition);
            }
            seen.insert(folded);
            rows.append(row);
        } catch (const std::exception& e) {
            modCommon::WriteLog(QStringLiteral("clsKeywordBuilder_GetResultGoogle: ") + vb::describe(e));
            break;
        }
    }
    return ReplyKind::Variations;
}

// A blank reply and a non-numeric units text both count as 0. Unparsable XML or a missing units
// element is logged and gives no value, so a read failure differs from zero units.
std::optional<int> GetUsedUnit(const QString& reply) {
    try {
        if (vb::Trim(reply).isEmpty())
            return 0;
        pugi::xml_document document;
        if (!parse(reply, document))
            throw vb::VbError(vb::ErrTypeMismatch);
        const pugi::xml_node units = firstNamed(document, "units");
        if (!units)
            throw vb::VbError(vb::ErrObjectNotSet);
        const QString text = vb::Trim(textOf(units));
        if (!vb::IsNumeric(text))
            return 0;
        return vb::CInt(vb::CDbl(text));
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsAPIQuota_getUsedUnit_Error: ") + vb::describe(e));
        return std::nullopt;
    }
}

} // namespace kwtool
