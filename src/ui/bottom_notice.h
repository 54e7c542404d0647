#pragma once

#include "wrapped_text.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

namespace kavrel {

/// The bar at the bottom of a window that reports a failure: the message in plain text on the
/// theme's inverse colours (those of its tooltips), up to 3 lines. It rises into place, stays about
/// 4 seconds and fades out; with reduced motion it stands still for as long. It takes no pointer
/// input and no focus, follows the window's size, and a window has at most one: a new one replaces
/// the old at once.
class BottomNotice final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int bottomMargin = 16;
    static constexpr int sideMargin = 16;
    static constexpr int maximumWidth = 560;
    static constexpr int maximumLines = 3;
    static constexpr int holdMs = 4000;
    static constexpr qreal riseDistance = 8;

    /// Shows `message` at the bottom of `window` (a top-level widget) right away.
    BottomNotice(QWidget *window, const QString &message);
    Q_DISABLE_COPY_MOVE(BottomNotice)

    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const WrappedText &text() const { return m_text; }
    /// The bar, in the window's coordinates.
    [[nodiscard]] QRect barGeometry() const { return m_bar.translated(pos()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();
    void fadeOut();

    QString m_message;
    WrappedText m_text;
    QRect m_bar;
    QImage m_shadow;
    QSize m_shadowFor;
    QColor m_shadowColor;
    qreal m_opacity = 0;
    qreal m_rise = riseDistance;
    QTimer m_holdTimer;
};

/// Shows `message` in the bottom bar of the window of `context`, replacing the bar shown there.
/// Nothing happens without a context. Returns the bar, or null.
BottomNotice *showBottomNotice(QWidget *context, const QString &message);

} // namespace kavrel
