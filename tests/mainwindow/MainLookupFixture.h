/*
 * Builds the lookup environment for main-window tests. SetUp replaces the base engine table with
 * Google and Yahoo entries whose URLs point at a local TestHttpServer, routes both paths to canned
 * result pages, and pins the clock to the member now. Tests then call openShoes to load the window
 * and cache the keyword grid, lookup grid and engine list, then runLookup to trigger a lookup
 * command and wait for it to end. gridRows and storedToday read back what the window shows and
 * what the ranking database holds. blockDatabase, refuseNewDays and makeDue prepare failing or
 * scheduled projects before the window opens.
 */
#pragma once

// The main window with a real engine table pointing at the in-process HTTP server, a project
// "Shoes" with its ranking database in the test's tree, and a set clock.
#include "MainWindowFixture.h"
#include "core/RegistryAPI.h"
#include "lookup/clsEngine.h"
#include "platform/grid/GridTable.h"
#include "platform/vb/VbDate.h"
#include "platform/widgets/GridTableView.h"
#include "projects/clsVista.h"
#include "support/TestHttpServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QToolButton>
#include <QTreeWidget>
#include <array>
#include <vector>

// Fixed project IDs; openShoes registers the Shoes project under kShoesID.
inline const QString kShoesID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
inline const QString kTentsID = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

// Emits exactly the markers written into the engine file: the list between the ol tags, one li per
// entry with the title in b and the URL in cite, and the match count between "Results 1 - 5 of
// about" and "for". Entries appear in list order, so the first pair is position 1.
inline QByteArray resultPage(const QList<QPair<QString, QString>>& entries) {
    QString html =
        QStringLiteral("<html><body><p>Results 1 - 5 of about <b>1,000</b> for you</p><ol class=r>");
    for (const auto& [title, url] : entries)
        html += QStringLiteral("<li><b>%1</b><br><cite>%2</cite></li>\n").arg(title, url);
    return (html + QStringLiteral("</ol></body></html>")).toUtf8();
}

class MainLookupTest : public MainWindowTest {
protected:
    using Response = TestHttpServer::Response;

    void SetUp() override {
        // The base SetUp runs first because it builds the globals and the working folder that the
        // rest of this SetUp overwrites.
        MainWindowTest::SetUp();
        ASSERT_TRUE(server.listen());
        // Every clock reading in the code under test returns the member now, which tests may
        // change between steps.
        vb::setClock([this] { return now; });
        // Google answers at once; Yahoo's "blue shoes" answers as the test says.
        QString file =
            QStringLiteral("[Markets]\r\n1=US/Global\r\n\r\n[US/Global]\r\n1=Google\r\n2=Yahoo\r\n\r\n");
        for (const char* engine : {"Google", "Yahoo"})
            file += QStringLiteral(
                        "[%1]\r\nEngineKey=%1.invalid\r\nEngineURL=%2\r\nQueryKeyword1=/%1?q=<keyword>\r\n"
                        "SubmitMethod=Get\r\nWeight=10\r\nResultStartString=<ol class=r>\r\n"
                        "ResultEndString=</ol>\r\nSectionstart=<li>\r\nSectionEnd=</li>\r\n"
                        "beginTitle=<b>\r\nendTitle=</b>\r\nbeginURL=<cite>\r\nendURL=</cite>\r\n"
                        "beginMatches=Results 1 - 5 of about\r\nendMatches=for\r\n\r\n")
                        .arg(QString::fromLatin1(engine), server.baseUrl());
        // Overwrites the engine file written by the base SetUp, so the new clsEngine loads these
        // two server-backed engines instead.
        tree.writeFile(g_sEngineDataFile, file.toUtf8());
        g_oEngine = std::make_unique<clsEngine>();
        ASSERT_TRUE(g_oEngine->loadEngineData());
        setEngineCatalog(g_oEngine.get());
        g_oPreference->setConnectionsRanking(2);
        RegistryAPI::CreateRegistryKey(RegistryRoot::CurrentUser, g_sRegPreference);

        // Google lists the own site second, after another site, and under a non-ASCII title.
        server.route("/Google", [](const TestHttpServer::Request&) {
            return Response::ok(resultPage(
                {{QStringLiteral("Other"), QStringLiteral("http://other.org/")},
                 {QString::fromUtf8("Own \xC3\xA9t\xC3\xA9"), QStringLiteral("http://www.own.com/")}}));
        });
        // The lambda reads yahooBlue when each request arrives, so a test can assign a different
        // response before running a lookup. Every other Yahoo query gets the own site first.
        server.route("/Yahoo", [this](const TestHttpServer::Request& request) {
            if (request.query.startsWith("q=blue"))
                return yahooBlue;
            return Response::ok(
                resultPage({{QStringLiteral("Own"), QStringLiteral("http://www.own.com/x")}}));
        });
    }

    void TearDown() override {
        // The base TearDown runs first so the window is gone before the engine table and the clock
        // hook are cleared.
        MainWindowTest::TearDown();
        g_oEngine.reset();
        vb::setClock({});
    }

    // Projects with their ranking databases, as the project editor leaves them.
    void addProjectWithDatabase(const QString& name, const QString& id) {
        addProject(name, id);
        clsProject project;
        project.setID(id);
        // Gives the project its ranking database file, so lookups have somewhere to store results.
        ASSERT_TRUE(project.CreateDBFile());
    }

    // A folder where the ranking database belongs: it can be neither opened nor made.
    void blockDatabase(const QString& id) {
        clsProject project;
        project.setID(id);
        const QString database = project.GetPath() + QStringLiteral("/Ranking.vdb");
        // The file is deleted first so that a directory can be created under its exact name.
        QFile::remove(database);
        ASSERT_TRUE(QDir().mkpath(database));
    }

    // The database opens, but refuses a new lookup day: a save fails as on a full disk.
    void refuseNewDays(const QString& id) {
        clsProject project;
        project.setID(id);
        SqliteDatabase db;
        db.setPath(project.GetPath() + QStringLiteral("/Ranking.vdb"));
        ASSERT_TRUE(db.open());
        // Any insert into History aborts with "no room", while reads and other tables keep
        // working.
        ASSERT_TRUE(db.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON History "
                                              "BEGIN SELECT RAISE(ABORT, 'no room'); END")));
    }

    // Pass false when the test has already added its projects; the window opens on whatever
    // project.dat lists.
    void openShoes(bool add = true) {
        if (add)
            addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
        loadWindow();
        ASSERT_TRUE(window->currentProject());
        // These pointers belong to the window's children and are valid only until the window is
        // destroyed.
        keywords = &control<GridTableView>(QStringLiteral("grdKeywords"))->grid();
        lookupGrid = &control<GridTableView>(QStringLiteral("grdlookUp"))->grid();
        engineList = control<QTreeWidget>(QStringLiteral("lvwEngines"));
    }

    // The project on show offers no lookup: the commands and their buttons are disabled, and a stray
    // command starts nothing.
    void expectNoLookupOffered() {
        for (int item : {1, 2, 3, 4})
            EXPECT_FALSE(action(QStringLiteral("mnuLookupItem%1").arg(item))->isEnabled()) << item;
        for (int index : {4, 5})
            EXPECT_FALSE(control<QToolButton>(QStringLiteral("ToolBarButton%1").arg(index))->isEnabled())
                << index;
        // Triggering a disabled action must start no lookup.
        action(QStringLiteral("mnuLookupItem4"))->trigger();
        EXPECT_FALSE(window->isLookingUp());
    }

    void selectKeywords(const std::vector<int>& rows) {
        // Clears the selection first, so only the listed rows end up selected.
        keywords->clearSelection();
        for (int row : rows)
            keywords->setIsSelected(row, true);
    }
    void selectEngine(int index) { engineList->setCurrentItem(engineList->topLevelItem(index)); }

    // Spins the event loop until the condition holds (bounded).
    template <typename Condition> bool waitFor(Condition condition, int ms = 15000) {
        QDeadlineTimer deadline(ms);
        while (!condition() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }

    void runLookup(int item) {
        action(QStringLiteral("mnuLookupItem%1").arg(item))->trigger();
        // A timeout fails the test, but ASSERT in a helper only leaves the helper; the calling
        // test keeps running.
        ASSERT_TRUE(waitFor([&] { return !window->isLookingUp(); }));
    }

    std::vector<std::array<QString, 3>> gridRows() const {
        std::vector<std::array<QString, 3>> rows;
        // Starts at row 1 to skip the header and reads columns 0, 1 and 5 of each row.
        for (int row = 1; row < lookupGrid->Rows(); ++row)
            rows.push_back({lookupGrid->TextMatrix(row, 0), lookupGrid->TextMatrix(row, 1),
                            lookupGrid->TextMatrix(row, 5)});
        return rows;
    }

    // The stored rows of the day for a project, as "engine|keyword|pos".
    QStringList storedToday(const QString& id) const {
        clsProject project;
        project.setID(id);
        clsVista vista;
        // An unopenable database gives an empty list rather than a failure.
        if (!vista.InitializeDB(project.GetPath()))
            return {};
        QStringList rows;
        auto records = vista.GetAllRecords(vb::Today(), QStringLiteral("Engine"), QStringLiteral("Keyword"));
        for (; records && !records->eof(); records->moveNext())
            rows << records->fieldText(QStringLiteral("Engine")) + "|" +
                        records->fieldText(QStringLiteral("Keyword")) + "|" +
                        records->fieldText(QStringLiteral("Pos"));
        return rows;
    }

    void makeDue(const QString& id, vb::Date nextLookup, vb::Date startTime = vb::TimeSerial(9, 30, 0)) {
        clsProject project;
        project.setID(id);
        // Settings are loaded before the scheduler fields are changed, so SaveSettings keeps the
        // project's engines and keywords.
        project.GetSettings();
        project.setSchedulerEnable(true);
        project.setStartDate(vb::DateSerial(2025, 1, 1));
        project.setStartTime(startTime);
        project.setNextLookup(nextLookup);
        project.setFrequency(0);
        ASSERT_TRUE(project.SaveSettings());
    }

    TestHttpServer server;
    // The time the pinned clock returns until a test changes it.
    QDateTime now{QDate(2025, 3, 10), QTime(10, 0)};
    // Yahoo's default answer for "blue shoes" lists the own site first.
    Response yahooBlue =
        Response::ok(resultPage({{QStringLiteral("Own"), QStringLiteral("http://www.own.com/")}}));
    // Null until openShoes runs.
    GridTable* keywords = nullptr;
    GridTable* lookupGrid = nullptr;
    QTreeWidget* engineList = nullptr;
};
