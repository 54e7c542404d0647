#pragma once

#include "image_task_kind.h"

#include <QJsonObject>
#include <QFrame>

namespace kavrel {

class ImageQuotaPriceLine;
class SegmentedSwitch;
class SessionStore;
class TextBlock;

/// The card at the top of a creation screen's controls, for one kind of task: the quota left
/// (lightning), the history room (bookmark), the image-line switch "VIP" / "一般" when the user may
/// choose (its pick recorded in the session store), the price line and the daily reset hint. It
/// follows the quota and retention summaries, the capabilities, the picked line and the skin.
class ImageQuotaStatusCard final : public QFrame
{
    Q_OBJECT

public:
    ImageQuotaStatusCard(SessionStore &store, ImageTaskKind kind, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ImageQuotaStatusCard)

    /// "无限" for an unlimited entry, else "remaining / total" (`separator` between them); a missing
    /// figure reads 0.
    [[nodiscard]] static QString allowanceText(const QJsonValue &entry, const QString &separator);

    [[nodiscard]] QString quotaText() const;
    [[nodiscard]] QString retentionText() const;
    /// The line switch, or null while the user may not choose.
    [[nodiscard]] SegmentedSwitch *modeSwitch() const;
    [[nodiscard]] ImageQuotaPriceLine *priceLine() const { return m_price; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    SessionStore &m_store;
    ImageTaskKind m_kind;
    TextBlock *m_quota;
    TextBlock *m_retention;
    QWidget *m_modeRow;
    SegmentedSwitch *m_switch;
    ImageQuotaPriceLine *m_price;
    TextBlock *m_resetHint;
};

} // namespace kavrel
