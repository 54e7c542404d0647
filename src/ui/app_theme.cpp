/*
 * Turns a brand's theme inputs into a finished theme. The constructor runs one builder for raw
 * colours and metrics, derives the shared lines, moves colours that read badly until they reach
 * their contrast ratio, and lastly writes the stylesheet from the result. That order matters,
 * since each stage reads fields filled by the ones before it. The free functions at the end
 * connect widgets to the theme: they store a name in a dynamic property, which the stylesheet's
 * selectors match, and polish the widget again.
 */
#include "app_theme.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

const QColor white = QColor::fromRgb(0xFFFFFF);
const QColor black = QColor::fromRgb(0x000000);
// How far a dialog's panel stands out from the page dimmed under it: the default skin's light panel
// reaches about this over its light page.
constexpr qreal kDialogSeparation = 2.6;

// The top byte of `value` is ignored, so 0x121212 gives an opaque colour.
QColor rgb(QRgb value)
{
    return QColor::fromRgb(value);
}

// Sizes are set in pixels because the stylesheet and the contrast limits read pixelSize(), which
// is -1 for a font sized in points.
QFont textFont(int pixelSize, int weight)
{
    QFont font;
    font.setFamilies(AppTheme::fontFamilies());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

// Stylesheet rules that select on a dynamic property are not matched again when the property
// changes, so the widget is unpolished and polished by hand. A widget not polished yet is left
// alone: its first polish will see the property.
void repolish(QWidget *widget)
{
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
    widget->update();
}

// Relative luminance, 0 for black to 1 for white: each channel is made linear, then weighted.
// Alpha is ignored, so a translucent colour has to be composed over its background first.
qreal luminance(const QColor &color)
{
    const auto channel = [](float value) {
        return value <= 0.03928f ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

/// `color` changed as little as possible until, painted on each of `under`, it reaches `ratio`:
/// first made opaque, then darkened (or lightened) along its own hue.
QColor withContrast(QColor color, const QList<QColor> &under, qreal ratio, bool darken)
{
    // The worst contrast over all backgrounds. It starts at 21, the ratio of black to white and
    // the highest possible, so an empty list leaves the colour unchanged.
    const auto lowest = [&under](const QColor &c) {
        qreal worst = 21;
        for (const QColor &background : under)
            worst = std::min(worst, contrastRatio(c, background));
        return worst;
    };
    // Going from transparent to opaque takes about 50 steps and crossing the whole lightness range
    // about 100, so 200 is enough for both. If even black or white misses `ratio`, the loop runs
    // out and that colour is returned, so the ratio is a goal and not a guarantee.
    for (int step = 0; step < 200 && lowest(color) < ratio; ++step) {
        if (color.alphaF() < 1) {
            color.setAlphaF(std::min(1.0f, color.alphaF() + 0.02f));
            continue;
        }
        // A grey has hue -1 here, which fromHslF accepts, so greys stay grey. fromHslF returns an
        // opaque colour, which loses nothing because the alpha has already reached 1.
        float hue = 0, saturation = 0, lightness = 0;
        color.getHslF(&hue, &saturation, &lightness);
        lightness = darken ? std::max(0.0f, lightness - 0.01f) : std::min(1.0f, lightness + 0.01f);
        color = QColor::fromHslF(hue, saturation, lightness);
    }
    return color;
}

} // namespace

// The result is opaque and the alpha of `under` is ignored, so `under` must itself be an opaque
// colour. Black at 0.36 over white gives 1 + (0 - 1) * 0.36 = 0.64 in each channel.
QColor composedOver(const QColor &under, const QColor &over)
{
    const qreal a = over.alphaF();
    const auto mix = [a](float b, float o) { return float(b + (o - b) * a); };
    return QColor::fromRgbF(mix(under.redF(), over.redF()), mix(under.greenF(), over.greenF()),
                            mix(under.blueF(), over.blueF()));
}

// `over` may be translucent and is composed first, so the argument order matters. Equal colours
// give 1; black on white gives 1.05 / 0.05 = 21.
qreal contrastRatio(const QColor &over, const QColor &under)
{
    const qreal a = luminance(composedOver(under, over));
    const qreal b = luminance(under);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Multiplies the alpha instead of replacing it: a colour already at 0.5 given 0.5 ends at 0.25.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// Mixes alpha along with the colour channels, unlike composedOver. An `amount` of 0 gives `from`
// and 1 gives `to`.
QColor blend(const QColor &from, const QColor &to, qreal amount)
{
    const auto mix = [amount](float a, float b) { return a + (b - a) * float(amount); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. Families are tried in the order given.
const QStringList &AppTheme::fontFamilies()
{
    static const QStringList families{u"sans-serif"_s,         u"PingFang SC"_s,        u"Hiragino Sans GB"_s,
                                      u"Noto Sans CJK SC"_s,   u"Source Han Sans SC"_s, u"Microsoft YaHei"_s,
                                      u"WenQuanYi Micro Hei"_s};
    return families;
}

// Only a pointer to `brand` is kept, so the brand must outlive the theme.
AppTheme::AppTheme(const AppBrand &brand) : m_brand(&brand)
{
    switch (brand.theme.builder) {
    case ThemeBuilder::KavrelLight:
        buildKavrel();
        break;
    case ThemeBuilder::StandardLight:
        buildStandard(false);
        break;
    case ThemeBuilder::StandardDark:
        buildStandard(true);
        break;
    case ThemeBuilder::TiraskeDark:
        buildTiraske();
        break;
    }
    // The stylesheet comes last because it holds the colours as text: a colour changed after this
    // point would not show up in it.
    addThemeLines();
    ensureLegibility();
    m_styleSheet = buildStyleSheet();
}

// The colours given here are provisional, as ensureLegibility may still change them. Headline and
// titles take `heading`, the smallest text takes `muted`, the rest `body`; only the headline's
// size differs between themes.
void AppTheme::buildTextStyles(QColor heading, QColor body, QColor muted, int headlineSize)
{
    const auto set = [this](TextRole role, int size, int weight, qreal height, QColor color) {
        // The role's numeric value is the array index, so TextRole must stay numbered from 0
        // without gaps.
        m_textStyles[static_cast<std::size_t>(role)] = {textFont(size, weight), color, height};
    };
    set(TextRole::headlineSmall, headlineSize, 600, 1.2, heading);
    set(TextRole::titleLarge, 22, 600, 1.24, heading);
    set(TextRole::titleMedium, 18, 500, 1.28, heading);
    set(TextRole::bodyLarge, 16, 400, 1.56, body);
    set(TextRole::bodyMedium, 14, 400, 1.58, body);
    set(TextRole::bodySmall, 12, 400, 1.5, muted);
    set(TextRole::labelLarge, 14, 500, 1.2, body);
}

// Light and dark share one set of shapes; `dark` picks the fixed text colours and how strongly the
// brand's primary and surface colours show through.
void AppTheme::buildStandard(bool dark)
{
    const ThemeInputs &in = m_brand->theme;
    const QColor primary = in.primary;
    m_scheme.primary = primary;
    m_scheme.secondary = in.secondary;
    m_scheme.surface = in.surface;
    m_scheme.windowBackground = in.windowBackground;
    m_scheme.onSecondary = black;
    if (dark) {
        m_scheme.onPrimary = black;
        m_scheme.error = rgb(0xFF6B6B);
        m_scheme.onError = black;
        m_scheme.onSurface = white;
        m_scheme.background = rgb(0x121212);
        m_scheme.onBackground = white;
        buildTextStyles(white, rgb(0xF3F6FA), rgb(0x9CA8BC), 26);
    } else {
        m_scheme.onPrimary = white;
        m_scheme.error = rgb(0xA23535);
        m_scheme.onError = white;
        m_scheme.onSurface = black;
        m_scheme.background = white;
        m_scheme.onBackground = black;
        buildTextStyles(rgb(0x1A2230), rgb(0x20242E), rgb(0x67707F), 25);
    }
    // Has to follow the branch above, which sets onSurface.
    m_scheme.onSurfaceVariant = m_scheme.onSurface;

    m_card.radius = 8;
    // The fill is translucent, so the backdrop shows through the card; ensureLegibility therefore
    // checks text on the card over both the darkest and the lightest backdrop.
    m_card.fill = withOpacity(in.surface, dark ? 0.90 : 0.92);
    m_card.border = withOpacity(primary, dark ? 0.24 : 0.14);
    m_card.borderWidth = 1;
    // Zero elevation makes applyCardElevation add no shadow at all, so the dark theme's shadow
    // colour has no effect there.
    m_card.elevation = dark ? 0 : 2;
    m_card.shadow = dark ? QColor(Qt::transparent) : withOpacity(primary, 0.14);

    m_field.radius = 8;
    m_field.fill = dark ? withOpacity(black, 0.64) : withOpacity(in.surface, 0.96);
    m_field.border = withOpacity(primary, dark ? 0.42 : 0.36);
    m_field.focusedBorder = primary;
    m_field.focusedBorderWidth = 2;
    m_field.label = {textFont(13, 400), dark ? withOpacity(white, 0.86) : withOpacity(primary, 0.82), 1.2};
    m_field.hint = {textFont(13, 400), dark ? withOpacity(white, 0.58) : withOpacity(primary, 0.55), 1.4};

    m_button.background = primary;
    m_button.foreground = dark ? black : white;
    m_button.border = Qt::transparent;
    m_button.borderWidth = 0;
    m_button.radius = 8;
    m_button.padding = QSize(22, 14);
    m_button.elevation = 2; // the toolkit's usual raise; the theme names none

    m_titleBar.background = Qt::transparent;
    m_titleBar.elevation = 0;
    m_titleBar.title = {textFont(20, 600), primary, 1.2};
}

// Differs from the standard light theme in its borders, which take the secondary colour instead of
// the primary, and in its labels and title, which take a fixed slate.
void AppTheme::buildKavrel()
{
    const ThemeInputs &in = m_brand->theme;
    const QColor primary = in.primary;
    const QColor lavender = in.secondary;
    const QColor slate = rgb(0x2C3E50);
    m_scheme.primary = primary;
    m_scheme.onPrimary = white;
    m_scheme.secondary = lavender;
    m_scheme.onSecondary = black;
    m_scheme.surface = in.surface;
    m_scheme.onSurface = black;
    m_scheme.onSurfaceVariant = black;
    m_scheme.error = rgb(0xA23535);
    m_scheme.onError = white;
    m_scheme.background = white;
    m_scheme.onBackground = black;
    m_scheme.windowBackground = in.windowBackground;
    buildTextStyles(rgb(0x1C2D46), rgb(0x243244), rgb(0x6F7C8F), 25);

    m_card.radius = 22;
    m_card.fill = withOpacity(white, 0.90);
    m_card.border = withOpacity(lavender, 0.50);
    // Together with the 0.50 opacity above, the stylesheet turns this into a 2 px line at 0.50 *
    // 1.5 / 2 = 0.375 opacity.
    m_card.borderWidth = 1.5;
    m_card.elevation = 8;
    m_card.shadow = withOpacity(primary, 0.20);

    m_field.radius = 16;
    m_field.fill = withOpacity(in.surface, 0.96);
    m_field.border = lavender;
    m_field.focusedBorder = primary;
    m_field.focusedBorderWidth = 2;
    m_field.label = {textFont(13, 400), slate, 1.2};
    m_field.hint = {textFont(13, 400), withOpacity(primary, 0.55), 1.4};

    m_button.background = primary;
    m_button.foreground = white;
    m_button.border = Qt::transparent;
    m_button.borderWidth = 0;
    m_button.radius = 8;
    m_button.padding = QSize(24, 14);
    m_button.elevation = 4;

    m_titleBar.background = Qt::transparent;
    m_titleBar.elevation = 0;
    m_titleBar.title = {textFont(22, 600), slate, 1.2};
}

// The theme with cut-corner buttons: they have no fill, only an outline and a caption in the
// primary colour.
void AppTheme::buildTiraske()
{
    const ThemeInputs &in = m_brand->theme;
    const QColor primary = in.primary;
    m_scheme.primary = primary;
    m_scheme.onPrimary = black;
    m_scheme.secondary = in.secondary;
    m_scheme.onSecondary = black;
    m_scheme.surface = in.surface;
    m_scheme.onSurface = white;
    m_scheme.onSurfaceVariant = white;
    m_scheme.error = rgb(0xCF6679);
    m_scheme.onError = black;
    m_scheme.background = in.windowBackground;
    m_scheme.onBackground = white;
    m_scheme.windowBackground = in.windowBackground;
    // Body and muted text are translucent white. Where that reads badly, withContrast raises the
    // alpha before it touches the lightness.
    buildTextStyles(rgb(0x7DEBFF), withOpacity(white, 0.70), withOpacity(white, 0.54), 26);

    m_card.radius = 4;
    m_card.fill = withOpacity(in.surface, 0.80);
    m_card.border = primary;
    m_card.borderWidth = 0.5;
    m_card.elevation = 0;
    m_card.shadow = Qt::transparent;

    m_field.radius = 4;
    m_field.fill = withOpacity(black, 0.58);
    m_field.border = withOpacity(white, 0.24);
    m_field.focusedBorder = primary;
    m_field.focusedBorderWidth = 2;
    m_field.label = {textFont(13, 400), withOpacity(white, 0.86), 1.2};
    m_field.hint = {textFont(13, 400), withOpacity(white, 0.58), 1.4};

    // Full transparency is what makes ensureLegibility correct the caption instead of the fill.
    m_button.background = Qt::transparent;
    m_button.foreground = primary;
    m_button.border = primary;
    // Rounded up to 2 for button heights: outlined buttons get 16 + 2 - 1 = 17 px of vertical
    // padding plus their own 1 px border, 18 px on each side.
    m_button.borderWidth = 1.5;
    m_button.radius = 0;
    m_button.padding = QSize(24, 16);
    m_button.elevation = 0;
    // Any value above 0 makes the stylesheet leave out its plain QPushButton rules, so that the
    // application style can paint these buttons.
    m_button.bevel = 10;

    m_titleBar.background = Qt::transparent;
    m_titleBar.elevation = 0;
    m_titleBar.title = {textFont(20, 600), primary, 1.2};
}

// Lines shared by every theme: outlines and dividers in the primary colour.
void AppTheme::addThemeLines()
{
    m_scheme.outline = withOpacity(m_scheme.primary, 0.32);
    m_scheme.outlineVariant = withOpacity(m_scheme.primary, 0.14);
    m_divider.color = withOpacity(m_scheme.primary, 0.16);
    // Drawn as 1 px with the opacity cut to 0.16 * 0.6 = 0.096.
    m_divider.thickness = 0.6;
    // The whole height including the line: the stylesheet splits it into 7 px above, 1 px of line
    // and 8 px below.
    m_divider.space = 16;
}

// The brand's tint over black, then over white. Composing is linear in each channel, so whatever
// picture lies under the tint, its pixels end up between these two colours.
std::array<QColor, 2> AppTheme::backdropBounds() const
{
    const QColor veil = withOpacity(m_brand->backgroundTint, m_brand->tintOpacity);
    return {composedOver(black, veil), composedOver(white, veil)};
}

// Every text colour reads on every surface it is drawn on: 4.5:1, or 3:1 for large text, against
// the skin's background however its picture looks, the cards on it and the dialog panel. Colours
// keep their hue; only those that fall short change.
void AppTheme::ensureLegibility()
{
    // Also sets the direction of the corrections: text gets lighter in a dark theme and darker in
    // a light one.
    const bool dark = isDark();
    const std::array<QColor, 2> backdrops = backdropBounds();
    // The dialog panel stands out from the dimmed page at least as well as in the default skin.
    m_scheme.scrim = withOpacity(black, 0.36);
    // Light themes keep the plain surface colour for dialogs; only dark ones go through the search
    // below.
    m_scheme.dialogSurface = m_scheme.surface;
    if (dark) {
        // A dark panel on a dark page: lightened towards a neutral grey until it separates from the
        // dimmed page (the window background under the veil and the scrim) as well.
        const QColor page = composedOver(m_scheme.windowBackground, withOpacity(m_brand->backgroundTint, m_brand->tintOpacity));
        // The scrim is black at 0.36, so every channel of the page drops to 0.64 of its value.
        const QColor dimmed = composedOver(page, m_scheme.scrim);
        // Each step blends from the original surface, so `step` is the percentage of white and the
        // first one that separates well enough is kept. Step 100 is white, so the search ends
        // there at the latest.
        for (int step = 1; step <= 100 && contrastRatio(m_scheme.dialogSurface, dimmed) < kDialogSeparation; ++step)
            m_scheme.dialogSurface = blend(m_scheme.surface, white, step / 100.0);
    }
    // Must come after the dialog surface is settled. With the cards added below, the list holds
    // five backgrounds: two backdrops, the dialog, and the card over each backdrop.
    QList<QColor> surfaces{backdrops[0], backdrops[1], m_scheme.dialogSurface};
    for (const QColor &backdrop : backdrops)
        surfaces << composedOver(backdrop, m_card.fill);
    // Hints are drawn inside text fields, so they are checked against the field's fill laid over
    // each of the five surfaces.
    QList<QColor> fields;
    for (const QColor &surface : std::as_const(surfaces))
        fields << composedOver(surface, m_field.fill);

    const auto legible = [&](const QColor &color, const QList<QColor> &under, int pixelSize) {
        return withContrast(color, under, pixelSize >= largeTextPixels ? 3.0 : 4.5, !dark);
    };
    for (TextStyle &style : m_textStyles)
        style.color = legible(style.color, surfaces, style.font.pixelSize());
    m_field.label.color = legible(m_field.label.color, surfaces, m_field.label.font.pixelSize());
    m_field.hint.color = legible(m_field.hint.color, fields, m_field.hint.font.pixelSize());
    // The primary colour itself stays as the brand gave it for borders and highlights; only this
    // copy, meant for text, is adjusted. The 14 selects the limit for that text size.
    m_scheme.primaryText = legible(m_scheme.primary, surfaces, 14);
    m_scheme.error = legible(m_scheme.error, surfaces, 12);
    m_titleBar.title.color = legible(m_titleBar.title.color, surfaces, m_titleBar.title.font.pixelSize());
    // Without a fill the caption lies directly on the page and is corrected like other text. With
    // a fill, the caption's luminance decides the direction: white has 1, above 0.5, so the fill
    // gets darker.
    if (m_button.background.alpha() == 0) {
        m_button.foreground = legible(m_button.foreground, surfaces, 14);
    } else {
        // The caption stays white (or black); the button's fill darkens (or lightens) under it.
        m_button.background =
            withContrast(m_button.background, {m_button.foreground}, 4.5, luminance(m_button.foreground) > 0.5);
    }
    // Focus rings are not text: 3:1 against whatever they surround.
    m_scheme.focusRing = withContrast(m_brand->accent, surfaces, 3.0, !dark);
}

QFont AppTheme::font() const
{
    return textStyle(TextRole::bodyMedium).font;
}

// Reads the corrected colours, so it is meaningful only after ensureLegibility. buildStyleSheet
// calls it for the tooltip colours, so it must not depend on the stylesheet.
QPalette AppTheme::palette() const
{
    const ColorScheme &s = m_scheme;
    const QColor body = textStyle(TextRole::bodyMedium).color;
    const QColor heading = textStyle(TextRole::headlineSmall).color;
    const QColor disabledText = withOpacity(s.onSurface, 0.38);
    const QColor surface = s.surface;

    QPalette palette;
    palette.setColor(QPalette::Window, s.windowBackground);
    palette.setColor(QPalette::WindowText, body);
    palette.setColor(QPalette::Base, surface);
    palette.setColor(QPalette::AlternateBase, blend(surface, s.primary, 0.05));
    palette.setColor(QPalette::Text, body);
    palette.setColor(QPalette::PlaceholderText, m_field.hint.color);
    palette.setColor(QPalette::Button, surface);
    palette.setColor(QPalette::ButtonText, s.primaryText);
    palette.setColor(QPalette::BrightText, s.error);
    palette.setColor(QPalette::Highlight, s.primary);
    palette.setColor(QPalette::HighlightedText, s.onPrimary);
    palette.setColor(QPalette::Link, s.primaryText);
    palette.setColor(QPalette::LinkVisited, s.primaryText);
    // Tooltips stand out from the window: dark on light themes, light on dark ones.
    palette.setColor(QPalette::ToolTipBase, isDark() ? blend(surface, white, 0.86) : heading);
    palette.setColor(QPalette::ToolTipText, isDark() ? s.windowBackground : white);
    palette.setColor(QPalette::Light, blend(surface, white, 0.5));
    palette.setColor(QPalette::Midlight, blend(surface, white, 0.25));
    palette.setColor(QPalette::Mid, blend(surface, s.primary, 0.3));
    palette.setColor(QPalette::Dark, blend(surface, black, 0.35));
    palette.setColor(QPalette::Shadow, withOpacity(black, 0.6));

    // setColor without a group writes all groups, so the disabled colours have to be set after the
    // general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, withOpacity(s.onSurface, 0.12));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return palette;
}

void AppTheme::applyCardElevation(QWidget *widget) const
{
    if (m_card.elevation <= 0) {
        // Only a drop shadow is removed; an effect of another kind stays on the widget.
        if (qobject_cast<QGraphicsDropShadowEffect *>(widget->graphicsEffect()))
            widget->setGraphicsEffect(nullptr);
        return;
    }
    auto *shadow = new QGraphicsDropShadowEffect;
    shadow->setColor(m_card.shadow);
    // Blur and offset grow with the elevation: 8 gives a blur radius of 20 and an offset of 4, 2
    // gives 5 and 1.
    shadow->setBlurRadius(m_card.elevation * 2.5);
    shadow->setOffset(0, m_card.elevation * 0.5);
    // The widget takes ownership and deletes the effect it had before, of whatever kind, so
    // repeated calls do not pile up shadows.
    widget->setGraphicsEffect(shadow);
}

// Both the stylesheet's selectors and setTextStyle take the name from here, which keeps the two in
// step.
QString textRoleName(TextRole role)
{
    switch (role) {
    case TextRole::headlineSmall:
        return u"headlineSmall"_s;
    case TextRole::titleLarge:
        return u"titleLarge"_s;
    case TextRole::titleMedium:
        return u"titleMedium"_s;
    case TextRole::bodyLarge:
        return u"bodyLarge"_s;
    case TextRole::bodyMedium:
        return u"bodyMedium"_s;
    case TextRole::bodySmall:
        return u"bodySmall"_s;
    case TextRole::labelLarge:
        return u"labelLarge"_s;
    }
    // The compiler may assume this point is never reached, so a new role needs its case above
    // before it is used.
    Q_UNREACHABLE();
    return {};
}

void setThemeRole(QWidget *widget, ThemeRole role)
{
    // Indexed by the role's value, so the order must follow ThemeRole, and the strings must match
    // the stylesheet's selectors.
    static constexpr std::array names{"card", "titleBar", "title", "divider"};
    widget->setProperty("themeRole", QString::fromLatin1(names[static_cast<std::size_t>(role)]));
    // A plain QWidget does not paint a stylesheet background without this attribute.
    if (role == ThemeRole::card || role == ThemeRole::titleBar)
        widget->setAttribute(Qt::WA_StyledBackground);
    repolish(widget);
}

// The matching rules select QLabel, so on another kind of widget the property changes neither font
// nor colour.
void setTextStyle(QWidget *widget, TextRole role)
{
    widget->setProperty("textStyle", textRoleName(role));
    repolish(widget);
}

void setButtonKind(QAbstractButton *button, ButtonKind kind)
{
    // The order must follow ButtonKind. No stylesheet rule names "raised": such buttons get the
    // plain QPushButton rules or, in a bevelled theme, the application style's painting.
    static constexpr std::array names{"raised", "outlined", "text"};
    button->setProperty("buttonKind", QString::fromLatin1(names[static_cast<std::size_t>(kind)]));
    repolish(button);
}

} // namespace kavrel
