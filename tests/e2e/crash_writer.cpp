// kavrel-crash-writer ORIGIN FIRST_GENERATION
//
// The program the crash test kills. It builds the programs' object graph (preferences, session
// store, gateway client with its cookie jar, image cache) over the per-user folders that HOME and
// XDG_* name, then writes generation after generation of each file the product keeps, through
// the product's own classes: the session cookies, the pending image request record and a large
// prompt draft (through CreationDraft) in the preferences, and a fresh download of a picture into
// the image cache. Each write is announced on standard output ("begin PHASE N") before it starts
// and ("end PHASE N") after it ended, so that whoever kills the program knows which generations
// may be on disk.

#include "crash_generations.h"

#include "app_identity.h"
#include "blocking_wait.h"
#include "creation_draft.h"
#include "gateway_client.h"
#include "image_cache_service.h"
#include "persistent_cookie_jar.h"
#include "preferences_store.h"
#include "providers.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>
#include <exception>

using namespace kavrel;
namespace crash = kavrel::test::crash;

namespace {

/// One line on standard output, flushed at once: the killer reads it after the kill.
void announce(const char *what, const QString &phase = {}, qint64 generation = 0)
{
    if (phase.isEmpty())
        std::printf("%s\n", what);
    else
        std::printf("%s %s %lld\n", what, qPrintable(phase), static_cast<long long>(generation));
    std::fflush(stdout);
}

/// Writes generation `generation` of the file that `phase` names.
void write(const QString &phase, qint64 generation, GatewayClient &client, PreferencesStore &preferences,
           ImageCacheService &cache)
{
    if (phase == QLatin1String("cookies")) {
        if (!client.cookieJar()->setCookiesFromUrl(crash::cookiesFor(generation), QUrl(client.baseUrl())))
            throw std::runtime_error("the cookies were refused");
    } else if (phase == QLatin1String("record")) {
        // The record is stored as the recovery worker stores it: compact JSON text under its key.
        const std::optional<QJsonObject> record = crash::recordFor(generation);
        const QString key = client._imageRequestStorageKey();
        const bool stored =
            record ? preferences.setValue(
                         key, QString::fromUtf8(QJsonDocument(*record).toJson(QJsonDocument::Compact)))
                   : preferences.remove(key);
        if (!stored)
            throw std::runtime_error("the record could not be stored");
    } else if (phase == QLatin1String("draft")) {
        // As a screen does: the draft loads the stored text into the field, the user replaces it,
        // and the screen closes before the save delay ends, so dispose writes it.
        QTextDocument prompt;
        CreationDraft draft(preferences, crash::kUserId, QStringLiteral("generate"), {{QStringLiteral("prompt"), &prompt}});
        prompt.setPlainText(*crash::draftFor(generation));
        draft.dispose();
        if (preferences.value(crash::kDraftKey) != QJsonValue(*crash::draftFor(generation)))
            throw std::runtime_error("the draft could not be stored");
    } else {
        blockingWait(cache.cachedFileFor(client.baseUrl() + crash::kImagePath, true));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    applyApplicationIdentity();
    const QStringList arguments = app.arguments();
    bool numeric = false;
    const qint64 first = arguments.value(2).toLongLong(&numeric);
    if (arguments.size() != 3 || !numeric || first < 1) {
        std::fprintf(stderr, "usage: kavrel-crash-writer ORIGIN FIRST_GENERATION\n");
        return 2;
    }

    try {
        PreferencesStore preferences(PreferencesStore::defaultFilePath());
        GatewayClient::Config config;
        config.origin = arguments.at(1);
        SessionStore store(preferences, config);
        GatewayClient &client = store.gatewayClient();
        client.init();
        client._setSessionUser(QJsonObject{{QStringLiteral("id"), crash::kUserId}});
        ImageCacheService &cache = store.imageCache();
        announce("ready");
        for (qint64 generation = first;; ++generation) {
            for (const QString &phase : crash::kPhases) {
                announce("begin", phase, generation);
                write(phase, generation, client, preferences, cache);
                announce("end", phase, generation);
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kavrel-crash-writer: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "kavrel-crash-writer: failed\n");
    }
    return 1;
}
