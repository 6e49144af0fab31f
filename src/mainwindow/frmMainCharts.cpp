// The main window's history and score chart tabs and the ranking summary.
#include "core/modCommon.h"
#include "mainwindow/MainCharts.h"
#include "mainwindow/frmMain.h"
#include "platform/documents/ChartSurface.h"
#include "platform/grid/GridTable.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbDate.h"
#include "platform/vb/VbError.h"
#include "platform/widgets/ChartView.h"
#include "platform/widgets/CollapsiblePanel.h"
#include "platform/widgets/GridTableView.h"
#include "projects/WindowHooks.h"
#include "projects/clsVista.h"
#include "reports/modGraph.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

using namespace mainCharts;

namespace {

// Hands a mouse press on a widget to a function, leaving the event to the widget.
class MousePressFilter : public QObject {
public:
    // The filter is made a child of the given parent, so it is deleted with that parent; the
    // function is moved in once and called on each mouse press the watched object receives.
    MousePressFilter(QObject* parent, std::function<void(QMouseEvent*)> onPress)
        : QObject(parent), m_onPress(std::move(onPress)) {}

protected:
    // Only button presses reach the function. The base-class result is returned afterwards, so the
    // watched widget still gets the press and every other event passes through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            m_onPress(static_cast<QMouseEvent*>(event));
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QMouseEvent*)> m_onPress;
};

// With nothing selected this throws the "object not set" error, which the chart methods' catch
// blocks turn into a log line instead of a chart. With several items selected, column 0 of the
// first selected item gives the text.
QString selectedText(const QTreeWidget* list) {
    const QList<QTreeWidgetItem*> items = list->selectedItems();
    if (items.isEmpty())
        throw vb::VbError(vb::ErrObjectNotSet);
    return items.first()->text(0);
}

// Each call builds a new ranking, so the selection and the two compare rankings built from it
// share no state.
RankingPtr makeRanking(const QString& engine, const QString& keyword, const QString& url) {
    auto ranking = std::make_shared<clsRanking>();
    ranking->setEngine(engine);
    ranking->setKeyword(keyword);
    ranking->setURL(url);
    return ranking;
}

// A compare list names something from entry 1 on; entry 0 is "<None>".
QString listChoice(const QComboBox* list) {
    // Index 0 ("<None>") and -1 (an empty list) both give an empty string, so a compare with
    // nothing chosen carries an empty engine or URL.
    return list->currentIndex() >= 1 ? list->currentText() : QString();
}

vb::Date pickerDate(const QDateEdit* picker) {
    return vb::fromQDate(picker->date());
}

// A project whose ranking database could not be opened is drawn as one without lookups: what the
// database gives for a range without lookup days, the from date with nothing found.
std::vector<RankingPositionRow> noLookupPositions(vb::Date from) {
    // One row at the from day with the remaining three fields zero, so the chart still has its
    // first date to draw.
    return {{vb::DaySerial(from), 0, 0, 0}};
}

std::vector<RankingScoreRow> noLookupScores(vb::Date from) {
    // A single row at the from date whose score text is "0".
    return {{vb::GeneralDate(from), QStringLiteral("0")}};
}

// A day without lookups: one entry without a name, scoring 0.
NameValueCollectionPtr noLookupURLScores() {
    // The result is never empty, so the URL score charts always get one entry to draw.
    auto scores = std::make_shared<NameValueCollection>();
    scores->Add(std::make_shared<clsNameValue>(QString(), QStringLiteral("0")));
    return scores;
}

} // namespace

// Called once after every chart widget exists, since each pointer used here must already be set.
// Connections are made after construction, so the dates and lists set while building never reach
// these handlers.
void frmMain::ConnectChartControls() {
    drwGraph->setRedraw([this] { CreateChart(); });
    drwScore->setRedraw([this] { CreateScoreChart(); });
    // The map key is copied into each lambda, so one handler serves all three options and learns
    // which one was clicked.
    for (const auto& [index, option] : optCompareSetting)
        connect(option, &QRadioButton::clicked, this, [this, i = index] { optCompareSetting_Click(i); });
    // Clearing the list emits index -1; that is skipped so an emptied list never triggers a draw.
    connect(cboCompare1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            cboCompare1_Click();
    });
    connect(cboCompare2, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            cboCompare2_Click();
    });
    connect(cboChartType, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_bLoading)
            CreateChart();
    });
    connect(cmdGraph, &QPushButton::clicked, this, [this] { CreateChart(); });
    // The pickers are also set by the project's dates; only a person's change redraws.
    for (QDateEdit* picker : {dtpFrom, dtpTo})
        connect(picker, &QDateEdit::dateChanged, this, [this] {
            // m_bFillingDates covers dates set by code, and m_bLoadingProject covers a project
            // switch. Either one stops the redraw, which is left to the caller.
            if (!m_bFillingDates && !m_bLoadingProject)
                CreateChart();
        });
    for (QDateEdit* picker : {dtpScoreFrom, dtpScoreTo})
        connect(picker, &QDateEdit::dateChanged, this, [this] {
            if (!m_bFillingDates && !m_bLoadingProject)
                CreateScoreChart();
        });
    // A score tab switch swaps the range pickers for the day list and redraws; see sstScore_Click.
    connect(sstScore, &QTabBar::currentChanged, this, [this] { sstScore_Click(); });
    connect(cboScoreChartType, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_bLoading)
            CreateScoreChart();
    });
    connect(cboDateScore, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The day list draws only for a real index, and never while the window or a project loads.
        if (index >= 0 && !m_bLoading && !m_bLoadingProject)
            CreateScoreChart();
    });
    for (const auto& [index, action] : mnuCompareItem)
        connect(action, &QAction::triggered, this, [this, i = index] { mnuCompareItem_Click(i); });
    grdKeywords->viewport()->installEventFilter(new MousePressFilter(this, [this](QMouseEvent* mouse) {
        // The compare menu opens only on the History Chart tab (index 1) in keyword mode, where a
        // keyword from the grid can be sent to a compare box. The press itself still reaches the
        // grid.
        if (mouse->button() == Qt::RightButton && smtMain->currentIndex() == 1 &&
            CompareSetting() == CompareByKeyword)
            mnuCompare->popup(mouse->globalPosition().toPoint());
    }));
}

// A To picker moves forward only when it sat exactly on the previous latest day, so a range a
// person ended earlier stays put. For example, with latest day 10 and new day 11, a picker on day
// 10 moves to 11, while a picker on day 8 stays. Invalid dates, or a new day not after the latest,
// change nothing.
void frmMain::ChartRangesFollowNewDay(vb::Date previousLatest, vb::Date newDay) {
    const QDate latest = vb::toQDate(previousLatest);
    const QDate day = vb::toQDate(newDay);
    if (!latest.isValid() || !day.isValid() || day <= latest)
        return;
    const auto follow = [&](QDateEdit* picker) {
        if (!picker || picker->date() != latest)
            return false;
        // Blocking dateChanged stops the connected redraw here; the redraw below then runs once,
        // and only for a tab that is shown.
        const QSignalBlocker blocker(picker);
        picker->setDate(day);
        return true;
    };
    const bool historyMoved = follow(dtpTo);
    const bool scoreMoved = follow(dtpScoreTo);
    // A hidden tab is drawn when it is shown.
    if (historyMoved && smtMain->currentIndex() == 1)
        CreateChart();
    if (scoreMoved && smtMain->currentIndex() == 2)
        CreateScoreChart();
}

// Filling is done with signals blocked so it draws nothing. Index 0 is Bar: both draw methods
// treat index 0 as bars and any other index as lines.
void frmMain::PopulateChartTypes() {
    for (QComboBox* list : {cboChartType, cboScoreChartType}) {
        const QSignalBlocker blocker(list);
        list->clear();
        list->addItems({QStringLiteral("Bar"), QStringLiteral("Line")});
        list->setCurrentIndex(0);
    }
}

int frmMain::CompareSetting() const {
    // Keyword mode is the fallback when neither the URL nor the Engine option is checked. at()
    // throws if either option is missing from the map.
    for (int index : {CompareByURL, CompareByEngine})
        if (optCompareSetting.at(index)->isChecked())
            return index;
    return CompareByKeyword;
}

// Builds the selected ranking and two compare rankings according to the compare mode, then fetches
// positions for all three over the picker range and draws a bar or line chart. The inputs are
// disabled for the draw. They are enabled again after the try block, so this also happens when an
// error was caught.
void frmMain::CreateChart() {
    // Nothing to draw from while the window loads or without a project.
    if (m_bLoading || !m_oProject)
        return;
    const QList<QWidget*> inputs{cmdGraph, lvwEngines, grdKeywords, lvwURLs};
    for (QWidget* input : inputs)
        input->setEnabled(false);
    try {
        bool valid = false;
        const QString keyword = SelectedKeyword(valid);
        const QString dateRange = DateRangeText(pickerDate(dtpFrom), pickerDate(dtpTo));
        const int setting = CompareSetting();
        const QString engine = selectedText(lvwEngines);
        const QString url = selectedText(lvwURLs);
        const RankingPtr selection = makeRanking(engine, keyword, url);
        RankingPtr compare1, compare2;
        QString text1, text2;
        // Fills label rows 1 to 3. In each mode the last row names the value the compares are
        // varied against.
        const auto labels = [this](const char* l1, const QString& v1, const char* l2, const QString& v2,
                                   const char* l3, const QString& v3) {
            lblSelect[1]->setText(QString::fromLatin1(l1));
            lblSelectValue[1]->setText(v1);
            lblSelect[2]->setText(QString::fromLatin1(l2));
            lblSelectValue[2]->setText(v2);
            lblSelect[3]->setText(QString::fromLatin1(l3));
            lblSelectValue[3]->setText(v3);
        };
        // URL mode varies only the URL and keeps engine and keyword. text1 and text2 take the raw
        // list text, so "<None>" reaches the captions while its ranking gets an empty URL.
        if (setting == CompareByURL) {
            labels("Engine:", engine, "Keyword:", keyword, "Selected URLs", url);
            compare1 = makeRanking(engine, keyword, listChoice(cboCompare1));
            compare2 = makeRanking(engine, keyword, listChoice(cboCompare2));
            text1 = cboCompare1->currentText();
            text2 = cboCompare2->currentText();
        } else if (setting == CompareByEngine) {
            labels("Keyword:", keyword, "URLs", url, "Selected Engine:", engine);
            compare1 = makeRanking(listChoice(cboCompare1), keyword, url);
            compare2 = makeRanking(listChoice(cboCompare2), keyword, url);
            text1 = cboCompare1->currentText();
            text2 = cboCompare2->currentText();
        } else {
            // Keyword mode takes the compare keywords from the free text boxes, which are filled
            // by typing or from the compare menu.
            labels("Engine:", engine, "URLs", url, "Selected Keyword:", keyword);
            compare1 = makeRanking(engine, txtCompare1->text(), url);
            compare2 = makeRanking(engine, txtCompare2->text(), url);
            text1 = txtCompare1->text();
            text2 = txtCompare2->text();
        }
        std::vector<RankingPositionRow> rows;
        // With no position in the range the rows still hold the dates: the chart shows them empty.
        if (m_oVista)
            m_oVista->PopThreeArray(rows, selection, compare1, compare2, pickerDate(dtpFrom),
                                    pickerDate(dtpTo));
        else
            rows = noLookupPositions(pickerDate(dtpFrom));
        drwGraph->syncSizeToSurface();
        if (cboChartType->currentIndex() == 0) {
            modGraph::DrawBarChart(rows, drwGraph->surface(), *selection,
                                   HistoryCompareCaption(setting, text1, text2), dateRange);
        } else {
            // The line chart receives the compare mode as a modGraph kind. The bar chart gets a
            // caption built from the same setting instead.
            const int kind = setting == CompareByURL      ? modGraph::CompareURLs
                             : setting == CompareByEngine ? modGraph::CompareEngines
                                                          : modGraph::CompareKeywords;
            modGraph::DrawLineChart(rows, drwGraph->surface(), *selection, kind, text1, text2, dateRange);
        }
        drwGraph->refresh();
    } catch (const std::exception& e) {
        // Any std::exception, including the error thrown for an empty engine or URL selection, is
        // only logged. refresh is then skipped, so the view keeps its previous chart.
        modCommon::WriteLog(QStringLiteral("frmMain_CreateChart_Error: ") + vb::describe(e));
    }
    for (QWidget* input : inputs)
        input->setEnabled(true);
}

// The chart drawn is chosen by the current score tab's caption, compared without case. Project and
// Engine draw range scores from the score pickers. URL draws one day's score per URL, using the
// day picked in cboDateScore. Any other caption returns without drawing. Unlike CreateChart, no
// inputs are disabled here.
void frmMain::CreateScoreChart() {
    if (m_bLoading || !m_oProject)
        return;
    try {
        const vb::Date from = pickerDate(dtpScoreFrom);
        const vb::Date to = pickerDate(dtpScoreTo);
        const QString dateRange = DateRangeText(from, to);
        const QString kind = sstScore->tabText(sstScore->currentIndex());
        const auto same = [&kind](const char* text) {
            return kind.compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
        };
        ChartSurface& chart = drwScore->surface();
        drwScore->syncSizeToSurface();
        const bool bars = cboScoreChartType->currentIndex() == 0;
        // Project passes an empty engine. Engine needs an engine selected, or selectedText throws
        // and the old chart stays.
        if (same("Project") || same("Engine")) {
            QString title, engine;
            if (same("Project")) {
                title = QStringLiteral("Ranking score for project: ") + m_oProject->Name();
            } else {
                engine = selectedText(lvwEngines);
                title = QStringLiteral("Ranking score for ") + engine;
            }
            std::vector<RankingScoreRow> rows;
            if (m_oVista)
                m_oVista->GetScores(rows, from, to, m_oProject->URLs(), engine);
            else
                rows = noLookupScores(from);
            if (bars)
                modGraph::DrawBarScoreChart(rows, chart, title, dateRange);
            else
                modGraph::DrawLineScoreChart(rows, chart, title, dateRange);
        } else if (same("URL")) {
            const auto day = vb::ParseDate(cboDateScore->currentText());
            // Date text that does not parse, which includes an empty day list, raises a VbError
            // that the catch below logs.
            if (!day)
                throw vb::VbError(13);
            NameValueCollectionPtr scores =
                m_oVista ? m_oVista->GetURLScores(*day, m_oProject->URLs()) : noLookupURLScores();
            // A null collection is replaced by an empty one, so the draw calls always get an
            // object.
            if (!scores)
                scores = std::make_shared<NameValueCollection>();
            if (bars)
                modGraph::DrawBarScoreURLChart(*scores, chart, vb::ShortDate(*day));
            else
                modGraph::DrawLineScoreURLChart(*scores, chart, vb::ShortDate(*day));
        } else {
            // Returning here skips refresh, so the view is left as it was.
            return;
        }
        drwScore->refresh();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_CreateScoreChart_Error: ") + vb::describe(e));
    }
}

void frmMain::PopulateComparedEngine() {
    // While m_bFillingCompare is set, cboCompare1_Click draws nothing. cboCompare2_Click does not
    // check the flag, so the explicit call at the end gives the single redraw. The flag is cleared
    // after the catch, so an exception never leaves the first list muted.
    m_bFillingCompare = true;
    try {
        {
            // The lists are filled quietly; the final choice of "<None>" is the one click below.
            const QSignalBlocker b1(cboCompare1), b2(cboCompare2);
            cboCompare1->clear();
            cboCompare2->clear();
            cboCompare1->addItem(QStringLiteral("<None>"));
            cboCompare2->addItem(QStringLiteral("<None>"));
            if (m_oProject) {
                const EngineCollection& engines = *m_oProject->Engines();
                // The engine collection is 1-based: Item(1) to Item(Count).
                for (int i = 1; i <= engines.Count(); ++i) {
                    cboCompare1->addItem(engines.Item(i));
                    cboCompare2->addItem(engines.Item(i));
                }
            }
        }
        // After the "<None>" entry the count is at least 1, so both lists are reset to "<None>"
        // and the two click handlers run each time.
        if (cboCompare1->count() > 0) {
            cboCompare1->setCurrentIndex(0);
            cboCompare2->setCurrentIndex(0);
            cboCompare1_Click();
            cboCompare2_Click();
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_PopulateComparedEngine_Error: ") + vb::describe(e));
    }
    m_bFillingCompare = false;
}

void frmMain::PopulateComparedURL() {
    // This is the same refill as the engine version, except that the entries are column 0 of each
    // top-level item in lvwURLs, in list order.
    m_bFillingCompare = true;
    try {
        {
            const QSignalBlocker b1(cboCompare1), b2(cboCompare2);
            cboCompare1->clear();
            cboCompare2->clear();
            cboCompare1->addItem(QStringLiteral("<None>"));
            cboCompare2->addItem(QStringLiteral("<None>"));
            for (int i = 0; i < lvwURLs->topLevelItemCount(); ++i) {
                cboCompare1->addItem(lvwURLs->topLevelItem(i)->text(0));
                cboCompare2->addItem(lvwURLs->topLevelItem(i)->text(0));
            }
        }
        if (cboCompare1->count() > 0) {
            cboCompare1->setCurrentIndex(0);
            cboCompare2->setCurrentIndex(0);
            cboCompare1_Click();
            cboCompare2_Click();
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_PopulateComparedEngine_Error: ") + vb::describe(e));
    }
    m_bFillingCompare = false;
}

// The first list skips the clicks of a refill; the second draws once at its end.
void frmMain::cboCompare1_Click() {
    if (!m_bLoading && !m_bFillingCompare)
        CreateChart();
}

void frmMain::cboCompare2_Click() {
    // This list checks m_bLoadingProject rather than m_bFillingCompare, so a refill still draws
    // through it, but a project switch does not.
    if (!m_bLoading && !m_bLoadingProject)
        CreateChart();
}

void frmMain::optCompareSetting_Click(int index) {
    // Indexes outside the three modes are ignored. Only keyword mode draws here. The URL and
    // Engine modes draw through the refill's final cboCompare2_Click.
    if (index < CompareByURL || index > CompareByKeyword)
        return;
    SetCompareInputs(index);
    if (index == CompareByKeyword && !ShuttingDown())
        CreateChart();
}

void frmMain::SetCompareInputs(int index) {
    // Keyword mode shows the text boxes and the Draw button; the other modes show the lists in the
    // same places. Yield lets pending events run, and the window may begin closing during it, so
    // ShuttingDown is checked again before the refill.
    const bool lists = index != CompareByKeyword;
    cmdGraph->setVisible(!lists);
    txtCompare1->setVisible(!lists);
    txtCompare2->setVisible(!lists);
    cboCompare1->setVisible(lists);
    cboCompare2->setVisible(lists);
    ui().Yield();
    if (ShuttingDown())
        return;
    if (index == CompareByURL)
        PopulateComparedURL();
    else if (index == CompareByEngine)
        PopulateComparedEngine();
}

void frmMain::sstScore_Click() {
    // Tab indexes 0 to 2 become 1 to 3. The URL tab hides the range pickers and shows the day
    // list. Any other index, such as -1 with no current tab, leaves visibility as it was but still
    // draws.
    const int index = sstScore->currentIndex() + 1; // tabs 1 Project, 2 Engine, 3 URL
    if (index == 1 || index == 2 || index == 3) {
        const bool range = index != 3;
        for (QWidget* control :
             std::initializer_list<QWidget*>{lblScoreFrom, dtpScoreFrom, lblScoreTo, dtpScoreTo})
            control->setVisible(range);
        lblScoreDate->setVisible(!range);
        cboDateScore->setVisible(!range);
    }
    CreateScoreChart();
}

void frmMain::mnuCompareItem_Click(int index) {
    // Takes column 0 of the keyword grid's current row. A row before FixedRows or at or past Rows
    // gives empty text, which clears the chosen compare box. Indexes other than 1 and 2 do
    // nothing.
    const GridTable& grid = grdKeywords->grid();
    const int row = grid.Row();
    const QString keyword =
        row >= grid.FixedRows() && row < grid.Rows() ? grid.TextMatrix(row, 0) : QString();
    if (index == 1)
        txtCompare1->setText(keyword);
    else if (index == 2)
        txtCompare2->setText(keyword);
}

void frmMain::ClearCharts() {
    // A fresh surface has no image, which the view shows as a blank chart.
    for (ChartView* view : {drwGraph, drwScore}) {
        // Assigning a new surface discards the old image.
        view->surface() = ChartSurface();
        view->syncSizeToSurface();
        view->refresh();
    }
    // Only the value labels are cleared; the captions in lblSelect keep their text.
    for (const auto& [index, value] : lblSelectValue)
        value->clear();
}

void frmMain::RefreshChartsForProject() {
    // The lists' own redraw is skipped while a project loads; the caller redraws the shown tab.
    SetCompareInputs(CompareSetting());
}
