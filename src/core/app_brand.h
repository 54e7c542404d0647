#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace kavrel {

/// The seven skins, in the order the skin chooser lists them. A skin's id is its enumerator's name.
enum class BrandStyle
{
    kavrel,
    halvor,
    quenfield,
    brisken,
    pellow,
    morlan,
    tiraske
};

/// Which builder turns a skin's theme colours into its visual theme (the theme itself is built by the
/// user-interface library, so this library stays free of widgets).
enum class ThemeBuilder
{
    KavrelLight,   ///< the default skin's own light theme
    StandardLight, ///< the common light builder
    StandardDark,  ///< the common dark builder
    TiraskeDark,   ///< the "tiraske" skin's own dark theme with bevelled buttons
};

/// The inputs of a skin's visual theme.
struct ThemeInputs
{
    ThemeBuilder builder = ThemeBuilder::StandardLight;
    QColor windowBackground;
    QColor primary;
    QColor secondary;
    QColor surface;

    [[nodiscard]] bool isDark() const
    {
        return builder == ThemeBuilder::StandardDark || builder == ThemeBuilder::TiraskeDark;
    }
};

/// One skin: the wording of the main labels, the accent colours, the background picture with its
/// veil, the corner shape of image cards and the inputs of the visual theme. Skins change no behaviour.
struct AppBrand
{
    BrandStyle style = BrandStyle::kavrel;

    QString appName;
    QString loginTitle;
    QString materializeTab;
    QString recallTab;
    QString compendiumTab;
    QString galleryTab;
    QString collectionsTitle;
    QString materializeTitle;
    QString recallTitle;
    QString compendiumTitle;
    QString galleryTitle;
    QString materializePromptLabel;
    QString recallPromptLabel;
    QString materializePromptHint;
    QString recallPromptHint;
    QString materializeQuotaLabel;
    QString recallQuotaLabel;
    QString materializeAction;
    QString recallAction;
    QString materializeBusy;
    QString recallBusy;
    QString materializeFailedTitle;
    QString recallFailedTitle;
    QString materializeVerb;
    QString recallVerb;
    QString compendiumEmpty;
    QString recallPickHint;
    QString consoleTitle;
    /// Words of the small decorative chips under the sign-in title; only the default skin has them.
    QStringList loginChips;

    QColor accent;
    QColor secondaryAccent;
    QColor tertiaryAccent;
    QColor softAccent;

    /// Asset path of the full-window background picture, e.g. "assets/backgrounds/kavrel.svg".
    QString backgroundAsset;
    QColor backgroundTint;
    qreal tintOpacity = 0;
    /// Radius of the top corners of image cards with a source preview; their bottom corners are square.
    qreal cardRadius = 0;

    ThemeInputs theme;

    /// The skin's id: the name of its `BrandStyle`.
    [[nodiscard]] QString id() const;
};

/// The catalogue of skins.
class AppBrands final
{
public:
    AppBrands() = delete;

    /// The seven skins in `BrandStyle` order; they live as long as the program.
    [[nodiscard]] static std::span<const AppBrand> all();
    /// The first skin whose id equals `id`; the default skin "kavrel" when none does or `id` is empty.
    [[nodiscard]] static const AppBrand &byId(const std::optional<QString> &id);
    /// The skin of `style`.
    [[nodiscard]] static const AppBrand &of(BrandStyle style);

private:
    struct StandardWording;
    struct Look;
    static AppBrand _standard(BrandStyle style, const StandardWording &words, const Look &look);
    static AppBrand _kavrel();
    static AppBrand _tiraske();
};

} // namespace kavrel
