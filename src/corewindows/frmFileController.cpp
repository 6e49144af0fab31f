/*
 * Draws a small non-modal dialog with a label and a progress bar, kept as one shared window behind
 * instance and existing. begin sets the label, scales the range so it fits the bar's int range,
 * and shows the window. setProgress clamps and scales each value the same way. unload only hides
 * the window and clears the owner.
 */
#include "corewindows/frmFileController.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <limits>

frmFileController::frmFileController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmFileController"));
    setWindowTitle(QStringLiteral("Open/Save File"));
    setModal(false);
    lblTitle = new QLabel(QStringLiteral("Please wait while process file ..."), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(ProgressBar1);
    resize(360, 90);
}

namespace {
QPointer<frmFileController>& theWindow() {
    // The QPointer turns null when the window is deleted, so instance then makes a fresh window.
    static QPointer<frmFileController> window;
    return window;
}
} // namespace

frmFileController* frmFileController::instance() {
    if (!theWindow())
        theWindow() = new frmFileController();
    return theWindow();
}

frmFileController* frmFileController::existing() {
    return theWindow();
}

void frmFileController::create(clsFileController* owner) {
    m_owner = owner;
}

void frmFileController::begin(const QString& title, qint64 maximum) {
    m_maximum = std::max<qint64>(maximum, 0);
    m_scale = 1;
    // The range is divided by powers of 1024 until it fits an int. For 3,000,000,000 the scale
    // becomes 1024 and the bar's maximum 2,929,687.
    while (m_maximum / m_scale > std::numeric_limits<int>::max())
        m_scale *= 1024;
    lblTitle->setText(title);
    ProgressBar1->setRange(0, static_cast<int>(m_maximum / m_scale));
    ProgressBar1->setValue(0);
    show();
    repaint();
}

void frmFileController::setProgress(qint64 value) {
    // Values outside 0 to the maximum are clamped, so callers may report past the end.
    const qint64 bounded = std::clamp<qint64>(value, 0, m_maximum);
    ProgressBar1->setValue(static_cast<int>(bounded / m_scale));
    // Paints the bar without letting other events run in the middle of a list operation.
    ProgressBar1->repaint();
}

void frmFileController::unload() {
    hide();
    m_owner = nullptr;
}
