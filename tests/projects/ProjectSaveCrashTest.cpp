#include "ProjectFixture.h"

#include "projects/clsProject.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <string>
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

    std::unique_ptr<clsProject> loaded(const QString& id = kID) const {
        auto project = std::make_unique<clsProject>();
        project->setID(id);
        project->GetSettings(false);
        return project;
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

} // namespace
