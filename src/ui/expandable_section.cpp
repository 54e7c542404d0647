#include "expandable_section.h"

#include "accessibility.h"
#include "frontend_section.h"
#include "icons.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kavrel {

namespace {

constexpr int kChevronSize = 22;
constexpr int kHeaderPadding = 6;
constexpr int kChildGap = 12;

} // namespace

ExpandableSectionHeader::ExpandableSectionHeader(const QString &title, const QString &subtitle, QWidget *parent)
    : QAbstractButton(parent), m_title(new TextBlock(TextRole::titleMedium, title)),
      m_subtitle(new TextBlock(TextRole::bodySmall, subtitle)),
      m_chevron(new IconView(IconKind::chevronDown, kChevronSize, IconTone::primary))
{
    setObjectName(QStringLiteral("expandableHeader"));
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);

    m_title->setWeight(QFont::Bold);
    m_subtitle->setTone(TextTone::onSurfaceVariant);
    // The header is read as one button; its parts are not read again.
    for (QWidget *part : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_subtitle),
                          static_cast<QWidget *>(m_chevron)}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        hideFromAccessibility(part);
    }

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kHeaderPadding, kHeaderPadding, kHeaderPadding, kHeaderPadding);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    // Only once it has a parent: shown while it had none, it would open a window of its own for a
    // moment and take the activation away from the program's window (and with it the shortcuts).
    m_subtitle->setHidden(subtitle.isEmpty());
}

QSize ExpandableSectionHeader::sizeHint() const
{
    return layout()->sizeHint();
}

int ExpandableSectionHeader::heightForWidth(int width) const
{
    return layout()->heightForWidth(width);
}

void ExpandableSectionHeader::checkStateSet()
{
    m_chevron->setKind(isChecked() ? IconKind::chevronUp : IconKind::chevronDown);
}

void ExpandableSectionHeader::paintEvent(QPaintEvent *)
{
    // The parts paint themselves; a light wash shows the header is pressed or under the pointer.
    if (!isDown() && !underMouse())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, withOpacity(activeTheme().scheme().primary, isDown() ? 0.12 : 0.06));
}

ExpandableSection::ExpandableSection(const QString &title, const QString &subtitle, QWidget *child, bool framed,
                                     QWidget *parent)
    : QWidget(parent), m_header(new ExpandableSectionHeader(title, subtitle)), m_child(child), m_framed(framed)
{
    setObjectName(QStringLiteral("expandableSection"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    const int padding = framed ? FrontendSection::padding - kHeaderPadding : 0;
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(kChildGap);
    // Without a frame the header's title starts where the fields around it start.
    if (!framed)
        m_header->layout()->setContentsMargins(0, kHeaderPadding, 0, kHeaderPadding);
    layout->addWidget(m_header);
    if (child) {
        // Inside a frame the child lines up with the panel's padding, not the header's.
        auto *holder = new QVBoxLayout;
        holder->setContentsMargins(framed ? kHeaderPadding : 0, 0, framed ? kHeaderPadding : 0,
                                   framed ? kHeaderPadding : 0);
        holder->addWidget(child);
        layout->addLayout(holder);
        child->setVisible(false);
    }
    connect(m_header, &QAbstractButton::toggled, this, [this](bool open) {
        if (m_child)
            m_child->setVisible(open);
        Q_EMIT expandedChanged(open);
    });
}

bool ExpandableSection::isExpanded() const
{
    return m_header->isChecked();
}

void ExpandableSection::setExpanded(bool expanded)
{
    m_header->setChecked(expanded);
}

void ExpandableSection::paintEvent(QPaintEvent *)
{
    if (!m_framed)
        return;
    QPainter painter(this);
    FrontendSection::paintPanel(painter, rect());
}

} // namespace kavrel
