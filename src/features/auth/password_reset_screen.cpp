/*
 * Builds the form for resetting a password and links it to its controller. Edits clear field
 * errors, the send button requests a code, and submit() hands over the texts; the controller
 * answers with signals that refresh the widgets, show a notice or close the page. Cancelling and a
 * finished reset both end in leave().
 */
#include "password_reset_screen.h"

#include "app_context.h"
#include "app_theme.h"
#include "auth_form_page.h"
#include "busy_button.h"
#include "center_notice.h"
#include "frontend_password_field.h"
#include "frontend_text_field.h"
#include "page_stack.h"
#include "password_reset_controller.h"
#include "screen_page.h"
#include "text_block.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

using Field = PasswordResetController::Field;

PasswordResetScreen::PasswordResetScreen(AppContext &context, const QString &initialEmail, QWidget *parent)
    : QWidget(parent), m_context(context), m_controller(new PasswordResetController(context.store, this))
{
    setObjectName(u"passwordResetScreen"_s);
    // buildCard() runs as an argument, so the card is complete before the page is built around it.
    // It also sets the field pointers that refresh() and setFocusProxy() use below, and relies on
    // m_controller from the initialiser list.
    buildAuthFormPage(this, context, u"找回密码"_s, buildCard(initialEmail));

    connect(m_controller, &PasswordResetController::changed, this, &PasswordResetScreen::refresh);
    connect(m_controller, &PasswordResetController::resetDone, this, &PasswordResetScreen::leave);
    // The notice goes to the window, so that it stays when this screen closes after a reset.
    connect(m_controller, &PasswordResetController::notice, this,
            [this](const QString &message) { showCenterNotice(window(), message); });
    refresh();
    // With an address already filled in, the code is the next thing to enter, so focus starts
    // there; otherwise it starts at the address.
    setFocusProxy(initialEmail.isEmpty() ? m_email : m_code);
}

QWidget *PasswordResetScreen::buildCard(const QString &initialEmail)
{
    auto *card = new QWidget;
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(authHeading(m_context));
    auto *subtitle = new TextBlock(TextRole::bodyMedium, u"通过已绑定邮箱接收验证码，然后设置新密码。"_s);
    subtitle->setObjectName(u"resetSubtitle"_s);
    subtitle->setTone(TextTone::onSurfaceVariant);
    layout->addWidget(subtitle);

    m_email = new FrontendTextField(u"绑定邮箱"_s, u"填写账号已绑定的邮箱，用于接收找回密码验证码"_s);
    m_email->setObjectName(u"emailField"_s);
    m_email->setText(initialEmail);
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // The signal is the same for all three fields, so each connection adds the Field value whose
    // error is to go.
    connect(m_email, &FrontendTextField::textEdited, m_controller, [this] { m_controller->fieldEdited(Field::email); });
    layout->addWidget(m_email);

    m_code = new FrontendTextField(QString());
    m_code->setObjectName(u"emailCodeField"_s);
    connect(m_code, &FrontendTextField::textEdited, m_controller, [this] { m_controller->fieldEdited(Field::code); });
    BusyButton *send = codeSendButton(m_controller->codeSender());
    // The address is read at the click, so the code is requested for what the field holds then,
    // even if initialEmail was edited.
    connect(send, &QPushButton::clicked, this, [this] { m_controller->sendCode(m_email->text()); });
    layout->addWidget(emailCodeRow(m_code, send));

    m_password = new FrontendPasswordField(u"新密码"_s, u"至少 10 位，需包含大小写字母、数字和特殊字符"_s);
    m_password->setObjectName(u"newPasswordField"_s);
    connect(m_password, &FrontendTextField::textEdited, m_controller,
            [this] { m_controller->fieldEdited(Field::newPassword); });
    // Return in the last field does the same as the button. A second submission during a running
    // request is turned away by the controller.
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, &PasswordResetScreen::submit);
    layout->addWidget(m_password);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *cancel = new QPushButton(u"取消"_s);
    cancel->setObjectName(u"cancelButton"_s);
    setButtonKind(cancel, ButtonKind::outlined);
    cancel->setMinimumHeight(44);
    connect(cancel, &QPushButton::clicked, this, &PasswordResetScreen::leave);
    m_cancel = cancel;
    m_submit = new BusyButton(u"重置密码"_s);
    m_submit->setObjectName(u"resetButton"_s);
    m_submit->setMinimumHeight(44);
    connect(m_submit, &QPushButton::clicked, this, &PasswordResetScreen::submit);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(m_submit, 1);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    return card;
}

void PasswordResetScreen::refresh()
{
    m_email->setErrorText(m_controller->error(Field::email));
    m_code->setErrorText(m_controller->error(Field::code));
    m_password->setErrorText(m_controller->error(Field::newPassword));
    const bool busy = m_controller->isBusy();
    m_submit->setBusy(busy);
    // Cancel is locked during the request, so it can't close the page before the outcome arrives.
    m_cancel->setEnabled(!busy);
}

void PasswordResetScreen::submit()
{
    m_controller->submit(m_email->text(), m_code->text(), m_password->text());
}

void PasswordResetScreen::leave()
{
    // pop() takes no page as argument, so the isTop() check makes sure that it is this page that
    // closes and not one opened above it. Outside a page stack nothing happens.
    if (PageStack *pages = PageStack::of(this); pages && pages->isTop(this))
        pages->pop();
}

void PasswordResetScreen::mousePressEvent(QMouseEvent *event)
{
    // A click beside the controls ends text entry, then gets the default handling.
    dropTextFocus(this);
    QWidget::mousePressEvent(event);
}

} // namespace kavrel
