/*
 * Turns one submission record into a column of labels and shows it in a bottom sheet.
 * feedbackDetailBody() builds a header from icon, title, meta line and status pill and puts the
 * headed sections below it. The texts are copied into the labels, so a changed record needs a new
 * body. showFeedbackDetail() hands a body to the sheet and finishes once the sheet does.
 */
#include "feedback_detail_sheet.h"

#include "app_theme.h"
#include "bottom_sheet.h"
#include "card_pill.h"
#include "feedback_card.h"
#include "feedback_icons.h"
#include "feedback_utils.h"
#include "local_time_format.h"
#include "widget_environment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kavrel {

namespace {

constexpr qreal kSheetHeight = 0.78;

QLabel *selectableText(const QString &text, TextRole role, const QString &objectName)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    // These texts come from records. With QLabel's automatic detection, content that looks like
    // markup would be rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Must follow setTextInteractionFlags(), which sets a focus policy itself: with these flags it
    // allows focus by click only. Strong focus adds Tab, so text can be selected from the
    // keyboard.
    label->setFocusPolicy(Qt::StrongFocus);
    setTextStyle(label, role);
    return label;
}

void addSection(QVBoxLayout *column, const QString &title, const QString &text, const QString &objectName)
{
    auto *heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    setTextStyle(heading, TextRole::titleMedium);
    column->addSpacing(8);
    column->addWidget(heading);
    column->addWidget(selectableText(text, TextRole::bodyLarge, objectName));
}

} // namespace

// The widget is returned without a parent, so the caller has to give it one or delete it.
QWidget *feedbackDetailBody(const QJsonObject &record)
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("feedbackDetail"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 8, 8);
    column->setSpacing(6);

    const ColorScheme &scheme = activeTheme().scheme();
    auto *icon = new QLabel;
    icon->setPixmap(makeFeedbackIcon(FeedbackIcon::forum, scheme.primary, 28).pixmap(28, 28));
    icon->setAlignment(Qt::AlignTop);
    QLabel *title = selectableText(feedbackText(record.value(QLatin1String("title"))), TextRole::titleLarge,
                                   QStringLiteral("feedbackDetailTitle"));
    // selectableText() has already applied the text style, so its font is read back and only the
    // weight changes. Made bold earlier, the font would be overwritten by the style.
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    const QString category = feedbackField(record, "category");
    const QString meta = feedbackTypeLabel(feedbackField(record, "type")) + QStringLiteral(" · ") +
                         feedbackCategoryLabel(category) + QStringLiteral(" · ") +
                         formatLocalTime(record.value(QLatin1String("created_at")));
    QLabel *metaLine = selectableText(meta, TextRole::bodySmall, QStringLiteral("feedbackDetailMeta"));
    auto *status = new CardPill;
    status->setObjectName(QStringLiteral("feedbackDetailStatus"));
    styleStatusPill(*status, feedbackField(record, "status"));

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(title);
    titles->addWidget(metaLine);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(icon, 0, Qt::AlignTop);
    header->addLayout(titles, 1);
    header->addWidget(status, 0, Qt::AlignTop);
    column->addLayout(header);

    addSection(column, QStringLiteral("内容"), feedbackText(record.value(QLatin1String("content"))),
               QStringLiteral("feedbackDetailContent"));
    // An empty category still has its label in the meta line but gets no section.
    if (!category.isEmpty())
        addSection(column, QStringLiteral("分类"), feedbackCategoryLabel(category),
                   QStringLiteral("feedbackDetailCategory"));
    // Unlike the category, this section is added for each record, so a missing reply is stated
    // rather than left out.
    const QString reply = feedbackReply(record);
    addSection(column, QStringLiteral("管理员回复"), reply.isEmpty() ? QStringLiteral("管理员还没有回复") : reply,
               QStringLiteral("feedbackDetailReply"));
    if (const QJsonValue updated = record.value(QLatin1String("updated_at")); !feedbackText(updated, {}).isEmpty())
        addSection(column, QStringLiteral("更新时间"), formatLocalTime(updated),
                   QStringLiteral("feedbackDetailUpdated"));
    // Takes up spare height, so a short record stays at the top instead of spreading over the
    // sheet.
    column->addStretch(1);
    return body;
}

// The record is taken by value, so the caller's object need not outlive the call.
QCoro::Task<void> showFeedbackDetail(QWidget *context, QJsonObject record)
{
    // A local: GCC 12 destroys temporaries of a co_await expression twice.
    BottomSheetContent content{QStringLiteral("反馈详情"), feedbackDetailBody(record), {}, kSheetHeight,
                               makeFeedbackIcon(FeedbackIcon::forum, activeTheme().scheme().primary, 24)};
    co_await showBottomSheet(context, std::move(content));
}

} // namespace kavrel
