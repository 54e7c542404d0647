// The signed-in user's own account: avatar, names, password and e-mail. Every answer is the
// updated user record.

#include "account_rules.h"
#include "body_fields.h"
#include "media_store.h"
#include "multipart.h"
#include "route_families.h"
#include "route_table.h"
#include "sim_logging.h"
#include "sim_state.h"

#include <QBuffer>
#include <QImage>
#include <QStringList>

namespace kavrel::sim {

namespace {

// Lets signed-in users change their own account. Each handler finds the session user, reads and
// checks the input, and touches the stored record through userForUpdate() only after the last
// check has passed, so a refused request leaves the record as it was. The answer is then built by
// updatedUser() from the state, which makes it show the change just made. The user id comes from
// the session, not from the body, so a request cannot name another account.
constexpr qsizetype kMaxAvatarBytes = 5 * 1024 * 1024;

// The mail providers whose addresses may be bound, as the gateway is configured.
const QStringList kBindableDomains{QStringLiteral("qq.com"), QStringLiteral("163.com"), QStringLiteral("126.com")};

// Dereferences the lookup without a check, so the id must belong to an existing user; the handlers
// pass the session user's id.
SimResponse updatedUser(const SimState &state, const QString &userId)
{
    return jsonResponse(state.userRecord(*state.user(userId)));
}

SimResponse avatar(SimState &state, MediaStore &media, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    const auto parts = parseFormData(request.header("Content-Type"), request.body);
    if (!parts)
        return errorResponse(400, QStringLiteral("请以表单上传头像文件。"));
    const FormPart *file = nullptr;
    // If several files are called "avatar", the last one is used.
    for (const FormPart &part : *parts) {
        if (part.isFile && part.name == QLatin1String("avatar"))
            file = &part;
    }
    if (!file)
        return errorResponse(400, QStringLiteral("请选择头像文件。"));
    // Checked before decoding, so an oversized file costs no image work. Exactly 5 MB, or 5242880
    // bytes, still passes.
    if (file->data.size() > kMaxAvatarBytes)
        return errorResponse(413, QStringLiteral("头像文件不能超过 5 MB。"));
    // The format is recognised from the data, whatever type the form part declares.
    const QImage picture = QImage::fromData(file->data);
    if (picture.isNull())
        return errorResponse(400, QStringLiteral("头像文件不是可识别的图片。"));

    // Stored as PNG whatever was sent, as the gateway re-encodes uploads.
    QByteArray png;
    // The buffer writes into png, so it must be open for writing before save() and png is complete
    // once save() returns.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QString path = media.addAvatar(user->id, png);
    state.userForUpdate(user->id)->avatarUrl = path;
    qCInfo(lcSim) << "avatar changed:" << user->username;
    return updatedUser(state, user->id);
}

SimResponse profile(SimState &state, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    BodyFields body(request.body);
    // Both fields are required, even when the client changes just one of them.
    const QString username = body.text(QStringLiteral("username"), requiredText(4, 24, kUsernamePattern));
    const QString displayName = body.text(QStringLiteral("display_name"), requiredText(2, 32));
    if (!body.ok())
        return body.errorResponse();

    // The permission, duplicate and reserved-name checks apply to a real change alone. An account
    // that may not edit its username can therefore still change its display name by sending the
    // old username along. The comparison is case sensitive, so "Anna" to "anna" counts as a
    // change.
    if (username != user->username) {
        if (!user->canEditUsername)
            return errorResponse(403, QStringLiteral("当前账号不允许修改账号名。"));
        if (state.userByUsername(username))
            return errorResponse(409, kUsernameTaken);
        if (isReservedUsername(username))
            return errorResponse(400, kReservedUsername);
    }
    SimUser *changed = state.userForUpdate(user->id);
    changed->username = username;
    changed->displayName = displayName.trimmed();
    qCInfo(lcSim) << "profile changed:" << changed->username;
    return updatedUser(state, changed->id);
}

SimResponse password(SimState &state, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    BodyFields body(request.body);
    // The minimum length of 0 lets empty values past the field check, so an empty current password
    // is judged by matches() and an empty new one by isStrongPassword().
    const QString current = body.text(QStringLiteral("current_password"), requiredText(0, kMaxPasswordLength));
    const QString next = body.text(QStringLiteral("new_password"), requiredText(0, kMaxPasswordLength));
    if (!body.ok())
        return body.errorResponse();
    // Comes before the strength check, so the new password is not judged until the current one is
    // proven.
    if (!user->password.matches(current))
        return errorResponse(400, QStringLiteral("当前密码不正确。"));
    if (!isStrongPassword(next))
        return errorResponse(400, kWeakPassword);
    state.userForUpdate(user->id)->password = PasswordHash::make(next);
    qCInfo(lcSim) << "password changed:" << user->username;
    return updatedUser(state, user->id);
}

SimResponse email(SimState &state, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    BodyFields body(request.body);
    const QString address = body.text(QStringLiteral("email"), requiredText(0, kMaxEmailLength)).trimmed();
    const QString code = body.text(QStringLiteral("code"), requiredText(0, 16)).trimmed();
    if (!body.ok())
        return body.errorResponse();
    if (!looksLikeEmail(address))
        return errorResponse(400, kBadEmail);
    if (!kBindableDomains.contains(address.section(QLatin1Char('@'), 1).toLower()))
        return errorResponse(400, QStringLiteral("仅支持绑定 %1 邮箱。").arg(kBindableDomains.join(QStringLiteral("、"))));
    // The user's own address is no conflict, so it can be bound again with a new code.
    const SimUser *owner = state.userByEmail(address);
    if (owner && owner->id != user->id)
        return errorResponse(409, kEmailTaken);
    // Kept as the last check because it consumes the code: an address refused above does not use
    // it up.
    if (!state.checkMailCode(address, kPurposeBind, code, /*consume=*/true))
        return errorResponse(400, kBadMailCode);
    SimUser *changed = state.userForUpdate(user->id);
    // Address and verified flag change together, since the code was checked for this very address.
    changed->email = address;
    changed->emailVerified = true;
    qCInfo(lcSim) << "e-mail bound:" << changed->username;
    return updatedUser(state, changed->id);
}

} // namespace

void addMeRoutes(RouteTable &routes, SimState &state, MediaStore &media)
{
    // Captured by the handlers as pointers, so both objects must live as long as the routes are
    // served.
    SimState *s = &state;
    MediaStore *m = &media;
    routes.add("POST", QStringLiteral("/api/me/avatar"), [s, m](const SimRequest &r) { return avatar(*s, *m, r); });
    routes.add("POST", QStringLiteral("/api/me/profile"), [s](const SimRequest &r) { return profile(*s, r); });
    routes.add("POST", QStringLiteral("/api/me/password"), [s](const SimRequest &r) { return password(*s, r); });
    routes.add("POST", QStringLiteral("/api/me/email"), [s](const SimRequest &r) { return email(*s, r); });
}

} // namespace kavrel::sim
