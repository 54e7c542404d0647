#pragma once

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

namespace kavrel {

/// Draws a widget at an opacity, moved by an offset and scaled about the top centre of its rect.
/// The animations of the application drive one of these while they run and remove it afterwards.
class MotionEffect final : public QGraphicsEffect
{
    Q_OBJECT

public:
    explicit MotionEffect(QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(MotionEffect)

    /// Sets all three at once, so one frame costs one repaint.
    void setState(qreal opacity, QPointF offset, qreal scale = 1);

    [[nodiscard]] qreal opacity() const { return m_opacity; }
    [[nodiscard]] QPointF offset() const { return m_offset; }
    [[nodiscard]] qreal scale() const { return m_scale; }

    [[nodiscard]] QRectF boundingRectFor(const QRectF &rect) const override;
    /// Where a widget occupying `rect` is drawn: moved by the offset, scaled about its top centre.
    [[nodiscard]] QTransform transformFor(const QRectF &rect) const;

protected:
    void draw(QPainter *painter) override;

private:
    qreal m_opacity = 1;
    QPointF m_offset;
    qreal m_scale = 1;
};

/// A picture of a widget laid over its former place, drawn at an opacity and an offset; it takes
/// no pointer input. Transitions use it to let an old look fade out above the new one.
class SnapshotOverlay final : public QWidget
{
    Q_OBJECT

public:
    /// OnTop: stays above siblings added later (a fading old look). Free: the caller places it.
    enum class Stacking
    {
        OnTop,
        Free
    };

    /// Covers `area` of `parent` with `snapshot`, above its siblings at first.
    SnapshotOverlay(QPixmap snapshot, QWidget *parent, QRect area, Stacking stacking);
    Q_DISABLE_COPY_MOVE(SnapshotOverlay)

    void setState(qreal opacity, QPointF offset);
    [[nodiscard]] qreal opacity() const { return m_opacity; }

    /// Keeps the overlay above siblings added later and as large as its parent (when it covers all of it).
    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_snapshot;
    qreal m_opacity = 1;
    QPointF m_offset;
    Stacking m_stacking;
    bool m_followParentSize = false;
};

} // namespace kavrel
