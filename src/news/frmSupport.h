#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class BrowserPane;
class QLabel;
class QToolButton;
class frmSuggestion;

namespace Ui {
class frmSupport;
class frmTellAFriend;
} // namespace Ui

// "Help and Support Center": the vendor's knowledge base, which opens in the desktop's browser
// (remote pages are never shown inside the program), and the suggestion, bug-report and question
// forms.
class frmSupport : public QDialog {
    Q_OBJECT
public:
    explicit frmSupport(QWidget* parent = nullptr);
    ~frmSupport() override;

    void ToolBarButton_Click(int index);
    QToolButton* ToolBarButton(int index) const;
    BrowserPane* Pane() const { return m_pane; }
    QString PageAddress() const { return m_sURL; }
    // Shows a suggestion form modally; tests replace it so that nothing blocks.
    static std::function<void(frmSuggestion& form)>& showSuggestionForm();

private:
    void ShowSuggestion(int subjectType);

    std::unique_ptr<Ui::frmSupport> m_ui;
    BrowserPane* m_pane = nullptr;
    QLabel* m_statusText = nullptr;
    QString m_sURL;
};

// "Tell A friend": the vendor's tell-a-friend page, opened in the desktop's browser.
class frmTellAFriend : public QDialog {
    Q_OBJECT
public:
    explicit frmTellAFriend(QWidget* parent = nullptr);
    ~frmTellAFriend() override;

    void ToolBarButton_Click(int index);
    QToolButton* ToolBarButton(int index) const;
    BrowserPane* Pane() const { return m_pane; }
    QString PageAddress() const { return m_sURL; }

private:
    std::unique_ptr<Ui::frmTellAFriend> m_ui;
    BrowserPane* m_pane = nullptr;
    QLabel* m_statusText = nullptr;
    QString m_sURL;
};
