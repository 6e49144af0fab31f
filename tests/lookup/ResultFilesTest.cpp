#include "lookup/ResultFiles.h"
#include "platform/vb/VbError.h"
#include "support/FileSizeLimit.h"
#include "support/ListFieldNames.h"
#include "support/TempTree.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace resultFiles;

TEST(ResultFiles, NamesFollowTheEncodedKeywordEngineAndDay) {
    EXPECT_EQ(resultListPath("/w", "Google", "red shoes"), "/w/Results/Google/red+shoes.dat");
    EXPECT_EQ(rawPagePath("/p", "Google", "red shoes", 45000, 2, "html"),
              "/p/reports/Google/red_shoes45000_p2.html");
    EXPECT_EQ(rawPagePath("/p", "Google", "red shoes", 45000, 1, "xml"),
              "/p/reports/Google/red_shoes45000_p1.xml");
    EXPECT_EQ(summaryPath("/p", "Google", "red shoes", 45000), "/p/reports/Google/red_shoes45000.html");
    EXPECT_EQ(resultListPath("/w", "G", "salt & pepper?"), "/w/Results/G/salt+%26+pepper%3F.dat");
    EXPECT_EQ(summaryPath("/p", "G", "salt & pepper?", 7), "/p/reports/G/salt_%26_pepper%3F7.html");
}

TEST(ResultFiles, KeywordsThatDifferOnlyInControlCharactersKeepFilesOfTheirOwn) {
    const struct {
        QString first, second;
    } pairs[] = {
        {QStringLiteral("a\tb"), QStringLiteral("a_b")},
        {QStringLiteral("a\tb"), QStringLiteral("a") + QChar(0x1f) + QStringLiteral("b")},
        {QStringLiteral("a") + QChar(0x7f) + QStringLiteral("b"), QStringLiteral("a_b")},
        {QString(QChar(0xd800)) + QStringLiteral("x"), QStringLiteral("_x")},
    };
    for (const auto& pair : pairs) {
        EXPECT_NE(resultListPath("/w", "G", pair.first), resultListPath("/w", "G", pair.second));
        EXPECT_NE(rawPagePath("/p", "G", pair.first, 7, 1, "html"),
                  rawPagePath("/p", "G", pair.second, 7, 1, "html"));
        EXPECT_NE(summaryPath("/p", "G", pair.first, 7), summaryPath("/p", "G", pair.second, 7));
    }
    EXPECT_EQ(resultListPath("/w", "G", QStringLiteral("a\tb")), "/w/Results/G/a%09b.dat");
}

TEST(ResultFiles, EngineAndKeywordNeverLeaveTheirFolder) {
    EXPECT_EQ(resultsFolder("/w", "Yahoo/UK"), "/w/Results/Yahoo_UK");
    EXPECT_EQ(resultListPath("/w", "Google", "../../etc/passwd"),
              "/w/Results/Google/..%2F..%2Fetc%2Fpasswd.dat");
    EXPECT_THROW(resultsFolder("/w", ".."), vb::VbError);
    EXPECT_THROW(resultsFolder("/w", ""), vb::VbError);
}

TEST(ResultFiles, ListRecordsKeepTheTextAndSummariesEscapeIt) {
    // The result list is data read back by the program: URL and title as they are, one line each.
    EXPECT_EQ(resultListRecord("http://a.com/?x=1&y=2", "Tom & <Jerry>", 2),
              "http://a.com/?x=1&y=2#|#Tom & <Jerry>#|#2\r\n");
    EXPECT_EQ(resultListRecord("http://a.com/#|#|#x", "a#|#|#b\r\nc", 1),
              "http://a.com/#%7C#%7C#x#|#a# | # | #b  c#|#1\r\n");
    EXPECT_EQ(resultListRecord("", "Tom &amp; Jerry", 1), "#|#Tom &amp; Jerry#|#1\r\n");
    EXPECT_EQ(entryLine("http://a.com/\"x", "<b>T</b>"),
              "<li><a href=\"http://a.com/&quot;x\">&lt;b&gt;T&lt;/b&gt;</b></a> <font color=#999999>"
              "(http://a.com/&quot;x)</font><br>\r\n\r\n");
    EXPECT_EQ(entryLine("javascript:alert(1)", "T"),
              "<li>T</b> <font color=#999999>(javascript:alert(1))</font><br>\r\n\r\n");
    EXPECT_EQ(matchBlock(12, 2, "http://a.com/<x>"),
              "<br><font class=\"foundpos\"><b>Position: 12 Page: 2<br>Matched URL: http://a.com/&lt;x&gt;"
              "</b></font><br><br>\r\n");
    EXPECT_EQ(listEnd(), "</ol><br>\r\n\r\n");
}

TEST(ResultFiles, SummaryHeadingAndPageLines) {
    EXPECT_EQ(summaryHeading("a & b"), "<!-- Begin Repeater Section -->\r\n<tr>\r\n"
                                       "<td colspan=\"2\" class=\"SubHeading\">a &amp; b</td>\r\n</tr>\r\n"
                                       "<tr class=\"RowAlt1\">\r\n<td>\r\n");
    EXPECT_EQ(
        pageLine(1, "/p/reports/G/k1_p1.html", "http://e.com/s?q=k&p=1", false),
        "<b>Page 1: </b><a href=\"/p/reports/G/k1_p1.html\">View full search results for this page on local "
        "PC</a> or <a href=\"http://e.com/s?q=k&amp;p=1\">View full search results for this page online</a>"
        "<br><br>\r\n<ol>\r\n");
    EXPECT_EQ(
        pageLine(3, "/p/reports/G/k1_p3.xml", "", true),
        "<b>Page 3: </b><a href=\"/p/reports/G/k1_p3.xml\">View full search results for this page on local "
        "PC</a><br><br>\r\n<ol>\r\n");
    // The link is the path as a URL: a stored name's "%" is itself escaped.
    EXPECT_TRUE(pageLine(1, "/p/my reports/G/a%2Bb\"1_p1.html", "", true)
                    .startsWith("<b>Page 1: </b><a href=\"/p/my%20reports/G/a%252Bb%221_p1.html\">"));
}

class ResultFilesIo : public TempTreeTest {
protected:
    // The files of one item in a working folder and a project folder under the tree.
    PageWrite itemWrite(const QString& engine = "E", const QString& keyword = "k") {
        PageWrite write;
        write.resultsFolder = tree.path("work/Results/" + engine);
        write.reportsFolder = tree.path("p/reports/" + engine);
        write.listPath = write.resultsFolder + "/" + keyword + ".dat";
        write.summaryPath = write.reportsFolder + "/" + keyword + "1.html";
        return write;
    }

    // A later page of `write`'s item whose writer stops at its list until release() is called: the
    // list is a pipe, and reading the list's earlier lines waits for a writer at the pipe's far end.
    struct HeldUpList {
        QString path;
        explicit HeldUpList(PageWrite& write) : path(write.listPath) {
            makeFolder(write.resultsFolder);
            makeFolder(write.reportsFolder);
            EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            write.firstPage = false;
        }
        bool release() const {
            int fd = -1;
            const bool opened = TestHttpServer::waitUntil(
                [&] {
                    return (fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK)) >= 0;
                },
                10000);
            if (opened)
                ::close(fd);
            return opened;
        }
    };
};

namespace {
// Temporaries of replaced files left in `folders`.
QStringList temporariesIn(const QStringList& folders) {
    QStringList found;
    for (const QString& folder : folders)
        found += QDir(folder).entryList({".vt-*"}, QDir::Files | QDir::Hidden | QDir::System);
    return found;
}
} // namespace

TEST_F(ResultFilesIo, AppendReplaceAndRemove) {
    const QString folder = tree.path("work/Results/Google");
    makeFolder(folder);
    const QString file = folder + "/k.dat";
    appendText(file, "a\r\n");
    appendText(file, "b\r\n");
    EXPECT_EQ(tree.readFile(file), "a\r\nb\r\n");
    replaceText(file, "c\r\n");
    EXPECT_EQ(tree.readFile(file), "c\r\n");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"k.dat"}); // no temporary file left
    EXPECT_TRUE(QFile::permissions(file).testFlag(QFile::ReadOther));
    removeFile(file);
    removeFile(file); // absent: nothing to do
    EXPECT_FALSE(QFile::exists(file));
    tree.writeFile(tree.path("plainfile"), "x");
    EXPECT_THROW(makeFolder(tree.path("plainfile/sub")), vb::VbError);
    EXPECT_THROW(appendText(tree.path("missing/x.dat"), "x"), vb::VbError);
}

TEST_F(ResultFilesIo, BackgroundWriterKeepsOrderAndReportsWhenDone) {
    QObject context;
    PageWrite write = itemWrite();
    write.logPrefix = "prefix: ";
    startBackgroundWriter();
    QByteArray expected;
    for (int page = 1; page <= 40; ++page) {
        write.firstPage = page == 1;
        write.rawPath = write.reportsFolder + QStringLiteral("/k1_p%1.html").arg(page);
        write.rawText = "page";
        write.list = QStringLiteral("line %1\r\n").arg(page);
        expected += write.list.toUtf8();
        submit(write);
    }
    PageWrite broken = write;
    broken.resultsFolder = tree.path("plain");
    tree.writeFile(broken.resultsFolder, "x");
    submit(broken);
    bool written = false;
    whenWritten(&context, [&] { written = true; });
    TestHttpServer::waitUntil([&] { return written; }, 10000);
    stopBackgroundWriter();
    ASSERT_TRUE(written);
    EXPECT_EQ(tree.readFile(write.listPath), expected);
    for (int page = 1; page <= 40; ++page)
        EXPECT_TRUE(QFile::exists(write.reportsFolder + QStringLiteral("/k1_p%1.html").arg(page))) << page;
    EXPECT_TRUE(tree.errorLog().contains("prefix: Path not found, Getresults start ...get file path"));
}

// The writer remembers the folders it made; one removed while it runs is made again.
TEST_F(ResultFilesIo, AFolderRemovedWhileTheWriterRunsIsMadeAgain) {
    QObject context;
    PageWrite write = itemWrite();
    write.rawPath = write.reportsFolder + "/k1_p1.html";
    write.logPrefix = "prefix: ";
    write.firstPage = true;
    write.list = "first\r\n";
    startBackgroundWriter();
    const auto writeAndWait = [&](const PageWrite& page) {
        submit(page);
        bool written = false;
        whenWritten(&context, [&] { written = true; });
        return TestHttpServer::waitUntil([&] { return written; }, 10000);
    };
    ASSERT_TRUE(writeAndWait(write));
    ASSERT_TRUE(QDir(tree.path("work")).removeRecursively());
    ASSERT_TRUE(QDir(tree.path("p")).removeRecursively());
    write.list = "again\r\n";
    ASSERT_TRUE(writeAndWait(write));
    stopBackgroundWriter();
    EXPECT_EQ(tree.readFile(write.listPath), "again\r\n");
    EXPECT_TRUE(QFile::exists(write.rawPath));
    EXPECT_FALSE(tree.errorLog().contains("prefix")) << tree.errorLog().toStdString();
}

TEST_F(ResultFilesIo, ARepeatedLookupLeavesOnlyTheNewBytes) {
    PageWrite write = itemWrite();
    write.rawPath = write.reportsFolder + "/k1_p1.html";
    write.firstPage = true;
    auto lookup = [&](const QString& text) {
        write.rawText = text;
        write.list = text + "\r\n";
        write.summary = text;
        submit(write);
    };
    lookup("a much longer first lookup of the day");
    lookup("short");
    EXPECT_EQ(tree.readFile(write.rawPath), "short\r\n");
    EXPECT_EQ(tree.readFile(write.listPath), "short\r\n");
    EXPECT_EQ(tree.readFile(write.summaryPath), "short");

    // A read-only page is still replaced, and a link is replaced, never written through.
    QFile::setPermissions(write.rawPath, QFile::ReadOwner);
    const QString outside = tree.path("outside.txt");
    tree.writeFile(outside, "keep");
    ASSERT_TRUE(QFile::link(outside, write.listPath + ".tmp"));
    QFile::remove(write.listPath);
    QFile::rename(write.listPath + ".tmp", write.listPath);
    const QString linkedPage = write.reportsFolder + "/k1_p2.html";
    ASSERT_TRUE(QFile::link(outside, linkedPage));
    lookup("third");
    write.firstPage = false;
    write.rawPath = linkedPage;
    lookup("fourth");
    EXPECT_EQ(tree.readFile(write.reportsFolder + "/k1_p1.html"), "third\r\n");
    EXPECT_EQ(tree.readFile(linkedPage), "fourth\r\n");
    EXPECT_FALSE(QFileInfo(linkedPage).isSymLink());
    EXPECT_EQ(tree.readFile(write.listPath), "third\r\nfourth\r\n");
    EXPECT_EQ(tree.readFile(outside), "keep");
    EXPECT_EQ(QDir(write.reportsFolder).entryList(QDir::Files).size(), 3); // no temporary file left
}

TEST_F(ResultFilesIo, LongKeywordsKeepTheirDaysAndPagesApart) {
    const QString project = tree.path("p");
    for (const QString& keyword : {QString(250, QLatin1Char('k')), QString(100, QChar(0x4e2d))}) {
        PageWrite write;
        write.resultsFolder = resultsFolder(tree.path("work"), "Google");
        write.reportsFolder = reportsFolder(project, "Google");
        write.listPath = resultListPath(tree.path("work"), "Google", keyword);
        QStringList paths{write.listPath};
        for (int day : {45000, 45001}) {
            write.summaryPath = summaryPath(project, "Google", keyword, day);
            paths << write.summaryPath;
            for (int page : {1, 2}) {
                write.firstPage = page == 1;
                write.rawPath = rawPagePath(project, "Google", keyword, day, page, "html");
                write.rawText = QStringLiteral("page %1 of day %2").arg(page).arg(day);
                write.list = write.summary = write.rawText + "\r\n";
                submit(write);
                paths << write.rawPath;
                EXPECT_EQ(tree.readFile(write.rawPath), write.rawText.toUtf8() + "\r\n");
            }
            EXPECT_EQ(tree.readFile(write.summaryPath),
                      QStringLiteral("page 1 of day %1\r\npage 2 of day %1\r\n").arg(day).toUtf8());
        }
        EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()).size(), paths.size());
        for (const QString& path : paths) {
            EXPECT_LE(QFileInfo(path).fileName().toUtf8().size(), 255) << path.toStdString();
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        }
        EXPECT_TRUE(rawPagePath(project, "Google", keyword, 45000, 2, "html").endsWith("45000_p2.html"));
    }
    EXPECT_FALSE(tree.errorLog().contains("Google"));
}

// Reads `path` while another process rewrites it and gets killed at random moments: the file is
// always one whole version.
TEST_F(ResultFilesIo, ARewriteCutShortLeavesTheEarlierOrTheNewFileNeverAMix) {
    const QString folder = tree.path("p/reports/E");
    PageWrite write;
    write.resultsFolder = tree.path("work/Results/E");
    write.reportsFolder = folder;
    write.rawPath = folder + "/k45000_p1.html";
    write.listPath = write.resultsFolder + "/k.dat";
    write.summaryPath = folder + "/k45000.html";
    write.firstPage = true;
    const QString first(1 << 20, QLatin1Char('a')), second(1 << 20, QLatin1Char('b'));
    auto writeAll = [&](const QString& text) {
        write.rawText = write.list = write.summary = text;
        submit(write);
    };
    writeAll(first);
    const QByteArray firstPage = first.toLatin1() + "\r\n", secondPage = second.toLatin1() + "\r\n";
    ASSERT_EQ(tree.readFile(write.rawPath), firstPage);

    // A write that fails part-way (a full disk) keeps the earlier files.
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        writeAll(second);
        EXPECT_THROW(replaceText(write.summaryPath, second), vb::VbError);
    }
    EXPECT_EQ(tree.readFile(write.rawPath), firstPage);
    EXPECT_EQ(tree.readFile(write.listPath), first.toLatin1());
    EXPECT_EQ(tree.readFile(write.summaryPath), first.toLatin1());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
    EXPECT_TRUE(tree.errorLog().contains("Device I/O error"));
}

// Another process rewrites an item's files and is killed at random moments, each time after it has
// written a few times, and every other time in the middle of a write: the files are always one whole
// version, and once a writer starts again the temporaries the killed ones left are gone. Every write
// is made by a child process, so each child starts afresh in these folders, as the program does
// after a kill.
TEST_F(ResultFilesIo, AKilledWriterLeavesWholeFilesAndTheNextOneClearsItsTemporaries) {
    PageWrite write = itemWrite();
    write.rawPath = write.reportsFolder + "/k45000_p1.html";
    write.firstPage = true;
    const QString first(1 << 20, QLatin1Char('a')), second(1 << 20, QLatin1Char('b'));
    const QByteArray firstPage = first.toLatin1() + "\r\n", secondPage = second.toLatin1() + "\r\n";
    tree.writeFile(write.rawPath, firstPage);
    tree.writeFile(write.listPath, first.toLatin1());
    tree.writeFile(write.summaryPath, first.toLatin1());
    auto writeAll = [&](const QString& text) {
        write.rawText = write.list = write.summary = text;
        submit(write);
    };
    const QStringList folders{write.resultsFolder, write.reportsFolder};
    constexpr int kWritesBeforeKill = 3;

    std::srand(7);
    qsizetype leftByKills = 0;
    for (int kill = 0; kill < 12; ++kill) {
        // A temporary that is not among these is the writer's own: one it is writing.
        const QStringList before = temporariesIn(folders);
        auto writersOwn = [&] {
            QStringList own = temporariesIn(folders);
            own.removeIf([&](const QString& name) { return before.contains(name); });
            return own;
        };
        int wrote[2];
        ASSERT_EQ(::pipe(wrote), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(wrote[0]);
            for (int i = 1;; ++i) {
                writeAll(i % 2 ? second : first);
                if (i == kWritesBeforeKill && ::write(wrote[1], "w", 1) != 1)
                    _exit(1);
            }
        }
        ::close(wrote[1]);
        char byte = 0;
        ssize_t got;
        do
            got = ::read(wrote[0], &byte, 1);
        while (got < 0 && errno == EINTR);
        ::close(wrote[0]);
        // The writer is stopped at a random moment, and stopped again until a write is under way
        // where the kill must come in the middle of one.
        auto stop = [child] {
            int status = 0;
            return ::kill(child, SIGSTOP) == 0 && waitpid(child, &status, WUNTRACED) == child &&
                   WIFSTOPPED(status);
        };
        usleep(static_cast<useconds_t>(std::rand() % 20000));
        bool stopped = stop();
        const bool midWrite = kill % 2 == 1;
        for (int tries = 0; stopped && midWrite && writersOwn().isEmpty() && tries < 100000; ++tries) {
            ::kill(child, SIGCONT);
            usleep(static_cast<useconds_t>(std::rand() % 1000));
            stopped = stop();
        }
        const bool inWrite = stopped && !writersOwn().isEmpty();
        ::kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        ASSERT_EQ(got, 1) << "the writer was killed before it had written, kill " << kill;
        ASSERT_TRUE(stopped) << "the writer ended before the kill " << kill;
        ASSERT_TRUE(inWrite || !midWrite)
            << "the writer was never caught in the middle of a write, kill " << kill;
        const QByteArray page = tree.readFile(write.rawPath), summary = tree.readFile(write.summaryPath);
        EXPECT_TRUE(page == firstPage || page == secondPage)
            << "torn page of " << page.size() << " bytes after kill " << kill;
        EXPECT_TRUE(summary == first.toLatin1() || summary == second.toLatin1())
            << "torn summary of " << summary.size() << " bytes after kill " << kill;
        leftByKills += writersOwn().size();
    }
    EXPECT_GT(leftByKills, 0) << "no kill came in the middle of a write";

    // The writer started again, in a process of its own. Process start times are kept in clock
    // ticks: the last kill's temporaries are a few ticks older than it.
    usleep(30000);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        startBackgroundWriter();
        writeAll(first);
        stopBackgroundWriter();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(temporariesIn(folders), QStringList());
    EXPECT_EQ(tree.readFile(write.rawPath), firstPage);
    EXPECT_EQ(tree.readFile(write.summaryPath), first.toLatin1());
}

// A temporary is removed only when it is surely nobody's: of our name, a plain file, and older
// than the process that clears it.
TEST_F(ResultFilesIo, OnlyStaleTemporariesOfOurOwnNameAreCleared) {
    PageWrite write = itemWrite();
    write.rawPath = write.reportsFolder + "/k1_p1.html";
    write.firstPage = true;
    const QString folder = write.reportsFolder;
    const QStringList stale{".vt-Ab3xZ9"},
        kept{".vt-Ab3xZ", ".vt-Ab3xZ9.html", ".vt-Ab3-Z9", "vt-Ab3xZ9", ".vt-Ab3xZ9x"};
    for (const QString& name : stale + kept)
        tree.writeFile(folder + "/" + name, "x");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/.vt-Pipe01").constData(), 0600), 0);
    // The writer starts in a new process: these files are a few clock ticks older than it.
    usleep(30000);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        write.list = write.summary = write.rawText = "page";
        submit(write);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.sort();
    QStringList expected = kept + QStringList{".vt-Pipe01", "k1.html", "k1_p1.html"};
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(tree.readFile(write.rawPath), "page\r\n");

    // Made after this process started: kept, whatever its name.
    tree.writeFile(tree.path("work/Results/E/.vt-New123"), "x");
    write.list = "again";
    submit(write);
    EXPECT_TRUE(QFile::exists(tree.path("work/Results/E/.vt-New123")));
}

// Two lookups at once: one's wait ends when its own pages are written, whatever the other one's
// writer is held up by.
TEST_F(ResultFilesIo, ALookupWaitsForItsOwnPagesNotForAnothers) {
    QObject context;
    PageWrite mine = itemWrite("E", "mine");
    PageWrite theirs = itemWrite("E", "theirs");
    const HeldUpList held(theirs);
    startBackgroundWriter();
    std::vector<Submission> myPages;
    QByteArray myList;
    for (int page = 1; page <= 3; ++page) {
        mine.firstPage = page == 1;
        mine.rawPath = mine.reportsFolder + QStringLiteral("/mine1_p%1.html").arg(page);
        mine.rawText = "page";
        mine.list = QStringLiteral("line %1\r\n").arg(page);
        myList += mine.list.toUtf8();
        myPages.push_back(submit(mine));
    }
    theirs.list = "theirs\r\n";
    submit(theirs);
    submit(theirs);
    bool mineWritten = false, allWritten = false;
    whenWritten(&context, myPages, [&] { mineWritten = true; });
    whenWritten(&context, [&] { allWritten = true; });
    EXPECT_TRUE(TestHttpServer::waitUntil([&] { return mineWritten; }, 10000));
    EXPECT_FALSE(allWritten);
    EXPECT_EQ(tree.readFile(mine.listPath), myList);
    ASSERT_TRUE(held.release());
    EXPECT_TRUE(TestHttpServer::waitUntil([&] { return allWritten; }, 10000));
    stopBackgroundWriter();
    EXPECT_EQ(tree.readFile(theirs.listPath), "theirs\r\ntheirs\r\n");
}

// A writer held up (a stalled disk): the source of the pages waits once the queued pages reach
// the limit, and every page is still written, in order, when the writer goes on.
TEST_F(ResultFilesIo, AHeldUpWriterHoldsUpTheSourceNotTheMemory) {
    QObject context;
    PageWrite write = itemWrite();
    const HeldUpList held(write);
    const QString pageText(1 << 20, QLatin1Char('p'));
    const qsizetype pageBytes = pageText.size() * qsizetype(sizeof(QChar));
    const int pages = static_cast<int>(3 * kQueuedBytesLimit / pageBytes);
    startBackgroundWriter();
    std::atomic<int> submitted{0};
    QByteArray expected;
    std::thread source([&] {
        PageWrite page = write;
        for (int n = 1; n <= pages; ++n) {
            page.rawPath = write.reportsFolder + QStringLiteral("/k1_p%1.html").arg(n);
            page.rawText = pageText;
            page.list = QStringLiteral("line %1\r\n").arg(n);
            submit(page);
            ++submitted;
        }
    });
    for (int n = 1; n <= pages; ++n)
        expected += QStringLiteral("line %1\r\n").arg(n).toUtf8();
    // Time enough for a source that is never held up to submit every page.
    EXPECT_FALSE(TestHttpServer::waitUntil([&] { return submitted == pages; }, 1000));
    EXPECT_LE(qsizetype(submitted) * pageBytes, kQueuedBytesLimit + pageBytes);
    const bool released = held.release();
    source.join();
    ASSERT_TRUE(released);
    bool written = false;
    whenWritten(&context, [&] { written = true; });
    EXPECT_TRUE(TestHttpServer::waitUntil([&] { return written; }, 20000));
    stopBackgroundWriter();
    EXPECT_EQ(tree.readFile(write.listPath), expected);
    for (int n = 1; n <= pages; ++n)
        EXPECT_EQ(QFileInfo(write.reportsFolder + QStringLiteral("/k1_p%1.html").arg(n)).size(),
                  pageText.size() + 2)
            << n;
}

TEST(ResultFiles, ListRecordsReadBackAsThreeFieldsWhateverThePageHolds) {
    const QString separator = QStringLiteral("#|#");
    for (const ListFieldName& name : kListFieldNames) {
        const QString text = QString::fromLatin1(name.text);
        QString record = resultListRecord(QStringLiteral("http://") + text, text, 3);
        ASSERT_TRUE(record.endsWith(QStringLiteral("\r\n")));
        record.chop(2);
        const QStringList fields = record.split(separator);
        ASSERT_EQ(fields.size(), 3) << name.text;
        // A storable text reads back whole, as the URL and as the title behind it.
        if (name.storable) {
            EXPECT_EQ(fields[0], QStringLiteral("http://") + text);
            EXPECT_EQ(fields[1], text);
        }
        EXPECT_EQ(fields[2], QStringLiteral("3")) << name.text;
    }
}
