#pragma once

// For tests that show real Qt dialogs: links Qt Widgets, so header only.

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <functional>
#include <utility>

// While alive, hands each dialog window that shows to `seen`, once the dialog's own loop runs
// (queued), as a person would who sees it.
class ShownDialogs : public QObject {
public:
    explicit ShownDialogs(std::function<void(QDialog&)> seen) : m_seen(std::move(seen)) {
        QApplication::instance()->installEventFilter(this);
    }
    ~ShownDialogs() override { QApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = event->type() == QEvent::Show ? qobject_cast<QDialog*>(watched) : nullptr;
        if (dialog && dialog->isWindow())
            QMetaObject::invokeMethod(
                this,
                [this, shown = QPointer<QDialog>(dialog)] {
                    if (shown && shown->isVisible())
                        m_seen(*shown);
                },
                Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void(QDialog&)> m_seen;
};
