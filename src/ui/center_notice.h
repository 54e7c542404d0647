#pragma once

#include "wrapped_text.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QVariantAnimation;

namespace kavrel {

/// Where the centred notice sits in its window.
enum class CenterNoticeAnchor
{
    automatic, ///< at the top while an on-screen keyboard is open, otherwise in the centre
    centre,    ///< in the centre of the window
    top,       ///< at the top centre, 18 below the window's top edge (room for up to 6 lines)
};

/// The application's short confirmation: a light-grey rounded box with a message, laid over the
/// window. It fades in while growing from 96 % to full size (260 ms), stays 1250 ms, fades out
/// (360 ms) and goes; with reduced motion it stands still for as long. It takes no pointer input
/// and no focus, follows the window's size, and a window has at most one: a new one removes the old
/// at once. Its colours are its own, the same in every skin.
class CenterNotice final : public QWidget
{
    Q_OBJECT

public:
    enum class Phase
    {
        fadingIn,
        holding,
        fadingOut
    };

    static constexpr int sideMargin = 24;
    static constexpr int topMargin = 18;
    static constexpr int minimumWidth = 132;
    static constexpr int maximumWidthCentred = 280;
    static constexpr int maximumWidthTop = 320;
    static constexpr int maximumLinesCentred = 4;
    static constexpr int maximumLinesTop = 6;
    static constexpr qreal startScale = 0.96;

    /// Shows `message` over `window` (a top-level widget) right away.
    CenterNotice(QWidget *window, const QString &message, CenterNoticeAnchor anchor);
    Q_DISABLE_COPY_MOVE(CenterNotice)

    [[nodiscard]] const QString &message() const { return m_message; }
    /// `centre` or `top`: the anchor chosen when the notice was shown.
    [[nodiscard]] CenterNoticeAnchor anchor() const { return m_anchor; }
    /// The message as shown: its lines, the last one cut with an ellipsis when it did not fit.
    [[nodiscard]] const WrappedText &text() const { return m_text; }
    /// The box, in the window's coordinates.
    [[nodiscard]] QRect boxGeometry() const { return m_box.translated(pos()); }
    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] qreal opacity() const { return m_opacity; }
    [[nodiscard]] qreal scale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();
    void fadeIn();
    void hold(int ms);
    void fadeOut();

    QString m_message;
    CenterNoticeAnchor m_anchor;
    WrappedText m_text;
    QRect m_box; // in this widget's coordinates
    QImage m_shadow;
    QSize m_shadowFor;
    Phase m_phase = Phase::fadingIn;
    qreal m_opacity = 0;
    qreal m_scale = startScale;
    QTimer m_holdTimer;
};

/// Shows `message` in the centred notice of the window of `context`, replacing the notice shown
/// there. Nothing happens without a context. Returns the notice, or null.
CenterNotice *showCenterNotice(QWidget *context, const QString &message,
                               CenterNoticeAnchor anchor = CenterNoticeAnchor::automatic);

} // namespace kavrel
