/*
 * Drives the report window through a fixture that builds a lookup database for the given days and
 * shows the window. The tests then click list-bar items, toolbar buttons and date lists. They
 * check which builder ran, which file the browser shows and which controls are enabled.
 * RecordingBuilders replaces every registered report builder with one that logs the call and
 * writes a small HTML file. It puts the previous builders back when the fixture is destroyed, so
 * each test counts only its own builds. Tests that use the window hooks save and restore the hook
 * slot and the unload list themselves, because those hooks are shared between tests.
 */
#include "reports/frmReport.h"
#include "ReportFixture.h"
#include "ReportWindowDriver.h"
#include "corewindows/modCommonUi.h"
#include "platform/widgets/UiServicesQt.h"
#include "platform/widgets/WebView.h"
#include "projects/WindowHooks.h"
#include "reports/ReportPage.h"
#include "reports/ReportWindows.h"
#include "support/SaveDialogUser.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QPointer>
#include <QToolButton>
#include <QWindow>
#include <map>
#include <utility>

using namespace reports;

namespace {

// Stands in for the real builders: records each call and writes the current report file.
class RecordingBuilders {
public:
    // One recorded build. reportDay and compareDay hold the day serials of the context's dates, so
    // tests can compare them directly with kOlder and kNewer.
    struct Call {
        ReportKind kind;
        ReportFormat format;
        int reportDay;
        int compareDay;
    };
    std::vector<Call> calls;
    // When set, build returns an empty outcome before it writes the footer and commits, so the
    // report file is never completed.
    bool fail = false;
    // Runs at most once per assignment: build clears it before calling it, so a build started from
    // inside it finds no hook and cannot recurse.
    std::function<void()> during; // runs in the middle of a build

    // Covers every kind from 1 to kReportKindCount with each of the three formats. It stores the
    // builder that ReplaceReportBuilder hands back under the (kind, format) pair of ints, so the
    // destructor can reinstall it.
    RecordingBuilders() {
        for (int kind = 1; kind <= kReportKindCount; ++kind)
            for (int format = 1; format <= 3; ++format) {
                const auto k = static_cast<ReportKind>(kind);
                const auto f = static_cast<ReportFormat>(format);
                m_previous[{kind, format}] = ReplaceReportBuilder(
                    k, f, [this, k, f](ReportContext& context) { return build(k, f, context); });
            }
    }
    // Reinstalls each saved builder, so builders installed by other tests or by the program are
    // unaffected by this fixture.
    ~RecordingBuilders() {
        for (const auto& [key, builder] : m_previous)
            ReplaceReportBuilder(static_cast<ReportKind>(key.first), static_cast<ReportFormat>(key.second),
                                 builder);
    }

private:
    // A detail report is written under the details page name for the engine and report date. Every
    // other kind goes under the relative path its choices give. Only a detail outcome carries the
    // file path back to the caller.
    ReportOutcome build(ReportKind kind, ReportFormat format, ReportContext& context) {
        calls.push_back(
            {kind, format, vb::DaySerial(context.reportDate), vb::DaySerial(context.compareDate)});
        const QString file =
            kind == ReportKind::Detail
                ? context.reportPath(DetailsPageName(QStringLiteral("Google"), context.reportDate))
                : context.reportPath(ReportRelativePath(context.choices));
        context.progress.Start(3);
        context.progress.Status(QStringLiteral("Creating report ..."));
        ReportFileWriter writer(file);
        writer.Write(QStringLiteral("<html><body><p>%1 %2</p>")
                         .arg(ReportKindTag(kind))
                         .arg(static_cast<int>(format)));
        // The during hook runs after one progress step, while the build is still open, so it sees
        // the window in its building state.
        context.progress.Step();
        if (during) {
            // Taken out before it runs, so anything once() triggers sees an empty hook.
            const auto once = std::exchange(during, nullptr);
            once();
        }
        context.progress.Finish();
        if (fail)
            return {}; // stops before the file is complete
        writer.Write(GetReportFooter(context.reporter.get(), vb::Today()));
        // Commit finishes the file; other kinds return an empty path.
        return {writer.Commit(), kind == ReportKind::Detail ? file : QString()};
    }

    // Keyed by plain ints, because the constructor loops over numbers and casts only when it calls
    // ReplaceReportBuilder.
    std::map<std::pair<int, int>, ReportBuilder> m_previous;
};

class ReportWindowTest : public ReportWindowDriver<ReportFixture> {
protected:
    // The default database holds two lookup days, kOlder and kNewer. An empty list gives a project
    // that has no lookups.
    void open(std::initializer_list<int> days = {kOlder, kNewer}) {
        makeDatabase(days);
        showWindow();
    }

    // Toolbar buttons are found by object name. The tests use 1 to 3 as formats, 4 as refresh, 8
    // as delete, 9 as save as, and 10 and 11 as back and forward.
    QToolButton* button(int index) const {
        return child<QToolButton>(QStringLiteral("ToolBarButton%1").arg(index).toLatin1().constData());
    }
    void clickButton(int index) const {
        button(index)->click();
        settle();
    }
    // The user picks an entry of a date list.
    void pick(const char* list, int index) const {
        QComboBox* combo = child<QComboBox>(list);
        // Qt emits activated only on user interaction, not on setCurrentIndex, so the signal is
        // emitted by hand to look like a user's pick.
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        settle();
    }
    // The file name only, so the checks do not depend on the temporary report folder.
    QString shown() const { return QFileInfo(browser()->LocationPath()).fileName(); }

    RecordingBuilders builders;
};

} // namespace

// Showing the window builds the URL summary for the newest day in HTML exactly once. Clicking its
// item again must load the existing file without another build.
TEST_F(ReportWindowTest, PrepareShowsTheNewestUrlSummaryAndBuildsItOnce) {
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ranking Report: Acme & Co"));
    ASSERT_EQ(builders.calls.size(), 1u);
    EXPECT_EQ(builders.calls[0].kind, ReportKind::URL);
    EXPECT_EQ(builders.calls[0].format, ReportFormat::HTML);
    EXPECT_EQ(builders.calls[0].reportDay, kNewer);
    EXPECT_EQ(browser()->LocationPath(), reportFolder() + QStringLiteral("URLGrp45665.html"));
    EXPECT_TRUE(browser()->toPlainText().contains(QLatin1String("URL 1")));
    EXPECT_TRUE(button(1)->isChecked());
    EXPECT_TRUE(button(8)->isEnabled()) << "delete serves the report on show";

    clickItem(1);
    EXPECT_EQ(builders.calls.size(), 1u) << "shown again from its file";
    EXPECT_TRUE(child<QToolButton>("ctListBarItem1")->isChecked());
    EXPECT_EQ(shown(), QStringLiteral("URLGrp45665.html"));
}

// Item numbers equal ReportKind values, and button numbers equal ReportFormat values. The first
// round builds each missing file. The second round finds those files, so a build is expected only
// where no file existed before, or for item 6.
TEST_F(ReportWindowTest, EachKindAndFormatFindsItsFileOrCallsItsBuilder) {
    open();
    const struct {
        int item;
        int format;
        const char* file;
    } cases[] = {
        {1, 2, "URLGrp45665.xlsx"},         {1, 3, "URLGrp45665.txt"},
        {2, 1, "KWGrp45665.html"},          {2, 2, "KWGrp45665.xlsx"},
        {2, 3, "KWGrp45665.txt"},           {3, 1, "EngGrp45665.html"},
        {3, 2, "EngGrp45665.xlsx"},         {3, 3, "EngGrp45665.txt"},
        {4, 1, "KWDTCmp45665-45658.html"},  {4, 2, "KWDTCmp45665-45658.xlsx"},
        {4, 3, "KWDTCmp45665-45658.txt"},   {5, 1, "EngDTCmp45665-45658.html"},
        {5, 2, "EngDTCmp45665-45658.xlsx"}, {5, 3, "EngDTCmp45665-45658.txt"},
        {6, 1, "GoogleDetails45665.html"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            const size_t before = builders.calls.size();
            const bool existed = QFileInfo::exists(reportFolder() + QString::fromLatin1(c.file));
            clickItem(c.item);
            clickButton(c.format);
            bool built = false;
            // Scans only the calls made since this case began, for one with the clicked kind and
            // format.
            for (size_t i = before; i < builders.calls.size(); ++i)
                built = built || (static_cast<int>(builders.calls[i].kind) == c.item &&
                                  static_cast<int>(builders.calls[i].format) == c.format);
            // Details are always built again (no file carries their current-report name).
            EXPECT_EQ(built, !existed || c.item == 6) << c.file << " round " << round;
            EXPECT_EQ(shown().toStdString(), c.file);
            EXPECT_TRUE(QFileInfo::exists(reportFolder() + QString::fromLatin1(c.file))) << c.file;
        }
    }
    // The last case is the details report. Its compare date is still the default, the older of the
    // two days.
    EXPECT_EQ(builders.calls.back().compareDay, kOlder);
}

// With three days, each report date compares with the next older one, and the oldest wraps round
// to the newest. File names put the report day before the compare day.
TEST_F(ReportWindowTest, CompareDateIsTheNextOlderLookupDate) {
    open({kOlder, 45660, kNewer});
    QComboBox* report = child<QComboBox>("cboDate");
    QComboBox* compare = child<QComboBox>("cboCompareDate");
    ASSERT_EQ(report->count(), 3);
    EXPECT_EQ(report->currentText(), QStringLiteral("1/8/2025"));
    EXPECT_EQ(compare->currentText(), QStringLiteral("1/3/2025"));
    pick("cboDate", 1);
    EXPECT_EQ(compare->currentText(), QStringLiteral("1/1/2025"));
    pick("cboDate", 2);
    EXPECT_EQ(compare->currentText(), QStringLiteral("1/8/2025")) << "the oldest compares with the newest";
    EXPECT_EQ(builders.calls.back().reportDay, kOlder) << "a date change shows that date's report";

    clickItem(4);
    pick("cboCompareDate", 1);
    EXPECT_EQ(shown(), QStringLiteral("KWDTCmp45658-45660.html"));
}

// With one lookup day there is nothing older, so the compare date is the report date itself. The
// file name then repeats the same day.
TEST_F(ReportWindowTest, SingleLookupDateComparesWithItself) {
    open({kNewer});
    EXPECT_EQ(child<QComboBox>("cboCompareDate")->currentText(), QStringLiteral("1/8/2025"));
    clickItem(5);
    EXPECT_EQ(builders.calls.back().kind, ReportKind::EngGrpDTCmp);
    EXPECT_EQ(builders.calls.back().compareDay, kNewer);
    EXPECT_EQ(shown(), QStringLiteral("EngDTCmp45665-45665.html"));
}

// Button 3 is pressed first so that the switch back to HTML on item 6 is visible. Item 7 shows the
// history options instead of the browser, and item 4 restores the browser, the compare date and
// all three formats.
TEST_F(ReportWindowTest, HtmlOnlyKindsPressHtmlAndDisableTheOtherFormats) {
    open();
    clickButton(3);
    clickItem(6);
    EXPECT_TRUE(button(1)->isChecked());
    EXPECT_FALSE(button(2)->isEnabled());
    EXPECT_FALSE(button(3)->isEnabled());
    EXPECT_FALSE(child<QWidget>("lblCompareDate")->isVisible());

    clickItem(7); // no history page yet: the options
    EXPECT_TRUE(child<QGroupBox>("fraHistory")->isVisible());
    EXPECT_FALSE(browser()->isVisible());
    EXPECT_FALSE(button(4)->isEnabled()) << "refresh serves the browser only";
    EXPECT_FALSE(child<QWidget>("fraDate")->isVisible());

    clickItem(4);
    EXPECT_TRUE(browser()->isVisible());
    EXPECT_TRUE(child<QWidget>("lblCompareDate")->isVisible());
    EXPECT_TRUE(button(1)->isChecked());
    EXPECT_TRUE(button(2)->isEnabled());
    EXPECT_TRUE(button(3)->isEnabled());
}

TEST_F(ReportWindowTest, ChoicesDuringABuildAreIgnoredAndCloseWaitsForIt) {
    open();
    const size_t before = builders.calls.size();
    bool dateListEnabled = true, listBarEnabled = true;
    // Everything below runs inside the first build. The window close and processEvents deliver the
    // queued pick, refresh and close while the build is still open.
    builders.during = [&] {
        dateListEnabled = child<QWidget>("fraDate")->isEnabled();
        listBarEnabled = child<QWidget>("ctListBar")->isEnabled();
        // What a queued click or a key could still deliver while the build yields:
        QComboBox* report = child<QComboBox>("cboDate");
        report->setCurrentIndex(1);
        emit report->activated(1);
        button(4)->click();
        window->close();
        QCoreApplication::processEvents();
    };
    clickButton(4);
    EXPECT_FALSE(dateListEnabled);
    EXPECT_FALSE(listBarEnabled);
    // Exactly one new build means the refresh clicked during the build started no nested build.
    EXPECT_EQ(builders.calls.size(), before + 1) << "no second build started inside the first";
    // With two days the compare index starts at 1, the older day. Had the report pick to index 1
    // gone through, the oldest day would compare with the newest at index 0.
    EXPECT_EQ(child<QComboBox>("cboCompareDate")->currentIndex(), 1) << "the compare date did not follow";
    EXPECT_EQ(shown(), QStringLiteral("URLGrp45665.html")) << "the build finished and showed its report";
    EXPECT_TRUE(window->isVisible() == false) << "closed once the build ended";
}

// A failed build on show must leave no file, not even a hidden one, a blank pane and a hidden
// progress bar.
TEST_F(ReportWindowTest, FailedBuildLeavesNoFileAndABlankPane) {
    builders.fail = true;
    open();
    EXPECT_EQ(builders.calls.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(reportFolder() + QStringLiteral("URLGrp45665.html")));
    EXPECT_TRUE(browser()->toPlainText().trimmed().isEmpty());
    EXPECT_TRUE(QDir(reportFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(child<QWidget>("pbrProgress")->isVisible());
}

TEST_F(ReportWindowTest, DeleteAsksThenDeletesAlsoReadOnlyFiles) {
    open();
    const QString file = reportFolder() + QStringLiteral("URLGrp45665.html");
    ASSERT_TRUE(QFileInfo::exists(file));
    // The fake answers No first, so the file must survive while the question is still recorded and
    // checked.
    tree.fakeUi.msgBoxAnswers = {UiServices::vbNo};
    clickButton(8);
    EXPECT_TRUE(QFileInfo::exists(file));
    const auto asked = tree.fakeUi.callsOf(QStringLiteral("MsgBox"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text,
              QStringLiteral("Are you sure you want to delete the file ") + file + QStringLiteral("?"));
    EXPECT_EQ(asked[0].title, QStringLiteral("Deleted Report"));
    EXPECT_EQ(asked[0].flags, UiServices::vbYesNo + UiServices::vbQuestion);

    // Owner-read only: deletion must still succeed once the user answers Yes.
    QFile::setPermissions(file, QFile::ReadOwner);
    tree.fakeUi.msgBoxAnswers = {UiServices::vbYes};
    clickButton(8);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(browser()->toPlainText().trimmed(), QStringLiteral("The report file has been deleted."));
    EXPECT_FALSE(button(8)->isEnabled()) << "the blank page holds no report";

    // After deletion the pane shows the blank page, so a third click must not ask anything.
    tree.fakeUi.clear();
    clickButton(8);
    EXPECT_TRUE(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).empty()) << "nothing to delete, nothing asked";
}

// The fake dialog returns a target that already holds other content, and the copy must replace it
// byte for byte. A target in a missing folder must then give one error message box.
TEST_F(ReportWindowTest, SaveAsCopiesTheReportReplacingTheTarget) {
    open();
    const QString target = tree.path("copy.html");
    tree.writeFile(target, "old");
    tree.fakeUi.fileDialogAnswers = {target};
    clickButton(9);
    EXPECT_EQ(tree.readFile(target), tree.readFile(reportFolder() + QStringLiteral("URLGrp45665.html")));
    const auto dialogs = tree.fakeUi.callsOf(QStringLiteral("FileDialog"));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].fileDialog.save);
    EXPECT_EQ(dialogs[0].fileDialog.filter, QStringLiteral("HTML files (*.html)|*.html|All Files (*.*)|*.*"));

    tree.fakeUi.fileDialogAnswers = {tree.path("no-such-folder/copy.html")};
    clickButton(9);
    const QStringList boxes = tree.fakeUi.messages();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QLatin1String("You can not save the file.\r\nError: ")));
}

// Through the real dialog: a name typed without an ending gets the report's, so the copy opens
// in a browser or spreadsheet program, and the replace question names that file.
TEST_F(ReportWindowTest, SaveAsGivesATypedNameTheReportsEnding) {
    // Uses the real Qt services instead of the fake, with the dialog driven by SaveDialogUser.
    open();
    UiServicesQt real;
    // setUi returns the services it replaces. The destructor restores them even when an ASSERT
    // returns early from the test.
    struct Restore {
        UiServices* previous;
        ~Restore() { setUi(previous); }
    } restore{setUi(&real)};
    const QString typed = tree.path(QStringLiteral("copies/url-summary"));
    // The typed path has no ending, so the copy must gain .html or .xlsx from the report that is
    // shown.
    QDir().mkpath(tree.path(QStringLiteral("copies")));
    const struct {
        int format; // toolbar button: 1 HTML, 2 spreadsheet
        const char* report;
        const char* ending;
    } cases[] = {{1, "URLGrp45665.html", ".html"}, {2, "URLGrp45665.xlsx", ".xlsx"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        clickButton(c.format);
        ASSERT_EQ(shown().toStdString(), c.report);
        const QString saved = typed + QLatin1String(c.ending);
        const QString question = QFileInfo(saved).fileName() + QStringLiteral(" already exists");
        // The first pass writes a new file, and the second pass meets that same file, so only the
        // second pass may ask about replacing it, naming the file with its ending.
        for (const bool exists : {false, true}) {
            SaveDialogUser user(1, typed);
            clickButton(9);
            EXPECT_EQ(tree.readFile(saved), tree.readFile(reportFolder() + QLatin1String(c.report)));
            EXPECT_EQ(user.replaceQuestion.startsWith(question), exists)
                << user.replaceQuestion.toStdString();
        }
        // No file may appear under the bare name that was typed.
        EXPECT_FALSE(QFileInfo::exists(typed));
    }
}

// Back and forward follow the browser history. Delete is enabled only while the shown page is the
// current report.
TEST_F(ReportWindowTest, BackAndForwardFollowTheBrowser) {
    open();
    EXPECT_FALSE(button(11)->isEnabled());
    clickItem(2);
    EXPECT_EQ(shown(), QStringLiteral("KWGrp45665.html"));
    ASSERT_TRUE(button(10)->isEnabled());
    clickButton(10);
    EXPECT_EQ(shown(), QStringLiteral("URLGrp45665.html"));
    EXPECT_FALSE(button(8)->isEnabled()) << "an older report is not the current one";
    ASSERT_TRUE(button(11)->isEnabled());
    clickButton(11);
    EXPECT_EQ(shown(), QStringLiteral("KWGrp45665.html"));
    EXPECT_TRUE(button(8)->isEnabled());
    EXPECT_FALSE(button(11)->isEnabled());
}

// With no lookup dates, building the path fails and is logged, and nothing is built. The history
// options still open, since their dates come from the pickers.
TEST_F(ReportWindowTest, ProjectWithoutLookupsShowsABlankPage) {
    open({});
    EXPECT_TRUE(builders.calls.empty());
    EXPECT_EQ(browser()->LocationURL(), QStringLiteral("about:blank"));
    EXPECT_TRUE(log().contains(QLatin1String("frmReport_GetReportFullPath_Error: Type mismatch")));
    clickItem(7);
    EXPECT_TRUE(child<QGroupBox>("fraHistory")->isVisible()) << "history dates come from the pickers";
}

// Installing the report windows adds one entry to the unload list, and a second show reuses the
// same window.
TEST_F(ReportWindowTest, WindowHookOpensOneReportWindow) {
    makeDatabase({kNewer});
    WindowHooks& hooks = windowHooks();
    const auto previousSlot = hooks.ShowReportWindow;
    const size_t unloads = hooks.UnloadWindows.size();
    installReportWindows();
    ASSERT_TRUE(hooks.ShowReportWindow);
    hooks.ShowReportWindow(nullptr, project, vista);
    frmReport* first = userReportWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Ranking Report: Acme & Co"));
    hooks.ShowReportWindow(nullptr, project, vista);
    EXPECT_EQ(userReportWindow(), first) << "one window for the user";
    ASSERT_EQ(hooks.UnloadWindows.size(), unloads + 1);
    const QPointer<frmReport> kept = first;
    // Unloading hides the window and releases it. Posted deferred deletes do not remove it; only
    // DeleteReleasedObjects does.
    hooks.UnloadWindows.back()();
    EXPECT_EQ(userReportWindow(), nullptr);
    // Hidden at once, deleted only once the program's event loop has ended.
    ASSERT_FALSE(kept.isNull());
    EXPECT_FALSE(kept->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept.isNull());
    modCommon::DeleteReleasedObjects();
    EXPECT_TRUE(kept.isNull());
    // Shared hooks are restored so that later tests start from the same state.
    hooks.UnloadWindows.pop_back();
    hooks.ShowReportWindow = previousSlot;
}

// A window closed while its own delete code is still running must stay alive until that code
// returns. Opening reports during that time must give a new window.
TEST_F(ReportWindowTest, ReportsOpenedAgainWhileAClosedWindowsCodeStillRunsGetANewWindow) {
    makeDatabase({kNewer});
    WindowHooks& hooks = windowHooks();
    const auto previousSlot = hooks.ShowReportWindow;
    installReportWindows();
    hooks.ShowReportWindow(nullptr, project, vista);
    const QPointer<frmReport> first = userReportWindow();
    ASSERT_FALSE(first.isNull());
    // Waits up to 20 rounds of 20 ms for the first page to finish loading.
    for (int i = 0; i < 20 && first->findChild<WebView*>()->readyState() != WebView::Complete; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Delete lets events run: the user closes the window (its close box), then opens reports again.
    tree.fakeUi.msgBoxAnswers = {UiServices::vbYes};
    int yields = 0;
    bool reopened = false;
    QPointer<frmReport> second;
    // Runs each time the fake message box loops. The first call posts a close event to the first
    // window. A later call, once that window is hidden, opens reports again and keeps the new
    // window.
    tree.fakeUi.whileLooping = [&](const QString&) {
        if (++yields == 1) {
            QCoreApplication::postEvent(first->windowHandle(), new QCloseEvent);
        } else if (!reopened && first && !first->isVisible()) {
            reopened = true;
            hooks.ShowReportWindow(nullptr, project, vista);
            second = userReportWindow();
        }
    };
    auto* deleteButton = first->findChild<QToolButton*>(QStringLiteral("ToolBarButton8"));
    // A disabled QToolButton ignores click(), so the button is enabled directly, whatever state
    // the page left it in.
    deleteButton->setEnabled(true);
    deleteButton->click();
    tree.fakeUi.whileLooping = nullptr;
    ASSERT_FALSE(second.isNull()) << "reports were opened again";
    ASSERT_FALSE(first.isNull()) << "not deleted under its own code";
    EXPECT_NE(second.data(), first.data());
    // Processing deferred deletes here stands for returning to the main loop, after the first
    // window's code has finished.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // back in the program's loop
    EXPECT_TRUE(first.isNull()) << "the closed window went once its code had returned";
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Ranking Report: Acme & Co"));
    // Unloads the second window, then frees it and restores the hook slot.
    hooks.UnloadWindows.back()();
    hooks.UnloadWindows.pop_back();
    modCommon::DeleteReleasedObjects();
    hooks.ShowReportWindow = previousSlot;
}
