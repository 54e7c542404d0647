/*
 * Shows one centred title over the background that followingBackground wraps around it.
 */
#include "pending_screen.h"

#include "brand_background.h"
#include "screen_page.h"
#include "theme_controller.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kavrel {

PendingScreen::PendingScreen(const ThemeController &themes, const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pendingScreen"));
    auto *label = new QLabel(title);
    label->setObjectName(QStringLiteral("pendingTitle"));
    // QLabel guesses the format by default, so a title that looks like markup would be rendered as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    setTextStyle(label, TextRole::titleLarge);
    auto *background = followingBackground(themes, label);
    auto *layout = new QVBoxLayout(this);
    // Without this the style's default margins would leave a border around the background.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(background);
}

} // namespace kavrel
