#pragma once

#include "http_helpers.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace kavrel::sim {

/// One scripted fault of a route: what the next `count` matching calls get instead of (or on top
/// of) their normal answer.
struct RouteFault
{
    /// The answer's status; 0 keeps the route's own answer (a fault that only delays it).
    int status = 0;
    /// The answer's body is {"detail": detail} unless rawBody is set.
    QString detail = QStringLiteral("网关暂时不可用（本地网关模拟故障）。");
    /// A body sent as it stands (an empty one, or text that is not JSON), with this content type.
    std::optional<QByteArray> rawBody;
    QByteArray rawContentType = "text/plain; charset=utf-8";
    /// The connection is closed without any answer.
    bool dropConnection = false;
    /// The answer is held back this long.
    std::chrono::milliseconds delay{0};
    /// True: the route handles the call first (its work happens) and only its answer is replaced, as
    /// when a proxy in front of the gateway gives up on a slow answer. False: the call never
    /// reaches the route.
    bool afterHandling = false;
    /// How many calls it affects.
    int count = 1;

    /// The answer that replaces the route's own one (not used for a delay alone).
    [[nodiscard]] SimResponse response() const;
};

/// The one route-level fault table of the local gateway. Faults are kept per method and route
/// pattern (a path whose "{name}" segments match any one segment, as routes are written); the
/// faults of one route are used up in the order they were scripted.
class RouteFaults final
{
public:
    void script(const QByteArray &method, const QString &routePattern, RouteFault fault);
    /// The fault the call gets, counted as used; nothing when none is scripted for it.
    [[nodiscard]] std::optional<RouteFault> take(const QByteArray &method, const QString &rawPath);
    void clear() { m_entries.clear(); }

private:
    struct Entry
    {
        QByteArray method;
        QString pattern;
        RouteFault fault;
    };
    QList<Entry> m_entries;
};

/// Reads the command line's fault text "METHOD PATH STATUS [COUNT]"; STATUS is a status from 100 to
/// 599 or "drop" (the connection is closed). Nothing when the text is malformed.
[[nodiscard]] std::optional<std::pair<QByteArray, QString>> parseFaultSpec(const QString &text, RouteFault *fault);

} // namespace kavrel::sim
