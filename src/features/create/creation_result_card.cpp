/*
 * Presents one finished image as a card that works like a button. The constructor reads the
 * address, prompt and line labels from the item's JSON once and hands them to two child widgets,
 * the picture and the badge; resizeEvent() places both. The mouse and keyboard handlers end in the
 * same opened() signal, and opening a preview is left to whoever connects to it. The card itself
 * paints only the focus ring, in the margin kept free around the picture.
 */
#include "creation_result_card.h"

#include "app_style.h"
#include "app_theme.h"
#include "cached_gateway_image.h"
#include "image_capabilities.h"
#include "value_parsers.h"
#include "widget_environment.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr int kBadgeMargin = 8;
constexpr int kBadgePaddingX = 8;
constexpr int kBadgePaddingY = 3;
constexpr int kBadgeFontPixels = 13; // 10 points

} // namespace

/// The line badge over the picture: white text on a dark translucent pill, the same in every skin,
/// since it stands on the photograph rather than on the skin's surfaces.
class CreationResultCard::Badge final : public QWidget
{
public:
    // Measures the text once and sizes the pill to it. At the limit of 156 the padding takes 2 *
    // 8, so text wider than 140 pixels is cut with an ellipsis, while m_text keeps the full
    // wording for text().
    explicit Badge(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
    {
        // A press on the badge goes to whatever lies beneath it, so the badge leaves no dead spot
        // on the card.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont small = font();
        small.setPixelSize(kBadgeFontPixels);
        setFont(small);
        const QFontMetrics metrics(small);
        const int textWidth = qMin(metrics.horizontalAdvance(m_text), badgeMaximumWidth - 2 * kBadgePaddingX);
        m_elided = metrics.elidedText(m_text, Qt::ElideRight, textWidth);
        resize(textWidth + 2 * kBadgePaddingX, metrics.height() + 2 * kBadgePaddingY);
    }

    [[nodiscard]] const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 150));
        // Half the height as radius turns both ends into half circles.
        const qreal r = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), r, r);
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(kBadgePaddingX, 0, -kBadgePaddingX, 0), Qt::AlignCenter, m_elided);
    }

private:
    QString m_text;
    QString m_elided;
};

// A label sent with the item wins over the slot name. The slot is compared trimmed and in lower
// case, so "Primary" also gives "主用"; an unknown slot gives an empty string, and badgeText() then
// leaves the channel part out.
QString CreationResultCard::channelLabel(const QJsonObject &item)
{
    const QString label = textOr(item.value(u"provider_slot_label"_s)).trimmed();
    if (!label.isEmpty())
        return label;
    const QString slot = textOr(item.value(u"provider_slot"_s)).trimmed().toLower();
    if (slot == u"primary"_s)
        return u"主用"_s;
    if (slot == u"backup"_s)
        return u"备用"_s;
    if (slot == u"general"_s)
        return u"一般"_s;
    return {};
}

QString CreationResultCard::badgeText(const QJsonObject &item)
{
    QString text = u"模式 "_s + imageModeLabelFromItem(item);
    if (const QString channel = channelLabel(item); !channel.isEmpty())
        text += u"·通道 "_s + channel;
    return text;
}

CreationResultCard::CreationResultCard(ImageCacheService &cache, const QJsonObject &item, QWidget *parent)
    : QWidget(parent), m_item(item)
{
    setObjectName(u"creationResultCard"_s);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    CachedGatewayImage::Config config;
    config.url = textOr(item.value(u"url"_s));
    config.fit = ImageFit::cover;
    config.borderRadius = radius;
    config.showDownloadButton = true;
    config.cacheWidth = decodeWidth;
    m_image = new CachedGatewayImage(cache, config, this);
    m_badge = new Badge(badgeText(item), this);
    const QString prompt = textOr(item.value(u"prompt"_s)).trimmed();
    // The badge text always starts with "模式 ", so an image without a prompt still gets a name for
    // screen readers.
    setAccessibleName(prompt.isEmpty() ? m_badge->text() : prompt);
    setAccessibleDescription(m_badge->text() + u"，按回车键预览"_s);
}

QString CreationResultCard::shownBadgeText() const
{
    return m_badge->text();
}

QSize CreationResultCard::sizeHint() const
{
    // One height at every width: the picture is cropped to fill, and a height that followed the
    // width would have the one-column layout squeeze the controls above the results.
    return {480, cardHeight};
}

void CreationResultCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The picture stands inside the room of the focus ring.
    const int ring = AppTheme::focusRingSpace;
    m_image->setGeometry(rect().adjusted(ring, ring, -ring, -ring));
    m_badge->move(ring + kBadgeMargin, height() - ring - kBadgeMargin - m_badge->height());
    // Both children cover the same area, so the badge has to be kept above the picture.
    m_badge->raise();
}

void CreationResultCard::paintEvent(QPaintEvent *)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    // The radius grows by the width of the margin, which keeps the ring's corners parallel to the
    // picture's.
    AppStyle::drawFocusRing(painter, QRectF(rect()), radius + AppTheme::focusRingSpace,
                            activeTheme().scheme().focusRing);
}

void CreationResultCard::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void CreationResultCard::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs the left button pressed and released over the card; dragging off before the
    // release cancels it. The flag is cleared before opened() is raised, so no handler runs with a
    // press still pending.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        Q_EMIT opened();
}

void CreationResultCard::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Enter on the numeric pad carries KeypadModifier and has to count as plain. With another
        // modifier, such as Control+Enter, the key falls through to the base class, which leaves
        // it to the parent widgets.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            Q_EMIT opened();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void CreationResultCard::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void CreationResultCard::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace kavrel
