#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace kavrel {

/// How an overlay stays on top of its window's other children.
enum class OverlayStacking
{
    aboveContent, ///< above the window's ordinary children, below overlays opened later (dialogs)
    aboveAll,     ///< above everything, other overlays included (notices, menus)
};

/// Keeps an overlay (a child widget of a window) in place and on top: calls `relayout` whenever the
/// window is resized, and raises the overlay above children the window gets later, as `stacking`
/// says. It belongs to the overlay.
class OverlayFollower final : public QObject
{
    Q_OBJECT

public:
    OverlayFollower(QWidget *overlay, OverlayStacking stacking, std::function<void()> relayout);
    Q_DISABLE_COPY_MOVE(OverlayFollower)

    /// The overlay belongs to the page of `context`: it stays under every modal overlay (a dialog)
    /// that does not hold `context`, so a page's notice is dimmed with the page under a dialog.
    void setContext(const QWidget *context);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Raises the overlay as its stacking says, then under the modal overlays its context is not in.
    void restack();

    QWidget *m_overlay;
    OverlayStacking m_stacking;
    QPointer<const QWidget> m_context;
    std::function<void()> m_relayout;
};

/// Marks `overlay` as modal: while it is shown it holds its window (a dialog and its barrier).
void markModal(QWidget *overlay);

/// Makes `notice` a passive overlay of its window: no pointer input, no focus, no activation,
/// named `message` for screen readers, kept above everything and laid out by `relayout`.
void setUpPassiveNotice(QWidget *notice, const QString &message, std::function<void()> relayout);
/// Keeps a notice shown for `context` with its page: under any dialog open over that page (see
/// OverlayFollower::setContext).
void keepNoticeWithPage(QWidget *notice, const QWidget *context);

/// Tells screen readers that `widget` appeared with something to read out at once.
void announceAlert(QWidget *widget);

/// Ends a notice: fades it out over the notices' fade-out time, calling `setOpacity` with the
/// falling opacity, then hides and deletes it. With reduced motion it goes at once.
void fadeOutAndDelete(QWidget *overlay, std::function<void(qreal)> setOpacity);

/// A soft shadow of a rounded rectangle of `size` and corner `radius`: the rectangle filled with
/// `color` and blurred by `blurRadius` (as a drop shadow's blur radius). The picture is larger than
/// the rectangle by `shadowSpread(blurRadius)` on every side.
[[nodiscard]] QImage softShadow(QSizeF size, qreal radius, qreal blurRadius, const QColor &color);
/// How far beyond its rectangle a shadow of `blurRadius` reaches.
[[nodiscard]] int shadowSpread(qreal blurRadius);

} // namespace kavrel
