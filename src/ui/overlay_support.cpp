/*
 * Keeps overlays placed and stacked within their parent widget, and draws and dismisses them. An
 * OverlayFollower filters the parent's events: a resize runs the overlay's layout callback, and an
 * added child widget leads to a queued restack. Followers and dialogs recognise each other only
 * through two dynamic properties on the widgets, so these must be set for the stacking to work.
 * Soft shadows are blurred here on the CPU, and notices get their passive behaviour, fade-out and
 * accessibility alert.
 */
#include "overlay_support.h"

#include "app_motion.h"
#include "widget_environment.h"

#include <QAccessible>
#include <QChildEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <QtMath>

#include <vector>

namespace kavrel {

namespace {

// Marks the widgets kept on top by an OverlayFollower.
constexpr char kOverlayProperty[] = "kavrelOverlay";
// Marks the overlays that hold their window (dialogs).
constexpr char kModalProperty[] = "kavrelModal";

// The width of each of the three box blurs that together approximate a Gaussian blur of a drop
// shadow's `blurRadius` (whose standard deviation is 0.577 times the radius plus a half).
int boxRadius(qreal blurRadius)
{
    // Three boxes of width w have a joint variance of (w * w - 1) / 4; setting that to sigma
    // squared gives w, and the result is (w - 1) / 2. A blurRadius of 10 gives sigma 6.27, w 12.6
    // and a result of 6.
    const qreal sigma = blurRadius * 0.57735 + 0.5;
    return qMax(1, qRound((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
}

// One box blur of radius `r` along rows (`horizontal`) or columns of an 8-bit alpha picture.
void boxBlur(QImage &image, int r, bool horizontal)
{
    const int width = image.width();
    const int height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int window = 2 * r + 1;
    // A copy of the line, because the results overwrite the image while later sums still need the
    // old values.
    std::vector<int> source(length);
    for (int line = 0; line < lines; ++line) {
        const auto at = [&](int i) -> uchar & {
            return horizontal ? image.scanLine(line)[i] : image.scanLine(i)[line];
        };
        for (int i = 0; i < length; ++i)
            source[i] = at(i);
        int sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? source[i] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = static_cast<uchar>(sum / window);
            const int out = i - r;
            const int in = i + r + 1;
            sum += (in < length ? source[in] : 0) - (out >= 0 ? source[out] : 0);
        }
    }
}

} // namespace

// The follower is a child of the overlay and is deleted with it. The overlay needs its parent by
// now, since the event filter is installed only here.
OverlayFollower::OverlayFollower(QWidget *overlay, OverlayStacking stacking, std::function<void()> relayout)
    : QObject(overlay), m_overlay(overlay), m_stacking(stacking), m_relayout(std::move(relayout))
{
    overlay->setProperty(kOverlayProperty, true);
    if (QWidget *window = overlay->parentWidget())
        window->installEventFilter(this);
}

bool OverlayFollower::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_overlay->parentWidget()) {
        if (event->type() == QEvent::Resize) {
            m_relayout();
        } else if (event->type() == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child != m_overlay && child->isWidgetType()) {
                // Decided later: the new child is still being built, and only then is it known
                // whether it is an overlay itself.
                QMetaObject::invokeMethod(
                    this,
                    [this, added = QPointer<QObject>(child)] {
                        // By the time this runs the child may have been deleted or moved to
                        // another parent.
                        if (!added || added->parent() != m_overlay->parent())
                            return;
                        // An aboveContent overlay lets other overlays cover it; an aboveAll one
                        // rises over them too.
                        if (m_stacking == OverlayStacking::aboveContent &&
                            added->property(kOverlayProperty).toBool())
                            return;
                        restack();
                    },
                    Qt::QueuedConnection);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void OverlayFollower::setContext(const QWidget *context)
{
    m_context = context;
    restack();
}

void OverlayFollower::restack()
{
    // Raised first, so without a context or a matching dialog the overlay stays on top.
    m_overlay->raise();
    if (!m_context)
        return;
    for (QObject *sibling : m_overlay->parent()->children()) {
        auto *modal = qobject_cast<QWidget *>(sibling);
        // A dialog that contains the context is passed over. With dialog A below dialog B, a
        // context inside A puts the overlay between them, while one on the page puts it under A.
        if (modal && modal != m_overlay && modal->property(kModalProperty).toBool() && !modal->isHidden() &&
            !modal->isAncestorOf(m_context)) {
            // The lowest such dialog: the notice goes under it, and so under all above it.
            m_overlay->stackUnder(modal);
            // Leaving at once also matters because stackUnder reorders the child list being
            // walked.
            return;
        }
    }
}

void markModal(QWidget *overlay)
{
    overlay->setProperty(kModalProperty, true);
}

void keepNoticeWithPage(QWidget *notice, const QWidget *context)
{
    // Only direct children are searched, so a follower belonging to an overlay nested in the
    // notice is not taken; without a follower nothing happens.
    if (auto *follower = notice->findChild<OverlayFollower *>(QString(), Qt::FindDirectChildrenOnly))
        follower->setContext(context);
}

int shadowSpread(qreal blurRadius)
{
    // Each of the three passes carries the shadow up to one box radius further out: a blurRadius
    // of 10 needs 3 * 6 = 18 pixels per side.
    return blurRadius > 0 ? 3 * boxRadius(blurRadius) : 0;
}

// The picture is larger than `size` by the spread on each side, so it has to be drawn that far
// left of and above the shape. A 100 by 40 shape with blurRadius 10 gives 136 by 76.
QImage softShadow(QSizeF size, qreal radius, qreal blurRadius, const QColor &color)
{
    const int spread = shadowSpread(blurRadius);
    const QSize total = QSize(qCeil(size.width()), qCeil(size.height())) + QSize(2 * spread, 2 * spread);
    QImage mask(total, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The block ends this painter before boxBlur writes to the same pixels.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(spread, spread), size), radius, radius);
        painter.fillPath(path, QColor(0, 0, 0, 255)); // only the coverage counts: it is a mask
    }
    if (blurRadius > 0) {
        const int r = boxRadius(blurRadius);
        for (int pass = 0; pass < 3; ++pass) {
            boxBlur(mask, r, true);
            boxBlur(mask, r, false);
        }
    }
    QImage shadow(total, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter painter(&shadow);
    painter.drawImage(0, 0, mask);
    // SourceIn keeps the mask's coverage and multiplies it by the colour's alpha: coverage 128
    // with alpha 64 gives about 32.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(shadow.rect(), color);
    return shadow;
}

void fadeOutAndDelete(QWidget *overlay, std::function<void(qreal)> setOpacity)
{
    const auto remove = [overlay] {
        overlay->hide();
        // Deferred, so the overlay is not destroyed while code that runs on it is still on the
        // stack.
        overlay->deleteLater();
    };
    if (reducedMotionFor(overlay)) {
        remove();
        return;
    }
    runMotion(
        overlay, AppMotion::noticeOut, [setOpacity = std::move(setOpacity)](qreal v) { setOpacity(1 - v); },
        remove);
}

void setUpPassiveNotice(QWidget *notice, const QString &message, std::function<void()> relayout)
{
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->setAttribute(Qt::WA_TranslucentBackground);
    notice->setAttribute(Qt::WA_ShowWithoutActivating);
    notice->setFocusPolicy(Qt::NoFocus);
    notice->setAccessibleName(message);
    // Not leaked: the notice owns it, and keepNoticeWithPage finds it there.
    new OverlayFollower(notice, OverlayStacking::aboveAll, std::move(relayout));
}

void announceAlert(QWidget *widget)
{
    QAccessibleEvent announcement(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);
}

} // namespace kavrel
