/*
 * Builds and runs the open menu as one widget covering its host: it paints the panel and its
 * shadow itself and keeps the items in a scroll area inside the panel. The items hold no state of
 * the choice; they pass clicks and keys to choose and focusItem. A menu starts hidden, can be
 * measured with contentHeightFor, and appears with showPanel. It ends through choose or dismiss,
 * which share the flag m_done, so one menu emits a single chosen or dismissed signal. Closing the
 * widget is left to whoever receives that signal.
 */
#include "compact_dropdown_menu.h"

#include "app_theme.h"
#include "icons.h"
#include "overlay_support.h"
#include "widget_environment.h"
#include "wrapped_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kavrel {

namespace {

constexpr qreal kShadowBlur = 10;
constexpr qreal kShadowOffsetY = 3;

// One item of the menu: painted text, wrapping, with the check mark when selected.
class MenuItem final : public QWidget
{
public:
    // The index is stored once and stays valid because items are created in order and
    // updateEntries reuses them in place.
    MenuItem(CompactDropdownMenu *menu, int index, const CompactDropdownMenu::Entry &entry)
        : m_menu(menu), m_index(index), m_entry(entry)
    {
        setObjectName(QStringLiteral("dropdownItem%1").arg(index));
        setFocusPolicy(Qt::StrongFocus);
        // With WA_Hover Qt repaints the item when the pointer enters or leaves, which keeps the
        // underMouse() tint current.
        setAttribute(Qt::WA_Hover);
        // Not fixed: the layout gives each item the height its text needs at the menu's width.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleName(entry.text);
    }

    // A change of selection also changes the room kept for the check mark, so the text may wrap
    // differently; updateGeometry makes the layout ask for the height again.
    void setEntry(const CompactDropdownMenu::Entry &entry)
    {
        m_entry = entry;
        setAccessibleName(entry.text);
        updateGeometry();
        update();
    }
    [[nodiscard]] bool isSelected() const { return m_entry.selected; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // The text height is rounded up and padded, with 44 as the floor: text 19.6 high gives 20 + 20
    // = 40, raised to 44, while text 39.2 high gives 40 + 20 = 60.
    [[nodiscard]] int heightForWidth(int width) const override
    {
        return qMax(CompactDropdownMenu::itemMinimumHeight,
                    qCeil(textFor(width).height()) + 2 * CompactDropdownMenu::itemPaddingY);
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        const int width = qCeil(WrappedText::naturalWidth(m_entry.text, font())) + textReserve();
        return {width, heightForWidth(width)};
    }
    // The height at a given width comes from heightForWidth; the minimum must not be the height of
    // the narrowest, tallest wrapping, or the list could never be shorter than that.
    [[nodiscard]] QSize minimumSizeHint() const override
    {
        return {textReserve() + 24, CompactDropdownMenu::itemMinimumHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = activeTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The three states share one fill, so a selected item under the pointer gets no darker
        // than a selected one.
        if (m_entry.selected || hasFocus() || underMouse()) {
            QPainterPath tint;
            tint.addRoundedRect(QRectF(rect()), CompactDropdownMenu::itemRadius,
                                CompactDropdownMenu::itemRadius);
            painter.fillPath(tint, withOpacity(theme.scheme().primary, 0.09));
        }
        QColor color = m_entry.selected ? theme.scheme().primaryText : theme.scheme().onSurface;
        if (!isEnabled())
            color = withOpacity(theme.scheme().onSurface, 0.38);
        const WrappedText text = textFor(width());
        const QRect inner =
            rect().adjusted(CompactDropdownMenu::itemPaddingX, 0, -CompactDropdownMenu::itemPaddingX, 0);
        const qreal top = (height() - text.height()) / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QRectF textArea(inner.left(), top, inner.width(), text.height());
        if (m_entry.selected) {
            // The check mark sits at the end edge and the text gives up 18 + 8 = 26 there. At a
            // width of 200, left to right, the mark covers 170 to 188 and the text 12 to 162,
            // which is the 150 that textFor wraps to.
            const int reserve = CompactDropdownMenu::checkSize + kCheckGap;
            textArea.adjust(rtl ? reserve : 0, 0, rtl ? 0 : -reserve, 0);
            // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the true
            // edge.
            const qreal x = rtl ? inner.left() : inner.right() + 1 - CompactDropdownMenu::checkSize;
            const QRectF check(x, (height() - CompactDropdownMenu::checkSize) / 2.0,
                               CompactDropdownMenu::checkSize, CompactDropdownMenu::checkSize);
            paintIcon(painter, IconKind::check, check, color);
        }
        painter.setPen(color);
        text.draw(painter, textArea, rtl ? Qt::AlignRight : Qt::AlignLeft);
    }

    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    // The choice is made on release, so dragging off the item before letting go cancels it.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_menu->choose(m_index);
    }
    // Up and Down pass an index that may lie one outside the list and rely on focusItem to clamp
    // it, so they stop at the ends. Keys not handled here are ignored and climb through the
    // parents to the menu, which is how Escape works while an item has the focus.
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Up:
            m_menu->focusItem(m_index - 1);
            break;
        case Qt::Key_Down:
            m_menu->focusItem(m_index + 1);
            break;
        case Qt::Key_Home:
        case Qt::Key_PageUp:
            m_menu->focusItem(0);
            break;
        case Qt::Key_End:
        case Qt::Key_PageDown:
            m_menu->focusItem(static_cast<int>(m_menu->items().size()) - 1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            m_menu->choose(m_index);
            break;
        default:
            event->ignore();
            return;
        }
        event->accept();
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

private:
    static constexpr int kCheckGap = 8;

    // The width not available to text: 24 for a plain item, 50 for a selected one. Measuring and
    // painting must agree on it, or the text would be painted in an area it was not wrapped for.
    [[nodiscard]] int textReserve() const
    {
        return 2 * CompactDropdownMenu::itemPaddingX +
               (m_entry.selected ? CompactDropdownMenu::checkSize + kCheckGap : 0);
    }
    // Hides QWidget::font(), so that measuring and painting both use the theme's current style
    // rather than the widget's font.
    [[nodiscard]] QFont font() const
    {
        QFont font = activeTheme().textStyle(TextRole::bodyMedium).font;
        font.setWeight(QFont::Normal);
        return font;
    }
    // The line height is a multiple of the pixel size, for example 15 * 1.4 = 21.
    // QFont::pixelSize() is -1 for a font sized in points, so the theme's style has to be sized in
    // pixels.
    [[nodiscard]] WrappedText textFor(int width) const
    {
        const QFont itemFont = font();
        return WrappedText(m_entry.text, itemFont, width - textReserve(),
                           itemFont.pixelSize() * CompactDropdownMenu::itemLineHeight);
    }

    CompactDropdownMenu *m_menu;
    int m_index;
    CompactDropdownMenu::Entry m_entry;
};

} // namespace

// The host must not be null. The menu lies at the host's origin, so host coordinates, such as
// those of the panel, are also the menu's own.
CompactDropdownMenu::CompactDropdownMenu(QWidget *host, const QList<Entry> &entries) : QWidget(host)
{
    setObjectName(QStringLiteral("compactDropdownMenu"));
    setFocusPolicy(Qt::StrongFocus);
    // An explicit hide keeps the menu from appearing along with its host before showPanel is
    // called.
    hide();
    setGeometry(host->rect());
    // The window changing size or losing activation takes the menu away.
    new OverlayFollower(this, OverlayStacking::aboveAll, [this] { dismiss(); });
    window()->installEventFilter(this);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("dropdownScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list follows the viewport's width, so items wrap to the panel instead of scrolling
    // sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("dropdownList"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // The stretch takes the spare height when the panel is taller than the items; buildItems
    // inserts before it.
    m_listLayout->addStretch(1);
    buildItems(entries);
    // The scroll area takes ownership of the list here.
    m_scroll->setWidget(m_list);
}

// An item's position in m_items, its position in the layout and its own index are the same number,
// and the other methods depend on that.
void CompactDropdownMenu::buildItems(const QList<Entry> &entries)
{
    for (int i = 0; i < entries.size(); ++i) {
        auto *item = new MenuItem(this, i, entries[i]);
        m_listLayout->insertWidget(i, item);
        m_items.append(item);
    }
}

// Keeping the widgets preserves the focus. Where assertions are compiled out, a length mismatch
// updates only the common part.
void CompactDropdownMenu::updateEntries(const QList<Entry> &entries)
{
    Q_ASSERT(entries.size() == m_items.size());
    for (int i = 0; i < entries.size() && i < m_items.size(); ++i)
        static_cast<MenuItem *>(m_items[i])->setEntry(entries[i]);
}

// Works before the menu is shown, since items compute their height from the text. Three one-line
// items of 44 need 3 * 44 + 12 = 144.
int CompactDropdownMenu::contentHeightFor(int width) const
{
    const int inner = width - 2 * innerMargin;
    int height = 0;
    for (const QWidget *item : m_items)
        height += item->heightForWidth(inner);
    return height + 2 * innerMargin;
}

void CompactDropdownMenu::showPanel(const QRect &panel)
{
    m_panel = panel;
    m_scroll->setGeometry(panel.adjusted(innerMargin, innerMargin, -innerMargin, -innerMargin));
    show();
    raise();
    // Lay the items out now, so that scrolling to one works before the first paint.
    m_list->resize(m_scroll->viewport()->width(), m_list->heightForWidth(m_scroll->viewport()->width()));
    m_listLayout->activate();
    update();
}

int CompactDropdownMenu::selectedIndex() const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (static_cast<const MenuItem *>(m_items[i])->isSelected())
            return i;
    }
    return -1;
}

// Gives -1 when the focus is on the menu itself or outside it.
int CompactDropdownMenu::focusedIndex() const
{
    return static_cast<int>(m_items.indexOf(QApplication::focusWidget()));
}

// Clamping turns -1 into the first item and the item count into the last. The empty case must
// return first, as there would be no valid range to clamp to.
void CompactDropdownMenu::focusItem(int index)
{
    if (m_items.isEmpty())
        return;
    QWidget *item = m_items[qBound(0, index, static_cast<int>(m_items.size()) - 1)];
    item->setFocus(Qt::OtherFocusReason);
    m_scroll->ensureWidgetVisible(item, 0, 0);
}

void CompactDropdownMenu::scrollToSelected()
{
    const int index = selectedIndex();
    if (index >= 0)
        m_scroll->ensureWidgetVisible(m_items[index], 0, 0);
}

// An index out of range leaves the menu open and usable. The flag is set before the signal, so a
// dismissal caused by a receiver, such as the window losing activation, is ignored.
void CompactDropdownMenu::choose(int index)
{
    if (m_done || index < 0 || index >= m_items.size())
        return;
    m_done = true;
    Q_EMIT chosen(index);
}

void CompactDropdownMenu::dismiss()
{
    if (m_done)
        return;
    m_done = true;
    Q_EMIT dismissed();
}

// Only observes: the event still reaches the window. A menu not yet shown ignores deactivation, so
// its one signal is not spent early.
bool CompactDropdownMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::WindowDeactivate && isVisible())
        dismiss();
    return QWidget::eventFilter(watched, event);
}

bool CompactDropdownMenu::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // While the menu is open, keys belong to it rather than to the window's shortcuts.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

// A press on the panel's own margin is swallowed without closing the menu; outside the panel, any
// button dismisses.
void CompactDropdownMenu::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_panel.contains(event->position().toPoint()))
        dismiss();
}

void CompactDropdownMenu::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

// Runs when the menu itself has the focus or an item passed a key on. The first arrow key enters
// the list at the selected item; without one, Down starts at the first and Up at the last.
void CompactDropdownMenu::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        dismiss();
        break;
    case Qt::Key_Down:
        focusItem(selectedIndex() >= 0 ? selectedIndex() : 0);
        break;
    case Qt::Key_Up:
        focusItem(selectedIndex() >= 0 ? selectedIndex() : static_cast<int>(m_items.size()) - 1);
        break;
    default:
        break;
    }
    event->accept(); // keys never reach the screen under the menu
}

bool CompactDropdownMenu::focusNextPrevChild(bool next)
{
    if (!m_items.isEmpty()) {
        const int count = static_cast<int>(m_items.size());
        const int current = focusedIndex();
        // Tab wraps around, unlike the arrows. Going back adds count - 1 to avoid a negative
        // remainder: with 3 items, from 0 it gives (0 + 2) % 3 = 2.
        focusItem(current < 0 ? 0 : (current + (next ? 1 : count - 1)) % count);
    }
    // Returning true even without items keeps Tab from moving the focus to widgets under the menu.
    return true;
}

void CompactDropdownMenu::paintEvent(QPaintEvent *)
{
    if (m_panel.isEmpty())
        return;
    const AppTheme &theme = activeTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor shadow = withOpacity(theme.scheme().primary, 0.16);
    // The shadow image is rebuilt only when the panel's size or the theme's colour changes; moving
    // the panel reuses it.
    if (m_shadowFor != m_panel.size() || m_shadowColor != shadow) {
        m_shadow = softShadow(m_panel.size(), cornerRadius, kShadowBlur, shadow);
        m_shadowFor = m_panel.size();
        m_shadowColor = shadow;
    }
    const int spread = shadowSpread(kShadowBlur);
    painter.drawImage(QPointF(m_panel.left() - spread, m_panel.top() - spread + kShadowOffsetY), m_shadow);
    QPainterPath panel;
    // The half-pixel inset centres the 1-wide border on whole pixels: a left edge at 100 is
    // stroked from 100 to 101.
    panel.addRoundedRect(QRectF(m_panel).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(panel, theme.scheme().surface);
    painter.setPen(QPen(theme.scheme().outlineVariant, 1));
    painter.drawPath(panel);
}

} // namespace kavrel
