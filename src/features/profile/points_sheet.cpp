/*
 * Builds the points sheet and swaps its content as the fetch finishes. showPointsSheet opens the
 * sheet with a progress ring in an inner slot, and the settled answer later replaces that ring
 * with an error text or with pointsSummaryView. That view parses the JSON once through
 * readPointsSummary and lays out the result with the small file-local builders. The builders
 * return widgets without a parent, which are owned only once a layout installed on a widget takes
 * them in.
 */
#include "points_sheet.h"

#include "api_error.h"
#include "app_theme.h"
#include "bottom_sheet.h"
#include "progress_ring.h"
#include "reward_icons.h"
#include "reward_readers.h"
#include "task_outcome.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr qreal kSheetHeight = 0.72;

QLabel *iconLabel(RewardIcon icon, const QColor &color, int size)
{
    auto *label = new QLabel;
    label->setPixmap(makeRewardIcon(icon, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// Takes over `content` and the widgets in it, since setLayout reparents them to the frame. The
// style rule is bound to `objectName`, so the border and background do not spread to the labels
// inside.
QWidget *box(QLayout *content, const QString &objectName)
{
    const AppTheme &theme = activeTheme();
    auto *frame = new QWidget;
    frame->setObjectName(objectName);
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(u"#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }"_s.arg(
        objectName, styleColor(withOpacity(theme.scheme().surface, 0.7)),
        styleColor(withOpacity(theme.scheme().outlineVariant, 0.6))));
    frame->setLayout(content);
    return frame;
}

QWidget *metric(const QString &label, const QString &value, const QColor &color)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *caption = new TextBlock(TextRole::bodySmall, label);
    caption->setTone(TextTone::onSurfaceVariant);
    auto *number = new TextBlock(TextRole::headlineSmall, value);
    number->setWeight(QFont::Bold);
    number->setColor(color);
    column->addWidget(caption);
    column->addWidget(number);
    auto *holder = new QWidget;
    holder->setLayout(column);
    return holder;
}

// One `color` serves the icon, the number and the faint background. The text column has the only
// stretch, which pushes the number to the right edge.
QWidget *tile(RewardIcon icon, const PointsLine &line, const QColor &color, const QString &objectName)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 10, 14, 10);
    row->setSpacing(12);
    row->addWidget(iconLabel(icon, color, 22), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *label = new TextBlock(TextRole::bodyMedium, line.label);
    label->setWeight(QFont::DemiBold);
    texts->addWidget(label);
    // An empty detail gets no label at all, so a one-line tile has no blank second line or extra
    // spacing.
    if (!line.detail.isEmpty()) {
        auto *detail = new TextBlock(TextRole::bodySmall, line.detail);
        detail->setTone(TextTone::onSurfaceVariant);
        texts->addWidget(detail);
    }
    row->addLayout(texts, 1);
    auto *delta = new TextBlock(TextRole::titleMedium, _signed(line.delta));
    delta->setWeight(QFont::Bold);
    delta->setColor(color);
    row->addWidget(delta, 0, Qt::AlignVCenter);
    QWidget *frame = box(row, objectName);
    // The appended rule has the same selector as the one from box(), so it wins for the background
    // only; the border and the corner radius of the first rule stay in force.
    frame->setStyleSheet(frame->styleSheet() +
                         u"#%1 { background: %2; }"_s.arg(objectName, styleColor(withOpacity(color, 0.07))));
    return frame;
}

QWidget *heading(const QString &text)
{
    auto *title = new TextBlock(TextRole::titleMedium, text);
    title->setWeight(QFont::DemiBold);
    return title;
}

} // namespace

// Equal stretches above and below keep `child` in the middle when the sheet is higher than the
// minimum. The holder becomes the child's parent.
QWidget *sheetStateBox(QWidget *child)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    holder->setMinimumHeight(240);
    return holder;
}

// The returned view has no parent: the caller must place it in a layout or delete it.
QWidget *pointsSummaryView(const QJsonObject &answer, const QColor &accent)
{
    const AppTheme &theme = activeTheme();
    const PointsSummary summary = readPointsSummary(answer);
    auto *view = new QWidget;
    view->setObjectName(u"pointsSummary"_s);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *metrics = new QHBoxLayout;
    metrics->setContentsMargins(16, 14, 16, 14);
    metrics->addWidget(metric(u"当前积分"_s, QString::number(summary.points), theme.scheme().onSurface), 1);
    // Only a loss is shown in the error colour: -5 takes `error`, while 0 and 5 take `primary`.
    const QColor deltaColor = summary.todayDelta < 0 ? theme.scheme().error : theme.scheme().primary;
    QWidget *today = metric(u"当日变化"_s, _signed(summary.todayDelta), deltaColor);
    today->setObjectName(u"pointsTodayDelta"_s);
    metrics->addWidget(today, 1);
    column->addWidget(box(metrics, u"pointsMetrics"_s));

    column->addSpacing(4);
    column->addWidget(heading(summary.heading));
    auto *hint = new TextBlock(TextRole::bodySmall, summary.resetHint);
    hint->setTone(TextTone::onSurfaceVariant);
    column->addWidget(hint);
    if (summary.events.isEmpty()) {
        auto *none = new QHBoxLayout;
        none->setContentsMargins(14, 14, 14, 14);
        auto *text = new TextBlock(TextRole::bodyMedium, u"当日还没有积分变化"_s);
        text->setTone(TextTone::onSurfaceVariant);
        none->addWidget(text);
        column->addWidget(box(none, u"pointsNoEvents"_s));
    }
    // Gains use the caller's accent here, not the theme's primary colour as the metric above does.
    // An empty list skips the loop, leaving just the box with the hint.
    for (const PointsLine &event : summary.events)
        column->addWidget(tile(RewardIcon::clock, event, event.delta < 0 ? theme.scheme().error : accent,
                               u"pointsEvent"_s));
    column->addSpacing(4);
    column->addWidget(heading(u"积分规则"_s));
    for (const PointsLine &rule : summary.rules)
        column->addWidget(tile(RewardIcon::plus, rule, accent, u"pointsRule"_s));
    // Takes up the spare height, so that a short list stays at the top instead of being spread
    // out.
    column->addStretch(1);
    return view;
}

QCoro::Task<void> showPointsSheet(QWidget *context, QCoro::Task<QJsonObject> summary, QColor accent)
{
    auto *body = new QWidget;
    body->setObjectName(u"pointsSheet"_s);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The slot is what gets refilled; `body` itself is handed to the sheet and stays the same
    // widget throughout.
    auto *slot = new QWidget;
    auto *slotLayout = new QVBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->addWidget(sheetStateBox(new ProgressRing(28, 3)));
    column->addWidget(slot, 1);

    // Connecting instead of awaiting lets the sheet open while the fetch still runs. With `slot`
    // as the context, closing the sheet first drops the callback, which would otherwise use a
    // destroyed layout.
    QCoro::connect(settled(std::move(summary)), slot, [slotLayout, accent](const Settled<QJsonObject> &outcome) {
        // takeAt() hands over the item but not its widget, so both are deleted. Without the first
        // delete the ring would stay visible beside the new content.
        while (QLayoutItem *item = slotLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (outcome.failure) {
            auto *message = new TextBlock(TextRole::bodyMedium, friendlyError(outcome.failure, u"读取积分明细失败。"_s));
            message->setObjectName(u"pointsError"_s);
            message->setTone(TextTone::error);
            message->setAlignment(Qt::AlignCenter);
            slotLayout->addWidget(sheetStateBox(message));
            return;
        }
        // `value` may be read here because the failure branch has already returned.
        slotLayout->addWidget(pointsSummaryView(*outcome.value, accent));
    });

    BottomSheetContent content;
    content.title = u"积分明细"_s;
    content.titleIcon = makeRewardIcon(RewardIcon::coin, accent, 24);
    content.body = body;
    content.heightFactor = kSheetHeight;
    co_await showBottomSheet(context, std::move(content));
}

} // namespace kavrel
