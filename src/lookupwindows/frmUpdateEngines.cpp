/*
 * Runs the engine data download dialog. The second button (index 1) calls GetFile, which makes a
 * fresh frmRanking transport, connects its Completed, Cancelled and Progress signals and requests
 * the server address over one connection. While the transfer runs, m_bOnline is true, the second
 * button is tagged Cancel, Close is disabled, and closeEvent and reject refuse to close the
 * window. Completed checks the received bytes with EngineDataUpdate::RejectReason before
 * SaveEngineData replaces g_sEngineDataFile. Success ends in FinishUpdate; a failure or a cancel
 * ends in ResetUI. Each button's role is read from its "Tag" property, which setButton keeps equal
 * to its caption.
 */
#include "lookupwindows/frmUpdateEngines.h"

#include "ui_frmUpdateEngines.h"

#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "lookup/EngineDataUpdate.h"
#include "lookup/frmRanking.h"
#include "platform/vb/VbError.h"

#include <QApplication>
#include <QCloseEvent>
#include <limits>

namespace {

// The messages are built with CRLF pairs, and setTitle and FinishUpdate turn each pair into "\n"
// before the label shows the text.
const QString kCrLf = QStringLiteral("\r\n");
// cmdUpdateEngine_Click compares the second button's tag with this exact string, ampersand
// mnemonic included, to choose between cancelling and starting.
const QString kCancelTag = QStringLiteral("&Cancel");
const QString kStartTag = QStringLiteral("&Start");
const QString kCloseTag = QStringLiteral("&Close");
// The name of the dynamic property where setButton stores a copy of the caption.
const char kTagProperty[] = "Tag";

// The common tail of every failure message, filled in with the address that
// EngineDataUpdate::SupportEmail gives.
QString contactLine() {
    return QStringLiteral("please contact '") + EngineDataUpdate::SupportEmail() +
           QStringLiteral("' for help.");
}

} // namespace

// Shown for a transport error code, and also for a refused reply, with a "Reason:" paragraph added
// after it.
QString frmUpdateEngines::TransferFailureMessage() {
    return QStringLiteral(
               "An Error occur while updating the engine data. If you are connected to the internet "
               "through a proxy server, please enter your correct 'Proxy Server' address in the "
               "'File/Configuration' window then try again. ") +
           kCrLf + kCrLf + QStringLiteral("If you are still having problem to update the engine data, ") +
           contactLine();
}

// Shown when the download was accepted but SaveEngineData could not write the local file.
QString frmUpdateEngines::SaveFailureMessage() {
    return QStringLiteral("An Error occur while save your engine data file. ") + contactLine();
}

// Shown when GetFile throws while the transfer is being set up or started.
QString frmUpdateEngines::StartFailureMessage() {
    return QStringLiteral("An Error occur while updating the engine data.") + kCrLf + kCrLf +
           QStringLiteral("If you are still having problem to update the engine data, ") + contactLine();
}

// Shown in red when DownloadAddress gives an empty address.
QString frmUpdateEngines::NoServerMessage() {
    return QStringLiteral(
        "No engine data server is set. Please enter the address of the engine data server in "
        "the 'File/Configuration' window (tab 'Option') and open this window again.");
}

frmUpdateEngines::frmUpdateEngines(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::frmUpdateEngines>()) {
    m_ui->setupUi(this);
    // The first button's caption has no ampersand, unlike the kCloseTag caption that ResetUI and
    // FinishUpdate set later. Its click path checks only the index, never the tag.
    setButton(m_ui->cmdUpdateEngine0, QStringLiteral("Close"), true);
    setButton(m_ui->cmdUpdateEngine1, kStartTag, true);
    connect(m_ui->cmdUpdateEngine0, &QPushButton::clicked, this, [this] { cmdUpdateEngine_Click(0); });
    connect(m_ui->cmdUpdateEngine1, &QPushButton::clicked, this, [this] { cmdUpdateEngine_Click(1); });

    // A transport exists from the start, so the destructor and GetFile always have one to release.
    // This one gets no signal connections; GetFile replaces it before each download.
    m_frmHTTP = new frmRanking();
    m_ui->ProgressBar1->setVisible(false);

    // The address is worked out once, when the window opens, so a later change to the server
    // setting needs a new window.
    m_sAddress = EngineDataUpdate::DownloadAddress(EngineDataUpdate::ServerSetting());
    if (m_sAddress.isEmpty()) {
        // Nothing to download from: say so, and leave only Close.
        setTitle(NoServerMessage(), true);
        // Only Start is disabled here; Close stays usable, so the window can still be dismissed.
        m_ui->cmdUpdateEngine1->setEnabled(false);
    }
}

frmUpdateEngines::~frmUpdateEngines() {
    frmRanking::Release(m_frmHTTP, this);
}

void frmUpdateEngines::setButton(QPushButton* button, const QString& caption, bool enabled) {
    button->setText(caption);
    button->setProperty(kTagProperty, caption);
    button->setEnabled(enabled);
}

void frmUpdateEngines::setTitle(const QString& text, bool red) {
    QString shown = text;
    shown.replace(kCrLf, QStringLiteral("\n"));
    m_ui->lblTitle->setText(shown);
    m_ui->lblTitle->setStyleSheet(red ? QStringLiteral("color: #ff0000;")
                                      : QStringLiteral("color: #000000;"));
}

// Index 0 is Close and goes straight to QDialog::reject, which skips the m_bOnline check of the
// override. That is fine here because Close is disabled for as long as a download runs.
void frmUpdateEngines::cmdUpdateEngine_Click(int index) {
    try {
        if (index != 1)
            QDialog::reject();
        else if (m_ui->cmdUpdateEngine1->property(kTagProperty).toString() == kCancelTag)
            Disconnect();
        else
            GetFile();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmUpdateEngines_cmdUpdateEngine_CLICK: ") + vb::describe(e));
    }
}

void frmUpdateEngines::GetFile() {
    try {
        // The same check as in the constructor. ResetUI enables Start again, so the next line
        // disables it once more.
        if (m_sAddress.isEmpty()) {
            ResetUI(NoServerMessage());
            m_ui->cmdUpdateEngine1->setEnabled(false);
            return;
        }
        setTitle(QStringLiteral("Please wait while your engine data file is updating. It will take ") +
                     QStringLiteral("a few minutes depending on your Internet connection ......."),
                 false);
        m_ui->lblProgress->setText(QStringLiteral("Retrieving engine data from the server..."));
        // The second button now carries kCancelTag, so its next click goes to Disconnect and not
        // back into GetFile.
        setButton(m_ui->cmdUpdateEngine1, kCancelTag, true);
        m_ui->cmdUpdateEngine0->setEnabled(false);
        m_ui->ProgressBar1->setValue(0);
        m_ui->ProgressBar1->setVisible(true);

        // Every download gets a transport of its own.
        frmRanking::Release(m_frmHTTP, this);
        m_frmHTTP = new frmRanking();
        // The three handlers are connected only to the new transport.
        connect(m_frmHTTP, &frmRanking::Completed, this, &frmUpdateEngines::m_frmHTTP_Completed);
        connect(m_frmHTTP, &frmRanking::Cancelled, this, &frmUpdateEngines::m_frmHTTP_Cancelled);
        connect(m_frmHTTP, &frmRanking::Progress, this, &frmUpdateEngines::m_frmHTTP_Progress);
        // A single connection; its slot is 1, the index that Connect1 uses below.
        m_frmHTTP->setConnections(1);
        m_frmHTTP->setReplyLimit(frmRanking::EngineDataReplyLimit);
        m_frmHTTP->Load();
        // m_bOnline is still false on this path, so the window can be closed even though the
        // button still reads Cancel.
        if (!m_frmHTTP->IsLoaded())
            return; // its failure has been reported through Completed

        // This is set before Connect1. If it were set after, a Completed emitted during Connect1
        // would clear it first, and the window would then stay locked.
        m_bOnline = true;
        m_frmHTTP->Connect1(1, m_sAddress, QStringLiteral("Get"), QString());
    } catch (const std::exception& e) {
        // A throw means no transfer is running, so closing is allowed again.
        m_bOnline = false;
        modCommon::WriteLog(QStringLiteral("GetFile_Error: ") + vb::describe(e));
        ResetUI(StartFailureMessage());
    }
}

void frmUpdateEngines::Disconnect() {
    m_bOnline = true; // until the transport confirms the cancel
    if (m_frmHTTP)
        m_frmHTTP->Disconnect();
}

void frmUpdateEngines::m_frmHTTP_Progress(int index, qint64 value, qint64 max) {
    try {
        // The bar only moves when max is at least 1 and above value. An unknown size, or a tick
        // where value has reached max, leaves the bar unchanged.
        if (max > value && max >= 1) {
            // The bar counts in int; very large files are shown in kilobytes.
            while (max > std::numeric_limits<int>::max()) {
                // Both numbers are divided together, so the ratio is kept. For example, max
                // 5368709120 and value 2684354560 become 5242880 and 2621440 after one pass, which
                // is still half.
                max /= 1024;
                value /= 1024;
            }
            m_ui->ProgressBar1->setMaximum(static_cast<int>(max));
            m_ui->ProgressBar1->setValue(static_cast<int>(value));
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("m_frmHTTP_Progress_Error: ") + vb::describe(e));
    }
}

void frmUpdateEngines::m_frmHTTP_Cancelled() {
    // Cancelled is the transport's confirmation of the cancel, so closing is allowed again here.
    m_bOnline = false;
    modCommon::WriteLog(QStringLiteral("UpdateEngine Cancel."));
    ResetUI(QStringLiteral("Update engine data file cancelled"));
}

void frmUpdateEngines::m_frmHTTP_Completed(int index, int errorCode, const QString& data) {
    try {
        m_bOnline = false;
        // Any non-zero code from the transport leaves the local file untouched.
        if (errorCode != 0) {
            ResetUI(TransferFailureMessage());
            return;
        }
        // Only a whole engine data file replaces the local one. The check reads the bytes received
        // (their text alone cannot show a UTF-8 file cut inside a character) and the text saved.
        const HttpControl* http = m_frmHTTP ? m_frmHTTP->Http(index) : nullptr;
        // When there is no transport, or no slot at that index, the check falls back to the text
        // encoded as UTF-8.
        const QByteArray reply = http ? http->Reply() : data.toUtf8();
        // Without a transport, the check gets status 0 and "not failed". A returned reason means
        // the reply is refused; no value means it is accepted.
        const std::optional<QString> reason =
            EngineDataUpdate::RejectReason(m_frmHTTP ? m_frmHTTP->StatusCode(index) : 0,
                                           m_frmHTTP && m_frmHTTP->TransferFailed(index), reply);
        if (reason) {
            modCommon::WriteLog(QStringLiteral("UpdateEngine refused: ") + *reason);
            ResetUI(TransferFailureMessage() + kCrLf + kCrLf + QStringLiteral("Reason: ") + *reason +
                    QLatin1Char('.'));
            return;
        }
        // What gets saved is ReplyText of the same bytes that passed the check, not the data
        // argument.
        if (EngineDataUpdate::SaveEngineData(g_sEngineDataFile, EngineDataUpdate::ReplyText(reply))) {
            modCommon::WriteLog(QStringLiteral("EngineFileSaved: ") + QStringLiteral("0"));
            FinishUpdate();
        } else {
            modCommon::WriteLog(
                QStringLiteral("SaveEngineFileError: Error occur while save Engine Data file."));
            ResetUI(SaveFailureMessage());
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("m_frmHTTP_Completed error:  ") + vb::describe(e));
    }
}

// RecordLastUpdate stores the day of this update. The label text is set directly, so it keeps the
// colour from the last setTitle call, which was black from GetFile. Start stays disabled after
// success, so Close is the only action left.
void frmUpdateEngines::FinishUpdate() {
    EngineDataUpdate::RecordLastUpdate();
    QApplication::beep();
    QString text =
        QStringLiteral("Engine files have been successfully updated.") + kCrLf + kCrLf +
        QStringLiteral("We recommend that ") +
        QStringLiteral("you update your Engine Data at least once per month to keep the Engine Data fresh.");
    text.replace(kCrLf, QStringLiteral("\n"));
    m_ui->lblTitle->setText(text);
    setButton(m_ui->cmdUpdateEngine0, kCloseTag, true);
    setButton(m_ui->cmdUpdateEngine1, kStartTag, false);
    m_ui->lblProgress->clear();
    m_ui->ProgressBar1->setVisible(false);
}

// Both buttons get their Close and Start tags back, so a new click on the second button starts a
// fresh download.
void frmUpdateEngines::ResetUI(const QString& message) {
    try {
        setTitle(message, true);
        setButton(m_ui->cmdUpdateEngine0, kCloseTag, true);
        setButton(m_ui->cmdUpdateEngine1, kStartTag, true);
        m_ui->lblProgress->clear();
        m_ui->ProgressBar1->setVisible(false);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmUpdateEngines_ResetUI error: ") + vb::describe(e));
    }
}

void frmUpdateEngines::closeEvent(QCloseEvent* event) {
    // The close box is refused while a transfer or its cancel is still pending.
    if (m_bOnline) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// This override is what the Escape key reaches.
void frmUpdateEngines::reject() {
    if (m_bOnline)
        return; // Escape is a close too
    QDialog::reject();
}
