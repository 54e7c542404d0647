#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

namespace kavrel {

/// An observable value: replaced whole, never edited in place; every replacement notifies the
/// observers synchronously, in the order they subscribed, with the previous and the new value.
/// An observer is bound to a context object and is dropped once that object is destroyed, so a
/// closed screen is never called back.
template <typename T>
class Observable final
{
public:
    using Observer = std::function<void(const T &previous, const T &current)>;

    explicit Observable(T initial = T()) : m_value(std::move(initial)) {}
    Q_DISABLE_COPY_MOVE(Observable)

    [[nodiscard]] const T &value() const { return m_value; }

    /// Replaces the value and notifies every observer (also when the new value equals the old:
    /// a replacement is an event of its own, as for records re-read from the gateway).
    void set(T value)
    {
        T previous = std::exchange(m_value, std::move(value));
        // Observers may subscribe or unsubscribe while being notified: walk a snapshot.
        const auto snapshot = m_observers;
        for (const auto &entry : snapshot) {
            if (entry.context)
                entry.observer(previous, m_value);
        }
        std::erase_if(m_observers, [](const Entry &entry) { return entry.context.isNull(); });
    }

    /// Calls `observer` on every later replacement while `context` is alive.
    void observe(QObject *context, Observer observer)
    {
        Q_ASSERT(context);
        m_observers.push_back({QPointer<QObject>(context), std::move(observer)});
    }

    /// Stops every observer bound to `context`.
    void forget(const QObject *context)
    {
        std::erase_if(m_observers, [context](const Entry &entry) { return entry.context == context; });
    }

private:
    struct Entry
    {
        QPointer<QObject> context;
        Observer observer;
    };

    T m_value;
    std::vector<Entry> m_observers;
};

} // namespace kavrel
