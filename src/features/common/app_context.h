#pragma once

#include <functional>

class QWidget;

namespace kavrel {

class AppMotion;
class BrandNotifier;
class SessionStore;
class ThemeController;

/// What every screen is built with: the shared state, the skins and motion, and the makers of
/// the two screens that navigation starts over from. The window builds it once; screens keep a
/// reference, which outlives them.
struct AppContext
{
    SessionStore &store;
    BrandNotifier &brands;
    const ThemeController &themes;
    const AppMotion &motion;
    /// The home shell of the signed-in user.
    std::function<QWidget *()> makeHome;
    /// The sign-in screen.
    std::function<QWidget *()> makeLogin;
};

} // namespace kavrel
