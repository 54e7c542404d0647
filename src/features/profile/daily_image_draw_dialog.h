#pragma once

#include <QJsonObject>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <functional>

class QPushButton;
class QVariantAnimation;
class QVBoxLayout;

namespace kavrel {

class BusyButton;
class ImageCacheService;
class RewardsController;
class TextBlock;

/// The summoning animation of the daily draw: a 180-high panel in the skin's accents where two
/// outlined squares turn against each other around a tilting, breathing "今日" card, one cycle every
/// 1400 ms, with a caption at the bottom. With reduced motion it stands still at the cycle's start.
class DailyImageDrawSummon final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int cycleMs = 1400;

    explicit DailyImageDrawSummon(const QString &caption, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(DailyImageDrawSummon)

    /// The position in the cycle, 0 to 1.
    [[nodiscard]] qreal phase() const { return m_phase; }
    [[nodiscard]] bool isAnimating() const;
    [[nodiscard]] QSize sizeHint() const override { return {320, 180}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString m_caption;
    QVariantAnimation *m_cycle;
    qreal m_phase = 0;
};

/// Waits the given time; tests replace it to see how long the dialog waits.
using DrawWait = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

/// The body of the "每日一图" dialog. It keeps its own copy of the draw status (the card does not
/// update it) and shows the summoning at least 920 ms whenever a draw runs, however fast the answer.
class DailyImageDrawPanel final : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds minimumSummoning{920};
    static constexpr int previewSwitchMs = 260;

    DailyImageDrawPanel(RewardsController &rewards, ImageCacheService &cache, QJsonObject status,
                        DrawWait wait = {}, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(DailyImageDrawPanel)

    [[nodiscard]] const QJsonObject &status() const { return m_status; }
    [[nodiscard]] bool summoning() const { return m_summoning; }
    [[nodiscard]] BusyButton *drawButton() const { return m_draw; }
    [[nodiscard]] QPushButton *closeButton() const { return m_close; }
    /// The draw button's press: ignored unless the button is enabled.
    void draw();

Q_SIGNALS:
    /// A picture of the panel was pressed: the preview opens with its address and caption.
    void previewRequested(const QString &url, const QString &caption);

private:
    QCoro::Task<void> runDraw();
    void rebuild();
    [[nodiscard]] QWidget *preview();
    [[nodiscard]] QWidget *details();
    [[nodiscard]] QWidget *recent();

    RewardsController &m_rewards;
    ImageCacheService &m_cache;
    QJsonObject m_status;
    DrawWait m_wait;
    bool m_summoning = false;
    TextBlock *m_text;
    QWidget *m_previewSlot;
    QWidget *m_detailsSlot;
    QWidget *m_recentSlot;
    QPushButton *m_close;
    BusyButton *m_draw;
};

/// Opens the "每日一图" dialog with `status` and waits until it is closed. A picture pressed inside
/// opens the image preview (saving allowed) over it.
QCoro::Task<void> showDailyImageDrawDialog(QWidget *context, RewardsController &rewards, ImageCacheService &cache,
                                           QJsonObject status);

} // namespace kavrel
