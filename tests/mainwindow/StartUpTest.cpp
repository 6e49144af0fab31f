#include "mainwindow/StartUp.h"
#include "core/clsRegister.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "mainwindow/MainFormPosition.h"
#include "mainwindow/TrayIcon.h"
#include "mainwindow/frmSplash.h"
#include "platform/vb/VbDate.h"
#include "support/TempTree.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class StartUpTest : public TempTreeTest {};

TEST_F(StartUpTest, ErrorLogAbove50000BytesIsDeletedAtStart) {
    const QString log = tree.programFolder() + QStringLiteral("/Error.log");
    const std::pair<int, bool> cases[] = {{50000, true}, {50001, false}};
    for (const auto& [size, kept] : cases) {
        tree.writeFile(log, QByteArray(size, 'x'));
        modStartUp::TrimErrorLog();
        EXPECT_EQ(QFile::exists(log), kept) << size;
    }
    // The start record then begins a new file.
    modCommon::WriteLog(modStartUp::StartRecord(QStringLiteral("/data")));
    EXPECT_TRUE(tree.errorLog().startsWith("\r\nVeltrosa - Version: "));
}

TEST_F(StartUpTest, StartRecordGivesVersionTimeAndPath) {
    vb::setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
    const QString record = modStartUp::StartRecord(QStringLiteral("/home/u/work"));
    vb::setClock({});
    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(modGlobals::VersionMajor())
                                .arg(modGlobals::VersionMinor())
                                .arg(modGlobals::VersionRevision(), 2, 10, QLatin1Char('0'));
    EXPECT_EQ(record,
              QStringLiteral("\r\nVeltrosa - Version: ") + version +
                  QStringLiteral("\r\n Time: 3/5/2024 2:07:09 PM\r\n------------------------------------"
                                 "\r\nPath: /home/u/work"));
}

TEST(SplashTest, MakerLogoShowsExactlyForOrlenwoodDealers) {
    const std::pair<const char*, bool> cases[] = {{"Orlenwood Software", true}, {"the orlenwood shop", true},
                                                  {"ORLENWOOD", true},          {"Orlen wood", false},
                                                  {"Acme Search", false},       {"", false}};
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(frmSplash::showsMakerLogo(QString::fromLatin1(name)), shown) << name;
}

TEST(MainFormPosTest, ParsesFourNumbersAndRaisesNegativeCorners) {
    const std::tuple<const char*, bool, QRect> cases[] = {
        {"1200,930,11520,9180", true, QRect(1200, 930, 11520, 9180)},
        {"-60,-60,15480,11220", true, QRect(0, 0, 15480, 11220)},
        {"1.2E+03,930,11520,9180", true, QRect(1200, 930, 11520, 9180)},
        {"", false, {}},
        {"1,2,3", false, {}},
        {"1,2,3,4,5", false, {}},
        {"a,2,3,4", false, {}},
    };
    for (const auto& [text, valid, rect] : cases) {
        QString error;
        const auto parsed = mainformpos::parse(QString::fromLatin1(text), &error);
        ASSERT_EQ(parsed.has_value(), valid) << text;
        if (valid)
            EXPECT_EQ(*parsed, rect) << text;
        else if (*text)
            EXPECT_FALSE(error.isEmpty()) << text;
    }
    EXPECT_EQ(mainformpos::format(QRect(1200, 930, 11520, 9180)), QStringLiteral("1200,930,11520,9180"));
}

TEST(MainFormPosTest, KeepsTheWindowOnTheAvailableScreen) {
    const QRect screen(0, 0, 1280, 1000);
    const std::pair<QRect, QRect> cases[] = {
        {QRect(100, 80, 600, 400), QRect(100, 80, 600, 400)},     // fits: unchanged
        {QRect(3000, 2000, 600, 400), QRect(680, 600, 600, 400)}, // saved on a monitor now gone
        {QRect(0, 0, 1032, 748), QRect(0, 0, 1032, 748)},
        {QRect(50, 50, 2000, 1500), QRect(0, 0, 1280, 1000)}, // larger than the screen
    };
    for (const auto& [window, expected] : cases)
        EXPECT_EQ(mainformpos::clampToScreen(window, screen), expected);
}

TEST(MainFormPosTest, AFirstStartTakesAGoodShareOfTheScreen) {
    const QSize design(760, 610);
    const std::tuple<QRect, QRect> cases[] = {
        {QRect(0, 0, 1600, 1000), QRect(160, 75, 1280, 850)},
        {QRect(0, 30, 1920, 1050), QRect(192, 109, 1536, 892)},
        {QRect(0, 0, 800, 600), QRect(20, 0, 760, 600)}, // small: the design width, the whole height
    };
    for (const auto& [screen, expected] : cases)
        EXPECT_EQ(mainformpos::firstStartGeometry(design, screen), expected);
}

TEST(TrayIconTest, ActivationsBecomeTheProgramsMessageCodes) {
    EXPECT_EQ(TrayIcon::messageFor(QSystemTrayIcon::Trigger), 2);
    EXPECT_EQ(TrayIcon::messageFor(QSystemTrayIcon::DoubleClick), 3);
    EXPECT_EQ(TrayIcon::messageFor(QSystemTrayIcon::Context), 5);
    EXPECT_EQ(TrayIcon::messageFor(QSystemTrayIcon::Unknown), 0);

    TrayIcon icon;
    std::vector<int> raised;
    QObject::connect(&icon, &TrayIcon::OnIcon, [&](int msg) { raised.push_back(msg); });
    icon.CallEvent(QSystemTrayIcon::DoubleClick);
    icon.CallEvent(QSystemTrayIcon::Unknown);
    EXPECT_EQ(raised, std::vector<int>{3});

    icon.setToolTipText(QString(70, QLatin1Char('x')));
    EXPECT_EQ(icon.ToolTipText().size(), 63);
}

} // namespace
