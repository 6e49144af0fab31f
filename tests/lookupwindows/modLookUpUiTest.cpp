/*
 * Checks that UnloadForm sets the caller's pointer to null, does nothing for a null pointer, and
 * that the widget is gone once deferred deletions are delivered.
 */
#include "lookupwindows/modLookUpUi.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace modLookUp;

TEST(modLookUp, UnloadFormClosesAndClears) {
    auto* form = new QWidget();
    QPointer<QWidget> watch(form);
    UnloadForm(form);
    EXPECT_EQ(form, nullptr);
    QWidget* none = nullptr;
    UnloadForm(none); // nothing to do
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}
