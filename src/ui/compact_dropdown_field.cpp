/*
 * Draws a labelled field showing one value and opens a CompactDropdownMenu to change it. The
 * selection is not stored: selectedIndex looks m_value up in m_items, so either can be replaced
 * without the other. Mouse, keys and accessibility actions all end in openMenu or closeMenu, which
 * test m_menu first and so do nothing when called twice. A pick in the menu reaches choose, which
 * closes the menu, stores the value and then tells the listeners. describe must run after changes
 * to label, value or menu state, as it renews the accessible texts and the tooltip.
 */
#include "compact_dropdown_field.h"

#include "app_theme.h"
#include "compact_dropdown_menu.h"
#include "frontend_dialog.h"
#include "icons.h"
#include "widget_environment.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

// What accessibility services see: a button with the label as its name, the shown value as its
// value, and whether the menu is expanded.
class DropdownAccessible final : public QAccessibleWidget
{
public:
    explicit DropdownAccessible(CompactDropdownField *field) : QAccessibleWidget(field, QAccessible::Button)
    {
    }

    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        const auto *field = static_cast<const CompactDropdownField *>(widget());
        switch (kind) {
        case QAccessible::Name:
            return field->label();
        case QAccessible::Value:
            return field->shownText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
    [[nodiscard]] QAccessible::State state() const override
    {
        const auto *field = static_cast<const CompactDropdownField *>(widget());
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = field->isMenuOpen();
        state.collapsed = !field->isMenuOpen();
        state.hasPopup = true;
        return state;
    }
    [[nodiscard]] QStringList actionNames() const override { return {pressAction()}; }
    // Opening from here counts as keyboard use, so the focus goes to an item and returns to the
    // field on closing. A disabled or empty field needs no test, as openMenu refuses it.
    void doAction(const QString &action) override
    {
        auto *field = static_cast<CompactDropdownField *>(widget());
        if (action != pressAction())
            return;
        if (field->isMenuOpen())
            field->closeMenu();
        else
            field->openMenu(true);
    }
};

// Qt asks an installed factory about objects of other classes too; null lets it go on to its other
// factories.
QAccessibleInterface *dropdownAccessibleFactory(const QString &, QObject *object)
{
    if (auto *field = qobject_cast<CompactDropdownField *>(object))
        return new DropdownAccessible(field);
    return nullptr;
}

QFont labelFont()
{
    return activeTheme().field().label.font;
}

QFont valueFont()
{
    return activeTheme().textStyle(TextRole::bodyMedium).font;
}

int lineHeight(const QFont &font)
{
    return qCeil(QFontMetricsF(font).height());
}

// Bool is left out on purpose of the comparison below: true does not match the number 1.
bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Values are equal when they are of one type and equal, or both numbers of equal value; the text
// "2" is not the number 2 (QVariant's own comparison would convert one into the other).
bool sameValue(const QVariant &a, const QVariant &b)
{
    // An int 2 matches a double 2.0 although their types differ, so a value that changed its
    // number type on the way still finds its item.
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    return a.metaType() == b.metaType() && a == b;
}

int keyboardInset()
{
    const QInputMethod *input = QGuiApplication::inputMethod();
    return input && input->isVisible() ? qCeil(input->keyboardRectangle().height()) : 0;
}

} // namespace

CompactDropdownField::CompactDropdownField(const QString &label, const QVariantList &items,
                                           const QVariant &value, QWidget *parent)
    : QWidget(parent), m_label(label), m_items(items), m_value(value)
{
    // A static local is initialised once, so the factory is installed with the first field and not
    // again for later ones. The comma expression supplies a value, because installFactory returns
    // none.
    static const bool factoryInstalled = (QAccessible::installFactory(dropdownAccessibleFactory), true);
    Q_UNUSED(factoryInstalled)
    setObjectName(u"compactDropdownField"_s);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    itemsChanged(false);
}

CompactDropdownField::~CompactDropdownField()
{
    // The menu is created on the host and not on this field, so destroying the field would not
    // take an open menu along. Deleting null does nothing.
    delete m_menu.data();
}

void CompactDropdownField::setLabel(const QString &label)
{
    m_label = label;
    describe();
    updateGeometry();
    update();
}

void CompactDropdownField::setItems(const QVariantList &items, const QStringList &itemLabels)
{
    // The counts must be compared before m_items is overwritten. A different count closes an open
    // menu, whose panel was sized for the old rows; with the same count the rows are updated in
    // place.
    const bool countChanged = items.size() != m_items.size();
    m_items = items;
    m_itemLabels = itemLabels;
    itemsChanged(countChanged);
}

void CompactDropdownField::setItemLabels(const QStringList &itemLabels)
{
    m_itemLabels = itemLabels;
    itemsChanged(false);
}

void CompactDropdownField::itemsChanged(bool countChanged)
{
    // A field without items leaves the tab order, and gets back into it as soon as items arrive.
    setFocusPolicy(m_items.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);
    if (m_menu) {
        if (countChanged) {
            closeMenu();
        } else {
            QList<CompactDropdownMenu::Entry> entries;
            for (int i = 0; i < m_items.size(); ++i)
                entries.append({itemText(i), i == selectedIndex()});
            m_menu->updateEntries(entries);
        }
    }
    describe();
    update();
}

void CompactDropdownField::setValue(const QVariant &value)
{
    m_value = value;
    // Neither valueChanged nor the callback is triggered here; choose does that for picks in the
    // menu. Code that sets the value from a listener therefore does not call itself again.
    itemsChanged(false);
    QAccessibleValueChangeEvent event(this, shownText());
    QAccessible::updateAccessibility(&event);
}

void CompactDropdownField::setFieldWidth(int width)
{
    setFixedWidth(width);
}

void CompactDropdownField::setMenuWidth(std::optional<int> width)
{
    m_menuWidth = width;
}

void CompactDropdownField::setOnChanged(ChangeCallback callback)
{
    m_onChanged = std::move(callback);
}

// With duplicate items the first match wins, and -1 means the value is not in the list.
int CompactDropdownField::selectedIndex() const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (sameValue(m_items[i], m_value))
            return i;
    }
    return -1;
}

QString CompactDropdownField::itemText(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    // The label list may be shorter than the items: with three items and two labels, the third
    // shows its own value as text.
    return index < m_itemLabels.size() ? m_itemLabels[index] : m_items[index].toString();
}

QString CompactDropdownField::shownText() const
{
    const int index = selectedIndex();
    if (index >= 0)
        return itemText(index);
    // A value missing from the list is still shown, as its own text; an invalid or null one gives
    // an empty string.
    return m_value.isValid() && !m_value.isNull() ? m_value.toString() : QString();
}

bool CompactDropdownField::isActive() const
{
    return isEnabled() && !m_items.isEmpty();
}

void CompactDropdownField::describe()
{
    const QString shown = shownText();
    setAccessibleName(m_label);
    setAccessibleDescription(
        u"%1，%2"_s.arg(shown.isEmpty() ? u"未选择"_s : shown, isMenuOpen() ? u"已展开"_s : u"已收起"_s));
    // The value may be too long for the field: the tooltip shows all of it, as plain text.
    const QRect valueArea = rect().adjusted(innerMargin, 0, -(innerMargin + chevronSize + 8), 0);
    // The width must match the text area in paintEvent, or the tooltip would appear for values
    // that are not cut, or be absent for those that are. The side of the chevron doesn't matter,
    // since the width alone is used.
    const bool cut = QFontMetricsF(valueFont()).horizontalAdvance(shown) > valueArea.width();
    setToolTip(cut ? plainToolTip(shown) : QString());
}

// Works purely on its arguments: area is the host's size, and field and the result are in the
// host's coordinates. keyboardInset is the height lost at the bottom of the area.
QRect CompactDropdownField::menuGeometry(const QSize &area, const QRect &field, int wantedWidth,
                                         int contentHeight, bool rightToLeft, int keyboardInset)
{
    const int margin = menuSideRoom / 2;
    // The upper limit is applied after the minimum, so in a narrow area the menu becomes narrower
    // than minimumMenuWidth, but not less than 1.
    const int width = qMax(
        1, qMin(qMax(wantedWidth, minimumMenuWidth), qMin(maximumMenuWidth, area.width() - menuSideRoom)));
    const int usableHeight = area.height() - keyboardInset;
    // The bound limits long lists; a list shorter than that keeps its own height.
    int height =
        qMin(contentHeight, qBound(minimumMenuHeight, usableHeight - menuHeightRoom, maximumMenuHeight));

    // At the start edge of the field, moved only as far as keeping it inside the area needs.
    int x = rightToLeft ? field.right() + 1 - width : field.left();
    // In an area 400 wide, a menu 200 wide at a field starting at 300 moves left to 200. Zero is
    // applied last, so the left edge stays inside.
    x = qMax(0, qMin(x, area.width() - width));

    // Below the field; above it when only there it fits, or when there is more room there.
    const int below = field.bottom() + 1 + menuGap;
    const int roomBelow = usableHeight - margin - below;
    const int roomAbove = field.top() - menuGap - margin;
    // The least height accepted when space runs out. If neither side offers that much, the menu
    // keeps this height and reaches past the margin.
    const int smallest = qMin(height, minimumMenuHeight);
    int y = below;
    // Take a height of 200 with 120 below and 180 above, and minimumMenuHeight at most 180: the
    // menu goes above and shrinks to 180. Its y is computed after the shrinking, so its lower edge
    // stays menuGap away from the field.
    if (height > roomBelow) {
        if (roomAbove > roomBelow) {
            height = qMin(height, qMax(roomAbove, smallest));
            y = field.top() - menuGap - height;
        } else {
            height = qMin(height, qMax(roomBelow, smallest));
        }
    }
    return {x, y, width, height};
}

void CompactDropdownField::openMenu(bool fromKeyboard)
{
    if (m_menu || !isActive())
        return;
    // Inside a dialog route the menu belongs to that route, elsewhere to the window. The host must
    // be an ancestor of this field, because mapTo below requires it.
    QWidget *host = FrontendDialogRoute::of(this);
    if (!host)
        host = window();

    QList<CompactDropdownMenu::Entry> entries;
    const int selected = selectedIndex();
    for (int i = 0; i < m_items.size(); ++i)
        entries.append({itemText(i), i == selected});
    m_menu = new CompactDropdownMenu(host, entries);
    connect(m_menu, &CompactDropdownMenu::chosen, this, &CompactDropdownField::choose);
    connect(m_menu, &CompactDropdownMenu::dismissed, this, &CompactDropdownField::closeMenu);

    const QRect field(mapTo(host, QPoint(0, 0)), size());
    const int wanted = m_menuWidth.value_or(width());
    const QSize area = host->size();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The height the items need at the menu's width.
    const int menuWidth = menuGeometry(area, field, wanted, 0, rtl).width();
    // Done in two passes, because the content's height depends on the menu's width. The width does
    // not depend on the height, so the first call passes 0 for it and leaves out the keyboard;
    // this one gives the final panel.
    const QRect panel =
        menuGeometry(area, field, wanted, m_menu->contentHeightFor(menuWidth), rtl, keyboardInset());
    m_menu->showPanel(panel);
    // Remembered for closeMenu, which then gives the focus back to the field.
    m_openedByKeyboard = fromKeyboard;
    m_menu->scrollToSelected();
    if (fromKeyboard)
        m_menu->focusItem(selected >= 0 ? selected : 0);
    else
        m_menu->setFocus(Qt::PopupFocusReason);

    describe();
    update();
    // In a state change event the flags say which states changed, not their new values. Both are
    // therefore set here and in closeMenu alike; the values come from DropdownAccessible::state.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    Q_EMIT menuOpenChanged(true);
}

void CompactDropdownField::closeMenu()
{
    if (!m_menu)
        return;
    CompactDropdownMenu *menu = m_menu;
    // Cleared before the menu is hidden, so that a call coming back in from hiding it or moving
    // the focus returns at once.
    m_menu = nullptr;
    // Has to be read before hide, since hiding a widget takes the focus away from it.
    const bool focusInMenu = menu->isAncestorOf(QApplication::focusWidget()) || menu->hasFocus();
    menu->hide();
    // Deletion waits for the event loop because this can run inside one of the menu's own signals,
    // chosen or dismissed.
    menu->deleteLater();
    // A menu opened by mouse whose focus has since moved elsewhere leaves the focus there.
    if (m_openedByKeyboard || focusInMenu)
        setFocus(Qt::PopupFocusReason);
    m_openedByKeyboard = false;

    describe();
    update();
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    Q_EMIT menuOpenChanged(false);
}

void CompactDropdownField::choose(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // A copy, because closeMenu emits menuOpenChanged and a listener may replace m_items before
    // the value is used. Listeners are told after setValue, so they read the new value from the
    // field. Picking the current item again notifies them too.
    const QVariant chosen = m_items[index];
    closeMenu();
    setValue(chosen);
    Q_EMIT valueChanged(chosen);
    if (m_onChanged)
        m_onChanged(chosen);
}

QSize CompactDropdownField::sizeHint() const
{
    const int labelPart = m_label.isEmpty() ? 0 : lineHeight(labelFont()) + labelGap;
    // Without a label its line and gap are dropped, so setLabel has to call updateGeometry.
    return {240, 2 * innerMargin + labelPart + lineHeight(valueFont())};
}

QSize CompactDropdownField::minimumSizeHint() const
{
    return {2 * innerMargin + chevronSize + 48, sizeHint().height()};
}

void CompactDropdownField::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = activeTheme();
    const FieldStyle &style = theme.field();
    const bool active = isActive();
    // An open menu holds the keyboard focus itself, so the field counts it as its own to keep the
    // focused look.
    const bool focused = active && (hasFocus() || isMenuOpen());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal borderWidth = focused ? style.focusedBorderWidth : style.borderWidth;
    // Insetting by half the pen keeps the outer edge in place when the border width changes with
    // focus: a width of 2 is inset by 1, a width of 1 by 0.5.
    const qreal half = borderWidth / 2;
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), style.radius, style.radius);
    painter.fillPath(box, active ? style.fill : withOpacity(style.fill, 0.5));
    QColor border = focused ? style.focusedBorder : style.border;
    if (!active)
        border = withOpacity(border, 0.38);
    else if (underMouse() && !focused)
        border = blend(border, style.focusedBorder, 0.35);
    painter.setPen(QPen(border, borderWidth));
    painter.drawPath(box);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect inner = rect().adjusted(innerMargin, innerMargin, -innerMargin, -innerMargin);
    // QRect::right is the last pixel inside, hence the + 1 to line the chevron up with the inner
    // edge. In right-to-left layouts it swaps sides with the text.
    const QRect chevron(rtl ? inner.left() : inner.right() + 1 - chevronSize, (height() - chevronSize) / 2,
                        chevronSize, chevronSize);
    const int textGap = 8;
    const QRect text =
        inner.adjusted(rtl ? chevronSize + textGap : 0, 0, rtl ? 0 : -(chevronSize + textGap), 0);
    const auto dim = [active](QColor color) { return active ? color : withOpacity(color, 0.38); };

    int top = text.top();
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    if (!m_label.isEmpty()) {
        const QFont font = labelFont();
        painter.setFont(font);
        painter.setPen(dim(style.label.color));
        const QRect line(text.left(), top, text.width(), lineHeight(font));
        painter.drawText(line, align, QFontMetrics(font).elidedText(m_label, Qt::ElideRight, line.width()));
        top += line.height() + labelGap;
    }
    const QFont font = valueFont();
    painter.setFont(font);
    painter.setPen(dim(theme.textStyle(TextRole::bodyMedium).color));
    const QRect line(text.left(), top, text.width(), lineHeight(font));
    painter.drawText(line, align, QFontMetrics(font).elidedText(shownText(), Qt::ElideRight, line.width()));

    paintIcon(painter, isMenuOpen() ? IconKind::chevronUp : IconKind::chevronDown, chevron,
              active ? theme.scheme().primary : withOpacity(theme.scheme().onSurface, 0.38));
}

void CompactDropdownField::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    // Accepting the press makes Qt deliver the matching release here too.
    event->accept();
}

void CompactDropdownField::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A tap needs a left press and a release inside the field, so dragging off before letting go
    // cancels it.
    const bool tapped = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (!tapped || !isActive())
        return;
    if (isMenuOpen())
        closeMenu();
    else
        openMenu(false);
}

void CompactDropdownField::keyPressEvent(QKeyEvent *event)
{
    if (!isActive()) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        // With the menu already open this does nothing, yet the key still counts as handled.
        openMenu(true);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (isMenuOpen())
            closeMenu();
        else
            openMenu(true);
        break;
    case Qt::Key_Escape:
        if (!isMenuOpen()) {
            // With no menu to close, Escape goes on to the parent, where a dialog may use it.
            event->ignore();
            return;
        }
        closeMenu();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CompactDropdownField::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void CompactDropdownField::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void CompactDropdownField::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The menu sits on the host, so it would stay on screen after the field is hidden.
    closeMenu();
}

void CompactDropdownField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled())
            closeMenu();
        update();
    } else if (event->type() == QEvent::FontChange) {
        describe();
    }
}

void CompactDropdownField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    describe(); // the tooltip depends on whether the value fits
}

} // namespace kavrel
