#pragma once

// Watching the user-interface thread's event loop in benchmarks.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace kavrel::bench {

/// The processor time this thread has used, in nanoseconds.
inline qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

/// Watches the event loop: a 1 ms timer notes the longest gap between two of its turns.
class LoopWatch final : public QObject
{
public:
    LoopWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        m_since.start();
        m_cpu = threadCpuNs();
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 gap = m_clock.restart();
            if (gap > m_longest) {
                m_longest = gap;
                m_longestAt = m_since.elapsed();
            }
            const qint64 cpu = threadCpuNs();
            m_longestCpuNs = std::max(m_longestCpuNs, cpu - m_cpu);
            m_cpu = cpu;
        });
        m_clock.start();
        m_timer.start();
    }
    /// Starts the current gap afresh: the benchmark's own work since the last turn (reading its
    /// figures) is not the program's.
    void skipGap()
    {
        m_clock.restart();
        m_cpu = threadCpuNs();
    }
    [[nodiscard]] qint64 longestMs() const { return m_longest; }
    /// When the longest gap ended, in milliseconds since the watch started.
    [[nodiscard]] qint64 longestAtMs() const { return m_longestAt; }
    /// The most processor time this thread spent between two turns: the gap without the time the
    /// system gave to other programs (this machine may be shared).
    [[nodiscard]] double longestCpuMs() const { return m_longestCpuNs / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
    qint64 m_longestAt = 0;
    qint64 m_cpu = 0;
    qint64 m_longestCpuNs = 0;
};

/// Turns the event loop until `done()` or 10 s have passed; whether `done()`.
template <class Done>
bool waitUntil(Done done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

/// Turns the event loop for `ms` milliseconds.
inline void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace kavrel::bench
