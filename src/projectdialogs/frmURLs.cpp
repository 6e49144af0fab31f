/*
 * Edits the shared domain list kept in a file in the Windows folder and ticks the domains the
 * project uses as its own sites. On first show Form_Load fills the list from the file, then ticks
 * each non-competitor site of m_URLCollection, adding any site it cannot find. Typed domains pass
 * ValidateURL and then AddDomain. In-place edits are checked by URLEdited against the text stored
 * under kShownTextRole. On OK, SaveForm rewrites the file from every distinct entry and replaces
 * m_URLCollection with the ticked entries before the dialog hides.
 */
#include "projectdialogs/frmURLs.h"

#include "core/modCommon.h"
#include "corewindows/clsFileController.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"
#include "projectdialogs/ProjectEditing.h"
#include "projects/MainWindowHost.h"
#include "ui_frmURLs.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QStyle>

namespace {
// The domain without the scheme a user may have typed in front of it.
QString withoutScheme(const QString& text) {
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    return scheme >= 0 ? text.mid(scheme + 3) : text;
}

// Why an entry cannot be a site, or nothing.
QString domainRefusal(const QString& text) {
    // The projectediting refusal is checked first, so its message wins over the generic "Invalid
    // URL.".
    const QString refusal = projectediting::SiteFieldRefusal(text);
    if (!refusal.isEmpty())
        return refusal;
    return modCommon::IsValidDomain(text) ? QString() : QStringLiteral("Invalid URL.");
}

bool sameDomain(const QString& a, const QString& b) {
    return vb::EqualsNoCase(vb::Trim(withoutScheme(a)), vb::Trim(withoutScheme(b)));
}

// The text an entry had before the user edited it.
constexpr int kShownTextRole = Qt::UserRole + 1;

// Domains sort without regard to letter case.
class DomainItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // QTreeWidget sorting calls this, so "apple" precedes "Banana" rather than following it as a
    // case-sensitive compare would.
    bool operator<(const QTreeWidgetItem& other) const override {
        return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
    }
};
} // namespace

frmURLs::frmURLs(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmURLs>()) {
    m_ui->setupUi(this);
    m_ui->Picture1->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    // The Add button tracks whether the box holds any text.
    connect(m_ui->txtURLs, &QLineEdit::textChanged, this, &frmURLs::RefreshAddButton);
    connect(m_ui->txtURLs, &QLineEdit::returnPressed, this, &frmURLs::AddTypedURL);
    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &frmURLs::AddTypedURL);
    connect(m_ui->cmdDelete, &QPushButton::clicked, this, &frmURLs::DeleteURL);
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &frmURLs::cmdOK_Click);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &frmURLs::reject);
    connect(m_ui->lvwURLs, &QTreeWidget::itemClicked, this, &frmURLs::RefreshAddButton);
    connect(m_ui->lvwURLs, &QTreeWidget::itemChanged, this, &frmURLs::URLEdited);
    // Clicking the header always sorts ascending; a second click does not reverse the order.
    connect(m_ui->lvwURLs->header(), &QHeaderView::sectionClicked, this,
            [this] { m_ui->lvwURLs->sortItems(0, Qt::AscendingOrder); });
}

frmURLs::~frmURLs() = default;

QString frmURLs::DomainListFile() {
    // A fixed file name joined directly to the Windows folder path.
    return modCommon::GetWindowsFolder() + QStringLiteral("vltULsV5.dat");
}

void frmURLs::showEvent(QShowEvent* event) {
    // Form_Load runs once, on the first show; later shows keep the list as it stands.
    if (!m_loaded)
        Form_Load();
    QDialog::showEvent(event);
}

void frmURLs::InitURLList() {
    m_ui->lvwURLs->clear();
    m_ui->lvwURLs->setColumnCount(1);
    m_ui->lvwURLs->setHeaderLabels({QStringLiteral("URLs")});
}

QTreeWidgetItem* frmURLs::addItem(const QString& domain, bool ticked) {
    // Each entry is checkable and editable in place. The text it was added with is kept under
    // kShownTextRole so URLEdited can restore it.
    auto* item = new DomainItem(QStringList{domain});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, kShownTextRole, domain);
    m_ui->lvwURLs->addTopLevelItem(item);
    return item;
}

void frmURLs::URLEdited(QTreeWidgetItem* item) {
    // itemChanged also fires for check-state changes; comparing with the stored text tells a tick
    // apart from an edit.
    const QString before = item->data(0, kShownTextRole).toString();
    const QString text = item->text(0);
    if (text == before)
        return; // a tick, not an edit
    // Blocking signals keeps the setText below from re-entering this slot through itemChanged.
    const QSignalBlocker blocker(m_ui->lvwURLs);
    const QString refusal = domainRefusal(text);
    if (refusal.isEmpty()) {
        // An accepted edit becomes the new baseline, so a later bad edit returns to it rather than
        // to the first text.
        item->setData(0, kShownTextRole, text);
        return;
    }
    item->setText(0, before);
    ui().MsgBox(refusal, UiServices::vbCritical, windowTitle());
}

void frmURLs::FillURLList() {
    for (const QString& domain : m_domains)
        if (modCommon::IsListFieldText(domain)) // else it could never be stored as a project's site
            addItem(domain, false);
}

void frmURLs::Form_Load() {
    m_loaded = true;
    try {
        InitURLList();
        // Sorting is on before any item is added, so each addItem lands in ascending case-blind
        // order.
        m_ui->lvwURLs->setSortingEnabled(true);
        m_ui->lvwURLs->sortItems(0, Qt::AscendingOrder);
        // A missing or unreadable file yields an empty collection, so the list then holds only the
        // project's sites.
        m_domains = modCommon::LoadListFile(DomainListFile()).value_or(vb::Collection<QString>());
        FillURLList();
        RefreshAddButton();
        if (!m_URLCollection)
            return;
        // The project's own sites are ticked; one missing from the shared list joins it.
        for (const URLPtr& site : *m_URLCollection) {
            // Null entries, competitor sites and blank URLs are skipped; they are neither ticked
            // nor added.
            if (!site || site->isCompetitorSite() || vb::Trim(site->URL()).isEmpty())
                continue;
            QTreeWidgetItem* match = nullptr;
            for (int i = 0; i < m_ui->lvwURLs->topLevelItemCount() && !match; ++i)
                if (sameDomain(m_ui->lvwURLs->topLevelItem(i)->text(0), site->URL()))
                    match = m_ui->lvwURLs->topLevelItem(i);
            if (match)
                match->setCheckState(0, Qt::Checked);
            else
                addItem(site->URL(), true);
        }
    } catch (const std::exception& e) {
        // A failure is logged, and the list keeps whatever was filled so far.
        modCommon::WriteLog(QStringLiteral("frmURL_Prepare error:  ") + vb::describe(e));
    }
}

void frmURLs::RefreshAddButton() {
    // Only emptiness is checked here; spaces alone still enable Add, and ValidateURL then decides.
    m_ui->cmdAdd->setEnabled(!m_ui->txtURLs->text().isEmpty());
}

void frmURLs::refuseTyped(const QString& message, int icon, const QString& title) {
    ui().MsgBox(message, icon, title);
    m_ui->txtURLs->selectAll();
    m_ui->txtURLs->setFocus();
}

// Returns false both on a refusal and when the check throws, so nothing is added in either case.
bool frmURLs::ValidateURL() {
    try {
        const QString refusal = domainRefusal(m_ui->txtURLs->text());
        if (refusal.isEmpty())
            return true;
        refuseTyped(refusal, UiServices::vbCritical, windowTitle());
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmURLs_ValidateURL error:  ") + vb::describe(e));
    }
    return false;
}

bool frmURLs::AddDomain() {
    const QString text = m_ui->txtURLs->text();
    if (text.isEmpty())
        return false;
    const QString domain = withoutScheme(text);
    // The scheme is dropped before storing. A domain with no dot, such as "localhost", is refused
    // here even if it passed ValidateURL.
    if (!domain.contains(QLatin1Char('.'))) {
        refuseTyped(QStringLiteral("Invalid URL, please check your URL and try again."),
                    UiServices::vbInformation, QStringLiteral("URL"));
        return false;
    }
    for (int i = 0; i < m_ui->lvwURLs->topLevelItemCount(); ++i) {
        // Duplicates are found regardless of case, scheme and surrounding spaces.
        if (sameDomain(m_ui->lvwURLs->topLevelItem(i)->text(0), domain)) {
            refuseTyped(QStringLiteral("The website '") + domain +
                            QStringLiteral("' has already been in the list. ") +
                            QStringLiteral("Please enter another website"),
                        UiServices::vbInformation, QStringLiteral("Checking the Entry"));
            return false;
        }
    }
    // New typed domains start ticked, as own sites of the project.
    addItem(domain, true);
    m_ui->txtURLs->clear();
    RefreshAddButton();
    return true;
}

bool frmURLs::AddTypedURL() {
    if (!ValidateURL())
        return false;
    return AddDomain();
}

void frmURLs::DeleteURL() {
    try {
        QTreeWidget* list = m_ui->lvwURLs;
        if (ui().MsgBox(QStringLiteral("Are you sure you want to remove selected URLs?"),
                        UiServices::vbYesNo + UiServices::vbQuestion,
                        QStringLiteral("URLs")) == UiServices::vbYes) {
            // The index advances only when nothing was removed, because takeTopLevelItem shifts
            // the following items up.
            int index = 0;
            while (index < list->topLevelItemCount()) {
                if (list->topLevelItem(index)->isSelected())
                    delete list->takeTopLevelItem(index);
                else
                    ++index;
            }
        }
        // This runs whether or not the user confirmed; the first entry becomes current and
        // selected, so a following Delete has a target.
        if (list->topLevelItemCount() > 0) {
            list->clearSelection();
            list->setCurrentItem(list->topLevelItem(0));
            list->topLevelItem(0)->setSelected(true);
        }
        RefreshAddButton();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmURLs_DeleteURL error:  ") + vb::describe(e));
    }
}

void frmURLs::SaveForm() {
    auto urls = std::make_shared<::URLCollection>();
    vb::Collection<QString> domains;
    QString fileText;
    try {
        for (int i = 0; i < m_ui->lvwURLs->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = m_ui->lvwURLs->topLevelItem(i);
            const QString text = vb::Trim(item->text(0));
            // An entry edited into another one's text is kept once.
            if (text.isEmpty() || domains.Contains(text))
                continue;
            domains.Add(text, text);
            // The file gets one CRLF-terminated line per distinct entry, ticked or not.
            fileText += text + QStringLiteral("\r\n");
            if (item->checkState(0) == Qt::Checked) {
                auto site = std::make_shared<clsURL>();
                site->setURL(text);
                // Ticked entries become own sites, not competitor sites, keyed by their trimmed
                // text.
                site->setIsCompetitor(0);
                urls->Add(site, text);
            }
        }
        // The members are replaced before the file write, so a failed save still hands the new
        // sites and domains back to the caller.
        m_URLCollection = urls;
        m_domains = domains;
        if (!clsFileController().SaveTextFile(DomainListFile(), fileText))
            throw vb::VbError(vb::ErrPathAccess);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmURLs_SaveForm error:  ") + vb::describe(e));
    }
}

void frmURLs::cmdOK_Click() {
    try {
        const QString typed = vb::Trim(m_ui->txtURLs->text());
        if (!typed.isEmpty()) {
            // Answering Yes adds the typed domain and returns without saving, leaving the dialog
            // open for another OK.
            if (ui().MsgBox(QStringLiteral("Do you want to add the URL you just typed to the list below?"),
                            UiServices::vbYesNo + UiServices::vbCritical,
                            QStringLiteral("Save URL")) == UiServices::vbYes) {
                // No add is attempted once the program is shutting down.
                if (!programShuttingDown())
                    AddTypedURL();
                return;
            }
            // On No, the typed text is discarded and the dialog goes on to save and close.
            ui().MsgBox(QStringLiteral("The URL  ") + typed + QStringLiteral("  cannot be added to the list"),
                        UiServices::vbInformation, windowTitle());
            if (programShuttingDown())
                return;
            m_ui->txtURLs->clear();
        }
        // The busy cursor covers the save and the hide, and ends when busy leaves scope.
        BusyCursor busy;
        SaveForm();
        // SaveForm logs its own failures, so OK still clears m_Cancelled and hides even if the
        // file could not be written.
        m_Cancelled = false;
        hide();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmURLs_cmdOK_Click: ") + vb::describe(e));
    }
}

// Cancel, Escape and the close box: nothing is written.
void frmURLs::reject() {
    m_Cancelled = true;
    QDialog::reject();
}
