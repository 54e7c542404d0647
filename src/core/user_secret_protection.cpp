#include "user_secret_protection.h"

#ifdef Q_OS_WIN
#include <windows.h>
#include <dpapi.h>
#endif

namespace kavrel {

#ifdef Q_OS_WIN

namespace {

std::optional<QByteArray> runDataProtection(const QByteArray &input, bool protect)
{
    DATA_BLOB in{static_cast<DWORD>(input.size()),
                 reinterpret_cast<BYTE *>(const_cast<char *>(input.constData()))};
    DATA_BLOB out{0, nullptr};
    const BOOL ok = protect ? CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)
                            : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    if (!ok)
        return std::nullopt;
    QByteArray result(reinterpret_cast<const char *>(out.pbData), static_cast<qsizetype>(out.cbData));
    LocalFree(out.pbData);
    return result;
}

} // namespace

QByteArray protectForCurrentUser(const QByteArray &plain)
{
    // Falls back to the plain bytes when the API refuses, so that the session is still kept;
    // the file then relies on the user profile's own access rights.
    return runDataProtection(plain, true).value_or(plain);
}

std::optional<QByteArray> unprotectForCurrentUser(const QByteArray &stored)
{
    if (auto plain = runDataProtection(stored, false))
        return plain;
    // A file written while protection was refused holds the plain document.
    if (stored.startsWith('['))
        return stored;
    return std::nullopt;
}

#else

QByteArray protectForCurrentUser(const QByteArray &plain)
{
    return plain;
}

std::optional<QByteArray> unprotectForCurrentUser(const QByteArray &stored)
{
    return stored;
}

#endif

} // namespace kavrel
