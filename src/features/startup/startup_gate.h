#pragma once

#include <QWidget>

#include <functional>

class QStackedLayout;

namespace kavrel {

class AppMotion;
class SessionStore;
class StartupScreen;
class ThemeController;

/// The first page of the window: it shows the splash while the saved session is checked (once
/// per process, after the splash's first paint), then the home shell or the login screen with
/// the entrance animation.
class _StartupGate final : public QWidget
{
    Q_OBJECT

public:
    using ScreenFactory = std::function<QWidget *()>;

    _StartupGate(SessionStore &store, const ThemeController &themes, const AppMotion &motion, ScreenFactory home,
                 ScreenFactory login, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(_StartupGate)

    [[nodiscard]] StartupScreen *splash() const { return m_splash; }
    /// The home shell or login screen once the check is done; null before.
    [[nodiscard]] QWidget *screen() const { return m_screen; }

Q_SIGNALS:
    /// The check is done and its screen is shown.
    void decided(bool authenticated);

private:
    void startCheck();
    void showScreen(bool authenticated);

    SessionStore &m_store;
    const AppMotion &m_motion;
    ScreenFactory m_home;
    ScreenFactory m_login;
    QStackedLayout *m_layout;
    StartupScreen *m_splash;
    QWidget *m_screen = nullptr;
    bool m_started = false;
};

} // namespace kavrel
