#pragma once

#include <QString>
#include <QWidget>

namespace kavrel {

class CachedGatewayImage;
class ImageCacheService;

/// The small "原图" thumbnail laid over an edit's picture: the source picture, cropped to a rounded
/// square, with the caption on a dark strip along its bottom (the same in every skin, since it lies
/// over a picture). It takes the keyboard focus and reports a click or Enter/Space as `activated`.
/// The picture is made when a first address is shown, so cards without a source pay nothing.
class SourceThumbnail final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int defaultSize = 70;

    explicit SourceThumbnail(ImageCacheService &cache, int size = defaultSize, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(SourceThumbnail)

    /// Shows the picture at `url`, decoded twice as wide as shown.
    void setUrl(const QString &url);
    [[nodiscard]] CachedGatewayImage *image() const { return m_image; }

Q_SIGNALS:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ImageCacheService &m_cache;
    int m_size;
    CachedGatewayImage *m_image = nullptr;
};

} // namespace kavrel
