/*
 * Test helper that adds a report window to any fixture supplying project and vista. showWindow
 * builds, shows and prepares the window, then waits for its browser. Controls are found by object
 * name, and clicks on list bar items wait the same way. TearDown destroys the window before the
 * fixture's own teardown runs.
 */
#pragma once

#include "platform/widgets/WebView.h"
#include "reports/frmReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

// The report window over a fixture's project and ranking database, driven through its controls.
template <typename Fixture> class ReportWindowDriver : public Fixture {
protected:
    void showWindow() {
        window = std::make_unique<frmReport>();
        window->setProject(this->project);
        window->setVista(this->vista);
        window->show();
        window->Prepare();
        settle();
    }
    void TearDown() override {
        window.reset();
        Fixture::TearDown();
    }

    template <typename T> T* child(const char* name) const {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    WebView* browser() const { return child<WebView>("wbsReport"); }
    void clickItem(int item) const {
        child<QToolButton>(QStringLiteral("ctListBarItem%1").arg(item).toLatin1().constData())->click();
        settle();
    }
    // Lets the browser finish its navigation (bounded).
    void settle() const {
        QElapsedTimer clock;
        clock.start();
        // Events are processed at least once, and waiting stops at Complete or after 2000 ms.
        do
            QCoreApplication::processEvents();
        while (browser()->readyState() != WebView::Complete && clock.elapsed() < 2000);
    }

    std::unique_ptr<frmReport> window;
};
