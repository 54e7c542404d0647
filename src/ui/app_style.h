#pragma once

#include "app_theme.h"

#include <QAbstractButton>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>

namespace kavrel {

/// The application's widget style: Fusion, plus the bevelled raised buttons of themes whose buttons
/// have their top-left and bottom-right corners cut off (a shape stylesheets cannot draw; the
/// application stylesheet leaves those buttons to this style), and the keyboard behaviour of every
/// button: one focus ring (2 px in the skin's focus-ring colour, drawn while the focus was moved by
/// the keyboard) instead of the toolkit's dotted inner rectangle, Enter or Return pressing the
/// focused button as Space does, and a button disabled while it has the keyboard (busy with what it
/// started) getting it back once enabled, unless the keyboard was moved meanwhile.
class AppStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    AppStyle();
    Q_DISABLE_COPY_MOVE(AppStyle)

    /// Takes the button shape of `theme`.
    void setTheme(const AppTheme &theme);

    /// Draws the focus ring inside `rect` of a widget (its outer edge on the rectangle).
    static void drawFocusRing(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color);
    /// For the paintEvent of `host`: the ring round `part`, a child that takes the keyboard without
    /// being a button (a picture, a panel), in the space kept free around it, while it has the
    /// keyboard from a keyboard move. `radius` is the part's corner radius.
    static void drawFocusRingAround(QPainter &painter, const QWidget *host, const QWidget *part, qreal radius,
                                    const QColor &color);

    /// The outline of a bevelled button inside `rect`, with corners cut by `cut`.
    [[nodiscard]] static QPainterPath bevelPath(const QRectF &rect, qreal cut);

    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                           const QWidget *widget) const override;

private:
    [[nodiscard]] bool isBevelled(const QWidget *widget) const;

    ButtonStyle m_button;
    QColor m_focusRing;
    /// The button that lost the keyboard by being disabled, and the widget it went to then.
    QPointer<QAbstractButton> m_keyboardTakenFrom;
    QPointer<QWidget> m_keyboardGivenTo;
};

} // namespace kavrel
