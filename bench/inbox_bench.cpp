// Inbox benchmark: the notifications inbox at 1200 x 900 against the local gateway (running in its
// own thread), the demo account grown to 80 notifications whose avatars are already in the image
// cache: the inbox opened, every category chip and every read-state chip chosen, each list
// scrolled to its end; then the feedback list (30 cards and 4) paged to the end and back, twice.
// The baseline, measured in the same run, is an idle window for as long.
//
//   build/bin/kavrel-inbox-bench
//
// Prints, per phase and for the idle window: the longest event-loop gap and the most processor
// time between two turns; the target is at most 16 ms of processor time for every phase but the
// first opening in the process (reported beside them). Exits with 2 when a target is missed.

#include "app_context.h"
#include "avatar_pixmaps.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "choice_chip.h"
#include "feedback_paging.h"
#include "feedback_screen.h"
#include "image_cache_service.h"
#include "notification_readers.h"
#include "notifications_controller.h"
#include "notifications_screen.h"
#include "page_stack.h"
#include "process_figures.h"
#include "providers.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace kavrel;
using namespace kavrel::bench;

namespace {

constexpr int kNotifications = 80;
constexpr int kDistinctAvatars = 24;
const QSize kWindowSize(1200, 900);

/// What one phase measured.
struct Figures
{
    const char *name;
    bool complete = false;
    qint64 longestMs = 0;
    double longestCpuMs = 0;
    qint64 elapsedMs = 0;
};

/// Turns the event loop until `done` holds, at most 10 seconds; whether it held.
bool settle(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

/// Runs `work` under a loop watch.
Figures measure(const char *name, const std::function<bool()> &work)
{
    Figures figures{name};
    QElapsedTimer elapsed;
    elapsed.start();
    LoopWatch watch;
    figures.complete = work();
    figures.longestMs = watch.longestMs();
    figures.longestCpuMs = watch.longestCpuMs();
    figures.elapsedMs = elapsed.elapsed();
    return figures;
}

/// The inbox in a window of its own: opened, then every chip chosen in turn, each list scrolled
/// to its end.
class InboxRun
{
public:
    explicit InboxRun(BenchSession &session)
        : m_context{*session.store, session.brands, session.theme, session.motion, {}, {}},
          m_stack(new PageStack(session.motion, &m_window))
    {
        m_window.resize(kWindowSize);
        m_stack->resize(kWindowSize);
        m_window.show();
        spin(50);
    }

    /// Pushes the inbox (closing the one open before) and waits for its list and the avatars in view.
    bool open()
    {
        if (m_inbox) {
            m_stack->pop();
            spin(50);
        }
        m_inbox = new NotificationsScreen(m_context);
        m_stack->push(m_inbox);
        const bool complete = settle([this] { return loaded(); }) &&
                              m_inbox->controller().items().size() == kNotifications;
        scrollToEnd(m_inbox->list()->verticalScrollBar());
        return complete;
    }

    /// Chooses every category chip, then every read-state chip, each list scrolled to its end.
    bool chooseEveryChip()
    {
        const QList<ChoiceChip *> categories = m_inbox->categoryChips();
        if (categories.isEmpty())
            return false;
        QList<ChoiceChip *> chips = categories.mid(1);
        chips.append(categories.first());
        for (const char *state : {"unread", "read", "all"})
            chips.append(m_inbox->findChild<ChoiceChip *>(QStringLiteral("notificationReadState_") + QLatin1String(state)));
        for (ChoiceChip *chip : std::as_const(chips)) {
            if (!chip)
                return false;
            chip->click();
            if (!settle([this] { return loaded(); }))
                return false;
            scrollToEnd(m_inbox->list()->verticalScrollBar());
        }
        return m_inbox->controller().items().size() == kNotifications;
    }

private:
    [[nodiscard]] bool loaded() const
    {
        return m_inbox->controller().inbox().hasData() && !m_inbox->avatars().loading();
    }

    AppContext m_context;
    QWidget m_window;
    PageStack *m_stack;
    NotificationsScreen *m_inbox = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    prepareBenchProcess(dir);
    QApplication app(argc, argv);

    BenchSession bench(app, dir);
    SessionStore &store = *bench.store;
    GatewayClient &client = bench.client();

    // The demo's inbox grown to 80, every one with an avatar; the avatars placed in the cache.
    const int present = int(notificationItems(blockingWait(client.getMyNotifications(200, QString()))).size());
    QStringList avatarUrls;
    for (int i = 0; i < kDistinctAvatars; ++i)
        avatarUrls << QStringLiteral("https://media.kavrel.invalid/files/bench/avatar-%1.jpg").arg(i);
    const char *const categories[] = {"comment", "like", "favorite", "feedback", "welfare", "system"};
    const char *const labels[] = {"评论", "点赞", "收藏", "反馈", "福利", "系统"};
    bench.onGateway([&](sim::GatewaySim &gateway) {
            for (int i = present; i < kNotifications; ++i) {
                const int kind = i % 6;
                gateway.notify(QStringLiteral("demo"),
                                {{"category", QLatin1String(categories[kind])},
                                 {"category_label", QString::fromUtf8(labels[kind])},
                                 {"type", kind == 4 ? "welfare_grant" : "gallery_comment"},
                                 {"title", QStringLiteral("通知 %1").arg(i)},
                                 {"body", QStringLiteral("第 %1 条：构图很舒服，光影也好，想试试同款提示词。生图额度 +%2")
                                              .arg(i)
                                              .arg(i % 9)},
                                 {"actor_display_name", QStringLiteral("用户%1").arg(i)},
                                 {"actor_avatar_url", avatarUrls.at(i % kDistinctAvatars)},
                                 {"is_read", i % 2 == 0}});
            }
    });
    const QString folder = store.imageCache()._cacheDirectory();
    for (const QJsonObject &n : notificationItems(blockingWait(client.getMyNotifications(200, QString())))) {
        const QString url = notificationAvatarUrl(n);
        if (!url.isEmpty() && !avatarUrls.contains(url))
            avatarUrls << url;
    }
    for (int i = 0; i < avatarUrls.size(); ++i) {
        QFile file(folder + QLatin1Char('/') + ImageCacheService::_cacheFileName(avatarUrls.at(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(gradientJpeg(i, 256)) < 0)
            return 1;
    }

    QList<Figures> phases;
    Figures firstOpen{""};
    {
        InboxRun inbox(bench);
        // The first opening in the process also loads the fonts' bold faces and styles the widgets
        // for the first time; in the program earlier screens have done that. It is reported, and
        // the target applies to the opening after it.
        firstOpen = measure("inbox opened, first in the process", [&inbox] { return inbox.open(); });
        phases << measure("inbox opened (80 notifications)", [&inbox] { return inbox.open(); });
        phases << measure("inbox: every chip chosen", [&inbox] { return inbox.chooseEveryChip(); });
    }
    {
        // The demo's feedback (30 cards and 4) paged to the end and back, twice.
        AppContext context{store, bench.brands, bench.theme, bench.motion, {}, {}};
        QWidget window;
        auto *stack = new PageStack(bench.motion, &window);
        window.resize(kWindowSize);
        stack->resize(kWindowSize);
        auto *feedback = new FeedbackScreen(context);
        stack->push(feedback);
        window.show();
        Figures paging{"feedback: 34 cards paged twice"};
        QElapsedTimer elapsed;
        elapsed.start();
        const FeedbackPagingFigures figures = pageFeedbackListTwice(*feedback);
        paging.complete = figures.complete;
        paging.longestMs = figures.longestMs;
        paging.longestCpuMs = figures.longestCpuMs;
        paging.elapsedMs = elapsed.elapsed();
        phases << paging;
    }

    // The idle window, for as long as the longest phase took (at most 5 seconds).
    qint64 longestPhase = 0;
    for (const Figures &phase : std::as_const(phases))
        longestPhase = std::max(longestPhase, phase.elapsedMs);
    Figures idle{"idle window"};
    {
        QWidget window;
        window.resize(kWindowSize);
        window.show();
        spin(50);
        idle = measure("idle window", [longestPhase] {
            spin(int(std::min<qint64>(std::max<qint64>(longestPhase, 500), 5000)));
            return true;
        });
    }

    bool met = true;
    std::printf("%-40s %10s %16s %10s\n", "phase", "gap (ms)", "processor (ms)", "/ 16 ms");
    for (const Figures &figures : QList<Figures>{firstOpen} + phases + QList<Figures>{idle}) {
        std::printf("%-40s %10lld %16.1f %10.2f  (%lld ms%s)\n", figures.name, static_cast<long long>(figures.longestMs),
                    figures.longestCpuMs, figures.longestCpuMs / 16.0, static_cast<long long>(figures.elapsedMs),
                    figures.complete ? "" : ", NOT complete");
    }
    for (const Figures &figures : std::as_const(phases)) {
        std::printf("%s: longest gap %lld ms above the idle window's\n", figures.name,
                    static_cast<long long>(figures.longestMs - idle.longestMs));
        met = met && figures.complete && figures.longestCpuMs <= 16;
    }
    return met ? 0 : 2;
}
