#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class QPushButton;
class frmRanking;

namespace Ui {
class frmUpdateEngines;
}

// "Engine Data Update": downloads the engine data file from the engine data server over a one-slot
// lookup transport and, when the reply is a whole engine data file, replaces the local file and
// records the day. Shown modally; while a download runs only its Cancel button ends it.
class frmUpdateEngines : public QDialog {
    Q_OBJECT
public:
    explicit frmUpdateEngines(QWidget* parent = nullptr);
    ~frmUpdateEngines() override;

    // True while a download (or its cancel) is under way.
    bool Online() const { return m_bOnline; }
    // Cancels the running download; the window returns to idle when the transport confirms.
    void Disconnect();
    // Shows a failure or cancel message in red and makes both buttons usable again.
    void ResetUI(const QString& message);

    // The messages (the support address filled in).
    static QString TransferFailureMessage();
    static QString SaveFailureMessage();
    static QString StartFailureMessage();
    static QString NoServerMessage();

    // Refused while a download runs (the Escape key, like the close box).
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void cmdUpdateEngine_Click(int index);
    void GetFile();
    void FinishUpdate();
    void m_frmHTTP_Completed(int index, int errorCode, const QString& data);
    void m_frmHTTP_Cancelled();
    void m_frmHTTP_Progress(int index, qint64 value, qint64 max);
    void setButton(QPushButton* button, const QString& caption, bool enabled);
    void setTitle(const QString& text, bool red);

    std::unique_ptr<Ui::frmUpdateEngines> m_ui;
    frmRanking* m_frmHTTP = nullptr;
    QString m_sAddress;
    bool m_bOnline = false;
};
