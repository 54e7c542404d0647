/*
 * Handles the stored prompt of an image record in two ways: it copies the text at once, or shows
 * it in a bottom sheet whose copy button goes through the same copy function. Both trim the prompt
 * first, so the text shown and the text copied agree.
 */
#include "compendium_prompt_sheet.h"

#include "action_icons.h"
#include "app_theme.h"
#include "bottom_sheet.h"
#include "center_notice.h"
#include "widget_environment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace kavrel {

void copyPromptText(QWidget *context, const QString &prompt)
{
    const QString trimmed = prompt.trimmed();
    if (trimmed.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(trimmed);
    showCenterNotice(context, QStringLiteral("提示词已复制"));
}

// The prompt is taken by value so that the coroutine frame owns it; a reference to a caller's
// temporary would dangle once the coroutine has suspended.
QCoro::Task<void> showPromptDetails(QWidget *context, QString prompt)
{
    const QString trimmed = prompt.trimmed();
    auto *text = new QLabel(trimmed.isEmpty() ? QStringLiteral("未记录提示词") : trimmed);
    text->setObjectName(QStringLiteral("promptDetailsText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFocusPolicy(Qt::StrongFocus);
    setTextStyle(text, TextRole::bodyLarge);

    auto *copy = new QToolButton;
    copy->setObjectName(QStringLiteral("promptDetailsCopy"));
    copy->setToolTip(plainToolTip(QStringLiteral("复制提示词")));
    copy->setAccessibleName(QStringLiteral("复制提示词"));
    copy->setAutoRaise(true);
    copy->setIconSize(QSize(20, 20));
    copy->setIcon(makeActionIcon(ActionIcon::copy, activeTheme().scheme().onSurfaceVariant, 20));
    copy->setEnabled(!trimmed.isEmpty());
    // A click may come after `context` is destroyed. The QPointer then reads null and the notice
    // is shown over the button instead.
    const QPointer<QWidget> guarded(context);
    QObject::connect(copy, &QToolButton::clicked, copy, [guarded, copy, trimmed] {
        copyPromptText(guarded ? guarded.data() : copy, trimmed);
    });

    // A local: GCC 12 destroys temporaries of a co_await expression twice.
    BottomSheetContent content{QStringLiteral("提示词详情"), text, {copy}, 0.72};
    co_await showBottomSheet(context, std::move(content));
}

} // namespace kavrel
