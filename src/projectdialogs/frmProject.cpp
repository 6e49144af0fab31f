/*
 * Implements the project editor dialog. setProject keeps the caller's project and a deep copy
 * (m_edit), and the first show runs Form_Load, which fills the controls from that copy. The site
 * buttons change the copy's URL collection as they go, while every other field is read back from
 * the controls by AssignProjectProperty when OK is clicked. OK validates the form, assigns the
 * fields, saves the copy, and only then copies it into the caller's project and hides the dialog.
 * Cancel, Escape and the close box leave m_Cancelled set.
 */
#include "projectdialogs/frmProject.h"

#include "core/clsRegister.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "core/modWinApi.h"
#include "corewindows/modCommonUi.h"
#include "lookup/clsEngine.h"
#include "platform/grid/GridTable.h"
#include "platform/storage/FileGroup.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"
#include "platform/widgets/GridTableView.h"
#include "projectdialogs/ProjectEditing.h"
#include "projectdialogs/frmURLs.h"
#include "projects/MainWindowHost.h"
#include "projects/WindowHooks.h"
#include "ui_frmProject.h"

#include <QHash>
#include <QMenu>
#include <QStyle>

namespace {
// This text is shown when the project has no stored message.
const QString kDefaultMessage = QStringLiteral("Your veltrosa reports have been attached.");

// These follow the page order of sstProject; the tab numbers that ValidateForm returns are these
// indexes (1 engines, 2 keywords, 3 sites, 5 report, 6 options).
enum Tab : int {
    TabGeneral = 0,
    TabEngines,
    TabKeyword,
    TabURL,
    TabScheduler,
    TabReport,
    TabOption,
    TabNotes
};

// Uses the dealer's address when a register object exists and the address is not empty, otherwise
// the maker's default sales address.
QString supportAddress() {
    if (g_oRegister && !g_oRegister->DealerEmail().isEmpty())
        return g_oRegister->DealerEmail();
    return clsRegister::makerDefaults().salesEmail;
}

// Keys are kept in ItemKeyRole; they find market nodes by "Root" plus the market name and detect
// sites that are already listed.
QString itemKey(const QTreeWidgetItem* item) {
    return item->data(0, modCommon::ItemKeyRole).toString();
}
} // namespace

frmProject::frmProject(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmProject>()) {
    m_ui->setupUi(this);

    m_mnuKeyword = new QMenu(this);
    m_mnuKeyword->setObjectName(QStringLiteral("mnuKeyword"));
    const QString menuTexts[] = {QStringLiteral("Select &All"), QStringLiteral("Un&select All"), QString(),
                                 QStringLiteral("&Optimize ALL"), QStringLiteral("&Unoptimize ALL")};
    // There are five entries, with a separator at index 2. The object names are numbered 1 to 5
    // including the separator, which is why the handlers below use 1, 2, 4 and 5.
    for (int i = 0; i < 5; ++i) {
        QAction* action =
            menuTexts[i].isEmpty() ? m_mnuKeyword->addSeparator() : m_mnuKeyword->addAction(menuTexts[i]);
        action->setObjectName(QStringLiteral("mnuKeywordItems") + QString::number(i + 1));
    }
    const auto menuAction = [this](int index) {
        return m_mnuKeyword->findChild<QAction*>(QStringLiteral("mnuKeywordItems") + QString::number(index));
    };
    connect(menuAction(1), &QAction::triggered, this, [this] { SelectAllKeywords(true); });
    connect(menuAction(2), &QAction::triggered, this, [this] { SelectAllKeywords(false); });
    connect(menuAction(4), &QAction::triggered, this, [this] { SetAllOptimize(1); });
    connect(menuAction(5), &QAction::triggered, this, [this] { SetAllOptimize(0); });
    connect(m_ui->grdKeywords, &QWidget::customContextMenuRequested, this, &frmProject::showKeywordMenu);
    m_ui->grdKeywords->installEventFilter(this);
    connect(&grid(), &GridTable::SelChange, this, &frmProject::EnableControls);

    connect(m_ui->cmdOK, &QPushButton::clicked, this, &frmProject::cmdOK_Click);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &frmProject::reject);
    connect(m_ui->chkSchedulerEnable, &QCheckBox::clicked, this, &frmProject::EnableControls);
    connect(m_ui->chkSentReport, &QCheckBox::clicked, this, &frmProject::EnableControls);
    connect(m_ui->chkGoogleApi, &QCheckBox::clicked, this, &frmProject::chkGoogleApi_Click);
    // Only the tabs from keywords to options refresh the control states on change.
    connect(m_ui->sstProject, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab >= TabKeyword && tab <= TabOption)
            EnableControls();
    });
    connect(m_ui->lblGoogleAPI, &QLabel::linkActivated, this,
            [] { modWinApi::ShellOpen(GoogleApiRegisterPage(), 1); });

    connect(m_ui->cmdAddKW, &QPushButton::clicked, this, &frmProject::AddKeywords);
    connect(m_ui->cmdRemoveKw, &QPushButton::clicked, this, &frmProject::RemoveKeywords);
    connect(m_ui->cmdKWbuilder, &QPushButton::clicked, this, &frmProject::BuildKeyword);
    connect(m_ui->cmdExport, &QPushButton::clicked, this, &frmProject::Exportkeywords);

    connect(m_ui->cmdAddURL, &QPushButton::clicked, this, &frmProject::AddURLs);
    connect(m_ui->cmdDelete, &QPushButton::clicked, this, [this] { DeleteURL(m_ui->lvwURLs); });
    connect(m_ui->cmdAddCompetitorURL, &QPushButton::clicked, this, &frmProject::AddCompetitorURL);
    connect(m_ui->cmdDeleteCompetitorURL, &QPushButton::clicked, this,
            [this] { DeleteURL(m_ui->lvwCompetitorURL); });
    connect(m_ui->cmdEngineDataUpdate, &QPushButton::clicked, this, [this] { OpenEngineWindow(false); });
    connect(m_ui->cmdEngineBuilder, &QPushButton::clicked, this, [this] { OpenEngineWindow(true); });
    connect(m_ui->lvwURLs, &QTreeWidget::itemClicked, this, [this] { m_ui->cmdDelete->setEnabled(true); });
    connect(m_ui->lvwCompetitorURL, &QTreeWidget::itemClicked, this,
            [this] { m_ui->cmdDeleteCompetitorURL->setEnabled(true); });
}

frmProject::~frmProject() {
    // The grid's view reports a last selection change while the dialog's children go.
    disconnect(&grid(), nullptr, this, nullptr);
}

QString frmProject::GoogleApiRegisterPage() {
    return QStringLiteral("https://developers.google.com/custom-search/");
}

// A null project gives a null m_edit, which Form_Load reports as an error.
void frmProject::setProject(ProjectPtr project) {
    m_Project = std::move(project);
    m_edit = m_Project ? projectediting::CloneProject(*m_Project) : nullptr;
}

// The keyword columns are refitted on each grid resize, and the event still passes on.
bool frmProject::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->grdKeywords && event->type() == QEvent::Resize)
        fitKeywordColumns();
    return QDialog::eventFilter(watched, event);
}

void frmProject::showEvent(QShowEvent* event) {
    // m_loaded is set at the start of Form_Load, so a load that fails is not retried on a later
    // show.
    if (!m_loaded)
        Form_Load();
    QDialog::showEvent(event);
}

// --- Loading
// ---------------------------------------------------------------------------------

void frmProject::Form_Load() {
    m_loaded = true;
    try {
        if (!m_edit)
            throw vb::VbError(vb::ErrObjectNotSet);
        m_ui->sstProject->setCurrentIndex(TabGeneral);
        InitializeGridControl();
        // A project is new while it has no ID; it gets one in AssignProjectProperty.
        m_newProject = m_edit->ID().isEmpty();
        m_ui->cboLinks->clear();
        // Offers 10 to 100 in steps of 10; LoadFields may set another value as edit text.
        for (int i = 1; i <= 10; ++i)
            m_ui->cboLinks->addItem(QString::number(i * 10));
        m_ui->cboLinks->setCurrentIndex(0);
        m_ui->dtStartDate->setDate(vb::toQDate(vb::Today()));
        m_ui->dtpScheduleTimer->setTime(QTime(0, 0));
        m_ui->optDate0->setChecked(true);
        PopulateEngine();
        // A new project keeps the defaults set above.
        if (!m_newProject)
            LoadFields();
        EnableControls();
        modCommon::CenterForm(this);
        // Typing goes into the name, not to the tab bar.
        m_ui->txtName->setFocus();
    } catch (const std::exception& e) {
        ui().MsgBox(vb::describe(e), UiServices::vbCritical, QStringLiteral("Open Project"));
        modCommon::WriteLog(QStringLiteral("frmProject_Load_Error: ") + vb::describe(e));
    }
}

void frmProject::LoadFields() {
    const clsProject& p = *m_edit;
    m_ui->txtName->setText(p.Name());
    m_ui->cboLinks->setEditText(QString::number(p.LinksNum()));
    PopulateOwnURLs();
    PopulateCompetitorURLs();
    PopulateKeywords();
    m_ui->chkSchedulerEnable->setChecked(p.SchedulerEnable());
    m_ui->chkSentReport->setChecked(p.SentReport());
    // Called here so the scheduler and report controls reflect the loaded ticks.
    EnableControls();
    const int frequency = p.Frequency();
    QRadioButton* options[] = {m_ui->optDate0, m_ui->optDate1, m_ui->optDate2, m_ui->optDate3};
    // An out-of-range frequency leaves optDate0, which Form_Load ticked, checked.
    if (frequency >= 0 && frequency <= 3)
        options[frequency]->setChecked(true);
    m_ui->txtEmail->setText(p.ReportTo());
    m_ui->txtSubject->setText(p.Subject());
    m_ui->txtMessage->setPlainText(p.Message().isEmpty() ? kDefaultMessage : p.Message());
    m_ui->txtCC->setText(p.CC());
    m_ui->chkReportGroupbyURL->setChecked(p.ReportGroupbyURL());
    m_ui->chkReportGroupbyKeyword->setChecked(p.ReportGroupbyKeyword());
    m_ui->chkReportGroupbyEngine->setChecked(p.ReportGroupbyEngine());
    m_ui->chkDateCompareKeyword->setChecked(p.DateCompareKeyword());
    m_ui->chkDateCompareEngine->setChecked(p.DateCompareEngine());
    // The value is stored as text; only an exact "True" ticks the box, and AssignProjectProperty
    // writes "True" or "False".
    m_ui->chkRankingDetails->setChecked(p.RankingDetailReport() == QLatin1String("True"));
    m_ui->chkTopPosOnly->setChecked(p.TopPosOnly());
    // A zero start date means none is stored, so today's date from Form_Load stays.
    if (p.StartDate() != 0)
        m_ui->dtStartDate->setDate(vb::toQDate(p.StartDate()));
    m_ui->dtpScheduleTimer->setTime(vb::toQDateTime(p.StartTime()).time());
    // The token text is set after the click handler, which clears the field when unticked. A
    // stored token is therefore always shown, and the field stays disabled when the API is off.
    if (p.UsingGoogleAPI() != 0) {
        m_ui->chkGoogleApi->setChecked(true);
        chkGoogleApi_Click();
    }
    m_ui->txtGoogleApiToken->setText(p.GoogleToken());
    m_ui->ChkNoPosKW->setChecked(p.ShowNoPosKW());
    m_ui->chkDontSaveResultData->setChecked(p.DontSaveResultData() != 0);
    m_ui->txtNotes->setPlainText(p.Notes());
}

// --- Control states
// --------------------------------------------------------------------------

void frmProject::setBackColor(QWidget* widget, bool windowColour) {
    // An enabled field takes the standard Base colour, and a disabled one the Button colour so it
    // looks inactive.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base,
                     style()->standardPalette().color(windowColour ? QPalette::Base : QPalette::Button));
    widget->setPalette(palette);
}

void frmProject::EnableControls() {
    const bool scheduler = m_ui->chkSchedulerEnable->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_ui->optDate0, m_ui->optDate1, m_ui->optDate2, m_ui->optDate3,
                                         m_ui->dtStartDate, m_ui->dtpScheduleTimer})
        w->setEnabled(scheduler);
    const bool report = m_ui->chkSentReport->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_ui->txtEmail, m_ui->txtCC, m_ui->txtSubject, m_ui->txtMessage}) {
        w->setEnabled(report);
        setBackColor(w, report);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_ui->chkReportGroupbyURL, m_ui->chkReportGroupbyKeyword, m_ui->chkReportGroupbyEngine,
             m_ui->chkDateCompareKeyword, m_ui->chkDateCompareEngine, m_ui->chkRankingDetails})
        w->setEnabled(report);
    // Export needs at least one keyword row, and Remove needs a selected row.
    m_ui->cmdExport->setEnabled(keywordRowCount() > 0);
    m_ui->cmdRemoveKw->setEnabled(anyKeywordRowSelected());
    m_ui->txtGoogleApiToken->setEnabled(m_ui->chkGoogleApi->isChecked());
    if (!m_ui->chkGoogleApi->isChecked())
        setBackColor(m_ui->txtGoogleApiToken, false);
    // The Delete buttons are only forced off here; they are turned on by an item click or when a
    // list is populated.
    if (m_ui->lvwURLs->topLevelItemCount() == 0)
        m_ui->cmdDelete->setEnabled(false);
    if (m_ui->lvwCompetitorURL->topLevelItemCount() == 0)
        m_ui->cmdDeleteCompetitorURL->setEnabled(false);
}

// Unticking clears the token, so AssignProjectProperty then stores an empty token.
void frmProject::chkGoogleApi_Click() {
    const bool on = m_ui->chkGoogleApi->isChecked();
    m_ui->txtGoogleApiToken->setEnabled(on);
    setBackColor(m_ui->txtGoogleApiToken, on);
    if (!on)
        m_ui->txtGoogleApiToken->clear();
}

// --- OK and Cancel
// ---------------------------------------------------------------------------

bool frmProject::ValidForm() {
    // A found problem is shown in a box, then its tab is opened and its control focused by object
    // name. An exception is only logged, and the form counts as invalid with no box shown.
    try {
        projectediting::FormInput input;
        input.name = m_ui->txtName->text();
        input.ownID = m_edit->ID();
        // With no project list the name clash check is skipped.
        input.projectList = m_Main ? m_Main->IDNames().get() : nullptr;
        input.links = m_ui->cboLinks->currentText();
        input.engineTicked = anyEngineTicked();
        input.keywordRows = keywordRowCount();
        input.ownSites = m_ui->lvwURLs->topLevelItemCount();
        input.sentReport = m_ui->chkSentReport->isChecked();
        input.email = m_ui->txtEmail->text();
        input.googleApi = m_ui->chkGoogleApi->isChecked();
        input.token = m_ui->txtGoogleApiToken->text();
        const auto problem = projectediting::ValidateForm(input);
        if (!problem)
            return true;
        ui().MsgBox(problem->message, UiServices::vbInformation + UiServices::vbOKOnly, problem->title);
        m_ui->sstProject->setCurrentIndex(problem->tab);
        if (auto* control = findChild<QWidget*>(problem->focusControl))
            control->setFocus();
        return false;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmProject_ValidForm error: ") + vb::describe(e));
        return false;
    }
}

bool frmProject::AssignProjectProperty() {
    // Everything is written into m_edit. On an exception it returns false, and m_edit may already
    // be partly updated.
    try {
        clsProject& p = *m_edit;
        if (p.ID().isEmpty())
            p.setID(modWinApi::CreateGUIDString());
        p.setName(vb::Trim(m_ui->txtName->text()));
        p.setLinksNum(projectediting::LinksValue(m_ui->cboLinks->currentText()));

        auto engines = std::make_shared<EngineCollection>();
        // Engines are taken in tree order, and a name already added is skipped.
        for (const QTreeWidgetItem* node : m_engineNodes)
            if (node->checkState(0) == Qt::Checked && !engines->Contains(node->text(0)))
                engines->Add(node->text(0), node->text(0));
        p.setEngines(engines);

        p.setKeywords(keywordCollection());

        auto urls = std::make_shared<URLCollection>();
        // The site collection is rebuilt from the two lists. Each site is a new clsURL with only
        // its URL and competitor flag set, and own sites go first so a URL found in both lists
        // stays an own site.
        const auto addSites = [&urls](const QTreeWidget* list, int16_t competitor) {
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                const QString url = list->topLevelItem(i)->text(0);
                if (urls->Contains(url))
                    continue; // a domain in both lists stays an own site
                auto site = std::make_shared<clsURL>();
                site->setURL(url);
                site->setIsCompetitor(competitor);
                urls->Add(site, url);
            }
        };
        addSites(m_ui->lvwURLs, 0);
        addSites(m_ui->lvwCompetitorURL, 1);
        p.setURLs(urls);

        p.setSchedulerEnable(m_ui->chkSchedulerEnable->isChecked());
        p.setSentReport(m_ui->chkSentReport->isChecked());
        p.setUsingGoogleAPI(m_ui->chkGoogleApi->isChecked() ? 1 : 0);
        p.setGoogleToken(vb::Trim(m_ui->txtGoogleApiToken->text()));
        p.setShowNoPosKW(m_ui->ChkNoPosKW->isChecked());
        p.setDontSaveResultData(m_ui->chkDontSaveResultData->isChecked() ? 1 : 0);
        // The frequency is the first ticked option of 0 to 2, otherwise 3.
        p.setFrequency(m_ui->optDate0->isChecked()   ? 0
                       : m_ui->optDate1->isChecked() ? 1
                       : m_ui->optDate2->isChecked() ? 2
                                                     : 3);
        p.setStartDate(vb::fromQDate(m_ui->dtStartDate->date()));
        const QTime time = m_ui->dtpScheduleTimer->time();
        p.setStartTime(vb::TimeSerial(time.hour(), time.minute(), time.second()));
        // The next lookup is reset to the start date on every save.
        p.setNextLookup(p.StartDate());
        p.setReportTo(m_ui->txtEmail->text());
        p.setCC(m_ui->txtCC->text());
        p.setSubject(m_ui->txtSubject->text());
        p.setMessage(m_ui->txtMessage->toPlainText());
        p.setReportGroupbyURL(m_ui->chkReportGroupbyURL->isChecked());
        p.setReportGroupbyKeyword(m_ui->chkReportGroupbyKeyword->isChecked());
        p.setReportGroupbyEngine(m_ui->chkReportGroupbyEngine->isChecked());
        p.setDateCompareKeyword(m_ui->chkDateCompareKeyword->isChecked());
        p.setDateCompareEngine(m_ui->chkDateCompareEngine->isChecked());
        p.setRankingDetailReport(m_ui->chkRankingDetails->isChecked() ? QStringLiteral("True")
                                                                      : QStringLiteral("False"));
        p.setTopPosOnly(m_ui->chkTopPosOnly->isChecked());
        p.setNotes(m_ui->txtNotes->toPlainText());
        return true;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmProject_AssignProjectProperty error: ") + vb::describe(e));
        return false;
    }
}

void frmProject::cmdOK_Click() {
    try {
        // Nothing happens without a working copy or with a failing form; the dialog stays open.
        if (!m_edit || !ValidForm())
            return;
        // The edit reaches the caller's project only once it is on disk.
        if (!AssignProjectProperty())
            return;
        if (!m_edit->SaveSettings()) {
            if (programShuttingDown() || filegroup::endRequested())
                return; // the program ended under a box of the save, or is ending
            // The dialog stays open with everything entered, to be saved again.
            const QString& why = m_edit->FailureMessage();
            // The project's own failure text is preferred; otherwise a generic message names the
            // support address.
            ui().MsgBox(!why.isEmpty() ? why
                                       : QStringLiteral("Save project failed. Please check your "
                                                        "setting and try again. If you still have "
                                                        "problem, please contact '") +
                                             supportAddress() + QStringLiteral("' for help."),
                        UiServices::vbInformation + UiServices::vbOKOnly, QStringLiteral("Save Project"));
            return;
        }
        *m_Project = *m_edit;
        // Cloning again gives the dialog collections of its own, apart from those just handed to
        // m_Project.
        m_edit = projectediting::CloneProject(*m_Project);
        // This is set before hiding, so a caller that checks Cancelled() after exec sees success.
        m_Cancelled = false;
        hide();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmProject_cmdOK_Click error: ") + vb::describe(e));
    }
}

// Cancel, Escape and the close box: the edit is dropped.
void frmProject::reject() {
    // The edit in m_edit is left unsaved and the caller's project is untouched.
    m_Cancelled = true;
    QDialog::reject();
}

// --- Engines
// ---------------------------------------------------------------------------------

void frmProject::ShowNoEnginesHint() {
    // The hint shows when there is no engine object or it has no engines.
    m_ui->fraNoEngines->setVisible(!g_oEngine || g_oEngine->GetEngineCount() == 0);
}

// Nothing is refilled if the hook reports false or the program is shutting down. Otherwise engine
// data is reloaded and the tree rebuilt, and earlier ticks are restored by case-folded name. An
// engine new to the list takes its tick from m_edit's engines.
void frmProject::OpenEngineWindow(bool builder) {
    const WindowHooks& hooks = windowHooks();
    if (!callWindowHook(builder ? hooks.ShowEngineBuilder : hooks.ShowEngineDataUpdate, this) ||
        programShuttingDown())
        return;
    if (g_oEngine)
        g_oEngine->loadEngineData();
    // Ticks made here before survive the refill.
    QHash<QString, Qt::CheckState> shown;
    for (const QTreeWidgetItem* node : m_engineNodes)
        shown.insert(node->text(0).toCaseFolded(), node->checkState(0));
    PopulateEngine();
    for (QTreeWidgetItem* node : m_engineNodes)
        if (const auto it = shown.constFind(node->text(0).toCaseFolded()); it != shown.constEnd())
            node->setCheckState(0, *it);
}

// Entries are expected as "market|engine". A new market node is made only when the market differs
// from the previous entry's, and each engine is ticked when it is in m_edit's engine collection.
// An exception is logged, and the tree keeps what was added before it.
void frmProject::PopulateEngine() {
    QTreeWidget* tree = m_ui->tvwEngine;
    tree->clear();
    m_engineNodes.clear();
    ShowNoEnginesHint();
    try {
        if (!g_oEngine)
            return;
        const vb::Collection<QString> entries = g_oEngine->GetEngineNameMarketCol();
        QString previousMarket;
        for (const QString& entry : entries) {
            const QString text = vb::Trim(entry);
            // Split at the first "|": an engine name may hold one.
            const qsizetype bar = text.indexOf(QLatin1Char('|'));
            // The first entry without a "|" ends the loop, so entries after it are not shown.
            if (bar < 0)
                break;
            const QString market = text.left(bar);
            const QString engine = text.mid(bar + 1);
            if (!vb::EqualsNoCase(market, previousMarket)) {
                // If no node comes back, the search below still finds an existing market node by
                // its key; if none exists, the thrown error stops the refill.
                if (QTreeWidgetItem* node = modCommon::AddRootNode(market, tree)) {
                    node->setFlags(node->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
                    node->setCheckState(0, Qt::Unchecked);
                    node->setExpanded(true);
                    tree->scrollToItem(node);
                }
            }
            previousMarket = market;
            QTreeWidgetItem* marketNode = nullptr;
            for (int i = 0; i < tree->topLevelItemCount() && !marketNode; ++i)
                if (vb::EqualsNoCase(itemKey(tree->topLevelItem(i)), QStringLiteral("Root") + market))
                    marketNode = tree->topLevelItem(i);
            if (!marketNode)
                throw vb::VbError(vb::ErrInvalidCall);
            // Engines are listed sorted under their market.
            int position = 0;
            // An engine goes after every child that sorts at or before it, ignoring case. With
            // children "Alpha" and "Beta", "beta" lands at position 2.
            while (position < marketNode->childCount() &&
                   marketNode->child(position)->text(0).compare(engine, Qt::CaseInsensitive) <= 0)
                ++position;
            auto* node = new QTreeWidgetItem(QStringList{engine});
            node->setData(0, modCommon::ItemKeyRole, QStringLiteral("Engine") + engine);
            node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
            marketNode->insertChild(position, node);
            node->setCheckState(0, modCommon::IsCollectionItem(engine, m_edit->Engines().get())
                                       ? Qt::Checked
                                       : Qt::Unchecked);
            m_engineNodes.push_back(node);
        }
        if (tree->topLevelItemCount() > 0) {
            tree->setCurrentItem(tree->topLevelItem(0));
            tree->scrollToItem(tree->topLevelItem(0));
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmProject_PopulateEngine error: ") + vb::describe(e));
    }
}

bool frmProject::anyEngineTicked() const {
    for (const QTreeWidgetItem* node : m_engineNodes)
        if (node->checkState(0) == Qt::Checked)
            return true;
    return false;
}

// --- Sites
// -----------------------------------------------------------------------------------

QTreeWidgetItem* frmProject::addSiteItem(QTreeWidget* list, const QString& url, bool competitor) {
    // Keys are compared ignoring case. A null result tells the caller the site was already listed,
    // so there is nothing to scroll to.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (vb::EqualsNoCase(itemKey(list->topLevelItem(i)), url))
            return nullptr; // the key is taken
    auto* item = new QTreeWidgetItem(QStringList{url});
    item->setData(0, modCommon::ItemKeyRole, url);
    item->setIcon(0,
                  style()->standardIcon(competitor ? QStyle::SP_MessageBoxWarning : QStyle::SP_DirHomeIcon));
    list->addTopLevelItem(item);
    return item;
}

void frmProject::PopulateOwnURLs() {
    m_ui->lvwURLs->clear();
    for (const URLPtr& site : *m_edit->URLs())
        if (site && !site->isCompetitorSite())
            addSiteItem(m_ui->lvwURLs, site->URL(), false);
    // The button is enabled even for an empty list; the EnableControls call that follows in
    // LoadFields turns it off again.
    m_ui->cmdDelete->setEnabled(true);
}

void frmProject::PopulateCompetitorURLs() {
    m_ui->lvwCompetitorURL->clear();
    for (const URLPtr& site : *m_edit->URLs())
        if (site && site->isCompetitorSite())
            addSiteItem(m_ui->lvwCompetitorURL, site->URL(), true);
}

void frmProject::AddURLs() {
    try {
        frmURLs manager(this);
        manager.setURLCollection(m_edit->URLs());
        manager.exec();
        if (programShuttingDown())
            return;
        // The manager's result replaces the own sites while the competitors in m_edit are kept;
        // only the own-site list is refilled.
        if (!manager.Cancelled() && manager.URLCollection()) {
            // The manager chooses the own sites; the competitors stay.
            m_edit->setURLs(projectediting::MergeOwnSites(*manager.URLCollection(), *m_edit->URLs()));
            PopulateOwnURLs();
            EnableControls();
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmProject_AddURLs: ") + vb::describe(e));
    }
}

void frmProject::AddCompetitorURL() {
    QString answer;
    // Asks until a valid domain is entered that is new to the project. An empty answer or shutdown
    // ends the loop with nothing added.
    while (true) {
        answer = vb::Trim(
            ui().InputBox(QStringLiteral("Please enter an URL."), QStringLiteral("Add competitor's URL")));
        if (answer.isEmpty() || programShuttingDown())
            return;
        // The site list could not give this one back: say why before asking again.
        if (const QString refusal = projectediting::SiteFieldRefusal(answer); !refusal.isEmpty()) {
            ui().MsgBox(refusal, UiServices::vbInformation, QStringLiteral("Add competitor's URL"));
            if (programShuttingDown())
                return;
            continue;
        }
        const qsizetype scheme = answer.indexOf(QLatin1String("://"));
        const QString url = scheme >= 0 ? answer.mid(scheme + 3) : answer;
        if (modCommon::IsValidDomain(answer) && !modCommon::ExistsInCollection(m_edit->URLs(), url)) {
            answer = url;
            break;
        }
    }
    try {
        auto site = std::make_shared<clsURL>();
        site->setURL(answer);
        site->setIsCompetitor(1);
        // Add throws when the key is taken, and that case is ignored.
        m_edit->URLs()->Add(site, answer);
    } catch (const std::exception&) {
        // the key is taken: the list item is still added below when it is missing
    }
    if (QTreeWidgetItem* item = addSiteItem(m_ui->lvwCompetitorURL, answer, true))
        m_ui->lvwCompetitorURL->scrollToItem(item);
    m_ui->cmdDeleteCompetitorURL->setEnabled(true);
}

// Removes the selected items from the list and their sites from m_edit's collection, after a Yes
// answer.
void frmProject::DeleteURL(QTreeWidget* list) {
    try {
        const int answer = ui().MsgBox(QStringLiteral("Are you sure you want to remove selected URLs?"),
                                       UiServices::vbYesNo + UiServices::vbQuestion, QStringLiteral("URLs"));
        if (programShuttingDown())
            return;
        if (answer == UiServices::vbYes) {
            int index = 0;
            // The index is not advanced after a removal, because the next item moves into its
            // place. With items a (selected), b and c, index 0 removes a and then checks b at
            // index 0.
            while (index < list->topLevelItemCount()) {
                QTreeWidgetItem* item = list->topLevelItem(index);
                if (!item->isSelected()) {
                    ++index;
                    continue;
                }
                if (m_edit->URLs()->Contains(item->text(0)))
                    m_edit->URLs()->Remove(item->text(0));
                delete list->takeTopLevelItem(index);
            }
        }
        // Whatever the answer, the first remaining item becomes the current and only selected one.
        if (list->topLevelItemCount() > 0) {
            list->clearSelection();
            list->setCurrentItem(list->topLevelItem(0));
            list->topLevelItem(0)->setSelected(true);
        }
        EnableControls();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmURLs_DeleteURL error:  ") + vb::describe(e));
    }
}
