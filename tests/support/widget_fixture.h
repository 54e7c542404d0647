#pragma once

// A themed application for the shared-widget tests: the real theme controller over a temporary
// preferences store, so that widgets see the palette, fonts and stylesheet of a skin.

#include "app_motion.h"
#include "brand_notifier.h"
#include "theme_controller.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QWidget>

namespace kavrel::test {

struct ThemedApp
{
    TempPreferences preferences;
    BrandNotifier brands{*preferences.store};
    AppMotion motion{*preferences.store};
    ThemeController theme{*qobject_cast<QApplication *>(QCoreApplication::instance()), brands, motion};

    /// Dresses the application in the skin `id`.
    void wear(const QString &id) { brands.setBrand(id); }
};

/// Makes `window` (shown) the active window. Events still queued from windows closed before
/// (which would take the activation away again) are handled first.
inline void activate(QWidget *window)
{
    QApplication::processEvents();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
    if (QApplication::activeWindow() != window)
        qWarning("The window did not become active");
}

/// A shown, active top-level window of `size`.
inline std::unique_ptr<QWidget> openWindow(QSize size = {800, 600})
{
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    window->show();
    activate(window.get());
    return window;
}

} // namespace kavrel::test
