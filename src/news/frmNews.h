#pragma once

#include <QDialog>
#include <memory>

class BrowserPane;
class clsNewsProcess;
class QLabel;
class QToolButton;
class QTreeWidgetItem;

namespace Ui {
class frmNews;
}

// "News": the stored news items in a list (new ones in bold), the selected item's page in the
// browser pane, Delete, and Receive to fetch news now. Keeps its own news object for its
// lifetime; read and deleted states reach the store when the window closes.
class frmNews : public QDialog {
    Q_OBJECT
public:
    explicit frmNews(QWidget* parent = nullptr);
    ~frmNews() override;

    void ToolBarButton_Click(int index);
    QToolButton* ToolBarButton(int index) const;
    clsNewsProcess* NewsProcess() const { return m_oNewsProcess.get(); }
    BrowserPane* Pane() const { return m_pane; }
    QString StatusText() const;
    // What the last Receive could not do ("" when it went well).
    QString ReceiveText() const;
    // Left edge of the splitter in pixels.
    int SplitterLeft() const { return m_splitterLeft; }
    void MoveSplitter(int left);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PopulateNews();
    void lvwNews_ItemClick(QTreeWidgetItem* item);
    void DeleteNews();
    void ReceiveNews();
    void m_oNewsProcess_Completed(bool NewItems, bool Failed);
    void Form_Resize();
    // Date column to its texts, the subject to the rest of the list (at least its caption).
    void FitColumns();
    void Form_Unload();
    void setRowBold(QTreeWidgetItem* item, bool bold);

    std::unique_ptr<Ui::frmNews> m_ui;
    std::unique_ptr<clsNewsProcess> m_oNewsProcess;
    BrowserPane* m_pane = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_receiveText = nullptr;
    int m_splitterLeft = 0; // pixels inside the pane area
    bool m_bDragging = false;
    bool m_bUnloaded = false;
};
