#pragma once

#include "lookup/EngineBuilderModel.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QTreeWidgetItem;
class frmRanking;

namespace Ui {
class frmEngineBuilder;
}

// "Engine Builder": the user's own search engines, kept in "Engines.dat" in the working folder.
// Save and closing the window write every engine of the list. A sample
// result page can be fetched and read as text. Shown modally; the caller reloads the engine table
// after it has closed.
class frmEngineBuilder : public QDialog {
    Q_OBJECT
public:
    explicit frmEngineBuilder(QWidget* parent = nullptr);
    ~frmEngineBuilder() override;

    // The file the window reads and writes.
    const QString& EngineFile() const { return m_sEngineFile; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void LoadEngines();
    void lvwEngines_ItemClick(QTreeWidgetItem* item);
    // Copies the editor into the engine's record; false when a typed new name was refused.
    bool SaveObject(const QString& name);
    void AddNew();
    void DeleteEngine();
    void ClearFields();
    // False when the file could not be written and the user chose to stay.
    bool SaveFile();
    // The toolbar's Save: the engine the editor shows, into the file, said in the status line.
    void SaveShownEngine();
    // Says at Save what would make the engine's lookups go wrong: an empty Engine Key (the host is
    // offered in its place) and a keyword appended after the query string.
    void WarnOfQueryFaults(EngineRecord& engine);
    // True when the engine scores: its weight in the settings is above 0.
    bool HasScoreWeight(const QString& name) const;
    void cboSubmitMethod_Click();
    void cmdGetSource_Click();
    void m_frmHTTP_Completed(int index, int errorCode, const QString& data);
    void ToolBar_ButtonClick(int index);
    void ShowHelp();

    QTreeWidgetItem* itemByName(const QString& name) const;
    void showEngine(QTreeWidgetItem* item);
    void setStatus(const QString& text);

    std::unique_ptr<Ui::frmEngineBuilder> m_ui;
    QLabel* m_statusPanel = nullptr;
    std::vector<std::pair<QLineEdit*, QString EngineRecord::*>> m_boxes;
    EngineBuilderModel m_colEngines;
    QString m_sCurrentEngine;
    QString m_sEngineFile;
    bool m_bReadFailed = false;
    bool m_bClosing = false;
    frmRanking* m_frmHTTP = nullptr;
};
