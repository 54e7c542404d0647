// The account endpoints: bootstrap record, sign-in and sign-out, the current user, registration,
// mail codes and password reset.

#include "account_rules.h"
#include "body_fields.h"
#include "route_families.h"
#include "route_table.h"
#include "sim_logging.h"
#include "sim_state.h"

#include <QJsonObject>

namespace kavrel::sim {

namespace {

// Mail codes are not mailed: the log is the mailbox, and the answer says so.
const QString kCodeSentMessage =
    QStringLiteral("验证码已发送。本地网关不发送邮件，验证码已打印在网关日志中。");
// Issuing and checking a reset code must both name this purpose. sendEmailCode() accepts only
// kPurposeBind, so a reset code cannot be requested there.
const QString kPurposeReset = QStringLiteral("reset");

// The shared last step of login() and registerAccount(). The new token travels in the Set-Cookie
// header, while the body carries the user record.
SimResponse signedIn(SimState &state, const SimUser &user, const SimRequest &request)
{
    // A sign-in over an existing session replaces it.
    state.endSession(request.cookie(kSessionCookie));
    const QString token = state.startSession(user.id);
    return jsonResponse(QJsonObject{{QStringLiteral("user"), state.userRecord(user)}})
        .withHeader("Set-Cookie", sessionCookieHeader(token));
}

// Needs no session, so a client can learn before registration which fields it must ask for.
// registerAccount() reads the same policy again and enforces it, whatever the client did with this
// answer.
SimResponse bootstrap(const SimState &state)
{
    const RegistrationPolicy &policy = state.policy();
    return jsonResponse(QJsonObject{
        {QStringLiteral("allow_public_registration"), policy.publicRegistration},
        {QStringLiteral("registration_email_required"), policy.emailRequired},
        {QStringLiteral("registration_invite_required"), policy.inviteRequired},
        {QStringLiteral("gateway_name"), QStringLiteral("Kavrel 本地网关")},
        {QStringLiteral("local_simulator"), true},
        {QStringLiteral("server_time"), state.now().toString(Qt::ISODate)},
    });
}

SimResponse me(const SimState &state, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    return user ? jsonResponse(state.userRecord(*user)) : notAuthenticated();
}

SimResponse login(SimState &state, const SimRequest &request)
{
    BodyFields body(request.body);
    // A minimum of 0 lets an empty text through, so an empty name or password ends in the 401
    // below, while an absent field is a 422. The length limit is that of an email address and
    // applies before trimming.
    const QString identifier = body.text(QStringLiteral("username"), requiredText(0, kMaxEmailLength));
    const QString password = body.text(QStringLiteral("password"), requiredText(0, kMaxPasswordLength));
    if (!body.ok())
        return body.errorResponse();

    // Display names need not be unique: every account the identifier names gets its chance.
    for (const SimUser *user : state.usersForSignIn(identifier.trimmed())) {
        // The first account whose password matches wins. If two accounts share both the identifier
        // and the password, the order of usersForSignIn() decides between them.
        if (user->password.matches(password)) {
            qCDebug(lcSim) << "signed in:" << user->username;
            return signedIn(state, *user, request);
        }
    }
    // An unknown identifier and a wrong password end in the same answer, so the caller cannot tell
    // which of the two was at fault.
    return errorResponse(401, QStringLiteral("Invalid username or password"));
}

SimResponse logout(SimState &state, const SimRequest &request)
{
    // Signing out without a live session is no error: the outcome is the same.
    state.endSession(request.cookie(kSessionCookie));
    // The session is ended on the gateway above, and this header makes the browser drop its cookie
    // too.
    return okResponse().withHeader("Set-Cookie", expiredSessionCookieHeader());
}

// Checks run from the cheapest refusal to the one with a side effect: field shapes (422), policy,
// name, password, invitation, then email. Nothing is stored until all have passed, and the mail
// code is used up by the last of them, so an earlier refusal never costs the user a code.
SimResponse registerAccount(SimState &state, const SimRequest &request)
{
    BodyFields body(request.body);
    const QString username = body.text(QStringLiteral("username"), requiredText(4, 24, kUsernamePattern));
    const QString displayName = body.text(QStringLiteral("display_name"), requiredText(2, 32));
    const QString invitation = body.text(QStringLiteral("invitation_code"), optionalText(64));
    const QString password = body.text(QStringLiteral("password"), requiredText(0, kMaxPasswordLength));
    // Trimmed while reading, so an email of blanks only counts as not given in the policy check
    // below. The length rule still sees the untrimmed text.
    const QString email = body.text(QStringLiteral("email"), optionalText(kMaxEmailLength)).trimmed();
    const QString emailCode = body.text(QStringLiteral("email_code"), optionalText(16));
    if (!body.ok())
        return body.errorResponse();

    const RegistrationPolicy &policy = state.policy();
    if (!policy.publicRegistration)
        return errorResponse(403, QStringLiteral("当前网关未开放自助注册。"));
    if (isReservedUsername(username))
        return errorResponse(400, kReservedUsername);
    if (state.userByUsername(username))
        return errorResponse(409, kUsernameTaken);
    if (!isStrongPassword(password))
        return errorResponse(400, kWeakPassword);

    // Blanks only count as no code, which is accepted unless the policy demands one. The
    // invitation is only looked up here; it is used up after the account exists.
    const QString invitationCode = invitation.trimmed();
    if (invitationCode.isEmpty() && policy.inviteRequired)
        return errorResponse(400, QStringLiteral("请填写邀请码。"));
    // A code given while none is required is still checked and used up.
    if (!invitationCode.isEmpty() && !state.invitationAvailable(invitationCode))
        return errorResponse(400, QStringLiteral("邀请码无效或已被使用。"));

    if (email.isEmpty() && policy.emailRequired)
        return errorResponse(400, QStringLiteral("请填写邮箱并完成验证。"));
    if (!email.isEmpty()) {
        if (!looksLikeEmail(email))
            return errorResponse(400, kBadEmail);
        if (state.userByEmail(email))
            return errorResponse(409, kEmailTaken);
        // A given address always needs its code, whatever the policy.
        if (emailCode.trimmed().isEmpty())
            return errorResponse(400, QStringLiteral("请填写邮箱验证码。"));
        // This check consumes the code, so it has to stay behind every other one that can refuse
        // the request.
        if (!state.checkMailCode(email, kPurposeBind, emailCode, /*consume=*/true))
            return errorResponse(400, kBadMailCode);
    }

    SimUser user;
    user.username = username;
    user.displayName = displayName.trimmed();
    user.email = email;
    // A non-empty address gets this far only after its mail code was accepted, so being present is
    // the same as being verified.
    user.emailVerified = !email.isEmpty();
    user.groupName = QStringLiteral("默认分组");
    user.imageMode = QStringLiteral("general");
    user.quota = {{20, 0, false}, {10, 0, false}};
    user.retention = {{50, 0, false}, {20, 0, false}};
    user.password = PasswordHash::make(password);
    user.createdAt = state.now();
    // `user` is moved from here. Everything below reads `created`, which also supplies the id that
    // the invitation is marked with.
    const SimUser &created = state.addUser(std::move(user));
    if (!invitationCode.isEmpty())
        state.useInvitation(invitationCode, created.id);
    qCInfo(lcSim) << "registered:" << created.username;
    return signedIn(state, created, request);
}

SimResponse sendEmailCode(SimState &state, const SimRequest &request)
{
    BodyFields body(request.body);
    const QString email = body.text(QStringLiteral("email"), requiredText(0, kMaxEmailLength)).trimmed();
    // The one allowed value is also the fallback: an absent or null purpose means binding, and
    // anything else, "reset" included, is a 422.
    const QString purpose = body.choice(QStringLiteral("purpose"), {kPurposeBind}, kPurposeBind);
    if (!body.ok())
        return body.errorResponse();
    if (!looksLikeEmail(email))
        return errorResponse(400, kBadEmail);

    // An address bound to an account other than the caller's own cannot be bound again.
    const SimUser *owner = state.userByEmail(email);
    // Null when nobody is signed in, in which case every address that has an account is refused. A
    // signed-in user may ask for a code for their own address. The test below compares pointers,
    // so both lookups must yield the same stored object.
    const SimUser *caller = sessionUser(request, state);
    if (owner && owner != caller)
        return errorResponse(409, kEmailTaken);

    const QString code = state.issueMailCode(email, purpose);
    qCInfo(lcSim).noquote() << QStringLiteral("mail code for %1: %2").arg(email, code);
    return okResponse({{QStringLiteral("expires_in"), int(SimState::kMailCodeLifetime.count())},
                       {QStringLiteral("message"), kCodeSentMessage}});
}

// The first half of a reset: a code is issued only when an account has the address, and
// confirmPasswordReset() then accepts it.
SimResponse requestPasswordReset(SimState &state, const SimRequest &request)
{
    BodyFields body(request.body);
    const QString email = body.text(QStringLiteral("email"), requiredText(0, kMaxEmailLength)).trimmed();
    if (!body.ok())
        return body.errorResponse();

    // The answer is the same whether or not an account has the address, so that nobody can probe
    // for accounts; only the log tells the difference.
    if (state.userByEmail(email)) {
        const QString code = state.issueMailCode(email, kPurposeReset);
        qCInfo(lcSim).noquote() << QStringLiteral("mail code for %1: %2").arg(email, code);
    } else {
        qCInfo(lcSim).noquote()
            << QStringLiteral("password reset asked for %1, which no account has bound").arg(email);
    }
    return okResponse({{QStringLiteral("expires_in"), int(SimState::kMailCodeLifetime.count())},
                       {QStringLiteral("message"), kCodeSentMessage}});
}

SimResponse confirmPasswordReset(SimState &state, const SimRequest &request)
{
    BodyFields body(request.body);
    const QString email = body.text(QStringLiteral("email"), requiredText(0, kMaxEmailLength)).trimmed();
    // An empty code passes this rule and is left for checkMailCode() to judge, whereas an absent
    // one is a 422.
    const QString code = body.text(QStringLiteral("code"), requiredText(0, 16));
    const QString newPassword =
        body.text(QStringLiteral("new_password"), requiredText(0, kMaxPasswordLength));
    if (!body.ok())
        return body.errorResponse();

    // The code is checked first but only used up once the new password passes, so a weak password
    // can be corrected without asking for another code.
    if (!state.checkMailCode(email, kPurposeReset, code, /*consume=*/false))
        return errorResponse(400, kBadMailCode);
    if (!isStrongPassword(newPassword))
        return errorResponse(400, kWeakPassword);
    // The account is looked up first and || stops at a missing one, so the consuming check runs
    // only when there is a password to change.
    const SimUser *owner = state.userByEmail(email);
    if (!owner || !state.checkMailCode(email, kPurposeReset, code, /*consume=*/true))
        return errorResponse(400, kBadMailCode);

    // userByEmail() gives read-only access, so the change goes through a second lookup by id.
    SimUser *user = state.userForUpdate(owner->id);
    user->password = PasswordHash::make(newPassword);
    // The code reached the user through this address, which proves it as well as a binding code
    // would.
    user->emailVerified = true;
    // Every session opened under the old password ends here. The answer sets no cookie, so the
    // user has to sign in again with the new password.
    state.endSessionsOf(user->id);
    qCInfo(lcSim) << "password reset:" << user->username;
    return okResponse();
}

} // namespace

// Resolves the session cookie to its user. Callers must expect null: me() turns it into the "not
// authenticated" answer, and sendEmailCode() treats it as an anonymous caller.
const SimUser *sessionUser(const SimRequest &request, const SimState &state)
{
    return state.userForSession(request.cookie(kSessionCookie));
}

void addAuthRoutes(RouteTable &routes, SimState &state)
{
    // Each handler copies this pointer, so `state` has to outlive the route table.
    SimState *s = &state;
    routes.add("GET", QStringLiteral("/api/bootstrap"), [s](const SimRequest &) { return bootstrap(*s); });
    routes.add("GET", QStringLiteral("/api/auth/me"), [s](const SimRequest &r) { return me(*s, r); });
    routes.add("POST", QStringLiteral("/api/auth/login"), [s](const SimRequest &r) { return login(*s, r); });
    routes.add("POST", QStringLiteral("/api/auth/logout"),
               [s](const SimRequest &r) { return logout(*s, r); });
    routes.add("POST", QStringLiteral("/api/auth/register"),
               [s](const SimRequest &r) { return registerAccount(*s, r); });
    routes.add("POST", QStringLiteral("/api/auth/email-code"),
               [s](const SimRequest &r) { return sendEmailCode(*s, r); });
    routes.add("POST", QStringLiteral("/api/auth/password-reset"),
               [s](const SimRequest &r) { return requestPasswordReset(*s, r); });
    routes.add("POST", QStringLiteral("/api/auth/password-reset/confirm"),
               [s](const SimRequest &r) { return confirmPasswordReset(*s, r); });
}

} // namespace kavrel::sim
