/*
 * Keeps one child widget centred under a width cap by setting its geometry directly, without a
 * layout. Frame resizes, layout requests from the child and a new cap all end in relayout(), while
 * the size hints report the child's wishes, capped in width. The child is held by a QPointer, so
 * its deletion leaves the hints invalid and relayout() idle.
 */
#include "frontend_page_frame.h"

#include <QEvent>

namespace kavrel {

FrontendPageFrame::FrontendPageFrame(QWidget *child, int maximumWidth, QWidget *parent)
    : QWidget(parent), m_child(child), m_maximumWidth(maximumWidth)
{
    setObjectName(QStringLiteral("frontendPageFrame"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (child) {
        child->setParent(this);
        child->installEventFilter(this);
        child->show();
    }
}

void FrontendPageFrame::setMaximumContentWidth(int width)
{
    m_maximumWidth = width;
    updateGeometry();
    relayout();
}

QSize FrontendPageFrame::sizeHint() const
{
    if (!m_child)
        return {};
    const QSize hint = m_child->sizeHint();
    return {qMin(hint.width(), m_maximumWidth), hint.height()};
}

QSize FrontendPageFrame::minimumSizeHint() const
{
    if (!m_child)
        return {};
    const QSize hint = m_child->minimumSizeHint();
    return {qMin(hint.width(), m_maximumWidth), hint.height()};
}

void FrontendPageFrame::relayout()
{
    if (!m_child)
        return;
    const int width = qMin(this->width(), m_maximumWidth);
    int height = this->height();
    // The height is asked for the capped width, as wrapped text grows when narrowed. In a frame
    // 500 high, a child wanting 120 with a minimum of 150 gets 150 and starts at 175; one wanting
    // 800 gets 500.
    if (!(m_child->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)) {
        const int wanted =
            m_child->hasHeightForWidth() ? m_child->heightForWidth(width) : m_child->sizeHint().height();
        height = qMin(height, qMax(wanted, m_child->minimumSizeHint().height()));
    }
    m_child->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

bool FrontendPageFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_child && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void FrontendPageFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

} // namespace kavrel
