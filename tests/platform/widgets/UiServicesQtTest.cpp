/*
 * Drives UiServicesQt against real Qt dialogs. Each blocking call (MsgBox, InputBox, FileDialog,
 * BrowseForFolder) runs its own modal loop, so every test arms a timer or a shown-dialog watcher
 * before the call. That code runs inside the loop, finds the modal widget, reads what it shows and
 * then answers or rejects it so the call returns. The tests cover plain-text message boxes, boxes
 * wide enough for their title, file dialogs that start in the documents folder, the ending a save
 * dialog adds from its filter, and dialogs that outlive a splash screen closed while they wait.
 */
#include "platform/widgets/UiServicesQt.h"
#include "platform/ui/UiServices.h"
#include "support/SaveDialogUser.h"
#include "support/ShownDialogs.h"
#include "support/TempTree.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// The temporary tree gives each test a private folder for the documents location, saved files and
// the program folder.
class UiServicesTest : public TempTreeTest {};

// A server's refusal or any other outside text in a box is shown as the characters it holds.
TEST_F(UiServicesTest, MessageBoxesShowTheirTextAsPlainText) {
    UiServicesQt services;
    // Holds tags and an image reference that a rich-text box would render or load; the box must
    // show these characters verbatim.
    const QString prompt = QStringLiteral("Error: 550 <b>refused</b><img src=\"file:///etc/logo.png\">");
    std::optional<Qt::TextFormat> format;
    QString shown;
    QTimer poll;
    // Fires every 10 ms inside the box's modal loop; the first visible message box is read and
    // answered with OK, which is why MsgBox is expected to return vbOK.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            format = box->textFormat();
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
            // Stops the polling so no later box is touched once this one is answered.
            poll.stop();
        }
    });
    poll.start(10);
    EXPECT_EQ(services.MsgBox(prompt, UiServices::vbCritical, QStringLiteral("Send Report")),
              UiServices::vbOK);
    // If no box was ever seen, format stays empty and the test stops here instead of dereferencing
    // it.
    ASSERT_TRUE(format.has_value());
    EXPECT_EQ(*format, Qt::PlainText);
    EXPECT_EQ(shown, prompt);
}

TEST_F(UiServicesTest, SmallBoxesAreWideEnoughForTheirTitle) {
    UiServicesQt real;
    const QString title = QStringLiteral("Add competitor's URL");
    // The title's width in the application font; each box must exceed it by the 100 px margin
    // checked below.
    const int titleWidth = QFontMetrics(QApplication::font()).horizontalAdvance(title);
    std::vector<int> widths;
    auto measureThenClose = [&] {
        // A single shot 50 ms later runs inside the dialog's modal loop; adjustSize lets the
        // layout settle before measuring, and reject closes the dialog so the blocking call
        // returns.
        QTimer::singleShot(50, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->adjustSize();
                // Takes the larger of the laid-out width and the minimum width, so a minimum the
                // services set counts even when the current geometry is narrower.
                widths.push_back(std::max(box->width(), box->minimumWidth()));
                if (auto* dialog = qobject_cast<QDialog*>(box))
                    dialog->reject();
            }
        });
    };
    // Armed anew before each blocking call, since each single shot measures only the dialog that
    // is open when it fires.
    measureThenClose();
    real.InputBox(QStringLiteral("Please enter an URL."), title);
    measureThenClose();
    real.MsgBox(QStringLiteral("Invalid URL."), UiServices::vbExclamation,
                QStringLiteral("Domain Manager - Invalid web site address"));
    // A shot that found no modal widget records nothing, so fewer than two widths fails here
    // before the indexed checks.
    ASSERT_EQ(widths.size(), 2u);
    // Room for the title beside the window's icon and buttons.
    EXPECT_GE(widths[0], titleWidth + 100);
    EXPECT_GE(widths[1],
              QFontMetrics(QApplication::font())
                      .horizontalAdvance(QStringLiteral("Domain Manager - Invalid web site address")) +
                  100);
}

// A caller that asks for no folder, or for the program folder (the report's Save As), gets a dialog
// in the documents folder.
TEST_F(UiServicesTest, FileDialogsOpenInTheDocumentsFolder) {
    UiServicesQt real;
    const QString documents = tree.path(QStringLiteral("Documents"));
    QDir().mkpath(documents);
    QDir().mkpath(tree.programFolder());
    // Writes an XDG user-dirs file under the tree's config home naming the Documents folder, so
    // the documents location resolves inside the tree.
    tree.writeFile(tree.configHome() + QStringLiteral("/user-dirs.dirs"),
                   "XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n");
    // An empty request and a request for the program folder must both open in the documents
    // folder.
    for (const QString& requested : {QString(), tree.programFolder()}) {
        QString shown;
        QTimer::singleShot(50, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                shown = dialog->directory().absolutePath();
                // Rejecting the dialog makes FileDialog return an empty string, checked below.
                dialog->reject();
            }
        });
        UiServices::FileDialogRequest request;
        request.save = true;
        request.initialFolder = requested;
        EXPECT_EQ(real.FileDialog(request), QString());
        // Streams the requested folder so a failure shows which of the two cases it was.
        EXPECT_EQ(shown, documents) << requested.toStdString();
    }
}

// What the dialog returns is what the caller writes: the replace question, when asked, is about
// that file.
TEST_F(UiServicesTest, SaveDialogsGiveATypedNameTheChosenFiltersEnding) {
    UiServicesQt real;
    const QString folder = tree.path(QStringLiteral("saved"));
    QDir().mkpath(folder);
    tree.writeFile(folder + QStringLiteral("/kwlist.txt"), "old");
    UiServices::FileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("Save File");
    // Pairs of description and pattern separated by '|'; the fourth filter lists two patterns and
    // the fifth matches everything.
    request.filter = QStringLiteral("Text files (*.txt)|*.txt|HTML files (*.html)|*.html|"
                                    "Excel files (*.xlsx)|*.xlsx|Web pages (*.htm;*.html)|*.htm;*.html|"
                                    "All Files (*.*)|*.*");
    request.initialFolder = folder;
    // Per case: a name typed without an ending gains the chosen filter's single ending (filter 2
    // and 'url-summary' give 'url-summary.html'); a name that already has an ending, such as
    // 'list.csv' or 'report.v2', is kept; filters with two patterns or '*.*' add nothing.
    const struct {
        int filter; // the one picked, 1-based; the dialog starts on the first
        QString typed;
        QString saved;
        QString replaceAsked; // the file the dialog asked about, "" for none
    } cases[] = {
        {1, QStringLiteral("notes"), QStringLiteral("notes.txt")},
        {2, QStringLiteral("url-summary"), QStringLiteral("url-summary.html")},
        {3, QStringLiteral("url-summary"), QStringLiteral("url-summary.xlsx")},
        {1, QStringLiteral("kwlist"), QStringLiteral("kwlist.txt"), QStringLiteral("kwlist.txt")},
        {2, QStringLiteral("list.csv"), QStringLiteral("list.csv")},
        {1, QStringLiteral("report.v2"), QStringLiteral("report.v2")},
        {4, QStringLiteral("page"), QStringLiteral("page")},
        {5, QStringLiteral("notes"), QStringLiteral("notes")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " with filter " + std::to_string(c.filter));
        // Is given the filter to pick and the name to type for the save dialog that FileDialog
        // opens next; its replaceQuestion records any overwrite question that dialog asked.
        SaveDialogUser user(c.filter, c.typed);
        int chosenFilter = 0;
        // chosenFilter receives the 1-based index of the filter picked, so it must match the
        // case's number.
        EXPECT_EQ(real.FileDialog(request, &chosenFilter), folder + QLatin1Char('/') + c.saved);
        EXPECT_EQ(chosenFilter, c.filter);
        // Only 'kwlist' hits the existing kwlist.txt, and the question names kwlist.txt, the name
        // with its added ending, not the name as typed.
        if (c.replaceAsked.isEmpty())
            EXPECT_EQ(user.replaceQuestion, QString());
        else
            EXPECT_TRUE(user.replaceQuestion.startsWith(c.replaceAsked + QStringLiteral(" already exists")))
                << user.replaceQuestion.toStdString();
        // savedPath applies the same rule without a dialog; checking it against the same table
        // keeps dialogs built on it in step with the real one.
        EXPECT_EQ(request.savedPath(folder + QLatin1Char('/') + c.typed, c.filter),
                  folder + QLatin1Char('/') + c.saved)
            << "the rule the fake dialog of other tests follows";
    }
}

// The splash closes itself on its timer and is deleted then, also while a box raised at start waits
// for the user: the box is no child of it, waits for its answer, and sits over the main window
// when one is on show.
TEST_F(UiServicesTest, DialogsRaisedWhileTheSplashIsActiveOutliveIt) {
    UiServicesQt real;
    const QString folder = tree.path(QStringLiteral("files"));
    QDir().mkpath(folder + QStringLiteral("/picked"));
    tree.writeFile(folder + QStringLiteral("/notes.txt"), "x");
    // Builds an answer that types the text and accepts: an input dialog gets it as its value, any
    // other dialog in its line edit named fileNameEdit, the file-name field of Qt's widget-based
    // file dialog.
    const auto typeAndAccept = [](const QString& text) {
        return [text](QDialog& dialog) {
            if (auto* input = qobject_cast<QInputDialog*>(&dialog))
                input->setTextValue(text);
            else
                dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(text);
            dialog.accept();
        };
    };
    const struct {
        const char* name;
        std::function<QString()> show;
        std::function<void(QDialog&)> answer;
        QString answered;
    } dialogs[] = {
        {"message box",
         [&] { return QString::number(real.MsgBox(QStringLiteral("Go on?"), UiServices::vbYesNo)); },
         [](QDialog& box) { static_cast<QMessageBox&>(box).button(QMessageBox::No)->click(); },
         QString::number(UiServices::vbNo)},
        {"input box", [&] { return real.InputBox(QStringLiteral("Name?")); },
         typeAndAccept(QStringLiteral("Shoes")), QStringLiteral("Shoes")},
        {"file dialog",
         [&] {
             UiServices::FileDialogRequest request;
             request.initialFolder = folder;
             return real.FileDialog(request);
         },
         typeAndAccept(QStringLiteral("notes.txt")), folder + QStringLiteral("/notes.txt")},
        {"folder chooser", [&] { return real.BrowseForFolder(QStringLiteral("Folder"), folder); },
         typeAndAccept(QStringLiteral("picked")), folder + QStringLiteral("/picked")},
    };
    // Each dialog runs twice: with no main window its parent must be null, and with a main window
    // on show it must be that window.
    for (const bool withMainWindow : {false, true}) {
        std::unique_ptr<QMainWindow> mainWindow;
        if (withMainWindow) {
            mainWindow = std::make_unique<QMainWindow>();
            mainWindow->show();
        }
        for (const auto& d : dialogs) {
            SCOPED_TRACE(std::string(d.name) + (withMainWindow ? " over the main window" : " alone"));
            // The QPointer turns null once the splash deletes itself, which the checks and the
            // guard below rely on.
            QPointer<QWidget> splash = new QWidget(nullptr, Qt::SplashScreen);
            // Deletes the splash if it is still alive when the iteration ends or an ASSERT leaves
            // early; once it has deleted itself the pointer is null and delete does nothing.
            const auto unlessGone = qScopeGuard([&] { delete splash.data(); });
            // With this attribute, closing the splash deletes it, as on its own timer.
            splash->setAttribute(Qt::WA_DeleteOnClose);
            splash->show();
            splash->activateWindow();
            const QDeadlineTimer deadline(15000);
            // Waits up to 15 seconds for the window system to make the splash active, since the
            // case under test is a dialog raised while the splash is the active window.
            while (QApplication::activeWindow() != splash && !deadline.hasExpired())
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            ASSERT_EQ(QApplication::activeWindow(), splash.data());

            // Once the dialog waits, the splash closes as on its timer; once it is gone, the user
            // answers.
            QPointer<QDialog> waiting;
            // Starts as the splash so that a dialog never seen fails the parent check.
            QWidget* parent = splash;
            bool outlivedSplash = false;
            const ShownDialogs user([&](QDialog& dialog) {
                // Only the first dialog shown is handled; any later dialog of the same call is
                // left alone.
                if (waiting)
                    return;
                waiting = &dialog;
                parent = dialog.parentWidget();
                // Queued, so the answer comes on a later event pass after the splash is fully
                // gone; with the dialog as context the connection drops if the dialog dies first,
                // leaving outlivedSplash false.
                QObject::connect(
                    splash.data(), &QObject::destroyed, &dialog,
                    [&] {
                        // True only when the dialog is still on show after the splash was
                        // destroyed, and only then is it answered.
                        outlivedSplash = waiting && waiting->isVisible();
                        if (outlivedSplash)
                            d.answer(*waiting);
                    },
                    Qt::QueuedConnection);
                // Closing deletes the splash through WA_DeleteOnClose, which in turn emits
                // destroyed and so queues the answer.
                splash->close();
            });
            const QString answered = d.show();
            EXPECT_TRUE(outlivedSplash);
            EXPECT_EQ(answered, d.answered);
            EXPECT_EQ(parent, mainWindow.get());
        }
    }
}
