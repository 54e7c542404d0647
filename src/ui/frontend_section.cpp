/*
 * Lays out a titled panel with an optional subtitle and child, and paints its rounded background.
 * The two constructors differ only in how they make the icon; build() creates the rest and places
 * m_icon, which must therefore exist before it runs. The background comes from the static
 * paintPanel(), which reads the active theme at each call and works with any painter and
 * rectangle.
 */
#include "frontend_section.h"

#include "app_theme.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kavrel {

FrontendSection::FrontendSection(const QString &title, IconKind icon, QWidget *child, const QString &subtitle,
                                 QWidget *parent)
    : QWidget(parent), m_icon(new IconView(icon, iconSize, IconTone::primary))
{
    build(title, child, subtitle);
}

FrontendSection::FrontendSection(const QString &title, const QIcon &icon, QWidget *child,
                                 const QString &subtitle, QWidget *parent)
    : QWidget(parent), m_icon(new IconView(icon, iconSize, IconTone::primary))
{
    build(title, child, subtitle);
}

void FrontendSection::build(const QString &title, QWidget *child, const QString &subtitle)
{
    setObjectName(QStringLiteral("frontendSection"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);

    // The header column: the icon and title row, then the subtitle 4 below when there is one.
    auto *heading = new QVBoxLayout;
    heading->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_title = new TextBlock(TextRole::titleMedium, title);
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    m_title->setWeight(QFont::Bold);
    // The stretch of 1 gives the title all the width that the icon leaves.
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    heading->addLayout(header);

    // Created even for an empty text, so that setSubtitle() can show it later without touching the
    // layout. While hidden it takes no room, and the spacing of 4 above it goes too.
    m_subtitle = new TextBlock(TextRole::bodySmall, subtitle);
    m_subtitle->setObjectName(QStringLiteral("sectionSubtitle"));
    m_subtitle->setTone(TextTone::onSurfaceVariant);
    m_subtitle->setLineHeight(1.5);
    heading->addWidget(m_subtitle);
    layout->addLayout(heading);
    // Only once it has a parent: shown while it had none, it would open a window of its own for a
    // moment and take the activation away from the program's window (and with it the shortcuts).
    m_subtitle->setHidden(subtitle.isEmpty());

    m_child = child;
    // The gap is added only together with a child, so a section without one ends right after its
    // heading.
    if (child) {
        layout->addSpacing(childSpacing);
        layout->addWidget(child);
    }
}

QString FrontendSection::title() const
{
    return m_title->text();
}

void FrontendSection::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString FrontendSection::subtitle() const
{
    return m_subtitle->text();
}

void FrontendSection::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void FrontendSection::paintPanel(QPainter &painter, const QRect &rect)
{
    const AppTheme &theme = activeTheme();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // A pen 1 wide reaches 0.5 to each side of its path, so the path moves in by 0.5 to keep the
    // border inside the rectangle. For a width of 100 it runs from 0.5 to 99.5, and the stroke
    // covers 0 to 100.
    panel.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(panel, withOpacity(theme.scheme().surface, 0.86));
    painter.setPen(QPen(withOpacity(theme.scheme().outlineVariant, 0.5), 1));
    painter.drawPath(panel);
    painter.restore();
}

void FrontendSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPanel(painter, rect());
}

} // namespace kavrel
