#pragma once

#include <QJsonObject>
#include <QWidget>

namespace kavrel {

class CachedGatewayImage;
class ImageCacheService;

/// One image a creation task brought back: the picture cropped to fill a card with rounded corners,
/// its download button, and at the lower left a badge naming the image line it was made on
/// ("模式 VIP·通道 主用"). A click, or Enter or Space while it has the focus, asks for the preview.
class CreationResultCard final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int radius = 12;
    static constexpr int decodeWidth = 900;
    static constexpr int badgeMaximumWidth = 156;
    static constexpr int cardHeight = 360;

    CreationResultCard(ImageCacheService &cache, const QJsonObject &item, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(CreationResultCard)

    /// The channel an item came through: its "provider_slot_label", else "主用", "备用" or "一般"
    /// for a "provider_slot" of "primary", "backup" or "general"; empty otherwise.
    [[nodiscard]] static QString channelLabel(const QJsonObject &item);
    /// "模式 " and the mode label, then "·通道 " and the channel label when there is one.
    [[nodiscard]] static QString badgeText(const QJsonObject &item);

    [[nodiscard]] const QJsonObject &item() const { return m_item; }
    [[nodiscard]] CachedGatewayImage *image() const { return m_image; }
    [[nodiscard]] QString shownBadgeText() const;

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void opened();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    class Badge;

    QJsonObject m_item;
    CachedGatewayImage *m_image;
    Badge *m_badge;
    bool m_pressed = false;
};

} // namespace kavrel
