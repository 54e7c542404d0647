#include "rounded_panel.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QVarLengthArray>

#include <cmath>

namespace kavrel {

namespace {

void paintPath(QPainter &painter, const QRectF &rect, const RoundedPanel &panel)
{
    const qreal inset = panel.borderWidth / 2;
    QPainterPath outline;
    outline.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), panel.radius, panel.radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outline, panel.fill);
    if (panel.borderWidth > 0 && panel.border.alpha() > 0) {
        painter.setPen(QPen(panel.border, panel.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }
    painter.restore();
}

} // namespace

void paintRoundedPanel(QPainter &painter, const QRect &rect, const RoundedPanel &panel)
{
    if (rect.isEmpty())
        return;
    // Exact only when the painter maps logical pixels onto whole device pixels.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform device = painter.deviceTransform();
    if (ratio != std::floor(ratio) || device.type() > QTransform::TxScale || device.m11() != ratio ||
        device.m22() != ratio || device.dx() != std::floor(device.dx()) || device.dy() != std::floor(device.dy())) {
        paintPath(painter, rect, panel);
        return;
    }

    // A corner holds the arc, the outline and a pixel of plain fill beyond them; between the
    // corners every row (and column) of the panel is the same, so one slice stands for all. An
    // axis too short for two corners and a slice is drawn whole.
    const int corner = static_cast<int>(std::ceil(panel.radius + panel.borderWidth)) + 1;
    const int span = 2 * corner + 1;
    const int sourceWidth = qMin(rect.width(), span);
    const int sourceHeight = qMin(rect.height(), span);
    const int scale = static_cast<int>(ratio);
    const QString key = QStringLiteral("kavrel-panel|%1x%2@%3|%4|%5|%6|%7")
                            .arg(sourceWidth)
                            .arg(sourceHeight)
                            .arg(scale)
                            .arg(panel.radius)
                            .arg(panel.fill.rgba64(), 0, 16)
                            .arg(panel.border.rgba64(), 0, 16)
                            .arg(panel.borderWidth);
    QPixmap source;
    if (!QPixmapCache::find(key, &source)) {
        source = QPixmap(QSize(sourceWidth, sourceHeight) * scale);
        source.setDevicePixelRatio(scale);
        source.fill(Qt::transparent);
        QPainter sourcePainter(&source);
        paintPath(sourcePainter, QRectF(0, 0, sourceWidth, sourceHeight), panel);
        sourcePainter.end();
        QPixmapCache::insert(key, source);
    }

    // Columns and rows of the source: the first corner, the slice, the last corner (or the whole
    // axis when it is not stretched). Source positions are in device pixels.
    struct Band
    {
        int target;
        int targetLength;
        int source;
        int sourceLength;
    };
    const auto bands = [corner, scale](int start, int length, int sourceLength) {
        QVarLengthArray<Band, 3> list;
        if (sourceLength == length) {
            list.append({start, length, 0, length * scale});
        } else {
            list.append({start, corner, 0, corner * scale});
            list.append({start + corner, length - 2 * corner, corner * scale, scale});
            list.append({start + length - corner, corner, (corner + 1) * scale, corner * scale});
        }
        return list;
    };
    const auto columns = bands(rect.x(), rect.width(), sourceWidth);
    const auto rows = bands(rect.y(), rect.height(), sourceHeight);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (qsizetype c = 0; c < columns.size(); ++c) {
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const Band &column = columns[c];
            const Band &row = rows[r];
            const QRectF target(column.target, row.target, column.targetLength, row.targetLength);
            // The middle, stretched both ways, is the plain fill: a solid fill is the fastest.
            if (c == 1 && r == 1)
                painter.fillRect(target, panel.fill);
            else
                painter.drawPixmap(target, source,
                                   QRectF(column.source, row.source, column.sourceLength, row.sourceLength));
        }
    }
    painter.restore();
}

} // namespace kavrel
