#pragma once

#include "gallery_detail_controller.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kavrel {

class BusyButton;
class CachedGatewayImage;
class CardPill;
class FrontendMultiLineEdit;
class GatewayAvatar;
class ProgressRing;
class SourceThumbnail;
class TextBlock;
struct AppContext;

/// A gallery post as a full page: the post card (picture, author, time, prompt box and buttons),
/// the comments with their replies, and the comment bar at the bottom that opens into the composer
/// ("发送" or Ctrl+Enter sends). Built over a GalleryDetailController. `closed` reports the page
/// leaving the stack: true only after the post was deleted.
class GalleryDetailScreen final : public QWidget
{
    Q_OBJECT

public:
    GalleryDetailScreen(AppContext &context, QJsonObject post, QWidget *parent = nullptr);
    ~GalleryDetailScreen() override;
    Q_DISABLE_COPY_MOVE(GalleryDetailScreen)

    [[nodiscard]] GalleryDetailController &controller() const { return *m_controller; }

Q_SIGNALS:
    void closed(bool deleted);

private:
    QWidget *buildPostCard();
    QWidget *buildComposer();
    void applyState();
    void rebuildComments();
    QWidget *commentTile(const QJsonObject &comment);
    void confirmUnpublish();
    void openPreview(const QString &url, const QString &title, const QString &prompt);
    void close();

    AppContext &m_context;
    GalleryDetailController *m_controller;
    bool m_deleted = false;
    QList<QJsonObject> m_shownComments;

    QToolButton *m_deleteIcon = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_imageBox = nullptr;
    CachedGatewayImage *m_image = nullptr;
    SourceThumbnail *m_source = nullptr;
    GatewayAvatar *m_avatar = nullptr;
    TextBlock *m_name = nullptr;
    CardPill *m_level = nullptr;
    CardPill *m_actionPill = nullptr;
    TextBlock *m_time = nullptr;
    TextBlock *m_prompt = nullptr;
    QPushButton *m_likeButton = nullptr;
    QPushButton *m_favoriteButton = nullptr;
    QPushButton *m_copyButton = nullptr;
    BusyButton *m_downloadButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QWidget *m_postCard = nullptr;

    ProgressRing *m_commentsRing = nullptr;
    QLabel *m_noComments = nullptr;
    QVBoxLayout *m_commentList = nullptr;

    QPushButton *m_composerBar = nullptr;
    QWidget *m_composer = nullptr;
    QLabel *m_replyBanner = nullptr;
    FrontendMultiLineEdit *m_field = nullptr;
    QToolButton *m_cancelReply = nullptr;
    BusyButton *m_sendButton = nullptr;
};

} // namespace kavrel
