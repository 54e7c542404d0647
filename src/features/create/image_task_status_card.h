#pragma once

#include "image_tasks.h"

#include <QDateTime>
#include <QFrame>
#include <QTimer>

#include <functional>
#include <optional>

class QProgressBar;

namespace kavrel {

class SessionStore;
class TextBlock;

/// The card at the top of a creation screen's results while a task runs: what is being made (or
/// recovered), an indeterminate bar, how many images have come back and how long the task has waited,
/// and a hint that changes after two minutes of waiting (or the recovery status). It shows nothing
/// without progress.
///
/// Once a second it rewrites only its waiting time: the line keeps its height, so no layout pass goes
/// beyond the card and nothing else repaints. The clock rests while the card is hidden and reads the
/// time again as soon as it is shown. Screen readers read the card; the waiting time is not announced
/// each second.
class ImageTaskStatusCard final : public QFrame
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    /// `clock`: the current time; the system clock when empty.
    explicit ImageTaskStatusCard(SessionStore &store, Clock clock = {}, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ImageTaskStatusCard)

    /// "s 秒" under a minute, else "m 分 s 秒".
    [[nodiscard]] static QString elapsedText(qint64 seconds);
    /// "正在恢复图片结果" while recovering, else "正在生成图片" or "正在修改图片".
    [[nodiscard]] static QString title(ImageTaskKind kind, bool recovering);
    /// The recovery status when there is one, else the waiting hint (the long one from 120 seconds).
    [[nodiscard]] static QString hint(const std::optional<QString> &recoveryStatus, qint64 seconds);
    /// "已返回 c / t 张 · 已等待 " and the elapsed text.
    [[nodiscard]] static QString progressLine(const ImageTaskProgress &progress, qint64 seconds);

    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString progressText() const { return m_line; }
    [[nodiscard]] QString hintText() const;
    [[nodiscard]] const QTimer &clockTimer() const { return m_timer; }

    /// What the timer does every second: reads the time and rewrites what depends on it.
    void tick();
    /// Replaces the clock (tests move the time on).
    void setClock(Clock clock) { m_clock = std::move(clock); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class ProgressLine;

    void refresh();
    [[nodiscard]] qint64 elapsedSeconds() const;

    SessionStore &m_store;
    Clock m_clock;
    QTimer m_timer;
    TextBlock *m_title;
    QProgressBar *m_bar;
    ProgressLine *m_lineView;
    TextBlock *m_hint;
    QString m_line;
};

} // namespace kavrel
