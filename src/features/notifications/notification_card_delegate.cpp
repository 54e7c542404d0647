/*
 * Turns a notification record into a painted card and tells the view how tall its row must be.
 * CardLayout reads the record's texts and sums up the height; layoutFor() keeps these layouts, so
 * that sizeHint() and paint() share one for the same record, card width and theme. The painting
 * walks down the card with a running y that adds the same gaps the height was summed from, so a
 * change to one needs the same change to the other. The caches are mutable because the measuring
 * and painting methods are const.
 */
#include "notification_card_delegate.h"

#include "app_theme.h"
#include "avatar_pixmaps.h"
#include "nav_icons.h"
#include "notification_readers.h"
#include "record_list_model.h"
#include "reward_icons.h"
#include "widget_environment.h"
#include "wrapped_text.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr int kRowMarginX = 16;
constexpr int kRowMarginY = 6;
constexpr int kPadding = 14;
constexpr int kBarWidth = 4;
constexpr int kGap = 12;
constexpr int kPillHeight = 20;
constexpr int kPillPadding = 8;
constexpr int kBadgeHeight = 24;
constexpr int kBadgeIcon = 14;
constexpr int kLineGap = 4;

// The size is fixed at 16 pixels whatever the theme's own, and only the weight tells an unread
// headline from a read one.
QFont titleFont(bool unread)
{
    QFont font = activeTheme().textStyle(TextRole::titleMedium).font;
    font.setPixelSize(16);
    font.setWeight(unread ? QFont::ExtraBold : QFont::DemiBold);
    return font;
}

QFont pillFont()
{
    QFont font = activeTheme().textStyle(TextRole::bodySmall).font;
    font.setWeight(QFont::Medium);
    return font;
}

// The padding counts on both sides: a text 30 wide gives a pill 46 wide.
int pillWidth(const QString &text, const QFontMetrics &metrics)
{
    return metrics.horizontalAdvance(text) + 2 * kPillPadding;
}

/// Where everything of one card goes, for a card `width` wide.
struct CardLayout
{
    QString title;
    QString category;
    // Depends on the read state, so a notification that was just read needs a new layout;
    // layoutFor() finds that out by comparing whole records.
    QString readPill;
    WrappedText body;
    WelfareBadges badges;
    QString time;
    int textLeft = 0;  ///< from the card's left edge
    int textWidth = 0;
    int height = 0;    ///< of the card

    CardLayout(const QJsonObject &notification, int width)
        : title(notificationTitle(notification)), category(notificationCategoryLabel(notification)),
          readPill(notificationUnread(notification) ? u"未读"_s : u"已读"_s),
          badges(notificationWelfareBadges(notification)), time(notificationTimeText(notification))
    {
        const AppTheme &theme = activeTheme();
        // On a card 760 wide the text starts at 4 + 14 + 44 + 12 = 74 and gets 760 - 74 - 14 =
        // 672. The floor of 40 keeps the width for wrapping positive on cards narrower than 128.
        textLeft = kBarWidth + kPadding + NotificationCardDelegate::avatarSide + kGap;
        textWidth = std::max(40, width - textLeft - kPadding);
        const QString line = notificationBodyLine(notification);
        if (!line.isEmpty())
            body = WrappedText(line, theme.textStyle(TextRole::bodyMedium).font, textWidth, 0,
                               NotificationCardDelegate::bodyLines);
        // Measured with the unread weight in both states, so that marking a notification read does
        // not by itself change the height of its row.
        int column = QFontMetrics(titleFont(true)).height();
        // The tests for body, badges and time, and the gaps before them, are those of paint(). A
        // body height of 40.3 counts as 41 in both places.
        if (body.lineCount() > 0)
            column += kLineGap + qCeil(body.height());
        if (badges.any())
            column += kLineGap + 2 + kBadgeHeight;
        if (!time.isEmpty())
            column += kLineGap + QFontMetrics(theme.textStyle(TextRole::bodySmall).font).height();
        // The avatar sets the least height: a column shorter than 44 gives a card of 44 + 28 = 72.
        height = 2 * kPadding + std::max(NotificationCardDelegate::avatarSide, column);
    }
};

void paintPill(QPainter &painter, const QRect &box, const QString &text, const QColor &colour, qreal fillOpacity,
               const QColor &foreground)
{
    painter.setPen(QPen(withOpacity(colour, 0.35), 1));
    painter.setBrush(withOpacity(colour, fillOpacity));
    // Moved in by half a pixel so that the one-pixel pen covers whole pixels instead of straddling
    // two. Half the height as radius makes the ends round.
    const QRectF outline = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(outline, outline.height() / 2, outline.height() / 2);
    painter.setPen(foreground);
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace

// Keeps the record beside its layout, so that layoutFor() can tell a changed notification from the
// one it measured.
struct NotificationCardDelegate::CachedLayout
{
    QJsonObject record;
    CardLayout layout;
};

// The reference returned is valid until a later call clears the cache or replaces the same entry.
// The layouts are held by pointer, so a growing hash does not move them. paint() keeps one for its
// whole run and calls this once.
const NotificationCardDelegate::CachedLayout &NotificationCardDelegate::layoutFor(const QJsonObject &record,
                                                                                  int cardWidth) const
{
    constexpr qsizetype kKeptLayouts = 512;
    const AppTheme *theme = &activeTheme();
    // Layouts are measured with one theme's fonts, so another theme empties the cache. The size is
    // tested before the insertion: the hash may reach 513 entries, and the next call then starts
    // afresh.
    if (theme != m_layoutTheme || m_layouts.size() > kKeptLayouts) {
        m_layouts.clear();
        m_layoutTheme = theme;
    }
    const QString key = notificationId(record) + u'|' + QString::number(cardWidth);
    auto found = m_layouts.find(key);
    // The key alone is not enough, since a reload can bring the same id with another read state or
    // text; inserting then replaces the stale layout. Notifications without an id share a key, and
    // the comparison keeps them apart.
    if (found == m_layouts.end() || (*found)->record != record)
        found = m_layouts.insert(key, std::make_shared<const CachedLayout>(CachedLayout{record, CardLayout(record, cardWidth)}));
    return **found;
}

NotificationCardDelegate::NotificationCardDelegate(AvatarPixmaps &avatars, QAbstractItemView *view)
    : QStyledItemDelegate(view), m_avatars(avatars), m_view(view)
{
    // A picture may arrive after its card was painted with the letter. The handler does not look
    // at which one came, so the whole viewport is painted again.
    connect(&avatars, &AvatarPixmaps::ready, this, [this] {
        if (m_view)
            m_view->viewport()->update();
    });
}

QRect NotificationCardDelegate::cardRect(const QRect &row)
{
    // A row 1000 wide gives a card of 760 that starts 120 from the left; a row 400 wide gives one
    // of 368 that starts at 16.
    const int width = std::min(maximumCardWidth, row.width() - 2 * kRowMarginX);
    return {row.left() + (row.width() - width) / 2, row.top() + kRowMarginY, width, row.height() - 2 * kRowMarginY};
}

QSize NotificationCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QJsonObject record = index.data(RecordListModel::recordRole).toJsonObject();
    int rowWidth = option.rect.width();
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        rowWidth = view->viewport()->width();
    // The same limit as in cardRect(), so that paint() finds the layout measured here under the
    // same key. The least row height is 72 + 12 = 84.
    const int cardWidth = std::min(maximumCardWidth, rowWidth - 2 * kRowMarginX);
    return {rowWidth, layoutFor(record, cardWidth).layout.height + 2 * kRowMarginY};
}

// Remembers for each notification the read state last painted. An id seen for the first time
// counts as settled, so cards that scroll into view show no fade.
qreal NotificationCardDelegate::barProgress(const QString &id, bool unread) const
{
    auto found = m_fades.find(id);
    if (found == m_fades.end()) {
        m_fades.insert(id, BarFade{unread, false, {}});
        return 1;
    }
    BarFade &fade = *found;
    // The state differs from the one last painted, so the clock starts now. With reduced motion
    // the fade does not run and the new state shows at once.
    if (fade.unread != unread) {
        fade.unread = unread;
        fade.running = !reducedMotionFor(m_view);
        fade.since.start();
    }
    if (!fade.running)
        return 1;
    // 90 ms after the change this is 0.5; from 180 ms on the fade is over and no further frame is
    // asked for.
    const qreal progress = std::min<qreal>(1, fade.since.elapsed() / qreal(barFadeMs));
    if (progress >= 1) {
        fade.running = false;
        return 1;
    }
    // The next frame of the fade.
    QTimer::singleShot(16, m_view, [view = m_view] {
        if (view)
            view->viewport()->update();
    });
    return progress;
}

// Also sets m_iconColour, so paint() calls it before reading that colour. The icons are made again
// only when the skin's colour differs; the null test covers the first call.
void NotificationCardDelegate::refreshIcons() const
{
    const AppBrand &brand = activeTheme().brand();
    const QColor colour = brand.tertiaryAccent.isValid() ? brand.tertiaryAccent : activeTheme().scheme().secondary;
    if (colour == m_iconColour && !m_sparkle.isNull())
        return;
    m_iconColour = colour;
    m_sparkle = makeRewardIcon(RewardIcon::sparkle, colour, kBadgeIcon);
    m_brush = makeNavIcon(NavIcon::brush, colour, kBadgeIcon);
}

void NotificationCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const AppTheme &theme = activeTheme();
    const ColorScheme &scheme = theme.scheme();
    const QColor muted = theme.textStyle(TextRole::bodySmall).color;
    const QJsonObject record = index.data(RecordListModel::recordRole).toJsonObject();
    const bool unread = notificationUnread(record);
    const QRect card = cardRect(option.rect);
    const CardLayout &layout = layoutFor(record, card.width()).layout;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    const qreal radius = std::max<qreal>(10, theme.card().radius);
    outline.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    // An unread card is tinted and slightly raised; a read one lies flat on half the surface.
    if (unread) {
        // The order matters: the shadow 1.5 lower, then the nearly opaque surface that covers most
        // of it, then the tint.
        painter->fillPath(outline.translated(0, 1.5), theme.card().shadow);
        painter->fillPath(outline, withOpacity(scheme.surface, 0.88));
        painter->fillPath(outline, withOpacity(scheme.primary, 0.10));
    } else {
        painter->fillPath(outline, withOpacity(scheme.surface, 0.5));
    }
    if (option.state & QStyle::State_MouseOver)
        painter->fillPath(outline, withOpacity(scheme.onSurface, 0.04));
    painter->setPen(QPen(withOpacity(scheme.primary, unread ? 0.22 : 0.10), 1));
    painter->drawPath(outline);

    // The bar along the left edge, inside the card's corners.
    const qreal progress = barProgress(notificationId(record), unread);
    // Progress runs from 0 to 1 for either change: at 0.25 the bar of a card turned unread is at
    // 25 % and that of a card just read at 75 %. A settled read card gives 0 and has no bar.
    const qreal barOpacity = unread ? progress : 1 - progress;
    if (barOpacity > 0) {
        // The clip gets its own save, so that it ends with the bar and does not cut what follows.
        painter->save();
        painter->setClipPath(outline);
        painter->fillRect(QRect(card.left(), card.top(), kBarWidth, card.height()),
                          withOpacity(scheme.primary, barOpacity));
        painter->restore();
    }

    // The avatar: the actor's picture, or a letter on the primary colour at 12 %.
    const QRect avatar(card.left() + kBarWidth + kPadding, card.top() + kPadding, avatarSide, avatarSide);
    const QPixmap picture = m_avatars.pixmap(notificationAvatarUrl(record), painter->device()->devicePixelRatioF());
    if (!picture.isNull()) {
        painter->drawPixmap(avatar, picture);
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(scheme.primary, 0.12));
        painter->drawEllipse(avatar);
        QFont letterFont = theme.textStyle(TextRole::titleMedium).font;
        letterFont.setWeight(QFont::DemiBold);
        painter->setFont(letterFont);
        painter->setPen(scheme.primaryText);
        painter->drawText(avatar, Qt::AlignCenter, notificationAvatarLetter(record));
    }

    // The headline: the title, then the category and read-state pills at its end.
    const int left = card.left() + layout.textLeft;
    int y = card.top() + kPadding;
    const QFont headline = titleFont(unread);
    const QFontMetrics headlineMetrics(headline);
    const QFont pills = pillFont();
    const QFontMetrics pillMetrics(pills);
    const int readWidth = pillWidth(layout.readPill, pillMetrics);
    const int categoryWidth = layout.category.isEmpty() ? 0 : pillWidth(layout.category, pillMetrics) + 6;
    // With a text width of 672, a read pill of 40 and a category pill of 54 plus its gap of 6, the
    // title has 672 - 40 - 60 - 8 = 564 before it is shortened. The pills then end within the text
    // width, unless the floor of 24 applies.
    const int titleRoom = std::max(24, layout.textWidth - readWidth - categoryWidth - 8);
    const QString title = headlineMetrics.elidedText(layout.title, Qt::ElideRight, titleRoom);
    painter->setFont(headline);
    painter->setPen(theme.textStyle(TextRole::titleMedium).color);
    const QRect titleBox(left, y, headlineMetrics.horizontalAdvance(title) + 1, headlineMetrics.height());
    painter->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, title);
    painter->setFont(pills);
    int pillX = titleBox.right() + 8;
    const int pillY = y + (headlineMetrics.height() - kPillHeight) / 2;
    if (!layout.category.isEmpty()) {
        const QRect box(pillX, pillY, categoryWidth - 6, kPillHeight);
        paintPill(*painter, box, layout.category, scheme.secondary, 0.12,
                  blend(scheme.secondary, scheme.onSurface, theme.isDark() ? 0.15 : 0.45));
        // QRect::right() is left + width - 1, so adding 7 leaves the gap of 6 that categoryWidth
        // counted.
        pillX = box.right() + 7;
    }
    if (unread)
        paintPill(*painter, QRect(pillX, pillY, readWidth, kPillHeight), layout.readPill, scheme.primary, 0.14,
                  scheme.primaryText);
    else
        paintPill(*painter, QRect(pillX, pillY, readWidth, kPillHeight), layout.readPill, muted, 0.08, muted);
    y += headlineMetrics.height();

    // The body line, muted once read.
    if (layout.body.lineCount() > 0) {
        y += kLineGap;
        const TextStyle &bodyStyle = theme.textStyle(TextRole::bodyMedium);
        painter->setFont(bodyStyle.font);
        painter->setPen(unread ? bodyStyle.color : muted);
        layout.body.draw(*painter, QRectF(left, y, layout.textWidth, layout.body.height()), Qt::AlignLeft);
        y += qCeil(layout.body.height());
    }

    // The welfare badges.
    if (layout.badges.any()) {
        refreshIcons();
        y += kLineGap + 2;
        painter->setFont(pills);
        const QColor colour = m_iconColour;
        const QColor text = blend(colour, scheme.onSurface, theme.isDark() ? 0.1 : 0.45);
        int x = left;
        // Moves x past the badge it painted, so the second one stands 6 to its right, or takes the
        // first place when it is the only one. A caption 50 wide gives a badge of 8 + 14 + 4 + 50
        // + 8 = 84.
        const auto badge = [&](const QIcon &icon, const QString &caption) {
            const int width = kPillPadding + kBadgeIcon + 4 + pillMetrics.horizontalAdvance(caption) + kPillPadding;
            const QRect box(x, y, width, kBadgeHeight);
            painter->setPen(QPen(withOpacity(colour, 0.4), 1));
            painter->setBrush(withOpacity(colour, 0.14));
            const QRectF pill = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
            painter->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            icon.paint(painter, QRect(box.left() + kPillPadding, box.top() + (kBadgeHeight - kBadgeIcon) / 2,
                                      kBadgeIcon, kBadgeIcon));
            painter->setPen(text);
            painter->drawText(box.adjusted(kPillPadding + kBadgeIcon + 4, 0, -kPillPadding, 0),
                              Qt::AlignLeft | Qt::AlignVCenter, caption);
            x = box.right() + 7;
        };
        if (layout.badges.generate > 0)
            badge(m_sparkle, layout.badges.generateCaption());
        if (layout.badges.edit > 0)
            badge(m_brush, layout.badges.editCaption());
        y += kBadgeHeight;
    }

    // The time, small and muted.
    if (!layout.time.isEmpty()) {
        y += kLineGap;
        const QFont small = theme.textStyle(TextRole::bodySmall).font;
        painter->setFont(small);
        painter->setPen(muted);
        painter->drawText(QRect(left, y, layout.textWidth, QFontMetrics(small).height()),
                          Qt::AlignLeft | Qt::AlignVCenter, layout.time);
    }

    // Painted last, so that the ring lies over the border and the bar.
    if (option.state & QStyle::State_HasFocus) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(scheme.focusRing, 2));
        painter->drawPath(outline);
    }
    painter->restore();
}

} // namespace kavrel
