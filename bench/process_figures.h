#pragma once

// Figures of the benchmark's own process, and scrolling a list the way a user pages through it.

#include "decoded_image_view.h"
#include "loop_watch.h"
#include "process_memory.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPixmapCache>
#include <QScrollBar>
#include <QStringList>
#include <QStringListModel>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kavrel::bench {

inline constexpr int kScrollStepMs = 6;

/// Lowers the peak figure to the memory in use now, so that the next phase's peak is its own.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

/// Scrolls `bar` to its end a view's height at a time, turning the event loop between steps.
inline void scrollToEnd(QScrollBar *bar)
{
    bar->setValue(0);
    spin(kScrollStepMs);
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        spin(kScrollStepMs);
    }
}

/// How long the pictures of `list` take to appear once paging stops: the milliseconds until every
/// picture view shown inside it holds the picture it was last given (none still decoding), or -1
/// when they had not appeared after `limitMs`.
inline qint64 picturesSettleMs(const QWidget *list, qint64 limitMs = 60'000)
{
    QElapsedTimer clock;
    clock.start();
    const auto settled = [list] {
        const QList<DecodedImageView *> views = list->findChildren<DecodedImageView *>();
        return std::all_of(views.cbegin(), views.cend(), [](const DecodedImageView *view) {
            return !view->isVisible() || (view->hasFrame() && !view->isDecoding());
        });
    };
    while (!settled()) {
        if (clock.elapsed() > limitMs)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return clock.elapsed();
}

/// What one phase of a list benchmark measured: the event loop's longest gap, the peak resident
/// memory, the resident memory after each of two passes, and how long the pictures in view took to
/// appear once a pass ended (the longer of the two; -1 when they did not appear).
struct Phase
{
    qint64 longestMs = 0;
    double longestCpuMs = 0;
    qint64 peakKb = 0;
    qint64 afterFirstPassKb = 0;
    qint64 afterSecondPassKb = 0;
    int longestPass = 0; ///< the pass (from 1) and page during which the longest gap ended
    int longestPage = 0;
    qint64 picturesSettleMs = 0;
};

/// Lets the decodes under way end, empties Qt's pixmap cache and hands the allocator's free memory
/// back to the system.
inline void releaseCachedMemory()
{
    imageDecodePool()->waitForDone();
    QPixmapCache::clear();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

/// The resident memory that lasts: read after `releaseCachedMemory()`. The cache and the free
/// memory are bounded (by the cache's limit and by the peak), but what they hold at a given moment
/// varies by a picture or two, which would hide whether anything else grows.
inline qint64 lastingKb()
{
    releaseCachedMemory();
    return statusKb("VmRSS:");
}

/// Measures one phase: `pages` pages shown through `showPage(number)`, which answers false when the
/// page did not come, each scrolled to its end in `list()`, twice. `complete` turns false (and the
/// phase stops) when a page did not come. After each pass, once the pictures in view have appeared,
/// the lasting memory is read.
template <class ShowPage, class List>
Phase pageThroughTwice(int pages, bool &complete, ShowPage showPage, List list)
{
    Phase phase;
    resetPeak();
    LoopWatch watch;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> pageStarts;
    for (int pass = 0; pass < 2 && complete; ++pass) {
        for (int number = 1; number <= pages && complete; ++number) {
            pageStarts << clock.elapsed();
            complete = showPage(pass, number);
            scrollToEnd(list()->verticalScrollBar());
        }
        const qint64 settleMs = picturesSettleMs(list());
        phase.picturesSettleMs =
            settleMs < 0 || phase.picturesSettleMs < 0 ? -1 : std::max(phase.picturesSettleMs, settleMs);
        (pass == 0 ? phase.afterFirstPassKb : phase.afterSecondPassKb) = lastingKb();
        watch.skipGap();
    }
    phase.longestMs = watch.longestMs();
    phase.longestCpuMs = watch.longestCpuMs();
    phase.peakKb = statusKb("VmHWM:");
    const auto during = std::upper_bound(pageStarts.cbegin(), pageStarts.cend(), watch.longestAtMs());
    const int index = static_cast<int>(std::max<qsizetype>(0, during - pageStarts.cbegin() - 1));
    phase.longestPass = index / pages + 1;
    phase.longestPage = index % pages + 1;
    return phase;
}

/// The baseline of a list benchmark: the same pages as rows of text in a plain list view of `size`,
/// each page fetched as the screen fetches it (`request(number)`) before it is shown.
template <class Request>
Phase textListBaseline(QSize size, const QList<QStringList> &rows, Request request)
{
    QStringListModel model;
    QListView list;
    list.setModel(&model);
    list.resize(size);
    list.show();
    bool complete = true;
    return pageThroughTwice(
        static_cast<int>(rows.size()), complete,
        [&](int, int number) {
            request(number);
            model.setStringList(rows[number - 1]);
            return true;
        },
        [&list] { return &list; });
}

/// Prints the figures of a list benchmark against its targets: the longest turn at most 16 ms of
/// processor time, the peak above the baseline at most the pixmap budget plus 1 MB per 1,000
/// entries, the second pass adding at most 1 MB per 1,000 entries. Returns the exit status: 0 when
/// every target is met, else 2.
inline int reportListFigures(const char *what, int count, int pages, int pageSize, bool complete,
                             const Phase &baseline, const Phase &screen)
{
    const double perThousand = count / 1000.0;
    const qint64 peakAllowanceKb = DecodedImageView::pixmapBudgetKb + qint64(1024 * perThousand);
    const qint64 peakAboveKb = screen.peakKb - baseline.peakKb;
    const qint64 secondPassKb = screen.afterSecondPassKb - screen.afterFirstPassKb;
    const qint64 secondAllowanceKb = qint64(1024 * perThousand);
    std::printf("%d %s, %d pages of %d, each scrolled to its end, twice (%s)\n", count, what, pages, pageSize,
                complete ? "complete" : "NOT complete");
    std::printf("longest event-loop gap: baseline %lld ms (%.1f ms processor), screen %lld ms (%.1f ms processor); "
                "screen / 16 ms target = %.2f\n",
                static_cast<long long>(baseline.longestMs), baseline.longestCpuMs,
                static_cast<long long>(screen.longestMs), screen.longestCpuMs, screen.longestCpuMs / 16.0);
    std::printf("the screen's longest gap came on page %d of pass %d\n", screen.longestPage, screen.longestPass);
    if (screen.picturesSettleMs < 0)
        std::printf("the pictures in view had NOT appeared a minute after a pass ended\n");
    else
        std::printf("the pictures in view appeared at most %lld ms after a pass ended\n",
                    static_cast<long long>(screen.picturesSettleMs));
    std::printf("peak resident memory: baseline %lld KB, screen %lld KB, above the baseline %lld KB; "
                "/ allowance %lld KB = %.2f\n",
                static_cast<long long>(baseline.peakKb), static_cast<long long>(screen.peakKb),
                static_cast<long long>(peakAboveKb), static_cast<long long>(peakAllowanceKb),
                double(peakAboveKb) / double(peakAllowanceKb));
    std::printf("second pass added %lld KB (baseline %lld KB); / allowance %lld KB = %.2f\n",
                static_cast<long long>(secondPassKb),
                static_cast<long long>(baseline.afterSecondPassKb - baseline.afterFirstPassKb),
                static_cast<long long>(secondAllowanceKb), double(secondPassKb) / double(secondAllowanceKb));
    const bool met = complete && screen.picturesSettleMs >= 0 && screen.longestCpuMs <= 16 &&
                     peakAboveKb <= peakAllowanceKb && secondPassKb <= secondAllowanceKb;
    return met ? 0 : 2;
}

} // namespace kavrel::bench
