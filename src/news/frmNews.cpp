/*
 * The news window lists the stored items, shows the selected item's content file in the browser
 * pane and runs a clsNewsProcess exchange from the toolbar. The constructor loads the store and
 * fills the list. Receive saves the store and calls Connect, and Completed refills the list when
 * new items came. Read and deleted states are changed only in the process's collection and reach
 * disk through SaveObject, either before a receive or on unload. The list, the draggable splitter
 * and the browser are placed by hand from m_splitterLeft whenever the frame resizes.
 */
#include "news/frmNews.h"

#include "core/modCommon.h"
#include "corewindows/modCommonUi.h"
#include "news/BrowserPane.h"
#include "news/NewsMessages.h"
#include "news/clsNewsProcess.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/widgets/WebView.h"
#include "projects/MainWindowHost.h"
#include "ui_frmNews.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

namespace {

// Sizes given in twips become pixels: 500 / 15 = 33 pixels as the splitter's minimum, and 1200 /
// 15 = 80 pixels as the date column's minimum.
constexpr int kTwipsPerPixel = 15;
constexpr int kMinimumSplitterLeft = 500 / kTwipsPerPixel;
constexpr int kSplitterWidth = 5;
constexpr int kDateColumnWidth = 1200 / kTwipsPerPixel;
const QString kBlank = QStringLiteral("about:blank");

QString rowKey(const QTreeWidgetItem* item) {
    // Rows carry "K" + ID under ItemKeyRole, so callers drop the first character with mid(1).
    return item ? item->data(0, modCommon::ItemKeyRole).toString() : QString();
}

} // namespace

frmNews::frmNews(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmNews>()) {
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    m_statusText = new QLabel(m_ui->sbrBrowser);
    m_statusText->setObjectName(QStringLiteral("sbrBrowserPanel1"));
    m_ui->sbrBrowser->addWidget(m_statusText, 1);
    // The outcome of Receive has a panel of its own: the browser's status texts do not wipe it.
    m_receiveText = new QLabel(m_ui->sbrBrowser);
    m_receiveText->setObjectName(QStringLiteral("sbrBrowserPanel2"));
    m_receiveText->setTextFormat(Qt::PlainText);
    m_ui->sbrBrowser->addPermanentWidget(m_receiveText);
    modCommon::KeepStatusTextInside(m_statusText);
    modCommon::KeepStatusTextInside(m_receiveText);

    const struct {
        int index;
        const char* theme;
        QStyle::StandardPixmap fallback;
    } icons[] = {
        {0, "mail-receive", QStyle::SP_ArrowDown},        {1, "go-previous", QStyle::SP_ArrowBack},
        {2, "go-next", QStyle::SP_ArrowForward},          {3, "process-stop", QStyle::SP_BrowserStop},
        {4, "view-refresh", QStyle::SP_BrowserReload},    {5, "edit-delete", QStyle::SP_TrashIcon},
        {6, "window-close", QStyle::SP_DialogCloseButton}};
    for (const auto& icon : icons) {
        QToolButton* button = ToolBarButton(icon.index);
        button->setIcon(
            QIcon::fromTheme(QString::fromLatin1(icon.theme), style()->standardIcon(icon.fallback)));
        // Only Receive (0), Delete (5) and Close (6) are wired here. Buttons 1 to 4 are handed to
        // BrowserPane below.
        if (icon.index == 0 || icon.index >= 5)
            connect(button, &QToolButton::clicked, this, [this, i = icon.index] { ToolBarButton_Click(i); });
    }
    m_pane = new BrowserPane(m_ui->wbsNews, m_statusText, m_ui->pbrProgress, ToolBarButton(1),
                             ToolBarButton(2), ToolBarButton(3), ToolBarButton(4), this);

    // List, splitter and browser are placed by Form_Resize.
    m_ui->lvwNews->header()->setStretchLastSection(false);
    m_ui->lvwNews->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ui->picSpliterVertical->setCursor(Qt::SplitHCursor);
    m_ui->picSpliterVertical->setAutoFillBackground(true);
    m_ui->picSpliterVertical->installEventFilter(this);
    m_ui->fraNews->installEventFilter(this);
    m_ui->lvwNews->viewport()->installEventFilter(this);
    // A starting position in pixels; Form_Resize keeps it within the frame.
    m_splitterLeft = 300;
    connect(m_ui->lvwNews, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { lvwNews_ItemClick(item); });

    m_oNewsProcess = std::make_unique<clsNewsProcess>();
    connect(m_oNewsProcess.get(), &clsNewsProcess::Completed, this, &frmNews::m_oNewsProcess_Completed);
    // The store is loaded before the list is filled, because PopulateNews reads the process's
    // collection.
    m_oNewsProcess->LoadObject();
    PopulateNews();
    m_pane->UpdateBackForward();
}

frmNews::~frmNews() {
    Form_Unload();
}

QToolButton* frmNews::ToolBarButton(int index) const {
    // The button is found by object name "ToolBarButton<index>"; the result is null if no such
    // button exists.
    return findChild<QToolButton*>(QStringLiteral("ToolBarButton%1").arg(index));
}

QString frmNews::StatusText() const {
    return m_statusText->text();
}

QString frmNews::ReceiveText() const {
    return m_receiveText->text();
}

void frmNews::setRowBold(QTreeWidgetItem* item, bool bold) {
    // Both columns change together: a bold row is an unread (StatusNew) item.
    for (int column = 0; column < 2; ++column) {
        QFont font = item->font(column);
        font.setBold(bold);
        item->setFont(column, font);
    }
}

void frmNews::PopulateNews() {
    QTreeWidget* list = m_ui->lvwNews;
    try {
        list->clear();
        const NewsCollection& items = m_oNewsProcess->NewsCol();
        for (int i = 1; i <= items.Count(); ++i) {
            const clsNews& news = *items.Item(i);
            // Deleted items stay in the collection but get no row.
            if (news.Status() == clsNews::StatusDeleted)
                continue;
            auto* row = new QTreeWidgetItem(list, {news.NewsDate(), news.Subject()});
            row->setData(0, modCommon::ItemKeyRole, QStringLiteral("K") + news.ID());
            row->setToolTip(1, newsmsg::PlainToolTip(news.Subject()));
            if (news.Status() == clsNews::StatusNew)
                setRowBold(row, true);
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmNews_PopulateNews_error: ") + vb::describe(e));
    }
    Form_Resize();
    // Showing the first row goes through lvwNews_ItemClick, so that item is marked read as soon as
    // the list fills.
    if (list->topLevelItemCount() > 0) {
        QTreeWidgetItem* first = list->topLevelItem(0);
        list->setCurrentItem(first);
        lvwNews_ItemClick(first);
    } else {
        m_ui->wbsNews->Navigate(kBlank);
    }
}

void frmNews::lvwNews_ItemClick(QTreeWidgetItem* item) {
    if (!item)
        return;
    const QString id = rowKey(item).mid(1);
    const QString path = clsNewsProcess::ContentFile(id);
    // An invalid ID gives an empty path, which shows about:blank, as does a missing content file.
    m_ui->wbsNews->Navigate(!path.isEmpty() && paths::fileExists(path) ? path : kBlank);
    if (const std::optional<NewsPtr> news = m_oNewsProcess->NewsCol().Find(id)) {
        (*news)->setStatus(clsNews::StatusRead);
        setRowBold(item, false);
    }
}

void frmNews::DeleteNews() {
    const modCommon::WindowCode running(this);
    QTreeWidget* list = m_ui->lvwNews;
    QTreeWidgetItem* row = list->currentItem();
    if (!row || !row->isSelected())
        return;
    // The message box runs events, so the window may have closed or the program may be ending by
    // the time it returns; both are checked before anything is changed.
    if (ui().MsgBox(QStringLiteral("Are you sure to Delete?"),
                    UiServices::vbYesNo + UiServices::vbInformation, windowTitle()) != UiServices::vbYes ||
        programShuttingDown() || modCommon::WindowClosed(this))
        return;
    // The position is taken before the row is removed. Deleting row 1 of 4 then shows the new row
    // 1; deleting the last of 3 rows (position 2) shows min(2, 1) = 1.
    const int position = list->indexOfTopLevelItem(row);
    const QString id = rowKey(row).mid(1);
    delete list->takeTopLevelItem(position);
    // Marked before the events run: a program that ends meanwhile saves the deletion.
    if (const std::optional<NewsPtr> news = m_oNewsProcess->NewsCol().Find(id))
        (*news)->setStatus(clsNews::StatusDeleted);
    ui().Yield();
    // Yield runs events, which can close the window or end the program, so both are checked again.
    if (programShuttingDown() || modCommon::WindowClosed(this))
        return;
    if (list->topLevelItemCount() == 0) {
        m_ui->wbsNews->Navigate(kBlank);
        return;
    }
    // The row that took the deleted one's place is shown next.
    QTreeWidgetItem* next = list->topLevelItem(std::min(position, list->topLevelItemCount() - 1));
    list->setCurrentItem(next);
    lvwNews_ItemClick(next);
    list->setFocus();
}

void frmNews::ReceiveNews() {
    // A second click during an exchange does nothing. The Receive button is also disabled until
    // Completed.
    if (m_oNewsProcess->IsRunning())
        return;
    if (newsmsg::VendorServer().isEmpty()) {
        m_statusText->setText(QStringLiteral("No vendor server is set ('Vendor server' on the Option tab of "
                                             "'File/Configuration'): news cannot be received."));
        return;
    }
    // The exchange reloads the store: the states chosen here are written first, so none is lost.
    m_oNewsProcess->SaveObject();
    m_receiveText->clear();
    m_statusText->setText(QStringLiteral("Retrieve news ..."));
    // The bar shows a fixed half (1 of 2), because the exchange reports no progress until it ends.
    m_ui->pbrProgress->setMaximum(2);
    m_ui->pbrProgress->setValue(1);
    m_ui->pbrProgress->setVisible(true);
    ToolBarButton(0)->setEnabled(false);
    m_oNewsProcess->Connect();
}

void frmNews::m_oNewsProcess_Completed(bool NewItems, bool Failed) {
    // Only Finish(m_storedAny, false) can report new items, so the list is rebuilt only after an
    // exchange that stored something.
    if (NewItems && !Failed)
        PopulateNews();
    m_ui->pbrProgress->setValue(0);
    m_ui->pbrProgress->setVisible(false);
    m_statusText->clear();
    // A failure stays in the status bar: the user asked for news and is told why none came.
    const int failedItems = m_oNewsProcess->FailedItems();
    // m_receiveText was cleared when Receive started, so a clean exchange leaves it empty.
    if (Failed)
        m_receiveText->setText(QStringLiteral("News could not be received. Please try again later."));
    else if (failedItems > 0)
        m_receiveText->setText(
            QStringLiteral("%1 news item(s) could not be received; they are asked for again next time.")
                .arg(failedItems));
    ToolBarButton(0)->setEnabled(true);
}

void frmNews::ToolBarButton_Click(int index) {
    if (m_pane->NavigationButton(index))
        return;
    switch (index) {
    case 0:
        ReceiveNews();
        break;
    case 5:
        DeleteNews();
        break;
    case 6:
        close();
        break;
    default:
        break;
    }
}

void frmNews::MoveSplitter(int left) {
    // Only the lower bound is applied here; Form_Resize applies the upper bound from the frame's
    // width.
    m_splitterLeft = std::max(left, kMinimumSplitterLeft);
    Form_Resize();
}

void frmNews::Form_Resize() {
    const QRect area = m_ui->fraNews->rect();
    // Example: a frame 400 wide with m_splitterLeft 500 gives min(500, max(33, 340)) = 340. A
    // frame 80 wide gives max(33, 20) = 33.
    const int left = std::min(m_splitterLeft, std::max(kMinimumSplitterLeft, area.width() - 60));
    QTreeWidget* list = m_ui->lvwNews;
    // The list stops one pixel short of the splitter. max(1, ...) keeps every size positive in a
    // tiny frame.
    list->setGeometry(0, 0, std::max(1, left - 1), std::max(1, area.height()));
    FitColumns();
    m_ui->picSpliterVertical->setGeometry(left, 0, kSplitterWidth, area.height());
    const int browserLeft = left + kSplitterWidth + 1;
    m_ui->wbsNews->setGeometry(browserLeft, 0, std::max(1, area.width() - browserLeft),
                               std::max(1, area.height()));
}

void frmNews::FitColumns() {
    QTreeWidget* list = m_ui->lvwNews;
    // The service's date texts vary in length: the column grows to show them whole, within reason.
    int widest = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        widest = std::max(widest, QFontMetrics(row->font(0)).horizontalAdvance(row->text(0)));
    }
    // Example: the widest date at 50 pixels gives 66, which is raised to 80. With a list 300 wide,
    // a 200-pixel date gives 216, which is cut to 150. A list narrower than 160 pixels keeps the
    // date column at 80.
    const int dateWidth =
        std::clamp(widest + 16, kDateColumnWidth, std::max(kDateColumnWidth, list->width() / 2));
    list->setColumnWidth(0, dateWidth);
    // Like every grid's column, the subject never gets less than its caption needs.
    list->setColumnWidth(1,
                         std::max(list->header()->sectionSizeHint(1), list->viewport()->width() - dateWidth));
}

bool frmNews::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->fraNews && event->type() == QEvent::Resize) {
        Form_Resize();
    } else if (watched == m_ui->lvwNews->viewport() && event->type() == QEvent::Resize) {
        // The viewport takes the list's size only once the list is laid out, after Form_Resize.
        FitColumns();
    } else if (watched == m_ui->picSpliterVertical) {
        QWidget* splitter = m_ui->picSpliterVertical;
        switch (event->type()) {
        // All three mouse events on the splitter are consumed here. While dragging, only the
        // splitter moves; the list and browser are laid out again on release.
        case QEvent::MouseButtonPress:
            m_bDragging = true;
            splitter->setBackgroundRole(QPalette::Dark);
            return true;
        case QEvent::MouseMove:
            if (m_bDragging) {
                const int x = static_cast<QMouseEvent*>(event)->position().toPoint().x();
                // The event's x is relative to the splitter, so the splitter's own x is added to
                // get its place in the frame.
                const int wanted = splitter->x() + x;
                splitter->move(std::max(wanted, kMinimumSplitterLeft), 0);
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (m_bDragging) {
                m_bDragging = false;
                MoveSplitter(splitter->x());
                splitter->setBackgroundRole(QPalette::Window);
            }
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmNews::Form_Unload() {
    // This can be reached from closeEvent, reject and the destructor, and m_bUnloaded makes it run
    // only once. Disconnecting first keeps a late Completed away from a window that is being torn
    // down. The store is saved before the transport is released.
    if (m_bUnloaded || !m_oNewsProcess)
        return;
    m_bUnloaded = true;
    m_oNewsProcess->disconnect(this);
    m_oNewsProcess->SaveObject();
    m_oNewsProcess->CloseHTTPForm();
}

void frmNews::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void frmNews::reject() {
    // Escape and other rejections also go through Form_Unload, so the read and deleted states are
    // saved there too.
    Form_Unload();
    QDialog::reject();
}
