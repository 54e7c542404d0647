/*
 * Validates the sign-in form, runs the sign-in as a coroutine and reports back through signals.
 * changed() tells the listener to read the errors and flags again; a finished attempt then ends in
 * either notice() or signedIn(). m_busy lets one attempt run at a time.
 */
#include "login_controller.h"

#include "api_error.h"
#include "providers.h"
#include "task_outcome.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

LoginController::LoginController(SessionStore &store, QObject *parent) : QObject(parent), m_store(store) {}

void LoginController::loadPolicy()
{
    // With this as the context object, the callback is dropped if the controller is destroyed
    // before the policy arrives.
    QCoro::connect(loadRegistrationPolicy(m_store.gatewayClient()), this, [this](const RegistrationPolicy &policy) {
        m_registrationOpen = policy.publicRegistration;
        Q_EMIT changed();
    });
}

bool LoginController::signIn(const QString &identifier, const QString &password)
{
    // A call during a running attempt also returns false, but leaves the errors alone and emits
    // nothing.
    if (m_busy)
        return false;
    const QString trimmed = identifier.trimmed();
    // Both fields are checked before returning, so two blank fields show two errors at once. A
    // password of spaces counts as filled, since only the identifier is trimmed.
    m_identifierError = trimmed.isEmpty() ? u"请输入用户名、账号或邮箱。"_s : QString();
    m_passwordError = password.isEmpty() ? u"请输入密码。"_s : QString();
    if (!m_identifierError.isEmpty() || !m_passwordError.isEmpty()) {
        Q_EMIT changed();
        return false;
    }
    m_busy = true;
    Q_EMIT changed();
    QCoro::connect(settled(signInAndPublish(m_store, trimmed, password)), this,
                   [this](const Settled<QJsonObject> &outcome) {
                       // The flag falls before the outcome is announced, so listeners of notice()
                       // and signedIn() already see an idle controller.
                       m_busy = false;
                       Q_EMIT changed();
                       if (outcome.failure)
                           Q_EMIT notice(friendlyError(outcome.failure, u"登录失败，请检查账号和密码。"_s));
                       else
                           Q_EMIT signedIn();
                   });
    return true;
}

void LoginController::clearIdentifierError()
{
    if (m_identifierError.isEmpty())
        return;
    m_identifierError.clear();
    Q_EMIT changed();
}

void LoginController::clearPasswordError()
{
    if (m_passwordError.isEmpty())
        return;
    m_passwordError.clear();
    Q_EMIT changed();
}

QString LoginController::resetEmailFor(const QString &identifier)
{
    // Unicode blanks: an ideographic space (U+3000) typed with a Chinese input method is a blank too.
    static const QRegularExpression emailLike(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_s,
                                              QRegularExpression::UseUnicodePropertiesOption);
    const QString trimmed = identifier.trimmed();
    return emailLike.match(trimmed).hasMatch() ? trimmed : QString();
}

} // namespace kavrel
