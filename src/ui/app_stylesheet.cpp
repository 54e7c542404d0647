// The application stylesheet generated from a theme: the one place where widget colours are written.

#include "app_theme.h"

#include <QtMath>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

QString css(const QColor &color)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QString px(qreal value)
{
    return u"%1px"_s.arg(qRound(value));
}

// Stylesheet borders are whole pixels, so a line is drawn as the next whole width up with its
// colour thinned in proportion, which keeps the amount of ink: 0.5 wide is one pixel at half the
// opacity, 1.5 wide is two pixels at three quarters (as an antialiased 1.5-pixel line looks).
int wholeBorderWidth(qreal width)
{
    return qMax(1, qCeil(width - 1e-6));
}

QString border(qreal width, const QColor &color)
{
    if (width <= 0)
        return u"none"_s;
    const int whole = wholeBorderWidth(width);
    return u"%1px solid %2"_s.arg(whole).arg(css(withOpacity(color, width / whole)));
}

QString fontRule(const QFont &font)
{
    return u"font-size: %1px; font-weight: %2;"_s.arg(font.pixelSize()).arg(static_cast<int>(font.weight()));
}

} // namespace

QString AppTheme::buildStyleSheet() const
{
    const ColorScheme &s = m_scheme;
    const QColor heading = textStyle(TextRole::headlineSmall).color;
    const QColor body = textStyle(TextRole::bodyMedium).color;
    const QColor muted = textStyle(TextRole::bodySmall).color;
    const QColor disabled = withOpacity(s.onSurface, 0.38);
    const QColor disabledFill = withOpacity(s.onSurface, 0.12);
    const QColor accent = m_brand->accent;
    QString sheet;
    const auto add = [&sheet](const QString &rule) { sheet += rule + u'\n'; };

    // Text styles, chosen with setTextStyle.
    for (const TextRole role :
         {TextRole::headlineSmall, TextRole::titleLarge, TextRole::titleMedium, TextRole::bodyLarge,
          TextRole::bodyMedium, TextRole::bodySmall, TextRole::labelLarge}) {
        const TextStyle &style = textStyle(role);
        add(u"QLabel[textStyle=\"%1\"] { %2 color: %3; }"_s.arg(textRoleName(role), fontRule(style.font),
                                                                css(style.color)));
    }

    // Title bars: transparent, the title centred.
    add(u"QWidget[themeRole=\"titleBar\"] { background: transparent; border: none; }"_s);
    add(u"QLabel[themeRole=\"title\"] { %1 color: %2; qproperty-alignment: AlignCenter; }"_s.arg(
        fontRule(m_titleBar.title.font), css(m_titleBar.title.color)));

    // Cards and dividers.
    add(u"QFrame[themeRole=\"card\"] { background-color: %1; border: %2; border-radius: %3; }"_s.arg(
        css(m_card.fill), border(m_card.borderWidth, m_card.border), px(m_card.radius)));
    const int dividerGap = (m_divider.space - 1) / 2;
    add(u"QFrame[themeRole=\"divider\"] { border: none; border-top: %1; background: transparent; "
        "margin-top: %2px; margin-bottom: %3px; min-height: 0px; max-height: %4px; }"_s
            .arg(border(m_divider.thickness, m_divider.color))
            .arg(dividerGap)
            .arg(m_divider.space - 1 - dividerGap)
            .arg(m_divider.space));

    // Text fields: filled, with a thin border that turns into the primary colour on focus. The
    // padding shrinks by the extra border width so the text does not move.
    const int fieldBorder = wholeBorderWidth(m_field.borderWidth);
    const int focusBorder = qRound(m_field.focusedBorderWidth);
    const int padV = 9, padH = 12;
    const QString fields = u"QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox"_s;
    add(u"%1 { background-color: %2; color: %3; border: %4; border-radius: %5; padding: %6px %7px; "
        "selection-background-color: %8; selection-color: %9; }"_s
            .arg(fields, css(m_field.fill), css(body), border(m_field.borderWidth, m_field.border),
                 px(m_field.radius))
            .arg(padV + focusBorder - fieldBorder)
            .arg(padH + focusBorder - fieldBorder)
            .arg(css(withOpacity(s.primary, 0.32)), css(heading)));
    add(u"QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus { border: %1px "
        u"solid "
        "%2; padding: %3px %4px; }"_s.arg(focusBorder)
            .arg(css(m_field.focusedBorder))
            .arg(padV)
            .arg(padH));
    add(u"QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QAbstractSpinBox:disabled { "
        "color: %1; background-color: %2; }"_s.arg(css(disabled), css(withOpacity(m_field.fill, 0.5))));
    add(u"QTextEdit QWidget, QPlainTextEdit QWidget { background: transparent; }"_s);
    // Hidden characters (passwords) show as bullets.
    add(u"QLineEdit { lineedit-password-character: 8226; }"_s);

    // Push buttons. Every kind keeps `focusRingSpace` free around its box, where the application
    // style draws the keyboard focus ring; raised and outlined buttons are equally high, so buttons
    // side by side line up. The bevelled buttons of a theme with `bevel` are painted by the
    // application style instead, which only happens when no stylesheet rule matches them.
    const QString radius = px(m_button.radius);
    const int ring = focusRingSpace;
    const int buttonBorder = m_button.bevel > 0 ? qCeil(m_button.borderWidth) : 0;
    const int buttonPadV = m_button.padding.height() + buttonBorder;
    if (m_button.bevel <= 0) {
        const QColor fg = m_button.foreground;
        add(u"QPushButton { background-color: %1; color: %2; border: none; border-radius: %3; margin: %4px; "
            "padding: %5px %6px; %7 }"_s.arg(css(m_button.background), css(fg), radius)
                .arg(ring)
                .arg(m_button.padding.height())
                .arg(m_button.padding.width())
                .arg(fontRule(textStyle(TextRole::labelLarge).font)));
        add(u"QPushButton:hover { background-color: %1; }"_s.arg(css(blend(m_button.background, fg, 0.10))));
        add(u"QPushButton:pressed { background-color: %1; }"_s.arg(
            css(blend(m_button.background, fg, 0.20))));
        add(u"QPushButton:disabled { background-color: %1; color: %2; }"_s.arg(css(disabledFill),
                                                                               css(disabled)));
    }
    add(u"QPushButton[buttonKind=\"outlined\"] { background-color: transparent; color: %1; border: 1px solid "
        "%2; border-radius: %3; margin: %4px; padding: %5px 18px; %6 }"_s.arg(css(s.primaryText), css(s.outline), radius)
            .arg(ring)
            .arg(buttonPadV - 1)
            .arg(fontRule(textStyle(TextRole::labelLarge).font)));
    add(u"QPushButton[buttonKind=\"outlined\"]:hover { background-color: %1; }"_s.arg(
        css(withOpacity(s.primary, 0.08))));
    add(u"QPushButton[buttonKind=\"outlined\"]:pressed { background-color: %1; }"_s.arg(
        css(withOpacity(s.primary, 0.16))));
    add(u"QPushButton[buttonKind=\"outlined\"]:disabled { color: %1; border-color: %2; }"_s.arg(
        css(disabled), css(disabledFill)));
    add(u"QPushButton[buttonKind=\"text\"] { background-color: transparent; color: %1; border: none; "
        "border-radius: %2; margin: %3px; padding: 6px 10px; %4 }"_s.arg(css(s.primaryText), radius)
            .arg(ring)
            .arg(fontRule(textStyle(TextRole::labelLarge).font)));
    add(u"QPushButton[buttonKind=\"text\"]:hover { background-color: %1; }"_s.arg(
        css(withOpacity(s.primary, 0.08))));
    add(u"QPushButton[buttonKind=\"text\"]:disabled { color: %1; }"_s.arg(css(disabled)));

    // Tabs of the home shell.
    add(u"QTabWidget::pane { border: none; }"_s);
    add(u"QTabBar::tab { background: transparent; color: %1; border: none; border-bottom: 2px solid "
        u"transparent; "
        "padding: 10px 18px; %2 }"_s.arg(css(muted), fontRule(textStyle(TextRole::labelLarge).font)));
    add(u"QTabBar::tab:hover { color: %1; }"_s.arg(css(heading)));
    add(u"QTabBar::tab:selected { color: %1; border-bottom: 2px solid %1; }"_s.arg(css(s.primaryText)));

    // Scrolling content sits on the skin's background.
    add(u"QScrollArea { background: transparent; border: none; }"_s);
    add(u"QScrollArea > QWidget#qt_scrollarea_viewport, "
        "QScrollArea > QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }"_s);
    add(u"QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0px; border: none; }"_s);
    add(u"QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px 2px 2px 2px; border: none; }"_s);
    add(u"QScrollBar::handle { background: %1; border-radius: 4px; }"_s.arg(
        css(withOpacity(s.primary, 0.30))));
    add(u"QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %1; }"_s.arg(
        css(withOpacity(s.primary, 0.50))));
    add(u"QScrollBar::handle:vertical { min-height: 36px; }"_s);
    add(u"QScrollBar::handle:horizontal { min-width: 36px; }"_s);
    add(u"QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }"_s);
    add(u"QScrollBar::add-page, QScrollBar::sub-page { background: none; }"_s);

    // Menus and the progress bar.
    add(u"QMenu { background-color: %1; color: %2; border: 1px solid %3; padding: 6px; }"_s.arg(
        css(s.surface), css(body), css(s.outlineVariant)));
    add(u"QMenu::item { padding: 10px 12px; border-radius: 8px; }"_s);
    add(u"QMenu::item:selected { background-color: %1; color: %2; }"_s.arg(css(withOpacity(s.primary, 0.09)),
                                                                           css(s.primaryText)));
    add(u"QMenu::item:disabled { color: %1; }"_s.arg(css(disabled)));
    add(u"QMenu::separator { height: 1px; background: %1; margin: 6px 4px; }"_s.arg(css(m_divider.color)));
    add(u"QProgressBar { background-color: %1; border: none; border-radius: 2px; color: %2; text-align: center; }"_s
            .arg(css(withOpacity(accent, 0.10)), css(body)));
    add(u"QProgressBar::chunk { background-color: %1; border-radius: 2px; }"_s.arg(
        css(withOpacity(accent, 0.65))));

    // Tooltips.
    const QPalette colours = palette();
    add(u"QToolTip { color: %1; background-color: %2; border: 1px solid %3; padding: 6px 10px; }"_s.arg(
        css(colours.color(QPalette::ToolTipText)), css(colours.color(QPalette::ToolTipBase)),
        css(s.outline)));
    return sheet;
}

} // namespace kavrel
