// History list benchmark: the real history screen at 1400 x 900 with 50 records a page pages
// through 10,000 records of the local gateway (running in its own thread), every page scrolled to
// its end, twice; the pictures are already in the image cache (one file per record, so far more
// distinct pictures than the pixmap budget holds). The baseline, measured first in the same run,
// shows the same pages as plain text rows in a QListView.
//
//   build/bin/kavrel-history-list-bench [RECORDS]
//
// Prints, for the baseline and the screen: the longest event-loop gap (and the most processor time
// between two turns), the peak resident memory, and the ratios against the targets: the longest
// gap at most 16 ms, the peak above the baseline at most the pixmap budget plus 1 MB per 1,000
// records, and the second pass adding at most 1 MB per 1,000 records; also how long the pictures
// in view took to appear once a pass ended (they must appear). Exits with 2 when a target is
// missed.

#include "app_context.h"
#include "blocking_wait.h"
#include "compendium_controller.h"
#include "compendium_screen.h"
#include "decoded_image_view.h"
#include "gateway_sim.h"
#include "image_cache_service.h"
#include "list_grid.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "loop_watch.h"
#include "process_figures.h"
#include "page_stack.h"
#include "providers.h"
#include "value_parsers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

#include <cstdio>

using namespace kavrel;
using namespace kavrel::bench;

namespace {

constexpr int kPageSize = 50;
constexpr int kDistinctPictures = 48;

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    prepareBenchProcess(dir);
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::max(kPageSize, atoi(argv[1])) : 10'000;
    const int pages = (records + kPageSize - 1) / kPageSize;

    // The local gateway in a thread of its own, with the demo account's history grown to `records`.
    BenchSession session(app, dir);
    session.onGateway([records](sim::GatewaySim &gateway) { gateway.seedHistory(QStringLiteral("demo"), records - 300); });
    (void)session.preferences.setValue(QLatin1String(CompendiumController::pageSizeKey), kPageSize);
    SessionStore &store = *session.store;
    GatewayClient &client = session.client();

    // Every page once, for the baseline's rows and the pictures to place in the cache.
    QList<QStringList> rows;
    QStringList urls;
    for (int page = 1; page <= pages; ++page) {
        const QJsonObject answer = blockingWait(client.getHistory(page, std::nullopt, QString(), kPageSize, std::nullopt));
        QStringList pageRows;
        for (const QJsonValue &item : answer.value(QLatin1String("items")).toArray()) {
            const QJsonObject record = item.toObject();
            pageRows << textOr(record.value(QLatin1String("prompt"))) + QStringLiteral("  ·  ") +
                            textOr(record.value(QLatin1String("status"))) + QStringLiteral("  ·  ") +
                            textOr(record.value(QLatin1String("created_at")));
            for (const char *key : {"url", "source_image_url"}) {
                if (const QString url = textOr(record.value(QLatin1String(key))).trimmed(); !url.isEmpty())
                    urls << url;
            }
        }
        rows << pageRows;
    }
    if (!linkCachedPictures(store.imageCache()._cacheDirectory(), QDir(dir.path()), urls, kDistinctPictures,
                            &ImageCacheService::_cacheFileName))
        return 1;

    const QSize windowSize(1400, 900);

    // Baseline: the same pages as text rows.
    const Phase baseline = textListBaseline(windowSize, rows, [&client](int page) {
        (void)blockingWait(client.getHistory(page, std::nullopt, QString(), kPageSize, std::nullopt));
    });

    // The history screen.
    Phase screen;
    bool complete = true;
    {
        AppContext context{store, session.brands, session.theme, session.motion, {}, {}};
        Observable<int> reloads{0};
        QWidget window;
        auto *stack = new PageStack(session.motion, &window);
        window.resize(windowSize);
        stack->resize(windowSize);
        auto *history = new CompendiumScreen(context, reloads);
        stack->push(history);
        window.show();
        CompendiumController &controller = history->controller();
        const auto settle = [&controller] {
            waitUntil([&controller] { return !controller.loading() && !controller.searchPending(); });
            return !controller.loading();
        };
        complete = settle();
        screen = pageThroughTwice(
            pages, complete,
            [&](int, int page) {
                controller.goToPage(page);
                return settle() && controller.page() == page && controller.visibleItems().size() > 0;
            },
            [history] { return history->grid(); });
        std::printf("cards made: %lld for %d records a page\n", static_cast<long long>(history->grid()->cards().size()),
                    kPageSize);
    }

    return reportListFigures("records", records, pages, kPageSize, complete, baseline, screen);
}
