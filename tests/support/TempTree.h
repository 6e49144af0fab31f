#pragma once

#include "support/FakeUiServices.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A private tree per test: program folder, XDG config and data folders, working folder.
// The platform layer is pointed at it, so nothing touches the real home folder, and a fresh
// recording UiServices fake (`fakeUi`) is installed, so no test blocks on a modal box.
class TempTree {
public:
    TempTree();
    ~TempTree();

    QString root() const { return m_dir.path(); }
    QString programFolder() const { return m_dir.path() + QStringLiteral("/program"); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/config"); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
    QString workingFolder() const { return m_dir.path() + QStringLiteral("/work"); }
    // $XDG_DATA_HOME/Orlenwood/Veltrosa V5/ (trailing "/")
    QString windowsFolder() const;
    // $XDG_CONFIG_HOME/Orlenwood/Veltrosa V5
    QString vendorConfigFolder() const;

    QString path(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }
    void writeFile(const QString& path, const QByteArray& bytes) const;
    QByteArray readFile(const QString& path) const;
    // Contents of Error.log in the program folder ("" when absent).
    QByteArray errorLog() const;

    FakeUiServices fakeUi;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfig, m_oldData;
    UiServices* m_oldUi = nullptr;
};

// A folder of the whole test process, made at first use and removed, with all in it, when the
// process ends: for what outlives every test tree. "" when none could be made.
QString testProcessFolder();

// GoogleTest fixture that owns a TempTree.
class TempTreeTest : public ::testing::Test {
protected:
    TempTree tree;
};
