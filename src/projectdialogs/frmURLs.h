#pragma once

#include "platform/vb/Collection.h"
#include "projects/clsURL.h"

#include <QDialog>
#include <memory>

class QTreeWidgetItem;

namespace Ui {
class frmURLs;
}

// The domain manager: the domains of the installation's shared domain list, ticked for the
// project's own sites. OK writes the list and hands back the ticked domains as own sites; Cancel
// and the close box leave everything as it was. Both only hide the dialog.
class frmURLs : public QDialog {
    Q_OBJECT
public:
    explicit frmURLs(QWidget* parent = nullptr);
    ~frmURLs() override;

    bool Cancelled() const { return m_Cancelled; }
    // Before showing: the project's sites. After OK: the ticked domains, own sites keyed by URL.
    const URLCollectionPtr& URLCollection() const { return m_URLCollection; }
    void setURLCollection(URLCollectionPtr urls) { m_URLCollection = std::move(urls); }

    // The shared domain list file.
    static QString DomainListFile();

    // Fills the list; runs when the dialog is first shown.
    void Form_Load();
    // Adds the typed domain (Add button, Enter in the box); true when it was added.
    bool AddTypedURL();

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitURLList();
    void FillURLList();
    void RefreshAddButton();
    bool ValidateURL();
    bool AddDomain();
    void DeleteURL();
    void SaveForm();
    void cmdOK_Click();
    QTreeWidgetItem* addItem(const QString& domain, bool ticked);
    // An entry edited in the list into something that is no site gets its text back.
    void URLEdited(QTreeWidgetItem* item);
    void refuseTyped(const QString& message, int icon, const QString& title);

    std::unique_ptr<Ui::frmURLs> m_ui;
    bool m_Cancelled = true; // until OK: a dialog ended by a shutdown changed nothing
    bool m_loaded = false;
    URLCollectionPtr m_URLCollection;
    vb::Collection<QString> m_domains;
};
