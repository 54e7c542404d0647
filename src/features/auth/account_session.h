#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

namespace kavrel {

class GatewayClient;
class SessionStore;

/// The gateway's registration policy, from its bootstrap record. Each flag counts as true unless
/// the record holds exactly false, so a record that cannot be read keeps the most demanding policy.
struct RegistrationPolicy
{
    bool publicRegistration = true;
    bool emailRequired = true;
    bool invitationRequired = true;

    [[nodiscard]] static RegistrationPolicy fromBootstrap(const QJsonObject &record);
};

/// `init`, then the bootstrap record's policy; any failure gives the most demanding policy.
QCoro::Task<RegistrationPolicy> loadRegistrationPolicy(GatewayClient &client);

/// What the registration form sends, trimmed where the form trims.
struct RegistrationRequest
{
    QString account;
    QString displayName;
    QString invitationCode;
    QString password;
    QString email;
    QString emailCode;
};

/// Signs in and publishes the signed-in user (see adoptSignedInAnswer); returns the user record.
QCoro::Task<QJsonObject> signInAndPublish(SessionStore &store, QString identifier, QString password);
/// Registers and publishes the new user like sign-in does; returns the user record.
QCoro::Task<QJsonObject> registerAndPublish(SessionStore &store, RegistrationRequest request);

/// Takes a sign-in or registration answer: remembers the gateway origin under "server_url" and
/// publishes its "user" record (auth state, energy, retention summary). An answer without a
/// "user" object carrying a "quota_summary" object throws and publishes nothing.
QJsonObject adoptSignedInAnswer(SessionStore &store, const QJsonObject &answer);

} // namespace kavrel
