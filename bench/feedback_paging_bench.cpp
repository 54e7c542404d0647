// Feedback paging benchmark: the real feedback screen at 1000 x 860 over the local gateway (in its
// own thread), the demo's submissions (30 cards and 4) paged to the end and back twice, every page
// scrolled to its end; then the same window idle for as long, in the same run. The inbox benchmark
// runs the same phase (feedback_paging.h) after its own.
//
//   build/bin/kavrel-feedback-paging-bench
//
// Prints the longest event-loop gap and the most processor time between two turns, paging and
// idle; the target is at most 16 ms of processor time in one turn while paging. Exits with 2 when
// it is missed or a page did not load.

#include "app_context.h"
#include "app_motion.h"
#include "blocking_wait.h"
#include "brand_notifier.h"
#include "feedback_paging.h"
#include "feedback_screen.h"
#include "gateway_sim.h"
#include "page_stack.h"
#include "preferences_store.h"
#include "providers.h"
#include "theme_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace kavrel;
using namespace kavrel::bench;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("KAVREL_REDUCED_MOTION", "1");
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    QApplication app(argc, argv);

    QThread gatewayThread;
    gatewayThread.start();
    auto *gatewayContext = new QObject;
    gatewayContext->moveToThread(&gatewayThread);
    sim::GatewaySim *gateway = nullptr;
    QString origin;
    QMetaObject::invokeMethod(
        gatewayContext,
        [&] {
            gateway = new sim::GatewaySim;
            gateway->listen();
            origin = gateway->origin();
        },
        Qt::BlockingQueuedConnection);

    PreferencesStore preferences(dir.filePath(QStringLiteral("preferences.json")));
    BrandNotifier brands(preferences);
    AppMotion motion(preferences);
    ThemeController theme(app, brands, motion);
    FeedbackPagingFigures paging;
    qint64 pagingMs = 0;
    {
        SessionStore store(preferences, GatewayClient::Config{origin, dir.filePath(QStringLiteral(".cookies"))});
        GatewayClient &client = store.gatewayClient();
        client.init();
        store.publishSignedInUser(blockingWait(client.login(QStringLiteral("demo"), QStringLiteral("Kavrel-demo-1")))
                                      .value(QLatin1String("user"))
                                      .toObject());
        AppContext context{store, brands, theme, motion, {}, {}};
        QWidget window;
        auto *stack = new PageStack(motion, &window);
        const QSize windowSize(1000, 860);
        window.resize(windowSize);
        stack->resize(windowSize);
        auto *screen = new FeedbackScreen(context);
        stack->push(screen);
        window.show();
        QElapsedTimer timer;
        timer.start();
        paging = pageFeedbackListTwice(*screen);
        pagingMs = timer.elapsed();
        delete stack;
        spin(200);
    }

    QWidget idle;
    idle.resize(1000, 860);
    idle.show();
    spin(100);
    LoopWatch idleWatch;
    spin(static_cast<int>(std::min<qint64>(pagingMs, 5000)));

    QMetaObject::invokeMethod(gatewayContext, [&] { delete gateway; }, Qt::BlockingQueuedConnection);
    gatewayContext->deleteLater();
    gatewayThread.quit();
    gatewayThread.wait();

    std::printf("feedback pages shown: %d (%s) in %lld ms\n", paging.pagesShown,
                paging.complete ? "all loaded" : "NOT all loaded", static_cast<long long>(pagingMs));
    std::printf("longest event-loop gap: %lld ms paging, %lld ms idle\n", static_cast<long long>(paging.longestMs),
                static_cast<long long>(idleWatch.longestMs()));
    std::printf("most processor time between two turns: %.1f ms paging, %.1f ms idle (target: paging at most 16 ms)\n",
                paging.longestCpuMs, idleWatch.longestCpuMs());
    return paging.complete && paging.longestCpuMs <= 16 ? 0 : 2;
}
