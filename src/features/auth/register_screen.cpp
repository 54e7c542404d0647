/*
 * Builds the registration form and keeps it in step with a RegisterController. The constructor
 * starts loading the policy, builds the card and then connects the signals; from there each
 * `changed` signal runs refresh(), which rewrites the subtitle, labels, errors and busy state from
 * the controller. Input flows the other way: edits are reported field by field, and submit()
 * collects the texts into one form. When the controller reports `registered`, the page stack is
 * replaced by the home screen. The widgets are stored by enum value and must exist before
 * refresh() or submit() runs.
 */
#include "register_screen.h"

#include "app_context.h"
#include "auth_form_page.h"
#include "busy_button.h"
#include "center_notice.h"
#include "frontend_password_field.h"
#include "frontend_text_field.h"
#include "page_stack.h"
#include "screen_page.h"
#include "text_block.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

// Equal stretch gives both fields the same width: in a row 412 wide, 400 remains after the gap and
// each gets 200. Top alignment keeps the inputs level when just one of them has help text below
// it, as with the password and its confirmation.
QHBoxLayout *fieldPair(QWidget *first, QWidget *second)
{
    auto *pair = new QHBoxLayout;
    pair->setSpacing(12);
    pair->addWidget(first, 1, Qt::AlignTop);
    pair->addWidget(second, 1, Qt::AlignTop);
    return pair;
}

} // namespace

RegisterScreen::RegisterScreen(AppContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_controller(new RegisterController(context.store, this))
{
    setObjectName(u"registerScreen"_s);
    // Runs before the signals are connected, so a `changed` emitted during this call reaches
    // nobody; the refresh() at the end of the constructor picks up whatever state the controller
    // has by then.
    m_controller->loadPolicy();
    buildAuthFormPage(this, context, u"注册新账号"_s, buildCard());

    connect(m_controller, &RegisterController::changed, this, &RegisterScreen::refresh);
    connect(m_controller, &RegisterController::notice, this, [this](const QString &message) { showCenterNotice(this, message); });
    connect(m_controller, &RegisterController::registered, this, &RegisterScreen::enterHome);
    refresh();
    // Focus given to the screen itself lands in the account field.
    setFocusProxy(field(RegisterField::account));
}

QWidget *RegisterScreen::buildCard()
{
    auto *card = new QWidget;
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(authHeading(m_context));
    m_subtitle = new TextBlock(TextRole::bodyMedium);
    m_subtitle->setObjectName(u"registerSubtitle"_s);
    m_subtitle->setTone(TextTone::onSurfaceVariant);
    layout->addWidget(m_subtitle);

    struct Spec
    {
        RegisterField field;
        const char16_t *name;
        const char16_t *label;
        const char16_t *help;
    };
    // The order here sets the order on the card, while m_fields is indexed by the enum value.
    // Every field needs an entry: refresh() and submit() go through the whole array without a null
    // check.
    static constexpr std::array<Spec, registerFieldCount> specs{{
        {RegisterField::account, u"accountField", u"账号", u"4-24 位，小写字母开头，可用数字、下划线和短横线"},
        {RegisterField::displayName, u"displayNameField", u"显示名称", u"2-32 个字符"},
        {RegisterField::email, u"emailField", u"邮箱", u"绑定后可用邮箱密码登录和找回密码"},
        {RegisterField::emailCode, u"emailCodeField", u"", u""},
        {RegisterField::invitation, u"invitationField", u"邀请码", u"向管理员获取，每个邀请码只能使用一次"},
        {RegisterField::password, u"passwordField", u"密码", u"至少 10 位，需包含大小写字母、数字和特殊字符"},
        {RegisterField::confirmation, u"confirmationField", u"确认密码", u""},
    }};
    for (const Spec &spec : specs) {
        const bool secret = spec.field == RegisterField::password || spec.field == RegisterField::confirmation;
        FrontendTextField *entry = secret ? new FrontendPasswordField(QString::fromUtf16(spec.label), QString::fromUtf16(spec.help))
                                          : new FrontendTextField(QString::fromUtf16(spec.label), QString::fromUtf16(spec.help));
        entry->setObjectName(QString::fromUtf16(spec.name));
        m_fields[index(spec.field)] = entry;
        // A copy, so that the lambda below holds the value and not the loop's reference.
        const RegisterField which = spec.field;
        connect(entry, &FrontendTextField::textEdited, m_controller, [this, which] { m_controller->fieldEdited(which); });
        QWidget *row = entry;
        if (which == RegisterField::emailCode) {
            BusyButton *send = codeSendButton(m_controller->codeSender());
            // The address is read at the click, so the code goes to what the e-mail field holds
            // then.
            connect(send, &QPushButton::clicked, this,
                    [this] { m_controller->sendCode(field(RegisterField::email)->text()); });
            row = emailCodeRow(entry, send);
        } else if (which == RegisterField::email) {
            entry->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
        } else if (which == RegisterField::invitation) {
            // Kept so that refresh() can hide the row when the policy asks for no invitation.
            m_invitationRow = row;
        }
        // Account and display name, and the password and its confirmation, share a row: the card
        // then fits a window 860 px high with its submit button, and each pair is read together.
        if (which == RegisterField::displayName)
            layout->addLayout(fieldPair(field(RegisterField::account), row));
        else if (which == RegisterField::confirmation)
            layout->addLayout(fieldPair(field(RegisterField::password), row));
        else if (which != RegisterField::account && which != RegisterField::password)
            layout->addWidget(row);
    }
    // Return in the last field takes the same path as the button; submit() reads the fields afresh
    // either way.
    connect(field(RegisterField::confirmation)->lineEdit(), &QLineEdit::returnPressed, this, &RegisterScreen::submit);

    m_submit = new BusyButton(u"注册并登录"_s);
    m_submit->setObjectName(u"registerButton"_s);
    m_submit->setMinimumHeight(44);
    connect(m_submit, &QPushButton::clicked, this, &RegisterScreen::submit);
    layout->addSpacing(2);
    layout->addWidget(m_submit);
    return card;
}

// Rewrites everything that depends on the controller, whatever it was that changed. buildCard()
// must have run, since the subtitle, invitation row and button are null until then.
void RegisterScreen::refresh()
{
    const RegistrationPolicy &policy = m_controller->policy();
    m_subtitle->setText(m_controller->subtitle());
    field(RegisterField::email)->setLabel(policy.emailRequired ? u"邮箱"_s : u"邮箱（可选）"_s);
    m_invitationRow->setVisible(policy.invitationRequired);
    // The cast reverses index(), which needs the enum values to run from 0 without gaps.
    for (std::size_t i = 0; i < registerFieldCount; ++i)
        m_fields[i]->setErrorText(m_controller->error(static_cast<RegisterField>(i)));
    m_submit->setBusy(m_controller->isBusy());
}

// The form carries the text of each field, the invitation field included while its row is hidden.
void RegisterScreen::submit()
{
    RegistrationForm form;
    for (std::size_t i = 0; i < registerFieldCount; ++i)
        form[i] = m_fields[i]->text();
    m_controller->submit(form);
}

void RegisterScreen::enterHome()
{
    if (PageStack *pages = PageStack::of(this))
        pages->replaceAll(m_context.makeHome());
}

// Qt passes a press up to the screen when the child under it doesn't accept it, so a press that a
// field handles itself doesn't drop the focus here.
void RegisterScreen::mousePressEvent(QMouseEvent *event)
{
    dropTextFocus(this);
    QWidget::mousePressEvent(event);
}

} // namespace kavrel
