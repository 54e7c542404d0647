#pragma once

#include "register_controller.h"

#include <QWidget>

#include <array>

namespace kavrel {

struct AppContext;
class BusyButton;
class FrontendTextField;
class TextBlock;

/// Creates an account, with e-mail verification and an invitation code when the gateway asks for
/// them, and signs the new user in.
class RegisterScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit RegisterScreen(AppContext &context, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(RegisterScreen)

    [[nodiscard]] RegisterController &controller() const { return *m_controller; }
    [[nodiscard]] FrontendTextField *field(RegisterField which) const { return m_fields[index(which)]; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    static constexpr std::size_t index(RegisterField field) { return static_cast<std::size_t>(field); }
    QWidget *buildCard();
    void refresh();
    void submit();
    void enterHome();

    AppContext &m_context;
    RegisterController *m_controller;
    std::array<FrontendTextField *, registerFieldCount> m_fields{};
    TextBlock *m_subtitle = nullptr;
    QWidget *m_invitationRow = nullptr;
    BusyButton *m_submit = nullptr;
};

} // namespace kavrel
