#pragma once

#include <QFrame>

class QToolButton;

// The collapsible panel frame: a header button with the caption over a body. The body's controls
// are children of the panel itself, placed below the header (their coordinates include it).
// Collapsing hides them and shrinks the panel to its header; expanding brings back the height it
// had. Every change is reported with PanelStateChanged; the owner lays out the rest.
class CollapsiblePanel : public QFrame {
    Q_OBJECT
public:
    explicit CollapsiblePanel(const QString& caption, QWidget* parent = nullptr);

    QString caption() const;
    void setCaption(const QString& caption);
    bool isCollapsed() const { return m_collapsed; }
    // Collapses or expands as the header button does (the signal follows a real change only).
    void setCollapsed(bool collapsed);
    // The header's height in pixels.
    int headerHeight() const;
    QToolButton* headerButton() const { return m_header; }

signals:
    // collapsedHeightPx: the header's height in pixels; expandedHeightTwips: the body's full height.
    void PanelStateChanged(bool collapsed, int collapsedHeightPx, int expandedHeightTwips);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateArrow();

    QToolButton* m_header;
    bool m_collapsed = false;
    int m_expandedHeight = 0; // pixels
};
