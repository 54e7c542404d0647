#pragma once

#include "async_value.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

namespace kavrel {

class SessionStore;

/// The level rewards sheet without widgets: the list as the gateway has it, and claims. A level
/// joins `claimingLevels` before its request starts, so that a second press sends nothing; after a
/// claim the list is fetched again, nothing is changed locally.
class LevelRewardsController final : public QObject
{
    Q_OBJECT

public:
    explicit LevelRewardsController(SessionStore &store, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(LevelRewardsController)

    [[nodiscard]] const AsyncValue<QJsonObject> &rewards() const { return m_rewards; }
    [[nodiscard]] const QSet<int> &claimingLevels() const { return m_claimingLevels; }

    /// Fetches the list (again); the sheet shows the waiting state meanwhile.
    void load();
    /// Claims the reward of `level`; ignored while a claim of that level runs. A code in the answer
    /// is copied to the clipboard.
    void _claim(int level);
    /// Copies an invitation code to the clipboard and says so.
    void copyCode(const QString &code);

Q_SIGNALS:
    void changed();
    void centerNotice(const QString &message);

private:
    SessionStore &m_store;
    AsyncValue<QJsonObject> m_rewards;
    quint64 m_generation = 0;
    QSet<int> m_claimingLevels;
};

} // namespace kavrel
