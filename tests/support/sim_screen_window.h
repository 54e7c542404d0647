#pragma once

// The demo account signed in to a local gateway of its own, and a window whose page stack shows
// one screen: what the screen tests over the local gateway start from.

#include "app_context.h"
#include "blocking_wait.h"
#include "gateway_origin.h"
#include "gateway_sim.h"
#include "page_stack.h"
#include "providers.h"
#include "task_helpers.h"
#include "ui_test_support.h"
#include "widget_fixture.h"

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace kavrel::test {

/// `Screen` is built as `Screen(AppContext &, Observable<int> &reloads)`, as the home shell's tabs are.
template <class Screen>
struct SimScreenWindow
{
    explicit SimScreenWindow(QSize size)
    {
        if (gateway.listen() == 0)
            qFatal("the local gateway did not start");
        // The local gateway also plays the desktop update server: no screen asks the real one.
        updateOrigin = std::make_unique<ScopedEnv>(kUpdateUrlVariable, gateway.origin().toUtf8());
        store = std::make_unique<SessionStore>(
            *app.preferences.store, GatewayClient::Config{gateway.origin(), folder.filePath(QStringLiteral(".cookies"))});
        GatewayClient &client = store->gatewayClient();
        client.init();
        store->publishSignedInUser(blockingWait(client.login(QStringLiteral("demo"), QStringLiteral("Kavrel-demo-1")))
                                       .value(QLatin1String("user"))
                                       .toObject());
        context = std::make_unique<AppContext>(AppContext{*store, app.brands, app.theme, app.motion, {}, {}});
        pages = new PageStack(app.motion, &window);
        window.resize(size);
        pages->resize(size);
        screen = new Screen(*context, reloads);
        pages->push(screen);
        window.show();
        activate(&window);
    }

    ~SimScreenWindow()
    {
        // The screens go first; the requests and pictures they started end while the session store
        // (its client and image cache) is alive, so no coroutine is left waiting at exit.
        delete pages;
        if (!waitForRequestsSettled(store->gatewayClient()))
            qWarning("requests still in flight at the end of the test");
    }
    Q_DISABLE_COPY_MOVE(SimScreenWindow)

    /// Saves a picture of the window under the pictures folder.
    void picture(const QString &name)
    {
        QApplication::processEvents();
        QTest::qWait(120);
        QVERIFY(window.grab().save(QDir(screensFolder()).filePath(name)));
    }

    ThemedApp app;
    sim::GatewaySim gateway;
    QTemporaryDir folder;
    std::unique_ptr<ScopedEnv> updateOrigin;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<AppContext> context;
    Observable<int> reloads{0};
    QWidget window;
    PageStack *pages = nullptr;
    Screen *screen = nullptr;
};

} // namespace kavrel::test
