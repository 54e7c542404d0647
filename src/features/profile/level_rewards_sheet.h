#pragma once

#include <QColor>
#include <QJsonValue>
#include <QWidget>

#include <QCoroTask>

class QVBoxLayout;

namespace kavrel {

class LevelRewardsController;
class SessionStore;

/// The body of the level rewards sheet: a ring while the list is fetched, the failure with "重试",
/// or the summary and one tile per reward with its "领取" / "未解锁" / "复制" button. It follows
/// its controller.
class LevelRewardsView final : public QWidget
{
    Q_OBJECT

public:
    LevelRewardsView(LevelRewardsController &controller, QJsonValue userLevelInfo, QColor accent,
                     QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(LevelRewardsView)

private:
    void rebuild();
    [[nodiscard]] QWidget *failure(std::exception_ptr error);
    [[nodiscard]] QWidget *list(const QJsonObject &answer);

    LevelRewardsController &m_controller;
    QJsonValue m_userLevelInfo;
    QColor m_accent;
    QVBoxLayout *m_column;
};

/// Opens the "等级奖励" sheet (72 % of the window high) over `context` and waits until it is closed;
/// `userLevelInfo` stands in when the answer has no "level_info".
QCoro::Task<void> showLevelRewardsSheet(QWidget *context, QJsonValue userLevelInfo, QColor accent,
                                        SessionStore &store);

} // namespace kavrel
