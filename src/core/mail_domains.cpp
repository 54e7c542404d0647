/*
 * Splits the built-in domain list once, then checks addresses against it and names its entries in
 * a message. The check lower-cases only the address, so a caller passing its own list must give
 * lower-case domains.
 */
#include "mail_domains.h"

#include "build_config.h"

namespace kavrel {

const QStringList &allowedMailDomains()
{
    static const QStringList domains = [] {
        QStringList list;
        for (const QString &domain : QString::fromUtf8(build::kMailDomains).split(u';', Qt::SkipEmptyParts))
            list.append(domain.trimmed().toLower());
        return list;
    }();
    return domains;
}

bool isAllowedMailAddress(const QString &address, const QStringList &domains)
{
    const QString lower = address.toLower();
    // Rejects both a missing "@" (-1) and an empty local part (0).
    const qsizetype at = lower.indexOf(u'@');
    if (at <= 0)
        return false;
    for (qsizetype i = 0; i < at; ++i) {
        if (lower.at(i).isSpace())
            return false;
    }
    return domains.contains(lower.mid(at + 1));
}

QString mailDomainMessage(const QStringList &domains)
{
    QString names;
    for (qsizetype i = 0; i < domains.size(); ++i) {
        // The last separator differs: three domains read "a、b 和 c", two read "a 和 b".
        if (i > 0)
            names += i + 1 == domains.size() ? QStringLiteral(" 和 ") : QStringLiteral("、");
        names += domains.at(i);
    }
    return QStringLiteral("目前仅支持 %1 邮箱。").arg(names);
}

} // namespace kavrel
