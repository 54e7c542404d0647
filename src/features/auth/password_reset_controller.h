#pragma once

#include "email_code_sender.h"

#include <array>

#include <QObject>
#include <QString>

namespace kavrel {

class SessionStore;

/// The password-reset screen's logic: field errors, the busy flag, the e-mail code, and the reset.
class PasswordResetController final : public QObject
{
    Q_OBJECT

public:
    enum class Field
    {
        email,
        code,
        newPassword,
    };

    explicit PasswordResetController(SessionStore &store, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(PasswordResetController)

    [[nodiscard]] const QString &error(Field field) const { return m_errors[index(field)]; }
    /// The user edited `field`: its error goes.
    void fieldEdited(Field field);

    [[nodiscard]] EmailCodeSender &codeSender() { return m_codeSender; }
    /// Checks the e-mail and sends it a reset code.
    void sendCode(const QString &email);

    /// Checks the fields and sets the new password; returns false when a field error stopped it.
    bool submit(const QString &email, const QString &code, const QString &newPassword);
    [[nodiscard]] bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void changed();
    /// The password was reset; the screen closes, back to sign-in.
    void resetDone();
    void notice(const QString &message);

private:
    static constexpr std::size_t index(Field field) { return static_cast<std::size_t>(field); }

    SessionStore &m_store;
    std::array<QString, 3> m_errors;
    EmailCodeSender m_codeSender;
    bool m_busy = false;
};

} // namespace kavrel
