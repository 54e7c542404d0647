#pragma once

#include "async_value.h"
#include "task_outcome.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace kavrel {

class SessionStore;

/// The daily check-in and the daily image draw of the profile tab, without widgets: their pending
/// statuses and the two operations that change the account.
///
/// Each operation sets its flag before its request starts, so a second press while it runs (a
/// double click in one turn of the event loop, a held key) sends nothing. What is shown afterwards
/// comes from the gateway: a check-in fetches both statuses again, a draw shows the status its
/// answer carries. An answer that arrives after the session user changed is dropped.
class RewardsController final : public QObject
{
    Q_OBJECT

public:
    explicit RewardsController(SessionStore &store, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(RewardsController)

    [[nodiscard]] const AsyncValue<QJsonObject> &checkInStatus() const { return m_checkInStatus; }
    [[nodiscard]] const AsyncValue<QJsonObject> &drawStatus() const { return m_drawStatus; }
    [[nodiscard]] bool checkingIn() const { return m_checkingIn; }
    [[nodiscard]] bool drawing() const { return m_drawing; }

    /// Fetches both statuses again (the profile's restart point calls it). A status already shown
    /// stays until the new one arrives. The task ends when both answers are in, with the first
    /// failure (none when both came).
    QCoro::Task<Settled<void>> restartStatuses();
    /// Fetches only the draw status again (the draw card's "重试").
    void reloadDrawStatus();

    /// Checks in for today; ignored while a check-in runs.
    void _dailyCheckIn();
    /// Draws today's image; the result is the new draw status, or none when a draw was running
    /// already, the draw failed (reported in a bottom notice) or the session changed meanwhile.
    QCoro::Task<std::optional<QJsonObject>> _drawDailyImage();

Q_SIGNALS:
    void changed();
    void centerNotice(const QString &message);
    void bottomNotice(const QString &message);
    /// A check-in went through: the account changed and every summary should be fetched again.
    void checkedIn();

private:
    QCoro::Task<Settled<void>> fetchCheckInStatus();
    QCoro::Task<Settled<void>> fetchDrawStatus();
    void setFlag(bool &flag, bool value);

    SessionStore &m_store;
    AsyncValue<QJsonObject> m_checkInStatus;
    AsyncValue<QJsonObject> m_drawStatus;
    /// Raised by every request of a status (and by a draw's answer): only the newest one counts.
    quint64 m_checkInGeneration = 0;
    quint64 m_drawGeneration = 0;
    bool m_checkingIn = false;
    bool m_drawing = false;
};

} // namespace kavrel
