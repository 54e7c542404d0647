#pragma once

#include "app_theme.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QApplication;

namespace kavrel {

class AppMotion;
class AppStyle;
class BrandNotifier;
class SnapshotOverlay;

/// Dresses the application in the active skin's theme: style, palette, fonts and stylesheet. When
/// the skin changes, every open window takes the new theme at once while a picture of its old look
/// fades out above it over 200 ms (no fade with reduced motion).
class ThemeController final : public QObject
{
    Q_OBJECT

public:
    /// The QApplication property holding the active skin's id.
    static constexpr char activeSkinProperty[] = "kavrelActiveSkin";

    /// Applies the active skin of `brands` now. Create it before the screens subscribe to the skin:
    /// observers run in the order they subscribed, so the picture of the old look is taken before
    /// any screen rebuilds. `application`, `brands` and `motion` must outlive the controller.
    ThemeController(QApplication &application, BrandNotifier &brands, const AppMotion &motion,
                    QObject *parent = nullptr);
    ~ThemeController() override;
    Q_DISABLE_COPY_MOVE(ThemeController)

    [[nodiscard]] const AppTheme &theme() const { return *m_theme; }
    /// Whether the fade of an old look is still on screen.
    [[nodiscard]] bool isTransitioning() const;

Q_SIGNALS:
    /// The application wears a new theme.
    void themeChanged();

private:
    void apply(const AppBrand &brand);
    void transitionTo(const AppBrand &brand);

    QApplication &m_application;
    const AppMotion &m_motion;
    QPointer<AppStyle> m_style;
    std::unique_ptr<AppTheme> m_theme;
    QList<QPointer<SnapshotOverlay>> m_overlays;
};

} // namespace kavrel
