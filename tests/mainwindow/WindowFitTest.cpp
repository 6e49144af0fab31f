/*
 * Checks that the main window's controls fit at the sizes a new user meets. userSizes builds four
 * window sizes: for each of a 1280x1024 and a 1024x768 screen, the first-start size that
 * mainformpos::firstStartGeometry derives from a 760x600 design size, then the whole screen as the
 * maximised size. Each test loads the window through the MainWindowTest fixture and calls
 * resizeTo, which lets the layout settle in the event loop. It then measures widgets in a shared
 * ancestor's coordinates with rectIn. The tests cover the controls above each tab's grid or chart,
 * the lookup grid's column widths, and the progress bar's place in the toolbar over a sweep of
 * widths.
 */
#include "MainWindowFixture.h"

#include "mainwindow/MainFormPosition.h"
#include "mainwindow/MainLayout.h"
#include "platform/grid/GridTable.h"
#include "platform/widgets/GridTableView.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Project ID used both by addProject and by clsProject::setID, so the long site saved below lands
// in the same project the window then loads.
const QString kAlphaID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

// The sizes a new user meets: the first start on a 1280x1024 and on a 1024x768 screen, and the
// window maximised on each.
struct WindowSize {
    // Streamed into every failure message, so a failing check names the size it failed at.
    const char* name;
    QSize size;
};

// The order is first start then maximised for 1280x1024, then the same pair for 1024x768. The
// first-start size is whatever firstStartGeometry returns when the screen is passed as a rect at
// the origin.
std::vector<WindowSize> userSizes() {
    // The window's design size, from which the first start grows.
    const QSize design(760, 600);
    std::vector<WindowSize> sizes;
    for (const auto& [first, maximised, screen] :
         {std::tuple{"first start on 1280x1024", "maximised on 1280x1024", QSize(1280, 1024)},
          std::tuple{"first start on 1024x768", "maximised on 1024x768", QSize(1024, 768)}}) {
        sizes.push_back({first, mainformpos::firstStartGeometry(design, QRect(QPoint(), screen)).size()});
        sizes.push_back({maximised, screen});
    }
    return sizes;
}

// The widget's top-left is mapped through mapTo and its size is kept, so widgets with different
// parents can be compared with contains and intersects in one coordinate system. The ancestor must
// really be an ancestor of the widget, as mapTo requires.
QRect rectIn(const QWidget* widget, const QWidget* ancestor) {
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

class WindowFitTest : public MainWindowTest {
protected:
    void resizeTo(const QSize& size) {
        window->resize(size);
        // Processes the resize and layout events before any measuring, so sizes and positions read
        // afterwards are the laid-out ones.
        QApplication::processEvents();
    }
};

// The lists, date pickers and captions above each tab's grid or chart: inside the tab, wide enough
// for their text and drop-down arrow, over no other one and above the grid or chart.
TEST_F(WindowFitTest, ControlsAboveTheGridAndChartsShowWholeInTheirTab) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    // A site long enough for the Ranking tab's longest title.
    const QString longSite = QStringLiteral("www.a-rather-long-shop-name-for-shoes.com/outlet");
    {
        clsProject project;
        project.setID(kAlphaID);
        project.GetSettings(false);
        auto site = std::make_shared<clsURL>();
        site->setURL(longSite);
        project.URLs()->Add(site, site->URL());
        // The site is saved before loadWindow, so the window's URL list already holds it when it
        // starts.
        ASSERT_TRUE(project.SaveSettings());
    }
    loadWindow();
    auto* view = control<QComboBox>(QStringLiteral("cboView"));
    view->setCurrentIndex(view->findText(QStringLiteral("Selected URL Rank")));
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
    // emits it to make the window react as to a pick.
    emit view->activated(view->currentIndex());
    auto* sites = control<QTreeWidget>(QStringLiteral("lvwURLs"));
    QTreeWidgetItem* longItem = sites->findItems(longSite, Qt::MatchFixedString).value(0);
    ASSERT_TRUE(longItem);
    sites->setCurrentItem(longItem);
    // setCurrentItem does not emit itemClicked, so the click is emitted by hand to select the site
    // as a user would.
    emit sites->itemClicked(longItem, 0);
    // The caption keeps only the first 40 characters of the site. This confirms the long title is
    // on show before any width is measured.
    ASSERT_EQ(control<QLabel>(QStringLiteral("lblView"))->text(),
              QStringLiteral("Report for URL: ") + longSite.left(40));
    // For each tab: its index in smtMain, the page the rects are measured in, the controls that
    // must each fit, and the widget that must start below all of them.
    const struct {
        int tab;
        const char* page;
        QStringList controls;
        const char* below;
    } tabs[] = {
        {0,
         "tabRanking",
         {"lblViewCaption", "cboView", "lblReportDate", "cboReportDate", "lblCompare", "cboCompare",
          "lblFilter", "cboFilter", "lblGroupBy", "cboGroupBy", "cmdViewReport", "lblView"},
         "grdReport"},
        {1,
         "tabHistoryChart",
         {"XPFrmCompareSetting", "lblChartType", "cboChartType", "lblFrom", "dtpFrom", "lblTo", "dtpTo"},
         "drwGraph"},
        {2,
         "tabRankingScore",
         {"lblScoreChartType", "cboScoreChartType", "lblScoreFrom", "dtpScoreFrom", "lblScoreTo",
          "dtpScoreTo"},
         "sstScore"},
    };
    // The compare panel's own controls stay inside it.
    const auto* panel = control(QStringLiteral("XPFrmCompareSetting"));
    const QStringList inPanel{"optCompareSetting2", "lblCompare1", "cboCompare1",    "lblCompare2",
                              "cboCompare2",        "lblSelect3",  "lblSelect3Value"};
    for (const WindowSize& size : userSizes()) {
        resizeTo(size.size);
        ASSERT_EQ(window->size(), size.size);
        for (const auto& tab : tabs) {
            control<QTabWidget>(QStringLiteral("smtMain"))->setCurrentIndex(tab.tab);
            QApplication::processEvents();
            const auto* page = control(QString::fromLatin1(tab.page));
            // Lowest bottom edge among the tab's controls, in page coordinates; the grid or chart
            // must start below it.
            int bottom = 0;
            for (const QString& name : tab.controls) {
                const QWidget* widget = control(name);
                const std::string where = std::string(size.name) + ": " + name.toStdString();
                const QRect place = rectIn(widget, page);
                EXPECT_TRUE(page->rect().contains(place)) << where;
                // A push button's style asks for more than its text needs.
                const auto* button = qobject_cast<const QPushButton*>(widget);
                // A push button must be at least its text's advance plus 8 pixels wide; any other
                // control must be at least its minimumSizeHint width.
                EXPECT_GE(widget->width(), button
                                               ? button->fontMetrics().horizontalAdvance(button->text()) + 8
                                               : widget->minimumSizeHint().width())
                    << where;
                // Each pair is checked from both sides, so one overlap is reported twice, once
                // under each control's name.
                for (const QString& other : tab.controls)
                    if (other != name)
                        EXPECT_FALSE(place.intersects(rectIn(control(other), page)))
                            << where << " over " << other.toStdString();
                bottom = std::max(bottom, place.bottom());
            }
            // Strictly greater, because QRect::bottom is the last pixel row inside the rect: the
            // grid or chart may not share a row with any control.
            EXPECT_GT(rectIn(control(QString::fromLatin1(tab.below)), page).top(), bottom)
                << size.name << ": " << tab.below;
        }
        // Measured in the panel's own coordinates, once per size after all tabs have been visited.
        for (const QString& name : inPanel)
            EXPECT_TRUE(panel->rect().contains(rectIn(control(name), panel)))
                << size.name << ": " << name.toStdString();
    }
}

// The lookup grid during a lookup: its columns fit the grid, the status column shows its text whole.
TEST_F(WindowFitTest, TheLookupGridShowsEveryColumnWhole) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    loadWindow();
    // Tab 3 holds the lookup grid.
    control<QTabWidget>(QStringLiteral("smtMain"))->setCurrentIndex(3);
    auto* view = control<GridTableView>(QStringLiteral("grdlookUp"));
    GridTable& grid = view->grid();
    // Three rows: row 0 above, and rows 1 and 2, which the loop below fills.
    grid.setRows(3);
    const char* rows[][6] = {{"Google", "red shoes", "1000", "2", "1", "Completed"},
                             {"Yahoo", "blue shoes", "", "", "", "Receiving..."}};
    for (int row = 1; row <= 2; ++row)
        for (int col = 0; col < 6; ++col)
            grid.setTextMatrix(row, col, QString::fromLatin1(rows[row - 1][col]));
    for (const WindowSize& size : userSizes()) {
        resizeTo(size.size);
        int total = 0;
        for (int col = 0; col < 6; ++col)
            total += view->columnWidth(col);
        // The six column widths together must fit the viewport, so no column is cut off at the
        // right.
        EXPECT_LE(total, view->viewport()->width()) << size.name;
        // The status column must be at least 16 pixels wider than "Receiving...", its longest text
        // here.
        EXPECT_GE(view->columnWidth(5),
                  view->fontMetrics().horizontalAdvance(QStringLiteral("Receiving...")) + 16)
            << size.name;
    }
}

// While a lookup runs the bar shows in the toolbar band and lies over no button that can be seen,
// whatever the window's width.
TEST_F(WindowFitTest, TheProgressBarCoversNoToolbarButtonAtAnyWidth) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    loadWindow();
    // Puts the window in its lookup state through the test access, so UpdateUI shows the bar
    // without a real lookup running.
    frmMainTestAccess::setLookingUp(*window, true);
    window->UpdateUI();
    const auto* bar = control<QProgressBar>(QStringLiteral("pbrSearch"));
    const auto* toolbar = control<QToolBar>(QStringLiteral("RussOffice2003Toolbar1"));
    // Returns the name and text of each visible toolbar button the bar overlaps, all in window
    // coordinates, and expects the bar to lie within the toolbar. When the bar is hidden it
    // returns an empty list, so the sweep below passes for widths at which the layout hides it.
    const auto covered = [&](const char* name) {
        QStringList buttons;
        if (!bar->isVisible())
            return buttons;
        const QRect place = rectIn(bar, window.get());
        EXPECT_TRUE(rectIn(toolbar, window.get()).contains(place)) << name;
        for (const QToolButton* button : toolbar->findChildren<QToolButton*>())
            if (button->isVisible() && place.intersects(rectIn(button, window.get())))
                buttons << button->objectName() + QLatin1Char(' ') + button->text();
        return buttons;
    };
    for (const WindowSize& size : userSizes()) {
        resizeTo(size.size);
        // At the four user sizes the bar must be on show and at least 60 pixels wide.
        EXPECT_TRUE(bar->isVisible()) << size.name;
        EXPECT_GE(bar->width(), 60) << size.name;
        EXPECT_EQ(covered(size.name), QStringList()) << size.name;
    }
    // 141 widths from 300 to 1700 in steps of 10, all at a height of 700.
    for (int width = 300; width <= 1700; width += 10) {
        resizeTo(QSize(width, 700));
        EXPECT_EQ(covered("any width"), QStringList()) << width;
    }
    // Wide enough, the bar keeps the program's place: 7200 twips from the window's right edge.
    resizeTo(QSize(1280, 1024));
    // The central widget's width is turned into twips, 7200 is taken off, and mainlayout::toPixels
    // turns the result back into the expected left edge.
    EXPECT_EQ(rectIn(bar, window->centralWidget()).left(),
              mainlayout::toPixels(window->centralWidget()->width() * kTwipsPerPixel - 7200));
}

} // namespace
