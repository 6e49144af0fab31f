#include "platform/widgets/UiServicesQt.h"

#include "platform/storage/Paths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTimer>
#include <QWidget>

namespace {
const QString kApplicationTitle = QStringLiteral("Veltrosa");

QString titleOrDefault(const QString& title) {
    return title.isEmpty() ? kApplicationTitle : title;
}

// The window manager shows the title beside its icon and buttons; a dialog sized from its text
// alone cuts a longer title short.
int widthForTitle(const QWidget& dialog, const QString& title) {
    constexpr int kFrameAllowance = 140;
    const QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    const int titleWidth = std::max(QFontMetrics(titleFont).horizontalAdvance(title),
                                    dialog.fontMetrics().horizontalAdvance(title));
    return titleWidth + kFrameAllowance;
}

// Gives a typed name without an ending the ending of the filter chosen when the user confirms
// (not only the first one), before the dialog asks whether to replace that file.
class FileDialogWithEndings : public QFileDialog {
public:
    FileDialogWithEndings(QWidget* parent, const UiServices::FileDialogRequest& request)
        : QFileDialog(parent, request.title), m_request(request), m_filters(qtFileFilters(request.filter)) {}

    const QStringList& filters() const { return m_filters; }
    int chosenFilterIndex() const { return static_cast<int>(m_filters.indexOf(selectedNameFilter())) + 1; }
    void useChosenFilterEnding() { setDefaultSuffix(m_request.endingFor(chosenFilterIndex())); }

    void accept() override {
        if (acceptMode() == AcceptSave)
            useChosenFilterEnding();
        QFileDialog::accept();
    }

private:
    const UiServices::FileDialogRequest& m_request;
    const QStringList m_filters;
};

// Windows that go by themselves, whatever the user does: the splash closes on its own timer and is
// deleted then, with any dialog it holds, also one still waiting for the user.
bool goesByItself(const QWidget& window) {
    const Qt::WindowType type = window.windowType();
    return type == Qt::SplashScreen || type == Qt::ToolTip || type == Qt::Popup;
}

int answerOf(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Ok:
        return UiServices::vbOK;
    case QMessageBox::Cancel:
        return UiServices::vbCancel;
    case QMessageBox::Abort:
        return UiServices::vbAbort;
    case QMessageBox::Retry:
        return UiServices::vbRetry;
    case QMessageBox::Ignore:
        return UiServices::vbIgnore;
    case QMessageBox::Yes:
        return UiServices::vbYes;
    case QMessageBox::No:
        return UiServices::vbNo;
    default:
        return UiServices::vbCancel;
    }
}
} // namespace

int UiServicesQt::MsgBox(const QString& prompt, int buttonsAndIcon, const QString& title) {
    QMessageBox box(ParentWindow());
    box.setWindowTitle(titleOrDefault(title));
    // Prompts carry outside text (server replies, names): never rendered as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(prompt);
    switch (buttonsAndIcon & 0x70) {
    case vbCritical:
        box.setIcon(QMessageBox::Critical);
        break;
    case vbQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case vbExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case vbInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    QList<QMessageBox::StandardButton> buttons;
    switch (buttonsAndIcon & 0x7) {
    case vbOKCancel:
        buttons = {QMessageBox::Ok, QMessageBox::Cancel};
        break;
    case vbAbortRetryIgnore:
        buttons = {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
        break;
    case vbYesNoCancel:
        buttons = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
        break;
    case vbYesNo:
        buttons = {QMessageBox::Yes, QMessageBox::No};
        break;
    case vbRetryCancel:
        buttons = {QMessageBox::Retry, QMessageBox::Cancel};
        break;
    default:
        buttons = {QMessageBox::Ok};
        break;
    }
    for (QMessageBox::StandardButton button : buttons)
        box.addButton(button);
    // A message box sizes itself in its layout, so the room for the title is held by a spacer.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(widthForTitle(box, box.windowTitle()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    const int defaultIndex = (buttonsAndIcon & 0x300) >> 8;
    if (defaultIndex < buttons.size())
        box.setDefaultButton(buttons[defaultIndex]);
    box.exec();
    return answerOf(box.standardButton(box.clickedButton()));
}

QString UiServicesQt::InputBox(const QString& prompt, const QString& title, const QString& defaultText,
                               bool* cancelled) {
    QInputDialog dialog(ParentWindow());
    dialog.setWindowTitle(titleOrDefault(title));
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    dialog.setInputMode(QInputDialog::TextInput);
    // The dialog's layout decides its minimum size, so the room is held by the text box.
    if (auto* edit = dialog.findChild<QLineEdit*>())
        edit->setMinimumWidth(widthForTitle(dialog, dialog.windowTitle()) - 24);
    const bool ok = dialog.exec() == QDialog::Accepted;
    const QString text = dialog.textValue();
    if (cancelled)
        *cancelled = !ok;
    return ok ? text : QString();
}

QString UiServicesQt::FileDialog(const FileDialogRequest& request, int* chosenFilterIndex) {
    FileDialogWithEndings dialog(ParentWindow(), request);
    const QStringList& filters = dialog.filters();
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index =
            request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex : 1;
        dialog.selectNameFilter(filters[index - 1]);
    }
    if (request.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!request.confirmOverwrite)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        // Also set before showing, for a platform dialog that reads it only then.
        dialog.useChosenFilterEnding();
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog.setDefaultSuffix(request.endingFor(0)); // the default extension alone
    }
    dialog.setDirectory(fileDialogFolder(request.initialFolder));
    if (!request.defaultFileName.isEmpty())
        dialog.selectFile(paths::fromWindowsPath(request.defaultFileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (chosenFilterIndex)
        *chosenFilterIndex = dialog.chosenFilterIndex();
    return dialog.selectedFiles().constFirst();
}

QString UiServicesQt::BrowseForFolder(const QString& title, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(ParentWindow(), title,
                                             startFolder.isEmpty() ? QDir::homePath() : startFolder);
}

bool UiServicesQt::OpenUrl(const QString& urlOrPath, OpenOrigin origin) {
    const auto target = openableTarget(urlOrPath, origin);
    return target && QDesktopServices::openUrl(*target);
}

void UiServicesQt::SetBusy(bool busy) {
    if (busy == m_busy || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void UiServicesQt::Yield() {
    QCoreApplication::processEvents();
}

void UiServicesQt::Wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(qMax(0, milliseconds), &loop, &QEventLoop::quit);
    loop.exec();
}

QWidget* UiServicesQt::ParentWindow() {
    QWidget* window = QApplication::activeWindow();
    if (!window || !goesByItself(*window))
        return window;
    // Passed over for the window it belongs to, else the main window on show, else none.
    for (QWidget* owner = window->parentWidget(); owner; owner = owner->parentWidget()) {
        owner = owner->window();
        if (!goesByItself(*owner))
            return owner;
    }
    for (QWidget* topLevel : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(topLevel) && topLevel->isVisible())
            return topLevel;
    return nullptr;
}
