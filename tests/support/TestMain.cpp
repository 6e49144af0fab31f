// Entry point of every test executable: a headless Qt application with fixed locale and zone. The
// tests of a library below the windows run under QCoreApplication (QGuiApplication when it draws),
// so nothing they reach may need a display; window tests get a QApplication.
#include "support/FakeUiServices.h"

#if defined(VT_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(VT_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <QFile>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    tzset();
    std::setlocale(LC_ALL, "C.UTF-8");
    // A private runtime folder keeps Qt from warning about a missing one.
    QTemporaryDir runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid()) {
        QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());
    }
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    // Outside a TempTree too, nothing may wait for a person.
    FakeUiServices fallbackUi;
    setUi(&fallbackUi);
    const int result = RUN_ALL_TESTS();
    setUi(nullptr);
    return result;
}
