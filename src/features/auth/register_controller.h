#pragma once

#include "account_session.h"
#include "email_code_sender.h"

#include <QObject>
#include <QString>

#include <array>

namespace kavrel {

class SessionStore;

/// The registration form's fields, in the order they are shown.
enum class RegisterField
{
    account,
    displayName,
    email,
    emailCode,
    invitation,
    password,
    confirmation,
};

inline constexpr std::size_t registerFieldCount = 7;

/// The registration form as typed.
using RegistrationForm = std::array<QString, registerFieldCount>;
/// One error text per field; empty where there is none.
using RegistrationErrors = std::array<QString, registerFieldCount>;

/// Every check of the registration form at once: for each field the first failing check's error.
/// Account, display name, e-mail, code and invitation are checked trimmed; the passwords as typed.
[[nodiscard]] RegistrationErrors validateRegistration(const RegistrationForm &form, const RegistrationPolicy &policy);

/// The registration screen's logic: the policy, field errors, busy flag, the e-mail code, and
/// the registration itself.
class RegisterController final : public QObject
{
    Q_OBJECT

public:
    explicit RegisterController(SessionStore &store, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(RegisterController)

    void loadPolicy();
    [[nodiscard]] const RegistrationPolicy &policy() const { return m_policy; }
    /// The line under the heading, which says what the policy asks for.
    [[nodiscard]] QString subtitle() const;

    [[nodiscard]] const QString &error(RegisterField field) const { return m_errors[index(field)]; }
    /// The user edited `field`: its error goes, and the e-mail takes the code's error along, the
    /// password the confirmation's.
    void fieldEdited(RegisterField field);

    [[nodiscard]] EmailCodeSender &codeSender() { return m_codeSender; }
    /// Checks the e-mail and sends it a code.
    void sendCode(const QString &email);

    /// Checks the form and registers; returns false when a field error stopped it.
    bool submit(const RegistrationForm &form);
    [[nodiscard]] bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void changed();
    /// The account exists and its user is published; the screen hands over to the home shell.
    void registered();
    void notice(const QString &message);

private:
    static constexpr std::size_t index(RegisterField field) { return static_cast<std::size_t>(field); }
    void clear(RegisterField field);

    SessionStore &m_store;
    RegistrationPolicy m_policy;
    RegistrationErrors m_errors;
    EmailCodeSender m_codeSender;
    bool m_busy = false;
};

} // namespace kavrel
