// The session's cookie file: PersistentCookieJar loading a damaged, foreign or hostile jar.json,
// then the jar in use (the cookies sent to the gateway, the file written back).
//
// Input: the bytes of jar.json.

#include "fuzz_support.h"
#include "persistent_cookie_jar.h"

#include <QDir>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavrel;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString folder = QDir(fuzz::scratchFolder()).filePath(QStringLiteral("cookies"));
    static const QUrl gateway(QStringLiteral("https://gateway.kavrel.app/api/auth/me"));
    QDir().mkpath(folder);
    fuzz::writeFile(QDir(folder).filePath(QStringLiteral("jar.json")),
                    QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    PersistentCookieJar jar(folder);
    for (const QNetworkCookie &cookie : jar.cookies()) {
        if (cookie.domain().isEmpty())
            std::abort();
        (void)cookie.toRawForm(QNetworkCookie::Full);
    }
    (void)jar.cookiesForUrl(gateway);
    // A reply's cookie is stored and the whole jar is written back, as after every sign-in.
    const QList<QNetworkCookie> fresh = QNetworkCookie::parseCookies("session=fuzz; Path=/; HttpOnly");
    (void)jar.setCookiesFromUrl(fresh, gateway);
    return 0;
}
