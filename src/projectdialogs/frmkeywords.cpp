/*
 * Collects keywords by three routes and reports the one that ended the dialog through ActionType.
 * Prepare loads the form once, puts NewKeywords in the text box and refills the separator choices.
 * Import records a chosen file and hides with ActionImport. Get creates a fresh frmHTTP transport
 * that calls back ProcessData, whose meta keywords become unchecked list entries; m_fetching lets
 * a cancelled or closed dialog ignore a late reply. OK joins the typed lines with the checked list
 * entries into NewKeywords.
 */
#include "projectdialogs/frmkeywords.h"

#include "core/modCommon.h"
#include "core/modStartUp.h"
#include "core/modWinApi.h"
#include "corewindows/modCommonUi.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"
#include "projectdialogs/KeywordText.h"
#include "ui_frmkeywords.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QUrl>

namespace {
// The Get button's caption doubles as its state: kGet starts a fetch and kCancel stops one.
const QString kGet = QStringLiteral("&Get");
const QString kCancel = QStringLiteral("&Cancel");

// What the user is told when a fetch brought no page.
QString failedFetchText(int statusCode) {
    // A timeout and 0 get their own text. Any other code is shown with its number and, for the
    // listed ones, its reason; for example 404 gives "(HTTP 404 Not Found).".
    if (statusCode == frmHTTP::CodeTimeOut)
        return QStringLiteral("The web site could not be retrieved: the connection timed out.");
    if (statusCode == 0)
        return QStringLiteral("The web site could not be retrieved: no reply.");
    static const QHash<int, QString> reasons{{301, QStringLiteral("Moved Permanently")},
                                             {302, QStringLiteral("Found")},
                                             {400, QStringLiteral("Bad Request")},
                                             {401, QStringLiteral("Unauthorized")},
                                             {403, QStringLiteral("Forbidden")},
                                             {404, QStringLiteral("Not Found")},
                                             {500, QStringLiteral("Internal Server Error")},
                                             {502, QStringLiteral("Bad Gateway")},
                                             {503, QStringLiteral("Service Unavailable")},
                                             {504, QStringLiteral("Gateway Timeout")}};
    QString status = QStringLiteral("HTTP ") + QString::number(statusCode);
    if (reasons.contains(statusCode))
        status += QLatin1Char(' ') + reasons.value(statusCode);
    return QStringLiteral("The web site could not be retrieved (") + status + QStringLiteral(").");
}
} // namespace

frmkeywords::frmkeywords(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmkeywords>()) {
    m_ui->setupUi(this);
    // Every text change re-evaluates OK and Import.
    connect(m_ui->txtKeywords, &QPlainTextEdit::textChanged, this, &frmkeywords::EnableButtons);
    connect(m_ui->cmdImport, &QPushButton::clicked, this, &frmkeywords::cmdImport_Click);
    connect(m_ui->cmdGetWebSite, &QPushButton::clicked, this, &frmkeywords::cmdGetWebSite_Click);
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &frmkeywords::cmdOK_Click);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &frmkeywords::cmdCancel_Click);
    connect(m_ui->ChkAll, &QCheckBox::clicked, this, &frmkeywords::ChkAll_Click);
    connect(m_ui->lstKeywords, &QListWidget::itemChanged, this, &frmkeywords::lstKeywords_ItemCheck);
    // The filter lets Delete remove the current keyword row.
    m_ui->lstKeywords->installEventFilter(this);
}

frmkeywords::~frmkeywords() {
    // The transport may still be running, so it is detached from this dialog before the dialog is
    // destroyed.
    releaseTransport();
}

QString frmkeywords::Separetor() const {
    return m_ui->cboSeparetor->currentText();
}

void frmkeywords::Form_Load() {
    m_loaded = true;
    try {
        modCommon::CenterForm(this);
        m_ui->SSTab1->setCurrentIndex(0);
        // Typing goes into the keyword box, not to the tab bar.
        m_ui->txtKeywords->setFocus();
        if (m_Project) {
            // Each project site becomes an address choice, passed through AddHTTPToURL; null
            // entries are skipped.
            for (const URLPtr& site : *m_Project->URLs())
                if (site)
                    m_ui->cboURL->addItem(modCommon::AddHTTPToURL(site->URL()));
        }
        if (m_ui->cboURL->count() > 0)
            m_ui->cboURL->setCurrentIndex(0);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmAddLeyword_Error: ") + vb::describe(e));
    }
}

// Form_Load runs only on the first Prepare; the text, separator list and buttons are reset on
// every call.
void frmkeywords::Prepare() {
    if (!m_loaded)
        Form_Load();
    m_ui->txtKeywords->setPlainText(m_NewKeywords);
    // Clearing first keeps repeated Prepare calls from duplicating the choices.
    m_ui->cboSeparetor->clear();
    m_ui->cboSeparetor->addItems(keywordtext::SeparatorChoices());
    m_ui->cboSeparetor->setCurrentIndex(0);
    EnableButtons();
}

void frmkeywords::EnableButtons() {
    m_ui->cmdOK->setEnabled(!m_ui->txtKeywords->toPlainText().isEmpty());
    // Import is offered only while UpdateStatus is 0.
    m_ui->cmdImport->setEnabled(m_UpdateStatus == 0);
}

void frmkeywords::cmdImport_Click() {
    try {
        QString folder;
        const QString file =
            modWinApi::ShowFileDialog2(0, QStringLiteral("Text files (*.txt)|*.txt|All Files (*.*)|*.*"), 0,
                                       folder, QString(), QString());
        // An empty result leaves the dialog open and ActionType unchanged.
        if (file.isEmpty())
            return;
        m_ImportFileName = file;
        m_ActionType = ActionImport;
        // The dialog hides instead of accepting; the caller reads ImportFileName and Separetor
        // afterwards.
        hide();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmAddKeywords_cmdImport_Click error:  ") + vb::describe(e));
    }
}

void frmkeywords::selectAddress() {
    m_ui->cboURL->lineEdit()->selectAll();
    m_ui->cboURL->setFocus();
}

void frmkeywords::cmdGetWebSite_Click() {
    if (m_ui->cmdGetWebSite->text() == kGet) {
        // Only web pages are fetched; an address typed without its scheme is taken as http.
        const QString typed = m_ui->cboURL->currentText();
        const QUrl url(modCommon::AddHTTPToURL(typed));
        const qsizetype schemeEnd = typed.indexOf(QLatin1String("://"));
        const QString scheme =
            schemeEnd >= 0 ? vb::Trim(typed.left(schemeEnd)).toLower() : QStringLiteral("http");
        // A dot is required in the typed text, and the URL built by AddHTTPToURL must parse and
        // have a host.
        if (!typed.contains(QLatin1Char('.')) || !url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            ui().MsgBox(QStringLiteral("Invalid web site URL. Please check your web site URL and try again."),
                        UiServices::vbInformation, QStringLiteral("Get Keywords"));
            selectAddress();
            return;
        }
        m_ui->cmdGetWebSite->setText(kCancel);
        getWebSite();
    } else {
        // Clearing m_fetching first makes ProcessData drop a reply that still arrives after the
        // cancel.
        m_fetching = false;
        if (m_http)
            m_http->Disconnect();
        m_ui->cmdGetWebSite->setText(kGet);
        ui().SetBusy(false);
    }
}

void frmkeywords::releaseTransport() {
    if (!m_http)
        return;
    // m_http is cleared first so nothing in this dialog reaches the old transport again, and the
    // transport's owner is set to null so it no longer points back here.
    frmHTTP* http = m_http;
    m_http = nullptr;
    http->setObject(nullptr);
    // When Unload returns false, deletion waits until the transport emits Unloaded; deleteLater
    // defers deletion to the event loop either way.
    if (http->Unload())
        http->deleteLater();
    else
        connect(http, &frmHTTP::Unloaded, http, &QObject::deleteLater);
}

void frmkeywords::getWebSite() {
    // Each fetch gets a new transport; the previous one is released first.
    releaseTransport();
    m_http = new frmHTTP();
    m_http->setObject(this);
    ui().SetBusy(true);
    m_ui->lblStatus->setText(QStringLiteral("Please wait while retrieving the web site ..."));
    m_fetching = true;
    // The address is read from cboURL again, with AddHTTPToURL applied.
    m_http->Connect1(modCommon::AddHTTPToURL(m_ui->cboURL->currentText()));
}

void frmkeywords::fetchEnded(const QString& status) {
    m_fetching = false;
    m_ui->lblStatus->setText(status);
    m_ui->cmdGetWebSite->setText(kGet);
    ui().SetBusy(false);
}

void frmkeywords::ProcessData(int StatusCode, const QString& Data) {
    if (!m_fetching)
        return; // cancelled meanwhile
    // Anything outside 2xx, or an empty body, ends the fetch with a message in lblStatus instead
    // of keywords.
    if (StatusCode < 200 || StatusCode > 299 || Data.isEmpty()) {
        fetchEnded(failedFetchText(StatusCode));
        return;
    }
    QString keywords, description, title, body;
    try {
        modStartUp::retrieveMetaTag(Data, keywords, description, title, body);
        QStringList refused;
        // m_settingChecks keeps lstKeywords_ItemCheck from recomputing OK for each entry being
        // added.
        m_settingChecks = true;
        for (const QString& entry : keywordtext::MetaKeywordEntries(keywords)) {
            // Entries that cannot be stored are gathered and reported together after the list is
            // filled.
            if (!keywordtext::IsStorableKeyword(entry)) {
                refused.append(entry);
                continue;
            }
            auto* item = new QListWidgetItem(entry);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            // Entries are appended after whatever earlier fetches left in the list.
            m_ui->lstKeywords->addItem(item);
        }
        m_settingChecks = false;
        if (m_ui->lstKeywords->count() > 0) {
            m_ui->ChkAll->setVisible(true);
            m_ui->lblChkAll->setVisible(true);
        }
        fetchEnded(QString());
        // Only neighbouring rows are compared, so duplicates that are not adjacent remain.
        RemoveDuplicateKeywords();
        // OK is enabled even though no fetched entry is checked yet.
        m_ui->cmdOK->setEnabled(true);
        if (!refused.isEmpty())
            ui().MsgBox(modCommon::RefusedKeywordsMessage(refused), UiServices::vbInformation,
                        QStringLiteral("Get Keywords"));
    } catch (const std::exception& e) {
        // The flag is reset so later check clicks update OK again; the log also carries the raw
        // keywords text.
        m_settingChecks = false;
        modCommon::WriteLog(QStringLiteral("ProcessData_Error: ") + vb::describe(e) + QStringLiteral("\r\n") +
                            keywords);
    }
}

void frmkeywords::Disconnect() {
    // The cancel click has already restored the button and the pointer.
}

void frmkeywords::RemoveDuplicateKeywords() {
    QListWidget* list = m_ui->lstKeywords;
    int row = 0;
    // Each row is compared with the next after trimming, case-sensitively. For example, rows
    // "seo", " seo", "SEO" leave "seo" and "SEO".
    while (row + 1 < list->count()) {
        if (vb::Trim(list->item(row)->text()) == vb::Trim(list->item(row + 1)->text()))
            delete list->takeItem(row + 1);
        else
            ++row;
    }
}

void frmkeywords::ChkAll_Click() {
    const Qt::CheckState state = m_ui->ChkAll->isChecked() ? Qt::Checked : Qt::Unchecked;
    m_settingChecks = true;
    for (int i = 0; i < m_ui->lstKeywords->count(); ++i)
        m_ui->lstKeywords->item(i)->setCheckState(state);
    m_settingChecks = false;
    // OK follows ChkAll, so unticking it disables OK even when text has been typed in the box.
    m_ui->cmdOK->setEnabled(m_ui->ChkAll->isChecked());
}

void frmkeywords::lstKeywords_ItemCheck(QListWidgetItem*) {
    if (m_settingChecks)
        return;
    bool anyMarked = false;
    // The loop stops at the first checked entry; OK is enabled exactly when at least one entry is
    // checked.
    for (int i = 0; i < m_ui->lstKeywords->count() && !anyMarked; ++i)
        anyMarked = m_ui->lstKeywords->item(i)->checkState() == Qt::Checked;
    m_ui->cmdOK->setEnabled(anyMarked);
}

bool frmkeywords::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->lstKeywords && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        if (QListWidgetItem* current = m_ui->lstKeywords->currentItem())
            delete m_ui->lstKeywords->takeItem(m_ui->lstKeywords->row(current));
        // Delete is consumed even when no row is current, so the list never handles that key
        // itself.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmkeywords::cmdOK_Click() {
    QString picked;
    for (int i = 0; i < m_ui->lstKeywords->count(); ++i) {
        const QListWidgetItem* item = m_ui->lstKeywords->item(i);
        // Semicolons inside a picked keyword become spaces, and each picked keyword gets its own
        // CRLF line.
        if (item->checkState() == Qt::Checked)
            picked +=
                QString(item->text()).replace(QLatin1Char(';'), QLatin1Char(' ')) + QStringLiteral("\r\n");
    }
    QString typed = m_ui->txtKeywords->toPlainText();
    // A line break is added only when the typed text does not already end with one, so the first
    // picked keyword starts a new line.
    if (!picked.isEmpty() && !typed.isEmpty() && !typed.endsWith(QLatin1Char('\n')))
        typed += QStringLiteral("\r\n");
    m_NewKeywords = typed + picked;
    m_ActionType = ActionOK;
    hide();
}

void frmkeywords::cmdCancel_Click() {
    m_ActionType = ActionCancel;
    hide();
}

// The close box and Escape: the dialog ends with ActionType 0.
void frmkeywords::reject() {
    // Clearing m_fetching makes ProcessData ignore a reply that arrives after the dialog closes.
    m_fetching = false;
    QDialog::reject();
}
