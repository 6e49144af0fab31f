#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

class clsPreference;

// The preferences dialog's fields as plain values: filled from the settings, checked as a whole,
// and copied into the settings in one step, so the dialog holds no logic of its own.
namespace PreferenceForm {

// Tabs of the dialog.
enum Tab : int { TabServer = 0, TabMailServer = 1, TabProfile = 2, TabScore = 3, TabOption = 4 };

struct WeightRow {
    QString name;  // engine name, or position "1".."50"
    QString value; // as typed
};

struct Fields {
    int accessType = 1; // index of the chosen connection option: 0 Default, 1 Direct, 2 Proxy Server
    QString proxy, port, httpUserName, httpPassword;
    QString smtpServer, smtpPort = QStringLiteral("25");
    bool smtpAuthenticate = false;
    QString smtpUserName, smtpPassword;
    QString reporterName, companyName, reporterEmail, reporterWeb, logoURL;
    bool logoTop = false, logoBottom = false;
    std::vector<WeightRow> engineWeights, positionWeights;
    bool hideIcon = false, confirmConnection = false, updateEngineData = false, schedulerEnable = false;
    QString timeOut, folder, connectionsRanking, timeDelay;
    QString engineDataServer, keywordToolHost, vendorServerURL;
};

// The first failed check: its message box and where the dialog puts the user.
struct Problem {
    QString message;
    int icon = 0; // UiServices icon number
    QString title;
    Tab tab = TabServer;
    QString focus; // object name of the field
    int row = -1;  // weight grid row (0-based over the items), -1 for other fields
};

// The dialog's fields as the settings hold them (stored access type 0 shows as 1).
Fields Load(const clsPreference& preference);

// Every check, in the dialog's order; nullopt when all pass. Nothing is changed.
std::optional<Problem> VerifyForm(const Fields& fields);

// Copies every field into the settings. Call only after VerifyForm passed.
void Commit(const Fields& fields, clsPreference& preference);

// The proxy as stored: without one leading "http://" or "https://".
QString StoredProxy(const QString& typed);

// Weight cell edits. The engine grid takes digits only (editing keys pass); a committed value is
// refused with the returned messages (empty: accepted), shown one after the other.
bool IsEngineWeightCharacter(QChar c);
std::vector<QString> EngineWeightEditMessages(const QString& text);
std::vector<QString> PositionWeightEditMessages(const QString& text);

inline constexpr char kValueRangeMessage[] = "Please enter a value between 0 and 1000";
inline constexpr char kNumberRangeMessage[] = "Please enter a number between 0 and 1000";

} // namespace PreferenceForm
