#include "platform/UiServices.h"
#include "platform/UiServicesQt.h"
#include "support/TempTree.h"
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QTimer>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>

class UiServicesTest : public TempTreeTest {};

TEST_F(UiServicesTest, OnlySafeTargetsAreOpenable) {
    tree.writeFile(tree.programFolder() + QStringLiteral("/Manual.PDF"), "pdf");
    tree.writeFile(tree.workingFolder() + QStringLiteral("/Projects/p/reports/r.html"), "<p>");
    tree.writeFile(tree.workingFolder() + QStringLiteral("/run.sh"), "#!/bin/sh");
    tree.writeFile(tree.path(QStringLiteral("outside.html")), "<p>");
    QFile::link(tree.path(QStringLiteral("outside.html")),
                tree.workingFolder() + QStringLiteral("/link.html"));
    QDir().mkpath(tree.workingFolder() + QStringLiteral("/folder.html"));

    const struct {
        QString target;
        bool openable;
    } cases[] = {
        {QStringLiteral("http://www.example.com/help"), true},
        {QStringLiteral("HTTPS://example.com"), true},
        {QStringLiteral("mailto:someone@example.com"), true},
        {tree.programFolder() + QStringLiteral("/Manual.PDF"), true},
        {tree.workingFolder() + QStringLiteral("/Projects/p/reports/r.html"), true},
        {QStringLiteral("file://") + tree.workingFolder() + QStringLiteral("/Projects/p/reports/r.html"),
         true},
        {tree.workingFolder() + QStringLiteral("/run.sh"), false},
        {tree.path(QStringLiteral("outside.html")), false},
        {tree.workingFolder() + QStringLiteral("/../outside.html"), false},
        {tree.workingFolder() + QStringLiteral("/link.html"), false},
        {tree.workingFolder() + QStringLiteral("/folder.html"), false},
        {tree.workingFolder() + QStringLiteral("/missing.html"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("ftp://example.com/x.txt"), false},
        {QStringLiteral("smb://host/share/x.html"), false},
        {QStringLiteral("http://"), false},
        {QStringLiteral("r.html"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openableTarget(c.target).has_value(), c.openable) << c.target.toStdString();
}

TEST_F(UiServicesTest, FileFiltersBecomeQtFilters) {
    EXPECT_EQ(
        qtFileFilters(QStringLiteral("Text Files (*.txt)|*.txt|Web pages|*.htm;*.html|All Files (*.*)|*.*")),
        (QStringList{QStringLiteral("Text Files (*.txt)"), QStringLiteral("Web pages (*.htm *.html)"),
                     QStringLiteral("All Files (*.*)")}));
    EXPECT_TRUE(qtFileFilters(QString()).isEmpty());
}

TEST_F(UiServicesTest, TheFakeRecordsAndAnswersWithoutBlocking) {
    UiServices& services = ui();
    ASSERT_EQ(&services, &tree.fakeUi);
    EXPECT_EQ(services.MsgBox(QStringLiteral("Save?"), UiServices::vbYesNo + UiServices::vbQuestion,
                              QStringLiteral("Save Project")),
              UiServices::vbYes);
    EXPECT_EQ(services.MsgBox(QStringLiteral("Go?"), UiServices::vbYesNo + UiServices::vbDefaultButton2),
              UiServices::vbNo);
    tree.fakeUi.msgBoxAnswers.push_back(UiServices::vbCancel);
    EXPECT_EQ(services.MsgBox(QStringLiteral("Next")), UiServices::vbCancel);
    bool cancelled = false;
    EXPECT_EQ(services.InputBox(QStringLiteral("Name")), QString());
    tree.fakeUi.inputBoxAnswers.push_back(QStringLiteral("typed"));
    EXPECT_EQ(services.InputBox(QStringLiteral("Name"), QString(), QString(), &cancelled),
              QStringLiteral("typed"));
    EXPECT_FALSE(cancelled);
    services.SetBusy(true);
    EXPECT_TRUE(tree.fakeUi.busy);
    EXPECT_EQ(tree.fakeUi.messages(),
              (QStringList{QStringLiteral("Save?"), QStringLiteral("Go?"), QStringLiteral("Next")}));
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox"))[0].title, QStringLiteral("Save Project"));
}

// A server's refusal or any other outside text in a box is shown as the characters it holds.
TEST_F(UiServicesTest, MessageBoxesShowTheirTextAsPlainText) {
    UiServicesQt services;
    const QString prompt = QStringLiteral("Error: 550 <b>refused</b><img src=\"file:///etc/logo.png\">");
    std::optional<Qt::TextFormat> format;
    QString shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            format = box->textFormat();
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
            poll.stop();
        }
    });
    poll.start(10);
    EXPECT_EQ(services.MsgBox(prompt, UiServices::vbCritical, QStringLiteral("Send Report")),
              UiServices::vbOK);
    ASSERT_TRUE(format.has_value());
    EXPECT_EQ(*format, Qt::PlainText);
    EXPECT_EQ(shown, prompt);
}

TEST_F(UiServicesTest, SmallBoxesAreWideEnoughForTheirTitle) {
    UiServicesQt real;
    const QString title = QStringLiteral("Add competitor's URL");
    const int titleWidth = QFontMetrics(QApplication::font()).horizontalAdvance(title);
    std::vector<int> widths;
    auto measureThenClose = [&] {
        QTimer::singleShot(50, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->adjustSize();
                widths.push_back(std::max(box->width(), box->minimumWidth()));
                if (auto* dialog = qobject_cast<QDialog*>(box))
                    dialog->reject();
            }
        });
    };
    measureThenClose();
    real.InputBox(QStringLiteral("Please enter an URL."), title);
    measureThenClose();
    real.MsgBox(QStringLiteral("Invalid URL."), UiServices::vbExclamation,
                QStringLiteral("Domain Manager - Invalid web site address"));
    ASSERT_EQ(widths.size(), 2u);
    // Room for the title beside the window's icon and buttons.
    EXPECT_GE(widths[0], titleWidth + 100);
    EXPECT_GE(widths[1],
              QFontMetrics(QApplication::font())
                      .horizontalAdvance(QStringLiteral("Domain Manager - Invalid web site address")) +
                  100);
}
