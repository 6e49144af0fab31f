#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class frmAbout;
}

// The about box: title, version, the dealer's contact lines and the legal warning.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

    static const QString kWarning;
    // "Version: 5.0.01": the revision with at least two digits.
    static QString VersionText(int major, int minor, int revision);

private:
    std::unique_ptr<Ui::frmAbout> m_ui;
};
