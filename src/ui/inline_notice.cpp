/*
 * Shows a text with an icon in a tinted, rounded box. The tone drives both the child icon, updated
 * in setTone(), and the box colours, worked out at each paint; setText() keeps the visible text
 * and the accessible name equal.
 */
#include "inline_notice.h"

#include "accessibility.h"
#include "icons.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace kavrel {

namespace {

QColor toneColor(InlineNoticeTone tone)
{
    const ColorScheme &scheme = activeTheme().scheme();
    return tone == InlineNoticeTone::warning ? scheme.error : scheme.primary;
}

} // namespace

InlineNotice::InlineNotice(const QString &text, InlineNoticeTone tone, QWidget *parent)
    : QWidget(parent), m_tone(tone), m_icon(new IconView(IconKind::info, iconSize)),
      m_text(new TextBlock(TextRole::bodyMedium, text))
{
    setObjectName(QStringLiteral("inlineNotice"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The icon and the text are created without a parent; adding them to this layout makes them
    // children of the notice, which then owns them.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(10);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    m_text->setTone(TextTone::onSurface);
    m_text->setLineHeight(1.45);
    // The notice carries the text as its own accessible name, so its children are hidden to keep
    // it from being read twice.
    hideFromAccessibility(m_icon);
    hideFromAccessibility(m_text);
    // Needed although m_tone is already set: the icon starts as the info kind and gets the warning
    // look only here.
    setTone(tone);
    setText(text);
}

QString InlineNotice::text() const
{
    return m_text->text();
}

void InlineNotice::setText(const QString &text)
{
    m_text->setText(text);
    setAccessibleName(text);
}

void InlineNotice::setTone(InlineNoticeTone tone)
{
    m_tone = tone;
    m_icon->setKind(tone == InlineNoticeTone::warning ? IconKind::error : IconKind::info);
    m_icon->setTone(tone == InlineNoticeTone::warning ? IconTone::error : IconTone::primary);
    update();
}

void InlineNotice::paintEvent(QPaintEvent *)
{
    const QColor color = toneColor(m_tone);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // A pen of width 1 is centred on the path, so the half-pixel inset keeps the border inside the
    // widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(box, composedOver(activeTheme().scheme().surface, withOpacity(color, 0.1)));
    painter.setPen(QPen(withOpacity(color, 0.45), 1));
    painter.drawPath(box);
}

} // namespace kavrel
