/*
 * Keeps the local gateway's accounts, sessions, codes and registration policy in memory and
 * converts the lasting part to and from JSON. Lookups hand out pointers into m_users, so a caller
 * must not hold one across a call that adds or reloads users. Members that alter saved data set
 * m_changed, which takeChanged reads and clears, so a caller can tell when toJson is worth writing
 * again. Expiry is judged against now(), whose offset can be moved forward. Call seed only on an
 * empty object; loadJson replaces what is there.
 */
#include "sim_state.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRandomGenerator>

#include <algorithm>
#include <utility>

namespace kavrel::sim {

namespace {

// Written by toJson and required by loadJson, so raising it makes every earlier saved state
// unloadable unless loadJson learns to read the old form.
constexpr int kFormatVersion = 1;
constexpr int kMaxWrongCodeTries = 5;

// Sessions are looked up by this raw 32-byte digest, so the token itself need not be stored.
// toJson writes the digest as hex and loadJson turns it back into the same bytes.
QByteArray tokenKey(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

QString mailCodeKey(const QString &email, const QString &purpose)
{
    return purpose + u'\n' + email.trimmed().toLower();
}

QJsonObject allowanceJson(const Allowance &allowance)
{
    // Clamped so that overuse never shows as a negative number: 30 total and 3 used give 27, while
    // 10 total and 12 used give 0. An unlimited allowance with total 0 also shows 0 here, so
    // readers must look at is_unlimited first.
    return {{QStringLiteral("remaining"), std::max(0, allowance.total - allowance.used)},
            {QStringLiteral("total"), allowance.total},
            {QStringLiteral("used"), allowance.used},
            {QStringLiteral("is_unlimited"), allowance.unlimited}};
}

// Reads back what allowanceJson wrote, except "remaining", which is worked out again from the
// other two numbers. Missing fields become 0 and false. The braces fill Allowance by position, so
// their order must follow its members.
Allowance allowanceFromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    return {object.value(QStringLiteral("total")).toInt(), object.value(QStringLiteral("used")).toInt(),
            object.value(QStringLiteral("is_unlimited")).toBool()};
}

AllowancePair pairFromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    return {allowanceFromJson(object.value(QStringLiteral("generate"))),
            allowanceFromJson(object.value(QStringLiteral("edit")))};
}

QString levelColor(int level)
{
    static const QStringList colors{QStringLiteral("#8A94A6"), QStringLiteral("#4F9D69"),
                                    QStringLiteral("#3D7BD9"), QStringLiteral("#8E5BD9"),
                                    QStringLiteral("#D98E2B")};
    // Levels outside the list take the nearest end: -1 gets the first colour and 7 gets the fifth,
    // so the index stays in range.
    return colors.at(std::clamp(level, 0, int(colors.size()) - 1));
}

// The console sections and permissions of the administrator; ordinary users get none.
const QStringList &adminPermissions()
{
    static const QStringList list{QStringLiteral("settings.view"),     QStringLiteral("settings.manage"),
                                  QStringLiteral("user.view"),         QStringLiteral("user.manage"),
                                  QStringLiteral("invite.view"),       QStringLiteral("invite.manage"),
                                  QStringLiteral("announcement.view"), QStringLiteral("announcement.manage"),
                                  QStringLiteral("feedback.view"),     QStringLiteral("feedback.manage"),
                                  QStringLiteral("feedback.reply"),    QStringLiteral("feedback.ai"),
                                  QStringLiteral("group.view"),        QStringLiteral("group.manage"),
                                  QStringLiteral("role.view"),         QStringLiteral("role.manage"),
                                  QStringLiteral("permission.view"),   QStringLiteral("api_key.view"),
                                  QStringLiteral("api_key.manage"),    QStringLiteral("audit.view")};
    return list;
}

const QStringList &adminMenus()
{
    static const QStringList list{
        QStringLiteral("settings"),      QStringLiteral("users"),    QStringLiteral("invites"),
        QStringLiteral("announcements"), QStringLiteral("feedback"), QStringLiteral("backups"),
        QStringLiteral("groups"),        QStringLiteral("roles"),    QStringLiteral("permissions"),
        QStringLiteral("apiKeys"),       QStringLiteral("audit")};
    return list;
}

// The saved form of a user, which includes the password hash and must not be sent to a client;
// userRecord builds the client's form. Each key here has to match the one userFromJson reads, or
// the field falls back to its default after a reload.
QJsonObject userToJson(const SimUser &u)
{
    return {{QStringLiteral("id"), u.id},
            {QStringLiteral("username"), u.username},
            {QStringLiteral("display_name"), u.displayName},
            {QStringLiteral("email"), u.email},
            {QStringLiteral("email_verified"), u.emailVerified},
            {QStringLiteral("admin"), u.admin},
            {QStringLiteral("group"), u.groupName},
            {QStringLiteral("permissions"), QJsonArray::fromStringList(u.permissions)},
            {QStringLiteral("menus"), QJsonArray::fromStringList(u.menus)},
            {QStringLiteral("points"), u.points},
            {QStringLiteral("level"), u.level},
            {QStringLiteral("avatar_url"), u.avatarUrl},
            {QStringLiteral("can_edit_username"), u.canEditUsername},
            {QStringLiteral("image_mode"), u.imageMode},
            {QStringLiteral("quota"), allowanceSummary(u.quota)},
            {QStringLiteral("retention"), allowanceSummary(u.retention)},
            {QStringLiteral("password"), u.password.toJson()},
            {QStringLiteral("created_at"), u.createdAt.toString(Qt::ISODate)}};
}

// Anything that is not an array gives an empty list, and an entry that is not a string becomes an
// empty string.
QStringList stringList(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &entry : value.toArray())
        out.append(entry.toString());
    return out;
}

SimUser userFromJson(const QJsonObject &o)
{
    SimUser u;
    u.id = o.value(QStringLiteral("id")).toString();
    u.username = o.value(QStringLiteral("username")).toString();
    u.displayName = o.value(QStringLiteral("display_name")).toString();
    u.email = o.value(QStringLiteral("email")).toString();
    u.emailVerified = o.value(QStringLiteral("email_verified")).toBool();
    u.admin = o.value(QStringLiteral("admin")).toBool();
    u.groupName = o.value(QStringLiteral("group")).toString();
    u.permissions = stringList(o.value(QStringLiteral("permissions")));
    u.menus = stringList(o.value(QStringLiteral("menus")));
    u.points = o.value(QStringLiteral("points")).toInt();
    u.level = o.value(QStringLiteral("level")).toInt();
    u.avatarUrl = o.value(QStringLiteral("avatar_url")).toString();
    // These two fields default to true and "general" when absent, while the other flags and
    // numbers read as false and 0.
    u.canEditUsername = o.value(QStringLiteral("can_edit_username")).toBool(true);
    u.imageMode = o.value(QStringLiteral("image_mode")).toString(QStringLiteral("general"));
    u.quota = pairFromJson(o.value(QStringLiteral("quota")));
    u.retention = pairFromJson(o.value(QStringLiteral("retention")));
    u.password = PasswordHash::fromJson(o.value(QStringLiteral("password")).toObject());
    u.createdAt = QDateTime::fromString(o.value(QStringLiteral("created_at")).toString(), Qt::ISODate);
    return u;
}

} // namespace

QJsonObject allowanceSummary(const AllowancePair &pair)
{
    return {{QStringLiteral("generate"), allowanceJson(pair.generate)},
            {QStringLiteral("edit"), allowanceJson(pair.edit)}};
}

void SimState::seed()
{
    // Set here because the invitations below are appended directly, without addInvitation, which
    // would set it.
    m_changed = true;
    // Read once so that both accounts carry the same creation time.
    const QDateTime created = now();

    SimUser admin;
    admin.username = QStringLiteral("admin");
    admin.displayName = QStringLiteral("管理员");
    admin.email = QStringLiteral("admin@qq.com");
    admin.emailVerified = true;
    admin.admin = true;
    admin.groupName = QStringLiteral("管理组");
    admin.permissions = adminPermissions();
    admin.menus = adminMenus();
    admin.points = 880;
    admin.level = 4;
    admin.canEditUsername = false;
    admin.imageMode = QStringLiteral("vip");
    // Each triple is total, used, unlimited, first for generate and then for edit. The
    // administrator's image quota has no limit, whereas the retention allowance below is limited
    // to 500 and 200.
    admin.quota = {{0, 0, true}, {0, 0, true}};
    admin.retention = {{500, 0, false}, {200, 0, false}};
    admin.password = PasswordHash::make(QStringLiteral("Kavrel-admin-1"));
    admin.createdAt = created;
    // Ids come from the running counter, so on a fresh state this account becomes user-1 and the
    // next one user-2.
    addUser(admin);

    SimUser demo;
    demo.username = QStringLiteral("demo");
    demo.displayName = QStringLiteral("演示用户");
    demo.email = QStringLiteral("demo@qq.com");
    demo.emailVerified = true;
    demo.groupName = QStringLiteral("默认分组");
    demo.points = 120;
    demo.level = 2;
    demo.imageMode = QStringLiteral("general");
    // Part of each allowance is already used, so the summary shows 27 and 9 images remaining here,
    // and 47 and 19 for retention.
    demo.quota = {{30, 3, false}, {10, 1, false}};
    demo.retention = {{50, 3, false}, {20, 1, false}};
    demo.password = PasswordHash::make(QStringLiteral("Kavrel-demo-1"));
    demo.createdAt = created;
    addUser(demo);

    // The number is padded to two digits, giving KAVREL-INVITE-01 to KAVREL-INVITE-05, each with
    // an empty user and therefore unused.
    for (int i = 1; i <= 5; ++i)
        m_invitations.append({QStringLiteral("KAVREL-INVITE-%1").arg(i, 2, 10, QLatin1Char('0')), {}});
}

QDateTime SimState::now() const
{
    // Sessions and mail codes take both their deadlines and their expiry checks from this clock,
    // so advancing it ages them without waiting. Reading the system time directly in one of those
    // places would break that.
    return QDateTime::currentDateTimeUtc().addSecs(m_clockOffset.count());
}

void SimState::setPolicy(const RegistrationPolicy &policy)
{
    m_policy = policy;
    m_changed = true;
}

const SimUser *SimState::user(const QString &id) const
{
    for (const SimUser &u : m_users) {
        if (u.id == id)
            return &u;
    }
    return nullptr;
}

// The flag is set as soon as the user is found, before the caller changes anything. Use user() for
// plain reading, or the state will be reported as changed for nothing. Edits made through a
// pointer kept past the next takeChanged() are not flagged again.
SimUser *SimState::userForUpdate(const QString &id)
{
    for (SimUser &u : m_users) {
        if (u.id == id) {
            m_changed = true;
            return &u;
        }
    }
    return nullptr;
}

const SimUser *SimState::userByUsername(const QString &username) const
{
    for (const SimUser &u : m_users) {
        // Usernames are compared exactly, including case, unlike e-mail addresses.
        if (u.username == username)
            return &u;
    }
    return nullptr;
}

const SimUser *SimState::userByEmail(const QString &email) const
{
    const QString wanted = email.trimmed();
    // A blank address names nobody. Without this check and the one in the loop, an empty input
    // could match an account that has no e-mail bound.
    if (wanted.isEmpty())
        return nullptr;
    for (const SimUser &u : m_users) {
        if (!u.email.isEmpty() && u.email.compare(wanted, Qt::CaseInsensitive) == 0)
            return &u;
    }
    return nullptr;
}

QList<const SimUser *> SimState::usersForSignIn(const QString &identifier) const
{
    QList<const SimUser *> found;
    // Skips failed lookups and users already found, so an account whose username and display name
    // are both the identifier appears once, at its earliest and best place.
    const auto add = [&found](const SimUser *u) {
        if (u && !found.contains(u))
            found.append(u);
    };
    add(userByUsername(identifier));
    add(userByEmail(identifier));
    for (const SimUser &u : m_users) {
        if (u.displayName == identifier)
            add(&u);
    }
    return found;
}

// Any id the caller filled in is overwritten. The returned reference points into m_users, so copy
// the id if it is needed after another user is added.
const SimUser &SimState::addUser(SimUser user)
{
    // The counter moves on with each user and is saved as next_user_number, so numbering continues
    // after a reload instead of starting again at user-1.
    user.id = QStringLiteral("user-%1").arg(m_nextUserNumber++);
    m_users.append(std::move(user));
    m_changed = true;
    return m_users.constLast();
}

// Differs from the saved form in shape as well as content: menus become objects with a "key", the
// group becomes an object, the role is derived from the admin flag, and the password hash is left
// out.
QJsonObject SimState::userRecord(const SimUser &u) const
{
    QJsonArray menus;
    for (const QString &key : u.menus)
        menus.append(QJsonObject{{QStringLiteral("key"), key}});
    const QJsonObject role = u.admin ? QJsonObject{{QStringLiteral("id"), QStringLiteral("role_admin")},
                                                   {QStringLiteral("name"), QStringLiteral("管理员")}}
                                     : QJsonObject{{QStringLiteral("id"), QStringLiteral("role_user")},
                                                   {QStringLiteral("name"), QStringLiteral("普通用户")}};
    return {{QStringLiteral("id"), u.id},
            {QStringLiteral("username"), u.username},
            {QStringLiteral("display_name"), u.displayName},
            {QStringLiteral("can_edit_username"), u.canEditUsername},
            {QStringLiteral("avatar_url"), u.avatarUrl},
            {QStringLiteral("email"), u.email},
            {QStringLiteral("email_verified"), u.emailVerified},
            {QStringLiteral("role"), role},
            {QStringLiteral("group"), QJsonObject{{QStringLiteral("name"), u.groupName}}},
            {QStringLiteral("permissions"), QJsonArray::fromStringList(u.permissions)},
            {QStringLiteral("menus"), menus},
            {QStringLiteral("points"), u.points},
            {QStringLiteral("level_info"),
             QJsonObject{{QStringLiteral("label"), QStringLiteral("LV%1").arg(u.level)},
                         {QStringLiteral("level"), u.level},
                         {QStringLiteral("badge_color"), levelColor(u.level)}}},
            {QStringLiteral("quota_summary"), allowanceSummary(u.quota)},
            {QStringLiteral("history_retention_quota_summary"), allowanceSummary(u.retention)},
            {QStringLiteral("image_mode"), u.imageMode},
            {QStringLiteral("effective_image_mode"), u.imageMode},
            {QStringLiteral("created_at"), u.createdAt.toString(Qt::ISODate)}};
}

QString SimState::startSession(const QString &userId)
{
    // Expired sessions are swept out here, when a new one starts, because userForSession is const
    // and can only ignore them.
    pruneSessions();
    // The 32 random bytes become 43 URL-safe characters once the padding is dropped. This return
    // value is the only copy of the token, since the map receives just its digest; the user id is
    // stored without checking that it exists.
    const QString token = QString::fromLatin1(
        secureRandomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    m_sessions.insert(tokenKey(token), {userId, now().addSecs(kSessionLifetime.count())});
    m_changed = true;
    return token;
}

void SimState::endSession(const QString &token)
{
    // An unknown token removes nothing and leaves the flag alone, so ending a session twice causes
    // no extra save.
    if (m_sessions.remove(tokenKey(token)) > 0)
        m_changed = true;
}

// Ends every session of one user in a single pass. The entries are searched by user id because the
// map is keyed by token digest and has no index by user.
void SimState::endSessionsOf(const QString &userId)
{
    if (m_sessions.removeIf([&userId](SessionMap::iterator entry) { return entry->userId == userId; }) > 0)
        m_changed = true;
}

const SimUser *SimState::userForSession(const QString &token) const
{
    if (token.isEmpty())
        return nullptr;
    const auto it = m_sessions.constFind(tokenKey(token));
    // A session is already dead at the exact moment of its deadline; pruneSessions uses the same
    // comparison, so the two agree on which sessions are live.
    if (it == m_sessions.cend() || it->expiresAt <= now())
        return nullptr;
    // The user is looked up afresh, so the caller sees current account data, and a session whose
    // user id is unknown gives null.
    return user(it->userId);
}

void SimState::pruneSessions()
{
    const QDateTime current = now();
    if (m_sessions.removeIf([&current](SessionMap::iterator entry) { return entry->expiresAt <= current; }) >
        0)
        m_changed = true;
}

QString SimState::issueMailCode(const QString &email, const QString &purpose)
{
    // Draws from 0 to 999999 and pads with zeros, so 42 becomes "000042". The code must stay a
    // string, because as a number it would lose those leading zeros.
    const QString code =
        QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1'000'000), 6, 10, QLatin1Char('0'));
    // Inserting over an existing key replaces the old code and also resets its deadline and wrong
    // tries. m_changed is not set, since toJson does not write mail codes.
    m_mailCodes.insert(mailCodeKey(email, purpose), {code, now().addSecs(kMailCodeLifetime.count()), 0});
    m_lastMailCode.insert(email.trimmed().toLower(), code);
    return code;
}

bool SimState::checkMailCode(const QString &email, const QString &purpose, const QString &code, bool consume)
{
    const QString key = mailCodeKey(email, purpose);
    const auto it = m_mailCodes.find(key);
    if (it == m_mailCodes.end())
        return false;
    // Expiry is tested before the code is compared, so a late attempt fails even with the right
    // digits, and the dead entry is removed on the way.
    if (it->expiresAt <= now()) {
        m_mailCodes.erase(it);
        return false;
    }
    if (it->code != code.trimmed()) {
        // The first four wrong tries keep the code and the fifth erases it, after which even the
        // right code fails until a new one is issued.
        if (++it->wrongTries >= kMaxWrongCodeTries)
            m_mailCodes.erase(it);
        return false;
    }
    // Without consume the code stays usable with its count of wrong tries unchanged, so a caller
    // can check it first and spend it in a later step.
    if (consume)
        m_mailCodes.erase(it);
    return true;
}

// Remembers the text of the last code even after it has been consumed, has expired or was dropped
// for wrong tries, so a value here does not mean that checkMailCode would accept it.
std::optional<QString> SimState::lastMailCode(const QString &email) const
{
    const auto it = m_lastMailCode.constFind(email.trimmed().toLower());
    if (it == m_lastMailCode.cend())
        return std::nullopt;
    return *it;
}

bool SimState::invitationAvailable(const QString &code) const
{
    return std::any_of(m_invitations.cbegin(), m_invitations.cend(),
                       [&code](const Invitation &i) { return i.code == code && i.usedBy.isEmpty(); });
}

// Marks the first unused entry with this code and does nothing, without reporting it, when there
// is none, so call invitationAvailable first. The user id must not be empty, because an empty
// usedBy is what marks a code as unused.
void SimState::useInvitation(const QString &code, const QString &userId)
{
    for (Invitation &invitation : m_invitations) {
        if (invitation.code == code && invitation.usedBy.isEmpty()) {
            invitation.usedBy = userId;
            m_changed = true;
            return;
        }
    }
}

// Duplicates are not rejected: a code added twice can be used twice, one entry at a time.
void SimState::addInvitation(const QString &code, const QString &usedBy)
{
    m_invitations.append({code, usedBy});
    m_changed = true;
}

QStringList SimState::unusedInvitations() const
{
    QStringList out;
    for (const Invitation &invitation : m_invitations) {
        if (invitation.usedBy.isEmpty())
            out.append(invitation.code);
    }
    return out;
}

bool SimState::takeChanged()
{
    // Reading clears the flag, so a caller that gets true has to save then; the next call returns
    // false until something changes again.
    return std::exchange(m_changed, false);
}

// Leaves out mail codes and the clock offset, and does not clear m_changed. Expired sessions that
// have not been pruned yet are still written.
QJsonObject SimState::toJson() const
{
    QJsonArray users;
    for (const SimUser &u : m_users)
        users.append(userToJson(u));
    QJsonArray sessions;
    // The sessions come from a hash, so their order in the saved document is arbitrary, while
    // users and invitations keep their list order.
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it) {
        sessions.append(QJsonObject{{QStringLiteral("token_sha256"), QString::fromLatin1(it.key().toHex())},
                                    {QStringLiteral("user_id"), it->userId},
                                    {QStringLiteral("expires_at"), it->expiresAt.toString(Qt::ISODate)}});
    }
    QJsonArray invitations;
    for (const Invitation &i : m_invitations)
        invitations.append(
            QJsonObject{{QStringLiteral("code"), i.code}, {QStringLiteral("used_by"), i.usedBy}});
    return {{QStringLiteral("version"), kFormatVersion},
            {QStringLiteral("policy"),
             QJsonObject{{QStringLiteral("allow_public_registration"), m_policy.publicRegistration},
                         {QStringLiteral("registration_email_required"), m_policy.emailRequired},
                         {QStringLiteral("registration_invite_required"), m_policy.inviteRequired}}},
            {QStringLiteral("next_user_number"), m_nextUserNumber},
            {QStringLiteral("users"), users},
            {QStringLiteral("sessions"), sessions},
            {QStringLiteral("invitations"), invitations}};
}

bool SimState::loadJson(const QJsonObject &document)
{
    // Both checks run before any member is touched, which is what keeps the current state intact
    // on failure. A missing version reads as 0 and is refused.
    if (document.value(QStringLiteral("version")).toInt() != kFormatVersion ||
        !document.value(QStringLiteral("users")).isArray())
        return false;

    const QJsonObject policy = document.value(QStringLiteral("policy")).toObject();
    // Missing policy fields read as true, matching the defaults of RegistrationPolicy.
    m_policy.publicRegistration = policy.value(QStringLiteral("allow_public_registration")).toBool(true);
    m_policy.emailRequired = policy.value(QStringLiteral("registration_email_required")).toBool(true);
    m_policy.inviteRequired = policy.value(QStringLiteral("registration_invite_required")).toBool(true);

    m_users.clear();
    for (const QJsonValue &entry : document.value(QStringLiteral("users")).toArray())
        m_users.append(userFromJson(entry.toObject()));
    // Guards against a missing or low counter: with three users and no saved number, the larger of
    // 1 and 4 is taken, so the next user becomes user-4.
    m_nextUserNumber =
        std::max(document.value(QStringLiteral("next_user_number")).toInt(1), int(m_users.size()) + 1);

    m_sessions.clear();
    for (const QJsonValue &entry : document.value(QStringLiteral("sessions")).toArray()) {
        const QJsonObject o = entry.toObject();
        m_sessions.insert(
            QByteArray::fromHex(o.value(QStringLiteral("token_sha256")).toString().toLatin1()),
            {o.value(QStringLiteral("user_id")).toString(),
             QDateTime::fromString(o.value(QStringLiteral("expires_at")).toString(), Qt::ISODate)});
    }

    m_invitations.clear();
    for (const QJsonValue &entry : document.value(QStringLiteral("invitations")).toArray()) {
        const QJsonObject o = entry.toObject();
        m_invitations.append(
            {o.value(QStringLiteral("code")).toString(), o.value(QStringLiteral("used_by")).toString()});
    }

    // Codes issued before the load belong to the replaced state, so they are dropped along with
    // the record of the last ones.
    m_mailCodes.clear();
    m_lastMailCode.clear();
    // The state now equals the document just read, so there is nothing to save yet.
    m_changed = false;
    return true;
}

} // namespace kavrel::sim
