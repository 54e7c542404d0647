/*
 * Makes, checks and stores salted password hashes, and supplies the random bytes for salts and
 * other random names. make() and matches() go through the same derivation, the latter with the
 * salt and rounds kept in the hash itself. toJson() and fromJson() carry these values to storage
 * and back.
 */
#include "password_hash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace kavrel::sim {

namespace {

// Qt's PBKDF2 takes about 3 ms per thousand rounds here. The local gateway listens on loopback only,
// hashes the seeded accounts at every start without --data, and the tests sign in often; 10,000
// rounds keep that fast. Each hash records its rounds, so raising this keeps stored hashes valid.
constexpr int kIterations = 10'000;
constexpr int kSaltBytes = 16;
// matches() derives this many bytes too, so changing it makes hashes stored at the old length fail
// the size check.
constexpr int kHashBytes = 32;

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kHashBytes);
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of every byte instead of stopping at the first mismatch, so the
    // time taken does not tell where the two differ.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

QByteArray secureRandomBytes(int bytes)
{
    QByteArray out(bytes, Qt::Uninitialized);
    QRandomGenerator *random = QRandomGenerator::system();
    // The upper bound is exclusive, so each byte is 0 to 255.
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<char>(random->bounded(256));
    return out;
}

PasswordHash PasswordHash::make(const QString &password)
{
    PasswordHash result;
    result.salt = secureRandomBytes(kSaltBytes);
    result.iterations = kIterations;
    result.hash = derive(password, result.salt, result.iterations);
    return result;
}

bool PasswordHash::matches(const QString &password) const
{
    // An empty or incompletely loaded hash matches no password.
    if (iterations <= 0 || salt.isEmpty() || hash.isEmpty())
        return false;
    return constantTimeEquals(derive(password, salt, iterations), hash);
}

QJsonObject PasswordHash::toJson() const
{
    return {{QStringLiteral("algorithm"), QStringLiteral("pbkdf2_sha256")},
            {QStringLiteral("iterations"), iterations},
            {QStringLiteral("salt"), QString::fromLatin1(salt.toBase64())},
            {QStringLiteral("hash"), QString::fromLatin1(hash.toBase64())}};
}

// Missing fields become 0 or empty, which matches() then refuses.
PasswordHash PasswordHash::fromJson(const QJsonObject &object)
{
    PasswordHash result;
    result.iterations = object.value(QStringLiteral("iterations")).toInt();
    result.salt = QByteArray::fromBase64(object.value(QStringLiteral("salt")).toString().toLatin1());
    result.hash = QByteArray::fromBase64(object.value(QStringLiteral("hash")).toString().toLatin1());
    return result;
}

bool isStrongPassword(const QString &password)
{
    // Counts code points, so an emoji that takes two QChars counts once.
    if (password.toUcs4().size() < 10)
        return false;
    bool upper = false, lower = false, digit = false, special = false;
    for (const QChar c : password) {
        if (c.isUpper())
            upper = true;
        else if (c.isLower())
            lower = true;
        else if (c.isDigit())
            digit = true;
        else if (!c.isSpace())
            special = true;
    }
    return upper && lower && digit && special;
}

} // namespace kavrel::sim
