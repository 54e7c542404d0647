/*
 * Paints one wrapped line of price text and tells layouts how much room it needs. text() builds
 * the string and m_text keeps it; measuring and painting both use that string with lineFont(), so
 * the height asked for a width matches what is painted at that width.
 */
#include "image_quota_price_line.h"

#include "app_theme.h"
#include "widget_environment.h"
#include "wrapped_text.h"

#include <QPainter>
#include <QtMath>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

ImageQuotaPriceLine::ImageQuotaPriceLine(const ImageModeCapabilities &modes, const QColor &accent, QWidget *parent)
    : QWidget(parent), m_text(text(modes)), m_accent(accent)
{
    setObjectName(u"imageQuotaPriceLine"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(m_text);
}

QString ImageQuotaPriceLine::text(const ImageModeCapabilities &modes)
{
    return u"VIP:%1额度/张（%2倍）  一般:%3额度/张"_s.arg(modes.effectiveVipQuotaPerImage())
        .arg(modes.vipMultiplierLabel())
        .arg(modes.generalQuotaPerImage);
}

void ImageQuotaPriceLine::setModes(const ImageModeCapabilities &modes)
{
    const QString line = text(modes);
    if (line == m_text)
        return;
    m_text = line;
    setAccessibleName(line);
    // The new text may wrap to another height, which update() alone would not tell the layout.
    updateGeometry();
    update();
}

void ImageQuotaPriceLine::setAccent(const QColor &accent)
{
    m_accent = accent;
    // Colour has no part in the size, so a repaint is enough.
    update();
}

QFont ImageQuotaPriceLine::lineFont() const
{
    QFont font = activeTheme().textStyle(TextRole::bodySmall).font;
    font.setWeight(QFont::Bold);
    return font;
}

QSize ImageQuotaPriceLine::sizeHint() const
{
    const QFont font = lineFont();
    return {qCeil(WrappedText::naturalWidth(m_text, font)), QFontMetrics(font).height()};
}

QSize ImageQuotaPriceLine::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the line below its natural width; heightForWidth() then
    // asks for the extra lines.
    return {0, QFontMetrics(lineFont()).height()};
}

int ImageQuotaPriceLine::heightForWidth(int width) const
{
    return qCeil(WrappedText(m_text, lineFont(), width).height());
}

void ImageQuotaPriceLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(lineFont());
    painter.setPen(withOpacity(m_accent, 0.88));
    WrappedText(m_text, lineFont(), width()).draw(painter, rect(), Qt::AlignLeft);
}

} // namespace kavrel
