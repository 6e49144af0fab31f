#pragma once

// For tests that show the real Qt save dialog (UiServicesQt): links Qt Widgets, so header only.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <utility>

// Answers the next save dialog as a user would: moves down the filter list to filter
// `filterIndex` (1-based), types `name` (a plain name or a whole path) and presses Save. A question
// whether to replace a file is answered `replace` (its text kept in `replaceQuestion`); after No the
// user cancels the dialog.
class SaveDialogUser {
public:
    SaveDialogUser(int filterIndex, QString name, QMessageBox::StandardButton replace = QMessageBox::Yes)
        : m_filterIndex(filterIndex), m_name(std::move(name)), m_replace(replace) {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { answer(); });
        m_poll.start(10);
    }

    QString replaceQuestion;

private:
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            replaceQuestion = box->text();
            box->button(m_replace)->click();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return;
        if (m_saved) {
            if (m_replace == QMessageBox::No && !replaceQuestion.isEmpty())
                dialog->reject();
            return;
        }
        m_saved = true;
        auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        for (int i = filters->currentIndex() + 1; i < m_filterIndex; ++i) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(filters, &down);
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(m_name);
        // Queued: a replace question runs a loop of its own, in which this poll must run again.
        QMetaObject::invokeMethod(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save),
                                  &QAbstractButton::click, Qt::QueuedConnection);
    }

    const int m_filterIndex;
    const QString m_name;
    const QMessageBox::StandardButton m_replace;
    bool m_saved = false;
    QTimer m_poll;
};
