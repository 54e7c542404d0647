#pragma once

#include <QJsonObject>
#include <QWidget>

class QToolButton;

namespace kavrel {

class CachedGatewayImage;
class CardPill;
class GatewayAvatar;
class ImageCacheService;
class SourceThumbnail;
class TextBlock;
struct AppBrand;

/// What the viewer may do with the post a card shows, and what runs on it.
struct GalleryCardState
{
    bool mayDelete = false;
    bool liking = false;
    bool favouriting = false;
};

/// One gallery post as a card: the picture (with the source picture of an edit at its top-left
/// corner), the author row (avatar, name with level badge, time, action), the prompt summary in one
/// line and the buttons (like, favourite, download, comments, "详情", and "删除" when allowed). The
/// list grid recycles cards: a card is bound to a post and may be bound to another later; its
/// requests go out as signals carrying the post shown. Its sections have fixed heights, so
/// heightFor() knows a card's height without laying it out.
class GalleryCard final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int padding = 14;
    static constexpr int spacing = 10;
    static constexpr int imageHeight = 288;
    static constexpr int authorHeight = 46;
    static constexpr int buttonsHeight = 34;
    static constexpr int avatarRadius = 21;
    static constexpr int sourceThumbnailSize = 70;

    explicit GalleryCard(ImageCacheService &cache, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(GalleryCard)

    void bind(const QJsonObject &post, const GalleryCardState &state, const AppBrand &brand);
    [[nodiscard]] const QJsonObject &post() const { return m_post; }
    /// The height of a card showing `post`.
    [[nodiscard]] static int heightFor(const QJsonObject &post);

    [[nodiscard]] CachedGatewayImage *image() const { return m_image; }

Q_SIGNALS:
    void previewRequested(const QJsonObject &post);
    void sourcePreviewRequested(const QJsonObject &post);
    void avatarPreviewRequested(const QJsonObject &post);
    void likeRequested(const QJsonObject &post);
    void favoriteRequested(const QJsonObject &post);
    void detailsRequested(const QJsonObject &post);
    void deleteRequested(const QJsonObject &post);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyColours();

    ImageCacheService &m_cache;
    QJsonObject m_post;
    const AppBrand *m_brand = nullptr;
    bool m_edit = false;

    QWidget *m_imageBox;
    CachedGatewayImage *m_image = nullptr;
    SourceThumbnail *m_sourceFrame;

    GatewayAvatar *m_avatar;
    TextBlock *m_name;
    CardPill *m_level;
    TextBlock *m_time;
    CardPill *m_actionPill;
    TextBlock *m_prompt;

    QToolButton *m_likeButton;
    QToolButton *m_favoriteButton;
    QToolButton *m_downloadButton;
    QToolButton *m_commentButton;
    QToolButton *m_detailsButton;
    QToolButton *m_deleteButton;
};

} // namespace kavrel
