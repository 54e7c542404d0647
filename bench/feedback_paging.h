#pragma once

// One phase of the inbox benchmark: the feedback list paged through twice.

#include "feedback_controller.h"
#include "feedback_screen.h"
#include "list_grid.h"
#include "loop_watch.h"
#include "process_figures.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kavrel::bench {

/// What paging the feedback list cost the user-interface thread.
struct FeedbackPagingFigures
{
    qint64 longestMs = 0;      ///< the longest gap between two turns of the event loop
    double longestCpuMs = 0;   ///< the most processor time between two turns
    int pagesShown = 0;        ///< pages that loaded and showed cards
    bool complete = false;     ///< every page loaded within its time
};

/// Pages `screen` (shown in its window, the first page loaded) to its last page and back to the
/// first, twice, each page scrolled to its end so that every card is bound once; watches the event
/// loop meanwhile. The demo account of the local gateway has two pages (30 cards and 4).
inline FeedbackPagingFigures pageFeedbackListTwice(FeedbackScreen &screen)
{
    FeedbackController &controller = screen.controller();
    const auto settle = [&controller] {
        QElapsedTimer waited;
        waited.start();
        while (controller.loading() && waited.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        return !controller.loading() && !controller.items().isEmpty();
    };
    FeedbackPagingFigures figures;
    figures.complete = settle();
    LoopWatch watch;
    for (int pass = 0; pass < 2 && figures.complete; ++pass) {
        const int pages = controller.totalPages();
        for (int step = 1; step < 2 * pages && figures.complete; ++step) {
            controller.stepPage(step < pages ? 1 : -1);
            figures.complete = settle();
            scrollToEnd(screen.grid()->verticalScrollBar());
            figures.pagesShown += figures.complete ? 1 : 0;
        }
    }
    figures.longestMs = watch.longestMs();
    figures.longestCpuMs = watch.longestCpuMs();
    return figures;
}

} // namespace kavrel::bench
