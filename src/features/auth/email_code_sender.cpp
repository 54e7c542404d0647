/*
 * Drives one code request at a time and the countdown that follows a success. send() raises the
 * sending flag and starts the request; its outcome reaches finishSending, which starts the
 * cooldown if a code went out, emits the notice and lowers the flag. The timer then counts down
 * through tick(). canSend() combines flag and countdown, and changed() tells listeners to read the
 * state again.
 */
#include "email_code_sender.h"

#include "api_error.h"
#include "gateway_client.h"
#include "mail_domains.h"
#include "providers.h"
#include "task_outcome.h"
#include "value_parsers.h"

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

QCoro::Task<QJsonObject> requestCode(GatewayClient &client, EmailCodeSender::Purpose purpose, QString email)
{
    client.init();
    // Registration and binding share one request; only the password reset has its own.
    if (purpose != EmailCodeSender::Purpose::passwordReset)
        co_return co_await client.sendEmailCode(email);
    co_return co_await client.requestPasswordReset(email);
}

} // namespace

EmailCodeSender::EmailCodeSender(SessionStore &store, Purpose purpose, QObject *parent)
    : QObject(parent), m_store(store), m_purpose(purpose), m_timer(this)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &EmailCodeSender::tick);
}

std::optional<QString> EmailCodeSender::checkAddress(const QString &email)
{
    const QString trimmed = email.trimmed();
    // Tested after trimming, so an address of blanks asks for an entry instead of naming the
    // permitted domains.
    if (trimmed.isEmpty())
        return u"请先填写邮箱。"_s;
    if (!isAllowedMailAddress(trimmed))
        return mailDomainMessage();
    return std::nullopt;
}

void EmailCodeSender::send(const QString &email)
{
    // Stops a second request while one is on its way or the countdown runs, even if the caller did
    // not check.
    if (!canSend())
        return;
    m_sending = true;
    Q_EMIT changed();
    const QString fallback =
        m_purpose == Purpose::passwordReset ? u"发送找回密码验证码失败。"_s : u"发送邮箱验证码失败。"_s;
    QCoro::connect(settled(requestCode(m_store.gatewayClient(), m_purpose, email.trimmed())), this,
                   [this, fallback](const Settled<QJsonObject> &outcome) {
                       if (outcome.failure) {
                           finishSending(friendlyError(outcome.failure, fallback), false);
                           return;
                       }
                       // The gateway's own message is preferred; a missing or blank one gives way
                       // to the standard confirmation.
                       const QString message = textOr(outcome.value->value("message"_L1)).trimmed();
                       finishSending(message.isEmpty() ? u"验证码已发送，请查看邮箱。"_s : message, true);
                   });
}

void EmailCodeSender::finishSending(const QString &message, bool sent)
{
    // Started while m_sending is still true, so canSend() stays false without a gap, also for
    // listeners of the signals emitted here. After a failure there is no countdown and another
    // attempt is possible at once.
    if (sent)
        startCooldown();
    Q_EMIT notice(message);
    m_sending = false;
    Q_EMIT changed();
}

QString EmailCodeSender::caption() const
{
    return m_cooldown > 0 ? u"%1s"_s.arg(m_cooldown) : u"发送邮件"_s;
}

void EmailCodeSender::startCooldown()
{
    m_timer.stop();
    m_cooldown = cooldownSeconds;
    m_timer.start();
    Q_EMIT changed();
}

void EmailCodeSender::tick()
{
    // The count goes 60, 59, down to 1, and the sixtieth tick takes this other branch, which stops
    // the timer at 0 and makes sending possible again.
    if (m_cooldown > 1) {
        --m_cooldown;
    } else {
        m_timer.stop();
        m_cooldown = 0;
    }
    Q_EMIT changed();
}

} // namespace kavrel
