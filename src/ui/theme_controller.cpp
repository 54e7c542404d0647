/*
 * Builds a theme from the current brand, pushes it into the application's style, palette, fonts
 * and stylesheet, and fades between looks when the brand changes. The constructor applies the
 * first theme without a fade and then observes the brand; each change to a non-null brand runs
 * `transitionTo`, which takes pictures of the windows, calls `apply` and lays the pictures on top.
 * Finished overlays delete themselves, so they are tracked by guarded pointers that turn null.
 */
#include "theme_controller.h"

#include "app_motion.h"
#include "app_style.h"
#include "brand_notifier.h"
#include "motion_effect.h"

#include <QApplication>
#include <QVariantAnimation>
#include <algorithm>

namespace kavrel {

ThemeController::ThemeController(QApplication &application, BrandNotifier &brands, const AppMotion &motion,
                                 QObject *parent)
    : QObject(parent), m_application(application), m_motion(motion), m_style(new AppStyle)
{
    QApplication::setStyle(m_style); // the application owns the style
    apply(brands.brand());
    brands.brandProvider().observe(this, [this](const AppBrand *, const AppBrand *current) {
        if (current)
            transitionTo(*current);
    });
}

ThemeController::~ThemeController()
{
    // An overlay that is already gone yields null, which `delete` ignores.
    for (const QPointer<SnapshotOverlay> &overlay : std::as_const(m_overlays))
        delete overlay.data();
}

bool ThemeController::isTransitioning() const
{
    return std::any_of(m_overlays.cbegin(), m_overlays.cend(),
                       [](const auto &overlay) { return !overlay.isNull(); });
}

void ThemeController::apply(const AppBrand &brand)
{
    // The previous theme is destroyed here, so a reference from `theme()` holds only until the
    // next change of skin.
    m_theme = std::make_unique<AppTheme>(brand);
    // Shared widgets read the active skin from the application object (see activeTheme()).
    m_application.setProperty(activeSkinProperty, brand.id());
    // The pointer is null if the application has dropped this style for another one.
    if (m_style)
        m_style->setTheme(*m_theme);
    m_application.setPalette(m_theme->palette());
    // The plain font first: setting it clears the per-class fonts.
    QApplication::setFont(m_theme->font());
    QApplication::setFont(m_theme->textStyle(TextRole::labelLarge).font, "QPushButton");
    m_application.setStyleSheet(m_theme->styleSheet());
    for (QWidget *window : QApplication::topLevelWidgets())
        window->update();
    Q_EMIT themeChanged();
}

void ThemeController::transitionTo(const AppBrand &brand)
{
    // Pictures of the old look, taken before anything changes (a fade still running is part of it).
    struct Snapshot
    {
        QPointer<QWidget> window;
        QPixmap picture;
    };
    QList<Snapshot> snapshots;
    // With reduced motion the list stays empty, so the new theme is applied without overlays.
    if (!m_motion.reducedMotion()) {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = window->windowType();
            if (!window->isVisible() || window->isMinimized() || type == Qt::ToolTip || type == Qt::Popup ||
                type == Qt::Desktop)
                continue;
            snapshots.append({window, window->grab()});
        }
    }
    // Running fades can go only now that the new pictures contain them; removed earlier, the look
    // would jump.
    for (const QPointer<SnapshotOverlay> &overlay : std::as_const(m_overlays))
        delete overlay.data();
    m_overlays.clear();

    apply(brand);

    for (const Snapshot &snapshot : std::as_const(snapshots)) {
        // Slots of `themeChanged` run during `apply` and may delete a window, which leaves this
        // pointer null.
        if (!snapshot.window)
            continue;
        auto *overlay = new SnapshotOverlay(snapshot.picture, snapshot.window, snapshot.window->rect(),
                                            SnapshotOverlay::Stacking::OnTop);
        m_overlays.append(overlay);
        // The value passed on falls as `v` grows: 0.25 gives 0.75. `deleteLater` leaves the
        // deletion to the event loop, and `isTransitioning` stays true until then.
        runMotion(
            overlay, AppMotion::theme, [overlay](qreal v) { overlay->setState(1 - v, QPointF()); },
            [overlay] { overlay->deleteLater(); });
    }
}

} // namespace kavrel
