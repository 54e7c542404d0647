/*
 * Finds the handler for a request by comparing paths segment by segment. Routes are split once
 * when added, and dispatch tries them in that order, so the earliest one that fits both path and
 * method wins. routeMatches applies the same comparison to a single pattern, without a table.
 */
#include "route_table.h"

#include <QUrl>

namespace kavrel::sim {

namespace {

QStringList splitPath(const QString &path)
{
    // Empty parts are skipped, so "/a//b/" and "/a/b" give the same segments.
    return path.split(u'/', Qt::SkipEmptyParts);
}

bool isParameter(const QString &segment)
{
    // "{}" is too short to name a parameter and is compared as literal text.
    return segment.size() > 2 && segment.startsWith(u'{') && segment.endsWith(u'}');
}

// Matches the route's segments against the request's (still percent-encoded) segments, so that an
// encoded "/" inside an id stays part of its one segment.
bool matches(const QStringList &route, const QStringList &encoded, QHash<QString, QString> *params)
{
    if (route.size() != encoded.size())
        return false;
    // Gathered locally and handed over only after every segment fits, so a failed match leaves
    // params as it was.
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < route.size(); ++i) {
        const QString decoded = QUrl::fromPercentEncoding(encoded.at(i).toUtf8());
        if (isParameter(route.at(i))) {
            found.insert(route.at(i).mid(1, route.at(i).size() - 2), decoded);
        } else if (route.at(i) != decoded) {
            return false;
        }
    }
    if (params)
        *params = std::move(found);
    return true;
}

} // namespace

bool routeMatches(const QString &pattern, const QString &rawPath)
{
    return matches(splitPath(pattern), rawPath.split(u'/', Qt::SkipEmptyParts), nullptr);
}

void RouteTable::add(const QByteArray &method, const QString &path, Handler handler)
{
    m_routes.append({method.toUpper(), splitPath(path), std::move(handler)});
}

SimResponse RouteTable::dispatch(SimRequest &request) const
{
    const QStringList encoded = request.rawPath.split(u'/', Qt::SkipEmptyParts);
    // Set once some route fits the path, which turns the final 404 into a 405.
    bool pathKnown = false;
    for (const Route &route : m_routes) {
        QHash<QString, QString> params;
        if (!matches(route.segments, encoded, &params))
            continue;
        pathKnown = true;
        const bool methodMatches =
            route.method == request.method || (request.method == "HEAD" && route.method == "GET");
        if (!methodMatches)
            continue;
        request.pathParams = std::move(params);
        return route.handler(request);
    }
    return pathKnown ? errorResponse(405, QStringLiteral("Method Not Allowed"))
                     : errorResponse(404, QStringLiteral("Not Found"));
}

} // namespace kavrel::sim
