#include "mainwindow/MainFormPosition.h"
#include "core/QStringPrinter.h" // tests/core
#include "core/RegistryAPI.h"
#include "core/modGlobals.h"
#include "support/InstalledProgram.h"
#include "support/TempTree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using mainformpos::NormalPlaceTracker;

// A window manager that draws frames, seen the way the main window sees it: after each change the
// window tells the tracker its state, its frame (the client with the margins Qt knows at that
// moment), its client size and the work area. A maximised frame has other margins than a normal one;
// the manager may tell a new state before or after it moves the window, and for a moment after a
// change Qt may still hold the margins of the state before.
class FakeFrame {
public:
    static constexpr QRect kScreen{0, 0, 1024, 768};
    static constexpr QMargins kNormal{4, 24, 4, 4};
    static constexpr QMargins kMaximized{0, 20, 0, 0};

    enum class Order { StateFirst, GeometryFirst };

    FakeFrame(NormalPlaceTracker& tracker, Order order) : m_tracker(tracker), m_order(order) {}

    // The load step: the window is moved to the place read and, when kept maximised, maximised
    // before its first show; then it is shown and the manager frames it.
    void open(const QRect& place, bool maximized) {
        m_tracker.opened(place);
        m_restoreTo = place.topLeft();
        m_normalSize = place.size();
        m_client = place;
        m_state = maximized ? Qt::WindowMaximized : Qt::WindowNoState;
        tell({});
        m_onScreen = true;
        tell({}); // shown, not framed yet
        if (maximized)
            placeMaximized(kMaximized);
        else
            placeNormal(m_restoreTo, m_client.size(), kNormal);
    }

    void moveFrameTo(const QPoint& corner) { placeNormal(corner, m_client.size(), kNormal); }
    void resizeClient(const QSize& size) { placeNormal(m_restoreTo, size, kNormal); }

    void maximize() {
        if (m_order == Order::StateFirst) {
            setState(Qt::WindowMaximized);
            placeMaximized(kMaximized);
        } else {
            placeMaximized(kNormal); // stale margins first
            placeMaximized(kMaximized);
            setState(Qt::WindowMaximized);
        }
    }

    void restore() {
        if (m_order == Order::StateFirst) {
            setState(Qt::WindowNoState);
            placeNormal(m_restoreTo, m_normalSize, kMaximized); // stale margins first
            placeNormal(m_restoreTo, m_normalSize, kNormal);
        } else {
            placeNormal(m_restoreTo, m_normalSize, kMaximized);
            setState(Qt::WindowNoState);
            placeNormal(m_restoreTo, m_normalSize, kNormal);
        }
    }

    void minimize() { setState(m_state | Qt::WindowMinimized); }

    // A panel takes the bottom of the screen: the manager fits a maximised window to what is left.
    void panelAppears(int height) {
        QRect area = m_workArea;
        area.setBottom(kScreen.bottom() - height);
        workAreaChanges(area);
    }
    // The window goes to another monitor, or the screen takes another size: the manager fits a
    // maximised window to the new area.
    void workAreaChanges(const QRect& area) {
        m_workArea = area;
        if (m_state & Qt::WindowMaximized)
            placeMaximized(kMaximized);
    }

    // What the unload keeps ("" when the window is minimised: the previous value stays).
    QString exit() const {
        if (m_state & Qt::WindowMinimized)
            return QString();
        const QRect kept = m_tracker.place(m_state, m_client.size()).value_or(QRect());
        return mainformpos::format(QRect(kept.topLeft() * 15, kept.size() * 15));
    }

private:
    void tell(const QMargins& margins) {
        m_margins = margins;
        m_tracker.seen(m_onScreen, m_state, m_client.marginsAdded(m_margins), m_client.size(), m_workArea);
    }
    void setState(Qt::WindowStates state) {
        m_state = state;
        tell(m_margins);
    }
    void placeNormal(const QPoint& corner, const QSize& size, const QMargins& margins) {
        m_restoreTo = corner;
        m_normalSize = size;
        // The client goes where the normal frame puts it; Qt may still subtract other margins.
        m_client = QRect(corner + QPoint(kNormal.left(), kNormal.top()), size);
        tell(margins);
    }
    void placeMaximized(const QMargins& margins) {
        if (!(m_state & Qt::WindowMaximized))
            m_normalSize = m_client.size();
        m_client = m_workArea.marginsRemoved(kMaximized);
        tell(margins);
    }

    NormalPlaceTracker& m_tracker;
    Order m_order;
    Qt::WindowStates m_state;
    bool m_onScreen = false;
    QRect m_workArea = kScreen;
    QRect m_client;
    QMargins m_margins;
    QPoint m_restoreTo; // the frame's corner the manager restores the window to
    QSize m_normalSize; // the client size it restores
};

struct ProgramRun {
    bool opensMaximized;
    std::function<void(FakeFrame&)> user = [](FakeFrame&) {};
};

// Runs the program once per run, each starting from what the one before kept, as the registry
// value would carry it; the kept value after each run.
std::vector<QString> keptAfter(const QString& first, const std::vector<ProgramRun>& runs,
                               FakeFrame::Order order) {
    std::vector<QString> kept;
    QString stored = first;
    for (const ProgramRun& run : runs) {
        NormalPlaceTracker tracker;
        FakeFrame frame(tracker, order);
        const QRect twips = *mainformpos::parse(stored);
        frame.open(QRect(twips.topLeft() / 15, twips.size() / 15), run.opensMaximized);
        run.user(frame);
        const QString value = frame.exit();
        if (!value.isEmpty())
            stored = value;
        kept.push_back(stored);
    }
    return kept;
}

// The kept place moves only when the user moves the window: never by a frame's margins, whether
// the window manager tells a new state before or after it moves the window.
TEST(NormalPlaceTrackerTest, TheKeptPlaceMovesOnlyWithTheWindow) {
    const QString read = QStringLiteral("1500,1200,9000,6000"); // frame at 100,80, client 600x400
    const auto maximize = [](FakeFrame& f) { f.maximize(); };
    const struct {
        const char* name;
        std::vector<ProgramRun> runs;
        std::vector<QString> kept;
    } cases[] = {
        {"opened and closed maximised, again and again",
         {{true}, {true}, {true}, {true}, {true}},
         {read, read, read, read, read}},
        {"opened and closed unmaximised", {{false}, {false}}, {read, read}},
        {"opened maximised while a panel appears",
         {{true, [](FakeFrame& f) { f.panelAppears(30); }}},
         {read}},
        {"maximised by the user, then opened maximised",
         {{false, maximize}, {true}, {true}},
         {read, read, read}},
        {"moved, then maximised by the user",
         {{false,
           [](FakeFrame& f) {
               f.moveFrameTo({300, 200});
               f.maximize();
           }},
          {true, [](FakeFrame& f) { f.panelAppears(30); }}},
         {QStringLiteral("4500,3000,9000,6000"), QStringLiteral("4500,3000,9000,6000")}},
        {"resized, maximised, restored, maximised again",
         {{false,
           [](FakeFrame& f) {
               f.resizeClient({500, 300});
               f.maximize();
               f.restore();
               f.maximize();
           }}},
         {QStringLiteral("1500,1200,7500,4500")}},
        {"maximised by the user, then a panel appears",
         {{false,
           [](FakeFrame& f) {
               f.maximize();
               f.panelAppears(30);
           }},
          {true}},
         {read, read}},
        {"maximised by the user, then moved to a larger monitor",
         {{false,
           [](FakeFrame& f) {
               f.maximize();
               f.workAreaChanges({1024, 0, 1280, 1024});
           }}},
         {read}},
        {"maximised by the user, then the screen takes a smaller size",
         {{false,
           [](FakeFrame& f) {
               f.maximize();
               f.workAreaChanges({0, 0, 800, 600});
           }}},
         {read}},
        {"opened maximised, restored and closed",
         {{true, [](FakeFrame& f) { f.restore(); }}, {false}},
         {read, read}},
        {"opened maximised, restored, moved, maximised again",
         {{true,
           [](FakeFrame& f) {
               f.restore();
               f.moveFrameTo({40, 30});
               f.maximize();
           }},
          {true}},
         {QStringLiteral("600,450,9000,6000"), QStringLiteral("600,450,9000,6000")}},
        {"minimised at the exit keeps the value before",
         {{false,
           [](FakeFrame& f) {
               f.moveFrameTo({40, 30});
               f.minimize();
           }}},
         {read}},
    };
    for (const auto order : {FakeFrame::Order::StateFirst, FakeFrame::Order::GeometryFirst}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (order == FakeFrame::Order::StateFirst ? ", state first" : ", geometry first"));
            EXPECT_EQ(keptAfter(read, c.runs, order), c.kept);
        }
    }
}

// Nothing to keep before the window is placed; what a window never shown keeps is the place read.
TEST(NormalPlaceTrackerTest, AWindowNeverShownKeepsThePlaceRead) {
    NormalPlaceTracker tracker;
    EXPECT_FALSE(tracker.place(Qt::WindowNoState, QSize(600, 400)));
    const QRect screen(0, 0, 1024, 768);
    tracker.seen(false, Qt::WindowNoState, QRect(0, 0, 10, 10), QSize(10, 10), screen); // hidden
    EXPECT_FALSE(tracker.place(Qt::WindowNoState, QSize(600, 400)));
    tracker.opened(QRect(100, 80, 600, 400));
    tracker.seen(false, Qt::WindowNoState, QRect(0, 0, 10, 10), QSize(10, 10), screen);
    EXPECT_EQ(tracker.place(Qt::WindowMaximized, QSize(1024, 748)), QRect(100, 80, 600, 400));
}

// The program itself under a window manager that draws frames (openbox on a virtual screen of
// 1024x768), driven from outside as a user would with the window manager's own commands. Skipped
// where those programs are not installed. Every step waits for the window to show the state asked
// for, never for a time.
class UnderAWindowManagerTest : public TempTreeTest {
protected:
    static constexpr int kWaitMs = 60000;
    static constexpr QSize kNormalSize{600, 400}; // the client size of every place kept below

    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "wmctrl", "xprop", "xwininfo"})
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
                GTEST_SKIP() << program << " is not installed";
        // Engine data at hand and a project to open: no window but the main one waits for a person.
        installProgramWithOneProject(tree);
        if (HasFatalFailure())
            return;
        RegistryAPI::CreateRegistryKey(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference);

        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_environment.insert(QStringLiteral("HOME"), tree.root());
        const QString runtime = tree.path(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

        // A free display: the server names the one it took.
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        QByteArray number;
        const QDeadlineTimer deadline(kWaitMs);
        while (!number.endsWith('\n') && !deadline.hasExpired() && m_server.state() != QProcess::NotRunning) {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
        }
        ASSERT_TRUE(number.endsWith('\n')) << "the virtual screen did not start";
        m_environment.insert(QStringLiteral("DISPLAY"),
                             QLatin1Char(':') + QString::fromLatin1(number.trimmed()));

        m_manager.setProcessEnvironment(m_environment);
        m_manager.start(QStringLiteral("openbox"), {});
        ASSERT_TRUE(waitUntil([&] {
            return tool(QStringLiteral("xprop"),
                        {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QLatin1String("window id"));
        })) << "the window manager did not start";
    }

    void TearDown() override {
        // Asked to end, so that the server removes its socket and lock file.
        for (QProcess* process : {&m_program, &m_manager, &m_server}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(kWaitMs)) {
                process->kill();
                process->waitForFinished(kWaitMs);
            }
        }
    }

    void keep(const QString& position, bool maximized) {
        RegistryAPI::SetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                       QStringLiteral("MainFormPos"), position);
        RegistryAPI::SetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                       QString::fromLatin1(mainformpos::kMaximizedValue),
                                       maximized ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // What the last run kept: "MainFormPos" and "MainFormMaximized" joined by a blank.
    static QString kept() {
        return RegistryAPI::GetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                              QStringLiteral("MainFormPos")) +
               QLatin1Char(' ') +
               RegistryAPI::GetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                              QString::fromLatin1(mainformpos::kMaximizedValue));
    }

    QString tool(const QString& name, const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(name, arguments);
        process.waitForFinished(kWaitMs);
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }
    bool waitUntil(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(kWaitMs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    // Starts the program and waits for its main window, framed and in the state asked for.
    void open(bool maximized) {
        m_program.setProcessEnvironment(m_environment);
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(tree.programFolder() + QStringLiteral("/veltrosa"), {});
        ASSERT_TRUE(m_program.waitForStarted(kWaitMs));
        // The main window: the program's window of the normal kind (not the splash) titled so.
        const QString pid = QString::number(m_program.processId());
        ASSERT_TRUE(waitUntil([&] {
            for (const QString& line :
                 tool(QStringLiteral("wmctrl"), {QStringLiteral("-lp")}).split(QLatin1Char('\n'))) {
                const QStringList fields = line.simplified().split(QLatin1Char(' '));
                if (fields.size() == 5 && fields[2] == pid && fields[4] == QLatin1String("Veltrosa") &&
                    tool(QStringLiteral("xprop"),
                         {QStringLiteral("-id"), fields[0], QStringLiteral("_NET_WM_WINDOW_TYPE")})
                        .contains(QLatin1String("_NET_WM_WINDOW_TYPE_NORMAL"))) {
                    m_window = fields[0];
                    if (isIn(maximized))
                        return true;
                }
            }
            return false;
        })) << "no main window "
            << (maximized ? "maximised" : "in normal state");
    }
    // The window manager's view of the window: its state, the client's place and the frame's corner.
    bool isMaximized() {
        const QString state =
            tool(QStringLiteral("xprop"), {QStringLiteral("-id"), m_window, QStringLiteral("_NET_WM_STATE")});
        return state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT")) &&
               state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ"));
    }
    QRect client() {
        const QString info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), m_window});
        const auto number = [&](const char* label) {
            return QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"))
                .match(info)
                .captured(1)
                .toInt();
        };
        return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                     number("Height"));
    }
    std::optional<QPoint> frameCorner() {
        const QString extents = tool(QStringLiteral("xprop"),
                                     {QStringLiteral("-id"), m_window, QStringLiteral("_NET_FRAME_EXTENTS")});
        // left, right, top, bottom
        const auto match =
            QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extents);
        if (!match.hasMatch())
            return std::nullopt; // not framed (yet)
        return client().topLeft() - QPoint(match.captured(1).toInt(), match.captured(3).toInt());
    }
    // Framed, in the state asked for, and at the size of that state: the whole screen's width, or
    // the size kept (the program may show a passing window of its own in normal state).
    bool isIn(bool maximized) {
        return frameCorner() && isMaximized() == maximized &&
               (maximized ? client().width() == 1024 : client().size() == kNormalSize);
    }
    void waitForState(bool maximized) {
        ASSERT_TRUE(waitUntil([&] { return isIn(maximized); }))
            << (maximized ? "not maximised" : "not in normal state");
    }

    void maximize() {
        tool(QStringLiteral("wmctrl"),
             {QStringLiteral("-i"), QStringLiteral("-r"), m_window, QStringLiteral("-b"),
              QStringLiteral("add,maximized_vert,maximized_horz")});
        waitForState(true);
    }
    void restore() {
        tool(QStringLiteral("wmctrl"),
             {QStringLiteral("-i"), QStringLiteral("-r"), m_window, QStringLiteral("-b"),
              QStringLiteral("remove,maximized_vert,maximized_horz")});
        waitForState(false);
    }
    void moveFrameTo(const QPoint& corner) {
        tool(QStringLiteral("wmctrl"),
             {QStringLiteral("-i"), QStringLiteral("-r"), m_window, QStringLiteral("-e"),
              QStringLiteral("0,%1,%2,-1,-1").arg(corner.x()).arg(corner.y())});
        ASSERT_TRUE(waitUntil([&] { return frameCorner() == corner; })) << "not moved";
    }
    void close() {
        tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), m_window});
        ASSERT_TRUE(m_program.waitForFinished(kWaitMs)) << "the program did not end";
        EXPECT_EQ(m_program.exitCode(), 0);
    }

    QProcessEnvironment m_environment;
    QProcess m_server, m_manager, m_program;
    QString m_window;
};

TEST_F(UnderAWindowManagerTest, TheKeptPlaceMovesOnlyWithTheWindow) {
    keep(QStringLiteral("1500,1200,9000,6000"), true);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(open(true));
        ASSERT_NO_FATAL_FAILURE(close());
        EXPECT_EQ(kept(), QStringLiteral("1500,1200,9000,6000 1"));
    }

    // Restored where it was kept, moved and maximised by the user.
    ASSERT_NO_FATAL_FAILURE(open(true));
    ASSERT_NO_FATAL_FAILURE(restore());
    EXPECT_EQ(frameCorner(), QPoint(100, 80));
    ASSERT_NO_FATAL_FAILURE(moveFrameTo({300, 200}));
    ASSERT_NO_FATAL_FAILURE(maximize());
    ASSERT_NO_FATAL_FAILURE(close());
    EXPECT_EQ(kept(), QStringLiteral("4500,3000,9000,6000 1"));

    // Restored there again and closed in normal state; then opened and closed unmaximised.
    ASSERT_NO_FATAL_FAILURE(open(true));
    ASSERT_NO_FATAL_FAILURE(restore());
    EXPECT_EQ(frameCorner(), QPoint(300, 200));
    ASSERT_NO_FATAL_FAILURE(close());
    EXPECT_EQ(kept(), QStringLiteral("4500,3000,9000,6000 0"));
    ASSERT_NO_FATAL_FAILURE(open(false));
    EXPECT_EQ(frameCorner(), QPoint(300, 200));
    ASSERT_NO_FATAL_FAILURE(close());
    EXPECT_EQ(kept(), QStringLiteral("4500,3000,9000,6000 0"));
}

} // namespace
