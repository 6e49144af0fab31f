#pragma once

#include <QWidget>
#include <memory>

class QTimer;
namespace Ui {
class frmSplash;
}

// The picture window shown while the program starts: on top, without taking the focus, closed by
// the main window when it is about to show itself or by its own timer after 2.5 seconds.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);
    ~frmSplash() override;

    // Shows the splash of this run (modeless) and lets it paint.
    static void Show();
    // Closes it; nothing happens when it is not shown.
    static void Unload();
    // The splash of this run, or nullptr.
    static frmSplash* current();

    // True when the dealer's name carries the maker's logo.
    static bool showsMakerLogo(const QString& dealerName);

    QTimer* Timer1() const { return m_timer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Form_Load();
    void Timer1_Timer();

    std::unique_ptr<Ui::frmSplash> m_ui;
    QTimer* m_timer;
};
