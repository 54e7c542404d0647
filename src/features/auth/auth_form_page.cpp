/*
 * Builds the shared parts of the account screens: the page frame, the heading, the code row and
 * the send button. buildAuthFormPage nests the caller's card in a themed frame, a margin holder, a
 * scrolling column and the background, while the other functions make pieces that a caller can
 * place inside that card. Widgets are created without a parent and get one when a layout or
 * container takes them in. What depends on the theme or the code sender is set once at creation
 * and again on each change signal.
 */
#include "auth_form_page.h"

#include "app_context.h"
#include "app_theme.h"
#include "app_title_bar.h"
#include "brand_background.h"
#include "busy_button.h"
#include "email_code_sender.h"
#include "frontend_field_with_action.h"
#include "frontend_text_field.h"
#include "page_stack.h"
#include "screen_page.h"
#include "text_block.h"
#include "theme_controller.h"

#include <QFrame>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr int kCardWidth = 560;

void leave(QWidget *screen)
{
    // pop() names no screen, so without the isTop check a late back request from a covered screen
    // could close another page. A screen outside a page stack is left alone.
    if (PageStack *pages = PageStack::of(screen); pages && pages->isTop(screen))
        pages->pop();
}

} // namespace

void buildAuthFormPage(QWidget *screen, AppContext &context, const QString &title, QWidget *card)
{
    auto *bar = new AppTitleBar(title);
    // With the screen as context object, Qt drops the connection when the screen is destroyed, so
    // the captured pointer is not used after that.
    QObject::connect(bar, &AppTitleBar::backRequested, screen, [screen] { leave(screen); });

    auto *frame = new QFrame;
    frame->setObjectName(u"authCard"_s);
    setThemeRole(frame, ThemeRole::card);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(24, 24, 24, 24);
    frameLayout->addWidget(card);
    // The signal reports later changes only, so the present theme's elevation has to be applied
    // here first. The lambda holds the context by reference, which must therefore outlive the
    // frame.
    context.themes.theme().applyCardElevation(frame);
    QObject::connect(&context.themes, &ThemeController::themeChanged, frame,
                     [&context, frame] { context.themes.theme().applyCardElevation(frame); });

    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    // The margins add up with the frame's own: the card starts 16 + 24 = 40 from the holder's side
    // edges.
    holderLayout->setContentsMargins(16, 8, 16, 24);
    holderLayout->addWidget(frame);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(bar);
    // The stretch of 1 gives the column the height that the bar leaves; the bar stays outside it
    // and does not scroll away.
    contentLayout->addWidget(scrollingColumn(holder, kCardWidth), 1);

    // The screen must not have a layout yet, since Qt refuses to install a second one.
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(followingBackground(context.themes, content));
}

TextBlock *authHeading(AppContext &context)
{
    auto *heading = new TextBlock(TextRole::titleLarge, context.themes.theme().brand().appName);
    heading->setObjectName(u"authHeading"_s);
    heading->setWeight(700);
    QObject::connect(&context.themes, &ThemeController::themeChanged, heading,
                     [&context, heading] { heading->setText(context.themes.theme().brand().appName); });
    return heading;
}

QWidget *emailCodeRow(FrontendTextField *codeField, BusyButton *send)
{
    const QString label = u"邮箱验证码"_s;
    // The visible label is a separate widget, so the field needs the name itself for screen
    // readers.
    codeField->lineEdit()->setAccessibleName(label);
    // A hint for on-screen keyboards; it does not reject other characters that are typed or
    // pasted.
    codeField->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    auto *row = new QWidget;
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(makeFieldLabel(label));
    layout->addWidget(new FrontendFieldWithAction(codeField, send));
    return row;
}

BusyButton *codeSendButton(EmailCodeSender &sender)
{
    auto *button = new BusyButton(sender.caption());
    button->setObjectName(u"sendCodeButton"_s);
    setButtonKind(button, ButtonKind::outlined);
    // Keeps the button at least this wide when the caption shrinks from "发送邮件" to "60s".
    button->setMinimumWidth(112);
    const auto follow = [button, &sender] {
        button->setText(sender.caption());
        button->setBusy(sender.isSending());
        button->setAvailable(sender.canSend());
    };
    QObject::connect(&sender, &EmailCodeSender::changed, button, follow);
    // Brings the button level with a sender that is already sending or cooling down, for which no
    // signal may come soon.
    follow();
    return button;
}

} // namespace kavrel
