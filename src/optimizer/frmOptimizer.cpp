/*
 * Runs the optimizer window: the user picks a web address or a local HTML file, and the page text
 * is fetched through an owned frmHTTP or read from disk. ProcessData then rates the text on a
 * worker thread, fills the report template, writes the report file and shows it in the embedded
 * browser. cmdRenovator_Click records the run's address and kind in m_runTypedURL, m_runFetchURL
 * and m_runIsLocal, which ProcessData reads later. m_fetching marks a fetch in progress and
 * m_analysing a rating; both steer the button between Optimize and Cancel. The address history is
 * loaded at construction, extended by each accepted web address and written back by Unload, which
 * runs once from closeEvent or the destructor.
 */
#include "optimizer/frmOptimizer.h"

#include "core/clsPreference.h"
#include "core/clsRegister.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "corewindows/modCommonUi.h"
#include "optimizer/FrameSources.h"
#include "optimizer/OptimizerAnalysis.h"
#include "optimizer/OptimizerHistory.h"
#include "optimizer/OptimizerReport.h"
#include "platform/net/HttpControl.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "projects/MainWindowHost.h"
#include "ui_frmOptimizer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QUrl>

namespace {

// The button's caption doubles as its mode: cmdRenovator_Click compares it with kOptimize to tell
// starting a run from cancelling a fetch.
const QString kTitle = QStringLiteral("Optimizer");
const QString kSection = QStringLiteral("Optimizer");
const QString kOptimize = QStringLiteral("&Optimize");
const QString kCancel = QStringLiteral("&Cancel");
// Maximum of the progress bar; a run sets the steps 1, 2, 3, 5, 10, 13, 14, 15 and 16.
constexpr int kProgressSteps = 17;

// The global working folder when set, else the platform default. Both the history file and the
// report folder are placed under it.
QString workingFolder() {
    return g_sWorkingFolder.isEmpty() ? paths::workingFolder() : g_sWorkingFolder;
}

} // namespace

frmOptimizer::frmOptimizer(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Window), m_ui(std::make_unique<Ui::frmOptimizer>()), m_mainWindow(mainWindow) {
    m_ui->setupUi(this);
    // Together with Qt::Window, this makes a separate top-level window that leaves the main window
    // usable.
    setModal(false);
    // Closing deletes it, put off while a run or a dialog of its own is under way (WindowCode).
    setAttribute(Qt::WA_DeleteOnClose);

    QPalette title = m_ui->picTitle->palette();
    title.setColor(QPalette::Window, Qt::white);
    m_ui->picTitle->setPalette(title);
    const QIcon picture = QIcon::fromTheme(QStringLiteral("applications-internet"),
                                           style()->standardIcon(QStyle::SP_DriveNetIcon));
    m_ui->imgPicture->setPixmap(
        picture.pixmap(48, 48).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // While a fetch can be cancelled, pointing at the button shows the normal pointer.
    m_ui->cmdRenovator->setAttribute(Qt::WA_Hover);
    m_ui->cmdRenovator->installEventFilter(this);

    // Panel 1 stretches over the free width and carries the setStatus text; panel 2 and the
    // progress bar sit at the permanent right end.
    for (int i = 0; i < 2; ++i) {
        m_statusPanels[i] = new QLabel(m_ui->StatusBar1);
        m_statusPanels[i]->setTextFormat(Qt::PlainText); // it names addresses as typed
        m_statusPanels[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i + 1));
        modCommon::KeepStatusTextInside(m_statusPanels[i]);
        if (i == 0)
            m_ui->StatusBar1->addWidget(m_statusPanels[i], 1);
        else
            m_ui->StatusBar1->addPermanentWidget(m_statusPanels[i]);
    }
    prgProgress = new QProgressBar(m_ui->StatusBar1);
    prgProgress->setObjectName(QStringLiteral("prgProgress"));
    prgProgress->setMaximumWidth(200);
    prgProgress->setTextVisible(false);
    // Hidden until ProcessData starts rating; endRun hides it again.
    prgProgress->hide();
    m_ui->StatusBar1->addPermanentWidget(prgProgress);

    connect(m_ui->cmdRenovator, &QPushButton::clicked, this, &frmOptimizer::cmdRenovator_Click);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, &frmOptimizer::close);
    connect(m_ui->cmdFileLocation, &QPushButton::clicked, this, &frmOptimizer::cmdFileLocation_Click);
    connect(m_ui->cboWebSite, &QComboBox::activated, this, &frmOptimizer::cboWebSite_Click);
    // Typing re-enables the button unless a rating is under way, when it must stay disabled.
    connect(m_ui->cboSiteURL, &QComboBox::editTextChanged, this, [this] {
        if (!m_analysing)
            m_ui->cmdRenovator->setEnabled(true);
    });
    // Enter acts as a click only while the button is enabled. During a rating nothing happens;
    // during a fetch the caption is Cancel, so Enter cancels.
    connect(m_ui->cboSiteURL->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (m_ui->cmdRenovator->isEnabled())
            m_ui->cmdRenovator->click();
    });

    // Load step.
    modCommon::CenterForm(this);
    m_frmHTTP = new frmHTTP(this);
    // Keeps the latest transfer error text, which ProcessData shows as the cause when a fetch
    // fails; Connect clears it before each fetch.
    connect(m_frmHTTP->Http1(), &HttpControl::Error, this,
            [this](int, long, const QString& description) { m_lastTransferError = description; });
    // Index 0 is a web address and index 1 a local file; cboWebSite_Click enables the browse
    // button only for index 1.
    m_ui->cboWebSite->addItems({QStringLiteral("Web Site:"), QStringLiteral("Local File:")});
    m_ui->cboWebSite->setCurrentIndex(0);
    cboWebSite_Click();
    m_ui->cmdFileLocation->show();
    loadDomains();
    m_ui->webOptimizer->Navigate(QStringLiteral("About:Blank"));
    // Read once here, so a changed style_opt.css takes effect only in a newly created window.
    m_styleText = OptimizerReport::PopulateStyleSheet(paths::programFolder());
}

bool frmOptimizer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->cmdRenovator && m_fetching &&
        (event->type() == QEvent::HoverEnter || event->type() == QEvent::MouseButtonPress))
        ui().SetBusy(false);
    // The event always goes on to the base filter, so the button still gets its hover and click.
    return QDialog::eventFilter(watched, event);
}

frmOptimizer::~frmOptimizer() {
    // Unload is guarded by m_unloaded, so this call does nothing once closeEvent has run it.
    Unload();
}

bool frmOptimizer::IsLocalPath(const QString& text) {
    return text.startsWith(QLatin1Char('/')) ||
           text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive) || paths::fileExists(text);
}

void frmOptimizer::cboWebSite_Click() {
    const bool localFile = m_ui->cboWebSite->currentIndex() == 1;
    m_ui->cmdFileLocation->setEnabled(localFile);
    if (localFile)
        m_ui->cmdFileLocation->raise();
}

void frmOptimizer::cmdFileLocation_Click() {
    const modCommon::WindowCode running(this);
    setEnabled(false);
    UiServices::FileDialogRequest request;
    request.filter =
        QStringLiteral("HTML Files (*.html;*.htm)|*.htm;*.html|Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
    request.filterIndex = 1;
    request.mustExist = true;
    const QString path = ui().FileDialog(request);
    // A window closed or a program ending during the dialog returns at once, without re-enabling
    // the window.
    if (programShuttingDown() || modCommon::WindowClosed(this))
        return;
    if (!path.isEmpty())
        m_ui->cboSiteURL->setEditText(path);
    setEnabled(true);
}

void frmOptimizer::cmdRenovator_Click() {
    const modCommon::WindowCode running(this);
    try {
        // Any caption other than Optimize means a fetch is under way, so the click cancels it
        // through the transport instead of starting a run.
        if (m_ui->cmdRenovator->text().compare(kOptimize, Qt::CaseInsensitive) != 0) {
            m_frmHTTP->Disconnect();
            m_ui->cmdRenovator->setText(kOptimize);
            return;
        }
        const QString typed = m_ui->cboSiteURL->currentText();
        if (typed.isEmpty()) {
            ui().MsgBox(QStringLiteral(
                            "Please enter your web site URL or a valid local HTML file you want to process "
                            "and try again."),
                        UiServices::vbInformation, kTitle);
            return;
        }
        if (IsLocalPath(typed)) {
            const QString path = typed.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)
                                     ? QUrl(typed).toLocalFile()
                                     : typed;
            if (!paths::fileExists(path)) {
                ui().MsgBox(
                    QStringLiteral("Invalid path or invalid local HTML file, please open a valid HTML file "
                                   "and try again."),
                    UiServices::vbInformation, kTitle);
                return;
            }
            m_runTypedURL = path;
            m_runIsLocal = true;
            ui().SetBusy(true);
            m_ui->cmdRenovator->setEnabled(false);
            m_ui->cmdClose->setEnabled(false);
            // The file is read on this thread and passed in with status 0. m_fetching stays false,
            // so ProcessData skips its fetch-failure checks. An unreadable file shows the read
            // error and then, with empty data, the no-document message.
            const QString data = getFileData(path);
            if (!programShuttingDown())
                ProcessData(0, data);
            return;
        }
        // Only http and https are fetched; an address without a scheme is taken as http.
        const qsizetype scheme = typed.indexOf(QLatin1String("://"));
        const QString fetchURL = modCommon::AddHTTPToURL(typed);
        const QUrl url(fetchURL);
        if ((scheme >= 0 && !typed.trimmed().startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
             !typed.trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) ||
            !url.isValid() || url.host().isEmpty()) {
            ui().MsgBox(
                QStringLiteral("Please enter a web address starting with http:// or https://, or a valid "
                               "local HTML file, and try again."),
                UiServices::vbInformation, kTitle);
            return;
        }
        m_runTypedURL = typed;
        m_runFetchURL = fetchURL;
        m_runIsLocal = false;
        // Only web addresses that passed the checks enter the history, in the form typed.
        addKeywordToList(typed);
        m_ui->cmdRenovator->setText(kCancel);
        m_ui->cmdClose->setEnabled(false);
        // The caption is Cancel before the fetch starts, so a click during the fetch reaches the
        // cancel branch above.
        Connect();
    } catch (const std::exception& e) {
        ui().MsgBox(QStringLiteral("Optimizer_Error: ") + vb::describe(e), UiServices::vbCritical, kTitle);
    }
}

void frmOptimizer::Connect() {
    try {
        m_frmHTTP->setObject(this);
        ui().SetBusy(true);
        setStatus(QStringLiteral("Please wait while connecting to : ") + m_runTypedURL +
                  QStringLiteral(" ...."));
        // Set before Connect1, because ProcessData tells a fetched reply from a local file by this
        // flag. Failures here are only logged, leaving the caption at Cancel.
        m_fetching = true;
        m_lastTransferError.clear();
        m_frmHTTP->Connect1(m_runFetchURL);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmOptimizer_Connect Error:  ") + vb::describe(e));
    }
}

void frmOptimizer::Disconnect() {
    // Returns the controls to idle after a fetch stops, then clears the main window's status if
    // this window was closed meanwhile.
    m_fetching = false;
    setStatus(QStringLiteral("Cancel"));
    ui().SetBusy(false);
    m_ui->cmdRenovator->setText(kOptimize);
    m_ui->cmdRenovator->setEnabled(true);
    m_ui->cmdClose->setEnabled(true);
    finishIfClosed();
}

QString frmOptimizer::getFileData(const QString& path) {
    try {
        // A missing or unreadable file becomes a VbError caught right here: the user sees it and
        // the caller gets an empty string.
        const std::optional<QByteArray> bytes = fileio::readFile(path);
        if (!bytes)
            throw vb::VbError(53);
        return fileio::decodeOutsideText(*bytes);
    } catch (const std::exception& e) {
        ui().MsgBox(QStringLiteral("getFileData_Error: ") + vb::describe(e), UiServices::vbCritical,
                    QStringLiteral("Error"));
        return QString();
    }
}

void frmOptimizer::ProcessData(int StatusCode, const QString& Data) {
    // A run goes on to its end when the window is closed meanwhile; the window goes after it.
    const modCommon::WindowCode running(this);
    // Taken and cleared first, so a reply counts as fetched at most once; a call while a rating
    // runs is ignored.
    const bool fetched = m_fetching;
    m_fetching = false;
    if (m_analysing)
        return;

    // No page came: the connection failed, timed out, or the reply was cut off or too large.
    // Whatever part of a page arrived is not rated.
    const bool timedOut = StatusCode == frmHTTP::CodeTimeOut;
    const bool transferFailed = m_frmHTTP && m_frmHTTP->Http1() && m_frmHTTP->Http1()->TransferError() != 0;
    // A timeout, a transfer error, or status 0 with no text counts as a failed fetch. The cause
    // shown is the timeout, else the transport's last error text, else a general one.
    if (fetched && (timedOut || transferFailed || (StatusCode == 0 && Data.isEmpty()))) {
        const QString cause = timedOut ? QStringLiteral("the server did not answer in time")
                              : !m_lastTransferError.isEmpty()
                                  ? m_lastTransferError
                                  : QStringLiteral("no connection could be made");
        setStatus(QString());
        ui().MsgBox(
            QStringLiteral("Could not get the page ") + m_runFetchURL + QStringLiteral(" (") + cause +
                QStringLiteral("). Please check the address and your Internet connection and try again."),
            UiServices::vbExclamation, kTitle);
        if (programShuttingDown())
            return;
        modCommon::WriteLog(QStringLiteral("frmOptimizer_ProcessData_Error: ") + cause +
                            QStringLiteral(" - ") + m_runFetchURL);
        endRun();
        finishIfClosed();
        return;
    }
    // An error page is no page of the site: say what the server answered and rate nothing.
    if (fetched && StatusCode >= 100 && StatusCode <= 599 && (StatusCode < 200 || StatusCode > 299)) {
        setStatus(QStringLiteral("HTTP status %1").arg(StatusCode));
        ui().MsgBox(
            QStringLiteral("The web server answered with the HTTP status %1, so no report was made. Please "
                           "check the address and try again.")
                .arg(StatusCode),
            UiServices::vbInformation, kTitle);
        if (programShuttingDown())
            return;
        endRun();
        finishIfClosed();
        return;
    }
    // Reached by an empty local file or an empty successful reply.
    if (Data.isEmpty()) {
        ui().MsgBox(QStringLiteral("No document is found from HTML file, please check ") +
                        QStringLiteral("your HTML file and try again."),
                    UiServices::vbInformation, kTitle);
        if (programShuttingDown())
            return;
        endRun();
        finishIfClosed();
        return;
    }

    using namespace OptimizerAnalysis;
    // Set before the first step, so a second ProcessData call or an edit of the address cannot
    // start another run while this one rates.
    m_analysing = true;
    m_ui->cmdRenovator->setText(kOptimize);
    m_ui->cmdRenovator->setEnabled(false);
    m_ui->cmdClose->setEnabled(false);
    QString reportPath;
    try {
        ui().SetBusy(true);
        prgProgress->setMaximum(kProgressSteps);
        prgProgress->show();
        setProgress(1);

        clsPreference settings;
        settings.GetSettings();
        if (programShuttingDown())
            return; // the settings' box was open when the program ended
        const QString typedURL = m_runTypedURL;
        const bool isLocal = m_runIsLocal;
        const QString pageURL = PageURL(typedURL, isLocal);

        const QString templatePath = OptimizerReport::TemplatePath(paths::programFolder());
        QString templateText;
        // A template that is missing, unreadable or empty ends the run with a message; a read
        // exception is only logged and treated as missing.
        if (paths::fileExists(templatePath)) {
            try {
                templateText = fileio::readTextFile(templatePath).value_or(QString());
            } catch (const std::exception& e) {
                modCommon::WriteLog(QStringLiteral("GetTemplate_Error: ") + vb::describe(e));
            }
        }
        if (templateText.isEmpty()) {
            ui().MsgBox(
                QStringLiteral("Optimizer Report template file is not found. Please re-install the report "
                               "template file and try again."),
                UiServices::vbCritical, QStringLiteral("Create Report"));
            if (programShuttingDown())
                return;
            setStatus(QString());
            endRun();
            finishIfClosed();
            return;
        }
        setProgress(2);
        setStatus(QStringLiteral("Please wait while optimizing your web page ..."));

        // The page is read and rated on a worker thread; the window stays responsive meanwhile.
        const OptimizerReport::Identity identity =
            OptimizerReport::ChooseIdentity(settings, g_oRegister.get());
        // The worker's inputs are copied into locals here, so the worker reads no widget or
        // settings object.
        const QString logoURL = settings.LogoURL();
        const QString logoPosition = settings.LogoPosition();
        const QString styleText = m_styleText;
        const vb::Date today = vb::Today();
        QPointer<QProgressBar> progress = prgProgress;
        // Progress is posted to the progress bar's thread; the QPointer drops an update if the bar
        // has been deleted by then.
        const auto step = [progress](int value) {
            QMetaObject::invokeMethod(
                progress,
                [progress, value] {
                    if (progress)
                        progress->setValue(value);
                },
                Qt::QueuedConnection);
        };
        QString page, analysisError;
        // Data, page and analysisError are captured by reference. They stay in scope because this
        // function waits for the thread to end before going on.
        QThread* worker = QThread::create([&] {
            try {
                const PageMeasures measures = Measure(Data);
                step(3);
                OptimizerReport::Fragments fragments;
                fragments.generalFactors = GeneralFactors(measures, pageURL, today);
                step(5);
                const QStringList frames =
                    measures.holdsFrameset ? FrameSources::GetFramesetURL(Data, typedURL) : QStringList();
                fragments.internalFactors = InternalFactors(measures, frames);
                step(10);
                fragments.keywordDensity = KeywordDensity(measures);
                step(13);
                fragments.reasons = WhyNoIndexReasons(Data, measures, typedURL);
                page = OptimizerReport::FillTemplate(templateText, styleText, today, pageURL, fragments,
                                                     identity, logoURL, logoPosition);
            } catch (const std::exception& e) {
                analysisError = vb::describe(e);
            }
        });
        // The local event loop keeps the window painting and answering until the thread's finished
        // signal quits it. wait() then makes sure the thread has fully ended before it is deleted.
        QEventLoop waiting;
        connect(worker, &QThread::finished, &waiting, &QEventLoop::quit);
        worker->start();
        waiting.exec();
        worker->wait();
        delete worker;
        // The program may have ended meanwhile: then no report is written or shown.
        if (programShuttingDown())
            return;
        if (!analysisError.isEmpty())
            throw std::runtime_error(analysisError.toStdString());
        setProgress(14);
        // Each yield lets the window repaint. When the program is shutting down, the run returns
        // at once without endRun or a report.
        if (!yieldToEvents())
            return;

        const QString folder = OptimizerReport::ReportFolder(workingFolder());
        if (!QDir().mkpath(folder))
            throw vb::VbError(76);
        reportPath = paths::join(folder, OptimizerReport::ReportFileName(pageURL, isLocal));
        setProgress(15);
        if (!yieldToEvents())
            return;

        // The page gets a closing CRLF and replaces any earlier report of the same name in one
        // atomic write.
        if (!fileio::writeTextFileAtomic(reportPath, page + QStringLiteral("\r\n")))
            throw vb::VbError(75);
        setProgress(16);
        if (!yieldToEvents())
            return;

        QApplication::beep();
        m_ui->webOptimizer->Navigate(reportPath);
        if (!yieldToEvents())
            return;
        setStatus(QStringLiteral("Done"));
        endRun();
    } catch (const std::exception& e) {
        // The message names the report path once it is known; a failure before that shows "File: "
        // with nothing after it.
        failRun(vb::describe(e), reportPath);
    }
    // Runs after both success and failure, so a window closed during the run clears the main
    // window's status.
    finishIfClosed();
}

// Restores the idle state shared by every ending of a run: progress reset and hidden, cursor
// normal, caption Optimize, both buttons enabled.
void frmOptimizer::endRun() {
    m_analysing = false;
    prgProgress->setValue(0);
    prgProgress->hide();
    ui().SetBusy(false);
    m_ui->cmdRenovator->setText(kOptimize);
    m_ui->cmdRenovator->setEnabled(true);
    m_ui->cmdClose->setEnabled(true);
}

void frmOptimizer::failRun(const QString& description, const QString& filePath) {
    const QString text = QStringLiteral("Module: Optimizer") + QStringLiteral("\r\n") + description +
                         QStringLiteral("\r\n") + QStringLiteral("File: ") + filePath;
    // The error is shown first; if the program ends during the message, nothing is logged or
    // reset.
    ui().MsgBox(text, UiServices::vbInformation, QStringLiteral("Optimizer Error"));
    if (programShuttingDown())
        return;
    modCommon::WriteLog(text);
    clearMainStatus();
    endRun();
}

void frmOptimizer::finishIfClosed() {
    // Closed while the run yielded: the run is over (the window goes once its code has returned).
    if (!isVisible() && m_unloaded && !programShuttingDown())
        clearMainStatus();
}

void frmOptimizer::clearMainStatus() {
    // Finds the main window's first status panel by object name; without a main window or such a
    // label nothing happens.
    if (m_mainWindow)
        if (auto* panel = m_mainWindow->findChild<QLabel*>(QStringLiteral("stbStatusPanel1")))
            panel->clear();
}

void frmOptimizer::setStatus(const QString& text) {
    m_statusPanels[0]->setText(text);
}

void frmOptimizer::setProgress(int value) {
    prgProgress->setValue(value);
}

// Returns false once the program is shutting down, telling ProcessData to stop.
bool frmOptimizer::yieldToEvents() {
    ui().Yield();
    return !programShuttingDown();
}

void frmOptimizer::loadDomains() {
    try {
        const QStringList list = OptimizerHistory::Load(OptimizerHistory::FilePath(workingFolder()), kSection,
                                                        OptimizerHistory::MaxEntries);
        // The history is newest first, so selecting index 0 puts the most recent address in the
        // field.
        m_ui->cboSiteURL->addItems(list);
        if (!list.isEmpty())
            m_ui->cboSiteURL->setCurrentIndex(0);
    } catch (const std::exception&) {
        // A history that cannot be read starts empty.
    }
}

void frmOptimizer::addKeywordToList(const QString& address) {
    try {
        QStringList list;
        for (int i = 0; i < m_ui->cboSiteURL->count(); ++i)
            list.append(m_ui->cboSiteURL->itemText(i));
        // Add reports false when the address is already listed (ignoring case), and then the combo
        // box is left untouched.
        if (!OptimizerHistory::Add(list, address))
            return;
        // Clearing an editable combo box also empties its edit text, so the typed text is saved
        // here and put back.
        const QString typed = m_ui->cboSiteURL->currentText();
        m_ui->cboSiteURL->clear();
        m_ui->cboSiteURL->addItems(list);
        m_ui->cboSiteURL->setEditText(typed);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("addKeyword_Error: ") + vb::describe(e));
    }
}

void frmOptimizer::saveListToFile() {
    QStringList list;
    for (int i = 0; i < m_ui->cboSiteURL->count(); ++i)
        list.append(m_ui->cboSiteURL->itemText(i));
    // An empty list writes nothing, so an existing history file keeps its content.
    if (list.isEmpty())
        return;
    if (!OptimizerHistory::Save(OptimizerHistory::FilePath(workingFolder()), kSection, list))
        modCommon::WriteLog(QStringLiteral("saveListToFile_Error: ") + vb::VbError(75).description());
}

void frmOptimizer::Unload() {
    if (m_unloaded)
        return;
    m_unloaded = true;
    // Names the stage in progress, so a logged error tells whether saving or unloading the
    // transport failed.
    QString step = QStringLiteral("SaveListToFile ...");
    try {
        saveListToFile();
        step = QStringLiteral("Unload m_frmHTTP ...");
        if (m_frmHTTP) {
            // The transport goes with the window; it calls nothing on us from now on.
            m_frmHTTP->setObject(nullptr);
            m_frmHTTP->Unload();
        }
        m_fetching = false;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmOptimizer_formUnload_Error: ") + vb::describe(e) +
                            QStringLiteral(" - ") + step);
    }
}

void frmOptimizer::reject() {
    // Escape and other rejects go through close(), so closeEvent and Unload run for them too.
    close();
}

void frmOptimizer::closeEvent(QCloseEvent* event) {
    Unload();
    // Unload has just cleared m_fetching, so on the first close this comes down to restoring the
    // cursor unless a rating is under way.
    if (m_fetching || !m_analysing)
        ui().SetBusy(false);
    // Accepted here: the dialog's own close handling would route through reject() and refuse.
    // During a run the window only hides and goes once the run has returned; at the program's end
    // it is kept until the event loop has ended (ReleaseWindow).
    event->accept();
}
