#include "MainLookupFixture.h"
#include "ShotFolder.h"
#include "mainwindow/MainFormPosition.h"

#include <QTabWidget>

namespace {

class FirstStartPictures : public MainLookupTest {};

} // namespace

// The window as a new user meets it, at the first-start size and maximised on two screens, while a
// lookup runs: the History Chart tab and the lookup tab with the progress bar in the toolbar.
TEST_F(FirstStartPictures, WhileALookupRuns) {
    yahooBlue = Response::stalled();
    openShoes();
    window->show();
    const QSize design = window->size();
    action(QStringLiteral("mnuLookupItem4"))->trigger();
    waitFor([&] { return lookupGrid->TextMatrix(3, 5) == QStringLiteral("Completed"); });
    auto* tabs = control<QTabWidget>(QStringLiteral("smtMain"));
    for (const QSize screen : {QSize(1280, 1024), QSize(1024, 768)}) {
        const QString name = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        const QSize firstStart = mainformpos::firstStartGeometry(design, QRect(QPoint(), screen)).size();
        for (const auto& [size, kind] :
             {std::pair{firstStart, "first-start"}, std::pair{screen, "maximised"}}) {
            window->resize(size);
            const char* tabNames[] = {"ranking", "history", "score", "lookup"};
            for (int tab = 0; tab < 4; ++tab) {
                tabs->setCurrentIndex(tab);
                waitFor([] { return false; }, 200);
                window->grab().save(
                    shotPath(QStringLiteral("%1-%2-%3")
                                 .arg(name, QString::fromLatin1(kind), QString::fromLatin1(tabNames[tab]))));
            }
        }
    }
    // Narrower than any first start: the toolbar moves what does not fit into its overflow.
    window->resize(640, 560);
    tabs->setCurrentIndex(1);
    waitFor([] { return false; }, 200);
    window->grab().save(shotPath(QStringLiteral("narrow-640-history")));
    action(QStringLiteral("mnuLookupItem6"))->trigger();
    waitFor([&] { return !window->isLookingUp(); });
}
