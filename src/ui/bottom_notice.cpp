/*
 * Lays out, animates and paints a single message bar over the lower edge of a window. The
 * constructor starts a chain of entrance, hold timer and fade-out, at whose end the widget is
 * deleted. relayout() prepares the wrapped text and the bar's rectangle, while the animation steps
 * change just the opacity and the vertical offset; paintEvent() combines them. showBottomNotice()
 * clears earlier bars before it creates the next.
 */
#include "bottom_notice.h"

#include "app_motion.h"
#include "app_theme.h"
#include "overlay_support.h"
#include "widget_environment.h"

#include <QPainter>
#include <QPainterPath>

namespace kavrel {

namespace {

constexpr int kPaddingX = 16;
constexpr int kPaddingY = 12;
constexpr qreal kShadowBlur = 12;
constexpr qreal kShadowOffsetY = 4;

QFont barFont()
{
    return activeTheme().textStyle(TextRole::bodyMedium).font;
}

qreal barLineHeight()
{
    const TextStyle &style = activeTheme().textStyle(TextRole::bodyMedium);
    return style.font.pixelSize() * style.lineHeight;
}

} // namespace

BottomNotice::BottomNotice(QWidget *window, const QString &message) : QWidget(window), m_message(message)
{
    setObjectName(QStringLiteral("bottomNotice"));
    setUpPassiveNotice(this, message, [this] { relayout(); });
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    connect(&m_holdTimer, &QTimer::timeout, this, &BottomNotice::fadeOut);

    relayout();
    show();
    raise();
    announceAlert(this); // read out by screen readers as it appears
    if (reducedMotionFor(this)) {
        m_opacity = 1;
        m_rise = 0;
        // Adds both motion durations to the hold, so that the message can be read for as long as
        // with animation.
        m_holdTimer.start(AppMotion::noticeIn.durationMs + holdMs + AppMotion::noticeOut.durationMs);
        return;
    }
    runMotion(
        this, AppMotion::noticeIn,
        [this](qreal v) {
            m_opacity = v;
            // The offset shrinks as the opacity grows: at v = 0.25 the bar still sits 6 of its 8
            // pixels low.
            m_rise = (1 - v) * riseDistance;
            update();
        },
        [this] { m_holdTimer.start(holdMs); });
}

void BottomNotice::relayout()
{
    const QWidget *window = parentWidget();
    const QFont font = barFont();
    const int widest = qMin(maximumWidth, window->width() - 2 * sideMargin);
    const int padding = 2 * kPaddingX;
    // Fits the bar to its text between 120 pixels and the widest allowed. In a 400-pixel window
    // the limit is 368: a text 50 wide gives 120, one 500 wide wraps in a 368-pixel bar.
    const int width =
        qMax(qMin(widest, 120), qMin(widest, qCeil(WrappedText::naturalWidth(m_message, font)) + padding));
    m_text = WrappedText(m_message, font, width - padding, barLineHeight(), maximumLines);
    const int height = qCeil(m_text.height()) + 2 * kPaddingY;

    const int spread = shadowSpread(kShadowBlur);
    // The widget is larger than the bar because painting is clipped to the widget; the shadow's
    // downward offset needs the extra room below.
    const QMargins around(spread, spread, spread, spread + qCeil(kShadowOffsetY));
    const int x = (window->width() - width) / 2;
    const int y = window->height() - bottomMargin - height;
    // Kept in the widget's own coordinates, whereas setGeometry() below takes the window's.
    m_bar = QRect(around.left(), around.top(), width, height);
    setGeometry(QRect(x, y, width, height).marginsAdded(around));
    update();
}

void BottomNotice::fadeOut()
{
    fadeOutAndDelete(this, [this](qreal opacity) {
        m_opacity = opacity;
        update();
    });
}

void BottomNotice::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    const AppTheme &theme = activeTheme();
    const QPalette colours = theme.palette();
    const qreal radius = theme.field().radius;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    painter.translate(0, m_rise);

    const QColor shadow = withOpacity(colours.color(QPalette::Shadow), 0.4);
    // The blurred image is reused while the bar's size and the shadow colour stay the same, so
    // animation frames don't blur again.
    if (m_shadowFor != m_bar.size() || m_shadowColor != shadow) {
        m_shadow = softShadow(m_bar.size(), radius, kShadowBlur, shadow);
        m_shadowFor = m_bar.size();
        m_shadowColor = shadow;
    }
    const int spread = shadowSpread(kShadowBlur);
    painter.drawImage(QPointF(m_bar.left() - spread, m_bar.top() - spread + kShadowOffsetY), m_shadow);

    QPainterPath bar;
    bar.addRoundedRect(QRectF(m_bar), radius, radius);
    painter.fillPath(bar, colours.color(QPalette::ToolTipBase));
    painter.setPen(colours.color(QPalette::ToolTipText));
    m_text.draw(painter, QRectF(m_bar).adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY),
                m_text.lineCount() > 1 ? Qt::AlignLeft : Qt::AlignHCenter);
}

BottomNotice *showBottomNotice(QWidget *context, const QString &message)
{
    if (!context)
        return nullptr;
    QWidget *window = context->window();
    // Deleted at once rather than later, so the old bar is gone, with its timer, before the new
    // one shows.
    for (BottomNotice *old : window->findChildren<BottomNotice *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    auto *notice = new BottomNotice(window, message);
    keepNoticeWithPage(notice, context);
    return notice;
}

} // namespace kavrel
