#pragma once

#include "lookup/frmHTTP.h"
#include "projects/clsProject.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QListWidgetItem;

namespace Ui {
class frmkeywords;
}

// Collects keywords for a project: typed one per line, a text file with its separator, or picked
// from the meta keywords of a site's home page. It only collects; the caller splits the texts
// (keywordtext) and adds them. OK, Cancel and Import hide the dialog, so the caller reads the
// results after the modal show and then releases it.
class frmkeywords : public QDialog, public frmHTTPOwner {
    Q_OBJECT
public:
    enum Action : int32_t { ActionClosed = 0, ActionOK = 1, ActionCancel = 2, ActionImport = 3 };

    explicit frmkeywords(QWidget* parent = nullptr);
    ~frmkeywords() override;

    int16_t UpdateStatus() const { return m_UpdateStatus; }
    void setUpdateStatus(int16_t value) { m_UpdateStatus = value; }
    int32_t ActionType() const { return m_ActionType; }
    void setActionType(int32_t value) { m_ActionType = value; }
    const QString& ImportFileName() const { return m_ImportFileName; }
    void setImportFileName(const QString& value) { m_ImportFileName = value; }
    QString Separetor() const;
    const QString& NewKeywords() const { return m_NewKeywords; }
    void setNewKeywords(const QString& value) { m_NewKeywords = value; }
    const ProjectPtr& Project() const { return m_Project; }
    void setProject(ProjectPtr project) { m_Project = std::move(project); }

    // Fills the dialog; call after NewKeywords and Project, before the modal show.
    void Prepare();
    // Starts the fetch of the page named in cboURL.
    void getWebSite();

    void ProcessData(int StatusCode, const QString& Data) override;
    void Disconnect() override;

    // The transport of the last fetch (tests look at it).
    frmHTTP* transport() const { return m_http; }

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void EnableButtons();
    void RemoveDuplicateKeywords();
    void cmdImport_Click();
    void cmdGetWebSite_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void ChkAll_Click();
    void lstKeywords_ItemCheck(QListWidgetItem* item);
    void releaseTransport();
    void fetchEnded(const QString& status);
    void selectAddress();

    std::unique_ptr<Ui::frmkeywords> m_ui;
    int16_t m_UpdateStatus = 0;
    int32_t m_ActionType = ActionClosed;
    QString m_ImportFileName;
    QString m_NewKeywords;
    ProjectPtr m_Project;
    QPointer<frmHTTP> m_http;
    bool m_loaded = false;
    bool m_fetching = false;
    bool m_settingChecks = false;
};
