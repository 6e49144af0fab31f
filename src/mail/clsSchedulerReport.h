#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class clsProject;
class clsSendMail;
class clsVista;

// What the scheduled report mail needs of the report builders: the report window's HTML builders,
// run without any window, in automatic mode, for one project. Each returns true only when its
// page was written.
class SchedulerReportBuilders {
public:
    virtual ~SchedulerReportBuilders() = default;
    // Binds the builders to the project (its report folder, made when missing, and its lookup
    // dates with the newest selected). False when nothing can be built.
    virtual bool Prepare(const std::shared_ptr<clsProject>& project,
                         const std::shared_ptr<clsVista>& vista) = 0;
    virtual bool CreateURLGroupHTML(double reportDate) = 0;
    virtual bool CreateEngineGroupHTML(double reportDate) = 0;
    virtual bool CreateKWGroupHTML(double reportDate) = 0;
    // Automatic mode: the newest lookup date against the one before; `file` gets the page written.
    virtual bool CreateEngGrpDTCmpHTML(QString& file) = 0;
    virtual bool CreateKWGrpDTCmpHTML(QString& file) = 0;
    // One details page per engine of the project, for the report date (the date the mail names the
    // pages by).
    virtual bool CreateDetailsHTML(double reportDate) = 0;
};

using SchedulerReportBuildersFactory = std::function<std::unique_ptr<SchedulerReportBuilders>()>;

// The scheduled report mail: after a scheduled lookup has stored its rankings, the project's
// chosen reports are built (through a fresh set of builders per call) and mailed as attachments
// of one plain-text message to the project's report recipients, through the SMTP settings.
//
// The scheduler keeps one instance and calls WriteSchedulerReport(project, vista) once at the end
// of every scheduled lookup, with the scheduled project and its ranking database (not the project
// on show). The call returns when the reports are built and the send has started; it never throws
// and a failed mail never reaches the caller. Each mail object lives until its Completed, which is
// logged, even when the next call comes first.
class clsSchedulerReport : public QObject {
    Q_OBJECT
public:
    // `builders` makes the builders of one call; empty: the report library's own (reports::BuildReport).
    // `clock` gives today (the report date); empty: the program's clock (vb::Now).
    explicit clsSchedulerReport(SchedulerReportBuildersFactory builders = {},
                                std::function<QDateTime()> clock = {}, QObject* parent = nullptr);
    ~clsSchedulerReport() override;

    void WriteSchedulerReport(const std::shared_ptr<clsProject>& project,
                              const std::shared_ptr<clsVista>& vista);

    // Mails still being sent (tests).
    int MailsInFlight() const;

signals:
    // The outcome of each mail, after it has been logged.
    void MailCompleted(const QString& projectName, int code, const QString& message);

private:
    SchedulerReportBuildersFactory m_builders;
    std::function<QDateTime()> m_clock;
    std::vector<QPointer<clsSendMail>> m_mails;
};
