/*
 * Flows child items into rows and places them, wrapping when the next item would pass the
 * available width. One routine does all the row work: the height query in the header runs it as a
 * dry run, and setGeometry runs it again to move the items, so the reported height and the real
 * placement agree. Items that report themselves empty, such as hidden widgets, take neither room
 * nor gap.
 */
#include "wrap_layout.h"

#include <QWidget>

namespace kavrel {

WrapLayout::WrapLayout(QWidget *parent, int spacing, bool fromEnd) : QLayout(parent), m_gap(spacing), m_fromEnd(fromEnd)
{
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout()
{
    // The layout owns its items, and QLayout's destructor does not delete those a subclass stores.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

QLayoutItem *WrapLayout::takeAt(int index)
{
    // An index out of range must give null: this is how callers, the destructor included, learn
    // that no items are left.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize WrapLayout::sizeHint() const
{
    // The preferred size is a single row holding everything; wrapping starts only when the parent
    // gives less width.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? m_gap : 0) + item->sizeHint().width();
        height = qMax(height, item->sizeHint().height());
    }
    return {width, height};
}

QSize WrapLayout::minimumSize() const
{
    // The widest and the tallest single item set the minimum, since each item can have a row of
    // its own.
    QSize size;
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    return size;
}

void WrapLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int WrapLayout::place(const QRect &area, bool apply) const
{
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    // Starting with one empty row keeps rows.last() valid.
    QList<QList<QLayoutItem *>> rows{{}};
    int rowWidth = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const int width = qMin(item->sizeHint().width(), area.width());
        // An item never wraps out of an empty row. With width 100 and gap 8, items 60 and 30 share
        // a row (98); a further 20 would need 126 and wraps.
        if (!rows.last().isEmpty() && rowWidth + m_gap + width > area.width()) {
            rows.append(QList<QLayoutItem *>());
            rowWidth = 0;
        }
        rowWidth += (rows.last().isEmpty() ? 0 : m_gap) + width;
        rows.last().append(item);
    }
    int top = area.top();
    for (const QList<QLayoutItem *> &row : std::as_const(rows)) {
        if (row.isEmpty())
            continue;
        int used = 0;
        int height = 0;
        for (const QLayoutItem *item : row) {
            used += (used > 0 ? m_gap : 0) + qMin(item->sizeHint().width(), area.width());
            height = qMax(height, item->sizeHint().height());
        }
        // Rows start at the left edge when they run from the left: left-to-right from the start,
        // right-to-left from the end.
        const bool fromLeft = m_fromEnd == rtl;
        // QRect::right() is left + width - 1, hence the + 1: width 100 and used 60 start at x =
        // 40.
        int x = fromLeft ? area.left() : area.right() + 1 - used;
        for (QLayoutItem *item : row) {
            const QSize hint(qMin(item->sizeHint().width(), area.width()), item->sizeHint().height());
            if (apply)
                item->setGeometry(QRect(QPoint(x, top + (height - hint.height()) / 2), hint));
            x += hint.width() + m_gap;
        }
        top += height + m_gap;
    }
    // Takes off the gap added after the last row.
    return top > area.top() ? top - m_gap - area.top() : 0;
}

} // namespace kavrel
