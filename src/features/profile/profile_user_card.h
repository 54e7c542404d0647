#pragma once

#include <QJsonObject>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace kavrel {

class AppTheme;

class GatewayAvatar;
class ImageCacheService;
class ProgressRing;
class TextBlock;

/// The signed-in user's card on the profile tab: the avatar with its pencil button, the names,
/// the upload button, the level and points chips and the four quota chips.
class ProfileUserCard final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int avatarSide = 80;

    explicit ProfileUserCard(ImageCacheService &cache, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ProfileUserCard)

    /// Shows `user` (none: an empty card) with the history retention summary.
    void setUser(const std::optional<QJsonObject> &user, const QJsonObject &retention);
    void setUploading(bool uploading);

    /// "无限", or remaining "/" total (0 for missing numbers).
    [[nodiscard]] static QString quotaText(const QJsonValue &entry);

Q_SIGNALS:
    void avatarTapped();
    void uploadRequested();
    void levelRequested();
    void pointsRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyWidth();

    GatewayAvatar *m_avatar;
    QWidget *m_avatarFrame;
    QToolButton *m_pencil;
    ProgressRing *m_pencilRing;
    TextBlock *m_name;
    TextBlock *m_handle;
    QLabel *m_verified;
    QBoxLayout *m_identity;
    QPushButton *m_upload;
    QPushButton *m_level;
    QPushButton *m_points;
    QList<QLabel *> m_quotaChips;
};

/// The style of the profile's "label: value" chips (the user card's, the daily draw's).
[[nodiscard]] QString profileChipStyle(const AppTheme &theme);

} // namespace kavrel
