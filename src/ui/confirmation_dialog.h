#pragma once

#include <QString>

#include <QCoroTask>

class QWidget;

namespace kavrel {

/// What a confirmation dialog asks.
struct ConfirmationRequest
{
    QString title;
    /// Plain text under the title.
    QString message;
    QString confirmLabel;
    QString cancelLabel = QStringLiteral("取消");
    /// The confirming button is drawn in the error colour (deleting, clearing).
    bool destructive = false;
};

/// Asks the question of `request` in a form dialog over the window of `context` (barrier, Escape and
/// the cancel button dismiss it; the cancel button has the focus first, so Enter never destroys by
/// accident) and answers whether the user confirmed. Without a window the answer is false.
QCoro::Task<bool> showConfirmationDialog(QWidget *context, ConfirmationRequest request);

} // namespace kavrel
