/*
 * Builds the main window around a page stack and a context that carries the store, brands, themes,
 * motion and two screen factories. The startup gate goes onto the stack as its first page and
 * calls one of those factories when its check is done. Window geometry is restored during
 * construction and saved on close.
 */
#include "kavrel_app.h"

#include "brand_notifier.h"
#include "home_screen.h"
#include "providers.h"
#include "login_screen.h"
#include "page_stack.h"
#include "startup_gate.h"
#include "widget_environment.h"

namespace kavrel {

KavrelApp::KavrelApp(SessionStore &store, BrandNotifier &brands, const ThemeController &themes,
                     const AppMotion &motion, QWidget *parent)
    : QMainWindow(parent), m_context{store, brands, themes, motion, {}, {}},
      m_geometry(*this, store.sharedPrefs(), preferredSize), m_pages(new PageStack(motion))
{
    setObjectName(QStringLiteral("kavrelApp"));
    setWindowTitle(brands.brand().appName);
    brands.brandProvider().observe(this, [this](const AppBrand *, const AppBrand *current) {
        setWindowTitle(current->appName);
    });
    setMinimumSize(minimumWindowSize);
    m_geometry.restore();
    setCentralWidget(m_pages);
    attachMotion(this, motion); // notices and dialogs in this window follow the motion setting

    // Both factories are set before the gate is made, because the gate takes its own copies of
    // them.
    m_context.makeHome = [this] { return new HomeScreen(m_context); };
    m_context.makeLogin = [this] { return new LoginScreen(m_context); };
    m_pages->push(new _StartupGate(store, themes, motion, m_context.makeHome, m_context.makeLogin));
}

void KavrelApp::closeEvent(QCloseEvent *event)
{
    m_geometry.save();
    QMainWindow::closeEvent(event);
}

} // namespace kavrel
