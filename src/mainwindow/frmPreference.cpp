/*
 * Shows a modal preferences dialog for a clsPreference object. Form_Load copies the values from
 * PreferenceForm::Load into the widgets and the two weight grids. On OK, CurrentFields reads
 * everything back, PreferenceForm::VerifyForm checks it, and Commit and SaveSettings store it. The
 * grids hold a caption row plus one row per weight. Their weight column rejects a committed edit
 * whenever PreferenceForm returns messages for it. The proxy option buttons write the access type
 * straight into the preference as they are clicked.
 */
#include "mainwindow/frmPreference.h"

#include "ui_frmPreference.h"

#include "core/clsPreference.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "core/modWinApi.h"
#include "platform/grid/GridTable.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"
#include "platform/widgets/GridTableView.h"
#include "projects/WindowHooks.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>

namespace {

using PreferenceForm::WeightRow;

// The weight column's editor: digits only in the engine grid (editing keys are the editor's own).
// The grid's ValidateEdit refuses a committed value with its messages; a message box takes the
// focus away, which must not commit the same edit a second time.
class WeightDelegate : public QStyledItemDelegate {
public:
    WeightDelegate(bool digitsOnly, QObject* parent)
        : QStyledItemDelegate(parent), m_digitsOnly(digitsOnly) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Only line editors get the validator, and only in the engine grid. Position weights take
        // any text here and rely on PositionWeightEditMessages alone.
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && m_digitsOnly)
            line->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line));
        return editor;
    }

    // Rejecting a value opens a message box from ValidateEdit, inside the base setModelData. The
    // box takes the focus from the editor, which can commit the same edit again. The flag makes
    // that nested call return at once, so one edit shows its messages only once.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (m_committing)
            return;
        m_committing = true;
        QStyledItemDelegate::setModelData(editor, model, index);
        m_committing = false;
    }

private:
    bool m_digitsOnly;
    // Mutable because setModelData is const. It is true only while the base commit is running.
    mutable bool m_committing = false;
};

// Two columns under a caption row; only the weight column is edited, and a committed weight must
// pass `messagesFor`.
void setupGrid(GridTableView* view, const QString& nameHeader, bool engineGrid) {
    GridTable& grid = view->grid();
    grid.setCols(2);
    grid.setFixedRows(1);
    grid.setRows(1);
    // Row 0 is the fixed caption row, so data rows start at 1.
    grid.setTextMatrix(0, 0, nameHeader);
    grid.setTextMatrix(0, 1, QStringLiteral("Weight"));
    grid.setColEditable(0, false);
    grid.setColEditable(1, true);
    // Only column 1 may open an editor. The names in column 0 stay read-only, which also agrees
    // with setColEditable.
    grid.BeforeEdit = [](int, int col) { return col == 1; };
    // Returns true to accept the text. It shows every message from the matching check, so an edit
    // passes only when that list is empty.
    grid.ValidateEdit = [engineGrid](int, int col, QString& text) {
        if (col != 1)
            return false;
        const std::vector<QString> messages = engineGrid ? PreferenceForm::EngineWeightEditMessages(text)
                                                         : PreferenceForm::PositionWeightEditMessages(text);
        for (const QString& message : messages)
            ui().MsgBox(message, UiServices::vbInformation, QStringLiteral("Configuration"));
        return messages.empty();
    };
    view->setItemDelegateForColumn(1, new WeightDelegate(engineGrid, view));
    // The resize modes below refer to header sections 0 and 1. Those sections exist only after
    // sync, so sync must come first.
    view->sync(); // the header has its sections only once the view has the grid's columns
    view->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    view->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
}

void fillGrid(GridTableView* view, const std::vector<PreferenceForm::WeightRow>& rows) {
    GridTable& grid = view->grid();
    // One caption row plus one row per weight: three weights give four grid rows, filled at rows 1
    // to 3.
    grid.setRows(1 + static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        grid.setTextMatrix(i + 1, 0, rows[static_cast<size_t>(i)].name);
        grid.setTextMatrix(i + 1, 1, rows[static_cast<size_t>(i)].value);
    }
    view->sync();
}

std::vector<PreferenceForm::WeightRow> readGrid(const GridTableView* view) {
    const GridTable& grid = view->grid();
    std::vector<PreferenceForm::WeightRow> rows;
    // Starts after the fixed caption row, so the caption never comes back as a weight.
    for (int row = grid.FixedRows(); row < grid.Rows(); ++row)
        rows.push_back({grid.TextMatrix(row, 0), grid.TextMatrix(row, 1)});
    return rows;
}

} // namespace

frmPreference::frmPreference(clsPreference& preference, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::frmPreference>()), m_preference(preference) {
    m_ui->setupUi(this);
    // The three server fields line up under one another.
    int serverCaptionWidth = 0;
    // Takes the widest of the three captions' preferred widths and gives it to all three as their
    // minimum width.
    for (const QLabel* caption : {m_ui->Label63, m_ui->lblKeywordToolHost, m_ui->lblVendorServerURL})
        serverCaptionWidth = std::max(serverCaptionWidth, caption->sizeHint().width());
    for (QLabel* caption : {m_ui->Label63, m_ui->lblKeywordToolHost, m_ui->lblVendorServerURL})
        caption->setMinimumWidth(serverCaptionWidth);
    m_ui->optProxy1->setChecked(true);
    setupGrid(m_ui->grdEngineWeight, QStringLiteral("Engine"), true);
    setupGrid(m_ui->grdPosWeight, QStringLiteral("Position"), false);

    const QRadioButton* options[] = {m_ui->optProxy0, m_ui->optProxy1, m_ui->optProxy2};
    for (int index = 0; index < 3; ++index)
        connect(options[index], &QRadioButton::clicked, this, [this, index] { optProxy_Click(index); });
    connect(m_ui->chkSMTPAuthentication, &QCheckBox::clicked, this,
            [this] { chkSMTPAuthentication_Click(); });
    // A tab switch reapplies the enabled state and background of the SMTP login boxes.
    connect(m_ui->SSTab1, &QTabWidget::currentChanged, this, [this] { chkSMTPAuthentication_Click(); });
    connect(m_ui->cmdTestMailServer, &QPushButton::clicked, this, [this] { cmdTestMailServer_Click(); });
    connect(m_ui->cmdOpenFolder, &QPushButton::clicked, this, [this] { cmdOpenFolder_Click(); });
    connect(m_ui->cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Runs after setupGrid, because LoadWeightGrids fills the grids that setupGrid shaped.
    Form_Load();
}

frmPreference::~frmPreference() = default;

void frmPreference::Form_Load() {
    try {
        m_ui->SSTab1->setCurrentIndex(0);
        // A stored "Default" connection shows (and counts) as a direct one.
        if (m_preference.AccessType() == 0 || m_preference.AccessType() == 1)
            m_preference.setAccessType(1);
        const PreferenceForm::Fields f = PreferenceForm::Load(m_preference);
        QRadioButton* options[] = {m_ui->optProxy0, m_ui->optProxy1, m_ui->optProxy2};
        // f.accessType indexes the three option buttons directly, so it must be 0, 1 or 2.
        options[f.accessType]->setChecked(true);
        // Enables the proxy and port boxes only for type 2. Like a click, it also writes the type
        // back to the preference.
        optProxy_Click(m_preference.AccessType() == 2 ? 2 : 1);
        m_ui->txtProxy->setText(f.proxy);
        m_ui->txtPort->setText(f.port);
        m_ui->txtHTTPUsername->setText(f.httpUserName);
        m_ui->txtHTTPPassword->setText(f.httpPassword);
        m_ui->txtMailServer->setText(f.smtpServer);
        m_ui->txtSMTPPort->setText(f.smtpPort);
        m_ui->chkSMTPAuthentication->setChecked(f.smtpAuthenticate);
        // Must follow setChecked, because the click handler reads the check box state to enable
        // the login boxes.
        chkSMTPAuthentication_Click();
        m_ui->txtSMTPUserName->setText(f.smtpUserName);
        m_ui->txtSMTPPassword->setText(f.smtpPassword);
        m_ui->txtReporterName->setText(f.reporterName);
        m_ui->txtCompanyName->setText(f.companyName);
        m_ui->txtReporterEmail->setText(f.reporterEmail);
        m_ui->txtReporterWeb->setText(f.reporterWeb);
        m_ui->txtLogoURL->setText(f.logoURL);
        m_ui->chkLogoPosition0->setChecked(f.logoTop);
        m_ui->chkLogoPosition1->setChecked(f.logoBottom);
        m_ui->chkSchedulerEnable->setChecked(f.schedulerEnable);
        m_ui->chkUpdateEngineData->setChecked(f.updateEngineData);
        m_ui->chkHideIcon->setChecked(f.hideIcon);
        m_ui->txtTimeOut->setText(f.timeOut);
        m_ui->txtTimeDelay->setText(f.timeDelay);
        m_ui->txtConnectionsRanking->setText(f.connectionsRanking);
        m_ui->chkConfirmConnection->setChecked(f.confirmConnection);
        m_ui->txtFolder->setText(f.folder);
        m_ui->txtEngineDataServer->setText(f.engineDataServer);
        m_ui->txtKeywordToolHost->setText(f.keywordToolHost);
        m_ui->txtVendorServerURL->setText(f.vendorServerURL);
        LoadWeightGrids(f);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmPrefence_Form_Load error:  ") + vb::describe(e));
    }
}

void frmPreference::LoadWeightGrids(const PreferenceForm::Fields& fields) {
    fillGrid(m_ui->grdEngineWeight, fields.engineWeights);
    fillGrid(m_ui->grdPosWeight, fields.positionWeights);
}

PreferenceForm::Fields frmPreference::CurrentFields() const {
    PreferenceForm::Fields f;
    // Option 2 wins over option 0. When neither is checked, the type is 1.
    f.accessType = m_ui->optProxy2->isChecked() ? 2 : m_ui->optProxy0->isChecked() ? 0 : 1;
    f.proxy = m_ui->txtProxy->text();
    f.port = m_ui->txtPort->text();
    f.httpUserName = m_ui->txtHTTPUsername->text();
    f.httpPassword = m_ui->txtHTTPPassword->text();
    f.smtpServer = m_ui->txtMailServer->text();
    f.smtpPort = m_ui->txtSMTPPort->text();
    f.smtpAuthenticate = m_ui->chkSMTPAuthentication->isChecked();
    f.smtpUserName = m_ui->txtSMTPUserName->text();
    f.smtpPassword = m_ui->txtSMTPPassword->text();
    f.reporterName = m_ui->txtReporterName->text();
    f.companyName = m_ui->txtCompanyName->text();
    f.reporterEmail = m_ui->txtReporterEmail->text();
    f.reporterWeb = m_ui->txtReporterWeb->text();
    f.logoURL = m_ui->txtLogoURL->text();
    f.logoTop = m_ui->chkLogoPosition0->isChecked();
    f.logoBottom = m_ui->chkLogoPosition1->isChecked();
    f.schedulerEnable = m_ui->chkSchedulerEnable->isChecked();
    f.updateEngineData = m_ui->chkUpdateEngineData->isChecked();
    f.hideIcon = m_ui->chkHideIcon->isChecked();
    f.timeOut = m_ui->txtTimeOut->text();
    f.timeDelay = m_ui->txtTimeDelay->text();
    f.connectionsRanking = m_ui->txtConnectionsRanking->text();
    f.confirmConnection = m_ui->chkConfirmConnection->isChecked();
    f.folder = m_ui->txtFolder->text();
    f.engineDataServer = m_ui->txtEngineDataServer->text();
    f.keywordToolHost = m_ui->txtKeywordToolHost->text();
    f.vendorServerURL = m_ui->txtVendorServerURL->text();
    f.engineWeights = readGrid(m_ui->grdEngineWeight);
    f.positionWeights = readGrid(m_ui->grdPosWeight);
    return f;
}

void frmPreference::optProxy_Click(int index) {
    // Stores the type in the preference at once, not when OK is pressed.
    m_preference.setAccessType(index);
    m_ui->txtProxy->setEnabled(index == 2);
    m_ui->txtPort->setEnabled(index == 2);
}

void frmPreference::chkSMTPAuthentication_Click() {
    const bool enabled = m_ui->chkSMTPAuthentication->isChecked();
    for (QLineEdit* box : {m_ui->txtSMTPUserName, m_ui->txtSMTPPassword}) {
        box->setEnabled(enabled);
        QPalette palette = box->palette();
        // Disabled boxes get the button colour as their background, so they look inactive on top
        // of being disabled.
        palette.setColor(QPalette::Base, GetEditBackColor(enabled));
        box->setPalette(palette);
    }
}

// Both colours come from the dialog's own active palette, not from the edit box's palette.
QColor frmPreference::GetEditBackColor(bool enabled) const {
    return enabled ? palette().color(QPalette::Active, QPalette::Base)
                   : palette().color(QPalette::Active, QPalette::Button);
}

bool frmPreference::VerifyForm() {
    try {
        const std::optional<PreferenceForm::Problem> problem = PreferenceForm::VerifyForm(CurrentFields());
        if (!problem)
            return true;
        ui().MsgBox(problem->message, problem->icon, problem->title);
        m_ui->SSTab1->setCurrentIndex(problem->tab);
        // problem->focus is an object name. If it names a weight grid and gives a row, that row's
        // weight cell becomes current. Otherwise the widget with that name gets the focus, if
        // there is one.
        if (auto* grid = findChild<GridTableView*>(problem->focus); grid && problem->row >= 0) {
            grid->setCurrentIndex(grid->model()->index(problem->row, 1));
            grid->setFocus();
        } else if (auto* field = findChild<QWidget*>(problem->focus)) {
            field->setFocus();
        }
        return false;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmPreference_VerifyForm_Error: ") + vb::describe(e));
        return false;
    }
}

void frmPreference::cmdOK_Click() {
    try {
        if (!VerifyForm())
            return;
        const QString folderBefore = m_preference.WorkingFolder();
        PreferenceForm::Commit(CurrentFields(), m_preference);
        // Compares the working folder before and after Commit. This flag is what
        // showPreferenceDialog reports to its caller.
        m_bWorkingFolderChanged = m_preference.WorkingFolder() != folderBefore;
        m_preference.SaveSettings();
        // accept() is reached only when the check, Commit and SaveSettings have all returned. An
        // exception before it is logged and the dialog stays open.
        accept();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmPrefence_cmdOK_Click error:  ") + vb::describe(e));
    }
}

void frmPreference::cmdTestMailServer_Click() {
    if (m_ui->txtMailServer->text().isEmpty()) {
        ui().MsgBox(QStringLiteral("Please enter your SMTP mail server."), UiServices::vbInformation,
                    modGlobals::AppTitle());
        m_ui->txtMailServer->setFocus();
        return;
    }
    // The typed values, saved or not.
    const QString port = m_ui->txtSMTPPort->text().trimmed();
    // Uses the values on screen, saved or not. An empty port becomes 25, and "587" becomes 587
    // through vb::Val.
    callWindowHook(windowHooks().ShowMailTest, this, m_ui->txtMailServer->text(),
                   port.isEmpty() ? 25 : static_cast<int>(vb::Val(port)),
                   m_ui->chkSMTPAuthentication->isChecked(), m_ui->txtSMTPUserName->text(),
                   m_ui->txtSMTPPassword->text());
}

void frmPreference::cmdOpenFolder_Click() {
    // Puts whatever BrowseForFolder returns straight into the folder box.
    m_ui->txtFolder->setText(modWinApi::BrowseForFolder(0, QStringLiteral("Select a folder.")));
}

// Clears the out flag first, so it is false on every path that does not save. Without
// g_oPreference, no dialog opens and the result is false.
bool showPreferenceDialog(QWidget* parent, bool* workingFolderChanged) {
    if (workingFolderChanged)
        *workingFolderChanged = false;
    if (!g_oPreference)
        return false;
    frmPreference dialog(*g_oPreference, parent);
    const bool saved = dialog.exec() == QDialog::Accepted;
    if (workingFolderChanged)
        *workingFolderChanged = saved && dialog.WorkingFolderChanged();
    return saved;
}
