/*
 * Base fixture for the project dialog tests. SetUp builds the startup paths, creates the
 * preferences registry key, saves the global working folder and points it at the tree's, and pins
 * the clock to a fixed moment; TearDown unpins the clock and restores the folder. The helpers find
 * child controls by object name, click buttons, and read the message texts and box titles recorded
 * by the tree's fake UI.
 */
#pragma once

#include "core/QStringPrinter.h"
#include "core/RegistryAPI.h"
#include "core/modGlobals.h"
#include "platform/vb/VbDate.h"
#include "support/TempTree.h"
#include "support/TestHttpServer.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <gtest/gtest.h>

// A private tree as working folder, the settings key in its registry and a fixed today.
class DialogTest : public TempTreeTest {
protected:
    using Response = TestHttpServer::Response;

    void SetUp() override {
        modGlobals::BuildStartupPaths();
        RegistryAPI::CreateRegistryKey(RegistryRoot::CurrentUser, g_sRegPreference);
        m_oldWorkingFolder = g_sWorkingFolder;
        g_sWorkingFolder = tree.workingFolder();
        // vb::setClock makes every clock read return this fixed moment until TearDown passes an
        // empty function, so dates stored from today are predictable.
        vb::setClock([] { return QDateTime(QDate(2024, 6, 15), QTime(9, 0)); });
    }
    void TearDown() override {
        vb::setClock({});
        g_sWorkingFolder = m_oldWorkingFolder;
    }

    // Records a non-fatal failure naming the control when it is not found and returns null, so the
    // test goes on and callers such as click must check the result.
    template <typename T = QWidget> static T* control(const QWidget& dialog, const char* name) {
        T* found = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void click(const QWidget& dialog, const char* name) {
        if (auto* button = control<QAbstractButton>(dialog, name))
            button->click();
    }
    QStringList messages() const { return tree.fakeUi.messages(); }
    QString lastTitle() const {
        const auto boxes = tree.fakeUi.callsOf(QStringLiteral("MsgBox"));
        // Empty when no MsgBox was recorded, otherwise the title of the latest one.
        return boxes.empty() ? QString() : boxes.back().title;
    }

private:
    QString m_oldWorkingFolder;
};
