/*
 * Draws one pressable menu row as a QAbstractButton. The texts, the count badge and the spinning
 * ring are child widgets placed by a layout, while the card, the chevron or bin, the progress arc
 * and the dot are painted in paintEvent. The layout's right margin reserves the strip for those
 * painted marks, so both halves depend on the constants below. Colours are taken from the active
 * theme at paint time, except in the badge's style sheet, which applyColours rebuilds.
 */
#include "profile_menu_entry.h"

#include "app_brand.h"
#include "app_theme.h"
#include "icons.h"
#include "progress_ring.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr int kTrailingBox = 24;
constexpr int kPadding = 14;

} // namespace

ProfileMenuEntry::ProfileMenuEntry(const QString &title, const QString &subtitle, Trailing trailing, QWidget *parent)
    : QAbstractButton(parent), m_title(new TextBlock(TextRole::titleMedium, title)),
      m_subtitle(new TextBlock(TextRole::bodySmall, subtitle)), m_badge(new QLabel),
      m_ring(new ProgressRing(20, 2.2)), m_trailing(trailing)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setText(title);
    setAccessibleName(title);
    m_title->setWeight(QFont::DemiBold);
    m_subtitle->setTone(TextTone::onSurfaceVariant);
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_badge->setObjectName(u"entryBadge"_s);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setTextFormat(Qt::PlainText);
    m_badge->hide();
    m_ring->hide();
    // Mouse events over the children go straight to the button, so the whole row reacts as one.
    for (QWidget *child : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_subtitle),
                           static_cast<QWidget *>(m_badge), static_cast<QWidget *>(m_ring)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto *row = new QHBoxLayout(this);
    // The right margin is 14 + 24 + 8 = 46 px: outer padding, the mark's box and a gap. The dot, 8
    // px wide, fills exactly that gap, so changing one of these numbers means checking paintEvent.
    row->setContentsMargins(kPadding, 10, kPadding + kTrailingBox + 8, 10);
    row->setSpacing(8);
    row->addLayout(texts, 1);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    row->addWidget(m_ring, 0, Qt::AlignVCenter);
    applyColours();
}

void ProfileMenuEntry::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString ProfileMenuEntry::subtitle() const
{
    return m_subtitle->text();
}

void ProfileMenuEntry::setBusy(bool busy, std::optional<double> progress)
{
    m_busy = busy;
    // A known share is drawn as an arc; an unknown one spins.
    m_ring->setVisible(busy && !progress);
    // paintEvent reads the share from this dynamic property. An invalid QVariant removes it, so a
    // finished or spinning state leaves no old arc behind.
    setProperty("progress", progress ? QVariant(*progress) : QVariant());
    update();
}

void ProfileMenuEntry::setDot(bool shown)
{
    m_dot = shown;
    update();
}

void ProfileMenuEntry::setBadge(int count)
{
    // Negative counts hide the badge as zero does; 99 shows as it is and 100 becomes "99+".
    m_badge->setVisible(count > 0);
    m_badge->setText(count >= 100 ? u"99+"_s : QString::number(count));
}

void ProfileMenuEntry::setEmphasis(bool emphasis)
{
    m_emphasis = emphasis;
    update();
}

QSize ProfileMenuEntry::sizeHint() const
{
    return layout()->sizeHint().expandedTo(QSize(200, 56));
}

void ProfileMenuEntry::changeEvent(QEvent *event)
{
    // The badge has theme colours written into its style sheet, so it must be rebuilt here. That
    // changes the style of the child, not of this widget, so the change does not come back to this
    // handler.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyColours();
    QAbstractButton::changeEvent(event);
}

void ProfileMenuEntry::applyColours()
{
    const AppTheme &theme = activeTheme();
    m_badge->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 9px; padding: 1px 6px; "
                           "font-size: 11px; font-weight: 600; }"_s
                               .arg(styleColor(theme.scheme().error), styleColor(theme.scheme().onError)));
}

void paintProfileCard(QPainter &painter, const QAbstractButton &card)
{
    const AppTheme &theme = activeTheme();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward puts the 1 px outline on whole pixels instead of smearing it over two.
    const QRectF box = QRectF(card.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = withOpacity(theme.scheme().surface, 0.86);
    // Pressed wins over hovered, and a disabled card gets no hover tint.
    if (card.isDown())
        fill = blend(fill, theme.scheme().primary, 0.12);
    else if (card.underMouse() && card.isEnabled())
        fill = blend(fill, theme.scheme().primary, 0.06);
    QPainterPath shape;
    shape.addRoundedRect(box, 16, 16);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(card.hasFocus() ? theme.scheme().focusRing : withOpacity(theme.scheme().outlineVariant, 0.5),
                        card.hasFocus() ? 2.0 : 1.0));
    painter.drawPath(shape);
}

void ProfileMenuEntry::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = activeTheme();
    QPainter painter(this);
    paintProfileCard(painter, *this);

    // In a row 300 px wide and 56 px high the box starts at x = 300 - 14 - 24 = 262 and y = (56 -
    // 24) / 2 = 16.
    const QRectF trailing(width() - kPadding - kTrailingBox, (height() - kTrailingBox) / 2.0, kTrailingBox,
                          kTrailingBox);
    const QColor mark = m_emphasis ? theme.brand().secondaryAccent : theme.scheme().onSurfaceVariant;
    // Busy replaces the trailing mark in both forms: with no stored share nothing is painted here,
    // because m_ring spins instead.
    if (m_busy) {
        const QVariant progress = property("progress");
        if (progress.isValid()) {
            const QRectF ring = trailing.adjusted(3, 3, -3, -3);
            painter.setPen(QPen(withOpacity(theme.scheme().primary, 0.2), 2.4));
            painter.drawEllipse(ring);
            painter.setPen(QPen(theme.scheme().primary, 2.4, Qt::SolidLine, Qt::RoundCap));
            // Qt counts these angles in sixteenths of a degree: the arc starts at the top (90 *
            // 16) and a negative span runs clockwise. A share of 0.25 gives -1440, a quarter turn;
            // values outside 0 to 1 are clamped.
            painter.drawArc(ring, 90 * 16, -int(qBound(0.0, progress.toDouble(), 1.0) * 360 * 16));
        }
    } else if (m_trailing == Trailing::chevron) {
        painter.setPen(QPen(mark, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = trailing.center();
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(polylinePath({c + QPointF(-3, -6), c + QPointF(3, 0), c + QPointF(-3, 6)}));
    } else if (m_trailing == Trailing::remove) {
        // A bin: lid, body and two ribs.
        painter.setPen(QPen(mark, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        const QPointF c = trailing.center();
        painter.drawLine(c + QPointF(-7, -6), c + QPointF(7, -6));
        painter.drawLine(c + QPointF(-2, -9), c + QPointF(2, -9));
        painter.drawRoundedRect(QRectF(c + QPointF(-5, -6), c + QPointF(5, 8)), 1.5, 1.5);
        painter.drawLine(c + QPointF(-1.5, -2), c + QPointF(-1.5, 5));
        painter.drawLine(c + QPointF(1.5, -2), c + QPointF(1.5, 5));
    }
    if (m_dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.scheme().error);
        painter.drawEllipse(QPointF(trailing.left() - 4, trailing.center().y()), 4, 4);
    }
}

} // namespace kavrel
