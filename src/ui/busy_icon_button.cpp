#include "busy_icon_button.h"

#include "progress_ring.h"

#include <QEvent>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>

namespace kavrel {

namespace {

constexpr qreal kRingStroke = 2;
// The gap the widget style leaves between a push button's icon and its caption.
constexpr int kIconTextGap = 4;

/// An icon as large as the real one that draws nothing: the caption keeps its place while the ring
/// stands where the icon was.
QIcon blankIcon()
{
    QPixmap blank(BusyIconButton::iconSide, BusyIconButton::iconSide);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

} // namespace

BusyIconButton::BusyIconButton(const QIcon &icon, const QString &text, QWidget *parent)
    : QPushButton(icon, text, parent), m_ring(new ProgressRing(iconSide, kRingStroke, this)), m_icon(icon)
{
    setIconSize(QSize(iconSide, iconSide));
    m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ring->hide();
}

void BusyIconButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    refresh();
}

void BusyIconButton::setAvailable(bool available)
{
    m_available = available;
    refresh();
}

void BusyIconButton::setRestingIcon(const QIcon &icon)
{
    m_icon = icon;
    if (!m_busy)
        setIcon(icon);
}

void BusyIconButton::refresh()
{
    setEnabled(m_available && !m_busy);
    setIcon(m_busy ? blankIcon() : m_icon);
    setAccessibleDescription(m_busy ? QStringLiteral("正在处理") : QString());
    // The ring takes the caption's colour, which reads on the button's own fill.
    m_ring->setColor(palette().color(QPalette::Disabled, QPalette::ButtonText));
    placeRing();
    m_ring->setVisible(m_busy);
}

void BusyIconButton::placeRing()
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const int captionWidth = fontMetrics().horizontalAdvance(text());
    const int groupWidth = iconSide + (text().isEmpty() ? 0 : kIconTextGap + captionWidth);
    const int x = contents.center().x() - groupWidth / 2 + 1;
    m_ring->move(isRightToLeft() ? width() - x - iconSide : x, (height() - iconSide) / 2);
}

void BusyIconButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    placeRing();
}

bool BusyIconButton::event(QEvent *event)
{
    const bool handled = QPushButton::event(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::FontChange) {
        m_ring->setColor(palette().color(QPalette::Disabled, QPalette::ButtonText));
        placeRing();
    }
    return handled;
}

} // namespace kavrel
