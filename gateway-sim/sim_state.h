#pragma once

#include "password_hash.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace kavrel::sim {

/// One allowance: images allowed, images used, or no limit at all.
struct Allowance
{
    int total = 0;
    int used = 0;
    bool unlimited = false;
};

/// The two kinds of image work that are metered separately.
struct AllowancePair
{
    Allowance generate;
    Allowance edit;
};

/// The summary the client reads: "generate" and "edit", each with "remaining", "total", "used"
/// and "is_unlimited".
[[nodiscard]] QJsonObject allowanceSummary(const AllowancePair &pair);

/// A user account as the gateway keeps it.
struct SimUser
{
    QString id;
    QString username;
    QString displayName;
    QString email; ///< empty when none is bound
    bool emailVerified = false;
    bool admin = false;
    QString groupName;
    QStringList permissions;
    QStringList menus;
    int points = 0;
    int level = 0;
    QString avatarUrl;
    bool canEditUsername = true;
    QString imageMode; ///< "general" or "vip"
    AllowancePair quota;
    AllowancePair retention;
    PasswordHash password;
    QDateTime createdAt;
};

/// Which registrations the gateway accepts.
struct RegistrationPolicy
{
    bool publicRegistration = true;
    bool emailRequired = true;
    bool inviteRequired = true;
};

/// Everything the local gateway knows: users, sessions, mail codes, invitation codes and the
/// registration policy. Lookups are const; every change goes through a non-const member and marks
/// the state changed, so that the server can save it once per request (takeChanged()).
///
/// Session tokens are kept only as their SHA-256 digests. Mail codes live in memory only: they
/// expire within minutes, and a restart simply asks for a new one.
class SimState final
{
public:
    /// How long a session lasts from sign-in, and a mail code from its sending.
    static constexpr std::chrono::seconds kSessionLifetime = std::chrono::hours(24 * 30);
    static constexpr std::chrono::seconds kMailCodeLifetime = std::chrono::minutes(10);

    /// Fills an empty state with the seeded data: two accounts, a few invitation codes, and the
    /// strictest registration policy (public registration with e-mail and invitation required).
    void seed();

    // --- clock ----------------------------------------------------------------------------------
    [[nodiscard]] QDateTime now() const;
    /// Moves the gateway's clock forward (tests of expiry).
    void advanceClock(std::chrono::seconds by) { m_clockOffset += by; }

    // --- policy ---------------------------------------------------------------------------------
    [[nodiscard]] const RegistrationPolicy &policy() const { return m_policy; }
    void setPolicy(const RegistrationPolicy &policy);

    // --- users ----------------------------------------------------------------------------------
    [[nodiscard]] const SimUser *user(const QString &id) const;
    /// The user to change; marks the state changed. Null when the id is unknown.
    [[nodiscard]] SimUser *userForUpdate(const QString &id);
    [[nodiscard]] const SimUser *userByUsername(const QString &username) const;
    /// The user whose bound e-mail is `email`, ignoring case.
    [[nodiscard]] const SimUser *userByEmail(const QString &email) const;
    /// The users a sign-in identifier may name, best first: the one with that username, the one with
    /// that bound e-mail (ignoring case), then those with that display name (which need not be unique).
    [[nodiscard]] QList<const SimUser *> usersForSignIn(const QString &identifier) const;
    /// Adds the user under a new id and returns it.
    const SimUser &addUser(SimUser user);
    /// The user record as the client reads it.
    [[nodiscard]] QJsonObject userRecord(const SimUser &user) const;

    // --- sessions -------------------------------------------------------------------------------
    /// Starts a session for the user and returns its token (random, from the system's source).
    QString startSession(const QString &userId);
    void endSession(const QString &token);
    void endSessionsOf(const QString &userId);
    /// The user of a live session; null for an unknown, ended or expired token.
    [[nodiscard]] const SimUser *userForSession(const QString &token) const;

    // --- mail codes -----------------------------------------------------------------------------
    /// Issues a new 6-digit code for the address and purpose, replacing any earlier one.
    QString issueMailCode(const QString &email, const QString &purpose);
    /// True when `code` is the live code for the address and purpose. A wrong code counts against
    /// the code, which is dropped after five wrong tries; `consume` drops a right one.
    bool checkMailCode(const QString &email, const QString &purpose, const QString &code, bool consume);
    /// The last code issued for the address, whatever its purpose (tests read mail this way).
    [[nodiscard]] std::optional<QString> lastMailCode(const QString &email) const;

    // --- invitation codes -----------------------------------------------------------------------
    [[nodiscard]] bool invitationAvailable(const QString &code) const;
    void useInvitation(const QString &code, const QString &userId);
    /// Adds a new code; `usedBy` names the user who used it already (empty: still unused).
    void addInvitation(const QString &code, const QString &usedBy = {});
    /// The codes not used yet, in the order they were made.
    [[nodiscard]] QStringList unusedInvitations() const;

    // --- persistence ----------------------------------------------------------------------------
    /// True once since the last call when anything that is saved has changed.
    bool takeChanged();
    [[nodiscard]] QJsonObject toJson() const;
    /// Replaces the whole state by a saved one. Returns false (and changes nothing) when the
    /// document is not a saved state.
    bool loadJson(const QJsonObject &document);

private:
    struct Session
    {
        QString userId;
        QDateTime expiresAt;
    };
    struct MailCode
    {
        QString code;
        QDateTime expiresAt;
        int wrongTries = 0;
    };
    struct Invitation
    {
        QString code;
        QString usedBy; ///< empty while unused
    };

    using SessionMap = QHash<QByteArray, Session>;

    void pruneSessions();

    std::chrono::seconds m_clockOffset{0};
    RegistrationPolicy m_policy;
    QList<SimUser> m_users;
    int m_nextUserNumber = 1;
    SessionMap m_sessions;                  ///< by SHA-256 of the token
    QHash<QString, MailCode> m_mailCodes;   ///< by purpose and lower-cased address
    QHash<QString, QString> m_lastMailCode; ///< by lower-cased address
    QList<Invitation> m_invitations;
    bool m_changed = false;
};

} // namespace kavrel::sim
