/*
 * Checks the reset form, asks for an e-mail code and sets the new password through the gateway.
 * The errors sit in one array indexed by Field. The code sender's signals are passed on as the
 * controller's own, so the screen listens to one object for both jobs. submit() holds m_busy from
 * the accepted form until the request settles.
 */
#include "password_reset_controller.h"

#include "api_error.h"
#include "gateway_client.h"
#include "providers.h"
#include "task_outcome.h"

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

// The strings are taken by value so that they live in the coroutine's frame across the co_await;
// the client is only a reference and must outlive the task.
QCoro::Task<QJsonObject> confirmReset(GatewayClient &client, QString code, QString email, QString newPassword)
{
    client.init();
    co_return co_await client.confirmPasswordReset(code, email, newPassword);
}

} // namespace

PasswordResetController::PasswordResetController(SessionStore &store, QObject *parent)
    : QObject(parent), m_store(store), m_codeSender(store, EmailCodeSender::Purpose::passwordReset, this)
{
    connect(&m_codeSender, &EmailCodeSender::changed, this, &PasswordResetController::changed);
    connect(&m_codeSender, &EmailCodeSender::notice, this, &PasswordResetController::notice);
}

void PasswordResetController::fieldEdited(Field field)
{
    // Typing in a field without an error emits nothing, which spares the listeners a refresh at
    // each keystroke.
    if (m_errors[index(field)].isEmpty())
        return;
    m_errors[index(field)].clear();
    Q_EMIT changed();
}

void PasswordResetController::sendCode(const QString &email)
{
    if (const std::optional<QString> problem = EmailCodeSender::checkAddress(email)) {
        m_errors[index(Field::email)] = *problem;
        Q_EMIT changed();
        return;
    }
    // A usable address also clears the code's error, since a new code is about to be requested.
    m_errors[index(Field::email)].clear();
    m_errors[index(Field::code)].clear();
    Q_EMIT changed();
    m_codeSender.send(email);
}

bool PasswordResetController::submit(const QString &email, const QString &code, const QString &newPassword)
{
    if (m_busy)
        return false;
    m_errors[index(Field::email)] = EmailCodeSender::checkAddress(email).value_or(QString());
    m_errors[index(Field::code)] = code.trimmed().isEmpty() ? u"请输入验证码。"_s : QString();
    // A reference into the array, so the branches below write the stored error. Nine characters
    // are refused and ten pass; the password isn't trimmed, so blanks count.
    QString &passwordError = m_errors[index(Field::newPassword)];
    if (newPassword.isEmpty())
        passwordError = u"请输入新密码。"_s;
    else if (newPassword.size() < 10)
        passwordError = u"新密码至少需要 10 位。"_s;
    else
        passwordError.clear();
    if (std::any_of(m_errors.begin(), m_errors.end(), [](const QString &e) { return !e.isEmpty(); })) {
        Q_EMIT changed();
        return false;
    }
    m_busy = true;
    Q_EMIT changed();
    QCoro::connect(settled(confirmReset(m_store.gatewayClient(), code.trimmed(), email.trimmed(), newPassword)), this,
                   [this](const Settled<QJsonObject> &outcome) {
                       m_busy = false;
                       Q_EMIT changed();
                       if (outcome.failure) {
                           Q_EMIT notice(friendlyError(outcome.failure, u"重置密码失败。"_s));
                           return;
                       }
                       // The notice goes out before resetDone(), because the latter makes the
                       // screen that shows it close.
                       Q_EMIT notice(u"密码已重置，请重新登录。"_s);
                       Q_EMIT resetDone();
                   });
    return true;
}

} // namespace kavrel
