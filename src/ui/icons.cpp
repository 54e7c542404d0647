/*
 * Draws line icons from coordinates on a 24-unit grid and turns them into widgets, icons and
 * tinted pixmaps. beginGridIcon() sets up the scaled painter and pen, and paintIcon() strokes one
 * shape with them. makeIcon() runs that drawing through paintedIcon() for two pixel ratios and
 * keeps the result in the cache of sharedIcon(). IconView skips the cache for drawn icons and
 * paints them directly, while an icon handed to it is tinted by tintedPixmap() at each paint.
 */
#include "icons.h"

#include "app_theme.h"
#include "widget_environment.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

namespace kavrel {

namespace {

constexpr qreal kGrid = 24;
constexpr qreal kStroke = 1.9;

QPainterPath eyeOutline()
{
    QPainterPath path;
    path.moveTo(2, 12);
    path.cubicTo(4.6, 7.2, 8.1, 5, 12, 5);
    path.cubicTo(15.9, 5, 19.4, 7.2, 22, 12);
    path.cubicTo(19.4, 16.8, 15.9, 19, 12, 19);
    path.cubicTo(8.1, 19, 4.6, 16.8, 2, 12);
    path.closeSubpath();
    path.addEllipse(QPointF(12, 12), 3.2, 3.2);
    return path;
}

void strokeEye(QPainter &painter, const QPen &pen)
{
    painter.strokePath(eyeOutline(), pen);
}

void polyline(QPainter &painter, const QPen &pen, std::initializer_list<QPointF> points)
{
    painter.strokePath(polylinePath(points), pen);
}

} // namespace

QColor iconColor(const AppTheme &theme, IconTone tone)
{
    switch (tone) {
    case IconTone::primary:
        return theme.scheme().primary;
    case IconTone::error:
        return theme.scheme().error;
    case IconTone::onSurface:
        return theme.scheme().onSurface;
    case IconTone::muted:
        return theme.textStyle(TextRole::bodySmall).color;
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return theme.scheme().primary;
}

// beginGridIcon() saves the painter and the restore() at the end undoes that, so a case has to
// leave by break: a return would hand the caller a painter that is still moved and scaled.
void paintIcon(QPainter &painter, IconKind kind, const QRectF &box, const QColor &color)
{
    QPen pen = beginGridIcon(painter, box, color);

    switch (kind) {
    case IconKind::eye:
        strokeEye(painter, pen);
        break;
    case IconKind::eyeOff: {
        // The eye with a slash; a band around the slash is left out so the slash stands apart.
        QPainterPath slash;
        slash.moveTo(4, 3.5);
        slash.lineTo(20, 20.5);
        QPainterPathStroker band;
        // The band is 5.7 units wide and the slash itself 1.9, which leaves a gap of 1.9 units on
        // each side of the slash.
        band.setWidth(kStroke * 3);
        band.setCapStyle(Qt::RoundCap);
        QPainterPath keep;
        keep.addRect(QRectF(-1, -1, kGrid + 2, kGrid + 2));
        painter.save();
        // The clip is the grid, with one unit to spare on each side, minus the band, so the eye is
        // drawn everywhere but near the slash.
        painter.setClipPath(keep.subtracted(band.createStroke(slash)));
        strokeEye(painter, pen);
        // The clip has to go before the slash is stroked: the slash lies inside the band that was
        // cut out and would not appear.
        painter.restore();
        painter.strokePath(slash, pen);
        break;
    }
    case IconKind::chevronDown:
        polyline(painter, pen, {{6.5, 9.5}, {12, 15}, {17.5, 9.5}});
        break;
    case IconKind::chevronUp:
        polyline(painter, pen, {{6.5, 14.5}, {12, 9}, {17.5, 14.5}});
        break;
    case IconKind::check:
        pen.setWidthF(2.2);
        polyline(painter, pen, {{5, 12.5}, {10, 17.5}, {19.5, 7}});
        break;
    case IconKind::info:
        painter.setPen(pen);
        painter.drawEllipse(QPointF(12, 12), 9.2, 9.2);
        painter.drawLine(QPointF(12, 11), QPointF(12, 16.6));
        // The dot is a filled disc without an outline; the ring above stays hollow because
        // beginGridIcon() set no brush.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(12, 7.6), 1.25, 1.25);
        break;
    case IconKind::arrowBack:
        polyline(painter, pen, {{11, 5.5}, {4.5, 12}, {11, 18.5}});
        polyline(painter, pen, {{5, 12}, {19.5, 12}});
        break;
    case IconKind::error:
        painter.setPen(pen);
        painter.drawEllipse(QPointF(12, 12), 9.2, 9.2);
        painter.drawLine(QPointF(12, 7), QPointF(12, 13));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(12, 16.6), 1.25, 1.25);
        break;
    }
    painter.restore();
}

QPen beginGridIcon(QPainter &painter, const QRectF &box, const QColor &color)
{
    // The shorter side decides the scale, and the square is centred along the longer one: a box of
    // 48 by 24 gives a side of 24, a scale of 1 and a shift of 12 to the right.
    const qreal side = qMin(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kGrid, side / kGrid);
    painter.setBrush(Qt::NoBrush);
    return QPen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPainterPath polylinePath(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &point : points) {
        // The first point only places the pen; a lineTo() on an empty path would draw a line from
        // the origin.
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    return path;
}

QIcon paintedIcon(int size, const std::function<void(QPainter &)> &paint)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        // For a size of 20 the pixmaps are 20 and 40 pixels wide. The device pixel ratio set on
        // them lets `paint` work in the same 20 logical units both times.
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content, so it is cleared before anything is drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter);
        // Painting has to end before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon paintedIconFadingWhenDisabled(int size, const std::function<void(QPainter &)> &paint)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter);
        painter.end();
        icon.addPixmap(pixmap, QIcon::Normal);
        QPixmap faded(pixmap.size());
        faded.setDevicePixelRatio(ratio);
        faded.fill(Qt::transparent);
        QPainter fade(&faded);
        // The finished picture is faded as a whole, so places where strokes overlap do not come
        // out darker than the rest.
        fade.setOpacity(0.38);
        fade.drawPixmap(0, 0, pixmap);
        fade.end();
        icon.addPixmap(faded, QIcon::Disabled);
    }
    return icon;
}

// On a hit `make` is not called, so whatever its drawing depends on has to be part of the key. Two
// drawings that share family, kind, colour and size would get the same icon, whichever was made
// first.
QIcon sharedIcon(const char *family, int kind, const QColor &color, int size, const std::function<QIcon()> &make)
{
    static QCache<QString, QIcon> icons(512);
    const QString key = QLatin1String(family) + QLatin1Char('/') + QString::number(kind) + QLatin1Char('/') +
                        QString::number(color.rgba64(), 16) + QLatin1Char('/') + QString::number(size);
    if (const QIcon *known = icons.object(key))
        return *known;
    const QIcon icon = make();
    // The cache owns the inserted object and may delete it to make room, so callers get a copy.
    // Each entry has the default cost of 1, which makes the limit 512 icons.
    icons.insert(key, new QIcon(icon));
    return icon;
}

QIcon makeIcon(IconKind kind, const QColor &color, int size)
{
    // The family keeps these kind numbers apart from equal numbers of other icon sets.
    return sharedIcon("line", static_cast<int>(kind), color, size, [&] {
        return paintedIcon(size,
                           [&](QPainter &painter) { paintIcon(painter, kind, QRectF(0, 0, size, size), color); });
    });
}

QPixmap tintedPixmap(const QIcon &icon, QSize size, const QColor &color, qreal devicePixelRatio)
{
    QPixmap pixmap = icon.pixmap(size, devicePixelRatio);
    // A painter cannot work on a null pixmap, so an icon that yields none is returned as it is.
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    // SourceIn keeps the pixmap's alpha and replaces its colour, so the fill shows only where the
    // icon has a shape, with its soft edges kept.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

IconView::IconView(IconKind kind, int size, IconTone tone, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_size(size), m_tone(tone)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

IconView::IconView(const QIcon &icon, int size, IconTone tone, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_tone(tone)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void IconView::setKind(IconKind kind)
{
    m_kind = kind;
    // paintEvent() prefers a set icon over the kind, so the icon is cleared for the new kind to
    // show.
    m_icon = QIcon();
    update();
}

void IconView::setIcon(const QIcon &icon)
{
    // A null icon brings back the drawn icon of the current kind.
    m_icon = icon;
    update();
}

void IconView::setTone(IconTone tone)
{
    m_tone = tone;
    update();
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The colour is looked up at each paint and not stored, so a repaint is enough to pick up
    // another theme.
    QColor color = iconColor(activeTheme(), m_tone);
    if (!isEnabled())
        color = withOpacity(color, 0.38);
    if (m_icon.isNull()) {
        paintIcon(painter, m_kind, rect(), color);
        return;
    }
    painter.drawPixmap(rect(), tintedPixmap(m_icon, size(), color, devicePixelRatioF()));
}

} // namespace kavrel
