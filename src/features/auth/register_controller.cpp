/*
 * Checks the registration form, requests the e-mail code and creates the account.
 * validateRegistration() keeps no state: it turns a form and a policy into one error text per
 * field, and submit() goes on only if all of them are empty. The policy fetched by loadPolicy()
 * steers the checks, the subtitle and whether the invitation is sent. Listeners learn of new state
 * through changed(), and of a settled registration through notice() or registered().
 */
#include "register_controller.h"

#include "api_error.h"
#include "mail_domains.h"
#include "providers.h"
#include "task_outcome.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

QString accountError(const QString &account)
{
    // One leading letter and 3 to 23 further characters make up the same 4 to 24 as the length
    // check below, so the limits must change together.
    static const QRegularExpression pattern(u"^[a-z][a-z0-9_-]{3,23}$"_s);
    if (account.isEmpty())
        return u"请输入账号。"_s;
    // Length is tested before the pattern so that it gets its own message: "abc" stops here, while
    // "Abcd" passes and then fails on its capital letter.
    if (account.size() < 4 || account.size() > 24)
        return u"账号长度需为 4 到 24 位。"_s;
    if (!pattern.match(account).hasMatch())
        return u"账号需以小写字母开头，只允许小写字母、数字、下划线和短横线。"_s;
    return {};
}

QString displayNameError(const QString &name)
{
    if (name.isEmpty())
        return u"请输入显示名称。"_s;
    if (name.size() < 2 || name.size() > 32)
        return u"显示名称长度需为 2 到 32 个字符。"_s;
    return {};
}

QString passwordError(const QString &password)
{
    if (password.isEmpty())
        return u"请输入密码。"_s;
    if (password.size() < 10)
        return u"密码至少需要 10 位。"_s;
    return {};
}

} // namespace

RegistrationErrors validateRegistration(const RegistrationForm &form, const RegistrationPolicy &policy)
{
    const auto at = [&form](RegisterField field) { return form[static_cast<std::size_t>(field)]; };
    const QString email = at(RegisterField::email).trimmed();
    const QString invitation = at(RegisterField::invitation).trimmed();
    const QString password = at(RegisterField::password);
    const QString confirmation = at(RegisterField::confirmation);

    RegistrationErrors errors;
    const auto set = [&errors](RegisterField field, const QString &text) {
        errors[static_cast<std::size_t>(field)] = text;
    };
    set(RegisterField::account, accountError(at(RegisterField::account).trimmed()));
    set(RegisterField::displayName, displayNameError(at(RegisterField::displayName).trimmed()));
    // A blank address is an error only when the policy requires one; a filled one must pass the
    // address check even when it is optional.
    if (email.isEmpty() && policy.emailRequired)
        set(RegisterField::email, u"请填写邮箱。"_s);
    else if (!email.isEmpty() && !isAllowedMailAddress(email))
        set(RegisterField::email, mailDomainMessage());
    // The code goes with the address: where e-mail is optional, a blank address needs no code, but
    // a filled one does.
    if (at(RegisterField::emailCode).trimmed().isEmpty() && (policy.emailRequired || !email.isEmpty()))
        set(RegisterField::emailCode, u"请先获取并填写邮箱验证码。"_s);
    // A filled invitation is checked for length even where it is optional: "abc" is refused, while
    // a blank one passes.
    if (invitation.isEmpty() && policy.invitationRequired)
        set(RegisterField::invitation, u"请输入邀请码。"_s);
    else if (!invitation.isEmpty() && invitation.size() < 4)
        set(RegisterField::invitation, u"邀请码格式不正确。"_s);
    set(RegisterField::password, passwordError(password));
    // The comparison runs even if the password has an error of its own: "abc" confirmed as "abd"
    // gives a length error and a mismatch.
    if (confirmation.isEmpty())
        set(RegisterField::confirmation, u"请再次输入密码。"_s);
    else if (confirmation != password)
        set(RegisterField::confirmation, u"两次输入的密码不一致。"_s);
    return errors;
}

RegisterController::RegisterController(SessionStore &store, QObject *parent)
    : QObject(parent), m_store(store), m_codeSender(store, EmailCodeSender::Purpose::registration, this)
{
    connect(&m_codeSender, &EmailCodeSender::changed, this, &RegisterController::changed);
    connect(&m_codeSender, &EmailCodeSender::notice, this, &RegisterController::notice);
}

void RegisterController::loadPolicy()
{
    QCoro::connect(loadRegistrationPolicy(m_store.gatewayClient()), this, [this](const RegistrationPolicy &policy) {
        // Until this runs, the checks and the subtitle work with the initial values of m_policy.
        m_policy = policy;
        Q_EMIT changed();
    });
}

QString RegisterController::subtitle() const
{
    if (m_policy.invitationRequired) {
        return m_policy.emailRequired ? u"使用邀请码创建账号，并完成邮箱验证用于登录和找回密码。"_s
                                      : u"使用邀请码创建账号；邮箱可选，绑定后可用于登录和找回密码。"_s;
    }
    return m_policy.emailRequired ? u"创建账号前需完成邮箱验证，用于邮箱登录和找回密码。"_s
                                  : u"创建账号后可绑定邮箱，用于邮箱登录和找回密码。"_s;
}

// Emits nothing itself, so that callers can clear several fields and then announce them with a
// single changed().
void RegisterController::clear(RegisterField field)
{
    m_errors[index(field)].clear();
}

void RegisterController::fieldEdited(RegisterField field)
{
    clear(field);
    if (field == RegisterField::email)
        clear(RegisterField::emailCode);
    if (field == RegisterField::password)
        clear(RegisterField::confirmation);
    Q_EMIT changed();
}

void RegisterController::sendCode(const QString &email)
{
    // A refused address ends here with its error shown; the sender isn't called and the code's
    // error stays as it was.
    if (const std::optional<QString> problem = EmailCodeSender::checkAddress(email)) {
        m_errors[index(RegisterField::email)] = *problem;
        Q_EMIT changed();
        return;
    }
    clear(RegisterField::email);
    clear(RegisterField::emailCode);
    Q_EMIT changed();
    m_codeSender.send(email);
}

bool RegisterController::submit(const RegistrationForm &form)
{
    if (m_busy)
        return false;
    // Replaces the whole array, so errors from an earlier attempt go for the fields that now pass.
    m_errors = validateRegistration(form, m_policy);
    const bool valid = std::all_of(m_errors.begin(), m_errors.end(), [](const QString &e) { return e.isEmpty(); });
    if (!valid) {
        Q_EMIT changed();
        return false;
    }
    const auto at = [&form](RegisterField field) { return form[index(field)]; };
    // The values are trimmed in the same way as for the checks, with the password left as typed.
    // The invitation is sent only when the policy requires one; otherwise an empty string takes
    // its place.
    RegistrationRequest request{at(RegisterField::account).trimmed(),
                                at(RegisterField::displayName).trimmed(),
                                m_policy.invitationRequired ? at(RegisterField::invitation).trimmed() : QString(),
                                at(RegisterField::password),
                                at(RegisterField::email).trimmed(),
                                at(RegisterField::emailCode).trimmed()};
    m_busy = true;
    Q_EMIT changed();
    // The request is moved into the task, so it must not be read after this call.
    QCoro::connect(settled(registerAndPublish(m_store, std::move(request))), this,
                   [this](const Settled<QJsonObject> &outcome) {
                       // Idle state is announced first, so a listener of notice() or registered()
                       // no longer finds the controller busy.
                       m_busy = false;
                       Q_EMIT changed();
                       if (outcome.failure)
                           Q_EMIT notice(friendlyError(outcome.failure, u"注册失败，请稍后重试。"_s));
                       else
                           Q_EMIT registered();
                   });
    return true;
}

} // namespace kavrel
