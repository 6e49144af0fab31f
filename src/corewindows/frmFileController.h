#pragma once

#include <QDialog>

class clsFileController;
class QLabel;
class QProgressBar;

// The small progress window shown while a list file is loaded or saved. One for the program.
class frmFileController : public QDialog {
    Q_OBJECT
public:
    explicit frmFileController(QWidget* parent = nullptr);

    // The program's one progress window, made on first use.
    static frmFileController* instance();
    // That window when it exists, else null.
    static frmFileController* existing();

    // Keeps the controller that now uses the window (the most recently created one).
    void create(clsFileController* owner);
    clsFileController* owner() const { return m_owner; }

    // Shows the window (not modal) with this text and range, and paints it once.
    void begin(const QString& title, qint64 maximum);
    void setProgress(qint64 value);
    // Hides the window again and lets go of its controller.
    void unload();

    QLabel* lblTitle;
    QProgressBar* ProgressBar1;

private:
    clsFileController* m_owner = nullptr;
    qint64 m_maximum = 0;
    int m_scale = 1; // the bar's range is an int
};
