#include "MainLookupFixture.h"
#include "mainwindow/frmPreference.h"
#include "platform/storage/IniFile.h"
#include "platform/vb/VbDate.h"
#include "projectdialogs/ProjectWindows.h"
#include "projectdialogs/frmProject.h"
#include "support/FifoRescue.h"
#include "support/HeldFolder.h"
#include "support/ShownDialogs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <functional>
#include <optional>
#include <ostream>
#include <sys/stat.h>

namespace {

// Another running copy holds the folder of a due project and does not go on. The tick runs on the
// window's thread, so it leaves that project at once, not after a wait, whether or not the project
// is on show; it starts nothing for it, asks nothing, and says so in Error.log once for each spell
// of the hold, not at every tick. Once the folder is free, a later tick runs the project.
TEST_F(MainLookupTest, ADueProjectWhoseFolderAnotherCopyHoldsIsLeftAtOnceForTheNextTick) {
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    addProjectWithDatabase(QStringLiteral("Tents"), kTentsID);
    makeDue(kTentsID, vb::DateSerial(2025, 3, 10));
    openShoes(false);
    tree.fakeUi.clear();
    clsProject tents;
    tents.setID(kTentsID);
    const QString tickLine = QStringLiteral(
        "tmrScheduler_Timer: the project Tents could not be read; it is looked at again at the next tick");
    const QString inUseLine = QLatin1Char('\'') + tents.GetPath() +
                              QStringLiteral("' is in use by another running copy of the program");
    const auto heldSpell = [&](int spell) {
        HeldFolder holder(tents.GetPath());
        ASSERT_TRUE(holder.held());
        for (int tick = 1; tick <= 3; ++tick) {
            const auto started = std::chrono::steady_clock::now();
            frmMainTestAccess::schedulerTick(*window);
            // Bounded by half the wait, which leaves a loaded machine room: a waiting tick takes all of it.
            EXPECT_LT(std::chrono::steady_clock::now() - started, filegroup::kFolderLockWait / 2) << tick;
            EXPECT_FALSE(window->isAutoLookingUp()) << tick;
        }
        EXPECT_EQ(log().count(tickLine), spell) << log().toStdString();
        EXPECT_EQ(log().count(inUseLine), spell) << log().toStdString();
        EXPECT_TRUE(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).empty())
            << messages().join('|').toStdString();
    };
    const auto runsAtTheNextTick = [&] {
        frmMainTestAccess::schedulerTick(*window);
        EXPECT_TRUE(window->isAutoLookingUp());
        ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
        EXPECT_EQ(storedToday(kTentsID).size(), 4);
    };

    heldSpell(1);
    EXPECT_EQ(server.requestCount(), 0);

    // Free again and opened by the user, then held again before any tick saw it free: a spell of
    // its own. Free once more, Tents runs as the project on show.
    auto* projects = control<QComboBox>(QStringLiteral("cboProjects"));
    projects->setCurrentIndex(projects->findText(QStringLiteral("Tents")));
    emit projects->activated(projects->currentIndex());
    ASSERT_EQ(window->currentProject()->Name(), QStringLiteral("Tents"));
    heldSpell(2);
    EXPECT_EQ(server.requestCount(), 0);
    runsAtTheNextTick();

    // Due again a week on, on show, and held again: a spell of its own.
    now = QDateTime(QDate(2025, 3, 17), QTime(10, 0));
    const int requests = server.requestCount();
    heldSpell(3);
    EXPECT_EQ(server.requestCount(), requests);
    runsAtTheNextTick();
}

// Another running copy is running a project's scheduled lookup; it stores the next date only when
// the run completes. This copy starts no run of the project meanwhile, nor once the other's run has
// completed, whether or not the project is on show; the date after that runs here.
TEST_F(MainLookupTest, AScheduledLookupAnotherCopyIsRunningIsNotStartedHereToo) {
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    addProjectWithDatabase(QStringLiteral("Tents"), kTentsID);
    makeDue(kTentsID, vb::DateSerial(2025, 3, 10));
    openShoes(false);
    const auto otherCopyRuns = [&] {
        clsProject other;
        other.setID(kTentsID);
        ASSERT_TRUE(other.GetSettings());
        {
            const auto claim = other.ClaimScheduledLookup();
            ASSERT_TRUE(claim && claim->state() == filegroup::FolderLock::State::Held);
            for (int tick = 1; tick <= 3; ++tick) {
                frmMainTestAccess::schedulerTick(*window);
                EXPECT_FALSE(window->isAutoLookingUp()) << tick;
            }
            ASSERT_TRUE(other.SetNextLookupDate(vb::Today()));
        }
        frmMainTestAccess::schedulerTick(*window);
        EXPECT_FALSE(window->isAutoLookingUp());
        EXPECT_EQ(server.requestCount(), 0);
    };

    otherCopyRuns();
    auto* projects = control<QComboBox>(QStringLiteral("cboProjects"));
    projects->setCurrentIndex(projects->findText(QStringLiteral("Tents")));
    emit projects->activated(projects->currentIndex());
    ASSERT_EQ(window->currentProject()->Name(), QStringLiteral("Tents"));
    now = QDateTime(QDate(2025, 3, 17), QTime(10, 0));
    otherCopyRuns();
    EXPECT_EQ(window->statusText(4), QStringLiteral("Next LookUp: 03/24/2025"));

    now = QDateTime(QDate(2025, 3, 24), QTime(10, 0));
    frmMainTestAccess::schedulerTick(*window);
    EXPECT_TRUE(window->isAutoLookingUp());
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    EXPECT_EQ(storedToday(kTentsID).size(), 4);
    // Let go once the run's next date is stored.
    clsProject other;
    other.setID(kTentsID);
    const auto claim = other.ClaimScheduledLookup();
    EXPECT_TRUE(claim && claim->state() == filegroup::FolderLock::State::Held);
}

// An entry of the name of a project's claim file that is no file (a FIFO, a link, a folder): the
// tick neither waits on it nor runs the project unclaimed, where another running copy could run it
// too. The project waits, the entry is left as it is, and Error.log says why and what to do once
// while it stands. Once it is removed, the next tick runs the project.
TEST_F(MainLookupTest, AnEntryInTheWayOfTheClaimFileKeepsTheProjectWaitingAndIsLoggedOnce) {
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    addProjectWithDatabase(QStringLiteral("Tents"), kTentsID);
    makeDue(kTentsID, vb::DateSerial(2025, 3, 10));
    openShoes(false);
    clsProject tents;
    tents.setID(kTentsID);
    const QString path = tents.GetPath() + QStringLiteral("/.scheduled-lookup");
    const QByteArray entry = QFile::encodeName(path);
    const QString line = QStringLiteral("tmrScheduler_Timer: the project Tents is not looked up: '") + path +
                         QStringLiteral("' is in the way of the file that keeps two running copies of the "
                                        "program from looking it up at once; remove it, and the project is "
                                        "looked up at a later tick");
    const QString elsewhere = tree.path(QStringLiteral("elsewhere.txt"));
    tree.writeFile(elsewhere, "kept");
    const struct {
        const char* kind;
        std::function<bool()> make;
    } entries[] = {
        {"FIFO", [&] { return ::mkfifo(entry.constData(), 0644) == 0; }},
        {"link", [&] { return QFile::link(elsewhere, path); }},
        {"folder", [&] { return QDir().mkdir(path); }},
    };
    int spell = 0;
    int requests = 0;
    for (const auto& kind : entries) {
        QFile::remove(path);
        ASSERT_TRUE(kind.make()) << kind.kind;
        ++spell;
        {
            std::optional<FifoRescue> rescue;
            if (spell == 1)
                rescue.emplace(path);
            for (int tick = 1; tick <= 3; ++tick) {
                frmMainTestAccess::schedulerTick(*window);
                EXPECT_FALSE(window->isAutoLookingUp()) << kind.kind << ' ' << tick;
            }
            EXPECT_FALSE(rescue && rescue->rescued()) << "the tick waited on the FIFO";
        }
        ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); })) << kind.kind;
        EXPECT_EQ(server.requestCount(), requests) << kind.kind;
        EXPECT_EQ(log().count(line), spell) << kind.kind << '\n' << log().toStdString();
        struct stat info {};
        ASSERT_EQ(::lstat(entry.constData(), &info), 0) << kind.kind;
        EXPECT_FALSE(S_ISREG(info.st_mode)) << kind.kind;
        EXPECT_EQ(tree.readFile(elsewhere), QByteArray("kept")) << kind.kind;

        ASSERT_TRUE(QFile::remove(path) || QDir().rmdir(path)) << kind.kind;
        frmMainTestAccess::schedulerTick(*window);
        EXPECT_TRUE(window->isAutoLookingUp()) << kind.kind;
        ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); })) << kind.kind;
        requests += 4;
        EXPECT_EQ(server.requestCount(), requests) << kind.kind;
        // Due again a week on.
        now = now.addDays(7);
    }
}

void makeSettingsUnwritable(const QString& id, bool unwritable) {
    clsProject project;
    project.setID(id);
    QFile::Permissions rights = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    if (!unwritable)
        rights |= QFile::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(project.GetPath() + QStringLiteral("/Setting.dat"), rights));
}

// Tents is due, and its next date cannot be stored: its "Setting.dat" is read-only.
class UnstorableDateTest : public MainLookupTest {
protected:
    void SetUp() override {
        MainLookupTest::SetUp();
        addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
        addProjectWithDatabase(QStringLiteral("Tents"), kTentsID);
        makeDue(kTentsID, vb::DateSerial(2025, 3, 10));
        makeSettingsUnwritable(kTentsID, true);
        openShoes(false);
        tents.setID(kTentsID);
        setting = tents.GetPath() + QStringLiteral("/Setting.dat");
    }
    // Tents claimed the way another running copy would.
    static bool anotherCopyClaims() {
        clsProject other;
        other.setID(kTentsID);
        const auto claim = other.ClaimScheduledLookup();
        return claim && claim->state() == filegroup::FolderLock::State::Held;
    }

    // A tick runs Tents here, to the end of the run.
    void tickRunsTents() {
        frmMainTestAccess::schedulerTick(*window);
        ASSERT_TRUE(window->isAutoLookingUp());
        ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    }
    void showTents() {
        auto* projects = control<QComboBox>(QStringLiteral("cboProjects"));
        projects->setCurrentIndex(projects->findText(QStringLiteral("Tents")));
        emit projects->activated(projects->currentIndex());
        ASSERT_EQ(window->currentProject()->Name(), QStringLiteral("Tents"));
    }
    QString storedNextLookup() const {
        return IniFile::read(setting, QStringLiteral("Setting"), QStringLiteral("NextLookUp"));
    }

    clsProject tents;
    QString setting;
};

// A run whose next date could not be stored keeps its claim: another running copy, which reads the
// earlier date from the file, would run the project again. Later ticks try once to store the date
// (never waiting for a held folder); once it is stored, the claim goes. Meanwhile this copy runs the
// project on its next date with the claim it keeps.
TEST_F(UnstorableDateTest, AClaimIsKeptUntilALaterTickStoresTheRunsNextDate) {
    const QString lastLookup =
        IniFile::read(setting, QStringLiteral("Setting"), QStringLiteral("LastLookUp"));
    const auto runs = [&] {
        frmMainTestAccess::schedulerTick(*window);
        EXPECT_TRUE(window->isAutoLookingUp());
        ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    };

    runs();
    EXPECT_EQ(server.requestCount(), 4);
    EXPECT_FALSE(anotherCopyClaims());
    const QString failures = QStringLiteral("clsProject_SetNextLookupDate: ");
    const int failed = log().count(failures);
    EXPECT_GE(failed, 1);
    for (int tick = 1; tick <= 2; ++tick) {
        frmMainTestAccess::schedulerTick(*window);
        EXPECT_FALSE(window->isAutoLookingUp());
        EXPECT_FALSE(anotherCopyClaims()) << tick;
    }
    // Tries again add nothing to the log.
    EXPECT_EQ(log().count(failures), failed);

    // Its next date comes before the date is stored: this copy runs it, claimed all along.
    now = QDateTime(QDate(2025, 3, 17), QTime(10, 0));
    runs();
    EXPECT_EQ(server.requestCount(), 8);
    EXPECT_FALSE(anotherCopyClaims());

    // Writable again, but another running copy holds the folder: the tick does not wait for it.
    makeSettingsUnwritable(kTentsID, false);
    {
        HeldFolder holder(tents.GetPath());
        ASSERT_TRUE(holder.held());
        const auto started = std::chrono::steady_clock::now();
        frmMainTestAccess::schedulerTick(*window);
        EXPECT_LT(std::chrono::steady_clock::now() - started, filegroup::kFolderLockWait / 2);
        EXPECT_FALSE(anotherCopyClaims());
    }
    frmMainTestAccess::schedulerTick(*window);
    EXPECT_FALSE(window->isAutoLookingUp());
    EXPECT_TRUE(anotherCopyClaims());
    EXPECT_EQ(IniFile::read(setting, QStringLiteral("Setting"), QStringLiteral("NextLookUp")),
              clsProject::FormatINIDate(vb::DateSerial(2025, 3, 24)));
    EXPECT_EQ(IniFile::read(setting, QStringLiteral("Setting"), QStringLiteral("LastLookUp")), lastLookup);
    EXPECT_EQ(log().count(QStringLiteral("tmrScheduler_Timer: the schedule of the project 'Tents' is saved "
                                         "now; its next look up is on 03/24/2025")),
              1);

    // Stored, the date holds: no run again that day, nor the next.
    for (const QDateTime& at :
         {QDateTime(QDate(2025, 3, 17), QTime(12, 0)), QDateTime(QDate(2025, 3, 18), QTime(10, 0))}) {
        now = at;
        frmMainTestAccess::schedulerTick(*window);
        EXPECT_FALSE(window->isAutoLookingUp());
    }
    EXPECT_EQ(server.requestCount(), 8);
}

// A run that cannot start (its database is damaged by then) hands the kept claim back: the date of
// the run before is still stored at a later tick, and no other copy runs that run meanwhile.
TEST_F(UnstorableDateTest, AKeptClaimStaysKeptWhenTheNextRunCannotStart) {
    frmMainTestAccess::schedulerTick(*window);
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    EXPECT_EQ(server.requestCount(), 4);

    tree.writeFile(tents.GetPath() + QStringLiteral("/Ranking.vdb"), "not a database");
    now = QDateTime(QDate(2025, 3, 17), QTime(10, 0));
    const QString notStarted =
        QStringLiteral("Scheduler_Error: the ranking database of Tents cannot be opened");
    // The first tick ends the walk past Tents; the next reaches it again.
    for (int tick = 0; tick < 2; ++tick)
        frmMainTestAccess::schedulerTick(*window);
    EXPECT_FALSE(window->isAutoLookingUp());
    EXPECT_EQ(log().count(notStarted), 1) << log().toStdString();
    EXPECT_EQ(server.requestCount(), 4);
    EXPECT_FALSE(anotherCopyClaims());

    makeSettingsUnwritable(kTentsID, false);
    frmMainTestAccess::schedulerTick(*window);
    EXPECT_EQ(IniFile::read(setting, QStringLiteral("Setting"), QStringLiteral("NextLookUp")),
              clsProject::FormatINIDate(vb::DateSerial(2025, 3, 17)));
    EXPECT_TRUE(anotherCopyClaims());
    EXPECT_EQ(server.requestCount(), 4);
}

// With the scheduler switched off in the preferences, a claim kept since a run whose next date
// could not be stored still goes once the date can be stored: every other running copy would find
// the project due and fail to claim it for as long as this copy stays open. Until then it stays.
TEST_F(UnstorableDateTest, AKeptClaimGoesOnceItsDateIsStoredWithTheSchedulerOff) {
    preferenceDialog() = [](QWidget* parent) { showPreferenceDialog(parent); };
    const auto switchScheduler = [&](bool on) {
        ShownDialogs preferences([on](QDialog& dialog) {
            // The settings of the fixture's preferences were never read from a store.
            dialog.findChild<QLineEdit*>(QStringLiteral("txtTimeOut"))->setText(QStringLiteral("30"));
            dialog.findChild<QCheckBox*>(QStringLiteral("chkSchedulerEnable"))->setChecked(on);
            dialog.findChild<QAbstractButton*>(QStringLiteral("cmdOK"))->click();
            if (dialog.isVisible())
                dialog.reject(); // refused: the messages say why
        });
        action(QStringLiteral("mnuFileItem9"))->trigger();
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        EXPECT_EQ(control<QTimer>(QStringLiteral("tmrScheduler"))->isActive(), on);
    };
    switchScheduler(true);
    tickRunsTents();
    EXPECT_FALSE(anotherCopyClaims());
    switchScheduler(false);
    ASSERT_EQ(window->statusText(4), QStringLiteral("Scheduler off"));

    for (int tick = 1; tick <= 2; ++tick) {
        EXPECT_TRUE(frmMainTestAccess::keptDatesTick(*window)) << tick;
        EXPECT_FALSE(anotherCopyClaims()) << tick;
    }
    EXPECT_EQ(storedNextLookup(), clsProject::FormatINIDate(vb::DateSerial(2025, 3, 10)));

    makeSettingsUnwritable(kTentsID, false);
    EXPECT_TRUE(frmMainTestAccess::keptDatesTick(*window));
    EXPECT_EQ(storedNextLookup(), clsProject::FormatINIDate(vb::DateSerial(2025, 3, 17)));
    EXPECT_TRUE(anotherCopyClaims());
    EXPECT_EQ(log().count(QStringLiteral("tmrScheduler_Timer: the schedule of the project 'Tents' is saved "
                                         "now; its next look up is on 03/17/2025")),
              1)
        << log().toStdString();
    // Nothing is kept any more: the timer is off with the scheduler.
    EXPECT_FALSE(frmMainTestAccess::keptDatesTick(*window));
    EXPECT_FALSE(control<QTimer>(QStringLiteral("tmrScheduler"))->isActive());
    EXPECT_EQ(server.requestCount(), 4);
}

// An earlier next date the user saves while a claim is kept for a date not stored yet: in another
// running copy, or in this one with the project editor's OK. The date saved stands: the kept date
// is never written over it and goes with its claim, and the project runs on the user's date.
enum class UserSave { InAnotherCopy, WithTheEditorHere };
enum class Settled { AtTheSave, ByTheKeptDatesTimer, ByTheTick };
struct UserDateCase {
    const char* name;
    bool tentsOnShow;
    UserSave save;
    Settled settled;
};

void PrintTo(const UserDateCase& c, std::ostream* out) {
    *out << c.name;
}

class UserDateTest : public UnstorableDateTest, public ::testing::WithParamInterface<UserDateCase> {};

TEST_P(UserDateTest, AnEarlierDateTheUserSavesWhileAClaimIsKeptStands) {
    const UserDateCase& c = GetParam();
    if (c.tentsOnShow)
        showTents();
    tickRunsTents();
    EXPECT_FALSE(anotherCopyClaims());
    makeSettingsUnwritable(kTentsID, false);
    const vb::Date userDate = vb::DateSerial(2025, 3, 12); // the run kept 03/17
    const QString nextShown = QStringLiteral("Next LookUp: 03/12/2025");
    if (c.save == UserSave::InAnotherCopy) {
        clsProject other;
        other.setID(kTentsID);
        ASSERT_TRUE(other.GetSettings());
        other.setNextLookup(userDate);
        ASSERT_TRUE(other.SaveSettings());
    } else {
        installProjectWindows();
        {
            ShownDialogs editor([&](QDialog& dialog) {
                if (!qobject_cast<frmProject*>(&dialog))
                    return;
                // Its OK sets the next date to the start date.
                dialog.findChild<QDateEdit*>(QStringLiteral("dtStartDate"))->setDate(vb::toQDate(userDate));
                dialog.findChild<QComboBox*>(QStringLiteral("cboLinks"))->setEditText(QStringLiteral("10"));
                dialog.findChild<QAbstractButton*>(QStringLiteral("cmdOK"))->click();
                if (dialog.isVisible())
                    dialog.reject(); // refused: the messages say why
            });
            action(QStringLiteral("mnuFileItem2"))->trigger();
        }
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        EXPECT_EQ(window->statusText(4), nextShown);
    }
    ASSERT_EQ(storedNextLookup(), clsProject::FormatINIDate(userDate));
    switch (c.settled) {
    case Settled::AtTheSave:
        break;
    case Settled::ByTheKeptDatesTimer:
        EXPECT_TRUE(frmMainTestAccess::keptDatesTick(*window));
        break;
    case Settled::ByTheTick:
        frmMainTestAccess::schedulerTick(*window);
        EXPECT_FALSE(window->isAutoLookingUp());
        break;
    }
    const QString standsLine = QStringLiteral("tmrScheduler_Timer: the schedule of the project 'Tents' saved "
                                              "meanwhile stands; its next look up is on 03/12/2025");
    EXPECT_EQ(storedNextLookup(), clsProject::FormatINIDate(userDate));
    EXPECT_TRUE(anotherCopyClaims());
    EXPECT_EQ(log().count(standsLine), 1) << log().toStdString();
    if (c.tentsOnShow)
        EXPECT_EQ(window->statusText(4), nextShown);

    // Later tries find nothing kept; no run before the user's date.
    for (const QDateTime& at :
         {QDateTime(QDate(2025, 3, 10), QTime(12, 0)), QDateTime(QDate(2025, 3, 11), QTime(10, 0))}) {
        now = at;
        EXPECT_FALSE(frmMainTestAccess::keptDatesTick(*window));
        frmMainTestAccess::schedulerTick(*window);
        EXPECT_FALSE(window->isAutoLookingUp());
    }
    EXPECT_EQ(storedNextLookup(), clsProject::FormatINIDate(userDate));
    EXPECT_EQ(log().count(standsLine), 1);
    EXPECT_EQ(log().count(QStringLiteral("is saved now")), 0);
    EXPECT_EQ(server.requestCount(), 4);

    now = QDateTime(QDate(2025, 3, 12), QTime(10, 0));
    tickRunsTents();
    EXPECT_EQ(server.requestCount(), 8);
    EXPECT_EQ(storedNextLookup(), clsProject::FormatINIDate(vb::DateSerial(2025, 3, 19)));
    EXPECT_TRUE(anotherCopyClaims());
}

const UserDateCase kUserDateCases[] = {
    {"AnotherCopy_ByTheTick", false, UserSave::InAnotherCopy, Settled::ByTheTick},
    {"AnotherCopy_OnShow_ByTheKeptDatesTimer", true, UserSave::InAnotherCopy, Settled::ByTheKeptDatesTimer},
    {"AnotherCopy_OnShow_ByTheTick", true, UserSave::InAnotherCopy, Settled::ByTheTick},
    {"TheEditorHere", true, UserSave::WithTheEditorHere, Settled::AtTheSave},
};
INSTANTIATE_TEST_SUITE_P(Saves, UserDateTest, ::testing::ValuesIn(kUserDateCases),
                         [](const ::testing::TestParamInfo<UserDateCase>& info) { return info.param.name; });

} // namespace
