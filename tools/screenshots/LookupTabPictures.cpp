/*
 * Runs a lookup in the main window while the yahooBlue reply stalls, and saves pictures of the
 * running lookup tab, of the ranking tab once the lookup ends, and of the result file viewer if it
 * opens.
 */
#include "MainLookupFixture.h"
#include "ShotFolder.h"

#include <QTabWidget>

namespace {

class LookupTabPictures : public MainLookupTest {};

} // namespace

// The lookup tab while one reply stalls, then the ranking tab and the last result file.
TEST_F(LookupTabPictures, DuringAndAfterALookup) {
    yahooBlue = Response::stalled();
    openShoes();
    window->resize(1000, 700);
    window->show();
    action(QStringLiteral("mnuLookupItem4"))->trigger();
    // Row 3 reaches Completed while the stalled reply keeps the lookup running, so the first
    // picture shows finished and unfinished rows together.
    waitFor([&] { return lookupGrid->TextMatrix(3, 5) == QStringLiteral("Completed"); });
    // A predicate that never holds turns this into a plain 300 pause before the grab.
    waitFor([] { return false; }, 300);
    window->grab().save(shotPath(QStringLiteral("lookup-running")));
    action(QStringLiteral("mnuLookupItem6"))->trigger();
    waitFor([&] { return !window->isLookingUp(); });
    selectEngine(0);
    selectKeywords({0});
    frmMainTestAccess::populateLastResult(*window);
    control<QTabWidget>(QStringLiteral("smtMain"))->setCurrentIndex(0);
    waitFor([] { return false; }, 300);
    window->grab().save(shotPath(QStringLiteral("lookup-ranking")));
    action(QStringLiteral("mnuShowResultFileItem1"))->trigger();
    waitFor([] { return false; }, 300);
    if (auto* viewer = window->findChild<QWidget*>(QStringLiteral("frmResultFile")))
        viewer->grab().save(shotPath(QStringLiteral("lookup-result-file")));
}
