/*
 * Drives the frmRename dialog through the DialogTest fixture. open() fills the prompt, the old and
 * new names and a two-project list before showing the dialog, and typeAndConfirm() types a name
 * and clicks OK. The tests check three things: a free name is accepted trimmed and hides the
 * dialog; empty, same-as-old, invalid or taken names each raise exactly one message titled Rename
 * while the dialog stays open; and the close box marks the dialog cancelled without changing the
 * name.
 */
#include "projectdialogs/frmRename.h"
#include "DialogFixture.h"

#include <QLabel>
#include <QLineEdit>

namespace {
class RenameTest : public DialogTest {
protected:
    // setProjectList takes the list plus Alpha's own ID, so Alpha is the project being renamed and
    // Beta is the other entry a typed name can collide with.
    void open(const QString& oldName, const QString& newName) {
        dialog.setPrompt(QStringLiteral("The project name is taken."));
        dialog.setOldname(oldName);
        dialog.setNewName(newName);
        auto list = std::make_shared<IDNameCollection>();
        list->Add(std::make_shared<clsIDName>(QStringLiteral("AAAA0000AAAA0000AAAA0000AAAA0000"),
                                              QStringLiteral("Alpha")),
                  QStringLiteral("Alpha"));
        list->Add(std::make_shared<clsIDName>(QStringLiteral("BBBB0000BBBB0000BBBB0000BBBB0000"),
                                              QStringLiteral("Beta")),
                  QStringLiteral("Beta"));
        dialog.setProjectList(list, QStringLiteral("AAAA0000AAAA0000AAAA0000AAAA0000"));
        dialog.show();
    }
    // The text is set directly and cmdOK is clicked, which runs the dialog's OK checks. messages()
    // then holds whatever the fake UI was asked to show.
    void typeAndConfirm(const QString& text) {
        control<QLineEdit>(dialog, "txtNewName")->setText(text);
        click(dialog, "cmdOK");
    }
    frmRename dialog;
};
} // namespace

TEST_F(RenameTest, ShowsItsTextsAndAcceptsAFreeNameTrimmed) {
    open(QStringLiteral("Alpha"), QStringLiteral("Alpha 2"));
    EXPECT_EQ(control<QLabel>(dialog, "lblprompt")->text(), QStringLiteral("The project name is taken."));
    EXPECT_EQ(control<QLineEdit>(dialog, "txtOldName")->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(control<QLineEdit>(dialog, "txtNewName")->text(), QStringLiteral("Alpha 2"));
    typeAndConfirm(QStringLiteral("  Gamma "));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.Cancelled());
    EXPECT_EQ(dialog.NewName(), QStringLiteral("Gamma"));
}

TEST_F(RenameTest, RefusedNamesKeepTheDialogOpen) {
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        {"", "Please enter a new name."},
        {"   ", "Please enter a new name."},
        {"ALPHA", "The new name is same as old name, please enter a difference name."},
        {"a\\b", "Invalid characters are in the project name. Please enter a valid project name"},
        {"x#|#y", "Invalid characters are in the project name. Please enter a valid project name"},
        {"beta", "Project \"beta\" already exist. Please select another name."},
    };
    // The old name is Alpha and the new-name box starts empty. The expected messages show that
    // blanks alone count as empty, and that names are compared without case: ALPHA counts as the
    // old name and beta as the taken Beta.
    open(QStringLiteral("Alpha"), QString());
    for (const auto& c : cases) {
        // Clearing the fake UI before each case makes the count of exactly one message belong to
        // that case alone.
        tree.fakeUi.clear();
        typeAndConfirm(QString::fromUtf8(c.typed));
        ASSERT_EQ(messages().size(), 1) << c.typed;
        EXPECT_EQ(messages()[0], QString::fromUtf8(c.message));
        EXPECT_EQ(lastTitle(), QStringLiteral("Rename"));
        EXPECT_TRUE(dialog.isVisible()) << c.typed;
    }
}

TEST_F(RenameTest, CloseBoxCancelsAndKeepsTheDialog) {
    open(QStringLiteral("Alpha"), QStringLiteral("Gamma"));
    // close() goes through the close box rather than cmdCancel. The dialog still records Cancelled
    // and keeps the new name it was given.
    dialog.close();
    EXPECT_TRUE(dialog.Cancelled());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.NewName(), QStringLiteral("Gamma")); // unchanged

    // A dialog shown without setPrompt leaves its prompt label empty.
    frmRename withoutPrompt;
    withoutPrompt.show();
    EXPECT_EQ(control<QLabel>(withoutPrompt, "lblprompt")->text(), QString());
}
