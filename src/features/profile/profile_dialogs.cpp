/*
 * Builds the profile sheets and dialogs and lets the caller await how the user left them. Bodies
 * and fields are created without a parent and handed over for display; closing buttons look up
 * their route when clicked and finish it with an int, which the awaiting function may map to an
 * enum value or a bool. Dialogs that change the account read their fields at the moment of saving
 * and pass the texts to ProfileController. They hold it through a QPointer, because a dialog can
 * still be open after the controller has gone.
 */
#include "profile_dialogs.h"

#include "api_error.h"
#include "app_brand.h"
#include "app_theme.h"
#include "bottom_sheet.h"
#include "brand_notifier.h"
#include "center_notice.h"
#include "confirmation_dialog.h"
#include "email_code_sender.h"
#include "frontend_dialog.h"
#include "frontend_field_with_action.h"
#include "frontend_password_field.h"
#include "frontend_save_dialog.h"
#include "frontend_text_field.h"
#include "icons.h"
#include "profile_controller.h"
#include "progress_ring.h"
#include "stable_form_dialog.h"
#include "task_outcome.h"
#include "text_block.h"
#include "value_parsers.h"
#include "widget_environment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

// A missing key or a value that is no object becomes an empty object through toObject(), so the
// second lookup needs no check. A name made of spaces trims to nothing and shows "-".
QString nameOf(const QJsonObject &record, const char *key)
{
    const QString name = textOr(record.value(QLatin1String(key)).toObject().value("name"_L1)).trimmed();
    return name.isEmpty() ? u"-"_s : name;
}

QString emailLine(const QJsonObject &user)
{
    const QString email = textOr(user.value("email"_L1)).trimmed();
    if (email.isEmpty())
        return u"未绑定"_s;
    return email + (boolish(user.value("email_verified"_L1)) ? u"（已验证）"_s : u"（未验证）"_s);
}

// The row has no parent until the caller's layout takes it. The fixed 88 px label column lets the
// values of stacked rows start at the same x, and the stretch gives the value the remaining width.
QWidget *detailLine(const QString &label, const QString &value)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto *name = new TextBlock(TextRole::bodyMedium, label);
    name->setTone(TextTone::onSurfaceVariant);
    name->setFixedWidth(88);
    auto *text = new TextBlock(TextRole::bodyMedium, value);
    layout->addWidget(name);
    layout->addWidget(text, 1);
    return row;
}

// A button that closes the sheet or dialog holding it with `result`.
QPushButton *closingButton(const QString &label, const QString &objectName, int result, ButtonKind kind)
{
    auto *button = new QPushButton(label);
    button->setObjectName(objectName);
    setButtonKind(button, kind);
    // The route is looked up at click time because the button is built before it sits in any
    // dialog; a click outside a route does nothing. `result` is copied, since this function has
    // returned by then.
    QObject::connect(button, &QPushButton::clicked, button, [button, result] {
        if (FrontendDialogRoute *route = FrontendDialogRoute::of(button))
            route->done(result);
    });
    return button;
}

} // namespace

// `user` and `gatewayHost` are taken by value, so the coroutine frame owns its copies while the
// sheet is open. The buttons carry their ProfileDetailsChoice as an int, and that number comes
// back as the sheet's result.
QCoro::Task<ProfileDetailsChoice> showProfileDetails(QWidget *context, QJsonObject user, QString gatewayHost)
{
    auto *body = new QWidget;
    body->setObjectName(u"profileDetails"_s);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    const QString displayName = textOr(user.value("display_name"_L1)).trimmed();
    const QString username = textOr(user.value("username"_L1)).trimmed();
    auto *name = new TextBlock(TextRole::titleLarge, displayName.isEmpty() ? u"未知用户"_s : displayName);
    name->setWeight(QFont::Bold);
    auto *handle = new TextBlock(TextRole::bodyMedium, u"@"_s + (username.isEmpty() ? u"-"_s : username));
    handle->setTone(TextTone::onSurfaceVariant);
    column->addWidget(name);
    column->addWidget(handle);
    column->addSpacing(12);
    column->addWidget(detailLine(u"角色"_s, nameOf(user, "role")));
    column->addWidget(detailLine(u"用户组"_s, nameOf(user, "group")));
    column->addWidget(detailLine(u"邮箱"_s, emailLine(user)));
    column->addWidget(detailLine(u"登录网关"_s, gatewayHost));
    column->addSpacing(16);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(closingButton(u"编辑资料"_s, u"detailsEditProfile"_s, int(ProfileDetailsChoice::editProfile),
                                     ButtonKind::raised));
    buttons->addWidget(closingButton(u"绑定邮箱"_s, u"detailsBindEmail"_s, int(ProfileDetailsChoice::bindEmail),
                                     ButtonKind::outlined));
    buttons->addWidget(closingButton(u"修改密码"_s, u"detailsChangePassword"_s,
                                     int(ProfileDetailsChoice::changePassword), ButtonKind::outlined));
    buttons->addStretch(1);
    column->addLayout(buttons);

    BottomSheetContent content;
    content.title = u"个人资料"_s;
    content.body = body;
    const int result = co_await showBottomSheet(context, std::move(content));
    // The buttons return 1, 2 or 3, in the order of the enum, where `none` is 0. The cast does not
    // check its range, so a new closing value needs an enumerator or a caller that ignores it.
    co_return static_cast<ProfileDetailsChoice>(result);
}

QCoro::Task<bool> editProfileDialog(QWidget *context, ProfileController &controller, QJsonObject user)
{
    const bool editable = ProfileController::usernameEditable(user);
    auto *account = new FrontendTextField(u"账号"_s, editable ? u"4–24 位，以小写字母开头，可包含数字、下划线或短横线"_s
                                                             : u"当前账号不允许修改账号名"_s);
    account->setObjectName(u"editProfileAccount"_s);
    account->setText(textOr(user.value("username"_L1)));
    // A disabled field still holds its text, so the save below sends the unchanged account name
    // along with the display name.
    account->setEnabled(editable);
    auto *name = new FrontendTextField(u"显示名称"_s, u"2–32 个字符"_s);
    name->setObjectName(u"editProfileName"_s);
    name->setText(textOr(user.value("display_name"_L1)));
    const QPointer<ProfileController> target(&controller);
    // The lambda runs when the dialog saves, so it reads what the fields hold then. It contains no
    // co_await and simply returns the controller's task; with the controller gone, it throws
    // before any task exists.
    const SaveAction save = [target, account, name]() -> QCoro::Task<void> {
        if (!target)
            throw LocalError(QString());
        return target->saveProfile(account->text(), name->text());
    };
    const QList<QWidget *> fields{account, name};
    return FrontendSaveDialog::open(context, u"编辑个人资料"_s, fields, save);
}

QCoro::Task<bool> changePasswordDialog(QWidget *context, ProfileController &controller)
{
    auto *current = new FrontendPasswordField(u"当前密码"_s);
    current->setObjectName(u"passwordCurrent"_s);
    auto *next = new FrontendPasswordField(u"新密码"_s, u"至少 10 位，包含大小写字母、数字和特殊字符"_s);
    next->setObjectName(u"passwordNew"_s);
    auto *repeat = new FrontendPasswordField(u"确认新密码"_s);
    repeat->setObjectName(u"passwordRepeat"_s);
    const QPointer<ProfileController> target(&controller);
    const SaveAction save = [target, current, next, repeat]() -> QCoro::Task<void> {
        if (!target)
            throw LocalError(QString());
        // The two new passwords are not compared here; all three texts go to the controller as
        // typed.
        return target->changePassword(current->text(), next->text(), repeat->text());
    };
    const QList<QWidget *> fields{current, next, repeat};
    return FrontendSaveDialog::open(context, u"修改密码"_s, fields, save);
}

QCoro::Task<bool> bindEmailDialog(QWidget *context, SessionStore &store, ProfileController &controller,
                                  QString currentEmail)
{
    constexpr int bound = 1;
    const QPointer<ProfileController> target(&controller);
    // Builds the form once the route exists. The store is captured by reference and the controller
    // through a QPointer, so the store must outlive the dialog while the controller need not.
    FrontendDialogBuilder builder = [&store, target, currentEmail](FrontendDialogRoute &route) -> QWidget * {
        auto *email = new FrontendTextField(u"邮箱"_s, u"绑定后可用邮箱密码登录和找回密码"_s);
        email->setObjectName(u"bindEmailAddress"_s);
        email->setText(currentEmail);
        // The hints steer on-screen keyboards and do not restrict typing, so emailCodeError and
        // bindEmailError check the texts later.
        email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        auto *code = new FrontendTextField(u"验证码"_s);
        code->setObjectName(u"bindEmailCode"_s);
        code->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
        auto *send = new QPushButton(u"发送邮件"_s);
        send->setObjectName(u"bindEmailSend"_s);
        setButtonKind(send, ButtonKind::outlined);
        auto *fields = new QWidget;
        auto *column = new QVBoxLayout(fields);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(email);
        column->addWidget(new FrontendFieldWithAction(code, send));

        auto *cancel = closingButton(u"取消"_s, u"bindEmailCancel"_s, FrontendDialogRoute::dismissed, ButtonKind::text);
        auto *confirm = new QPushButton(u"绑定"_s);
        confirm->setObjectName(u"bindEmailConfirm"_s);
        auto *dialog = new StableFormDialog(u"绑定邮箱"_s, fields, {cancel, confirm});
        dialog->setObjectName(u"bindEmailDialog"_s);

        // The sender lives with the dialog: closing it stops the cooldown's ticker.
        auto *sender = new EmailCodeSender(store, EmailCodeSender::Purpose::binding, dialog);
        // Derives the button from the sender's state on each `changed` signal: "…" while a request
        // is under way, otherwise the sender's caption, clickable only when canSend() agrees.
        // Until the first signal the button keeps the label given above.
        const auto refresh = [send, sender] {
            send->setText(sender->isSending() ? u"…"_s : sender->caption());
            send->setEnabled(sender->canSend());
        };
        QObject::connect(sender, &EmailCodeSender::changed, send, refresh);
        QObject::connect(sender, &EmailCodeSender::notice, dialog,
                         [dialog](const QString &message) { showCenterNotice(dialog, message); });
        QObject::connect(send, &QPushButton::clicked, dialog, [dialog, email, sender] {
            if (const auto error = ProfileController::emailCodeError(email->text())) {
                showCenterNotice(dialog, *error);
                return;
            }
            sender->send(email->text());
        });
        // Checks the texts, then the controller, and only then locks the form, so an early return
        // leaves both buttons usable. `route` is held by reference; with the dialog as context,
        // the connection ends when the dialog is destroyed.
        QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, email, code, confirm, cancel, target, &route] {
            if (const auto error = ProfileController::bindEmailError(email->text(), code->text())) {
                showCenterNotice(dialog, *error);
                return;
            }
            if (!target)
                return;
            // Both buttons stay off while the request runs, which prevents a second bind and a
            // cancel that would hide its outcome.
            confirm->setEnabled(false);
            cancel->setEnabled(false);
            confirm->setText(u"绑定中…"_s);
            // settled() delivers failure and success alike as an outcome, so one callback restores
            // the buttons in both cases. With the dialog as context, the callback is skipped if
            // the dialog has gone before the reply arrives.
            QCoro::connect(settled(target->bindEmail(email->text(), code->text())), dialog,
                           [dialog, confirm, cancel, &route](const Settled<void> &outcome) {
                               confirm->setEnabled(true);
                               cancel->setEnabled(true);
                               confirm->setText(u"绑定"_s);
                               // After a failure the dialog stays open with the typed texts for
                               // another try.
                               if (outcome.failure)
                                   showCenterNotice(dialog, friendlyError(outcome.failure, u"绑定邮箱失败。"_s));
                               else
                                   route.done(bound);
                           });
        });
        return dialog;
    };
    const int result = co_await showFrontendDialog(context, std::move(builder), {}, false);
    co_return result == bound;
}

QCoro::Task<void> chooseThemeSheet(QWidget *context, BrandNotifier &brands)
{
    auto *body = new QWidget;
    body->setObjectName(u"themeChoices"_s);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The current id is read once, before the buttons are built; a choice closes the sheet, so the
    // check mark does not have to move.
    const QString current = brands.brand().id();
    const QColor checkColor = activeTheme().scheme().primary;
    for (const AppBrand &brand : AppBrands::all()) {
        const QColor accent = brand.accent;
        const QIcon circle = paintedIcon(32, [accent](QPainter &painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawEllipse(QRectF(0, 0, 32, 32));
            // A small palette: three dots on the disc.
            painter.setBrush(Qt::white);
            for (const QPointF &dot : {QPointF(11, 12), QPointF(20, 11), QPointF(22, 20)})
                painter.drawEllipse(dot, 2.6, 2.6);
        });
        auto *choice = new QPushButton(circle, brand.appName);
        choice->setObjectName(u"theme_"_s + brand.id());
        choice->setIconSize(QSize(32, 32));
        setButtonKind(choice, ButtonKind::text);
        choice->setStyleSheet(u"QPushButton { text-align: left; padding: 8px 12px; }"_s);
        if (brand.id() == current) {
            choice->setLayoutDirection(Qt::LeftToRight);
            auto *mark = new QLabel(choice);
            mark->setPixmap(makeIcon(IconKind::check, checkColor, 20).pixmap(20, 20));
            mark->setObjectName(u"themeCurrentMark"_s);
            // A layout inside the button places the mark at its right edge: the stretch pushes it
            // over, and the 12 px margin equals the side padding in the style sheet.
            auto *row = new QHBoxLayout(choice);
            row->setContentsMargins(0, 0, 12, 0);
            row->addStretch(1);
            row->addWidget(mark);
        }
        const QString id = brand.id();
        // The brand changes before the route closes. `id` is a copy, while `brands` is a reference
        // that must live as long as the sheet. The result 1 is not read, and picking the current
        // brand takes the same path.
        QObject::connect(choice, &QPushButton::clicked, choice, [choice, &brands, id] {
            brands.setBrand(id);
            if (FrontendDialogRoute *route = FrontendDialogRoute::of(choice))
                route->done(1);
        });
        column->addWidget(choice);
    }
    BottomSheetContent content;
    content.title = u"主题风格"_s;
    content.body = body;
    co_await showBottomSheet(context, std::move(content));
}

QCoro::Task<bool> offerUpdateDialog(QWidget *context, AppUpdateInfo info)
{
    // The request is a local of the coroutine, so it stays alive until the confirmation dialog has
    // been answered.
    ConfirmationRequest request;
    request.title = u"发现新版本 "_s + info.versionName;
    request.message = u"安装包大小: "_s + ProfileController::_formatBytes(info.fileSize) + u"\n"_s +
                      ProfileController::_briefReleaseNotes(info.releaseNotes);
    request.confirmLabel = u"下载更新"_s;
    request.cancelLabel = u"稍后"_s;
    co_return co_await showConfirmationDialog(context, request);
}

} // namespace kavrel
