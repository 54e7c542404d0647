/*
 * Draws a row of exclusive choices and turns clicks and arrow keys into a selection. The segments
 * are checkable buttons in one exclusive group, which holds the selection; the switch paints the
 * track behind them and sees their key presses through an event filter. A choice made by click or
 * arrow key ends in `choose`, which checks the segment and then runs the callback, while
 * `setValue` touches only the checked state. Colours and fonts are read from the active theme at
 * each paint.
 */
#include "segmented_switch.h"

#include "app_theme.h"
#include "widget_environment.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavrel {

namespace {

constexpr int kBorder = 1;

QFont segmentFont()
{
    return activeTheme().textStyle(TextRole::labelLarge).font;
}

} // namespace

SegmentedSwitchSegment::SegmentedSwitchSegment(const QString &value, const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_value(value)
{
    setText(label);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The hint is the same whether or not the segment is checked, so a new selection does not shift
// the row. A label 40 pixels wide asks for 40 + 2 * 14 = 68; a font 20 high stays at the least
// height of 30, one 26 high gives 34.
QSize SegmentedSwitchSegment::sizeHint() const
{
    const QFontMetrics metrics(segmentFont());
    return {metrics.horizontalAdvance(text()) + 2 * SegmentedSwitch::segmentPadding,
            qMax(SegmentedSwitch::segmentHeight, metrics.height() + 8)};
}

void SegmentedSwitchSegment::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = activeTheme().scheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Half the height rounds the ends fully: a segment 30 high has a box 26 high and a radius of
    // 13.
    const qreal radius = box.height() / 2;
    QColor ink = scheme.onSurface;
    if (isChecked()) {
        QPainterPath pill;
        pill.addRoundedRect(box, radius, radius);
        painter.fillPath(pill, scheme.primary);
        ink = scheme.onPrimary;
    } else if (isDown() || underMouse()) {
        QPainterPath pill;
        pill.addRoundedRect(box, radius, radius);
        painter.fillPath(pill, withOpacity(scheme.primary, isDown() ? 0.14 : 0.07));
    }
    // Fades whichever ink was picked above, so a disabled segment keeps its fill and only the
    // label dims.
    if (!isEnabled())
        ink = withOpacity(ink, 0.38);
    painter.setPen(ink);
    QFont font = segmentFont();
    if (isChecked())
        font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

SegmentedSwitch::SegmentedSwitch(const QList<std::pair<QString, QString>> &segments, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("segmentedSwitch"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_group->setExclusive(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    row->setSpacing(0);
    for (const auto &[value, label] : segments) {
        // Made without a parent; adding it to the layout of this switch gives it one.
        auto *segment = new SegmentedSwitchSegment(value, label);
        segment->setObjectName(QStringLiteral("segment_") + value);
        segment->installEventFilter(this);
        m_group->addButton(segment);
        row->addWidget(segment);
        m_segments.append(segment);
        // `clicked` is not emitted by `setChecked`, which is what keeps `setValue` silent.
        connect(segment, &QAbstractButton::clicked, this, [this, segment] { choose(segment); });
    }
}

QString SegmentedSwitch::value() const
{
    const auto *checked = qobject_cast<SegmentedSwitchSegment *>(m_group->checkedButton());
    return checked ? checked->value() : QString();
}

// If several segments share the value, the first one wins.
void SegmentedSwitch::setValue(const QString &value)
{
    for (SegmentedSwitchSegment *segment : std::as_const(m_segments)) {
        if (segment->value() == value) {
            segment->setChecked(true);
            return;
        }
    }
    // No segment has the value: none is selected.
    m_group->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so exclusivity is off
    // during this loop.
    for (SegmentedSwitchSegment *segment : std::as_const(m_segments))
        segment->setChecked(false);
    m_group->setExclusive(true);
}

// After a click the segment is already checked; after an arrow key this makes the change. Checking
// comes first, so a callback that reads `value()` gets the new choice.
void SegmentedSwitch::choose(SegmentedSwitchSegment *segment)
{
    segment->setChecked(true);
    if (m_onChanged)
        m_onChanged(segment->value());
}

bool SegmentedSwitch::eventFilter(QObject *watched, QEvent *event)
{
    auto *segment = qobject_cast<SegmentedSwitchSegment *>(watched);
    if (segment && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        int step = key == Qt::Key_Right ? 1 : key == Qt::Key_Left ? -1 : 0;
        // The row is mirrored in a right-to-left layout: there, Right at index 1 turns the step
        // into -1 and leads to index 0.
        if (isRightToLeft())
            step = -step;
        const int to = int(m_segments.indexOf(segment)) + step;
        // At either end of the row the key is not consumed and goes on to the segment.
        if (step != 0 && to >= 0 && to < m_segments.size()) {
            SegmentedSwitchSegment *next = m_segments[to];
            next->setFocus(Qt::TabFocusReason);
            // A disabled neighbour is not chosen and a checked one is not reported again, but the
            // key counts as handled in both cases.
            if (next->isEnabled() && !next->isChecked())
                choose(next);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SegmentedSwitch::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = activeTheme().scheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the whole one-pixel outline inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath track;
    track.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(track, withOpacity(scheme.surface, 0.7));
    painter.setPen(QPen(withOpacity(scheme.outline, 0.8), kBorder));
    painter.drawPath(track);
}

} // namespace kavrel
