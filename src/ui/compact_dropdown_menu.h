#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace kavrel {

/// The open menu of a CompactDropdownField, laid over the window (or the dialog the field is in):
/// a panel in the surface colour with a soft shadow of the primary colour, a border in the
/// outline-variant colour, corners 12 and an inner margin of 6, listing the items and scrolling
/// beyond its height. Each item is at least 44 high with margins 12 by 10 and corners 8, its text
/// wrapping; the selected item's text is in the primary colour with a check mark at its end; the
/// selected, the focused and the hovered item are tinted with the primary colour at 9 %. Up and Down
/// move between the items, Enter and Space choose, Escape or a press outside the panel dismisses.
class CompactDropdownMenu final : public QWidget
{
    Q_OBJECT

public:
    struct Entry
    {
        QString text;
        bool selected = false;
    };

    static constexpr int innerMargin = 6;
    static constexpr int cornerRadius = 12;
    static constexpr int itemMinimumHeight = 44;
    static constexpr int itemPaddingX = 12;
    static constexpr int itemPaddingY = 10;
    static constexpr int itemRadius = 8;
    static constexpr int checkSize = 18;
    static constexpr qreal itemLineHeight = 1.4;

    /// A hidden menu covering `host` with the given items.
    CompactDropdownMenu(QWidget *host, const QList<Entry> &entries);
    Q_DISABLE_COPY_MOVE(CompactDropdownMenu)

    /// Replaces the items' texts and selection (same number of items).
    void updateEntries(const QList<Entry> &entries);
    /// The height the panel needs to show every item at `width`.
    [[nodiscard]] int contentHeightFor(int width) const;
    /// Places the panel at `panel` (in the host's coordinates) and shows the menu.
    void showPanel(const QRect &panel);
    [[nodiscard]] QRect panelGeometry() const { return m_panel; }

    /// The item widgets, in order; each takes the keyboard focus.
    [[nodiscard]] QList<QWidget *> items() const { return m_items; }
    [[nodiscard]] int selectedIndex() const;
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    /// Moves the focus to the item at `index` (clamped) and scrolls it into view.
    void focusItem(int index);
    /// Scrolls the selected item into view.
    void scrollToSelected();
    /// Chooses the item at `index`.
    void choose(int index);
    /// Dismisses the menu without a choice.
    void dismiss();

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void chosen(int index);
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *event) override;

private:
    void buildItems(const QList<Entry> &entries);
    [[nodiscard]] int focusedIndex() const;

    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QList<QWidget *> m_items;
    QRect m_panel;
    QImage m_shadow;
    QSize m_shadowFor;
    QColor m_shadowColor;
    bool m_done = false;
};

} // namespace kavrel
