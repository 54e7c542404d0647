#pragma once

#include "http_helpers.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kavrel::sim {

/// Method and path to handler. A route path is a list of segments; a segment written "{name}"
/// matches any one non-empty segment and hands its decoded value to the handler as a path parameter.
class RouteTable final
{
public:
    using Handler = std::function<SimResponse(const SimRequest &)>;

    void add(const QByteArray &method, const QString &path, Handler handler);

    /// Runs the matching handler. No route for the path: 404 {"detail": "Not Found"}; a route for
    /// the path but not the method: 405 {"detail": "Method Not Allowed"}.
    [[nodiscard]] SimResponse dispatch(SimRequest &request) const;

private:
    struct Route
    {
        QByteArray method;
        QStringList segments;
        Handler handler;
    };

    QList<Route> m_routes;
};

/// Whether a route pattern ("/api/images/requests/{id}") matches a request's percent-encoded path.
[[nodiscard]] bool routeMatches(const QString &pattern, const QString &rawPath);

} // namespace kavrel::sim
