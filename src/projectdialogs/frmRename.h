#pragma once

#include "projects/clsIDName.h"

#include <QDialog>
#include <memory>

namespace Ui {
class frmRename;
}

// Asks for a new project name while showing the old one. OK, Cancel and the close box only hide the
// dialog, so the caller reads Cancelled and NewName after the modal show and then releases it.
class frmRename : public QDialog {
    Q_OBJECT
public:
    explicit frmRename(QWidget* parent = nullptr);
    ~frmRename() override;

    void setPrompt(const QString& prompt) { m_Prompt = prompt; }
    void setOldname(const QString& name) { m_Oldname = name; }
    const QString& NewName() const { return m_NewName; }
    void setNewName(const QString& name) { m_NewName = name; }
    bool Cancelled() const { return m_Cancelled; }
    void setCancelled(bool cancelled) { m_Cancelled = cancelled; }
    // The project list the new name must not clash with, and the renamed project's ID.
    void setProjectList(IDNameCollectionPtr list, const QString& ownID);

    // Fills the controls from the properties; runs when the dialog is first shown.
    void Load();

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cmdOK_Click();
    void CancelAndHide();
    void refuse(const QString& message);

    std::unique_ptr<Ui::frmRename> m_ui;
    QString m_Prompt, m_Oldname, m_NewName;
    bool m_Cancelled = true; // until OK: a dialog ended by a shutdown changed nothing
    bool m_loaded = false;
    IDNameCollectionPtr m_projectList;
    QString m_ownID;
};
