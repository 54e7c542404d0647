/*
 * Turns scripted faults into answers for matching calls. parseFaultSpec reads a command-line text
 * into the method, pattern and fault that script expects. script queues them, and take hands them
 * out oldest first, spending one use per matching call. The fault a call receives builds its
 * replacement answer with response().
 */
#include "route_faults.h"

#include "route_table.h"

#include <QRegularExpression>

namespace kavrel::sim {

SimResponse RouteFault::response() const
{
    if (dropConnection)
        return droppedConnection();
    if (!rawBody)
        return errorResponse(status, detail);
    SimResponse answer;
    answer.status = status;
    answer.body = *rawBody;
    answer.headers.append({"Content-Type", rawContentType});
    return answer;
}

void RouteFaults::script(const QByteArray &method, const QString &routePattern, RouteFault fault)
{
    // A fault without uses is dropped here because take lowers the count only after copying the
    // fault, so an entry with count 0 would still fire once.
    if (fault.count <= 0)
        return;
    m_entries.append({method.toUpper(), routePattern, std::move(fault)});
}

std::optional<RouteFault> RouteFaults::take(const QByteArray &method, const QString &rawPath)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->method != method || !routeMatches(it->pattern, rawPath))
            continue;
        // Copied before the erase destroys the entry. With count 2, the first call leaves 1 and
        // the second removes it.
        RouteFault fault = it->fault;
        if (--it->fault.count <= 0)
            m_entries.erase(it);
        return fault;
    }
    return std::nullopt;
}

std::optional<std::pair<QByteArray, QString>> parseFaultSpec(const QString &text, RouteFault *fault)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = text.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.size() < 3 || words.size() > 4 || !words.at(1).startsWith(u'/'))
        return std::nullopt;
    static const QRegularExpression method(QStringLiteral("^[A-Za-z]{1,10}$"));
    if (!method.match(words.at(0)).hasMatch())
        return std::nullopt;
    // Parsing fills a local value, so the caller's fault stays untouched when a later word is
    // malformed.
    RouteFault parsed;
    if (words.at(2).compare(QLatin1String("drop"), Qt::CaseInsensitive) == 0) {
        parsed.dropConnection = true;
    } else {
        bool ok = false;
        parsed.status = words.at(2).toInt(&ok);
        if (!ok || parsed.status < 100 || parsed.status > 599)
            return std::nullopt;
    }
    if (words.size() == 4) {
        bool ok = false;
        parsed.count = words.at(3).toInt(&ok);
        if (!ok || parsed.count < 1 || parsed.count > 1'000'000)
            return std::nullopt;
    }
    *fault = parsed;
    return std::pair{words.at(0).toUpper().toLatin1(), words.at(1)};
}

} // namespace kavrel::sim
