/*
 * Stateless helpers for building screens: two wrap a widget in a background or a scroll area and
 * return the new outer widget, and the third clears the focus from text inputs.
 */
#include "screen_page.h"

#include "brand_background.h"
#include "frontend_page_frame.h"
#include "theme_controller.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>

namespace kavrel {

BrandBackground *followingBackground(const ThemeController &themes, QWidget *content)
{
    auto *background = new BrandBackground(themes.theme().brand(), content);
    // The background is the connection's context object, so the lambda no longer runs once either
    // it or the theme controller is destroyed, and neither captured reference is used too late.
    QObject::connect(&themes, &ThemeController::themeChanged, background,
                     [&themes, background] { background->setBrand(themes.theme().brand()); });
    return background;
}

QWidget *scrollingColumn(QWidget *column, int maximumWidth)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("screenScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fields and buttons inside take the focus (the area scrolls to them); the area itself would
    // be a Tab stop with nothing to show.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(new FrontendPageFrame(column, maximumWidth));
    return scroll;
}

void dropTextFocus(QWidget *screen)
{
    // A focused button or other control keeps its focus; just the text and number inputs tested
    // below lose it.
    QWidget *focused = screen->focusWidget();
    if (focused && (qobject_cast<QLineEdit *>(focused) || qobject_cast<QTextEdit *>(focused) ||
                    qobject_cast<QPlainTextEdit *>(focused) || qobject_cast<QAbstractSpinBox *>(focused))) {
        focused->clearFocus();
    }
}

} // namespace kavrel
