#include "startup_gate.h"

#include "app_motion.h"
#include "startup_check.h"
#include "startup_screen.h"

#include <QStackedLayout>

#include <QCoroTask>

namespace kavrel {

_StartupGate::_StartupGate(SessionStore &store, const ThemeController &themes, const AppMotion &motion,
                           ScreenFactory home, ScreenFactory login, QWidget *parent)
    : QWidget(parent), m_store(store), m_motion(motion), m_home(std::move(home)), m_login(std::move(login)),
      m_layout(new QStackedLayout(this)), m_splash(new StartupScreen(themes, motion))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_splash);
    // The check reads the cookie file and goes to the network: only once the splash is on screen.
    connect(m_splash, &StartupScreen::firstPainted, this, &_StartupGate::startCheck, Qt::QueuedConnection);
}

void _StartupGate::startCheck()
{
    if (m_started)
        return;
    m_started = true;
    // Bound to this gate: a gate closed meanwhile is never called back.
    QCoro::connect(_checkSavedAuth(m_store), this, [this](const _StartupResult &result) { showScreen(result.authenticated); });
}

void _StartupGate::showScreen(bool authenticated)
{
    QWidget *screen = authenticated ? m_home() : m_login();
    m_screen = new AppEntrance(m_motion, screen, authenticated);
    m_layout->addWidget(m_screen);
    m_layout->setCurrentWidget(m_screen);
    m_layout->removeWidget(m_splash);
    m_splash->deleteLater();
    m_splash = nullptr;
    screen->setFocus(Qt::OtherFocusReason);
    Q_EMIT decided(authenticated);
}

} // namespace kavrel
