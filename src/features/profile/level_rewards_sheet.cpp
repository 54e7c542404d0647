/*
 * Shows the level rewards in a bottom sheet and rebuilds its whole content whenever the controller
 * reports a change. The controller holds the state and the view just draws it: a ring while
 * loading, an error with a retry button, or a summary and one tile per reward. Button presses go
 * to the controller, whose changed() signal leads back to rebuild(). The controller belongs to the
 * view and ends with it.
 */
#include "level_rewards_sheet.h"

#include "api_error.h"
#include "app_theme.h"
#include "bottom_sheet.h"
#include "busy_button.h"
#include "center_notice.h"
#include "icons.h"
#include "level_rewards_controller.h"
#include "points_sheet.h"
#include "progress_ring.h"
#include "reward_icons.h"
#include "reward_readers.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr qreal kSheetHeight = 0.72;
constexpr int kBadge = 44;

QWidget *levelBadge(int level, const QColor &color)
{
    auto *badge = new QLabel(u"LV%1"_s.arg(level));
    badge->setTextFormat(Qt::PlainText);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(kBadge, kBadge);
    // A radius of half the side, 44 / 2 = 22, turns the square label into a circle.
    badge->setStyleSheet(u"QLabel { background: %1; color: white; border-radius: %2px; font-weight: 700; "
                         "font-size: 13px; }"_s.arg(styleColor(color))
                             .arg(kBadge / 2));
    return badge;
}

} // namespace

LevelRewardsView::LevelRewardsView(LevelRewardsController &controller, QJsonValue userLevelInfo, QColor accent,
                                   QWidget *parent)
    : QWidget(parent), m_controller(controller), m_userLevelInfo(std::move(userLevelInfo)), m_accent(accent),
      m_column(new QVBoxLayout(this))
{
    setObjectName(u"levelRewards"_s);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    // Connected before the controller's load() is called, so that the view also sees the switch to
    // the loading state.
    connect(&controller, &LevelRewardsController::changed, this, &LevelRewardsView::rebuild);
    connect(&controller, &LevelRewardsController::centerNotice, this,
            [this](const QString &message) { showCenterNotice(this, message); });
    rebuild();
}

void LevelRewardsView::rebuild()
{
    // takeAt detaches the layout item but leaves its widget alive, so both are disposed of
    // separately. The widget waits for deleteLater because a rebuild can start inside the click of
    // one of its own buttons: a claim emits changed() at once, and deleting the button there would
    // destroy the sender during its signal.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *old = item->widget())
            old->deleteLater();
        delete item;
    }
    const AsyncValue<QJsonObject> &rewards = m_controller.rewards();
    // The data is dereferenced in the last branch, after loading and error have been ruled out, so
    // the order of these tests matters.
    if (rewards.isLoading())
        m_column->addWidget(sheetStateBox(new ProgressRing(28, 3)));
    else if (rewards.hasError())
        m_column->addWidget(failure(rewards.error));
    else
        m_column->addWidget(list(*rewards.data));
}

QWidget *LevelRewardsView::failure(std::exception_ptr error)
{
    const AppTheme &theme = activeTheme();
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(makeIcon(IconKind::error, theme.scheme().error, 32).pixmap(32, 32));
    auto *message = new TextBlock(TextRole::bodyMedium, friendlyError(error, u"读取等级奖励失败。"_s));
    message->setObjectName(u"levelRewardsError"_s);
    message->setAlignment(Qt::AlignCenter);
    auto *retry = new QPushButton(u"重试"_s);
    retry->setObjectName(u"levelRewardsRetry"_s);
    setButtonKind(retry, ButtonKind::outlined);
    // load() emits changed() at once, which replaces this whole block by the ring; a second press
    // on the same button is thus unlikely to find it.
    connect(retry, &QPushButton::clicked, &m_controller, &LevelRewardsController::load);
    column->addStretch(1);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(message);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    holder->setMinimumHeight(240);
    return holder;
}

QWidget *LevelRewardsView::list(const QJsonObject &answer)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *summary = new TextBlock(TextRole::bodyMedium, levelSummary(answer, m_userLevelInfo));
    summary->setObjectName(u"levelSummary"_s);
    summary->setWeight(QFont::DemiBold);
    auto *summaryBox = new QWidget;
    summaryBox->setObjectName(u"levelSummaryBox"_s);
    summaryBox->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one box, so the border and background do not spread to the text
    // block inside it.
    summaryBox->setStyleSheet(u"#levelSummaryBox { background: %1; border: 1px solid %2; border-radius: 14px; }"_s.arg(
        styleColor(withOpacity(m_accent, 0.10)), styleColor(withOpacity(m_accent, 0.30))));
    auto *summaryLayout = new QHBoxLayout(summaryBox);
    summaryLayout->setContentsMargins(14, 12, 14, 12);
    summaryLayout->addWidget(summary);
    column->addWidget(summaryBox);

    int index = 0;
    for (const LevelReward &reward : readLevelRewards(answer)) {
        const QColor color = _colorFromHex(reward.badgeColor, m_accent);
        auto *tile = new QWidget;
        // Numbered by position rather than by level: the style sheet below selects by this name,
        // and two rewards of the same level still get separate names and tints.
        const QString name = u"levelTile%1"_s.arg(index++);
        tile->setObjectName(name);
        tile->setAttribute(Qt::WA_StyledBackground);
        // A reward that can be claimed now stands out with a stronger tint.
        tile->setStyleSheet(u"#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }"_s.arg(
            name, styleColor(withOpacity(color, reward.claimable ? 0.12 : 0.06)),
            styleColor(withOpacity(color, reward.claimable ? 0.38 : 0.14))));
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        row->addWidget(levelBadge(reward.level, color), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *badgeName = new TextBlock(TextRole::titleMedium, reward.badgeName);
        badgeName->setWeight(QFont::DemiBold);
        auto *unlock = new TextBlock(TextRole::bodySmall, reward.unlockLine);
        unlock->setObjectName(u"levelUnlockLine"_s);
        unlock->setTone(TextTone::onSurfaceVariant);
        auto *retention = new TextBlock(TextRole::bodySmall, reward.retentionLine);
        retention->setTone(TextTone::onSurfaceVariant);
        texts->addWidget(badgeName);
        texts->addWidget(unlock);
        texts->addWidget(retention);
        row->addLayout(texts, 1);

        // A claimed reward offers its code for copying; otherwise the button claims, or reads as
        // locked while the reward is not claimable.
        if (reward.claimed) {
            auto *copy = new QPushButton(u"复制"_s);
            copy->setObjectName(u"levelCopy"_s);
            setButtonKind(copy, ButtonKind::text);
            copy->setEnabled(reward.canCopy());
            // Copied out of the reward because the loop's list is gone by the time the button is
            // pressed.
            const QString code = reward.invitationCode;
            connect(copy, &QPushButton::clicked, &m_controller, [this, code] { m_controller.copyCode(code); });
            row->addWidget(copy, 0, Qt::AlignVCenter);
        } else {
            auto *claim = new BusyButton(reward.claimable ? u"领取"_s : u"未解锁"_s);
            claim->setObjectName(u"levelClaim"_s);
            claim->setAutoRepeat(false);
            const int level = reward.level;
            // Read from the controller since a rebuild creates new buttons: the tile of a running
            // claim comes back busy and unavailable, while claims of other levels stay possible.
            claim->setBusy(m_controller.claimingLevels().contains(level));
            claim->setAvailable(reward.claimable && !m_controller.claimingLevels().contains(level));
            // The level is captured by value for the same reason as the code above. The press adds
            // it to claimingLevels and triggers a rebuild before the handler returns.
            connect(claim, &QPushButton::clicked, &m_controller, [this, level] { m_controller._claim(level); });
            row->addWidget(claim, 0, Qt::AlignVCenter);
        }
        column->addWidget(tile);
    }
    column->addStretch(1);
    return holder;
}

QCoro::Task<void> showLevelRewardsSheet(QWidget *context, QJsonValue userLevelInfo, QColor accent,
                                        SessionStore &store)
{
    auto *controller = new LevelRewardsController(store);
    auto *view = new LevelRewardsView(*controller, std::move(userLevelInfo), accent);
    // The view needs the controller in its constructor, so the parent can be set only afterwards.
    // Once the controller is destroyed with the view, answers still on their way are dropped, as
    // it is the context of its own requests.
    controller->setParent(view); // the controller goes with the sheet
    // Started before the sheet opens, so the view already holds the ring when it appears. The
    // store is kept by reference and must outlive the sheet.
    controller->load();
    BottomSheetContent content;
    content.title = u"等级奖励"_s;
    content.titleIcon = makeRewardIcon(RewardIcon::award, accent, 24);
    content.body = view;
    content.heightFactor = kSheetHeight;
    co_await showBottomSheet(context, std::move(content));
}

} // namespace kavrel
