#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

namespace kavrel {

/// A scrolling grid of cards over the rows of a list model that stays light however long the list
/// is: it keeps a pool of card widgets for the rows of the grid in view plus one row on each side,
/// and binds them to other model rows as the view scrolls. The cards stay real widgets, so their
/// controls are reachable with Tab (a card focused outside the view is scrolled into it, and the
/// pool follows). Rows of the grid hold `columnsForWidth` cards, `columnSpacing` apart, aligned at
/// the top; a grid row is as tall as its tallest card. An optional header and footer scroll with the
/// cards, above and below them. The content is at most `maximumContentWidth` wide, centred.
class ListGrid final : public QScrollArea
{
    Q_OBJECT

public:
    /// Makes an empty card; the grid owns it.
    using CardFactory = std::function<QWidget *()>;
    /// Shows the model row `index` on `card` (a card of the factory, bound before to another row or
    /// to none).
    using CardBinder = std::function<void(QWidget *card, const QModelIndex &index)>;
    /// The height of the card for `index` at `width`; cheap, called for every row on a relayout.
    using CardHeight = std::function<int(const QModelIndex &index, int width)>;

    ListGrid(CardFactory factory, CardBinder binder, CardHeight height, QWidget *parent = nullptr);
    ~ListGrid() override;
    Q_DISABLE_COPY_MOVE(ListGrid)

    /// Shows the rows of `model` (not taken; it must outlive the grid or be replaced first).
    void setModel(QAbstractItemModel *model);
    [[nodiscard]] QAbstractItemModel *model() const { return m_model; }

    /// Widgets above and below the cards (taken; a former one is deleted). They are as tall as
    /// their height for the content width.
    void setHeader(QWidget *header);
    void setFooter(QWidget *footer);
    [[nodiscard]] QWidget *header() const { return m_header; }
    [[nodiscard]] QWidget *footer() const { return m_footer; }

    /// How many columns fit a content width (1 by default; at least 1 is used).
    void setColumnsForWidth(std::function<int(int width)> columns);
    void setSpacing(int columnSpacing, int rowSpacing);
    void setContentMargins(QMargins margins);
    void setMaximumContentWidth(int width);

    [[nodiscard]] int columnCount() const { return m_columns; }
    /// The card bound to model row `row`, or null when that row is outside the pool.
    [[nodiscard]] QWidget *cardForRow(int row) const;
    /// The model row a pooled card shows, or -1.
    [[nodiscard]] int rowOfCard(const QWidget *card) const;
    /// Every card made so far, bound or spare.
    [[nodiscard]] const QList<QWidget *> &cards() const { return m_cards; }
    /// The first and last model rows bound to cards (-1, -1 when none).
    [[nodiscard]] std::pair<int, int> boundRows() const { return {m_firstBound, m_lastBound}; }
    /// Where the card of model row `row` lies, in the coordinates of the scrolled content.
    [[nodiscard]] QRect cardRect(int row) const;

    /// Lays the grid out again and binds every pooled card anew (what the cards show depends on
    /// something besides the model, such as the window's width).
    void rebindAll();
    /// Scrolls so that model row `row` is in view.
    void ensureRowVisible(int row);
    /// Scrolls back to the top: over 240 ms easing out unless motion is reduced.
    void scrollToTop();

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    bool viewportEvent(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void relayout();
    void updatePool();
    void rebind(int first, int last);
    /// Where the keyboard is among the cards: the row, and the focused control by its object name
    /// or else its index among the card's descendants (neither: the card itself). Cards are made
    /// alike, so either names the same control in whichever card shows the row next.
    struct FocusPlace
    {
        int row;
        QString name;
        int child;
    };
    [[nodiscard]] std::optional<FocusPlace> focusPlace() const;
    void restoreFocus(const FocusPlace &place);
    void releaseAll();
    [[nodiscard]] QList<QWidget *> focusOrder() const;
    void adoptPart(QWidget *part, QPointer<QWidget> &slot);
    [[nodiscard]] int partHeight(QWidget *part, int width) const;

    CardFactory m_factory;
    CardBinder m_binder;
    CardHeight m_height;
    std::function<int(int)> m_columnsForWidth;
    QPointer<QAbstractItemModel> m_model;
    QList<QMetaObject::Connection> m_modelConnections;
    QWidget *m_canvas;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_footer;
    int m_columnSpacing = 20;
    int m_rowSpacing = 20;
    QMargins m_margins;
    int m_maximumContentWidth = QWIDGETSIZE_MAX;

    // Layout of the current width.
    int m_columns = 1;
    int m_contentLeft = 0;
    int m_contentWidth = 0;
    int m_columnWidth = 0;
    int m_gridTop = 0;
    QList<int> m_rowTops;    ///< top of each grid row, in content coordinates
    QList<int> m_rowHeights; ///< height of each grid row

    // The pool.
    QList<QWidget *> m_cards;
    QList<QWidget *> m_spare;
    QHash<int, QWidget *> m_bound; ///< model row -> card
    int m_firstBound = -1;
    int m_lastBound = -1;
    bool m_relayoutQueued = false;
};

} // namespace kavrel
