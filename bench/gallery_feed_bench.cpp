// Gallery feed benchmark: the real gallery tab at 1400 x 900 with 36 posts a page pages through
// 500 posts of the local gateway (running in its own thread), every page scrolled to its end,
// twice; the pictures and avatars are already in the image cache. The baseline, measured first in
// the same run, shows the same pages as plain text rows in a QListView.
//
//   build/bin/kavrel-gallery-feed-bench [POSTS]
//
// Prints, for the baseline and the screen: the longest event-loop gap (and the most processor time
// between two turns), the peak resident memory, and the ratios against the targets: the longest
// gap at most 16 ms, the peak above the baseline at most the pixmap budget plus 1 MB per 1,000
// posts, and the second pass adding at most 1 MB per 1,000 posts; also how long the pictures in
// view took to appear once a pass ended (they must appear: a queue of decodes for cards already
// scrolled past would hold them back). Exits with 2 when a target is missed.
//
// Last, the home shell as the program shows it after signing in (the gallery tab, its first page
// with its pictures) and the process's proportional set size (PSS) then, against a goal of 80 MB.
// Before it the list windows are gone, the decodes under way end, Qt's pixmap cache is emptied and
// the memory freed is handed back to the system, so that the figure holds what the shell holds,
// plus the local gateway, which runs in this process (the PSS before the shell is printed too).
// The goal is informative: missing it does not change the exit status.

#include "app_context.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "decoded_image_view.h"
#include "gallery_feed_view.h"
#include "gallery_screen.h"
#include "gateway_sim.h"
#include "home_screen.h"
#include "image_cache_service.h"
#include "list_grid.h"
#include "page_stack.h"
#include "process_figures.h"
#include "providers.h"
#include "value_parsers.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

using namespace kavrel;
using namespace kavrel::bench;

namespace {

constexpr int kPageSize = 36;
constexpr int kDistinctPictures = 48;
constexpr double kShellPssGoalMb = 80;

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    prepareBenchProcess(dir);
    QApplication app(argc, argv);
    const int wanted = argc > 1 ? std::max(kPageSize, atoi(argv[1])) : 500;

    BenchSession session(app, dir);
    SessionStore &store = *session.store;
    GatewayClient &client = session.client();

    // The gallery grown to `wanted` posts.
    const auto page = [&client](int number) {
        return blockingWait(
            client.getGalleryPosts(std::nullopt, QString(), number, kPageSize, QStringLiteral("time"), QStringLiteral("all")));
    };
    const int present = static_cast<int>(intFromText(page(1).value(QLatin1String("total"))).value_or(0));
    session.onGateway([&](sim::GatewaySim &gateway) { gateway.seedGallery(std::max(0, wanted - present)); });
    const int posts = static_cast<int>(intFromText(page(1).value(QLatin1String("total"))).value_or(0));
    const int pages = (posts + kPageSize - 1) / kPageSize;

    // Every page once, for the baseline's rows and the pictures to place in the cache.
    QList<QStringList> rows;
    QStringList urls;
    for (int number = 1; number <= pages; ++number) {
        QStringList pageRows;
        for (const QJsonValue &item : page(number).value(QLatin1String("items")).toArray()) {
            const QJsonObject post = item.toObject();
            pageRows << textOr(post.value(QLatin1String("display_name"))) + QStringLiteral("  ·  ") +
                            textOr(post.value(QLatin1String("prompt"))) + QStringLiteral("  ·  ") +
                            textOr(post.value(QLatin1String("created_at")));
            for (const char *key : {"image_url", "source_image_url", "author_avatar_url"}) {
                if (const QString url = textOr(post.value(QLatin1String(key))).trimmed(); !url.isEmpty())
                    urls << url;
            }
        }
        rows << pageRows;
    }
    urls.removeDuplicates();
    if (!linkCachedPictures(store.imageCache()._cacheDirectory(), QDir(dir.path()), urls, kDistinctPictures,
                            &ImageCacheService::_cacheFileName))
        return 1;

    const QSize windowSize(1400, 900);

    // Baseline: the same pages as text rows.
    const Phase baseline = textListBaseline(windowSize, rows, [&page](int number) {
        (void)page(number); // the request the screen makes for the page
    });

    // The gallery tab.
    Phase screen;
    bool complete = true;
    {
        AppContext context{store, session.brands, session.theme, session.motion, {}, {}};
        Observable<int> reloads{0};
        QWidget window;
        auto *stack = new PageStack(session.motion, &window);
        window.resize(windowSize);
        stack->resize(windowSize);
        auto *gallery = new GalleryScreen(context, reloads);
        stack->push(gallery);
        window.show();
        GalleryFeedController &controller = gallery->feed()->controller();
        const auto settle = [&controller] { return waitUntil([&controller] { return !controller.loading(); }); };
        complete = settle();
        controller.setPageSize(kPageSize);
        complete = complete && settle();
        screen = pageThroughTwice(
            pages, complete,
            [&](int pass, int number) {
                if (number == 1 && pass > 0)
                    controller.load(true);
                else
                    controller.goToPage(number);
                return settle() && controller.page() == number && !controller.items().isEmpty();
            },
            [gallery] { return gallery->feed()->grid(); });
        std::printf("cards made: %lld for %d posts a page\n",
                    static_cast<long long>(gallery->feed()->grid()->cards().size()), kPageSize);
    }

    const int status = reportListFigures("posts", posts, pages, kPageSize, complete, baseline, screen);

    // The home shell on the gallery's first page (at the page size a new user has), with nothing
    // left of the paging: a new program has no decodes under way and an empty pixmap cache.
    releaseCachedMemory();
    const qint64 beforeShellKb = pssKb();
    qint64 shellKb = -1;
    {
        AppContext context{store, session.brands, session.theme, session.motion, {}, {}};
        context.makeHome = [&context] { return new HomeScreen(context); };
        QWidget window;
        auto *stack = new PageStack(session.motion, &window);
        window.resize(windowSize);
        stack->resize(windowSize);
        stack->push(context.makeHome());
        window.show();
        const GalleryScreen *gallery = nullptr;
        const bool shown = waitUntil([&] {
            gallery = window.findChild<GalleryScreen *>();
            return gallery && !gallery->feed()->controller().loading() &&
                   !gallery->feed()->controller().items().isEmpty();
        });
        if (shown && picturesSettleMs(&window, 10'000) >= 0) {
            spin(200); // the last pictures painted
            shellKb = pssKb();
        }
    }
    if (shellKb < 0) {
        std::printf("home shell: the gallery's first page or its pictures did not come within 10 s\n");
        return 1;
    }
    std::printf("home shell on the gallery's first page: PSS %.1f MB (goal %.0f MB: %s); before the shell %.1f MB\n",
                shellKb / 1024.0, kShellPssGoalMb, shellKb / 1024.0 <= kShellPssGoalMb ? "met" : "missed",
                beforeShellKb / 1024.0);
    return status;
}
