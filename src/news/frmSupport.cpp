/*
 * Two dialogs, the support center and the tell-a-friend page, each built around a BrowserPane on
 * the vendor server. Each constructor sets the toolbar icons with setIcons and gives buttons 1–4,
 * the web view, the status label and the progress bar to the pane. It then gives the pane an
 * onRefreshMessage callback that calls openVendorPage and keeps the returned address for
 * PageAddress; the callback runs once in the constructor to show the first page. Toolbar clicks go
 * first to the pane's NavigationButton, and only the buttons it does not take reach the window's
 * own switch.
 */
#include "news/frmSupport.h"

#include "corewindows/modCommonUi.h"
#include "news/BrowserPane.h"
#include "news/NewsMessages.h"
#include "news/frmSuggestion.h"
#include "platform/ui/UiServices.h"
#include "platform/widgets/WebView.h"
#include "projects/MainWindowHost.h"
#include "ui_frmSupport.h"
#include "ui_frmTellAFriend.h"

#include <QIcon>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

namespace {

const QString kWaitingText = QStringLiteral("please wait while connecting to our support center ...");

// A theme icon name, and the style icon used when the theme has no icon by that name.
struct ButtonIcon {
    const char* theme;
    QStyle::StandardPixmap fallback;
};

// Looks up each button by its index; an index with no button is skipped.
void setIcons(QWidget* window, const std::function<QToolButton*(int)>& button,
              std::initializer_list<std::pair<int, ButtonIcon>> icons) {
    for (const auto& [index, icon] : icons)
        if (QToolButton* b = button(index))
            b->setIcon(QIcon::fromTheme(QString::fromLatin1(icon.theme),
                                        window->style()->standardIcon(icon.fallback)));
}

// Adds a label that stretches across the status bar, named after the bar plus "Panel1".
QLabel* addStatusText(QStatusBar* bar) {
    auto* text = new QLabel(bar);
    text->setObjectName(bar->objectName() + QStringLiteral("Panel1"));
    bar->addWidget(text, 1);
    modCommon::KeepStatusTextInside(text);
    return text;
}

// The waiting page, then the vendor's page handed to the desktop's browser; the pane keeps the
// waiting text and offers the address again.
QString openVendorPage(QWidget* window, WebView* browser, const QString& path, const QString& pageName) {
    // The guard is held for the whole call, across the Yield below.
    const modCommon::WindowCode running(window);
    browser->SetBodyHtml(messagePageHtml(kWaitingText));
    // Lets the waiting page appear. Events run here, so the program or the window may have ended
    // by the time it returns.
    ui().Yield();
    if (programShuttingDown() || modCommon::WindowClosed(window))
        return QString(); // nothing is handed to the desktop once the program or window has ended
    const QString server = newsmsg::VendorServer();
    if (server.isEmpty()) {
        browser->SetBodyHtml(messagePageHtml(
            QStringLiteral(
                "No vendor server is set ('Vendor server' on the Option tab of 'File/Configuration'): the ") +
            pageName + QStringLiteral(" cannot be opened.")));
        // An empty return tells the caller that no page was opened, so PageAddress then reads
        // empty.
        return QString();
    }
    const QString url = server + path;
    browser->Navigate(url);
    browser->SetBodyHtml(messagePageHtml(kWaitingText) +
                         messagePageHtml(QStringLiteral("The ") + pageName +
                                             QStringLiteral(" opens in your web browser. If it does not, "
                                                            "click the address below."),
                                         url));
    return url;
}

// Back, forward, stop and refresh sit on buttons 1–4, which both windows give to their
// BrowserPane.
const std::initializer_list<std::pair<int, ButtonIcon>> kBrowserIcons = {
    {1, {"go-previous", QStyle::SP_ArrowBack}},
    {2, {"go-next", QStyle::SP_ArrowForward}},
    {3, {"process-stop", QStyle::SP_BrowserStop}},
    {4, {"view-refresh", QStyle::SP_BrowserReload}}};

} // namespace

// A function-local static returned by reference, so callers can assign another function. The
// default runs the form modally with exec.
std::function<void(frmSuggestion& form)>& frmSupport::showSuggestionForm() {
    static std::function<void(frmSuggestion&)> show = [](frmSuggestion& form) { form.exec(); };
    return show;
}

frmSupport::frmSupport(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmSupport>()) {
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    m_statusText = addStatusText(m_ui->sbrSupport);
    auto button = [this](int index) { return ToolBarButton(index); };
    setIcons(this, button, kBrowserIcons);
    setIcons(this, button,
             {{5, {"mail-message-new", QStyle::SP_FileDialogContentsView}},
              {6, {"dialog-warning", QStyle::SP_MessageBoxWarning}},
              {7, {"help-contents", QStyle::SP_MessageBoxQuestion}},
              {8, {"window-close", QStyle::SP_DialogCloseButton}}});
    // Buttons 5–8 belong to this window; buttons 1–4 are given to the BrowserPane below.
    for (int index = 5; index <= 8; ++index)
        connect(ToolBarButton(index), &QToolButton::clicked, this,
                [this, index] { ToolBarButton_Click(index); });
    m_pane = new BrowserPane(m_ui->wbsSupport, m_statusText, m_ui->pbrProgress, ToolBarButton(1),
                             ToolBarButton(2), ToolBarButton(3), ToolBarButton(4), this);
    // The application shows busy from the start of a navigation until it completes.
    m_pane->onNavigating = [] { ui().SetBusy(true); };
    m_pane->onComplete = [] { ui().SetBusy(false); };
    m_pane->onRefreshMessage = [this] {
        m_sURL = openVendorPage(this, m_ui->wbsSupport, QStringLiteral("/knowledgebase/veltrosa/index.asp"),
                                QStringLiteral("support center"));
    };
    m_pane->onRefreshMessage();
}

frmSupport::~frmSupport() = default;

QToolButton* frmSupport::ToolBarButton(int index) const {
    return findChild<QToolButton*>(QStringLiteral("ToolBarButton%1").arg(index));
}

// With the default show function, exec returns only when the form closes, so the form on this
// stack frame never outlives the call.
void frmSupport::ShowSuggestion(int subjectType) {
    const modCommon::WindowCode running(this); // the form is modal and a child of this window
    frmSuggestion form(this);
    form.setSubjectType(subjectType);
    showSuggestionForm()(form);
}

void frmSupport::ToolBarButton_Click(int index) {
    if (m_pane->NavigationButton(index))
        return;
    switch (index) {
    case 5:
    case 6:
    case 7:
        // Buttons 5, 6 and 7 give subject types 0, 1 and 2: suggestion, bug report and general
        // query.
        ShowSuggestion(index - 5);
        break;
    case 8:
        close();
        break;
    default:
        break;
    }
}

frmTellAFriend::frmTellAFriend(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::frmTellAFriend>()) {
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    m_statusText = addStatusText(m_ui->sbrBrowser);
    setIcons(
        this, [this](int index) { return ToolBarButton(index); }, kBrowserIcons);
    setIcons(this, [this](int index) { return ToolBarButton(index); },
             {{5, {"window-close", QStyle::SP_DialogCloseButton}}});
    connect(ToolBarButton(5), &QToolButton::clicked, this, [this] { ToolBarButton_Click(5); });
    m_pane = new BrowserPane(m_ui->wbsTellFriend, m_statusText, m_ui->pbrProgress, ToolBarButton(1),
                             ToolBarButton(2), ToolBarButton(3), ToolBarButton(4), this);
    // Silent mode is set before the first page is loaded below.
    m_ui->wbsTellFriend->setSilent(true);
    m_pane->onRefreshMessage = [this] {
        m_sURL = openVendorPage(this, m_ui->wbsTellFriend, QStringLiteral("/let-em-know.html"),
                                QStringLiteral("tell-a-friend page"));
    };
    m_pane->onRefreshMessage();
    // Back and forward states are refreshed once the first page has been set.
    m_pane->UpdateBackForward();
}

frmTellAFriend::~frmTellAFriend() = default;

QToolButton* frmTellAFriend::ToolBarButton(int index) const {
    return findChild<QToolButton*>(QStringLiteral("ToolBarButton%1").arg(index));
}

// Only button 5 (close) is handled here; any other index that the pane does not take is ignored.
void frmTellAFriend::ToolBarButton_Click(int index) {
    if (m_pane->NavigationButton(index))
        return;
    switch (index) {
    case 5:
        close();
        break;
    default:
        break;
    }
}
