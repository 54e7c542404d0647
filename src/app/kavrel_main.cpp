// kavrel: the desktop program.

#include "app_assets.h"
#include "app_identity.h"
#include "app_motion.h"
#include "brand_notifier.h"
#include "build_config.h"
#include "gateway_exception.h"
#include "gateway_origin.h"
#include "home_screen.h"
#include "kavrel_app.h"
#include "preferences_store.h"
#include "providers.h"
#include "startup_screen.h"
#include "theme_controller.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

using namespace kavrel;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    applyApplicationIdentity();
    // The desktop groups the window under its menu entry and shows the entry's icon (Wayland names
    // the entry; X11 matches the window class, the application name, against StartupWMClass).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(build::kDesktopFileId));
    QApplication::setWindowIcon(appIcon());
    // Formats follow English (United States); the interface texts are Chinese regardless.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QString origin;
    std::unique_ptr<PreferencesStore> preferences;
    try {
        origin = resolveGatewayOrigin();
        preferences = std::make_unique<PreferencesStore>(PreferencesStore::defaultFilePath());
    } catch (const LocalError &e) {
        // Nothing can work without the gateway's address or the preferences: stop here.
        std::fprintf(stderr, "%s\n", e.text().toUtf8().constData());
        QMessageBox::critical(nullptr, QStringLiteral("Kavrel"), e.text());
        return 2;
    }

    AppMotion motion(*preferences);
    BrandNotifier brands(*preferences);
    ThemeController themes(application, brands, motion);
    SessionStore store(*preferences, GatewayClient::Config{origin, {}});

    KavrelApp window(store, brands, themes, motion);
    if (qEnvironmentVariableIsSet("KAVREL_TRACE_STARTUP")) {
        const auto say = [](const char *line) {
            std::puts(line);
            std::fflush(stdout);
        };
        // For the start-up benchmark: say when the splash is first on screen, and when its text is.
        if (auto *splash = window.findChild<StartupScreen *>()) {
            QObject::connect(splash, &StartupScreen::firstPainted, [say] { say("first-paint"); });
            QObject::connect(splash, &StartupScreen::textShown, [say] { say("text-shown"); });
        }
        // For the memory benchmark: say when the home shell is on screen (the start-up gate shows
        // it after a restored session; after signing in it replaces the login page).
        auto *homeWatch = new QTimer(&window);
        QObject::connect(homeWatch, &QTimer::timeout, &window, [&window, homeWatch, say] {
            const auto *home = window.findChild<HomeScreen *>();
            if (home && home->isVisible()) {
                homeWatch->stop();
                say("home-shown");
            }
        });
        homeWatch->start(50);
    }
    window.show();
    return application.exec();
}
