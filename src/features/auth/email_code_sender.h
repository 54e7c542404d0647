#pragma once

#include <QObject>
#include <QTimer>

#include <optional>

namespace kavrel {

class SessionStore;

/// The "发送邮件" button's logic, shared by registration, password reset and binding an address to
/// the signed-in account: the e-mail check,
/// the request, the sending flag, and the 60-second cooldown after a code went out.
class EmailCodeSender final : public QObject
{
    Q_OBJECT

public:
    enum class Purpose
    {
        registration,  ///< a code that proves the address before an account is created
        passwordReset, ///< a code that lets the owner of a bound address set a new password
        binding,       ///< a code that proves an address before the signed-in user binds it
    };

    static constexpr int cooldownSeconds = 60;

    EmailCodeSender(SessionStore &store, Purpose purpose, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(EmailCodeSender)

    /// The e-mail field's error for `email` (trimmed), or none when a code may be sent to it.
    [[nodiscard]] static std::optional<QString> checkAddress(const QString &email);

    /// Sends a code to `email` (trimmed, in the case typed); the caller checked it first.
    void send(const QString &email);

    [[nodiscard]] bool isSending() const { return m_sending; }
    /// The seconds left before another code may be sent; 0 when none are.
    [[nodiscard]] int cooldown() const { return m_cooldown; }
    [[nodiscard]] bool canSend() const { return !m_sending && m_cooldown == 0; }
    /// "发送邮件", or the remaining seconds followed by "s" during the cooldown.
    [[nodiscard]] QString caption() const;

    /// The cooldown's tick; tests shorten it so that a minute passes quickly.
    void setTickInterval(int milliseconds) { m_timer.setInterval(milliseconds); }

Q_SIGNALS:
    /// Sending, the cooldown or the caption changed.
    void changed();
    /// A centred notice to show: the confirmation or the failure.
    void notice(const QString &message);

private:
    void finishSending(const QString &message, bool sent);
    void startCooldown();
    void tick();

    SessionStore &m_store;
    Purpose m_purpose;
    bool m_sending = false;
    int m_cooldown = 0;
    QTimer m_timer;
};

} // namespace kavrel
