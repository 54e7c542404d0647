#pragma once

#include <QString>

#include <QCoroTask>

class QWidget;

namespace kavrel {

/// "提示词详情": a bottom sheet of 72 % of the window's height with the whole prompt as selectable,
/// scrolling plain text (or "未记录提示词") and a copy button ("复制提示词", disabled for an empty
/// prompt) that puts the trimmed prompt on the clipboard with the notice "提示词已复制".
QCoro::Task<void> showPromptDetails(QWidget *context, QString prompt);

/// Puts the trimmed `prompt` on the clipboard and confirms with "提示词已复制" over `context`; an
/// empty prompt does nothing.
void copyPromptText(QWidget *context, const QString &prompt);

} // namespace kavrel
