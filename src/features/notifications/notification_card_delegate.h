#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QStyledItemDelegate>

#include <memory>

class QAbstractItemView;

namespace kavrel {

class AppTheme;
class AvatarPixmaps;

/// Paints one notification of a list model's record role as a card: the bar along its left edge
/// (the primary colour while unread, fading over 180 ms when that changes), the tint of an unread
/// card, the avatar (its picture through `avatars`, else a letter), the headline with the category
/// and read-state pills, the body line, the welfare badges and the time. Every text is drawn as
/// plain text. Cards are at most `maximumCardWidth` wide, centred.
class NotificationCardDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int maximumCardWidth = 760;
    static constexpr int avatarSide = 44;
    static constexpr int barFadeMs = 180;
    static constexpr int bodyLines = 3;

    NotificationCardDelegate(AvatarPixmaps &avatars, QAbstractItemView *view);
    Q_DISABLE_COPY_MOVE(NotificationCardDelegate)

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    /// The card's box inside a row of `row` (the row's margins taken off, centred).
    [[nodiscard]] static QRect cardRect(const QRect &row);

private:
    struct BarFade
    {
        bool unread = false;
        bool running = false;
        QElapsedTimer since;
    };

    struct CachedLayout;

    /// The layout of `record` on a card `cardWidth` wide, made once per record, width and skin:
    /// rows are measured on every relayout and painted on every scroll.
    [[nodiscard]] const CachedLayout &layoutFor(const QJsonObject &record, int cardWidth) const;
    /// How far the bar has gone from its former colour to the present one (1: there).
    [[nodiscard]] qreal barProgress(const QString &id, bool unread) const;
    void refreshIcons() const;

    AvatarPixmaps &m_avatars;
    QPointer<QAbstractItemView> m_view;
    mutable QHash<QString, BarFade> m_fades;
    mutable QHash<QString, std::shared_ptr<const CachedLayout>> m_layouts;
    mutable const AppTheme *m_layoutTheme = nullptr;
    mutable QIcon m_sparkle;
    mutable QIcon m_brush;
    mutable QColor m_iconColour;
};

} // namespace kavrel
