#pragma once

#include "account_session.h"

#include <QObject>
#include <QString>

namespace kavrel {

class SessionStore;

/// The sign-in form's logic: field errors, the busy flag, the registration link's policy, and the
/// sign-in itself.
class LoginController final : public QObject
{
    Q_OBJECT

public:
    explicit LoginController(SessionStore &store, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(LoginController)

    /// Loads the registration policy in the background (failures keep the link shown).
    void loadPolicy();

    /// Checks the fields and, when both are filled, signs in with the trimmed identifier and the
    /// password as typed. Returns false when a field error stopped it.
    bool signIn(const QString &identifier, const QString &password);

    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] bool isRegistrationOpen() const { return m_registrationOpen; }
    [[nodiscard]] const QString &identifierError() const { return m_identifierError; }
    [[nodiscard]] const QString &passwordError() const { return m_passwordError; }
    void clearIdentifierError();
    void clearPasswordError();

    /// The address to fill the password-reset screen with: the trimmed identifier when it looks
    /// like an e-mail address, otherwise nothing.
    [[nodiscard]] static QString resetEmailFor(const QString &identifier);

Q_SIGNALS:
    void changed();
    /// The user is signed in and published; the screen hands over to the home shell.
    void signedIn();
    void notice(const QString &message);

private:
    SessionStore &m_store;
    bool m_busy = false;
    bool m_registrationOpen = true;
    QString m_identifierError;
    QString m_passwordError;
};

} // namespace kavrel
