#pragma once

// The local gateway on a thread of its own, so that it answers while the user-interface thread is
// being measured, and the demo account signed in to it through the real session store, with the
// real theme: what the screen benchmarks start from.

#include "app_motion.h"
#include "blocking_wait.h"
#include "brand_notifier.h"
#include "gateway_sim.h"
#include "preferences_store.h"
#include "providers.h"
#include "theme_controller.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace kavrel::bench {

/// What a screen benchmark's process needs before its QApplication exists: the offscreen platform
/// unless another is named, motion reduced, and the image cache (in the application data folder)
/// inside `dir`.
inline void prepareBenchProcess(const QTemporaryDir &dir)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KAVREL_REDUCED_MOTION", "1");
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
}

class BenchSession final
{
public:
    /// Keeps its files (preferences, cookies) in `dir`.
    BenchSession(QApplication &app, const QTemporaryDir &dir)
        : preferences(dir.filePath(QStringLiteral("preferences.json"))),
          brands(preferences),
          motion(preferences),
          theme(app, brands, motion)
    {
        m_thread.start();
        m_context->moveToThread(&m_thread);
        QString origin;
        onGateway([&origin, this](sim::GatewaySim &) { origin = m_gateway->origin(); });
        store = std::make_unique<SessionStore>(preferences,
                                               GatewayClient::Config{origin, dir.filePath(QStringLiteral(".cookies"))});
        GatewayClient &client = store->gatewayClient();
        client.init();
        store->publishSignedInUser(blockingWait(client.login(QStringLiteral("demo"), QStringLiteral("Kavrel-demo-1")))
                                       .value(QLatin1String("user"))
                                       .toObject());
    }

    ~BenchSession()
    {
        store.reset();
        QMetaObject::invokeMethod(m_context, [this] { delete m_gateway; }, Qt::BlockingQueuedConnection);
        m_context->deleteLater();
        m_thread.quit();
        m_thread.wait();
    }
    Q_DISABLE_COPY_MOVE(BenchSession)

    /// Runs `work` on the gateway's thread (the gateway started there at first use) and waits for it.
    void onGateway(const std::function<void(sim::GatewaySim &)> &work)
    {
        QMetaObject::invokeMethod(
            m_context,
            [this, &work] {
                if (!m_gateway) {
                    m_gateway = new sim::GatewaySim;
                    m_gateway->listen();
                }
                work(*m_gateway);
            },
            Qt::BlockingQueuedConnection);
    }

    [[nodiscard]] GatewayClient &client() const { return store->gatewayClient(); }

    PreferencesStore preferences;
    BrandNotifier brands;
    AppMotion motion;
    ThemeController theme;
    std::unique_ptr<SessionStore> store;

private:
    QThread m_thread;
    QObject *m_context = new QObject; ///< lives on m_thread; deleted when it ends
    sim::GatewaySim *m_gateway = nullptr;
};

} // namespace kavrel::bench
