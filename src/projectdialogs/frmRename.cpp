/*
 * Runs the rename dialog. Load copies the prompt, old name and proposed name into the controls. OK
 * checks the trimmed new name; on success it stores the name in m_NewName, clears m_Cancelled and
 * hides. Cancel, Escape and the close box set m_Cancelled and hide or reject. CheckProjectName
 * receives whatever list setProjectList set, or a null pointer if it was never called.
 */
#include "projectdialogs/frmRename.h"

#include "platform/ui/UiServices.h"
#include "platform/vb/VbText.h"
#include "projectdialogs/ProjectNameCheck.h"
#include "ui_frmRename.h"

frmRename::frmRename(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmRename>()) {
    m_ui->setupUi(this);
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &frmRename::cmdOK_Click);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &frmRename::CancelAndHide);
}

frmRename::~frmRename() = default;

void frmRename::setProjectList(IDNameCollectionPtr list, const QString& ownID) {
    m_projectList = std::move(list);
    m_ownID = ownID;
}

void frmRename::Load() {
    m_loaded = true;
    m_ui->lblprompt->setText(m_Prompt);
    m_ui->txtOldName->setText(m_Oldname);
    m_ui->txtNewName->setText(m_NewName);
    m_ui->txtNewName->selectAll();
    m_ui->txtNewName->setFocus();
}

void frmRename::showEvent(QShowEvent* event) {
    // Load runs only on the first show, so properties set after that are not copied into the
    // controls again.
    if (!m_loaded)
        Load();
    QDialog::showEvent(event);
}

void frmRename::refuse(const QString& message) {
    ui().MsgBox(message, UiServices::vbInformation, windowTitle());
    m_ui->txtNewName->setFocus();
}

void frmRename::cmdOK_Click() {
    const QString typed = m_ui->txtNewName->text();
    // The checks use the trimmed text; for example "  Alpha " is stored as "Alpha", while the
    // clash message quotes what was typed.
    const QString name = vb::Trim(typed);
    if (name.isEmpty())
        return refuse(QStringLiteral("Please enter a new name."));
    // The compare ignores case, so renaming "Alpha" to "ALPHA" is refused.
    if (vb::EqualsNoCase(name, vb::Trim(m_ui->txtOldName->text())))
        return refuse(QStringLiteral("The new name is same as old name, please enter a difference name."));
    switch (projectnames::CheckProjectName(name, m_projectList.get(), m_ownID)) {
    case projectnames::NameProblem::InvalidCharacters:
        return refuse(
            QStringLiteral("Invalid characters are in the project name. Please enter a valid project name"));
    case projectnames::NameProblem::Taken:
        return refuse(QStringLiteral("Project \"") + typed +
                      QStringLiteral("\" already exist. Please select another name."));
    // Any other verdict from CheckProjectName lets the name through.
    default:
        break;
    }
    m_NewName = name;
    m_Cancelled = false;
    hide();
}

void frmRename::CancelAndHide() {
    m_Cancelled = true;
    hide();
}

// Escape and the close box.
void frmRename::reject() {
    m_Cancelled = true;
    QDialog::reject();
}
