/*
 * Answers two yes-or-no questions about account input, each from a constant built at the first
 * call.
 */
#include "account_rules.h"

#include <QRegularExpression>
#include <QStringList>

namespace kavrel::sim {

bool looksLikeEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(email).hasMatch();
}

bool isReservedUsername(const QString &username)
{
    static const QStringList reserved{QStringLiteral("admin"),  QStringLiteral("administrator"),
                                      QStringLiteral("root"),   QStringLiteral("system"),
                                      QStringLiteral("kavrel"), QStringLiteral("support")};
    // The comparison is case-sensitive; registration has already refused capitals through
    // kUsernamePattern.
    return reserved.contains(username);
}

} // namespace kavrel::sim
