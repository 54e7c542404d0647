#include "app_style.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QtMath>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(u"Fusion"_s)) {}

void AppStyle::setTheme(const AppTheme &theme)
{
    m_button = theme.button();
}

QPainterPath AppStyle::bevelPath(const QRectF &rect, qreal cut)
{
    QPainterPath path;
    path.moveTo(rect.left() + cut, rect.top());
    path.lineTo(rect.right(), rect.top());
    path.lineTo(rect.right(), rect.bottom() - cut);
    path.lineTo(rect.right() - cut, rect.bottom());
    path.lineTo(rect.left(), rect.bottom());
    path.lineTo(rect.left(), rect.top() + cut);
    path.closeSubpath();
    return path;
}

bool AppStyle::isBevelled(const QWidget *widget) const
{
    if (m_button.bevel <= 0 || !qobject_cast<const QPushButton *>(widget))
        return false;
    const QString kind = widget->property("buttonKind").toString();
    return kind.isEmpty() || kind == u"raised"_s;
}

void AppStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const
{
    if (element != CE_PushButtonBevel || !isBevelled(widget)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const bool enabled = option->state & State_Enabled;
    const bool pressed = option->state & (State_Sunken | State_On);
    const bool hovered = option->state & State_MouseOver;
    const bool focused = option->state & State_HasFocus;
    const qreal width = focused ? m_button.borderWidth + 0.5 : m_button.borderWidth;
    const QRectF area = QRectF(option->rect).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const QPainterPath path = bevelPath(area, m_button.bevel);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = m_button.background;
    if (enabled && (pressed || hovered))
        fill = withOpacity(m_button.border, pressed ? 0.18 : 0.08);
    painter->fillPath(path, fill);
    const QColor line = enabled ? m_button.border : withOpacity(m_button.border, 0.38);
    painter->setPen(QPen(line, width));
    painter->drawPath(path);
    painter->restore();
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                                 const QWidget *widget) const
{
    if (type != CT_PushButton || !isBevelled(widget))
        return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    const int border = qCeil(m_button.borderWidth);
    return {contentsSize.width() + 2 * (m_button.padding.width() + border),
            contentsSize.height() + 2 * (m_button.padding.height() + border)};
}

} // namespace kavrel
