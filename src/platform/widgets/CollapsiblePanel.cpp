/*
 * A framed panel whose top strip is a tool button. Clicking it hides or shows every other child
 * widget, shrinks the panel to the header or restores the height it had while expanded, and emits
 * PanelStateChanged.
 */
#include "platform/widgets/CollapsiblePanel.h"

#include <QResizeEvent>
#include <QToolButton>

namespace {
constexpr int kHeaderHeight = 20;
constexpr int kTwipsPerPixel = 15;
} // namespace

CollapsiblePanel::CollapsiblePanel(const QString& caption, QWidget* parent)
    : QFrame(parent), m_header(new QToolButton(this)) {
    setFrameShape(QFrame::StyledPanel);
    m_header->setObjectName(QStringLiteral("header"));
    m_header->setText(caption);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setAutoRaise(true);
    m_header->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; text-align: left; }"));
    m_header->setFocusPolicy(Qt::NoFocus);
    connect(m_header, &QToolButton::clicked, this, [this] { setCollapsed(!m_collapsed); });
    updateArrow();
}

QString CollapsiblePanel::caption() const {
    return m_header->text();
}

void CollapsiblePanel::setCaption(const QString& caption) {
    m_header->setText(caption);
}

int CollapsiblePanel::headerHeight() const {
    return kHeaderHeight;
}

void CollapsiblePanel::setCollapsed(bool collapsed) {
    if (collapsed == m_collapsed)
        return;
    // The height is saved before shrinking, since the resize below replaces it.
    if (collapsed)
        m_expandedHeight = height();
    // Set before the resize so that resizeEvent, seeing the panel collapsed, leaves
    // m_expandedHeight alone.
    m_collapsed = collapsed;
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget != m_header)
            widget->setVisible(!collapsed);
    }
    // When expanding, the panel is made at least as tall as the header.
    resize(width(), collapsed ? kHeaderHeight : std::max(m_expandedHeight, kHeaderHeight));
    updateArrow();
    // The header height goes out in pixels and the expanded height multiplied by kTwipsPerPixel,
    // so 200 pixels are sent as 3000.
    emit PanelStateChanged(collapsed, kHeaderHeight, m_expandedHeight * kTwipsPerPixel);
}

void CollapsiblePanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    m_header->setGeometry(0, 0, width(), kHeaderHeight);
    if (!m_collapsed)
        m_expandedHeight = height();
}

void CollapsiblePanel::updateArrow() {
    m_header->setArrowType(m_collapsed ? Qt::RightArrow : Qt::DownArrow);
}
