/*
 * Each setter stores its value and schedules a repaint; those that can change the width (text,
 * icon and font) also tell the layout through updateGeometry. sizeHint and paintEvent rely on the
 * same padding, icon size and font choice, so changing them in one place alone makes the text
 * overflow or sit off centre.
 */
#include "card_pill.h"

#include "rounded_panel.h"

#include <QPainter>

namespace kavrel {

CardPill::CardPill(int height, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(height);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CardPill::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void CardPill::setColours(const QColor &fill, const QColor &foreground, const QColor &border)
{
    m_fill = fill;
    m_foreground = foreground;
    m_border = border;
    update();
}

void CardPill::setIcon(const QIcon &icon)
{
    m_icon = icon;
    updateGeometry();
    update();
}

void CardPill::setTextFont(std::optional<QFont> font)
{
    m_textFont = std::move(font);
    updateGeometry();
    update();
}

QSize CardPill::sizeHint() const
{
    const QFontMetrics metrics(m_textFont.value_or(font()));
    const int icon = m_icon.isNull() ? 0 : iconSize + iconGap;
    // A text 50 wide asks for 50 + 2 * 10 = 70, and with an icon for 14 + 4 more, 88. The height
    // is whatever the constructor fixed.
    return {metrics.horizontalAdvance(m_text) + icon + 2 * sidePadding, height()};
}

void CardPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedPanel(painter, rect(), {(height() - 1) / 2.0, m_fill, m_border, 1});
    QRect textRect = rect();
    if (!m_icon.isNull()) {
        textRect.adjust(sidePadding + iconSize + iconGap, 0, -sidePadding, 0);
        m_icon.paint(&painter, QRect(sidePadding, (height() - iconSize) / 2, iconSize, iconSize));
    }
    painter.setPen(m_foreground);
    painter.setFont(m_textFont.value_or(font()));
    painter.drawText(textRect, Qt::AlignCenter, m_text);
}

} // namespace kavrel
