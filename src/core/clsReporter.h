#pragma once

#include <QString>
#include <memory>

// The identity printed on every report: who made it, how to reach them, and where the logo goes.
// Built afresh before each report by modCommon::SetReporter, never changed afterwards.
class clsReporter {
public:
    const QString& Name() const { return m_Name; }
    void setName(const QString& value) { m_Name = value; }
    const QString& Email() const { return m_Email; }
    void setEmail(const QString& value) { m_Email = value; }
    // With a scheme ("http://" put in front when the setting had none).
    const QString& URL() const { return m_URL; }
    void setURL(const QString& value) { m_URL = value; }
    const QString& Company() const { return m_Company; }
    void setCompany(const QString& value) { m_Company = value; }
    const QString& LogoURL() const { return m_LogoURL; }
    void setLogoURL(const QString& value) { m_LogoURL = value; }
    // "Top", "Bottom", "Top&Bottom" or "".
    const QString& LogoPosition() const { return m_LogoPosition; }
    void setLogoPosition(const QString& value) { m_LogoPosition = value; }
    const QString& TutorialPage() const { return m_TutorialPage; }
    void setTutorialPage(const QString& value) { m_TutorialPage = value; }

private:
    QString m_Name;
    QString m_Email;
    QString m_URL;
    QString m_Company;
    QString m_LogoURL;
    QString m_LogoPosition;
    QString m_TutorialPage;
};

using ReporterPtr = std::shared_ptr<clsReporter>;
