#pragma once

#include "mainwindow/PreferenceForm.h"

#include <QColor>
#include <QDialog>
#include <memory>

class clsPreference;

namespace Ui {
class frmPreference;
}

// "Configuration": the settings dialog. Opening fills it from the settings; OK checks every field
// (PreferenceForm::VerifyForm), copies them all and saves; Cancel and the close box save nothing.
// Only the connection option reaches the settings at once (in memory), as it always did.
class frmPreference : public QDialog {
    Q_OBJECT
public:
    explicit frmPreference(clsPreference& preference, QWidget* parent = nullptr);
    ~frmPreference() override;

    // The controls' values now.
    PreferenceForm::Fields CurrentFields() const;
    // After OK: whether the working folder setting changed.
    bool WorkingFolderChanged() const { return m_bWorkingFolderChanged; }

    // Shows the first failed check and returns false; true when every check passes.
    bool VerifyForm();

private:
    void Form_Load();
    void LoadWeightGrids(const PreferenceForm::Fields& fields);
    void cmdOK_Click();
    void optProxy_Click(int index);
    void chkSMTPAuthentication_Click();
    void cmdTestMailServer_Click();
    void cmdOpenFolder_Click();
    QColor GetEditBackColor(bool enabled) const;

    std::unique_ptr<Ui::frmPreference> m_ui;
    clsPreference& m_preference;
    bool m_bWorkingFolderChanged = false;
};

// Shows the dialog modally over `parent` for the shared settings; true when OK saved them.
// `workingFolderChanged` (optional) tells whether the working folder setting changed.
bool showPreferenceDialog(QWidget* parent, bool* workingFolderChanged = nullptr);
