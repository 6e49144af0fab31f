/*
 * Drives the ranking-report window: the list bar picks a report kind, toolbar buttons 1 to 3 pick
 * HTML, spreadsheet or text, and the browser pane either shows an existing report file or builds
 * one through BuildReport from a ReportContext read off the window's controls. Call setProject
 * (and setVista for the date lists) before Prepare, which fills the engine, URL and date lists and
 * then selects the first kind. While m_bGenerating is set, list clicks, date changes and
 * navigation are ignored, and a close request waits in m_bCloseRequested until the build returns.
 * Builders report through MakeProgress's callbacks, which drive the status bar and progress bar
 * and end a build by throwing ReportStopped once the window or program is closing.
 */
#include "reports/frmReport.h"

#include "core/modCommon.h"
#include "corewindows/modCommonUi.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/widgets/WebView.h"
#include "projects/MainWindowHost.h"
#include "projects/WindowHooks.h"
#include "projects/clsVista.h"
#include "reports/ReportPage.h"
#include "ui_frmReport.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <QTimer>

using namespace reports;

namespace {

// Line break inside message box texts, such as between "You can not delete the file." and the
// error text.
const QString kCrLf = QStringLiteral("\r\n");
// Upper bound of WaitForBrowser in milliseconds; when it runs out, the wait still returns true as
// if the page had loaded.
constexpr int kBrowserWaitMs = 10000;

// The list bar's pictures: a theme icon with a standard icon of the style as fallback.
struct Picture {
    // Icon theme name looked up with QIcon::fromTheme.
    const char* theme;
    // Style icon used when the current theme has no icon of that name.
    QStyle::StandardPixmap fallback;
};

// Indexed by list-bar item minus one, so entry 0 belongs to item 1, which is also ReportKind value
// 1; the entries must follow the order of ReportKind.
const Picture kListBarPictures[kReportKindCount] = {{"applications-internet", QStyle::SP_DriveNetIcon},
                                                    {"format-justify-left", QStyle::SP_FileDialogListView},
                                                    {"system-search", QStyle::SP_FileDialogContentsView},
                                                    {"x-office-calendar", QStyle::SP_FileDialogDetailedView},
                                                    {"view-calendar", QStyle::SP_FileDialogInfoView},
                                                    {"document-properties", QStyle::SP_FileIcon},
                                                    {"x-office-presentation", QStyle::SP_ComputerIcon},
                                                    {"office-chart-bar", QStyle::SP_DesktopIcon}};

// Indexed by toolbar button minus one, in ToolBarButton_Click's order: 1 to 3 formats, 4 refresh,
// 5 stop, 6 report folder, 7 mail, 8 delete, 9 save as, 10 back, 11 forward, 12 close.
const Picture kToolbarPictures[12] = {{"text-html", QStyle::SP_FileIcon},
                                      {"x-office-spreadsheet", QStyle::SP_FileDialogDetailedView},
                                      {"text-x-generic", QStyle::SP_FileDialogContentsView},
                                      {"view-refresh", QStyle::SP_BrowserReload},
                                      {"process-stop", QStyle::SP_BrowserStop},
                                      {"folder", QStyle::SP_DirIcon},
                                      {"mail-send", QStyle::SP_ArrowForward},
                                      {"edit-delete", QStyle::SP_TrashIcon},
                                      {"document-save-as", QStyle::SP_DialogSaveButton},
                                      {"go-previous", QStyle::SP_ArrowBack},
                                      {"go-next", QStyle::SP_ArrowForward},
                                      {"window-close", QStyle::SP_DialogCloseButton}};

// The existing file at the path, its name compared without regard to case; "" when none.
QString existingFile(const QString& path) {
    // An empty path gives "" without touching the file system; callers take "" to mean that no
    // report file exists.
    if (path.isEmpty())
        return QString();
    // An exact match is taken first, before any folder search.
    if (paths::fileExists(path))
        return path;
    // Otherwise the folder is searched for a name that differs only in case, so "Report.HTML" can
    // find "report.html"; the search result is checked again, so a failed search also gives "".
    const QFileInfo info(path);
    const QString found = paths::findCaseInsensitive(info.absolutePath(), info.fileName());
    return paths::fileExists(found) ? found : QString();
}

// An empty list or unparsable text gives nullopt, which CurrentContext turns into a date of 0.
std::optional<vb::Date> listDate(const QComboBox* list) {
    return list->count() > 0 ? vb::ParseDate(list->currentText()) : std::nullopt;
}

} // namespace

// setupUi must run before the rest, since ListBarItem and ToolBarButton find their buttons by
// object name in the built form.
frmReport::frmReport(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmReport>()) {
    // Qt::Window makes the dialog a top-level window, and the hint adds minimize and maximize
    // buttons.
    setWindowFlags(windowFlags() | Qt::Window | Qt::WindowMinMaxButtonsHint);
    m_ui->setupUi(this);

    // Panel 1 stretches (factor 1) and carries the text of builders and browser; panel 2 keeps its
    // natural width.
    m_sbrPanel1 = new QLabel(m_ui->sbrReports);
    m_sbrPanel1->setObjectName(QStringLiteral("sbrReportsPanel1"));
    m_sbrPanel2 = new QLabel(m_ui->sbrReports);
    m_sbrPanel2->setObjectName(QStringLiteral("sbrReportsPanel2"));
    m_ui->sbrReports->addWidget(m_sbrPanel1, 1);
    m_ui->sbrReports->addWidget(m_sbrPanel2);
    m_ui->pbrProgress->setVisible(false);

    // Load: the browser silent, the list bar, HTML pressed, chart types, style sheet.
    m_ui->wbsReport->setSilent(true);
    InitListBar();
    InitToolbar();
    // HTML is the pressed format at start.
    SetFormatButton(1);
    PopulateChartTypes();
    // Kept for the window's lifetime and handed to every build through CurrentContext.
    m_sStyleSheet = PopulateStyleSheet();

    // activated fires only when the user picks an entry, not on setCurrentIndex, so
    // PopulateReportDate calls cboDate_Click itself.
    connect(m_ui->cboDate, &QComboBox::activated, this, [this] { cboDate_Click(); });
    connect(m_ui->cboCompareDate, &QComboBox::activated, this, [this] { cboCompareDate_Click(); });
    const QList<QRadioButton*> compareSettings{m_ui->optCompareSetting0, m_ui->optCompareSetting1,
                                               m_ui->optCompareSetting2};
    // Radio index 0, 1 and 2 stands for comparing URLs, engines or a typed keyword.
    for (int i = 0; i < compareSettings.size(); ++i)
        connect(compareSettings[i], &QRadioButton::clicked, this, [this, i] { optCompareSetting_Click(i); });
    const QList<QRadioButton*> scoreKinds{m_ui->optScore1, m_ui->optScore2, m_ui->optScore3};
    // Radios 1 to 3 become score kinds 1 to 3; kind 3 uses a single date instead of a range.
    for (int i = 0; i < scoreKinds.size(); ++i)
        connect(scoreKinds[i], &QRadioButton::clicked, this, [this, i] { optScore_Click(i + 1); });
    connect(m_ui->cmdNewReport, &QPushButton::clicked, this, [this] { cmdNewReport_Click(); });
    // These buttons on the option frames build the chart at once with the current options.
    connect(m_ui->cmdHistoryReport, &QPushButton::clicked, this, [this] { ChartReport(ReportKind::Graph); });
    connect(m_ui->cmdScoreReport, &QPushButton::clicked, this, [this] { ChartReport(ReportKind::Score); });

    WebView* browser = m_ui->wbsReport;
    connect(browser, &WebView::BeforeNavigate, this, &frmReport::wbsReport_BeforeNavigate2);
    connect(browser, &WebView::ProgressChange, this, &frmReport::wbsReport_ProgressChange);
    connect(browser, &WebView::DocumentComplete, this, [this] { wbsReport_DocumentComplete(); });
    // Each finished navigation rechecks whether Delete and Save As apply to the page now shown.
    connect(browser, &WebView::NavigateComplete, this, [this] { UpdateFileButtons(); });
    connect(browser, &WebView::CommandStateChange, this, &frmReport::wbsReport_CommandStateChange);

    // The score options start in range mode and all option frames are hidden; Prepare later
    // selects the pane to show.
    optScore_Click(1);
    m_ui->fraHistory->hide();
    m_ui->fraScore->hide();
    m_ui->fraGraph->hide();
    UpdateUI();
}

frmReport::~frmReport() = default;

// Needed before Prepare, which logs error 91 and stops when there is no project.
void frmReport::setProject(const ProjectPtr& project) {
    m_oProject = project;
}

// Without a vista the date lists stay empty, and the HTML, spreadsheet and text builds return
// early for lack of a report date.
void frmReport::setVista(const std::shared_ptr<clsVista>& vista) {
    m_oVista = vista;
}

void frmReport::InitListBar() {
    // Item numbers 1 to kReportKindCount double as ReportKind values through static_cast.
    for (int item = 1; item <= kReportKindCount; ++item) {
        QToolButton* button = ListBarItem(item);
        const Picture& picture = kListBarPictures[item - 1];
        button->setIcon(
            QIcon::fromTheme(QString::fromLatin1(picture.theme), style()->standardIcon(picture.fallback)));
        // The "Key" property keeps the kind's tag on its button.
        button->setProperty("Key", ReportKindTag(static_cast<ReportKind>(item)));
        connect(button, &QToolButton::clicked, this, [this, item] { ctListBar_ItemClick(item); });
    }
}

void frmReport::InitToolbar() {
    for (int index = 1; index <= 12; ++index) {
        QToolButton* button = ToolBarButton(index);
        const Picture& picture = kToolbarPictures[index - 1];
        button->setIcon(
            QIcon::fromTheme(QString::fromLatin1(picture.theme), style()->standardIcon(picture.fallback)));
        connect(button, &QToolButton::clicked, this, [this, index] { ToolBarButton_Click(index); });
    }
}

QToolButton* frmReport::ToolBarButton(int index) const {
    // Names run "ToolBarButton1" to "ToolBarButton12"; a name missing from the form gives null.
    return findChild<QToolButton*>(QStringLiteral("ToolBarButton%1").arg(index));
}

QToolButton* frmReport::ListBarItem(int item) const {
    return findChild<QToolButton*>(QStringLiteral("ctListBarItem%1").arg(item));
}

// --- Prepare ---------------------------------------------------------------------------------

void frmReport::Prepare() {
    const modCommon::WindowCode running(this);
    try {
        // While set, cboDate_Click (called from PopulateReportDate) picks the compare date but
        // does not navigate.
        m_bPreparing = true;
        setWindowTitle(QStringLiteral("Ranking Report: ") + (m_oProject ? m_oProject->Name() : QString()));
        m_ui->pbrProgress->setValue(m_ui->pbrProgress->minimum());
        // The title is already set when error 91 goes to the catch and is logged.
        if (!m_oProject)
            throw vb::VbError(91);
        m_sReportFolder = ReportFolderOf(*m_oProject);
        // The pages cached for the chart kinds belong to the previous project, so they are
        // dropped.
        m_sHistoryPage.clear();
        m_sScorePage.clear();
        m_sDetailsPage.clear();
        m_ui->wbsReport->Navigate(QStringLiteral("about:blank"));
        PopulateEngines(m_ui->cboEngines);
        PopulateURLs(m_ui->cboURLs);
        PopulateReportDate();
        // These flags are reset before optCompareSetting_Click and the list click, which read
        // them.
        m_bGenerating = false;
        m_bOptionsShown = false;
        m_bHTMLOnly = false;
        m_bPreparing = false;
        optCompareSetting_Click(0);
        m_ui->optCompareSetting0->setChecked(true);
        // Selecting item 1 shows its pane and then shows its report file or builds it.
        ctListBar_ItemClick(1);
    } catch (const std::exception& e) {
        // Reset on failure too, so later date changes can still navigate.
        m_bPreparing = false;
        modCommon::WriteLog(QStringLiteral("frmReport_Prepare_Error: ") + vb::describe(e));
    }
}

// The three date lists get the same entries in GetALLDate's order; the code takes item 1 as the
// newest and the last item as the oldest, so both date ranges span every date.
void frmReport::PopulateReportDate() {
    QComboBox* lists[] = {m_ui->cboDate, m_ui->cboCompareDate, m_ui->cboDateScore};
    for (QComboBox* list : lists)
        list->clear();
    if (!m_oVista)
        return;
    const DateCollection dates = m_oVista->GetALLDate();
    // The collection is 1-based.
    for (int i = 1; i <= dates.Count(); ++i)
        for (QComboBox* list : lists)
            list->addItem(vb::ShortDate(dates.Item(i)));
    // With no dates the lists stay empty and no index or range is set.
    if (dates.Count() == 0)
        return;
    // The first date is chosen; cboDate_Click then moves the compare date to the entry after it.
    m_ui->cboDate->setCurrentIndex(0);
    cboDate_Click(); // as the list's click: the compare date follows
    m_ui->cboDateScore->setCurrentIndex(0);
    const QDate newest = vb::toQDate(dates.Item(1));
    const QDate oldest = vb::toQDate(dates.Item(dates.Count()));
    m_ui->dtpTo->setDate(newest);
    m_ui->dtpScoreTo->setDate(newest);
    m_ui->dtpFrom->setDate(oldest);
    m_ui->dtpScoreFrom->setDate(oldest);
}

void frmReport::PopulateEngines(QComboBox* list) {
    list->clear();
    // Only the two compare lists start with "<None>", so a comparison can be left out; the others
    // start with the first engine.
    if (list == m_ui->cboCompare1 || list == m_ui->cboCompare2)
        list->addItem(QStringLiteral("<None>"));
    if (m_oProject) {
        const auto& engines = *m_oProject->Engines();
        for (int i = 1; i <= engines.Count(); ++i)
            list->addItem(engines.Item(i));
    }
    if (list->count() > 0)
        list->setCurrentIndex(0);
}

void frmReport::PopulateURLs(QComboBox* list) {
    list->clear();
    if (list == m_ui->cboCompare1 || list == m_ui->cboCompare2)
        list->addItem(QStringLiteral("<None>"));
    if (m_oProject) {
        const auto& urls = *m_oProject->URLs();
        for (int i = 1; i <= urls.Count(); ++i)
            if (urls.Item(i))
                list->addItem(urls.Item(i)->URL());
    }
    if (list->count() > 0)
        list->setCurrentIndex(0);
}

void frmReport::PopulateChartTypes() {
    for (QComboBox* list : {m_ui->cboChartType, m_ui->cboScoreChartType}) {
        list->clear();
        // Index 0 means Bar and 1 means Line; CurrentChoices reads them back as chart types 0 and
        // 1.
        list->addItems({QStringLiteral("Bar"), QStringLiteral("Line")});
        list->setCurrentIndex(0);
    }
}

// --- List bar, toolbar, date lists, options ----------------------------------------------------

void frmReport::ctListBar_ItemClick(int item) {
    const modCommon::WindowCode running(this);
    // Clicks during a build or on an item outside 1 to kReportKindCount are ignored.
    if (m_bGenerating || item < 1 || item > kReportKindCount)
        return;
    try {
        // Only a previous valid item is unchecked, so exactly one item stays checked.
        if (m_iCurrentItem >= 1 && m_iCurrentItem != item)
            ListBarItem(m_iCurrentItem)->setChecked(false);
        m_iCurrentItem = item;
        m_sReportKind = ReportKindTag(static_cast<ReportKind>(item));
        // The list bar's "Tag" property mirrors the current kind's tag.
        m_ui->ctListBar->setProperty("Tag", m_sReportKind);
        ListBarItem(item)->setChecked(true);
        // HTML-only kinds force the HTML button, since no other format is built for them.
        m_bHTMLOnly = IsHTMLOnly(static_cast<ReportKind>(item));
        if (m_bHTMLOnly)
            SetFormatButton(1);
        // The pane is arranged first so that NavigateReport shows its result in the right place.
        ShowReportPane();
        NavigateReport();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmReport_ctListBar_ItemClick_Error: ") + vb::describe(e));
    }
}

void frmReport::ToolBarButton_Click(int index) {
    const modCommon::WindowCode running(this);
    switch (index) {
    case 1:
    case 2:
    case 3:
        // A format change shows that format's file, or builds it when missing.
        SetFormatButton(index);
        NavigateReport();
        break;
    case 4:
        RefreshReport();
        break;
    case 5:
        m_ui->wbsReport->Stop();
        break;
    case 6:
        // The report folder itself is opened in the browser pane.
        m_ui->wbsReport->Navigate(m_sReportFolder);
        break;
    case 7:
        MailReport();
        break;
    case 8:
        DeleteReport();
        break;
    case 9:
        SaveReportAs();
        break;
    case 10:
        // Back and forward are used only when the browser reported them possible through
        // CommandStateChange.
        if (m_bCanGoBack)
            m_ui->wbsReport->GoBack();
        break;
    case 11:
        if (m_bCanGoForward)
            m_ui->wbsReport->GoForward();
        break;
    case 12:
        // close passes through closeEvent, which defers the close during a build.
        close();
        break;
    default:
        break;
    }
}

void frmReport::cboDate_Click() {
    const modCommon::WindowCode running(this);
    if (m_bGenerating)
        return; // a date change during a build is ignored
    // Set while the compare date follows, so cboCompareDate_Click would not navigate a second
    // time.
    m_bDateChanging = true;
    const int index = m_ui->cboDate->currentIndex();
    const int last = m_ui->cboCompareDate->count() - 1;
    if (last >= 0)
        m_ui->cboCompareDate->setCurrentIndex(index >= last ? 0 : index + 1);
    if (!m_bPreparing)
        NavigateReport();
    m_bDateChanging = false;
}

void frmReport::cboCompareDate_Click() {
    const modCommon::WindowCode running(this);
    const ReportKind kind = CurrentKind();
    // Only the two comparison kinds depend on the compare date.
    if (!m_bDateChanging && (kind == ReportKind::EngGrpDTCmp || kind == ReportKind::KWGrpDTCmp))
        NavigateReport();
}

void frmReport::optCompareSetting_Click(int index) {
    static const QString descriptions[] = {
        QStringLiteral("Please select the URL you want to compare with:"),
        QStringLiteral("Please select the Engines you want to compare with:"),
        QStringLiteral("Please enter a specific keyword you want to compare with:")};
    // Indexes outside 0 to 2 are ignored.
    if (index < 0 || index > 2)
        return;
    m_ui->lblCompareToDescr->setText(descriptions[index]);
    // Settings 0 and 1 use the drop-down lists and setting 2 the text boxes; the text boxes keep
    // what was typed.
    const bool lists = index != 2;
    m_ui->cboCompare1->setVisible(lists);
    m_ui->cboCompare2->setVisible(lists);
    m_ui->txtCompare1->setVisible(!lists);
    m_ui->txtCompare2->setVisible(!lists);
    // Setting 2 leaves the lists as they were.
    if (index == 0) {
        PopulateURLs(m_ui->cboCompare1);
        PopulateURLs(m_ui->cboCompare2);
    } else if (index == 1) {
        PopulateEngines(m_ui->cboCompare1);
        PopulateEngines(m_ui->cboCompare2);
    }
}

void frmReport::optScore_Click(int index) {
    // Score kinds 1 and 2 show a from-to range, kind 3 the single date list.
    const bool range = index != 3;
    m_ui->lblScoreFrom->setVisible(range);
    m_ui->dtpScoreFrom->setVisible(range);
    m_ui->lblScoreTo->setVisible(range);
    m_ui->dtpScoreTo->setVisible(range);
    m_ui->lblScoreDate->setVisible(!range);
    m_ui->cboDateScore->setVisible(!range);
}

void frmReport::cmdNewReport_Click() {
    // New Report only opens the options frame of a chart kind; other kinds do nothing.
    const ReportKind kind = CurrentKind();
    if (kind == ReportKind::Graph)
        ShowHistoryOptions();
    else if (kind == ReportKind::Score)
        ShowScoreOptions();
}

void frmReport::ChartReport(ReportKind kind) {
    const modCommon::WindowCode running(this);
    if (m_bGenerating)
        return;
    // Set before ShowReportPane, whose UpdateUI then disables the list bar, the frames and the
    // toolbar.
    m_bGenerating = true;
    m_ui->pbrProgress->setValue(0);
    // The browser comes back before the build, so its progress and result show in place.
    ShowReportPane();
    ReportOutcome outcome;
    try {
        BusyCursor busy;
        ReportContext context = CurrentContext();
        outcome = BuildReport(kind, ReportFormat::HTML, context);
    } catch (const ReportStopped&) {
        return; // the program is ending
    }
    m_bGenerating = false;
    // A failed build or a missing file blanks the pane; a found file is cached for its kind, so
    // NavigateReport shows it next time instead of the options frame.
    const QString page = outcome.ok ? existingFile(outcome.file) : QString();
    if (!page.isEmpty()) {
        (kind == ReportKind::Graph ? m_sHistoryPage : m_sScorePage) = page;
        ShowReportFile(page);
    } else {
        m_ui->wbsReport->SetBodyHtml(QString());
    }
    UpdateUI();
    // A close deferred by closeEvent is carried out on the next turn of the event loop, after this
    // handler has returned.
    if (m_bCloseRequested)
        QTimer::singleShot(0, this, &QWidget::close);
}

// --- Navigation --------------------------------------------------------------------------------

ReportKind frmReport::CurrentKind() const {
    return ReportKindFromTag(m_sReportKind);
}

// The first checked of buttons 1 to 3, or 1 (HTML) when none is; the number also serves as a
// ReportFormat through static_cast.
int frmReport::PressedFormat() const {
    for (int n = 1; n <= 3; ++n)
        if (ToolBarButton(n)->isChecked())
            return n;
    return 1;
}

ReportChoices frmReport::CurrentChoices() const {
    ReportChoices c;
    c.kind = CurrentKind();
    c.format = static_cast<ReportFormat>(PressedFormat());
    c.reportDate = listDate(m_ui->cboDate);
    c.compareDate = listDate(m_ui->cboCompareDate);
    // Setting 2 is also taken when neither of the first two radios is checked.
    c.compareSetting = m_ui->optCompareSetting0->isChecked()   ? 0
                       : m_ui->optCompareSetting1->isChecked() ? 1
                                                               : 2;
    c.historyURL = m_ui->cboURLs->currentText();
    c.historyEngine = m_ui->cboEngines->currentText();
    // In keyword mode the compare values come from the text boxes, otherwise from the lists.
    c.compare1 = c.compareSetting == 2 ? m_ui->txtCompare1->text() : m_ui->cboCompare1->currentText();
    c.compare2 = c.compareSetting == 2 ? m_ui->txtCompare2->text() : m_ui->cboCompare2->currentText();
    c.historyFrom = vb::fromQDate(m_ui->dtpFrom->date());
    c.historyTo = vb::fromQDate(m_ui->dtpTo->date());
    // An empty list (index -1) counts as Bar, like index 0.
    c.chartType = m_ui->cboChartType->currentIndex() <= 0 ? 0 : 1;
    c.scoreKind = m_ui->optScore1->isChecked() ? 1 : m_ui->optScore2->isChecked() ? 2 : 3;
    c.scoreFrom = vb::fromQDate(m_ui->dtpScoreFrom->date());
    c.scoreTo = vb::fromQDate(m_ui->dtpScoreTo->date());
    c.scoreDate = listDate(m_ui->cboDateScore);
    c.scoreChartType = m_ui->cboScoreChartType->currentIndex() <= 0 ? 0 : 1;
    return c;
}

// The callbacks a builder uses: status text, start with a step count, step, finish, and yield
// between units of work.
ReportProgress frmReport::MakeProgress() {
    ReportProgress progress;
    progress.status = [this](const QString& text) { m_sbrPanel1->setText(text); };
    progress.start = [this](int steps) {
        // The maximum is at least 1, so a build of zero steps still gives a valid bar.
        m_ui->pbrProgress->setMaximum(std::max(1, steps));
        m_ui->pbrProgress->setValue(0);
        m_ui->pbrProgress->setVisible(true);
    };
    progress.step = [this] { StepProgress(); };
    progress.finish = [this] {
        m_ui->pbrProgress->setValue(m_ui->pbrProgress->minimum());
        m_ui->pbrProgress->setVisible(false);
    };
    // Events are processed only while the window is open, then the state is checked again, since
    // those events may have closed it; ReportStopped unwinds through the builder to ChartReport or
    // RefreshReport.
    progress.yield = [this] {
        if (!Stopped())
            ui().Yield();
        if (Stopped())
            throw ReportStopped(); // the build ends here; its file is not kept
    };
    return progress;
}

// Snapshot of the window state for one build; nothing in it follows later changes to the controls.
ReportContext frmReport::CurrentContext() {
    ReportContext context;
    context.project = m_oProject;
    context.vista = m_oVista;
    context.reportFolder = m_sReportFolder;
    context.choices = CurrentChoices();
    // A missing date becomes 0, which context.hasCompareDate is then checked against before
    // comparison builds.
    context.reportDate = context.choices.reportDate.value_or(0);
    context.compareDate = context.choices.compareDate.value_or(0);
    // Every parsable entry of the report-date list, in list order, for builders that need other
    // dates; unparsable entries are skipped.
    for (int i = 0; i < m_ui->cboDate->count(); ++i)
        if (const auto date = vb::ParseDate(m_ui->cboDate->itemText(i)))
            context.lookupDates.push_back(*date);
    // The reporter from modCommon::SetReporter is kept in m_oReporter as well as in the context.
    m_oReporter = modCommon::SetReporter();
    context.reporter = m_oReporter;
    context.styleSheet = m_sStyleSheet;
    context.interactive = true;
    context.progress = MakeProgress();
    return context;
}

// The report folder and the relative path from ReportRelativePath joined by plain concatenation;
// "" for no kind, or when no path follows from the choices, which is logged with the standard text
// of error 13.
QString frmReport::GetReportFullPath() {
    const ReportChoices choices = CurrentChoices();
    if (choices.kind == ReportKind::None)
        return QString();
    const QString relative = ReportRelativePath(choices);
    if (relative.isEmpty()) {
        modCommon::WriteLog(QStringLiteral("frmReport_GetReportFullPath_Error: ") +
                            vb::VbError::standardDescription(13));
        return QString();
    }
    return m_sReportFolder + relative;
}

// Only the file name; UpdateFileButtons looks for it in the browser's location.
QString frmReport::GetReportFileName() {
    const ReportChoices choices = CurrentChoices();
    if (choices.kind == ReportKind::None)
        return QString();
    const QString name = ReportFileName(choices);
    if (name.isEmpty())
        modCommon::WriteLog(QStringLiteral("frmReport_GetReportFileName_Error: ") +
                            vb::VbError::standardDescription(13));
    return name;
}

void frmReport::NavigateReport() {
    if (m_bGenerating)
        return; // a build is running: it shows its own result
    try {
        m_ui->pbrProgress->setValue(0);
        const ReportKind kind = CurrentKind();
        if (kind == ReportKind::Graph) {
            // Graph shows its cached page, or else the path from the current choices, and falls
            // back to the options frame.
            const QString path = m_sHistoryPage.isEmpty() ? GetReportFullPath() : m_sHistoryPage;
            const QString file = existingFile(path);
            if (!file.isEmpty())
                ShowReportFile(file);
            else
                ShowHistoryOptions();
        } else if (kind == ReportKind::Score) {
            const QString path = m_sScorePage.isEmpty() ? GetReportFullPath() : m_sScorePage;
            // Score looks only at its cached page, so a new window shows the score options until a
            // chart is built.
            const QString file = m_sScorePage.isEmpty() ? QString() : existingFile(path);
            if (!file.isEmpty())
                ShowReportFile(file);
            else
                ShowScoreOptions();
        } else {
            const QString path = GetReportFullPath();
            const QString file = existingFile(path);
            // No path gives a blank page and an existing file is shown; otherwise the report is
            // built in the pressed format, after one turn of the event loop and only if the window
            // is still open.
            if (path.isEmpty()) {
                m_ui->wbsReport->Navigate(QStringLiteral("about:blank"));
                WaitForBrowser();
            } else if (!file.isEmpty()) {
                ShowReportFile(file);
            } else {
                ui().Yield();
                if (!Stopped())
                    RefreshReport();
            }
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmReport_NavigateReport_Error: ") + vb::describe(e));
    }
}

void frmReport::ShowReportFile(const QString& path) {
    const QString file = existingFile(path);
    WebView* browser = m_ui->wbsReport;
    if (!file.isEmpty()) {
        const QString suffix = QFileInfo(file).suffix();
        // A spreadsheet file is preceded by a blank page and a wait; a window closed during that
        // wait ends the call without opening the file.
        if (suffix.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0 ||
            suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0) {
            browser->Navigate(QStringLiteral("about:blank"));
            if (!WaitForBrowser())
                return;
        }
        browser->setSilent(true);
        browser->Navigate(file);
    } else {
        // A missing file leaves a blank page instead of an error page.
        browser->setSilent(true);
        browser->Navigate(QStringLiteral("about:blank"));
        WaitForBrowser();
    }
}

void frmReport::RefreshReport() {
    if (m_bGenerating)
        return;
    // Set before UpdateUI, so the controls are disabled for the whole build.
    m_bGenerating = true;
    m_ui->pbrProgress->setValue(0);
    UpdateUI();
    try {
        // Button 2 builds the spreadsheet, 3 the text, any other value HTML.
        switch (PressedFormat()) {
        case 2:
            ExcelReport();
            break;
        case 3:
            TextReport();
            break;
        default:
            HTMLReport();
            break;
        }
    } catch (const ReportStopped&) {
        return; // the program is ending
    }
    m_bGenerating = false;
    UpdateUI();
    if (m_bCloseRequested)
        QTimer::singleShot(0, this, &QWidget::close);
}

void frmReport::HTMLReport() {
    // Nothing is built without a parsable report date.
    if (!vb::ParseDate(m_ui->cboDate->currentText()))
        return;
    BusyCursor busy;
    try {
        const ReportKind kind = CurrentKind();
        ReportContext context = CurrentContext();
        ReportOutcome outcome;
        switch (kind) {
        case ReportKind::URL:
        case ReportKind::Keyword:
        case ReportKind::Engine:
            outcome = BuildReport(kind, ReportFormat::HTML, context);
            break;
        case ReportKind::KWGrpDTCmp:
        case ReportKind::EngGrpDTCmp:
            // Comparison reports are built only with a compare date; otherwise the outcome stays
            // not ok and the pane is blanked.
            if (context.hasCompareDate())
                outcome = BuildReport(kind, ReportFormat::HTML, context);
            break;
        case ReportKind::Detail:
            outcome = BuildReport(kind, ReportFormat::HTML, context);
            if (outcome.ok)
                m_sDetailsPage = outcome.file;
            break;
        default:
            break;
        }
        // When the builder named no file, the expected path is checked instead; the pane shows it
        // only after a successful build, otherwise an empty body.
        const QString file = existingFile(outcome.file.isEmpty() ? GetReportFullPath() : outcome.file);
        if (outcome.ok && !file.isEmpty())
            m_ui->wbsReport->Navigate(file);
        else
            m_ui->wbsReport->SetBodyHtml(QString());
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmReport_GenerateReportHTML_Error: ") + vb::describe(e));
    }
}

void frmReport::ExcelReport() {
    BusyCursor busy;
    try {
        // The pane is cleared and waited on before the build; a closed window or a missing report
        // date ends it there.
        m_ui->wbsReport->Navigate(QStringLiteral("about:blank"));
        if (!WaitForBrowser() || !vb::ParseDate(m_ui->cboDate->currentText()))
            return;
        const ReportKind kind = CurrentKind();
        ReportContext context = CurrentContext();
        ReportOutcome outcome;
        if (kind == ReportKind::KWGrpDTCmp || kind == ReportKind::EngGrpDTCmp) {
            if (context.hasCompareDate())
                outcome = BuildReport(kind, ReportFormat::Excel, context);
        } else if (IsHTMLOnly(kind)) {
            outcome.ok = true; // nothing to build in this format
        } else {
            outcome = BuildReport(kind, ReportFormat::Excel, context);
        }
        const QString file = existingFile(outcome.file.isEmpty() ? GetReportFullPath() : outcome.file);
        // HTML-only kinds build nothing in this format and keep the blank page.
        if (outcome.ok && !file.isEmpty() && !IsHTMLOnly(kind))
            m_ui->wbsReport->Navigate(file);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmReport_ExcelReport: ") + vb::describe(e));
    }
}

void frmReport::TextReport() {
    BusyCursor busy;
    try {
        // Unlike the spreadsheet build, the text build does not wait for the blank page.
        m_ui->wbsReport->Navigate(QStringLiteral("about:blank"));
        if (!vb::ParseDate(m_ui->cboDate->currentText()))
            return;
        const ReportKind kind = CurrentKind();
        ReportContext context = CurrentContext();
        ReportOutcome outcome;
        if (kind == ReportKind::KWGrpDTCmp || kind == ReportKind::EngGrpDTCmp) {
            if (context.hasCompareDate())
                outcome = BuildReport(kind, ReportFormat::Text, context);
        } else if (IsHTMLOnly(kind)) {
            outcome.ok = true;
        } else {
            outcome = BuildReport(kind, ReportFormat::Text, context);
        }
        const QString file = existingFile(outcome.file.isEmpty() ? GetReportFullPath() : outcome.file);
        if (outcome.ok && !file.isEmpty() && !IsHTMLOnly(kind))
            m_ui->wbsReport->Navigate(file);
        else
            m_ui->wbsReport->Navigate(QStringLiteral("about:blank"));
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmReport_TextReport: ") + vb::describe(e));
    }
}

// --- File commands -----------------------------------------------------------------------------

void frmReport::DeleteReport() {
    // Removes the current report after a yes/no question; the pane is cleared and waited on first,
    // so the file is no longer shown when it goes.
    const QString path = GetReportFullPath();
    const QString file = existingFile(path);
    if (file.isEmpty())
        return;
    if (ui().MsgBox(QStringLiteral("Are you sure you want to delete the file ") + path + QStringLiteral("?"),
                    UiServices::vbYesNo + UiServices::vbQuestion,
                    QStringLiteral("Deleted Report")) != UiServices::vbYes ||
        Stopped())
        return;
    m_ui->wbsReport->Navigate(QStringLiteral("about:blank"));
    if (!WaitForBrowser())
        return;
    QFile report(file);
    report.setPermissions(report.permissions() | QFileDevice::WriteOwner); // read-only files go too
    const bool deleted = report.remove();
    // The error text is taken before the yields, while it still belongs to this removal.
    const QString error = report.errorString();
    // Two turns of the event loop let the pane's pending events run before the outcome is shown.
    ui().Yield();
    ui().Yield();
    if (Stopped())
        return;
    // A failed removal shows QFile's error text and leaves the pane blank.
    if (!deleted) {
        ui().MsgBox(QStringLiteral("You can not delete the file.") + kCrLf + QStringLiteral("Error: ") +
                        error,
                    UiServices::vbOKOnly, QStringLiteral("Deleted Report"));
        return;
    }
    m_ui->wbsReport->SetBodyHtml(QStringLiteral("The report file has been deleted."));
}

void frmReport::SaveReportAs() {
    const QString path = GetReportFullPath();
    const QString file = existingFile(path);
    if (file.isEmpty())
        return;
    UiServices::FileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("Save File");
    // The filter follows the last four characters, so "report.html" gives "html"; an ending other
    // than ".txt", "html" or "xlsx" leaves the filter unset.
    const QString suffix = file.right(4).toLower();
    if (suffix == QLatin1String(".txt"))
        request.filter = QStringLiteral("Text files (*.txt)|*.txt|All Files (*.*)|*.*");
    else if (suffix == QLatin1String("html"))
        request.filter = QStringLiteral("HTML files (*.html)|*.html|All Files (*.*)|*.*");
    else if (suffix == QLatin1String("xlsx"))
        request.filter = QStringLiteral("Excel files (*.xlsx)|*.xlsx|All Files (*.*)|*.*");
    request.filterIndex = 1;
    request.initialFolder = paths::programFolder();
    request.mustExist = false;
    const QString target = ui().FileDialog(request);
    if (target.isEmpty() || Stopped())
        return;
    const auto bytes = fileio::readFile(file);
    // A read failure reports error 53's standard text and a write failure error 75's; the source
    // file is left as it was.
    if (!bytes || !fileio::writeFileAtomic(target, *bytes)) {
        const QString error =
            bytes ? vb::VbError::standardDescription(75) : vb::VbError::standardDescription(53);
        ui().MsgBox(QStringLiteral("You can not save the file.") + kCrLf + QStringLiteral("Error: ") + error,
                    UiServices::vbOKOnly, QStringLiteral("Save as"));
    }
}

void frmReport::MailReport() {
    try {
        // Window, project and vista are handed to the ShowSendReport hook; any exception is
        // logged.
        callWindowHook(windowHooks().ShowSendReport, static_cast<QWidget*>(this), m_oProject, m_oVista);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmReport_MailReport_Error: ") + vb::describe(e));
    }
}

// --- Window state ------------------------------------------------------------------------------

void frmReport::UpdateFileButtons() {
    // With no name for the current choices the two buttons keep their state.
    const QString name = GetReportFileName();
    if (name.isEmpty())
        return;
    // Delete and Save As are enabled only while the browser location contains the report's name,
    // compared without regard to case.
    const bool shown = m_ui->wbsReport->LocationPath().contains(name, Qt::CaseInsensitive);
    ToolBarButton(8)->setEnabled(shown);
    ToolBarButton(9)->setEnabled(shown);
}

void frmReport::UpdateUI() {
    try {
        // idle means no build is running; browsing means idle with the browser pane shown rather
        // than an options frame.
        const bool idle = !m_bGenerating;
        const bool browsing = !m_bOptionsShown && idle;
        m_ui->ctListBar->setEnabled(idle);
        m_ui->fraDate->setEnabled(idle);
        m_ui->fraHistory->setEnabled(idle);
        m_ui->fraScore->setEnabled(idle);
        ToolBarButton(1)->setEnabled(browsing);
        // HTML-only kinds are forced back to the HTML button before buttons 2 and 3 are disabled.
        if (m_bHTMLOnly)
            SetFormatButton(1);
        ToolBarButton(2)->setEnabled(!m_bHTMLOnly && browsing);
        ToolBarButton(3)->setEnabled(!m_bHTMLOnly && browsing);
        for (int index : {4, 5, 6, 8, 9})
            ToolBarButton(index)->setEnabled(browsing);
        // Mail needs no report on screen, only that no build is running.
        ToolBarButton(7)->setEnabled(idle);
        // Back and forward use the flags from wbsReport_CommandStateChange and stay off while
        // options are shown.
        ToolBarButton(10)->setEnabled(m_bCanGoBack && !m_bOptionsShown);
        ToolBarButton(11)->setEnabled(m_bCanGoForward && !m_bOptionsShown);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmReport_UpdateUI_Error: ") + vb::describe(e));
    }
}

void frmReport::ShowReportPane() {
    const ReportKind kind = CurrentKind();
    m_ui->wbsReport->show();
    m_ui->fraHistory->hide();
    m_ui->fraScore->hide();
    // Chart kinds hide the date frame and show fraGraph; comparison kinds also show the compare
    // date.
    const bool chart = kind == ReportKind::Graph || kind == ReportKind::Score;
    const bool comparison = kind == ReportKind::KWGrpDTCmp || kind == ReportKind::EngGrpDTCmp;
    m_ui->fraDate->setVisible(!chart);
    m_ui->cboCompareDate->setVisible(comparison);
    m_ui->lblCompareDate->setVisible(comparison);
    m_ui->fraGraph->setVisible(chart);
    // Cleared before UpdateUI so the toolbar is enabled again for the browser pane.
    m_bOptionsShown = false;
    UpdateUI();
}

void frmReport::ShowHistoryOptions() {
    // The browser is hidden while options are shown, which turns off the browsing buttons through
    // UpdateUI.
    m_ui->wbsReport->hide();
    m_ui->fraScore->hide();
    m_ui->fraGraph->hide();
    m_ui->fraDate->hide();
    m_ui->fraHistory->show();
    m_bOptionsShown = true;
    UpdateUI();
}

void frmReport::ShowScoreOptions() {
    // Same layout as ShowHistoryOptions, with the score frame in place of the history frame.
    m_ui->wbsReport->hide();
    m_ui->fraHistory->hide();
    m_ui->fraGraph->hide();
    m_ui->fraDate->hide();
    m_ui->fraScore->show();
    m_bOptionsShown = true;
    UpdateUI();
}

void frmReport::SetFormatButton(int n) {
    // Exactly one of the three format buttons ends up checked.
    for (int index = 1; index <= 3; ++index)
        ToolBarButton(index)->setChecked(index == n);
}

bool frmReport::Stopped() const {
    // True once the program is ending or this window has closed; every wait loop checks it after
    // yielding.
    return programShuttingDown() || modCommon::WindowClosed(this);
}

bool frmReport::WaitForBrowser() {
    // The pane loads through the event loop; a page that never completes stops the wait after 10 s.
    QElapsedTimer clock;
    clock.start();
    // Ends on Complete or Loaded, or after kBrowserWaitMs; false only when the window or program
    // closed while waiting.
    while (m_ui->wbsReport->readyState() != WebView::Complete &&
           m_ui->wbsReport->readyState() != WebView::Loaded && clock.elapsed() < kBrowserWaitMs) {
        ui().Yield();
        if (Stopped())
            return false;
    }
    return true;
}

void frmReport::StepProgress() {
    m_ui->pbrProgress->setVisible(true);
    // Stops one short of the maximum: with maximum 10, the value climbs to 9 at most, and finish
    // then resets the bar.
    if (m_ui->pbrProgress->value() < m_ui->pbrProgress->maximum() - 1)
        m_ui->pbrProgress->setValue(m_ui->pbrProgress->value() + 1);
}

// --- Browser events ------------------------------------------------------------------------------

void frmReport::wbsReport_BeforeNavigate2(const QString& url) {
    // Blank pages leave the status text and bar alone.
    if (url.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0)
        return;
    m_sbrPanel1->setText(QStringLiteral("Opening page ") + url + QStringLiteral(" ..."));
    m_ui->pbrProgress->setVisible(true);
}

void frmReport::wbsReport_ProgressChange(int progress, int progressMax) {
    // A maximum is taken only in 1 to 32766, and a value only in 0 to the maximum, so a reported
    // -1 leaves the bar unchanged.
    if (progressMax >= 1 && progressMax < 32767)
        m_ui->pbrProgress->setMaximum(progressMax);
    if (progress >= 0 && progress <= m_ui->pbrProgress->maximum())
        m_ui->pbrProgress->setValue(progress);
}

void frmReport::wbsReport_DocumentComplete() {
    m_ui->pbrProgress->setValue(0);
    m_ui->pbrProgress->setVisible(false);
    // The page is there: its "Opening page" note goes (a builder's closing text stays).
    if (m_sbrPanel1->text().startsWith(QLatin1String("Opening page ")))
        m_sbrPanel1->clear();
}

void frmReport::wbsReport_CommandStateChange(int command, bool enable) {
    // Only forward and back are tracked; other commands are ignored.
    if (command == WebView::CommandForward) {
        m_bCanGoForward = enable;
        ToolBarButton(11)->setEnabled(enable && !m_bOptionsShown);
    } else if (command == WebView::CommandBack) {
        m_bCanGoBack = enable;
        ToolBarButton(10)->setEnabled(enable && !m_bOptionsShown);
    }
}

void frmReport::closeEvent(QCloseEvent* event) {
    if (m_bGenerating) {
        // Closing in the middle of a build would pull the window from under it: close afterwards.
        m_bCloseRequested = true;
        // ChartReport and RefreshReport call close again once m_bGenerating is false.
        event->ignore();
        return;
    }
    m_bCloseRequested = false;
    QDialog::closeEvent(event);
}

void frmReport::reject() {
    // Escape and other rejections are deferred in the same way; after the build the window is
    // closed through close, not reject.
    if (m_bGenerating) {
        m_bCloseRequested = true;
        return;
    }
    QDialog::reject();
}
