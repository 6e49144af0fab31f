#include "ProjectFixture.h"

#include "platform/storage/FileIO.h"
#include "projects/clsProject.h"
#include "support/FileSizeLimit.h"
#include "support/HeldFolder.h"
#include "support/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A save replaces the five project files as one: whether it fails or dies between two of its renames,
// the next load sees the earlier save whole, and nothing of the cut-off save stays on disk.

namespace {

const QString kID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

// Every file of a save carries the generation, so a load shows at once whether they agree.
void fillGeneration(clsProject& project, int generation) {
    const QString g = QString::number(generation);
    project.setName(QStringLiteral("Gen") + g);
    project.setNotes(g);
    auto keyword = std::make_shared<clsKeyword>();
    keyword->setKeyword(QStringLiteral("kw") + g);
    auto keywords = std::make_shared<KeywordCollection>();
    keywords->Add(keyword, keyword->Keyword());
    project.setKeywords(keywords);
    auto site = std::make_shared<clsURL>();
    site->setURL(QStringLiteral("u") + g + QStringLiteral(".com"));
    auto urls = std::make_shared<URLCollection>();
    urls->Add(site, site->URL());
    project.setURLs(urls);
    auto engines = std::make_shared<EngineCollection>();
    const QString engine = generation % 2 ? QStringLiteral("Yahoo") : QStringLiteral("Google");
    engines->Add(engine, engine);
    project.setEngines(engines);
}

// The generation every loaded file agrees on; -1 (with the reason) when they disagree.
int loadedGeneration(const clsProject& project, std::string* why) {
    const int generation = project.Name().mid(3).toInt();
    const QString g = QString::number(generation);
    const QString engine = generation % 2 ? QStringLiteral("Yahoo") : QStringLiteral("Google");
    const bool whole = project.Name().startsWith(QLatin1String("Gen")) && project.Notes() == g &&
                       project.Keywords()->Count() == 1 &&
                       project.Keywords()->Item(1)->Keyword() == QStringLiteral("kw") + g &&
                       project.URLs()->Count() == 1 &&
                       project.URLs()->Item(1)->URL() == QStringLiteral("u") + g + QStringLiteral(".com") &&
                       project.Engines()->Count() == 1 && project.Engines()->Item(1) == engine;
    if (whole)
        return generation;
    *why = "name " + project.Name().toStdString() + ", notes " + project.Notes().toStdString() +
           ", keyword " +
           (project.Keywords()->Count() ? project.Keywords()->Item(1)->Keyword().toStdString() : "-") +
           ", site " + (project.URLs()->Count() ? project.URLs()->Item(1)->URL().toStdString() : "-") +
           ", engine " + (project.Engines()->Count() ? project.Engines()->Item(1).toStdString() : "-");
    return -1;
}

class ProjectSaveCrash : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        tree.writeFile(tree.programFolder() + QStringLiteral("/Ranking.vdb"), "template");
    }
    void TearDown() override {
        clsProject::setSaveRenameHook({});
        ProjectFixture::TearDown();
    }

    QString folder(const QString& id = kID) const { return work(QStringLiteral("Projects/") + id); }

    // Every entry of the folder, hidden ones included, with its bytes.
    std::map<std::string, std::string> snapshot(const QString& id = kID) const {
        std::map<std::string, std::string> entries;
        const QDir dir(folder(id));
        for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            entries[name.toStdString()] = tree.readFile(dir.filePath(name)).toStdString();
        return entries;
    }

    // The project, saved whole at `generation`.
    std::unique_ptr<clsProject> savedAt(int generation) const {
        auto project = std::make_unique<clsProject>();
        project->setID(kID);
        fillGeneration(*project, generation);
        EXPECT_TRUE(project->SaveSettings());
        return project;
    }

    std::unique_ptr<clsProject> loaded(const QString& id = kID) const {
        auto project = std::make_unique<clsProject>();
        project->setID(id);
        project->GetSettings(false);
        return project;
    }

    // A load in a process of its own, as by another running copy of the program: it starts once a
    // byte is written to `go` (or at once) and writes the generation it read (-1 for a mix) to
    // `answer`.
    struct ChildLoad {
        pid_t pid = -1;
        int answer = -1;
        int go = -1;
    };
    ChildLoad startChildLoad(bool waitForGo) const {
        int answer[2], go[2];
        EXPECT_EQ(::pipe(answer), 0);
        EXPECT_EQ(::pipe(go), 0);
        const pid_t child = fork();
        if (child == 0) {
            ::close(answer[0]);
            ::close(go[1]);
            char byte = 0;
            if (waitForGo && ::read(go[0], &byte, 1) != 1)
                _exit(1);
            // A journal that is not read as bounded would take all memory: this one stops early.
            const rlimit memory{rlim_t(4) << 30, rlim_t(4) << 30};
            setrlimit(RLIMIT_AS, &memory);
            std::string why;
            int generation = -1;
            try {
                generation = loadedGeneration(*loaded(), &why);
            } catch (...) {
                _exit(2); // never back into the test runner
            }
            _exit(::write(answer[1], &generation, sizeof generation) == sizeof generation ? 0 : 1);
        }
        ::close(answer[1]);
        ::close(go[0]);
        return {child, answer[0], go[1]};
    }
    // The child's answer; nullopt when it gave none within `waitMs`. With `end`, the child is gone
    // afterwards.
    static std::optional<int> childAnswer(ChildLoad& load, int waitMs, bool end = true) {
        pollfd ready{load.answer, POLLIN, 0};
        int generation = 0;
        std::optional<int> result;
        if (::poll(&ready, 1, waitMs) == 1 &&
            ::read(load.answer, &generation, sizeof generation) == sizeof generation)
            result = generation;
        if (end) {
            if (!result)
                ::kill(load.pid, SIGKILL);
            waitpid(load.pid, nullptr, 0);
            ::close(load.answer);
            ::close(load.go);
        }
        return result;
    }

    // Each entry of the journal a save writes: name, whether it existed, rights, earlier bytes.
    struct JournalEntry {
        QByteArray name;
        bool existed;
        int rights;
        QByteArray bytes;
    };
    static QByteArray journal(const std::vector<JournalEntry>& entries) {
        QByteArray text = "file group journal 1\n" + QByteArray::number(qsizetype(entries.size())) + "\n";
        for (const JournalEntry& entry : entries)
            text += QByteArray::number(entry.name.size()) + ' ' + (entry.existed ? '1' : '0') + ' ' +
                    QByteArray::number(entry.rights) + ' ' + QByteArray::number(entry.bytes.size()) + '\n' +
                    entry.name + entry.bytes + '\n';
        return text + "end\n";
    }
    QString journalPath(const QString& id = kID) const {
        return folder(id) + QStringLiteral("/.save-journal");
    }
};

TEST_F(ProjectSaveCrash, ASaveFailedOrCutOffAfterAnyRenameLoadsAsTheEarlierSaveWhole) {
    const QString newID = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
    struct Case {
        bool firstSave; // nothing on disk before: no file, no database may stay
        int renamed;
        filegroup::Step step;
    };
    std::vector<Case> cases;
    for (bool firstSave : {false, true})
        for (int renamed = 1; renamed <= 5; ++renamed)
            for (filegroup::Step step : {filegroup::Step::Fail, filegroup::Step::Stop})
                cases.push_back({firstSave, renamed, step});

    clsProject saved;
    saved.setID(kID);
    fillGeneration(saved, 1);
    ASSERT_TRUE(saved.SaveSettings());
    for (const Case& c : cases) {
        const QString id = c.firstSave ? newID : kID;
        const std::string label = std::string(c.firstSave ? "first save" : "later save") + ", " +
                                  (c.step == filegroup::Step::Fail ? "fails" : "stops") + " after rename " +
                                  std::to_string(c.renamed);
        const auto before = snapshot(id);
        clsProject project;
        project.setID(id);
        fillGeneration(project, 2);
        clsProject::setSaveRenameHook(
            [&c](int renamed) { return renamed == c.renamed ? c.step : filegroup::Step::Go; });
        EXPECT_FALSE(project.SaveSettings()) << label;
        clsProject::setSaveRenameHook({});
        if (c.step == filegroup::Step::Fail) { // put back at once
            EXPECT_EQ(snapshot(id), before) << label;
        }

        const auto reloaded = loaded(id);
        EXPECT_EQ(snapshot(id), before) << label; // no ".saving", journal or database copy left
        if (!c.firstSave) {
            std::string why;
            EXPECT_EQ(loadedGeneration(*reloaded, &why), 1) << label << ": " << why;
        }
    }
    EXPECT_TRUE(log().contains(QStringLiteral("no project file was changed"))) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("a save that did not finish was undone")))
        << log().toStdString();
    EXPECT_TRUE(messageBoxes().empty());

    // The project saves whole afterwards.
    clsProject again;
    again.setID(newID);
    fillGeneration(again, 3);
    ASSERT_TRUE(again.SaveSettings());
    std::string why;
    EXPECT_EQ(loadedGeneration(*loaded(newID), &why), 3) << why;
    EXPECT_EQ(tree.readFile(folder(newID) + QStringLiteral("/Ranking.vdb")), QByteArray("template"));
}

TEST_F(ProjectSaveCrash, FilesThatCannotBePutBackAreNamedToTheUserAndPutBackAtTheNextLoad) {
    clsProject project;
    project.setID(kID);
    fillGeneration(project, 1);
    ASSERT_TRUE(project.SaveSettings());
    const auto before = snapshot();
    fillGeneration(project, 2);
    const QString setting = folder() + QStringLiteral("/Setting.dat");
    // After the third rename the new "Setting.dat" is held by a folder: it cannot be put back.
    clsProject::setSaveRenameHook([&](int renamed) {
        if (renamed != 3)
            return filegroup::Step::Go;
        QFile::remove(setting);
        QDir().mkpath(setting);
        return filegroup::Step::Fail;
    });
    EXPECT_FALSE(project.SaveSettings());
    clsProject::setSaveRenameHook({});
    EXPECT_FALSE(log().contains(QStringLiteral("no project file was changed"))) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("not put back, these keep the new content: Setting.dat")))
        << log().toStdString();
    ASSERT_EQ(messageBoxes().size(), 1u);
    EXPECT_TRUE(messageBoxes().front().text.contains(QStringLiteral("Setting.dat")))
        << messageBoxes().front().text.toStdString();
    EXPECT_EQ(messageBoxes().front().title, QStringLiteral("Save Project"));

    // Once the file can be written again, the next load puts the earlier save back whole.
    ASSERT_TRUE(QDir(setting).removeRecursively());
    const auto reloaded = loaded();
    std::string why;
    EXPECT_EQ(loadedGeneration(*reloaded, &why), 1) << why;
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ProjectSaveCrash, KilledWhileSavingTheProjectLoadsAsOneWholeSave) {
    clsProject first;
    first.setID(kID);
    fillGeneration(first, 0);
    ASSERT_TRUE(first.SaveSettings());

    std::srand(11);
    constexpr int kKills = 20;
    for (int kill = 0; kill < kKills; ++kill) {
        // Even kills are aimed between two renames, odd ones land anywhere once a save is under way.
        const bool aimed = kill % 2 == 0;
        const int aimedAt = kill / 2 % 5 + 1;
        int signal[2];
        ASSERT_EQ(pipe(signal), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(signal[0]);
            bool told = false;
            clsProject::setSaveRenameHook([&](int renamed) {
                if (!told && renamed == (aimed ? aimedAt : 1)) {
                    told = ::write(signal[1], "s", 1) == 1;
                    while (aimed)
                        ::pause();
                }
                return filegroup::Step::Go;
            });
            clsProject project;
            project.setID(kID);
            for (int generation = (kill + 1) * 1000;; ++generation) {
                fillGeneration(project, generation);
                project.SaveSettings();
            }
        }
        ::close(signal[1]);
        pollfd started{signal[0], POLLIN, 0};
        char byte = 0;
        const bool saving = ::poll(&started, 1, 30000) == 1 && ::read(signal[0], &byte, 1) == 1;
        if (!aimed && saving)
            usleep(static_cast<useconds_t>(std::rand() % 3000));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ::close(signal[0]);
        ASSERT_TRUE(saving) << "the child never began a save, kill " << kill;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "kill " << kill;

        const auto reloaded = loaded();
        std::string why;
        EXPECT_GE(loadedGeneration(*reloaded, &why), 0) << "kill " << kill << ": " << why;
        std::vector<std::string> left;
        for (const auto& entry : snapshot())
            left.push_back(entry.first);
        EXPECT_EQ(left, (std::vector<std::string>{"Engine.dat", "Keywords.dat", "Ranking.vdb", "Setting.dat",
                                                  "URL.dat", "notes.dat"}))
            << "kill " << kill;
    }
}

// Another running copy of the program loads the project while a save is under way: its load waits
// for the save and reads it whole, and the save is neither undone nor robbed of its staged files.
TEST_F(ProjectSaveCrash, ALoadOfAnotherProcessWaitsForASaveUnderWayAndNeverUndoesIt) {
    const auto saved = savedAt(1);
    clsProject& project = *saved;

    ChildLoad load = startChildLoad(true);
    std::optional<int> answerDuringSave;
    clsProject::setSaveRenameHook([&](int renamed) {
        if (renamed == 2) { // the journal is there, two files are new, three still staged
            EXPECT_EQ(::write(load.go, "g", 1), 1);
            answerDuringSave = childAnswer(load, 300, false);
        }
        return filegroup::Step::Go;
    });
    fillGeneration(project, 2);
    EXPECT_TRUE(project.SaveSettings());
    clsProject::setSaveRenameHook({});
    EXPECT_EQ(answerDuringSave, std::nullopt) << "the load did not wait for the save";
    EXPECT_EQ(childAnswer(load, 20000), 2);
    std::string why;
    EXPECT_EQ(loadedGeneration(*loaded(), &why), 2) << why;

    // Saves one after another beside a load that runs again and again.
    const pid_t looping = fork();
    ASSERT_GE(looping, 0);
    if (looping == 0)
        for (;;) {
            loaded();
            usleep(100);
        }
    int undone = 0, failed = 0;
    for (int generation = 3; generation < 60; ++generation) {
        fillGeneration(project, generation);
        if (!project.SaveSettings()) {
            ++failed;
            continue;
        }
        if (loadedGeneration(*loaded(), &why) != generation)
            ++undone;
    }
    ::kill(looping, SIGKILL);
    waitpid(looping, nullptr, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(undone, 0);
}

// A journal is trusted no further than a save could have written it: one that names another file,
// is no plain file, or claims sizes it cannot hold is dropped with nothing done from it, and a
// project file that is a link is replaced itself: what it points to is never written.
TEST_F(ProjectSaveCrash, AJournalIsTrustedNoFurtherThanTheSaveThatWroteIt) {
    const auto saved = savedAt(1);
    clsProject& project = *saved;
    const QString outside = tree.path(QStringLiteral("outside.txt"));
    const QString setting = folder() + QStringLiteral("/Setting.dat");
    const int allRights =
        int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
            QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    const int ownRights = int(QFile::ReadOwner | QFile::WriteOwner);
    const auto linkSetting = [&] {
        QFile::remove(setting);
        ASSERT_TRUE(QFile::link(outside, setting));
    };
    struct Case {
        const char* name;
        std::function<void(const QByteArray& settingBytes)> make;
    };
    const Case cases[] = {
        {"names the ranking database as not there",
         [&](const QByteArray&) {
             tree.writeFile(journalPath(), journal({{"Ranking.vdb", false, ownRights, ""}}));
         }},
        {"names a project file twice",
         [&](const QByteArray&) {
             tree.writeFile(journalPath(), journal({{"notes.dat", true, ownRights, "x\r\n"},
                                                    {"notes.dat", false, ownRights, ""}}));
         }},
        {"is a FIFO",
         [&](const QByteArray&) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(journalPath()).constData(), 0600), 0);
         }},
        {"is a link to an endless device",
         [&](const QByteArray&) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), journalPath())); }},
        {"is larger than any save writes",
         [&](const QByteArray&) {
             QFile file(journalPath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(journal({{"notes.dat", true, ownRights, "x\r\n"}}));
             ASSERT_TRUE(file.resize(filegroup::kJournalMaxBytes + 1));
         }},
        {"claims sizes near 2^63",
         [&](const QByteArray&) {
             tree.writeFile(journalPath(), "file group journal 1\n1\n9223372036854775800 1 " +
                                               QByteArray::number(ownRights) +
                                               " 9223372036854775800\nnotes.dat\nend\n");
         }},
        {"puts back a project file that is a link",
         [&](const QByteArray& settingBytes) {
             linkSetting();
             tree.writeFile(journalPath(), journal({{"Setting.dat", true, allRights, settingBytes}}));
         }},
        {"changes the rights of a project file that is a link",
         [&](const QByteArray&) {
             linkSetting();
             tree.writeFile(journalPath(), journal({{"Setting.dat", true, allRights, "outside"}}));
         }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(project.SaveSettings()) << c.name;
        const QByteArray settingBytes = tree.readFile(setting);
        tree.writeFile(outside, "outside");
        ASSERT_TRUE(QFile::setPermissions(outside, QFile::ReadOwner | QFile::WriteOwner));
        c.make(settingBytes);

        ChildLoad load = startChildLoad(false);
        const std::optional<int> generation = childAnswer(load, 20000);
        ASSERT_TRUE(generation) << c.name << ": the load did not end";
        EXPECT_EQ(tree.readFile(folder() + QStringLiteral("/Ranking.vdb")), QByteArray("template")) << c.name;
        EXPECT_EQ(tree.readFile(outside), QByteArray("outside")) << c.name;
        EXPECT_EQ(QFileInfo(outside).permissions() &
                      ~QFileDevice::Permissions(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  QFile::ReadOwner | QFile::WriteOwner)
            << c.name;
        EXPECT_FALSE(QFileInfo(setting).isSymLink()) << c.name;
        std::vector<std::string> left;
        for (const auto& entry : snapshot())
            left.push_back(entry.first);
        EXPECT_EQ(left, (std::vector<std::string>{"Engine.dat", "Keywords.dat", "Ranking.vdb", "Setting.dat",
                                                  "URL.dat", "notes.dat"}))
            << c.name;
        if (std::string(c.name).find("rights") == std::string::npos) {
            EXPECT_EQ(*generation, 1) << c.name;
        }
    }
}

// Before the journal, a save refused a project file the user had made read-only; it still does.
TEST_F(ProjectSaveCrash, AProjectFileTheUserMadeReadOnlyIsNotReplaced) {
    const auto saved = savedAt(1);
    clsProject& project = *saved;
    const PermissionBitsHold hold; // also when the test runs as root
    for (const char* name : {"Setting.dat", "notes.dat", "Keywords.dat", "Engine.dat", "URL.dat"}) {
        const QString file = folder() + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const auto before = snapshot();
        fillGeneration(project, 2);
        EXPECT_FALSE(project.SaveSettings()) << name;
        EXPECT_EQ(snapshot(), before) << name;
        EXPECT_TRUE(log().contains(file + QStringLiteral("); no project file was changed"))) << name;
        ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                    QFile::ReadOther));
        fillGeneration(project, 1);
    }
    EXPECT_TRUE(messageBoxes().empty());
}

// What a killed save or roll-back leaves is removed by the next load, whenever it was made: the
// staged files and the temporaries of the project files, the staged files and the journal (only a
// save or a roll-back makes them, under the folder's lock). Every name a user gives a copy of a
// project file is kept, and only plain files go.
TEST_F(ProjectSaveCrash, TheNextLoadRemovesWhatKilledSavesLeftAndNothingElse) {
    savedAt(1);
    const QStringList leftovers{"Setting.dat.saving",
                                "URL.dat.saving",
                                "Engine.dat.saving.Ab3xZ9",
                                ".save-journal.QwErTy",
                                ".Setting.dat.vt-tmp-YkQMop",
                                ".notes.dat.vt-tmp-000000",
                                ".Keywords.dat.saving.vt-tmp-x1Y2z3",
                                "..save-journal.vt-tmp-AAAAAA",
                                ".Ranking.vdb.part.vt-tmp-Abc123"};
    const QStringList kept{"Keywords.dat.backup",
                           "Setting.dat.201231",
                           "URL.dat.copy01",
                           "Setting.dat.before",
                           "Setting.dat.YkQMop",
                           "Keywords.dat.x1Y2z3",
                           "notes.dat.AAAAAA",
                           "Engine.dat.old123",
                           "Setting.dat.bak",
                           "Setting.dat.YkQMop.old",
                           "Setting.dat.Yk-Mop",
                           "Setting.dat.YkQMopp",
                           "Ranking.vdb.YkQMop",
                           "my notes.txt",
                           "setting.dat.YkQMop",
                           "Setting.dat.vt-tmp-YkQMop",
                           ".Setting.dat.vt-tmp-YkQMo",
                           ".Setting.dat.vt-tmp-YkQ-op",
                           ".Setting.dat.vt-tmp-YkQMop.x",
                           ".My.dat.vt-tmp-YkQMop"};
    for (const QString& name : leftovers + kept)
        tree.writeFile(folder() + QLatin1Char('/') + name, "x");
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(folder() + QStringLiteral("/.URL.dat.vt-tmp-Fifo01")).constData(), 0600),
        0);
    ASSERT_TRUE(QFile::link(tree.path(QStringLiteral("nowhere")),
                            folder() + QStringLiteral("/.Engine.dat.vt-tmp-Link01")));
    ChildLoad load = startChildLoad(false);
    EXPECT_EQ(childAnswer(load, 20000), 1);
    QStringList left =
        QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    QStringList expected =
        kept +
        QStringList{"Engine.dat", ".Engine.dat.vt-tmp-Link01", "Keywords.dat", "Ranking.vdb", "Setting.dat",
                    "URL.dat",    ".URL.dat.vt-tmp-Fifo01",    "notes.dat"};
    expected.sort();
    EXPECT_EQ(left.join(QStringLiteral(", ")).toStdString(),
              expected.join(QStringLiteral(", ")).toStdString());

    // Made after this process started: the program's own go all the same, the user's stay.
    tree.writeFile(folder() + QStringLiteral("/Setting.dat.New123"), "x");
    tree.writeFile(folder() + QStringLiteral("/.Setting.dat.vt-tmp-New123"), "x");
    tree.writeFile(folder() + QStringLiteral("/Setting.dat.saving"), "x");
    loaded();
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/Setting.dat.New123")));
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/.Setting.dat.vt-tmp-New123")));
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/Setting.dat.saving")));
}

// A save or a roll-back killed at any of its writes, when the new bytes are whole under their
// temporary name and not yet renamed: the very next load, in a process older than the kill, finds
// the earlier save whole and nothing else in the folder.
TEST_F(ProjectSaveCrash, KilledBeforeAnyRenameOfASaveOrARollBackTheNextLoadLeavesNothingBehind) {
    const auto saved = savedAt(1);
    const auto expectedEntries = std::vector<std::string>{"Engine.dat",  "Keywords.dat", "Ranking.vdb",
                                                          "Setting.dat", "URL.dat",      "notes.dat"};
    struct KillPoint {
        bool inLoad; // the roll-back of a load, else a save that fails after its fifth rename
        int write;   // the n-th atomic write of that process
    };
    std::vector<KillPoint> points;
    // A save: five staged files and the journal, then its roll-back puts five files back.
    for (int write = 1; write <= 11; ++write)
        points.push_back({false, write});
    // A load after a save cut off after its fifth rename puts five files back.
    for (int write = 1; write <= 5; ++write)
        points.push_back({true, write});
    for (const KillPoint& point : points) {
        const std::string label = std::string(point.inLoad ? "load" : "save") + ", killed before write " +
                                  std::to_string(point.write);
        if (point.inLoad) {
            fillGeneration(*saved, 2);
            clsProject::setSaveRenameHook(
                [](int renamed) { return renamed == 5 ? filegroup::Step::Stop : filegroup::Step::Go; });
            EXPECT_FALSE(saved->SaveSettings()) << label;
            clsProject::setSaveRenameHook({});
            ASSERT_TRUE(QFile::exists(journalPath())) << label;
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int writes = 0;
            fileio::setBeforeRenameHook([&writes, &point] {
                if (++writes == point.write)
                    ::raise(SIGKILL);
            });
            if (point.inLoad) {
                loaded();
            } else {
                clsProject::setSaveRenameHook(
                    [](int renamed) { return renamed == 5 ? filegroup::Step::Fail : filegroup::Step::Go; });
                clsProject project;
                project.setID(kID);
                fillGeneration(project, 2);
                project.SaveSettings();
            }
            _exit(3); // never reached the write
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << label;

        const auto reloaded = loaded();
        std::string why;
        EXPECT_EQ(loadedGeneration(*reloaded, &why), 1) << label << ": " << why;
        std::vector<std::string> left;
        for (const auto& entry : snapshot())
            left.push_back(entry.first);
        EXPECT_EQ(left, expectedEntries) << label;
    }
}

// Another running copy holds the folder and does not go on (stopped, stuck on a slow share): each
// load and write gives up once the lock's wait is over, reads or writes nothing, and says in words
// which folder another copy of the program is using. Once it lets go, everything works again.
TEST_F(ProjectSaveCrash, AFolderAnotherCopyHoldsForGoodFailsEachOperationAfterTheWaitWithNothingWritten) {
    const auto saved = savedAt(1);
    ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("/Ranking.vdb"))); // for CreateDBFile
    HeldFolder holder(folder());
    ASSERT_TRUE(holder.held());

    struct Operation {
        const char* name;
        std::function<bool(clsProject&)> call;
    };
    const Operation operations[] = {
        {"GetSettings", [](clsProject& project) { return project.GetSettings(true); }},
        {"SaveSettings", [](clsProject& project) { return project.SaveSettings(); }},
        {"SaveKeywords", [](clsProject& project) { return project.SaveKeywords(); }},
        {"SetNextLookupDate",
         [](clsProject& project) { return project.SetNextLookupDate(vb::DateSerial(2024, 6, 15)); }},
        {"CreateDBFile", [](clsProject& project) { return project.CreateDBFile(); }},
    };
    const auto before = snapshot();
    for (const Operation& operation : operations) {
        tree.fakeUi.calls.clear();
        clsProject project;
        project.setID(kID);
        fillGeneration(project, 2);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(operation.call(project)) << operation.name;
        const auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_GE(waited, filegroup::kFolderLockWait - std::chrono::milliseconds(50)) << operation.name;
        EXPECT_LT(waited, filegroup::kFolderLockWait + std::chrono::seconds(3)) << operation.name;
        EXPECT_EQ(snapshot(), before) << operation.name;
        const QString message = project.FailureMessage();
        EXPECT_TRUE(message.contains(QLatin1Char('\'') + folder() + QLatin1Char('\'')) &&
                    message.contains(QStringLiteral("in use by another running copy of")))
            << operation.name << ": " << message.toStdString();
        if (std::string(operation.name) == "GetSettings") {
            std::string why;
            EXPECT_EQ(loadedGeneration(project, &why), 2) << "the load read something: " << why;
            ASSERT_EQ(messageBoxes().size(), 1u);
            EXPECT_EQ(messageBoxes().front().text, message);
            EXPECT_EQ(messageBoxes().front().title, QStringLiteral("Open Project"));
        } else {
            EXPECT_TRUE(messageBoxes().empty()) << operation.name;
        }
    }
    EXPECT_TRUE(log().contains(QStringLiteral("is in use by another running copy of the program")))
        << log().toStdString();

    holder.release();
    for (const Operation& operation : operations) {
        clsProject project;
        project.setID(kID);
        fillGeneration(project, 3);
        EXPECT_TRUE(operation.call(project)) << operation.name;
        EXPECT_TRUE(project.FailureMessage().isEmpty()) << operation.name;
    }
}

// Something the user put where a save keeps its own files (the journal, a staged file) makes the
// save fail with nothing changed, and the message names it.
TEST_F(ProjectSaveCrash, AnEntryWhereASaveKeepsItsOwnFilesIsNamedToTheUser) {
    const auto saved = savedAt(1);
    clsProject& project = *saved;
    struct Write {
        const char* name;
        std::function<bool(clsProject&)> call;
        QStringList blockers;
    };
    const Write writes[] = {
        {"SaveSettings",
         [](clsProject& p) { return p.SaveSettings(); },
         {".save-journal", "Setting.dat.saving", "URL.dat.saving"}},
        {"SaveKeywords",
         [](clsProject& p) { return p.SaveKeywords(); },
         {".save-journal", "Keywords.dat.saving"}},
        {"SetNextLookupDate",
         [](clsProject& p) { return p.SetNextLookupDate(vb::DateSerial(2024, 6, 15)); },
         {".save-journal", "Setting.dat.saving"}},
    };
    for (const Write& write : writes)
        for (const QString& blocker : write.blockers) {
            const std::string label = std::string(write.name) + ", " + blocker.toStdString();
            const QString path = folder() + QLatin1Char('/') + blocker;
            ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside"))) << label;
            const auto before = snapshot();
            fillGeneration(project, 2);
            EXPECT_FALSE(write.call(project)) << label;
            EXPECT_EQ(snapshot(), before) << label;
            EXPECT_TRUE(project.FailureMessage().contains(QLatin1Char('\'') + path +
                                                          QStringLiteral("' is in the way")))
                << label << ": " << project.FailureMessage().toStdString();
            ASSERT_TRUE(QDir(path).removeRecursively());
            fillGeneration(project, 1);
            EXPECT_TRUE(write.call(project)) << label;
            EXPECT_TRUE(project.FailureMessage().isEmpty()) << label;
        }
}

// A roll-back that cannot write (a read-only folder, a full disk) leaves the folder a mix of two
// saves: the load reads the earlier one whole from the journal and names the files to the user;
// the next load that can write puts them back.
TEST_F(ProjectSaveCrash, ALoadThatCannotPutTheEarlierSaveBackReadsItFromTheJournal) {
    const auto saved = savedAt(1);
    clsProject& project = *saved;
    const auto earlier = snapshot();
    for (bool readOnly : {true, false}) {
        const std::string label = readOnly ? "read-only folder" : "full disk";
        fillGeneration(project, 2);
        clsProject::setSaveRenameHook(
            [](int renamed) { return renamed == 3 ? filegroup::Step::Stop : filegroup::Step::Go; });
        EXPECT_FALSE(project.SaveSettings());
        clsProject::setSaveRenameHook({});
        const auto mixed = snapshot();
        tree.fakeUi.calls.clear();
        {
            std::optional<ReadOnlyFolder> guard;
            std::optional<FileSizeLimit> limit;
            if (readOnly) {
                guard.emplace(folder());
                if (!guard->holds())
                    GTEST_SKIP() << "this system lets the test write into a read-only folder";
            } else {
                limit.emplace(8); // less than "Setting.dat" and "Keywords.dat" need
                ASSERT_TRUE(limit->active());
            }
            clsProject reloaded;
            reloaded.setID(kID);
            reloaded.GetSettings(true);
            std::string why;
            EXPECT_EQ(loadedGeneration(reloaded, &why), 1) << label << ": " << why;
        }
        if (readOnly) {
            EXPECT_EQ(snapshot(), mixed) << label;
        }
        ASSERT_EQ(messageBoxes().size(), 1u) << label;
        EXPECT_TRUE(messageBoxes().front().text.contains(QStringLiteral("Setting.dat")))
            << label << ": " << messageBoxes().front().text.toStdString();
        EXPECT_TRUE(messageBoxes().front().text.contains(QStringLiteral("Keywords.dat")))
            << label << ": " << messageBoxes().front().text.toStdString();
        EXPECT_EQ(messageBoxes().front().title, QStringLiteral("Open Project"));

        std::string why;
        EXPECT_EQ(loadedGeneration(*loaded(), &why), 1) << label << ": " << why;
        EXPECT_EQ(snapshot(), earlier) << label;
    }
}

// The keywords and the next lookup date are written alone as a save writes its files: after a save
// that did not finish is undone, while another copy of the program holds the folder, never through
// a link and never over a file the user made read-only.
TEST_F(ProjectSaveCrash, AFileWrittenAloneJoinsTheSaveLockAndNeverWritesThroughALink) {
    const PermissionBitsHold hold; // also when the test runs as root
    const QString outside = tree.path(QStringLiteral("outside.dat"));
    struct Write {
        const char* file;
        std::function<bool(clsProject&)> call;
        QByteArray wrote;
    };
    const Write writes[] = {
        {"Keywords.dat", [](clsProject& project) { return project.SaveKeywords(); }, "kw9#|#"},
        {"Setting.dat",
         [](clsProject& project) { return project.SetNextLookupDate(vb::DateSerial(2024, 6, 15)); },
         "NextLookup=" + clsProject::FormatINIDate(vb::DateSerial(2024, 6, 22)).toUtf8()},
    };
    pid_t holder = -1;
    int holderAnswer = -1;
    struct Situation {
        const char* name;
        bool written;
        std::function<void(clsProject& project, const QString& file)> make;
    };
    const Situation situations[] = {
        {"a link to a file outside the folder", true,
         [&](clsProject&, const QString& file) {
             tree.writeFile(outside, tree.readFile(file));
             ASSERT_TRUE(QFile::remove(file));
             ASSERT_TRUE(QFile::link(outside, file));
         }},
        {"made read-only", false,
         [&](clsProject&, const QString& file) {
             ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
         }},
        {"left by a save that did not finish", true,
         [&](clsProject& project, const QString&) {
             fillGeneration(project, 5);
             clsProject::setSaveRenameHook(
                 [](int renamed) { return renamed == 4 ? filegroup::Step::Stop : filegroup::Step::Go; });
             EXPECT_FALSE(project.SaveSettings());
             clsProject::setSaveRenameHook({});
             ASSERT_TRUE(QFile::exists(journalPath()));
         }},
        {"held by another process", true,
         [&](clsProject&, const QString& file) {
             int answer[2];
             ASSERT_EQ(::pipe(answer), 0);
             holder = fork();
             ASSERT_GE(holder, 0);
             if (holder == 0) {
                 const filegroup::FolderLock lock(folder());
                 const QByteArray before = tree.readFile(file);
                 char held = 'h';
                 if (::write(answer[1], &held, 1) != 1)
                     _exit(1);
                 usleep(300000);
                 // Still as it was: the write waits for the lock.
                 const char unchanged = tree.readFile(file) == before ? 'u' : 'c';
                 _exit(::write(answer[1], &unchanged, 1) == 1 ? 0 : 1);
             }
             ::close(answer[1]);
             holderAnswer = answer[0];
             char held = 0;
             ASSERT_EQ(::read(holderAnswer, &held, 1), 1);
         }},
    };
    for (const Write& write : writes) {
        for (const Situation& situation : situations) {
            const std::string label = std::string(write.file) + ", " + situation.name;
            QDir(folder()).removeRecursively();
            const auto saved = savedAt(1);
            clsProject& project = *saved;
            const QString file = folder() + QLatin1Char('/') + QLatin1String(write.file);
            situation.make(project, file);
            fillGeneration(project, 9);
            const QByteArray outsideBefore = tree.readFile(outside);
            const auto before = snapshot();

            EXPECT_EQ(write.call(project), situation.written) << label;
            if (holder > 0) {
                char unchanged = 0;
                EXPECT_EQ(::read(holderAnswer, &unchanged, 1), 1) << label;
                EXPECT_EQ(unchanged, 'u') << label << ": the write did not wait for the lock";
                waitpid(holder, nullptr, 0);
                ::close(holderAnswer);
                holder = -1;
            }
            EXPECT_EQ(tree.readFile(outside), outsideBefore) << label;
            if (!situation.written) {
                EXPECT_EQ(snapshot(), before) << label;
                continue;
            }
            // A later load finds nothing to undo: the write stays, the rest is the last whole save.
            loaded();
            EXPECT_FALSE(QFileInfo(file).isSymLink()) << label;
            EXPECT_FALSE(QFile::exists(journalPath())) << label;
            EXPECT_TRUE(tree.readFile(file).contains(write.wrote)) << label;
            EXPECT_TRUE(tree.readFile(folder() + QStringLiteral("/Setting.dat")).contains("Name=Gen1"))
                << label;
        }
    }
}

} // namespace
