#pragma once

#include "app_brand.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtMath>

#include <array>

class QAbstractButton;
class QWidget;

namespace kavrel {

/// The named text styles of a theme.
enum class TextRole
{
    headlineSmall,
    titleLarge,
    titleMedium,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge
};

/// Widget roles the application stylesheet knows, set with `setThemeRole`.
enum class ThemeRole
{
    card,     ///< a QFrame drawn as a card
    titleBar, ///< the bar above a screen
    title,    ///< the QLabel with a screen's title inside a title bar
    divider,  ///< a thin horizontal QFrame between groups
};

/// Kinds of push buttons. Buttons are raised unless told otherwise.
enum class ButtonKind
{
    raised,
    outlined,
    text
};

/// A text style: the font (family list, pixel size, weight), the colour and the line height as a
/// multiple of the font size (for painted text and text documents).
struct TextStyle
{
    QFont font;
    QColor color;
    qreal lineHeight = 1;

    /// The height of one line in pixels, rounded up: what a row of this text needs.
    [[nodiscard]] int linePixels() const { return qCeil(font.pixelSize() * lineHeight); }
};

/// The colours of a theme's scheme.
struct ColorScheme
{
    QColor primary;
    /// The primary colour for text and links: its hue, darkened (light themes) or lightened (dark
    /// themes) until it reads on every surface of the skin.
    QColor primaryText;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor surface;
    QColor onSurface;
    /// The muted text on surfaces. None of the themes names a variant, so this is the on-surface colour.
    QColor onSurfaceVariant;
    QColor error;
    QColor onError;
    QColor background;
    QColor onBackground;
    QColor outline;
    QColor outlineVariant;
    QColor windowBackground;
    /// The keyboard focus ring: the skin's accent, adjusted until it stands out from every surface.
    QColor focusRing;
    /// The veil laid over the page under an open dialog, and the dialog's panel above it.
    QColor scrim;
    QColor dialogSurface;
};

struct CardStyle
{
    qreal radius = 8;
    QColor fill;
    QColor border;
    qreal borderWidth = 1;
    qreal elevation = 0;
    QColor shadow;
};

struct FieldStyle
{
    qreal radius = 8;
    QColor fill;
    QColor border;
    qreal borderWidth = 1;
    QColor focusedBorder;
    qreal focusedBorderWidth = 2;
    TextStyle label;
    TextStyle hint;
};

struct ButtonStyle
{
    QColor background;
    QColor foreground;
    QColor border;
    qreal borderWidth = 0;
    qreal radius = 8;
    /// Inner spacing: horizontal by vertical.
    QSize padding;
    qreal elevation = 0;
    /// Length cut off the top-left and bottom-right corners; 0 for rounded buttons.
    qreal bevel = 0;
};

struct TitleBarStyle
{
    QColor background;
    qreal elevation = 0;
    TextStyle title;
    bool centredTitle = true;
};

struct DividerStyle
{
    QColor color;
    qreal thickness = 0.6;
    /// Vertical space the divider takes, the line in its middle.
    int space = 16;
};

/// The complete visual theme of a skin, in the terms Qt widgets use: a palette, the application
/// font, named text styles, the shapes of cards, fields, buttons, title bars and dividers, and one
/// generated application stylesheet, so that screens never name a colour.
class AppTheme final
{
public:
    /// The families tried in order for every text.
    static const QStringList &fontFamilies();

    /// Builds the theme of `brand` with the builder its theme inputs name.
    explicit AppTheme(const AppBrand &brand);

    [[nodiscard]] const AppBrand &brand() const { return *m_brand; }
    [[nodiscard]] bool isDark() const { return m_brand->theme.isDark(); }

    [[nodiscard]] const ColorScheme &scheme() const { return m_scheme; }
    [[nodiscard]] const TextStyle &textStyle(TextRole role) const
    {
        return m_textStyles[static_cast<std::size_t>(role)];
    }
    [[nodiscard]] const CardStyle &card() const { return m_card; }
    [[nodiscard]] const FieldStyle &field() const { return m_field; }
    [[nodiscard]] const ButtonStyle &button() const { return m_button; }
    [[nodiscard]] const TitleBarStyle &titleBar() const { return m_titleBar; }
    [[nodiscard]] const DividerStyle &divider() const { return m_divider; }

    /// The application font: the family list at the body-medium size.
    [[nodiscard]] QFont font() const;
    [[nodiscard]] QPalette palette() const;
    /// The stylesheet for the whole application.
    [[nodiscard]] const QString &styleSheet() const { return m_styleSheet; }

    /// The darkest and the lightest the skin's background can look: its veil over a black and over a
    /// white picture. Text drawn straight on the background is checked against both.
    [[nodiscard]] std::array<QColor, 2> backdropBounds() const;
    /// Text size from which a lower contrast (3:1 instead of 4.5:1) reads as well.
    static constexpr int largeTextPixels = 24;
    /// Free space around every push button's box, where the keyboard focus ring is drawn.
    static constexpr int focusRingSpace = 3;

    /// Gives `widget` the card's drop shadow when the theme's cards are raised, and removes it otherwise.
    void applyCardElevation(QWidget *widget) const;

private:
    void buildStandard(bool dark);
    void buildKavrel();
    void buildTiraske();
    void buildTextStyles(QColor heading, QColor body, QColor muted, int headlineSize);
    void addThemeLines();
    void ensureLegibility();
    [[nodiscard]] QString buildStyleSheet() const;

    const AppBrand *m_brand;
    ColorScheme m_scheme;
    std::array<TextStyle, 7> m_textStyles;
    CardStyle m_card;
    FieldStyle m_field;
    ButtonStyle m_button;
    TitleBarStyle m_titleBar;
    DividerStyle m_divider;
    QString m_styleSheet;
};

/// The name of `role` as the stylesheet spells it ("headlineSmall", ...).
[[nodiscard]] QString textRoleName(TextRole role);

/// Marks `widget` for the stylesheet (and polishes it again when it already was).
void setThemeRole(QWidget *widget, ThemeRole role);
/// Gives a QLabel (or any widget the stylesheet styles by text style) one of the text styles.
void setTextStyle(QWidget *widget, TextRole role);
void setButtonKind(QAbstractButton *button, ButtonKind kind);

/// `color` with its alpha multiplied by `opacity`.
[[nodiscard]] QColor withOpacity(QColor color, qreal opacity);
/// The colour `amount` of the way from `from` to `to` (alpha included).
[[nodiscard]] QColor blend(const QColor &from, const QColor &to, qreal amount);

/// The contrast ratio of two colours (1 to 21) as accessibility guidelines define it, `over` drawn
/// at its own opacity on the opaque `under`.
[[nodiscard]] qreal contrastRatio(const QColor &over, const QColor &under);
/// The colour `over` at its opacity painted on the opaque colour `under`.
[[nodiscard]] QColor composedOver(const QColor &under, const QColor &over);

} // namespace kavrel
