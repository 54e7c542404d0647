#pragma once

#include "app_theme.h"

#include <QPainterPath>
#include <QProxyStyle>

namespace kavrel {

/// The application's widget style: Fusion, plus the bevelled raised buttons of themes whose buttons
/// have their top-left and bottom-right corners cut off (a shape stylesheets cannot draw). The
/// application stylesheet leaves those buttons to this style.
class AppStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    AppStyle();
    Q_DISABLE_COPY_MOVE(AppStyle)

    /// Takes the button shape of `theme`.
    void setTheme(const AppTheme &theme);

    /// The outline of a bevelled button inside `rect`, with corners cut by `cut`.
    [[nodiscard]] static QPainterPath bevelPath(const QRectF &rect, qreal cut);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                           const QWidget *widget) const override;

private:
    [[nodiscard]] bool isBevelled(const QWidget *widget) const;

    ButtonStyle m_button;
};

} // namespace kavrel
