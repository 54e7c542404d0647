/*
 * Shows a round avatar in two layers: the widget paints a coloured disc, and either a child
 * picture widget lies over it or a letter is drawn on it. Both the constructor and setConfig() go
 * through apply(), which sizes the widget and shows or hides the child. paintEvent() reads the
 * same stored configuration, so a blank avatar address selects the letter in both places.
 */
#include "gateway_avatar.h"

#include "cached_gateway_image.h"
#include "rounded_panel.h"
#include "widget_environment.h"

#include <QPainter>

namespace kavrel {

GatewayAvatar::GatewayAvatar(ImageCacheService &cache, Config config, QWidget *parent)
    : QWidget(parent), m_cache(cache), m_config(std::move(config))
{
    setAttribute(Qt::WA_TranslucentBackground);
    apply();
}

void GatewayAvatar::setConfig(Config config)
{
    m_config = std::move(config);
    apply();
}

QString GatewayAvatar::letterFor(const QString &name, const QString &fallbackText)
{
    const QString trimmed = name.trimmed();
    // front() needs a non-empty string, so a name made of spaces has to take the fallback; " Ada "
    // gives "A".
    return trimmed.isEmpty() ? fallbackText : QString(trimmed.front());
}

QString GatewayAvatar::letter() const
{
    return showsImage() ? QString() : letterFor(m_config.name, m_config.fallbackText);
}

void GatewayAvatar::apply()
{
    const qreal radius = m_config.radius;
    const int side = qRound(2 * radius);
    setFixedSize(side, side);
    const QString url = m_config.avatarUrl.trimmed();
    if (url.isEmpty()) {
        if (m_image)
            m_image->hide();
    } else {
        CachedGatewayImage::Config image;
        image.url = url;
        image.width = 2 * radius;
        image.height = 2 * radius;
        image.fit = ImageFit::cover;
        image.borderRadius = radius; // a circle
        // Twice the shown width: a radius of 20 gives a side of 40 and a cache width of 80.
        image.cacheWidth = qRound(4 * radius);
        if (m_image)
            m_image->setConfig(image);
        else
            m_image = new CachedGatewayImage(m_cache, image, this);
        m_image->move(0, 0);
        m_image->show();
    }
    setAccessibleName(m_config.name.trimmed());
    update();
}

void GatewayAvatar::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = activeTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A circle: the avatar is square, its corners as round as it is wide.
    paintRoundedPanel(painter, rect(),
                      {width() / 2.0, m_config.backgroundColor.value_or(theme.brand().softAccent), {}, 0});
    // The disc is painted in both cases and lies behind the picture; only the letter is skipped.
    if (showsImage())
        return;
    TextStyle style = m_config.textStyle.value_or(TextStyle{theme.textStyle(TextRole::titleMedium).font,
                                                            theme.scheme().primary, 1});
    painter.setFont(style.font);
    painter.setPen(style.color);
    painter.drawText(rect(), Qt::AlignCenter, letterFor(m_config.name, m_config.fallbackText));
}

} // namespace kavrel
