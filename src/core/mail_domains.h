#pragma once

#include <QString>
#include <QStringList>

namespace kavrel {

/// The mail domains accepted for registration and password reset, lower-case, as built.
[[nodiscard]] const QStringList &allowedMailDomains();

/// Whether `address` (compared lower-cased) is one or more characters other than "@" and blanks,
/// then "@", then exactly one of `domains`, and nothing else.
[[nodiscard]] bool isAllowedMailAddress(const QString &address, const QStringList &domains = allowedMailDomains());

/// The sentence shown under an e-mail field whose address is not accepted, naming each domain.
[[nodiscard]] QString mailDomainMessage(const QStringList &domains = allowedMailDomains());

} // namespace kavrel
