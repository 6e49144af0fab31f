#pragma once

#include "core/clsNameValue.h"
#include "platform/vb/Collection.h"

#include <QString>

using NameValueCollection = vb::Collection<NameValuePtr>;

// The user's settings: connection, SMTP login, reporter identity, scheduler and tray switches,
// working folder and the two score weight tables. Stored as strings under the current user's
// g_sRegPreference key, the weights under g_sRegEngineWeight and g_sRegPositionWeight.
class clsPreference {
public:
    // Takes the default engine weights from the installed engine table and the built-in
    // position weights.
    clsPreference();

    int HideIcon() const { return m_HideIcon; }
    void setHideIcon(int value) { m_HideIcon = value; }
    const QString& Proxy() const { return m_Proxy; }
    void setProxy(const QString& value) { m_Proxy = value; }
    const QString& TimeOut() const { return m_TimeOut; }
    void setTimeOut(const QString& value) { m_TimeOut = value; }
    // Seconds between two queries of one engine while nothing is stored: what the Configuration
    // window shows is what the lookups apply.
    static constexpr char kDefaultTimeDelay[] = "5";
    const QString& TimeDelay() const { return m_TimeDelay; }
    void setTimeDelay(const QString& value) { m_TimeDelay = value; }
    int ConnectionsRanking() const { return m_ConnectionsRanking; }
    void setConnectionsRanking(int value) { m_ConnectionsRanking = value; }
    const QString& ConfirmConnection() const { return m_ConfirmConnection; }
    void setConfirmConnection(const QString& value) { m_ConfirmConnection = value; }
    const QString& Port() const { return m_Port; }
    void setPort(const QString& value) { m_Port = value; }
    const QString& HTTPUserName() const { return m_HTTPUserName; }
    void setHTTPUserName(const QString& value) { m_HTTPUserName = value; }
    const QString& HTTPPassword() const { return m_HTTPPassword; }
    void setHTTPPassword(const QString& value) { m_HTTPPassword = value; }
    const QString& SMTPServer() const { return m_SMTPServer; }
    void setSMTPServer(const QString& value) { m_SMTPServer = value; }
    const QString& SMTPPort() const { return m_SMTPPort; }
    void setSMTPPort(const QString& value) { m_SMTPPort = value; }
    int SMTPAuthenticate() const { return m_SMTPAuthenticate; }
    void setSMTPAuthenticate(int value) { m_SMTPAuthenticate = value; }
    const QString& SMTPUserName() const { return m_SMTPUserName; }
    void setSMTPUserName(const QString& value) { m_SMTPUserName = value; }
    const QString& SMTPPassword() const { return m_SMTPPassword; }
    void setSMTPPassword(const QString& value) { m_SMTPPassword = value; }
    const QString& ReporterName() const { return m_ReporterName; }
    void setReporterName(const QString& value) { m_ReporterName = value; }
    const QString& CompanyName() const { return m_CompanyName; }
    void setCompanyName(const QString& value) { m_CompanyName = value; }
    const QString& Email() const { return m_Email; }
    void setEmail(const QString& value) { m_Email = value; }
    const QString& LogoURL() const { return m_LogoURL; }
    void setLogoURL(const QString& value) { m_LogoURL = value; }
    const QString& WebSite() const { return m_WebSite; }
    void setWebSite(const QString& value) { m_WebSite = value; }
    const QString& LogoPosition() const { return m_LogoPosition; }
    void setLogoPosition(const QString& value) { m_LogoPosition = value; }
    int AccessType() const { return m_AccessType; }
    void setAccessType(int value) { m_AccessType = value; }
    const QString& MaxListing() const { return m_MaxListing; }
    void setMaxListing(const QString& value) { m_MaxListing = value; }
    bool SchedulerEnable() const { return m_SchedulerEnable; }
    void setSchedulerEnable(bool value) { m_SchedulerEnable = value; }
    int UpdateEngineData() const { return m_UpdateEngineData; }
    void setUpdateEngineData(int value) { m_UpdateEngineData = value; }
    const QString& LastUpdate() const { return m_LastUpdate; }
    void setLastUpdate(const QString& value) { m_LastUpdate = value; }
    const QString& WorkingFolder() const { return m_WorkingFolder; }
    void setWorkingFolder(const QString& value) { m_WorkingFolder = value; }

    // Vendor web server (scheme and host, no trailing "/") and the keyword-suggestion account.
    const QString& VendorServerURL() const { return m_VendorServerURL; }
    void setVendorServerURL(const QString& value) { m_VendorServerURL = value; }
    // Engine data download server: a host, or an http/https address of its root; no built-in one.
    const QString& EngineDataServer() const { return m_EngineDataServer; }
    void setEngineDataServer(const QString& value) { m_EngineDataServer = value; }
    const QString& KeywordToolHost() const { return m_KeywordToolHost; }
    void setKeywordToolHost(const QString& value) { m_KeywordToolHost = value; }
    const QString& KeywordToolEmail() const { return m_KeywordToolEmail; }
    void setKeywordToolEmail(const QString& value) { m_KeywordToolEmail = value; }
    const QString& KeywordToolPassword() const { return m_KeywordToolPassword; }
    void setKeywordToolPassword(const QString& value) { m_KeywordToolPassword = value; }
    const QString& KeywordToolDeveloperToken() const { return m_KeywordToolDeveloperToken; }
    void setKeywordToolDeveloperToken(const QString& value) { m_KeywordToolDeveloperToken = value; }
    const QString& KeywordToolApplicationToken() const { return m_KeywordToolApplicationToken; }
    void setKeywordToolApplicationToken(const QString& value) { m_KeywordToolApplicationToken = value; }

    // The weight tables are shared, not copied: changing an item changes the settings.
    // EngineWeight: Name = engine name (also the key), Value = weight as text.
    NameValueCollection& EngineWeight() { return m_EngineWeight; }
    const NameValueCollection& EngineWeight() const { return m_EngineWeight; }
    void setEngineWeight(const NameValueCollection& weights) { m_EngineWeight = weights; }
    // PosWeight: Name = position "1".."50" (also the key), Value = weight as text.
    NameValueCollection& PosWeight() { return m_PosWeight; }
    const NameValueCollection& PosWeight() const { return m_PosWeight; }
    void setPosWeight(const NameValueCollection& weights) { m_PosWeight = weights; }

    // Loads every setting from the registry. A value that cannot be read keeps its default, is
    // reported once (box "GetSetting Preference") and logged, and the reading goes on.
    void GetSettings();
    // Writes every setting to the registry in one atomic rewrite: all of them are stored or none
    // is. A failure is logged and shown ("SaveSetting Preference"); true when everything was stored.
    bool SaveSettings();
    // The working folder setting; when empty, the stored one; when that is empty too, the default
    // working folder (paths::defaultWorkingFolder: the per-user data folder).
    QString GetWorkingPath();

    // One entry per engine of the engine table, in table order (a name listed twice keeps its first
    // entry): the stored weight, else the engine's default weight. Engines missing from the table
    // are dropped from the collection (their stored weights stay in the registry).
    void RefreshEngineWeights();

    // The built-in position weights: 50 entries keyed "1".."50".
    static NameValueCollection InitPositionWeights();

private:
    void InitEngineWeights();
    void LoadEngineWeights();
    void LoadPositionWeights();
    bool SaveEngineWeight();
    bool SavePositionWeight();

    int m_HideIcon = 0;
    QString m_Proxy;
    QString m_TimeOut;
    QString m_TimeDelay;
    int m_ConnectionsRanking = 0;
    QString m_ConfirmConnection;
    QString m_Port;
    QString m_HTTPUserName;
    QString m_HTTPPassword;
    QString m_SMTPServer;
    QString m_SMTPPort;
    int m_SMTPAuthenticate = 0;
    QString m_SMTPUserName;
    QString m_SMTPPassword;
    QString m_ReporterName;
    QString m_CompanyName;
    QString m_Email;
    QString m_LogoURL;
    QString m_WebSite;
    QString m_LogoPosition;
    int m_AccessType = 0;
    QString m_MaxListing;
    bool m_SchedulerEnable = false;
    int m_UpdateEngineData = 0;
    QString m_LastUpdate;
    QString m_WorkingFolder;
    QString m_VendorServerURL;
    QString m_EngineDataServer;
    QString m_KeywordToolHost;
    QString m_KeywordToolEmail;
    QString m_KeywordToolPassword;
    QString m_KeywordToolDeveloperToken;
    QString m_KeywordToolApplicationToken;
    NameValueCollection m_EngineWeight;
    NameValueCollection m_PosWeight;
};
