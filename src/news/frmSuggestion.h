#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QWidget;

namespace suggestion {
class FormPoster;
}
namespace Ui {
class frmSuggestion;
}

// Suggestion, bug report or general query to the vendor: the user's details and a description,
// posted to the vendor's form-mail script; the status bar tells whether it was received.
class frmSuggestion : public QDialog {
    Q_OBJECT
public:
    explicit frmSuggestion(QWidget* parent = nullptr);
    ~frmSuggestion() override;

    // 0 suggestion, 1 bug report, 2 general query; set before the window is shown.
    void setSubjectType(int value);
    int SubjectType() const { return m_SubjectType; }

    QString StatusText() const;
    suggestion::FormPoster* Poster() const { return m_poster; }
    // The form-mail body for the fields as they stand.
    QByteArray CreateSubmitString() const;

private:
    bool VerifyForm();
    void cmdSubmit_Click();
    void Submitted(const QString& reply);
    void RestoreControls();

    std::unique_ptr<Ui::frmSuggestion> m_ui;
    QLabel* m_statusText = nullptr;
    suggestion::FormPoster* m_poster = nullptr;
    int m_SubjectType = 0;
};
