#include "kavrel_app.h"

#include "brand_notifier.h"
#include "page_stack.h"
#include "pending_screen.h"
#include "startup_gate.h"
#include "widget_environment.h"

namespace kavrel {

KavrelApp::KavrelApp(SessionStore &store, BrandNotifier &brands, const ThemeController &themes,
                     const AppMotion &motion, QWidget *parent)
    : QMainWindow(parent), m_pages(new PageStack(motion))
{
    setObjectName(QStringLiteral("kavrelApp"));
    setWindowTitle(brands.brand().appName);
    brands.brandProvider().observe(this, [this](const AppBrand *, const AppBrand *current) {
        setWindowTitle(current->appName);
    });
    resize(1280, 820);
    setMinimumSize(640, 480);
    setCentralWidget(m_pages);
    attachMotion(this, motion); // notices and dialogs in this window follow the motion setting

    // The home shell and the login screen arrive with their own screens; until then each branch
    // shows a page that says so.
    auto home = [&themes] { return new PendingScreen(themes, QStringLiteral("主页正在准备中")); };
    auto login = [&themes] { return new PendingScreen(themes, QStringLiteral("登录页面正在准备中")); };
    m_pages->push(new _StartupGate(store, themes, motion, home, login));
}

} // namespace kavrel
