/*
 * Asks a yes-or-no question through the shared dialog route. A builder creates the message, the
 * two buttons and the form around them; each button ends the route with its own result number, and
 * the awaiting coroutine turns that number into a bool.
 */
#include "confirmation_dialog.h"

#include "app_theme.h"
#include "frontend_dialog.h"
#include "stable_form_dialog.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QPushButton>

namespace kavrel {

namespace {

// Must differ from FrontendDialogRoute::dismissed, the result of the cancel button, or cancelling
// would count as consent.
constexpr int confirmed = 1;

// The route is the connection's context object, so the connection goes away with it and the
// captured reference is not used after the route is destroyed.
QPushButton *dialogButton(const QString &label, const QString &objectName, FrontendDialogRoute &route, int result)
{
    auto *button = new QPushButton(label);
    button->setObjectName(objectName);
    // Enter presses the focused button, as in a native dialog.
    button->setAutoDefault(true);
    QObject::connect(button, &QPushButton::clicked, &route, [&route, result] { route.done(result); });
    return button;
}

} // namespace

QCoro::Task<bool> showConfirmationDialog(QWidget *context, ConfirmationRequest request)
{
    // The builder is a local: GCC 12 destroys temporaries of a co_await expression twice.
    FrontendDialogBuilder builder = [request](FrontendDialogRoute &route) -> QWidget * {
        auto *message = new TextBlock(TextRole::bodyMedium, request.message);
        message->setObjectName(QStringLiteral("confirmationDialogMessage"));
        message->setTone(TextTone::onSurfaceVariant);
        QPushButton *cancel = dialogButton(request.cancelLabel, QStringLiteral("confirmationDialogCancel"), route,
                                           FrontendDialogRoute::dismissed);
        setButtonKind(cancel, ButtonKind::text);
        QPushButton *confirm =
            dialogButton(request.confirmLabel, QStringLiteral("confirmationDialogConfirm"), route, confirmed);
        // The colours are read when the dialog is built. Hover and pressed states mix 10 % and 18
        // % of the text colour into the error colour.
        if (request.destructive) {
            const ColorScheme &scheme = activeTheme().scheme();
            confirm->setStyleSheet(
                QStringLiteral("QPushButton { background-color: %1; color: %2; } "
                               "QPushButton:hover { background-color: %3; } "
                               "QPushButton:pressed { background-color: %4; }")
                    .arg(styleColor(scheme.error), styleColor(scheme.onError),
                         styleColor(blend(scheme.error, scheme.onError, 0.10)),
                         styleColor(blend(scheme.error, scheme.onError, 0.18))));
        }
        auto *dialog = new StableFormDialog(request.title, message, {cancel, confirm});
        dialog->setObjectName(QStringLiteral("confirmationDialog"));
        return dialog;
    };
    // The dialog has no input fields, so the list stays empty.
    QList<QWidget *> editors;
    const int result = co_await showFrontendDialog(context, std::move(builder), editors);
    // Every result other than the confirming one answers false.
    co_return result == confirmed;
}

} // namespace kavrel
