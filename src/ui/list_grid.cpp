#include "list_grid.h"

#include "app_motion.h"
#include "widget_environment.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>

namespace kavrel {

namespace {

// The scrolled content: cards, header and footer are placed on it by the grid.
class GridCanvas final : public QWidget
{
public:
    using QWidget::QWidget;
};

} // namespace

ListGrid::ListGrid(CardFactory factory, CardBinder binder, CardHeight height, QWidget *parent)
    : QScrollArea(parent),
      m_factory(std::move(factory)),
      m_binder(std::move(binder)),
      m_height(std::move(height)),
      m_canvas(new GridCanvas)
{
    setObjectName(QStringLiteral("listGrid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    m_canvas->setObjectName(QStringLiteral("listGridCanvas"));
    m_canvas->setAutoFillBackground(false);
    setWidget(m_canvas);
    m_canvas->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ListGrid::updatePool);
}

ListGrid::~ListGrid()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_modelConnections))
        disconnect(connection);
}

void ListGrid::setModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    releaseAll();
    m_model = model;
    if (model) {
        const auto reset = [this] {
            // A reload keeps the keyboard where it was: the widget at the same place in the card
            // that shows the same row afterwards takes it back.
            const std::optional<FocusPlace> place = focusPlace();
            releaseAll();
            relayout();
            if (place)
                restoreFocus(*place);
        };
        m_modelConnections = {
            connect(model, &QAbstractItemModel::modelReset, this, reset),
            connect(model, &QAbstractItemModel::layoutChanged, this, reset),
            connect(model, &QAbstractItemModel::rowsInserted, this, reset),
            connect(model, &QAbstractItemModel::rowsRemoved, this, reset),
            connect(model, &QAbstractItemModel::rowsMoved, this, reset),
            connect(model, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                        // A changed record may change its card's height: the grid is laid out again
                        // and the cards in the pool show the new values.
                        relayout();
                        rebind(topLeft.row(), bottomRight.row());
                    }),
            connect(model, &QObject::destroyed, this, [this] { setModel(nullptr); }),
        };
    }
    relayout();
}

void ListGrid::adoptPart(QWidget *part, QPointer<QWidget> &slot)
{
    delete slot.data();
    slot = part;
    if (part) {
        part->setParent(m_canvas);
        part->show();
    }
    relayout();
}

void ListGrid::setHeader(QWidget *header)
{
    adoptPart(header, m_header);
}

void ListGrid::setFooter(QWidget *footer)
{
    adoptPart(footer, m_footer);
}

void ListGrid::setColumnsForWidth(std::function<int(int width)> columns)
{
    m_columnsForWidth = std::move(columns);
    relayout();
}

void ListGrid::setSpacing(int columnSpacing, int rowSpacing)
{
    m_columnSpacing = columnSpacing;
    m_rowSpacing = rowSpacing;
    relayout();
}

void ListGrid::setContentMargins(QMargins margins)
{
    m_margins = margins;
    relayout();
}

void ListGrid::setMaximumContentWidth(int width)
{
    m_maximumContentWidth = width;
    relayout();
}

QWidget *ListGrid::cardForRow(int row) const
{
    return m_bound.value(row);
}

int ListGrid::rowOfCard(const QWidget *card) const
{
    for (auto it = m_bound.cbegin(); it != m_bound.cend(); ++it) {
        if (it.value() == card)
            return it.key();
    }
    return -1;
}

QRect ListGrid::cardRect(int row) const
{
    const int gridRow = row / m_columns;
    if (row < 0 || gridRow >= m_rowTops.size() || !m_model)
        return {};
    const int column = row % m_columns;
    const int left = m_contentLeft + column * (m_columnWidth + m_columnSpacing);
    return QRect(left, m_rowTops[gridRow], m_columnWidth,
                 m_height ? m_height(m_model->index(row, 0), m_columnWidth) : m_rowHeights[gridRow]);
}

int ListGrid::partHeight(QWidget *part, int width) const
{
    if (!part || part->isHidden())
        return 0;
    const int wanted = part->hasHeightForWidth() ? part->heightForWidth(width) : part->sizeHint().height();
    return qBound(part->minimumHeight(), wanted, part->maximumHeight());
}

void ListGrid::relayout()
{
    m_relayoutQueued = false;
    const int viewportWidth = viewport()->width();
    const int available = qMax(0, viewportWidth - m_margins.left() - m_margins.right());
    m_contentWidth = qMin(available, m_maximumContentWidth);
    m_contentLeft = m_margins.left() + (available - m_contentWidth) / 2;
    m_columns = qMax(1, m_columnsForWidth ? m_columnsForWidth(m_contentWidth) : 1);
    m_columnWidth = qMax(0, (m_contentWidth - (m_columns - 1) * m_columnSpacing) / m_columns);

    int y = m_margins.top();
    const int headerHeight = partHeight(m_header, m_contentWidth);
    if (m_header)
        m_header->setGeometry(m_contentLeft, y, m_contentWidth, headerHeight);
    y += headerHeight;

    const int count = m_model ? m_model->rowCount() : 0;
    const int gridRows = (count + m_columns - 1) / m_columns;
    m_rowTops.resize(gridRows);
    m_rowHeights.resize(gridRows);
    if (gridRows > 0 && headerHeight > 0)
        y += m_rowSpacing;
    m_gridTop = y;
    for (int gridRow = 0; gridRow < gridRows; ++gridRow) {
        int tallest = 0;
        for (int column = 0; column < m_columns; ++column) {
            const int row = gridRow * m_columns + column;
            if (row >= count)
                break;
            tallest = qMax(tallest, m_height(m_model->index(row, 0), m_columnWidth));
        }
        m_rowTops[gridRow] = y;
        m_rowHeights[gridRow] = tallest;
        y += tallest + (gridRow + 1 < gridRows ? m_rowSpacing : 0);
    }

    const int footerHeight = partHeight(m_footer, m_contentWidth);
    if (footerHeight > 0 && (gridRows > 0 || headerHeight > 0))
        y += m_rowSpacing;
    if (m_footer)
        m_footer->setGeometry(m_contentLeft, y, m_contentWidth, footerHeight);
    y += footerHeight + m_margins.bottom();

    m_canvas->resize(viewportWidth, y);
    updatePool();
}

void ListGrid::updatePool()
{
    const int count = m_model ? m_model->rowCount() : 0;
    const int gridRows = static_cast<int>(m_rowTops.size());
    int first = -1;
    int last = -1;
    if (count > 0 && gridRows > 0) {
        const int top = verticalScrollBar()->value();
        const int bottom = top + viewport()->height();
        // The grid rows that reach into the view, then one more on each side.
        const auto firstVisible = std::upper_bound(m_rowTops.cbegin(), m_rowTops.cend(), top) - m_rowTops.cbegin() - 1;
        int firstRow = static_cast<int>(qMax<qsizetype>(0, firstVisible));
        while (firstRow < gridRows && m_rowTops[firstRow] + m_rowHeights[firstRow] <= top)
            ++firstRow;
        int lastRow = static_cast<int>(std::lower_bound(m_rowTops.cbegin(), m_rowTops.cend(), bottom) -
                                       m_rowTops.cbegin()) - 1;
        firstRow = qMax(0, qMin(firstRow, gridRows - 1) - 1);
        lastRow = qMin(gridRows - 1, qMax(lastRow, firstRow) + 1);
        first = firstRow * m_columns;
        last = qMin(count - 1, (lastRow + 1) * m_columns - 1);
    }

    // Cards of rows that left the range become spare; a spare card that holds the focus gives it to
    // the grid, so the keyboard is never left on a hidden widget.
    for (auto it = m_bound.begin(); it != m_bound.end();) {
        if (it.key() < first || it.key() > last) {
            QWidget *card = it.value();
            if (QWidget *focused = QApplication::focusWidget(); focused && card->isAncestorOf(focused))
                setFocus(Qt::OtherFocusReason);
            m_spare.append(card);
            it = m_bound.erase(it);
        } else {
            ++it;
        }
    }
    // Spare cards stay shown while the rows that came into range take them: hiding a card and
    // showing it again lays it out anew, which costs more than binding it.
    for (int row = first; row >= 0 && row <= last; ++row) {
        QWidget *card = m_bound.value(row);
        if (!card) {
            if (!m_spare.isEmpty()) {
                card = m_spare.takeLast();
            } else {
                card = m_factory();
                card->setParent(m_canvas);
                m_cards.append(card);
            }
            m_bound.insert(row, card);
            m_binder(card, m_model->index(row, 0));
        }
        card->setGeometry(cardRect(row));
        card->show();
    }
    // The spare cards no row took are hidden.
    for (QWidget *card : std::as_const(m_spare))
        card->hide();
    m_firstBound = first;
    m_lastBound = last;
}

void ListGrid::rebind(int first, int last)
{
    for (int row = qMax(first, m_firstBound); row <= last && row <= m_lastBound && row >= 0; ++row) {
        if (QWidget *card = m_bound.value(row))
            m_binder(card, m_model->index(row, 0));
    }
}

void ListGrid::rebindAll()
{
    relayout();
    rebind(m_firstBound, m_lastBound);
}

std::optional<ListGrid::FocusPlace> ListGrid::focusPlace() const
{
    QWidget *focused = QApplication::focusWidget();
    for (auto it = m_bound.cbegin(); focused && it != m_bound.cend(); ++it) {
        QWidget *card = it.value();
        if (focused == card)
            return FocusPlace{it.key(), {}, -1};
        if (!card->isAncestorOf(focused))
            continue;
        // A name only this control of the card bears finds it in any card; the index serves the
        // unnamed ones (parts a card makes on its first bind shift it, so it comes second).
        const QString name = focused->objectName();
        if (!name.isEmpty() && card->findChildren<QWidget *>(name).size() == 1)
            return FocusPlace{it.key(), name, -1};
        return FocusPlace{it.key(), {}, static_cast<int>(card->findChildren<QWidget *>().indexOf(focused))};
    }
    return std::nullopt;
}

void ListGrid::restoreFocus(const FocusPlace &place)
{
    QWidget *card = m_bound.value(place.row);
    if (!card)
        return;
    QWidget *target = !place.name.isEmpty() ? card->findChild<QWidget *>(place.name)
                      : place.child < 0     ? card
                                            : card->findChildren<QWidget *>().value(place.child);
    if (target && target->isVisible() && target->isEnabled() && (target->focusPolicy() & Qt::TabFocus))
        target->setFocus(Qt::OtherFocusReason);
}

void ListGrid::releaseAll()
{
    if (QWidget *focused = QApplication::focusWidget(); focused && m_canvas->isAncestorOf(focused)) {
        const bool inPart = (m_header && m_header->isAncestorOf(focused)) || focused == m_header ||
                            (m_footer && m_footer->isAncestorOf(focused)) || focused == m_footer;
        if (!inPart)
            setFocus(Qt::OtherFocusReason);
    }
    // The cards stay shown: the pool is filled again right after, and hides those it does not use.
    for (QWidget *card : std::as_const(m_bound))
        m_spare.append(card);
    m_bound.clear();
    m_firstBound = m_lastBound = -1;
}

QList<QWidget *> ListGrid::focusOrder() const
{
    // The widgets Tab reaches, in the order of the rows: the header's, the cards' and the footer's,
    // each part's in its own focus chain order (cards are reused in any order, so the window's
    // chain does not follow the rows).
    QList<QWidget *> order;
    const auto collect = [&order](QWidget *part) {
        if (!part || !part->isVisible())
            return;
        if ((part->focusPolicy() & Qt::TabFocus) && part->isEnabled())
            order.append(part);
        for (QWidget *w = part->nextInFocusChain(); w && w != part; w = w->nextInFocusChain()) {
            if (part->isAncestorOf(w) && w->isVisibleTo(part) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
                !w->focusProxy())
                order.append(w);
        }
    };
    collect(m_header);
    for (int row = m_firstBound; row >= 0 && row <= m_lastBound; ++row)
        collect(m_bound.value(row));
    collect(m_footer);
    return order;
}

bool ListGrid::focusNextPrevChild(bool next)
{
    QWidget *current = QApplication::focusWidget();
    if (current && m_canvas->isAncestorOf(current)) {
        const QList<QWidget *> order = focusOrder();
        const qsizetype at = order.indexOf(current);
        const qsizetype target = at + (next ? 1 : -1);
        if (at >= 0 && target >= 0 && target < order.size()) {
            QWidget *widget = order[target];
            widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            // Scrolling the widget into view moves the pool along, one row ahead of the focus.
            ensureWidgetVisible(widget);
            return true;
        }
    }
    return QScrollArea::focusNextPrevChild(next);
}

void ListGrid::ensureRowVisible(int row)
{
    const QRect rect = cardRect(row);
    if (rect.isValid())
        ensureVisible(rect.center().x(), rect.center().y(), rect.width() / 2, rect.height() / 2);
}

void ListGrid::scrollToTop()
{
    QScrollBar *bar = verticalScrollBar();
    if (bar->value() == 0)
        return;
    if (reducedMotionFor(this)) {
        bar->setValue(0);
        return;
    }
    const int from = bar->value();
    const QPointer<QScrollBar> guarded(bar);
    runMotion(this, AppMotion::scrollToTop, [guarded, from](qreal progress) {
        if (guarded)
            guarded->setValue(qRound(from * (1 - progress)));
    });
}

bool ListGrid::eventFilter(QObject *watched, QEvent *event)
{
    // The header or the footer asks for another size (Qt tells their parent, the canvas): lay out
    // again once the events of this turn are done.
    if (watched == m_canvas && event->type() == QEvent::LayoutRequest && !m_relayoutQueued) {
        m_relayoutQueued = true;
        QMetaObject::invokeMethod(this, &ListGrid::relayout, Qt::QueuedConnection);
    }
    return QScrollArea::eventFilter(watched, event);
}

bool ListGrid::viewportEvent(QEvent *event)
{
    // The view changed its size (the window, or the scroll bar coming or going): the columns and
    // the pool follow.
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        relayout();
    return handled;
}

} // namespace kavrel
