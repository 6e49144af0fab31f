/*
 * Tests the preferences dialog and its form logic against a settings store in a temporary tree.
 * One test drives PreferenceForm::VerifyForm with a table of field changes and expects the first
 * failing field's message, tab and focus. The others build a real frmPreference, fill its widgets
 * by object name and press its buttons. They then check the stored registry values, the raw
 * user-registry file, the in-memory clsPreference, and the messages and dialog calls recorded by
 * fakeUi. The helpers find widgets by name and read the stored user registry.
 */
#include "core/SettingsFixture.h"
#include "core/clsPreference.h"
#include "mainwindow/PreferenceForm.h"
#include "mainwindow/frmPreference.h"
#include "platform/grid/GridTable.h"
#include "platform/storage/RegistryStore.h"
#include "platform/widgets/GridTableView.h"
#include "projects/WindowHooks.h"

#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QValidator>
#include <functional>

namespace {

using PreferenceForm::Fields;

class PreferenceDialogTest : public SettingsTest {
protected:
    // The working folder is created and stored before GetSettings, so the loaded preferences name
    // a folder that exists. fakeUi is cleared so that setup messages do not count in the tests.
    void SetUp() override {
        SettingsTest::SetUp();
        QDir().mkpath(tree.workingFolder());
        putPreference(QStringLiteral("WorkingFolder"), tree.workingFolder());
        preference = std::make_unique<clsPreference>();
        preference->GetSettings();
        fakeUi.clear();
    }

    // Starts from the loaded preferences and forces an existing folder, giving a form that
    // VerifyForm accepts, as the "defaults" row checks.
    Fields validFields() const {
        Fields f = PreferenceForm::Load(*preference);
        f.folder = tree.workingFolder();
        return f;
    }
    // A missing widget is reported by name as a failure, but the pointer is still returned to the
    // caller.
    template <typename T> static T* child(QWidget& window, const char* name) {
        T* widget = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static void type(QWidget& window, const char* name, const QString& text) {
        child<QLineEdit>(window, name)->setText(text);
    }
    static GridTable& grid(QWidget& window, const char* name) {
        return child<GridTableView>(window, name)->grid();
    }
    // The raw bytes of the current-user store, used to compare whole states and to search for
    // plain text.
    QByteArray userRegistry() const {
        return tree.readFile(tree.vendorConfigFolder() + QStringLiteral("/HKCU.reg"));
    }

    std::unique_ptr<clsPreference> preference;
};

// Each row changes one field of the valid baseline. A null message means the form must pass;
// otherwise the first problem's message must start with it and name the tab and focus widget
// given. The rows show the limits: proxy fields count only with accessType 2; an empty SMTP port
// or delay passes; connections must be a whole number from 0 to 32767; the data server may be a
// host but not an ftp URL; weights run from 0 to 1000 inclusive.
TEST_F(PreferenceDialogTest, VerifyFormNamesTheFirstFieldThatFails) {
    const QString noFolder = tree.path(QStringLiteral("missing"));
    const struct {
        const char* name;
        std::function<void(Fields&)> change;
        const char* message; // nullptr: passes
        int tab;
        const char* focus;
    } cases[] = {
        {"defaults", [](Fields&) {}, nullptr, 0, ""},
        {"proxy empty",
         [](Fields& f) {
             f.accessType = 2;
             f.port = "80";
         },
         "Invalid Proxy Server address.", 0, "txtProxy"},
        {"proxy only a scheme",
         [](Fields& f) {
             f.accessType = 2;
             f.proxy = "HTTP://";
             f.port = "80";
         },
         "Invalid Proxy Server address.", 0, "txtProxy"},
        {"proxy port empty",
         [](Fields& f) {
             f.accessType = 2;
             f.proxy = "proxy.test";
             f.port = "";
         },
         "Invalid Proxy Port Number.", 0, "txtPort"},
        {"proxy fields ignored when direct",
         [](Fields& f) {
             f.accessType = 1;
             f.port = "x";
         },
         nullptr, 0, ""},
        {"smtp port letters", [](Fields& f) { f.smtpPort = "2a"; }, "InVaid SMTP Port number.", 1,
         "txtSMTPPort"},
        {"smtp port empty", [](Fields& f) { f.smtpPort = ""; }, nullptr, 0, ""},
        {"auth without user or password", [](Fields& f) { f.smtpAuthenticate = true; },
         "Please enter a user name for SMTP server.", 1, "txtSMTPUserName"},
        {"auth without password",
         [](Fields& f) {
             f.smtpAuthenticate = true;
             f.smtpUserName = "me";
         },
         "Please enter a password for SMTP server.", 1, "txtSMTPPassword"},
        {"time-out empty", [](Fields& f) { f.timeOut = ""; }, "Invaid Time out Valid.", 4, "txtTimeOut"},
        {"delay empty", [](Fields& f) { f.timeDelay = ""; }, nullptr, 0, ""},
        {"delay letters", [](Fields& f) { f.timeDelay = "five"; }, "Invalid Time Delay Valid.", 4,
         "txtTimeDelay"},
        {"connections 0", [](Fields& f) { f.connectionsRanking = "0"; }, nullptr, 0, ""},
        {"connections 32767", [](Fields& f) { f.connectionsRanking = "32767"; }, nullptr, 0, ""},
        {"connections 32768", [](Fields& f) { f.connectionsRanking = "32768"; },
         "Invalid number of connections", 4, "txtConnectionsRanking"},
        {"connections 2.5", [](Fields& f) { f.connectionsRanking = "2.5"; }, "Invalid number of connections",
         4, "txtConnectionsRanking"},
        {"connections negative", [](Fields& f) { f.connectionsRanking = "-1"; },
         "Invalid number of connections", 4, "txtConnectionsRanking"},
        {"connections letters", [](Fields& f) { f.connectionsRanking = "abc"; },
         "Invalid number of connections", 4, "txtConnectionsRanking"},
        {"folder empty", [](Fields& f) { f.folder = ""; }, "Invalid path name.", 4, "txtFolder"},
        {"folder missing", [&](Fields& f) { f.folder = noFolder; }, "Invalid path name.", 4, "txtFolder"},
        {"engine data server host", [](Fields& f) { f.engineDataServer = "data.vendor.test"; }, nullptr, 0,
         ""},
        {"engine data server ftp", [](Fields& f) { f.engineDataServer = "ftp://data.vendor.test"; },
         "Invalid engine data server address.", 4, "txtEngineDataServer"},
        {"engine weight 1500", [](Fields& f) { f.engineWeights.at(1).value = "1500"; },
         "Please enter a value between 0 and 1000", 3, "grdEngineWeight"},
        {"position weight negative", [](Fields& f) { f.positionWeights.at(49).value = "-5"; },
         "Please enter a value between 0 and 1000", 3, "grdPosWeight"},
        {"position weight 1000", [](Fields& f) { f.positionWeights.at(0).value = "1000"; }, nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts again from the valid fields, so one row's change never carries into the
        // next.
        Fields f = validFields();
        c.change(f);
        const auto problem = PreferenceForm::VerifyForm(f);
        if (!c.message) {
            EXPECT_FALSE(problem.has_value()) << problem->message.toStdString();
            continue;
        }
        ASSERT_TRUE(problem.has_value());
        // Compared by prefix, so the message may carry extra text after the part checked here.
        EXPECT_TRUE(problem->message.startsWith(QString::fromLatin1(c.message)))
            << problem->message.toStdString();
        EXPECT_EQ(problem->tab, c.tab);
        EXPECT_EQ(problem->focus, QString::fromLatin1(c.focus));
    }
}

TEST_F(PreferenceDialogTest, OkSavesEveryFieldUnderItsName) {
    frmPreference dialog(*preference);
    dialog.show();
    // Selecting the second proxy option is what enables the proxy fields for checking.
    child<QRadioButton>(dialog, "optProxy2")->click();
    type(dialog, "txtProxy", QStringLiteral("HTTPS://proxy.test:3128"));
    type(dialog, "txtPort", QStringLiteral("3128"));
    type(dialog, "txtHTTPPassword", QStringLiteral("proxy-secret"));
    type(dialog, "txtMailServer", QStringLiteral("smtp.test"));
    // An empty SMTP port and, below, an empty time delay are allowed, and the expected values show
    // what is stored in their place.
    type(dialog, "txtSMTPPort", QString());
    child<QCheckBox>(dialog, "chkSMTPAuthentication")->click();
    EXPECT_TRUE(child<QLineEdit>(dialog, "txtSMTPUserName")->isEnabled());
    type(dialog, "txtSMTPUserName", QStringLiteral("mailer"));
    type(dialog, "txtSMTPPassword", QStringLiteral("mail-secret"));
    child<QCheckBox>(dialog, "chkLogoPosition0")->setChecked(false);
    child<QCheckBox>(dialog, "chkLogoPosition1")->setChecked(false);
    type(dialog, "txtTimeDelay", QString());
    type(dialog, "txtConnectionsRanking", QStringLiteral("7"));
    type(dialog, "txtEngineDataServer", QStringLiteral("data.vendor.test"));
    type(dialog, "txtKeywordToolHost", QStringLiteral(" kw.vendor.test:8080 "));
    type(dialog, "txtVendorServerURL", QStringLiteral("http://vendor.test"));
    child<QCheckBox>(dialog, "chkSchedulerEnable")->setChecked(false);
    grid(dialog, "grdEngineWeight").setTextMatrix(2, 1, QStringLiteral("55"));
    grid(dialog, "grdPosWeight").setTextMatrix(3, 1, QStringLiteral("7"));
    EXPECT_EQ(child<QLineEdit>(dialog, "txtSMTPPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLineEdit>(dialog, "txtHTTPPassword")->echoMode(), QLineEdit::Password);

    // OK checks the form, saves and accepts; no message may appear along the way.
    child<QPushButton>(dialog, "cmdOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(fakeUi.messages().isEmpty()) << fakeUi.messages().join('|').toStdString();

    // Pairs of registry name and expected stored value. The scheme is stripped from the proxy, an
    // empty SMTP port is stored as 25, two cleared logo boxes are stored as "Bottom", an empty
    // delay is stored as 0, and surrounding spaces are trimmed from the keyword tool host.
    const struct {
        const char* name;
        const char* value;
    } expected[] = {{"AccessType", "2"},
                    {"Proxy", "proxy.test:3128"},
                    {"Port", "3128"},
                    {"SMTPServer", "smtp.test"},
                    {"SMTPPort", "25"},
                    {"Authentication", "1"},
                    {"SMTPUsername", "mailer"},
                    {"LogoPosition", "Bottom"},
                    {"TimeDelay", "0"},
                    {"ConnectionsRanking", "7"},
                    {"SchedlerEnable", "False"},
                    {"EngineDataServer", "data.vendor.test"},
                    {"KeywordToolHost", "kw.vendor.test:8080"},
                    {"VendorServerURL", "http://vendor.test"}};
    for (const auto& e : expected)
        EXPECT_EQ(storedPreference(QString::fromLatin1(e.name)), QString::fromLatin1(e.value)) << e.name;
    // Engine weight row 2 is stored under its engine label, and position row 3 under the name "3".
    EXPECT_EQ(stored(RegistryRoot::CurrentUser, g_sRegEngineWeight, QStringLiteral("Yahoo! / Web")),
              QStringLiteral("55"));
    EXPECT_EQ(stored(RegistryRoot::CurrentUser, g_sRegPositionWeight, QStringLiteral("3")),
              QStringLiteral("7"));
    // Secrets are stored protected, never in the clear.
    EXPECT_FALSE(userRegistry().contains("mail-secret"));
    EXPECT_FALSE(userRegistry().contains("proxy-secret"));
    // A fresh clsPreference reads the password back, so it is stored recoverably even though the
    // file never holds it in the clear.
    clsPreference reread;
    reread.GetSettings();
    EXPECT_EQ(reread.SMTPPassword(), QStringLiteral("mail-secret"));
    // The folder was not touched, so no working-folder change is reported.
    EXPECT_FALSE(dialog.WorkingFolderChanged());
    // Opened again, the dialog shows what was saved.
    preference->GetSettings();
    frmPreference again(*preference);
    again.show();
    EXPECT_EQ(child<QLineEdit>(again, "txtKeywordToolHost")->text(), QStringLiteral("kw.vendor.test:8080"));
    EXPECT_EQ(child<QLineEdit>(again, "txtVendorServerURL")->text(), QStringLiteral("http://vendor.test"));
}

TEST_F(PreferenceDialogTest, AFailedCheckCopiesNothingAndCancelWritesNothing) {
    const QByteArray before = userRegistry();
    {
        frmPreference dialog(*preference);
        dialog.show();
        type(dialog, "txtReporterName", QStringLiteral("Changed"));
        // 99999 is outside 0 to 32767, so OK must fail, keep the dialog open, switch to tab 4 and
        // change neither the preferences nor the registry.
        type(dialog, "txtConnectionsRanking", QStringLiteral("99999"));
        child<QPushButton>(dialog, "cmdOK")->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(child<QTabWidget>(dialog, "SSTab1")->currentIndex(), 4);
        EXPECT_TRUE(fakeUi.messages().value(0).startsWith(QStringLiteral("Invalid number of connections")));
        // The reporter name typed before the failed OK must not reach the preferences.
        EXPECT_EQ(preference->ReporterName(), QString());
        EXPECT_EQ(userRegistry(), before);

        // Choosing a connection option after the failure, then cancelling, must still leave the
        // stored registry unchanged.
        child<QRadioButton>(dialog, "optProxy2")->click();
        child<QPushButton>(dialog, "cmdCancel")->click();
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_EQ(userRegistry(), before);
    // Only the connection option reaches the settings at once, in memory.
    EXPECT_EQ(preference->AccessType(), 2);
    EXPECT_EQ(preference->ReporterName(), QString());
}

TEST_F(PreferenceDialogTest, OpeningShowsAStoredDefaultConnectionAsDirect) {
    // A stored access type of 0 must open as the first (direct) option and be rewritten as 1 in
    // memory; "Top&Bottom" must tick both logo boxes.
    preference->setAccessType(0);
    preference->setLogoPosition(QStringLiteral("Top&Bottom"));
    frmPreference dialog(*preference);
    EXPECT_TRUE(child<QRadioButton>(dialog, "optProxy1")->isChecked());
    EXPECT_FALSE(child<QLineEdit>(dialog, "txtProxy")->isEnabled());
    EXPECT_EQ(preference->AccessType(), 1);
    EXPECT_TRUE(child<QCheckBox>(dialog, "chkLogoPosition0")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog, "chkLogoPosition1")->isChecked());
    // The position grid has one header row plus 50 positions.
    EXPECT_EQ(grid(dialog, "grdPosWeight").Rows(), 51);
    EXPECT_EQ(grid(dialog, "grdPosWeight").TextMatrix(0, 0), QStringLiteral("Position"));
    EXPECT_EQ(grid(dialog, "grdEngineWeight").TextMatrix(1, 0), QStringLiteral("Google"));
    EXPECT_EQ(grid(dialog, "grdEngineWeight").TextMatrix(1, 1), QStringLiteral("10"));
    auto* view = child<GridTableView>(dialog, "grdEngineWeight");
    // The name column is read-only and the weight column is editable.
    EXPECT_FALSE(view->model()->flags(view->model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(view->model()->flags(view->model()->index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(PreferenceDialogTest, WeightCellEditsAreCheckedWhenCommitted) {
    frmPreference dialog(*preference);
    dialog.show();
    const struct {
        const char* grid;
        const char* typed;
        int messages;
    } cases[] = {{"grdEngineWeight", "1500", 1},
                 {"grdEngineWeight", "1000", 0},
                 {"grdPosWeight", "2000x", 2},
                 {"grdPosWeight", "abc", 1},
                 {"grdPosWeight", "12", 0}};
    // Each row edits the first data cell through the column's delegate, as a committed edit would.
    // A rejected value shows the given number of messages and leaves the cell as it was; an
    // accepted one is stored as typed. "2000x" gives two messages.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.grid) + " " + c.typed);
        auto* grid = child<GridTableView>(dialog, c.grid);
        const QModelIndex cell = grid->model()->index(0, 1);
        const QString before = cell.data().toString();
        QAbstractItemDelegate* delegate = grid->itemDelegateForColumn(1);
        QWidget* editor = delegate->createEditor(grid->viewport(), QStyleOptionViewItem(), cell);
        auto* line = qobject_cast<QLineEdit*>(editor);
        ASSERT_NE(line, nullptr);
        line->setText(QString::fromLatin1(c.typed));
        // Cleared just before the commit, so only messages from setModelData are counted.
        fakeUi.clear();
        delegate->setModelData(editor, grid->model(), cell);
        EXPECT_EQ(fakeUi.messages().size(), c.messages);
        EXPECT_EQ(cell.data().toString(), c.messages ? before : QString::fromLatin1(c.typed));
        delete editor;
    }
    // The engine grid takes digits; editing keys are left to the editor.
    auto* grid = child<GridTableView>(dialog, "grdEngineWeight");
    QWidget* editor = grid->itemDelegateForColumn(1)->createEditor(grid->viewport(), QStyleOptionViewItem(),
                                                                   grid->model()->index(0, 1));
    const QValidator* digits = qobject_cast<QLineEdit*>(editor)->validator();
    ASSERT_NE(digits, nullptr);
    QString text = QStringLiteral("12a");
    int position = 3;
    // Letters are refused by the validator itself, before any commit.
    EXPECT_EQ(digits->validate(text, position), QValidator::Invalid);
    text = QStringLiteral("120");
    EXPECT_EQ(digits->validate(text, position), QValidator::Acceptable);
    delete editor;
}

TEST_F(PreferenceDialogTest, TheMailTestGetsTheTypedValues) {
    // The hook is saved and restored so the replacement does not leak into later tests.
    WindowHooks saved = windowHooks();
    QStringList seen;
    // Records the values the dialog passes, in order, instead of showing a mail test.
    windowHooks().ShowMailTest = [&](QWidget*, const QString& server, int port, bool authenticate,
                                     const QString& user, const QString& password) {
        seen << server << QString::number(port) << (authenticate ? "auth" : "plain") << user << password;
    };
    frmPreference dialog(*preference);
    dialog.show();
    type(dialog, "txtMailServer", QString());
    // With no server entered, the button only shows a message and never calls the hook.
    child<QPushButton>(dialog, "cmdTestMailServer")->click();
    EXPECT_EQ(fakeUi.messages(), QStringList{QStringLiteral("Please enter your SMTP mail server.")});
    EXPECT_TRUE(seen.isEmpty());

    type(dialog, "txtMailServer", QStringLiteral("smtp.typed"));
    type(dialog, "txtSMTPPort", QStringLiteral("2525"));
    child<QCheckBox>(dialog, "chkSMTPAuthentication")->click();
    type(dialog, "txtSMTPUserName", QStringLiteral("u"));
    type(dialog, "txtSMTPPassword", QStringLiteral("p"));
    child<QPushButton>(dialog, "cmdTestMailServer")->click();
    // The hook receives the typed, unsaved values, with the port converted to a number.
    EXPECT_EQ(seen, (QStringList{"smtp.typed", "2525", "auth", "u", "p"}));
    // The mail test saves nothing to the store.
    EXPECT_EQ(storedPreference(QStringLiteral("SMTPServer")), QStringLiteral("<missing>")); // nothing saved
    windowHooks() = saved;
}

TEST_F(PreferenceDialogTest, TheFolderPickerFillsTheFolderAndAChangeIsReported) {
    const QString other = tree.path(QStringLiteral("other"));
    QDir().mkpath(other);
    frmPreference dialog(*preference);
    dialog.show();
    // The picker answers with an empty path: the folder field is cleared, and the next OK fails
    // the path check.
    fakeUi.folderAnswers = {QString()};
    child<QPushButton>(dialog, "cmdOpenFolder")->click();
    EXPECT_EQ(child<QLineEdit>(dialog, "txtFolder")->text(), QString());
    EXPECT_EQ(fakeUi.callsOf(QStringLiteral("BrowseForFolder")).at(0).text,
              QStringLiteral("Select a folder."));
    child<QPushButton>(dialog, "cmdOK")->click();
    EXPECT_TRUE(fakeUi.messages().value(0).startsWith(QStringLiteral("Invalid path name.")));

    // A second answer with an existing folder passes the check, is stored as WorkingFolder and is
    // reported as a change.
    fakeUi.folderAnswers = {other};
    child<QPushButton>(dialog, "cmdOpenFolder")->click();
    child<QPushButton>(dialog, "cmdOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.WorkingFolderChanged());
    EXPECT_EQ(storedPreference(QStringLiteral("WorkingFolder")), other);
}

} // namespace
