// Entry point of every test executable: a headless Qt application with fixed locale and zone. The
// tests of a library below the windows run under QCoreApplication (QGuiApplication when it draws),
// so nothing they reach may need a display; window tests get a QApplication.
#include "platform/storage/FileGroup.h"
#include "support/FakeUiServices.h"
#include "support/ProcessThreads.h"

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
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <array>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

// A test that lets the program's handlers for the end signals in (SIGTERM in a window, say)
// leaves the next test of this process as it found it: the signals' earlier actions back, and no
// end request that would make its waits for a folder give up at once. Other signals stay: Qt
// installs some of them once per process (SIGCHLD for child processes) and relies on them.
class EndSignalsRestorer : public ::testing::EmptyTestEventListener {
    static constexpr std::array kSignals{SIGTERM, SIGINT};

    void OnTestStart(const ::testing::TestInfo&) override {
        for (size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], nullptr, &m_actions[i]);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &m_actions[i], nullptr);
        filegroup::withdrawEndRequest();
    }

    std::array<struct sigaction, kSignals.size()> m_actions{};
};

// A test ends with what it released: objects it handed to deleteLater are deleted, and the
// threads the program started for it (an HTTP engine ends with its last connection, which an
// unloading transport may still be aborting) are gone before the next test starts, or the test
// fails. So no test counts, or waits on, what an earlier one left, whatever the order.
class LeftoversCheck : public ::testing::EmptyTestEventListener {
    static constexpr int kWaitMs = 30000;

    void OnTestStart(const ::testing::TestInfo&) override { m_running = processthreads::programThreads(); }

    void OnTestEnd(const ::testing::TestInfo&) override {
        const QDeadlineTimer deadline(kWaitMs);
        for (;;) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QMap<QString, QString> started = processthreads::programThreads();
            started.removeIf([this](const auto& thread) { return m_running.contains(thread.key()); });
            if (started.isEmpty())
                return;
            if (deadline.hasExpired()) {
                ADD_FAILURE() << "started by the test and still running: "
                              << started.values().join(QStringLiteral(", ")).toStdString();
                return;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
    }

    QMap<QString, QString> m_running; // when the test started
};

} // namespace

int main(int argc, char** argv) {
    // A runtime may start a thread of its own, with every signal blocked for good, at the first
    // thread start of the process (ThreadSanitizer does). Started now, before any test holds back
    // rights (PermissionBitsHold), it has them all and never needs them given back.
    std::thread([] {}).join();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    tzset();
    std::setlocale(LC_ALL, "C.UTF-8");
    // A private runtime folder keeps Qt from warning about a missing one. Made only when none is
    // set: a death test's child runs this again, with its parent's, and ends without removing it.
    std::optional<QTemporaryDir> runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.emplace().isValid()) {
        QFile::setPermissions(runtimeDir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtimeDir->path().toUtf8());
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndSignalsRestorer);
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeftoversCheck);
    TestApplication app(argc, argv);
    // Outside a TempTree too, nothing may wait for a person.
    FakeUiServices fallbackUi;
    setUi(&fallbackUi);
    const int result = RUN_ALL_TESTS();
    setUi(nullptr);
    return result;
}
