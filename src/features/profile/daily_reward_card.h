#pragma once

#include "reward_icons.h"

#include <QAbstractButton>
#include <QColor>

class QLabel;

namespace kavrel {

class ProgressRing;
class TextBlock;

/// A card of the profile list for a daily reward (the check-in, the daily draw): a round icon in a
/// colour, the title, a subtitle of up to two lines and a trailing caption in a colour, or a
/// progress ring while something runs. The whole card is pressable when enabled.
class DailyRewardCard final : public QAbstractButton
{
    Q_OBJECT

public:
    DailyRewardCard(RewardIcon icon, const QString &title, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(DailyRewardCard)

    void setIconColor(const QColor &color);
    void setSubtitle(const QString &subtitle);
    [[nodiscard]] QString subtitle() const;
    /// The trailing caption and its colour.
    void setTrailing(const QString &caption, const QColor &color);
    [[nodiscard]] QString trailing() const;
    /// The ring instead of the caption.
    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const { return m_busy; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RewardIcon m_icon;
    QColor m_iconColor;
    TextBlock *m_title;
    TextBlock *m_subtitle;
    TextBlock *m_trailing;
    ProgressRing *m_ring;
    bool m_busy = false;
};

} // namespace kavrel
