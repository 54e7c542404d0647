#pragma once

#include "gateway_client.h"
#include "observable.h"
#include "preferences_store.h"

#include <QJsonObject>
#include <QObject>

#include <memory>
#include <optional>

namespace kavrel {

/// The zero quota summary: both entries with remaining, total and used 0.
[[nodiscard]] QJsonObject zeroQuotaSummary();
/// The default history retention summary: 50 text-to-image and 20 edit results.
[[nodiscard]] QJsonObject defaultRetentionSummary();

/// The history retention summary of a user record: its "history_retention_quota_summary", else
/// one built from the older totals-only "history_retention_summary", else the fallback when that
/// is usable, else the default.
[[nodiscard]] QJsonObject historyRetentionSummaryFromUser(const QJsonValue &user,
                                                          const std::optional<QJsonObject> &fallback = std::nullopt);

/// Whether the user may open the administration console: administrators, and users holding at
/// least one console permission or console menu.
[[nodiscard]] bool _hasSystemManagement(const QJsonObject &user);

/// The process-wide state that screens share. Built once by the program's entry (tests build
/// their own) and passed down by reference; it owns the one gateway client.
class SessionStore final : public QObject
{
    Q_OBJECT

public:
    /// `preferences` is the loaded preferences store; it must outlive the session store.
    explicit SessionStore(PreferencesStore &preferences, GatewayClient::Config clientConfig = {},
                          QObject *parent = nullptr);
    ~SessionStore() override;
    Q_DISABLE_COPY_MOVE(SessionStore)

    [[nodiscard]] PreferencesStore &sharedPrefs() const { return m_preferences; }
    /// The one gateway client, created at the first read.
    [[nodiscard]] GatewayClient &gatewayClient();

    /// The signed-in user's record, or none.
    Observable<std::optional<QJsonObject>> authStateProvider;
    /// The quota summary ("energy").
    Observable<QJsonObject> energyProvider{zeroQuotaSummary()};
    Observable<QJsonObject> historyRetentionProvider{defaultRetentionSummary()};
    /// The request-recovery worker's status text, or none.
    Observable<std::optional<QString>> imageRecoveryStatusProvider;

    /// Publishes a signed-in user: the record, its quota summary (which must be an object, else
    /// this throws LocalError and publishes nothing) and its retention summary.
    void publishSignedInUser(const QJsonObject &user);

private:
    PreferencesStore &m_preferences;
    GatewayClient::Config m_clientConfig;
    std::unique_ptr<GatewayClient> m_gatewayClient;
};

} // namespace kavrel
