/*
 * Builds the sign-in page and keeps it in step with two sources: the controller's state, through
 * refresh(), and the current theme, through applyBrand(). Both write to widgets that buildColumn()
 * creates, so the constructor builds the column before it calls them. User input goes to submit(),
 * which only passes the texts on; the result comes back as a signal and leads to a notice or to
 * the home page.
 */
#include "login_screen.h"

#include "app_context.h"
#include "app_theme.h"
#include "brand_background.h"
#include "center_notice.h"
#include "framed_app_icon.h"
#include "frontend_password_field.h"
#include "frontend_text_field.h"
#include "gateway_client.h"
#include "login_controller.h"
#include "page_stack.h"
#include "progress_ring.h"
#include "password_reset_screen.h"
#include "providers.h"
#include "register_screen.h"
#include "screen_page.h"
#include "text_block.h"
#include "theme_controller.h"
#include "widget_environment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr int kColumnWidth = 480;

/// A small decorative word in a pill of the skin's soft accent.
QLabel *chip(const QString &text)
{
    auto *label = new QLabel(text);
    // The style sheet in applyBrand() selects the chips by this object name, so the two must
    // change together.
    label->setObjectName(u"loginChip"_s);
    label->setTextFormat(Qt::PlainText);
    setTextStyle(label, TextRole::bodySmall);
    return label;
}

} // namespace

LoginScreen::LoginScreen(AppContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_controller(new LoginController(context.store, this))
{
    setObjectName(u"loginScreen"_s);
    // The policy request prepares the client first, so the origin is known for the subtitle.
    m_controller->loadPolicy();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(followingBackground(context.themes, scrollingColumn(buildColumn(), kColumnWidth)));

    connect(m_controller, &LoginController::changed, this, &LoginScreen::refresh);
    connect(m_controller, &LoginController::notice, this, [this](const QString &message) { showCenterNotice(this, message); });
    connect(m_controller, &LoginController::signedIn, this, &LoginScreen::enterHome);
    connect(&context.themes, &ThemeController::themeChanged, this, &LoginScreen::applyBrand);
    // The signals report later changes only, so the current theme and controller state are applied
    // once by hand.
    applyBrand();
    refresh();
    // Focus given to the screen as a whole lands in the identifier field.
    setFocusProxy(m_identifier);
}

// Creates the column without a parent, leaving its placement to the caller, and fills in the
// widget pointers. m_controller must exist by now, because the fields connect to it here.
QWidget *LoginScreen::buildColumn()
{
    auto *column = new QWidget;
    column->setObjectName(u"loginColumn"_s);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);

    auto *icon = new FramedAppIcon;
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    // The icon is the context object, so the connection ends with it and the lambda can't run on a
    // deleted icon.
    connect(&m_context.themes, &ThemeController::themeChanged, icon,
            [this, icon] { icon->setAccent(m_context.themes.theme().brand().accent); });
    icon->setAccent(m_context.themes.theme().brand().accent);

    m_title = new TextBlock(TextRole::headlineSmall);
    m_title->setObjectName(u"loginTitle"_s);
    m_title->setPixelSize(24);
    m_title->setWeight(700);
    m_title->setAlignment(Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(m_title);

    m_subtitle = new TextBlock(TextRole::bodySmall);
    m_subtitle->setObjectName(u"loginSubtitle"_s);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setTone(TextTone::onSurfaceVariant);
    layout->addSpacing(6);
    layout->addWidget(m_subtitle);

    m_chips = new QWidget;
    m_chips->setObjectName(u"loginChips"_s);
    auto *chipRow = new QHBoxLayout(m_chips);
    chipRow->setContentsMargins(0, 12, 0, 0);
    chipRow->setSpacing(8);
    layout->addWidget(m_chips);

    m_identifier = new FrontendTextField(u"用户名、账号或邮箱"_s);
    m_identifier->setObjectName(u"identifierField"_s);
    m_identifier->lineEdit()->setPlaceholderText(u"输入显示名称、账号或已绑定邮箱"_s);
    m_identifier->lineEdit()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    connect(m_identifier, &FrontendTextField::textEdited, m_controller, &LoginController::clearIdentifierError);
    // Return moves on to the password, and Return there submits. The lambda reads m_password when
    // the key is pressed, so the field may be created further down.
    connect(m_identifier->lineEdit(), &QLineEdit::returnPressed, this, [this] { m_password->setFocus(); });
    layout->addSpacing(28);
    layout->addWidget(m_identifier);

    m_password = new FrontendPasswordField(u"密码"_s);
    m_password->lineEdit()->setPlaceholderText(u"输入你的密码"_s);
    connect(m_password, &FrontendTextField::textEdited, m_controller, &LoginController::clearPasswordError);
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, &LoginScreen::submit);
    layout->addSpacing(16);
    layout->addWidget(m_password);

    m_signIn = new QPushButton(u"登录"_s);
    m_signIn->setObjectName(u"signInButton"_s);
    m_signIn->setMinimumHeight(44);
    m_signIn->setCursor(Qt::PointingHandCursor);
    connect(m_signIn, &QPushButton::clicked, this, &LoginScreen::submit);
    // The button and the ring share one place in the column: refresh() shows the ring while busy
    // and the button otherwise.
    m_spinner = new ProgressRing(28, 3);
    m_spinner->setObjectName(u"signInSpinner"_s);
    layout->addSpacing(24);
    layout->addWidget(m_signIn);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);

    auto *links = new QHBoxLayout;
    links->setSpacing(8);
    links->addStretch();
    m_forgot = new QPushButton(u"忘记密码"_s);
    m_forgot->setObjectName(u"forgotPasswordLink"_s);
    setButtonKind(m_forgot, ButtonKind::text);
    connect(m_forgot, &QPushButton::clicked, this, &LoginScreen::openPasswordReset);
    m_register = new QPushButton(u"注册新账号"_s);
    m_register->setObjectName(u"registerLink"_s);
    setButtonKind(m_register, ButtonKind::text);
    connect(m_register, &QPushButton::clicked, this, &LoginScreen::openRegistration);
    links->addWidget(m_forgot);
    links->addWidget(m_register);
    links->addStretch();
    layout->addSpacing(12);
    layout->addLayout(links);
    return column;
}

void LoginScreen::applyBrand()
{
    const AppBrand &brand = m_context.themes.theme().brand();
    m_title->setText(brand.loginTitle);
    const bool standard = brand.style == BrandStyle::kavrel;
    // Other skins show the host part of the gateway's base URL, without scheme, port or path.
    m_subtitle->setText(standard ? u"Kavrel"_s : QUrl(m_context.store.gatewayClient().baseUrl()).host());
    // A subtitle that only repeats the title (the default skin's "Kavrel" under "Kavrel") is left out.
    m_subtitle->setVisible(m_subtitle->text() != m_title->text());

    // The chips: rebuilt for the skin, shown only where the skin has words for them.
    auto *row = static_cast<QHBoxLayout *>(m_chips->layout());
    // takeAt() hands over the layout item but not its widget, which stays a child of m_chips, so
    // both are deleted. For a stretch, widget() is null and deleting it does nothing. On an empty
    // row takeAt() returns null, which ends the loop.
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Equal stretches on both sides keep the chips centred. The loop above removed the previous
    // pair, so each rebuild adds them again.
    row->addStretch();
    const AppTheme &theme = m_context.themes.theme();
    const QString chipSheet = u"QLabel#loginChip { background-color: %1; color: %2; border-radius: 11px; padding: 3px 10px; }"_s
                                  .arg(styleColor(withOpacity(brand.softAccent, 0.9)), styleColor(theme.scheme().primaryText));
    for (const QString &word : brand.loginChips) {
        QLabel *label = chip(word);
        label->setStyleSheet(chipSheet);
        row->addWidget(label);
    }
    row->addStretch();
    m_chips->setVisible(!brand.loginChips.isEmpty());
}

// Copies the controller's whole state to the widgets, so the one changed() signal serves for
// errors, busy flag and policy alike.
void LoginScreen::refresh()
{
    const bool busy = m_controller->isBusy();
    m_identifier->setErrorText(m_controller->identifierError());
    m_password->setErrorText(m_controller->passwordError());
    m_signIn->setVisible(!busy);
    m_spinner->setVisible(busy);
    m_forgot->setEnabled(!busy);
    m_register->setEnabled(!busy);
    // The policy alone decides whether the link is shown; the busy flag only disables it.
    m_register->setVisible(m_controller->isRegistrationOpen());
}

void LoginScreen::submit()
{
    // The return value isn't needed: field errors arrive through changed(), the outcome through
    // signedIn() or notice().
    m_controller->signIn(m_identifier->text(), m_password->text());
}

void LoginScreen::openPasswordReset()
{
    // Outside a page stack nothing opens. The reset page gets the identifier when it looks like an
    // e-mail address, otherwise an empty string.
    if (PageStack *pages = PageStack::of(this))
        pages->push(new PasswordResetScreen(m_context, LoginController::resetEmailFor(m_identifier->text())));
}

void LoginScreen::openRegistration()
{
    if (PageStack *pages = PageStack::of(this))
        pages->push(new RegisterScreen(m_context));
}

void LoginScreen::enterHome()
{
    // Uses replace(), unlike the two links, so that the home page takes this page's place instead
    // of being stacked on it.
    if (PageStack *pages = PageStack::of(this))
        pages->replace(m_context.makeHome());
}

void LoginScreen::mousePressEvent(QMouseEvent *event)
{
    // A click that reaches the screen itself, not one of its controls, ends text entry before the
    // default handling runs.
    dropTextFocus(this);
    QWidget::mousePressEvent(event);
}

} // namespace kavrel
