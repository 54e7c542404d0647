#pragma once

#include <QWidget>

class QPushButton;

namespace kavrel {

struct AppContext;
class FrontendPasswordField;
class FrontendTextField;
class LoginController;
class ProgressRing;
class TextBlock;

/// The door into the product: sign in with a user name, account or e-mail and a password, or go
/// on to registration or password reset. Success hands the window over to the home shell.
class LoginScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit LoginScreen(AppContext &context, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(LoginScreen)

    [[nodiscard]] LoginController &controller() const { return *m_controller; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *buildColumn();
    void applyBrand();
    void refresh();
    void submit();
    void openPasswordReset();
    void openRegistration();
    void enterHome();

    AppContext &m_context;
    LoginController *m_controller;
    TextBlock *m_title = nullptr;
    TextBlock *m_subtitle = nullptr;
    QWidget *m_chips = nullptr;
    FrontendTextField *m_identifier = nullptr;
    FrontendPasswordField *m_password = nullptr;
    QPushButton *m_signIn = nullptr;
    ProgressRing *m_spinner = nullptr;
    QPushButton *m_forgot = nullptr;
    QPushButton *m_register = nullptr;
};

} // namespace kavrel
