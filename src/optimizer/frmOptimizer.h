#pragma once

#include "lookup/frmHTTP.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <memory>

class QLabel;
class QProgressBar;
class frmHTTP;
namespace Ui {
class frmOptimizer;
}

// "Web Site Optimizer": the user names a web page or a local HTML file, the page is fetched through
// the window's own one-connection transport (or read from disk), rated, and the report is written
// into the working folder's "Optimizer" folder and shown. Modeless, one at a time; the last 30 web
// addresses are kept in "dmlist.dat".
class frmOptimizer : public QDialog, public frmHTTPOwner {
    Q_OBJECT
public:
    // `mainWindow` (may be null) is the window whose first status panel is cleared when a run fails
    // or ends in a closed window.
    explicit frmOptimizer(QWidget* mainWindow = nullptr);
    ~frmOptimizer() override;

    // Called by the transport when a request ends, and by the window for a local file (status 0).
    void ProcessData(int StatusCode, const QString& Data) override;
    // Called by the transport when a cancelled request has ended.
    void Disconnect() override;

    // Starts the fetch of the address of the running analysis.
    void Connect();
    // The whole file as text ("" after telling the user that it could not be read).
    QString getFileData(const QString& path);

    // Saves the history and releases the transport; done once, by closing or by the program's exit.
    void Unload();
    // A typed text names a local file: it starts with "/" or "file://", or names an existing file.
    static bool IsLocalPath(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void cmdRenovator_Click();
    void cmdFileLocation_Click();
    void cboWebSite_Click();
    void loadDomains();
    void addKeywordToList(const QString& address);
    void saveListToFile();
    void setStatus(const QString& text);
    void setProgress(int value);
    // Lets events run; false once the program has begun to end meanwhile.
    bool yieldToEvents();
    void endRun();
    void failRun(const QString& description, const QString& filePath);
    void clearMainStatus();
    void finishIfClosed();

    std::unique_ptr<Ui::frmOptimizer> m_ui;
    QPointer<QWidget> m_mainWindow;
    frmHTTP* m_frmHTTP = nullptr;
    QLabel* m_statusPanels[2] = {nullptr, nullptr};
    QProgressBar* prgProgress = nullptr;
    QString m_styleText;
    // The address of the run in progress, read once when it starts.
    QString m_runTypedURL;
    QString m_runFetchURL;
    // Why the last request failed, as the transport said it ("" when it did not say).
    QString m_lastTransferError;
    bool m_runIsLocal = false;
    bool m_fetching = false;
    bool m_analysing = false;
    bool m_unloaded = false;
};
