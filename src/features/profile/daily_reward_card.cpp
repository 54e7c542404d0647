/*
 * Lays out a button as a title and subtitle column followed by a caption or a ring, and paints the
 * background and the round icon itself beneath these children. The setters pass texts on to the
 * child blocks and the getters read them back from there. Busy state swaps caption and ring by
 * visibility alone.
 */
#include "daily_reward_card.h"

#include "app_theme.h"
#include "profile_menu_entry.h"
#include "progress_ring.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kavrel {

namespace {

constexpr int kPadding = 14;
constexpr int kIconCircle = 40;

} // namespace

DailyRewardCard::DailyRewardCard(RewardIcon icon, const QString &title, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_title(new TextBlock(TextRole::titleMedium, title)),
      m_subtitle(new TextBlock(TextRole::bodySmall)), m_trailing(new TextBlock(TextRole::labelLarge)),
      m_ring(new ProgressRing(20, 2.2))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setText(title);
    setAccessibleName(title);
    m_title->setWeight(QFont::DemiBold);
    m_subtitle->setTone(TextTone::onSurfaceVariant);
    m_trailing->setWeight(QFont::DemiBold);
    m_ring->hide();
    // A press on a text or the ring has to reach the card; otherwise the child under the pointer
    // would get the mouse event first.
    for (QWidget *child : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_subtitle),
                           static_cast<QWidget *>(m_trailing), static_cast<QWidget *>(m_ring)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto *row = new QHBoxLayout(this);
    // The left margin of 14 + 40 + 12 = 66 keeps the texts clear of the icon, which is painted and
    // so takes no room in the layout.
    row->setContentsMargins(kPadding + kIconCircle + 12, 12, kPadding, 12);
    row->setSpacing(10);
    row->addLayout(texts, 1);
    row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    row->addWidget(m_ring, 0, Qt::AlignVCenter);
}

void DailyRewardCard::setIconColor(const QColor &color)
{
    m_iconColor = color;
    update();
}

void DailyRewardCard::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    setAccessibleDescription(subtitle);
}

QString DailyRewardCard::subtitle() const
{
    return m_subtitle->text();
}

void DailyRewardCard::setTrailing(const QString &caption, const QColor &color)
{
    m_trailing->setText(caption);
    m_trailing->setColor(color);
}

QString DailyRewardCard::trailing() const
{
    return m_trailing->text();
}

void DailyRewardCard::setBusy(bool busy)
{
    m_busy = busy;
    m_ring->setVisible(busy);
    // The hidden caption keeps its text, so setTrailing may be called during a run and shows once
    // busy ends.
    m_trailing->setVisible(!busy);
}

QSize DailyRewardCard::sizeHint() const
{
    return layout()->sizeHint().expandedTo(QSize(240, 68));
}

void DailyRewardCard::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = activeTheme();
    QPainter painter(this);
    paintProfileCard(painter, *this);

    const QColor iconColor = m_iconColor.isValid() ? m_iconColor : theme.scheme().primary;
    // At a height of 68 the circle starts at y = (68 - 40) / 2 = 14; the inset of 9 below leaves a
    // 22 × 22 icon.
    const QRectF circle(kPadding, (height() - kIconCircle) / 2.0, kIconCircle, kIconCircle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(iconColor, 0.14));
    painter.drawEllipse(circle);
    paintRewardIcon(painter, m_icon, circle.adjusted(9, 9, -9, -9), iconColor);
}

} // namespace kavrel
