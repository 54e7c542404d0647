/*
 * Draws widgets faded, moved or scaled for transitions, in two ways. MotionEffect renders its live
 * source into a pixmap and paints that through a transform, which also gives the bounding
 * rectangle. SnapshotOverlay paints a fixed picture from a child widget of its own and watches its
 * parent to keep its place and size. In both, setState stores the values of a frame and asks for a
 * repaint.
 */
#include "motion_effect.h"

#include <QChildEvent>
#include <QPainter>

namespace kavrel {

MotionEffect::MotionEffect(QObject *parent) : QGraphicsEffect(parent) {}

void MotionEffect::setState(qreal opacity, QPointF offset, qreal scale)
{
    if (qFuzzyCompare(opacity, m_opacity) && offset == m_offset && qFuzzyCompare(scale, m_scale))
        return;
    m_opacity = opacity;
    m_offset = offset;
    m_scale = scale;
    // Comes after the new values are stored, because boundingRectFor computes from them.
    updateBoundingRect();
    update();
}

QTransform MotionEffect::transformFor(const QRectF &rect) const
{
    // Scale about the top centre, then move: the dialog grows from its anchor and pages rise into place.
    const QPointF origin(rect.center().x(), rect.top());
    // Each call applies before the ones above it, so a point is scaled first and moved last. With
    // a 200 by 100 rect at 0, 0, scale 0.9 and offset (0, 10), the corner (0, 0) lands at (10, 10)
    // and the top centre at (100, 10).
    QTransform transform;
    transform.translate(m_offset.x(), m_offset.y());
    transform.translate(origin.x(), origin.y());
    transform.scale(m_scale, m_scale);
    transform.translate(-origin.x(), -origin.y());
    return transform;
}

QRectF MotionEffect::boundingRectFor(const QRectF &rect) const
{
    return rect.united(transformFor(rect).mapRect(rect));
}

void MotionEffect::draw(QPainter *painter)
{
    // At rest the source is drawn directly, without the detour through a pixmap.
    if (qFuzzyCompare(m_opacity, 1.0) && m_offset.isNull() && qFuzzyCompare(m_scale, 1.0)) {
        drawSource(painter);
        return;
    }
    if (m_opacity <= 0)
        return;
    QPoint pixmapOffset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &pixmapOffset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    // Multiplied, not set, so a painter already at 0.5 draws a half-faded source at 0.25.
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Combined with the painter's present transform; replacing that would lose the widget's own
    // position.
    painter->setWorldTransform(transformFor(source), true);
    painter->drawPixmap(pixmapOffset, pixmap);
    painter->restore();
}

SnapshotOverlay::SnapshotOverlay(QPixmap snapshot, QWidget *parent, QRect area, Stacking stacking)
    : QWidget(parent), m_snapshot(std::move(snapshot)), m_stacking(stacking),
      m_followParentSize(area == parent->rect())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(area);
    parent->installEventFilter(this);
    show();
    raise();
}

void SnapshotOverlay::setState(qreal opacity, QPointF offset)
{
    m_opacity = opacity;
    m_offset = offset;
    update();
}

bool SnapshotOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::ChildAdded && m_stacking == Stacking::OnTop &&
            static_cast<QChildEvent *>(event)->child() != this) {
            // A screen rebuilt while the overlay fades must stay underneath it.
            QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Resize && m_followParentSize) {
            // The picture is then stretched, since paintEvent maps the whole snapshot onto the
            // current size.
            setGeometry(parentWidget()->rect());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SnapshotOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    // The source rectangle is in the pixmap's own pixels, so a 400 by 200 snapshot at pixel ratio
    // 2 fills a 200 by 100 overlay exactly.
    painter.drawPixmap(QRectF(m_offset, QSizeF(size())), m_snapshot, QRectF(m_snapshot.rect()));
}

} // namespace kavrel
