#pragma once

#include <QString>
#include <cstdint>

// Installation-wide configuration: the dealer profile ("trelvane.ini" in the Windows folder, with
// the maker's values when none is installed), the first-start flag, the installation identity and
// the monthly counter of keyword-service units (local machine key g_sRegSetting).
class clsRegister {
public:
    // The maker's own profile, used when no dealer profile is installed.
    struct MakerDefaults {
        QString dealerID = QStringLiteral("QXJ");
        QString companyName = QStringLiteral("Orlenwood Software");
        QString salesEmail = QStringLiteral("sales@orlenwood.com");
        QString homePage = QStringLiteral("http://www.orlenwood.com");
        QString productPage = QStringLiteral("http://www.orlenwood.com/veltrosa/");
        QString upgradePage = QStringLiteral("http://www.orlenwood.com/veltrosa/upgrade.html");
        QString supportPage = QStringLiteral("http://www.orlenwood.com/support/");
        QString tutorialPage = QStringLiteral("http://www.orlenwood.com/veltrosa/tutorial.html");
        QString statisticsSite = QStringLiteral("http://www.quorvane.com");
        QString userGuide = QStringLiteral("http://www.orlenwood.com/veltrosa/manual.pdf");
    };
    static const MakerDefaults& makerDefaults();
    // Packaging and tests may install other maker values.
    static void setMakerDefaults(const MakerDefaults& defaults);

    // Units of a month at which the keyword service stops being asked.
    static constexpr int32_t kMonthlyUnitLimit = 2000;

    const QString& Dealername() const { return m_Dealername; }
    void setDealername(const QString& value) { m_Dealername = value; }
    const QString& DealerEmail() const { return m_DealerEmail; }
    void setDealerEmail(const QString& value) { m_DealerEmail = value; }
    const QString& DealerURL() const { return m_DealerURL; }
    void setDealerURL(const QString& value) { m_DealerURL = value; }
    const QString& UpdateURL() const { return m_UpdateURL; }
    void setUpdateURL(const QString& value) { m_UpdateURL = value; }
    const QString& SupportURL() const { return m_SupportURL; }
    void setSupportURL(const QString& value) { m_SupportURL = value; }
    const QString& QuorvaneURL() const { return m_QuorvaneURL; }
    void setQuorvaneURL(const QString& value) { m_QuorvaneURL = value; }
    const QString& PDFLocation() const { return m_PDFLocation; }
    const QString& TutorialPage() const { return m_TutorialPage; }
    bool FirstTime() const { return m_FirstTime; }
    const QString& DealerID() const { return m_DealerID; }
    void setDealerID(const QString& value) { m_DealerID = value; }

    // Installation identity, "" when not stored: the customer identifier ("SN") and user name.
    const QString& CustomerID() const { return m_CustomerID; }
    const QString& UserName() const { return m_UserName; }

    // Sets the first-start flag, loads the identity, the unit counter and the dealer profile.
    void GetSettings();

    // True when this month's units have reached the limit.
    bool isExceedQuota();
    // Adds n units to this month's count and stores it ("GAQ", "LQM", "LQY"). A sum beyond the
    // 32-bit range throws VbError 6 (Overflow).
    void SetGoogleAPIQuota(int32_t n);

    int32_t UnitCount() const { return m_UnitCounter; }

private:
    void MarkFirstStart();
    void LoadIdentity();
    void LoadUnitCounter();
    void LoadDealerProfile();
    void ApplyDefaults();
    // A count held from an earlier month or year starts again at 0.
    void RollOverMonth();

    QString m_Dealername;
    QString m_DealerEmail;
    QString m_DealerURL;
    QString m_UpdateURL;
    QString m_SupportURL;
    QString m_QuorvaneURL;
    QString m_PDFLocation;
    QString m_TutorialPage;
    QString m_DealerID;
    QString m_CustomerID;
    QString m_UserName;
    bool m_FirstTime = false;
    bool m_ProfileNamed = false;

    int32_t m_UnitCounter = 0;
    QString m_UnitMonth;
    QString m_UnitYear; // "" for a count stored without its year
};
