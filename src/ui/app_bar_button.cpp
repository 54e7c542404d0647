/*
 * Builds flat tool buttons without a parent or an icon; appBarButton is iconToolButton with fixed
 * sizes, and the caller supplies both missing parts.
 */
#include "app_bar_button.h"

#include "widget_environment.h"

#include <QToolButton>

namespace kavrel {

QToolButton *iconToolButton(const QString &name, const QString &objectName, int iconSide)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setToolTip(plainToolTip(name));
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(iconSide, iconSide));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QToolButton *appBarButton(const QString &name, const QString &objectName)
{
    QToolButton *button = iconToolButton(name, objectName, 22);
    // The 22 px icon is centred in a fixed 40 px square, which layouts cannot stretch.
    button->setFixedSize(40, 40);
    return button;
}

} // namespace kavrel
