#pragma once

// Figures of the benchmark's own process, and scrolling a list the way a user pages through it.

#include "decoded_image_view.h"
#include "loop_watch.h"

#include <QByteArray>
#include <QFile>
#include <QScrollBar>

#include <cstdio>

namespace kavrel::bench {

inline constexpr int kScrollStepMs = 6;

/// A /proc/self/status figure in kilobytes ("VmRSS", "VmHWM").
inline qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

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

/// What one phase of a list benchmark measured: the event loop's longest gap, the peak resident
/// memory and the resident memory after each of two passes.
struct Phase
{
    qint64 longestMs = 0;
    double longestCpuMs = 0;
    qint64 peakKb = 0;
    qint64 afterFirstPassKb = 0;
    qint64 afterSecondPassKb = 0;
};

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
    std::printf("peak resident memory: baseline %lld KB, screen %lld KB, above the baseline %lld KB; "
                "/ allowance %lld KB = %.2f\n",
                static_cast<long long>(baseline.peakKb), static_cast<long long>(screen.peakKb),
                static_cast<long long>(peakAboveKb), static_cast<long long>(peakAllowanceKb),
                double(peakAboveKb) / double(peakAllowanceKb));
    std::printf("second pass added %lld KB (baseline %lld KB); / allowance %lld KB = %.2f\n",
                static_cast<long long>(secondPassKb),
                static_cast<long long>(baseline.afterSecondPassKb - baseline.afterFirstPassKb),
                static_cast<long long>(secondAllowanceKb), double(secondPassKb) / double(secondAllowanceKb));
    const bool met = complete && screen.longestCpuMs <= 16 && peakAboveKb <= peakAllowanceKb &&
                     secondPassKb <= secondAllowanceKb;
    return met ? 0 : 2;
}

} // namespace kavrel::bench
