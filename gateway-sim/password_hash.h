#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace kavrel::sim {

/// A stored password: PBKDF2-HMAC-SHA256 over the UTF-8 password with a per-user random salt.
/// The clear password is never kept.
struct PasswordHash
{
    QByteArray salt;
    int iterations = 0;
    QByteArray hash;

    /// Hashes `password` with a fresh salt from the system's secure random source.
    [[nodiscard]] static PasswordHash make(const QString &password);
    /// True when `password` is the one this hash was made from (compared in constant time).
    [[nodiscard]] bool matches(const QString &password) const;

    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static PasswordHash fromJson(const QJsonObject &object);
};

/// True when the password has at least 10 characters with an upper-case letter, a lower-case
/// letter, a digit and a character that is none of these.
[[nodiscard]] bool isStrongPassword(const QString &password);

/// `bytes` random bytes from the system's secure random source.
[[nodiscard]] QByteArray secureRandomBytes(int bytes);

} // namespace kavrel::sim
