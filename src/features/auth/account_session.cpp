/*
 * Carries sign-in and registration from the request to the published user, and reads the policy
 * that the registration screens follow. Both account flows prepare the client, await their own
 * request and hand the answer to adoptSignedInAnswer, where the session store changes. Their
 * request failures pass to the caller, whereas loadRegistrationPolicy logs a std::exception and
 * returns a default policy.
 */
#include "account_session.h"

#include "gateway_client.h"
#include "gateway_exception.h"
#include "providers.h"

#include <QLoggingCategory>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

Q_LOGGING_CATEGORY(lcAccount, "kavrel.account")

bool flag(const QJsonObject &record, QLatin1String key)
{
    // A missing key reads as undefined, which is no boolean and so counts as true; null, 0 and the
    // text "false" count as true as well.
    const QJsonValue value = record.value(key);
    return !(value.isBool() && !value.toBool());
}

} // namespace

RegistrationPolicy RegistrationPolicy::fromBootstrap(const QJsonObject &record)
{
    // The values are matched to the fields by position, so this order must follow the declaration
    // in the struct.
    return {flag(record, "allow_public_registration"_L1), flag(record, "registration_email_required"_L1),
            flag(record, "registration_invite_required"_L1)};
}

QCoro::Task<RegistrationPolicy> loadRegistrationPolicy(GatewayClient &client)
{
    try {
        client.init();
        const QJsonObject record = co_await client.bootstrap();
        co_return RegistrationPolicy::fromBootstrap(record);
    } catch (const std::exception &e) {
        // The screens keep the most demanding policy; the gateway decides again when they submit.
        qCInfo(lcAccount) << "registration policy unavailable:" << e.what();
    }
    co_return RegistrationPolicy{};
}

QJsonObject adoptSignedInAnswer(SessionStore &store, const QJsonObject &answer)
{
    const QJsonValue user = answer.value("user"_L1);
    // Checked before the store or the preferences are touched, so a malformed answer leaves both
    // as they were.
    if (!user.isObject())
        throw LocalError(QString());
    const QString origin = store.gatewayClient().baseUrl();
    // Publishing checks the quota summary before it changes anything.
    store.publishSignedInUser(user.toObject());
    // By now the user is published, so a failed write is only logged and the sign-in stands.
    if (!store.sharedPrefs().setValue(u"server_url"_s, origin))
        qCWarning(lcAccount) << "could not remember the gateway origin in the preferences";
    return user.toObject();
}

// The texts are taken by value because the coroutine keeps its own copies across the wait; the
// store is a reference and must outlive the task.
QCoro::Task<QJsonObject> signInAndPublish(SessionStore &store, QString identifier, QString password)
{
    GatewayClient &client = store.gatewayClient();
    client.init();
    const QJsonObject answer = co_await client.login(identifier, password);
    co_return adoptSignedInAnswer(store, answer);
}

QCoro::Task<QJsonObject> registerAndPublish(SessionStore &store, RegistrationRequest request)
{
    GatewayClient &client = store.gatewayClient();
    client.init();
    // These arguments are all texts, so a swapped pair would still compile; the invitation code
    // comes before the password.
    const QJsonObject answer =
        co_await client.registerAccount(request.account, request.displayName, request.invitationCode,
                                        request.password, request.email, request.emailCode);
    co_return adoptSignedInAnswer(store, answer);
}

} // namespace kavrel
