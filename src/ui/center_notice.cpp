/*
 * Shows a short message over a window and takes it away again without the caller's help. The
 * constructor lays the notice out, shows it and starts a chain: fadeIn ends in hold, hold starts a
 * single-shot timer, and its timeout runs fadeOut, which passes the notice to fadeOutAndDelete.
 * relayout settles the wrapped text, the box and the widget's geometry; paintEvent draws from
 * these with the opacity and scale of the current phase. showCenterNotice is the entry that also
 * removes a notice already in the window.
 */
#include "center_notice.h"

#include "app_motion.h"
#include "app_theme.h"
#include "overlay_support.h"
#include "widget_environment.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QPainterPath>

namespace kavrel {

namespace {

// The notice's own look, the same in every skin.
namespace noticeLook {
const QColor box = withOpacity(QColor(0xE8, 0xE8, 0xE8), 0.95);
const QColor border = withOpacity(QColor(0xFF, 0xFF, 0xFF), 0.72);
const QColor shadow = withOpacity(QColor(0x00, 0x00, 0x00), 0.18);
const QColor text = withOpacity(QColor(0x11, 0x11, 0x11), 0.87);
constexpr qreal shadowOffsetY = 10;
constexpr qreal shadowBlur = 22;
constexpr qreal borderWidth = 1;
constexpr qreal radius = 16;
constexpr int paddingX = 18;
constexpr int paddingY = 12;
constexpr int fontPixelSize = 14;
constexpr qreal lineHeight = 1.4;
} // namespace noticeLook

QFont noticeFont()
{
    QFont font;
    font.setFamilies(AppTheme::fontFamilies());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(noticeLook::fontPixelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Being visible is not enough: an input method that reports an empty rectangle covers nothing, and
// the notice then stays in the centre.
bool keyboardTakesSpace()
{
    const QInputMethod *input = QGuiApplication::inputMethod();
    return input && input->isVisible() && !input->keyboardRectangle().isEmpty();
}

} // namespace

// The automatic anchor is resolved once, here, so a keyboard that opens or closes later does not
// move the notice.
CenterNotice::CenterNotice(QWidget *window, const QString &message, CenterNoticeAnchor anchor)
    : QWidget(window), m_message(message), m_anchor(anchor != CenterNoticeAnchor::automatic ? anchor
                                                    : keyboardTakesSpace() ? CenterNoticeAnchor::top
                                                                           : CenterNoticeAnchor::centre)
{
    setObjectName(QStringLiteral("centerNotice"));
    setUpPassiveNotice(this, message, [this] { relayout(); });
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    connect(&m_holdTimer, &QTimer::timeout, this, &CenterNotice::fadeOut);

    relayout();
    show();
    raise();
    announceAlert(this); // read out by screen readers as it appears
    fadeIn();
}

void CenterNotice::relayout()
{
    const QWidget *window = parentWidget();
    const bool top = m_anchor == CenterNoticeAnchor::top;
    const QFont font = noticeFont();
    const int widest = qMin(top ? maximumWidthTop : maximumWidthCentred, window->width() - 2 * sideMargin);
    const int padding = 2 * noticeLook::paddingX;
    const qreal natural = WrappedText::naturalWidth(m_message, font) + padding;
    // In a window 300 wide, a centred notice may be min(280, 300 - 48) = 252 wide, and a text 100
    // wide gives 100 + 36 = 136. The minimum wins over the window's limit, so in a window 150 wide
    // the box is 132, not 102, and reaches into the side margins.
    const int width = qMax(minimumWidth, qMin(widest, qCeil(natural)));
    m_text = WrappedText(m_message, font, width - padding, noticeLook::fontPixelSize * noticeLook::lineHeight,
                         top ? maximumLinesTop : maximumLinesCentred);
    const int height = qCeil(m_text.height()) + 2 * noticeLook::paddingY;

    const int spread = shadowSpread(noticeLook::shadowBlur);
    // The widget is larger than the box to hold the shadow, with extra room below for its offset.
    // x and y place the box and the margins are added outwards, so it is the box that ends up
    // centred, not the widget.
    const QMargins around(spread, spread, spread, spread + qCeil(noticeLook::shadowOffsetY));
    const int x = (window->width() - width) / 2;
    const int y = top ? topMargin : (window->height() - height) / 2;
    m_box = QRect(around.left(), around.top(), width, height);
    setGeometry(QRect(x, y, width, height).marginsAdded(around));
    update();
}

void CenterNotice::fadeIn()
{
    m_phase = Phase::fadingIn;
    // The hold takes over the time of both fades, so the message can be read for as long with
    // reduced motion as without it.
    const int lifetime =
        AppMotion::noticeIn.durationMs + AppMotion::noticeHoldMs + AppMotion::noticeOut.durationMs;
    if (reducedMotionFor(this)) {
        // No fading: the notice stands still for its whole life.
        m_opacity = 1;
        m_scale = 1;
        hold(lifetime);
        return;
    }
    runMotion(
        this, AppMotion::noticeIn,
        [this](qreal v) {
            m_opacity = v;
            m_scale = startScale + (1 - startScale) * v;
            update();
        },
        [this] { hold(AppMotion::noticeHoldMs); });
}

void CenterNotice::hold(int ms)
{
    m_phase = Phase::holding;
    m_opacity = 1;
    m_scale = 1;
    update();
    m_holdTimer.start(ms);
}

void CenterNotice::fadeOut()
{
    m_phase = Phase::fadingOut;
    fadeOutAndDelete(this, [this](qreal opacity) {
        m_opacity = opacity;
        update();
    });
}

void CenterNotice::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    // Moving the origin to the box's centre and back makes the notice grow from its middle;
    // scaling alone would pull it towards the widget's top left corner.
    const QPointF centre = QRectF(m_box).center();
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);

    // The fades repaint many times at one size, so the shadow image is kept until the box changes
    // size. m_shadowFor starts as an invalid size, which makes the first paint build it.
    if (m_shadowFor != m_box.size()) {
        m_shadow = softShadow(m_box.size(), noticeLook::radius, noticeLook::shadowBlur, noticeLook::shadow);
        m_shadowFor = m_box.size();
    }
    const int spread = shadowSpread(noticeLook::shadowBlur);
    painter.drawImage(QPointF(m_box.left() - spread, m_box.top() - spread + noticeLook::shadowOffsetY),
                      m_shadow);

    const qreal inset = noticeLook::borderWidth / 2;
    QPainterPath box;
    box.addRoundedRect(QRectF(m_box).adjusted(inset, inset, -inset, -inset), noticeLook::radius,
                       noticeLook::radius);
    painter.fillPath(box, noticeLook::box);
    painter.setPen(QPen(noticeLook::border, noticeLook::borderWidth));
    painter.drawPath(box);

    painter.setPen(noticeLook::text);
    const QRectF textArea = QRectF(m_box).adjusted(noticeLook::paddingX, noticeLook::paddingY,
                                                   -noticeLook::paddingX, -noticeLook::paddingY);
    m_text.draw(painter, textArea, Qt::AlignHCenter);
}

CenterNotice *showCenterNotice(QWidget *context, const QString &message, CenterNoticeAnchor anchor)
{
    if (!context)
        return nullptr;
    QWidget *window = context->window();
    // At most one notice per window: the one on screen goes at once.
    for (CenterNotice *old : window->findChildren<CenterNotice *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    auto *notice = new CenterNotice(window, message, anchor);
    keepNoticeWithPage(notice, context);
    // The notice is deleted when its time is up or a newer one replaces it, so a caller that keeps
    // this pointer needs a guarded one such as QPointer.
    return notice;
}

} // namespace kavrel
