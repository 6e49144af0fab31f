/*
 * Edits the custom search-engine definitions kept in one file in the working folder: a list of
 * engine names beside text boxes bound to record fields of the model m_colEngines. Every switch of
 * list item, new engine, save or close first writes the boxes back into the shown record through
 * SaveObject, which can refuse a bad rename and keep the editor on that engine. Saving writes the
 * whole model back to the file, except after an incomplete read, when the file is never rewritten.
 * A test fetch of the search URL fills the URL, key and query boxes and shows the returned page as
 * plain text. Closing goes through done, which saves first and can keep the dialog open after a
 * failed write.
 */
#include "lookupwindows/frmEngineBuilder.h"

#include "ui_frmEngineBuilder.h"

#include "core/RegistryAPI.h"
#include "core/clsPreference.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "core/modQZSock.h"
#include "core/modWinApi.h"
#include "corewindows/modCommonUi.h"
#include "lookup/clsEngine.h"
#include "lookup/frmRanking.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"
#include "projects/MainWindowHost.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QUrl>

namespace {

const QString kTitle = QStringLiteral("Engine Builder");
const QString kNameTaken = QStringLiteral(
    "This engine name is already exsit in the engine database. Please choose a different name.");
const QString kNameInvalid =
    QStringLiteral("An engine name cannot be empty or hold \"[\", \"]\", \"=\" or a line "
                   "break. Please choose a different name.");
// Registry value, under the preference key, naming a help page that replaces the program's help
// document for this dialog.
const char kHelpPageValueName[] = "EngineBuilderHelpPage";

// Turns a failed name check into its message: a reserved name gets the data file's own refusal
// text for the known markets, a taken name gets kNameTaken, and any other result gets
// kNameInvalid.
QString describeNameProblem(EngineBuilderModel::NameCheck check, const QString& name,
                            const QStringList& markets) {
    if (check == EngineBuilderModel::NameCheck::Reserved)
        return EngineDataFile::EngineNameRefusal(name, markets);
    return check == EngineBuilderModel::NameCheck::Taken ? kNameTaken : kNameInvalid;
}

} // namespace

frmEngineBuilder::frmEngineBuilder(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::frmEngineBuilder>()) {
    m_ui->setupUi(this);
    // The status text lives in a label added to the status bar with stretch 1, so it takes the
    // bar's free width.
    m_statusPanel = new QLabel(this);
    m_statusPanel->setObjectName(QStringLiteral("StatusBar1Panel1"));
    m_ui->StatusBar1->addWidget(m_statusPanel, 1);
    modCommon::KeepStatusTextInside(m_statusPanel);

    // Each toolbar button gets a theme icon with a style icon as fallback, and its click reaches
    // ToolBar_ButtonClick with a 1-based index: the first button is 1 (new), the fifth is 5
    // (close).
    const struct {
        QToolButton* button;
        QStyle::StandardPixmap fallback;
        const char* theme;
    } tools[] = {{m_ui->ToolBarButton1, QStyle::SP_FileIcon, "document-new"},
                 {m_ui->ToolBarButton2, QStyle::SP_DialogSaveButton, "document-save"},
                 {m_ui->ToolBarButton3, QStyle::SP_TrashIcon, "edit-delete"},
                 {m_ui->ToolBarButton4, QStyle::SP_DialogHelpButton, "help-contents"},
                 {m_ui->ToolBarButton5, QStyle::SP_DialogCloseButton, "application-exit"}};
    for (int i = 0; i < 5; ++i) {
        tools[i].button->setIcon(
            QIcon::fromTheme(QLatin1String(tools[i].theme), style()->standardIcon(tools[i].fallback)));
        connect(tools[i].button, &QToolButton::clicked, this, [this, i] { ToolBar_ButtonClick(i + 1); });
    }

    // Pairs each text box with the EngineRecord member it shows, so showing, saving and clearing
    // an engine all walk this one table; a record field without an entry here is never shown or
    // edited.
    m_boxes = {{m_ui->txtEngineURL, &EngineRecord::EngineURL},
               {m_ui->txtEngineKey, &EngineRecord::EngineKey},
               {m_ui->txtSearchURL, &EngineRecord::SearchURL},
               {m_ui->txtQueryKeyword1, &EngineRecord::QueryKeyword1},
               {m_ui->txtPostString, &EngineRecord::PostString},
               {m_ui->txtNextPage1, &EngineRecord::NextPage1},
               {m_ui->txtNextPage2, &EngineRecord::NextPage2},
               {m_ui->txtNextPage3, &EngineRecord::NextPage3},
               {m_ui->txtNextPage4, &EngineRecord::NextPage4},
               {m_ui->txtResultStartString, &EngineRecord::ResultStartString},
               {m_ui->txtResultEndString, &EngineRecord::ResultEndString},
               {m_ui->txtSectionstart, &EngineRecord::Sectionstart},
               {m_ui->txtSectionEnd, &EngineRecord::SectionEnd},
               {m_ui->txtbeginTitle, &EngineRecord::beginTitle},
               {m_ui->txtendTitle, &EngineRecord::endTitle},
               {m_ui->txtbeginURL, &EngineRecord::beginURL},
               {m_ui->txtendURL, &EngineRecord::endURL},
               {m_ui->txtbeginMatches, &EngineRecord::beginMatches},
               {m_ui->txtendMatches, &EngineRecord::endMatches}};

    connect(m_ui->lvwEngines, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { lvwEngines_ItemClick(item); });
    connect(m_ui->cboSubmitMethod, &QComboBox::activated, this, [this] { cboSubmitMethod_Click(); });
    connect(m_ui->cmdGetSource, &QPushButton::clicked, this, [this] { cmdGetSource_Click(); });
    // The filter turns the Delete key on the list into DeleteEngine.
    m_ui->lvwEngines->installEventFilter(this);

    // Runs last, once every signal is connected and m_boxes is filled, since it shows the first
    // engine in the boxes.
    Form_Load();
}

frmEngineBuilder::~frmEngineBuilder() {
    frmRanking::Release(m_frmHTTP, this);
}

void frmEngineBuilder::Form_Load() {
    try {
        m_sCurrentEngine.clear();
        m_ui->sstEngineData->setCurrentIndex(0);
        // The market list starts from the builder's fixed markets; LoadEngines adds any other
        // market an engine names.
        m_ui->cboMarket->addItems(EngineDataFile::BuilderMarkets());
        m_ui->cboMarket->setCurrentIndex(0);
        m_ui->cboSubmitMethod->addItems({QStringLiteral("Get"), QStringLiteral("Post")});
        m_ui->cboSubmitMethod->setCurrentIndex(0);
        // Called directly because setting the index in code emits no activated signal; it sets the
        // label and boxes for Get.
        cboSubmitMethod_Click();
        m_colEngines.setEngineTable(g_oEngine.get());
        LoadEngines();
        // Showing the first engine sets m_sCurrentEngine; an empty file leaves the editor blank
        // with no current engine.
        if (QTreeWidgetItem* first = m_ui->lvwEngines->topLevelItem(0))
            showEngine(first);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmEngineBuilder error: ") + vb::describe(e));
    }
}

void frmEngineBuilder::LoadEngines() {
    m_ui->lvwEngines->clear();
    // The path is kept for every later save, always the custom-engines file name in the working
    // folder.
    m_sEngineFile = paths::join(g_sWorkingFolder, QLatin1String(EngineDataFile::kCustomEnginesFileName));
    const EngineBuilderModel::LoadResult read = m_colEngines.Load(m_sEngineFile);
    // An engine filed under another market keeps it: the list offers that market too.
    for (const QString& market : m_colEngines.Markets())
        if (m_ui->cboMarket->findText(market, Qt::MatchFixedString) < 0)
            m_ui->cboMarket->addItem(market);
    for (const EngineRecord& engine : m_colEngines.Engines()) {
        auto* item = new QTreeWidgetItem(m_ui->lvwEngines, QStringList{engine.Name});
        // The name is stored as the item key too; SaveObject and AddNew keep text and key the
        // same.
        item->setData(0, modCommon::ItemKeyRole, engine.Name);
    }
    if (!read.complete) {
        // Rewriting the file from what could be read would lose the rest: it is left alone.
        m_bReadFailed = true;
        const QString problem =
            QStringLiteral("The file \"%1\" could not be read; it will not be changed.").arg(m_sEngineFile);
        ui().MsgBox(QStringLiteral("loadCustomEngineError: ") + problem, UiServices::vbInformation, kTitle);
        modCommon::WriteLog(QStringLiteral("frmEngineBuilder_loadEngines error: ") + problem);
    } else if (!read.skipped.isEmpty()) {
        ui().MsgBox(QStringLiteral("loadCustomEngineError: ") + read.skipped.join(QStringLiteral("; ")),
                    UiServices::vbInformation, kTitle);
        for (const QString& line : read.skipped)
            modCommon::WriteLog(QStringLiteral("frmEngineBuilder_loadEngines error: ") + line);
    }
}

// Linear search by visible text, ignoring case; returns null when no item has the name.
QTreeWidgetItem* frmEngineBuilder::itemByName(const QString& name) const {
    for (int i = 0; i < m_ui->lvwEngines->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_ui->lvwEngines->topLevelItem(i);
        if (item->text(0).compare(name, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

// Selects the item and shows it through the click handler, so showing from code saves the current
// engine first, just as a click does.
void frmEngineBuilder::showEngine(QTreeWidgetItem* item) {
    m_ui->lvwEngines->setCurrentItem(item);
    lvwEngines_ItemClick(item);
}

void frmEngineBuilder::lvwEngines_ItemClick(QTreeWidgetItem* item) {
    try {
        if (!item)
            return;
        if (!m_sCurrentEngine.isEmpty() && !SaveObject(m_sCurrentEngine)) {
            // The shown engine keeps the editor until its name is fixed.
            if (QTreeWidgetItem* current = itemByName(m_sCurrentEngine))
                m_ui->lvwEngines->setCurrentItem(current);
            return;
        }
        m_sCurrentEngine = item->text(0);
        const EngineRecord* record = m_colEngines.Find(m_sCurrentEngine);
        if (!record)
            return;
        m_ui->txtEngineName->setText(record->Name);
        for (const auto& [box, field] : m_boxes)
            box->setText(record->*field);
        // An empty stored method leaves the combo as it was; an unknown one keeps the current
        // index but still refreshes the label and boxes.
        if (!record->SubmitMethod.isEmpty()) {
            const int method = m_ui->cboSubmitMethod->findText(record->SubmitMethod, Qt::MatchFixedString);
            if (method >= 0)
                m_ui->cboSubmitMethod->setCurrentIndex(method);
            cboSubmitMethod_Click();
        }
        // Reset to the first market first, so an engine whose market is not in the list shows the
        // first market rather than the previous engine's.
        m_ui->cboMarket->setCurrentIndex(0);
        const int market = m_ui->cboMarket->findText(record->Market, Qt::MatchFixedString);
        if (market >= 0)
            m_ui->cboMarket->setCurrentIndex(market);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmEngineBuilder_lvwEngines_ItemClick error: ") +
                            vb::describe(e));
    }
}

bool frmEngineBuilder::SaveObject(const QString& name) {
    if (name.isEmpty())
        return true;
    // A name the model lacks is logged as an invalid call and counted as saved, so the caller is
    // not held on it.
    EngineRecord* record = m_colEngines.Find(name);
    if (!record) {
        modCommon::WriteLog(QStringLiteral("frmEngineBuilder_SaveObject error: ") +
                            vb::VbError(vb::ErrInvalidCall).description());
        return true;
    }
    // Fields are written back before the rename check, so a refused rename still keeps every other
    // edit.
    for (const auto& [box, field] : m_boxes)
        record->*field = box->text();
    record->SubmitMethod = m_ui->cboSubmitMethod->currentText();
    record->Market = m_ui->cboMarket->currentText();

    // A typed new name is a rename: it must stay unique and fit the file.
    const QString typed = m_ui->txtEngineName->text().trimmed();
    if (typed == record->Name)
        return true;
    const EngineBuilderModel::NameCheck check = m_colEngines.CheckName(typed, record->Name);
    if (check != EngineBuilderModel::NameCheck::Free) {
        ui().MsgBox(describeNameProblem(check, typed, m_colEngines.Markets()), UiServices::vbInformation,
                    kTitle);
        // The box goes back to the stored name, so a second save of this engine passes unless the
        // bad name is typed again.
        m_ui->txtEngineName->setText(record->Name);
        m_ui->txtEngineName->setFocus();
        return false;
    }
    const QString oldName = record->Name;
    // Model, list item text, item key and current name are all renamed, so later lookups by the
    // new name find the same engine.
    m_colEngines.Rename(oldName, typed);
    if (QTreeWidgetItem* item = itemByName(oldName)) {
        item->setText(0, typed);
        item->setData(0, modCommon::ItemKeyRole, typed);
    }
    if (m_sCurrentEngine.compare(oldName, Qt::CaseInsensitive) == 0)
        m_sCurrentEngine = typed;
    return true;
}

void frmEngineBuilder::AddNew() {
    try {
        QString prompt = QStringLiteral("Please enter the name of the new engine you want to create: ");
        QString name;
        for (;;) {
            name = ui().InputBox(prompt, QStringLiteral("Create a new engine")).trimmed();
            // An empty or blank answer ends the prompt, and so does a shutdown while the box was
            // open.
            if (name.isEmpty() || programShuttingDown())
                return;
            const EngineBuilderModel::NameCheck check = m_colEngines.CheckName(name);
            if (check == EngineBuilderModel::NameCheck::Free)
                break;
            // A refused name is asked again with the refusal text as the new prompt; the loop runs
            // until a free name or an empty answer.
            prompt = describeNameProblem(check, name, m_colEngines.Markets());
        }
        // The engine shown so far keeps its edits before the new one takes the editor.
        if (!m_sCurrentEngine.isEmpty() && !SaveObject(m_sCurrentEngine))
            return;
        // Added only after the previous engine saved, so a refused rename there leaves no new
        // engine behind.
        m_colEngines.Add(name);
        auto* item = new QTreeWidgetItem(m_ui->lvwEngines, QStringList{name});
        item->setData(0, modCommon::ItemKeyRole, name);
        // The click handler saves the previous engine once more; this passes, since its name box
        // already holds the stored name.
        showEngine(item);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmEngineBuilder_AddNew error: ") + vb::describe(e));
    }
}

void frmEngineBuilder::DeleteEngine() {
    try {
        QTreeWidgetItem* item = m_ui->lvwEngines->currentItem();
        // Only a selected current item is deleted, so Delete with nothing selected does nothing.
        if (!item || !item->isSelected())
            return;
        const QString name = item->text(0);
        m_colEngines.Remove(name);
        // Deleting the item takes it out of the tree, which may then move its current item to a
        // neighbour, used next.
        delete item;
        // Clearing the current name keeps the next show from saving the boxes into the removed
        // engine.
        if (m_sCurrentEngine.compare(name, Qt::CaseInsensitive) == 0)
            m_sCurrentEngine.clear();
        QTreeWidgetItem* next = m_ui->lvwEngines->currentItem();
        if (!next)
            next = m_ui->lvwEngines->topLevelItem(0);
        if (next)
            showEngine(next);
        else
            ClearFields();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmEngineBuilder_DeleteEngine error: ") + vb::describe(e));
    }
}

// Blanks the editor once the list is empty; DeleteEngine has already cleared m_sCurrentEngine, so
// nothing is saved from these boxes.
void frmEngineBuilder::ClearFields() {
    m_ui->txtEngineName->clear();
    for (const auto& [box, field] : m_boxes)
        box->clear();
    m_ui->cboMarket->setCurrentIndex(0);
    m_ui->cboSubmitMethod->setCurrentIndex(0);
    cboSubmitMethod_Click();
}

void frmEngineBuilder::cboSubmitMethod_Click() {
    // Index 0, or -1 with no items, means Get: the query string box shows and the post string box
    // hides; Post swaps them and the label.
    const bool get = m_ui->cboSubmitMethod->currentIndex() <= 0;
    m_ui->lblQueryString->setText(get ? QStringLiteral("Query String:") : QStringLiteral("Post String:"));
    m_ui->txtQueryKeyword1->setVisible(get);
    m_ui->txtPostString->setVisible(!get);
}

void frmEngineBuilder::ToolBar_ButtonClick(int index) {
    switch (index) {
    case 1:
        AddNew();
        break;
    case 2:
        SaveShownEngine();
        break;
    case 3:
        // Asks only when the list has items, and deletes only on Yes and while the program is
        // still running.
        if (m_ui->lvwEngines->topLevelItemCount() > 0 &&
            ui().MsgBox(QStringLiteral("Are you sure to Delete?"),
                        UiServices::vbYesNo + UiServices::vbQuestion,
                        QStringLiteral("Delete")) == UiServices::vbYes &&
            !programShuttingDown())
            DeleteEngine();
        break;
    case 4:
        ShowHelp();
        break;
    case 5:
        close();
        break;
    default:
        break;
    }
}

void frmEngineBuilder::ShowHelp() {
    // A help page set for the builder wins; otherwise the program's own help document.
    const QString page = RegistryAPI::GetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                                        QLatin1String(kHelpPageValueName))
                             .trimmed();
    if (!page.isEmpty())
        modWinApi::OpenForUser(page, kTitle);
    else
        modWinApi::OpenHelpFile(modWinApi::HelpDocumentPath(), kTitle);
}

void frmEngineBuilder::setStatus(const QString& text) {
    m_statusPanel->setText(text);
    // The tooltip repeats the text, since the label may cut a long path.
    m_statusPanel->setToolTip(text);
}

void frmEngineBuilder::cmdGetSource_Click() {
    QString url = m_ui->txtSearchURL->text().trimmed();
    if (url.isEmpty()) {
        ui().MsgBox(QStringLiteral("Please specify the full URL of the keyword search string."),
                    UiServices::vbInformation, kTitle);
        m_ui->txtSearchURL->setFocus();
        return;
    }
    // A URL without a scheme gets one from AddHTTPToURL before the scheme check.
    if (!url.contains(QLatin1String("://")))
        url = modCommon::AddHTTPToURL(url);
    // Lower-cased, so "HTTPS" passes as well.
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Only web pages are fetched.
        ui().MsgBox(QStringLiteral("Unable to connect to URL. Please check the search URL and try again."),
                    UiServices::vbCritical, kTitle);
        return;
    }

    // Status and busy state are set on their own, so a failure there still lets the fetch go
    // ahead; m_frmHTTP_Completed ends the busy state.
    try {
        setStatus(QStringLiteral("Please wait while retrieving data from ") + url + QStringLiteral(" ...."));
        ui().SetBusy(true);
    } catch (const std::exception&) {
    }
    // The boxes are filled from the URL before the fetch, so they change even when the page never
    // loads; the method goes back to Get to match.
    try {
        const QString host = modCommon::GetHostFromURL(url);
        m_ui->txtEngineURL->setText(scheme + QStringLiteral("://") + host);
        m_ui->txtEngineKey->setText(EngineBuilderModel::EngineKeyFor(url));
        m_ui->txtQueryKeyword1->setText(QStringLiteral("/") + modQZSock::GetURLPath(url));
        m_ui->cboSubmitMethod->setCurrentIndex(0);
        cboSubmitMethod_Click();
    } catch (const std::exception&) {
    }
    try {
        // A second test replaces the first: only the latest reply is handled.
        frmRanking::Release(m_frmHTTP, this);
        m_frmHTTP = new frmRanking();
        connect(m_frmHTTP, &frmRanking::Completed, this, &frmEngineBuilder::m_frmHTTP_Completed);
        // One connection, numbered 1, sends a plain GET with no body; Completed reports back with
        // that index.
        m_frmHTTP->setConnections(1);
        m_frmHTTP->Load();
        m_frmHTTP->Connect1(1, url, QStringLiteral("GET"), QString());
    } catch (const std::exception&) {
    }
}

void frmEngineBuilder::m_frmHTTP_Completed(int index, int errorCode, const QString& data) {
    try {
        // An empty page counts as a failure, just as a nonzero error code does.
        if (data.isEmpty() || errorCode != 0) {
            ui().MsgBox(
                QStringLiteral("Unable to connect to URL. Please check the search URL and try again."),
                UiServices::vbCritical, kTitle);
        } else {
            // The page is read as text here, never rendered; a copy is kept in "temp.txt".
            fileio::writeTextFileAtomic(paths::join(g_sWorkingFolder, QStringLiteral("temp.txt")),
                                        data + QStringLiteral("\r\n"));
            m_ui->txtSource->setPlainText(data);
            m_ui->sstEngineData->setCurrentWidget(m_ui->tabSource);
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmEngineBuilder_m_frmHttp_Completed error: ") + vb::describe(e));
    }
    // Status and busy state are reset after either outcome, even when the handling above threw.
    setStatus(QString());
    ui().SetBusy(false);
}

bool frmEngineBuilder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->lvwEngines && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // The Delete key removes the engine without the toolbar's confirmation, and the key is
        // kept from the list.
        DeleteEngine();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmEngineBuilder::SaveShownEngine() {
    // The editor's engine, whichever list item the keyboard has moved to since.
    if (m_sCurrentEngine.isEmpty() || !SaveObject(m_sCurrentEngine))
        return;
    // The checks run on the saved record and may set its Engine Key before the file is written.
    if (EngineRecord* record = m_colEngines.Find(m_sCurrentEngine))
        WarnOfQueryFaults(*record);
    if (programShuttingDown())
        return; // the program ended under a warning: nothing is written
    const QString shown = QStringLiteral("Engine \"") + m_sCurrentEngine + QStringLiteral("\"");
    // After an incomplete read the edits stay in memory only, and the status says so instead of
    // writing.
    if (m_bReadFailed) {
        setStatus(shown + QStringLiteral(" kept; \"") + m_sEngineFile +
                  QStringLiteral("\" could not be read and is not changed."));
        return;
    }
    if (m_colEngines.Save(m_sEngineFile)) {
        // The score note comes first: a long path is what the panel may cut.
        setStatus(HasScoreWeight(m_sCurrentEngine)
                      ? shown + QStringLiteral(" saved to ") + m_sEngineFile
                      : shown +
                            QStringLiteral(" counts 0 in the score until it has a weight (File › "
                                           "Configuration, tab Score); saved to ") +
                            m_sEngineFile);
        return;
    }
    modCommon::WriteLog(QStringLiteral("frmEngineBuilder_SaveFile error: ") +
                        vb::VbError(vb::ErrPathAccess).description() + QStringLiteral(": ") + m_sEngineFile);
    setStatus(shown + QStringLiteral(" could not be saved to ") + m_sEngineFile);
}

void frmEngineBuilder::WarnOfQueryFaults(EngineRecord& engine) {
    // An empty key is held by every result URL, so every result would be skipped as the engine's own.
    if (vb::Trim(engine.EngineKey).isEmpty()) {
        // The key is offered from the Engine URL, else from the Search URL; with neither, the user
        // is only asked to type one.
        QString key = EngineBuilderModel::EngineKeyFor(engine.EngineURL);
        if (key.isEmpty())
            key = EngineBuilderModel::EngineKeyFor(engine.SearchURL);
        const QString problem =
            QStringLiteral("The Engine Key is empty, so this engine will find no site: results whose URL "
                           "holds the Engine Key are skipped as the engine's own links, and an empty key "
                           "is held by every URL.");
        if (key.isEmpty()) {
            ui().MsgBox(problem + QStringLiteral("\r\n\r\nPlease enter the engine's host (for example "
                                                 "\"search.example.com\") as its Engine Key."),
                        UiServices::vbInformation, kTitle);
        } else if (ui().MsgBox(problem + QStringLiteral("\r\n\r\nUse \"") + key +
                                   QStringLiteral("\", the engine's host, as its Engine Key?"),
                               UiServices::vbYesNo + UiServices::vbQuestion, kTitle) == UiServices::vbYes) {
            // Record and box are both set because SaveObject has already run: the box alone would
            // not reach the file.
            engine.EngineKey = key;
            m_ui->txtEngineKey->setText(key);
        }
        // A shutdown during the question skips the second warning; the caller checks again before
        // writing.
        if (programShuttingDown())
            return;
    }
    // The example is built in the order the message gives: engine URL, query string, the keyword
    // with "+" for its space, then QueryKeyword2.
    if (EngineBuilderModel::AppendsKeyword(engine)) {
        ui().MsgBox(QStringLiteral("Neither Engine URL nor Query String holds \"<keyword>\", so the keyword "
                                   "will be appended after the query string: a lookup of \"red shoes\" "
                                   "asks for\r\n") +
                        engine.EngineURL + engine.QueryKeyword1 + QStringLiteral("red+shoes") +
                        engine.QueryKeyword2 +
                        QStringLiteral("\r\n\r\nTo put the keyword anywhere else, mark its place with "
                                       "\"<keyword>\", for example \"/search?q=<keyword>&num=10\"."),
                    UiServices::vbInformation, kTitle);
    }
}

bool frmEngineBuilder::HasScoreWeight(const QString& name) const {
    // Until the engine table is reloaded a new engine has no entry: the stored weight then
    // applies, and a custom engine's default weight is 0.
    QString weight = QStringLiteral("0");
    // Example: a stored weight of "0.5" gives Val 0.5 > 0, true; with no entry anywhere the
    // default "0" gives false.
    if (g_oPreference && g_oPreference->EngineWeight().Contains(name))
        weight = g_oPreference->EngineWeight().Item(name)->Value();
    else
        weight =
            RegistryAPI::GetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegEngineWeight, name, weight);
    return vb::Val(weight) > 0;
}

// Returns whether the dialog may close: true after a save, after an incomplete read with nothing
// written, after Cancel or on shutdown; false only for Retry.
bool frmEngineBuilder::SaveFile() {
    // A refused rename returns false here and is not checked, so closing still saves the other
    // fields under the old name.
    SaveObject(m_sCurrentEngine);
    if (m_bReadFailed) {
        modCommon::WriteLog(QStringLiteral("frmEngineBuilder_SaveFile error: ") + m_sEngineFile +
                            QStringLiteral(" was not read whole and is left unchanged"));
        return true;
    }
    if (m_colEngines.Save(m_sEngineFile))
        return true;
    modCommon::WriteLog(QStringLiteral("frmEngineBuilder_SaveFile error: ") +
                        vb::VbError(vb::ErrPathAccess).description() + QStringLiteral(": ") + m_sEngineFile);
    const int answer =
        ui().MsgBox(QStringLiteral("The custom engines could not be saved to \"") + m_sEngineFile +
                        QStringLiteral("\".\r\n\r\nPress Retry to try again, or Cancel to close "
                                       "without saving."),
                    UiServices::vbRetryCancel + UiServices::vbExclamation, kTitle);
    return answer != UiServices::vbRetry || programShuttingDown();
}

void frmEngineBuilder::done(int result) {
    // m_bClosing is set only after SaveFile succeeds, so a done reached from the release or the
    // base close returns at once instead of saving again.
    if (m_bClosing)
        return;
    ui().SetBusy(true);
    setStatus(QStringLiteral("Save file please wait... "));
    const bool close = SaveFile();
    setStatus(QString());
    ui().SetBusy(false);
    // Retry keeps the dialog open, and the next close attempts the save again.
    if (!close)
        return;
    m_bClosing = true;
    frmRanking::Release(m_frmHTTP, this);
    QDialog::done(result);
    m_bClosing = false;
}
