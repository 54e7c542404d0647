#pragma once

#include <QWidget>

namespace kavrel {

struct AppContext;
class BusyButton;
class FrontendPasswordField;
class FrontendTextField;
class PasswordResetController;

/// Sets a new password with a code sent to the account's bound e-mail address.
class PasswordResetScreen final : public QWidget
{
    Q_OBJECT

public:
    PasswordResetScreen(AppContext &context, const QString &initialEmail, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(PasswordResetScreen)

    [[nodiscard]] PasswordResetController &controller() const { return *m_controller; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *buildCard(const QString &initialEmail);
    void refresh();
    void submit();
    void leave();

    AppContext &m_context;
    PasswordResetController *m_controller;
    FrontendTextField *m_email = nullptr;
    FrontendTextField *m_code = nullptr;
    FrontendPasswordField *m_password = nullptr;
    QWidget *m_cancel = nullptr; // the "取消" button
    BusyButton *m_submit = nullptr;
};

} // namespace kavrel
