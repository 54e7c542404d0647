/*
 * Draws the shell's destinations and reports clicks on them, as a rail or as a bottom bar. Both
 * build their buttons through addButtons(), which gives each button its list position as its id in
 * a button group; that id is what destinationSelected() carries and what setSelected() looks up. A
 * click goes out as a signal, while marking a button from outside sends none, so the owner can set
 * both lists without a loop. The destination buttons read their fonts and colours from the active
 * theme while painting, so a repaint picks up a new skin.
 */
#include "navigation.h"

#include "app_assets.h"
#include "app_theme.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr int kIconSize = 24;
constexpr int kHeadIcon = 44;
constexpr qreal kIndicatorOpacity = 0.18;

/// The application icon with rounded corners, for the rail's head.
class RoundedIcon final : public QWidget
{
public:
    RoundedIcon() : m_icon(appIcon()) { setFixedSize(kHeadIcon, kHeadIcon); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        // Clipping to the rounded path cuts the corners off whatever the pixmap holds; the whole
        // pixmap is then scaled into the 44-pixel square.
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        painter.setClipPath(clip);
        painter.drawPixmap(QRectF(rect()), m_icon, QRectF(m_icon.rect()));
    }

private:
    QPixmap m_icon;
};

} // namespace

NavDestinationButton::NavDestinationButton(const NavDestination &destination, bool labelBeside, QWidget *parent)
    : QAbstractButton(parent), m_destination(destination), m_labelBeside(labelBeside)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a mouse click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setDestination(destination);
}

void NavDestinationButton::setDestination(const NavDestination &destination)
{
    m_destination = destination;
    // The cache test in icon() compares colour and selection, not the kind of icon, so a null icon
    // is what forces a new drawing here.
    m_icon = QIcon();
    setText(destination.label);
    setAccessibleName(destination.label);
    updateGeometry();
    update();
}

void NavDestinationButton::setLabelBeside(bool beside)
{
    m_labelBeside = beside;
    // The size hint depends on the label's place, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize NavDestinationButton::sizeHint() const
{
    const QFontMetrics metrics(activeTheme().textStyle(TextRole::labelLarge).font);
    // The width is at least 200 - 24 = 176. A label 60 wide needs 56 + 60 + 24 = 140 and gets 176;
    // one 120 wide gets 200.
    if (m_labelBeside)
        return {qMax(NavigationRail::extendedMinimumWidth - 24, 56 + metrics.horizontalAdvance(text()) + 24), 52};
    // A label 40 wide would need 56 and gets 64; one 60 wide gets 76.
    return {qMax(64, metrics.horizontalAdvance(text()) + 16), 64};
}

const QIcon &NavDestinationButton::icon(const QColor &colour, bool selected)
{
    if (m_icon.isNull() || m_iconColour != colour.rgba() || m_iconSelected != selected) {
        m_icon = makeNavIcon(m_destination.icon, colour, kIconSize, selected);
        m_iconColour = colour.rgba();
        m_iconSelected = selected;
    }
    return m_icon;
}

void NavDestinationButton::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = activeTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const QColor colour = selected ? theme.scheme().primaryText : theme.textStyle(TextRole::bodyMedium).color;
    QFont font = theme.textStyle(TextRole::labelLarge).font;
    font.setWeight(selected ? QFont::DemiBold : QFont::Medium);
    painter.setFont(font);

    // The indicator behind the icon (or the whole row when the label is beside it).
    const QRectF area = QRectF(rect()).adjusted(4, 2, -4, -2);
    // In a button of 72 by 64 the area runs from x 4 to 68 and y 2 to 62, so the pill lies from x
    // 8 to 64 and y 6 to 36.
    QRectF indicator = m_labelBeside ? area : QRectF(area.center().x() - 28, area.top() + 4, 56, 30);
    // Hover tints the indicator; keyboard focus gets the application's focus ring instead.
    if (selected || underMouse()) {
        const QColor fill = withOpacity(theme.brand().accent, selected ? kIndicatorOpacity : 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(indicator, indicator.height() / 2, indicator.height() / 2);
    }
    const QIcon &icon = this->icon(colour, selected);
    painter.setPen(colour);
    if (m_labelBeside) {
        // In a row of 176 by 52 the icon spans x 20 to 44. The text starts at 56 and has 172 - 44
        // - 16 = 112 pixels, while it is elided to 168 - 60 = 108, so it ends inside its box.
        const QRectF iconBox(area.left() + 16, area.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
        icon.paint(&painter, iconBox.toRect());
        painter.drawText(QRectF(iconBox.right() + 12, area.top(), area.right() - iconBox.right() - 16, area.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, painter.fontMetrics().elidedText(text(), Qt::ElideRight, area.width() - 60));
    } else {
        const QRectF iconBox(indicator.center().x() - kIconSize / 2.0, indicator.center().y() - kIconSize / 2.0,
                             kIconSize, kIconSize);
        icon.paint(&painter, iconBox.toRect());
        // The label takes what is left under the pill: in a button of 72 by 64, 62 - 36 - 2 = 24
        // pixels.
        painter.drawText(QRectF(area.left(), indicator.bottom() + 2, area.width(), area.bottom() - indicator.bottom() - 2),
                         Qt::AlignHCenter | Qt::AlignTop, painter.fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
}

NavDestinationList::NavDestinationList(QWidget *parent) : QWidget(parent), m_group(new QButtonGroup(this))
{
    connect(m_group, &QButtonGroup::idClicked, this, &NavDestinationList::destinationSelected);
}

void NavDestinationList::addButtons(QBoxLayout *layout, const std::vector<NavDestination> &destinations)
{
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        auto *button = new NavDestinationButton(destinations[i], false);
        button->setObjectName(u"navDestination%1"_s.arg(i));
        // The group is exclusive by default, so checking one button unchecks the one before.
        m_group->addButton(button, static_cast<int>(i));
        layout->addWidget(button);
    }
}

void NavDestinationList::setDestinations(const std::vector<NavDestination> &destinations)
{
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        // Destinations beyond the existing buttons are skipped; buttons are neither added nor
        // removed here.
        if (NavDestinationButton *b = button(static_cast<int>(i)))
            b->setDestination(destinations[i]);
    }
}

NavDestinationButton *NavDestinationList::button(int index) const
{
    // The cast holds because addButtons() puts nothing but NavDestinationButton objects into the
    // group; an id without a button gives null.
    return static_cast<NavDestinationButton *>(m_group->button(index));
}

void NavDestinationList::setSelected(int index)
{
    if (QAbstractButton *b = m_group->button(index))
        b->setChecked(true);
}

const QString &NavigationRail::keyboardHint()
{
    // Only keys that act today: no screen submits a creation and none opens the preview yet. Their
    // lines ("Ctrl + Enter 提交创作", "预览中使用方向键切图、Esc 返回") join this one with those screens.
    static const QString hint = u"Alt + 1…5 切换页面"_s;
    return hint;
}

NavigationRail::NavigationRail(const std::vector<NavDestination> &destinations, QWidget *parent)
    : NavDestinationList(parent)
{
    setObjectName(u"navigationRail"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 16, 8, 12);
    layout->setSpacing(8);

    auto *head = new QWidget;
    auto *headLayout = new QVBoxLayout(head);
    headLayout->setContentsMargins(0, 0, 0, 8);
    headLayout->setSpacing(6);
    headLayout->addWidget(new RoundedIcon, 0, Qt::AlignHCenter);
    auto *name = new QLabel(u"KAVREL"_s);
    name->setObjectName(u"railTitle"_s);
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    QFont nameFont = activeTheme().font();
    nameFont.setPixelSize(18);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    headLayout->addWidget(name);
    layout->addWidget(head);

    auto *list = new QWidget;
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(4);
    addButtons(listLayout, destinations);
    // The stretch keeps the buttons together at the top when the column is higher than they need.
    listLayout->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"railScroll"_s);
    scroll->setWidget(list);
    // The list follows the viewport's width, and scrolls when its minimum height no longer fits.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus); // the destinations take the focus, not their frame
    // The stretch factor gives the scroll area the spare height, which puts the keyboard hint at
    // the foot.
    layout->addWidget(scroll, 1);

    // The keyboard hint is a button too, so that keyboard users reach it: pressing it shows the
    // tooltip that hovering shows.
    auto *keyboard = new QToolButton;
    keyboard->setObjectName(u"railKeyboardHint"_s);
    keyboard->setAutoRaise(true);
    keyboard->setFocusPolicy(Qt::TabFocus);
    keyboard->setIcon(makeNavIcon(NavIcon::keyboard, activeTheme().textStyle(TextRole::bodySmall).color, 22));
    keyboard->setIconSize(QSize(22, 22));
    keyboard->setToolTip(plainToolTip(keyboardHint()));
    keyboard->setAccessibleName(u"键盘快捷键"_s);
    keyboard->setAccessibleDescription(keyboardHint());
    connect(keyboard, &QToolButton::clicked, keyboard, [keyboard] {
        QToolTip::showText(keyboard->mapToGlobal(QPoint(keyboard->width(), 0)), keyboard->toolTip(), keyboard);
    });
    layout->addWidget(keyboard, 0, Qt::AlignHCenter);
    // Comes after addButtons(), because it goes through the buttons already in the group; it also
    // sets the narrow width limits.
    setExtended(false);
}

void NavigationRail::setExtended(bool extended)
{
    m_extended = extended;
    for (QAbstractButton *b : group()->buttons())
        static_cast<NavDestinationButton *>(b)->setLabelBeside(extended);
    if (extended) {
        setMinimumWidth(extendedMinimumWidth);
        // Lifts the limit of 96 that the narrow form sets, or the rail could not reach 200.
        setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        setMinimumWidth(88);
        setMaximumWidth(96);
    }
    updateGeometry();
}

void NavigationRail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(activeTheme().scheme().surface, 0.88));
}

BottomNavigationBar::BottomNavigationBar(const std::vector<NavDestination> &destinations, QWidget *parent)
    : NavDestinationList(parent)
{
    setObjectName(u"bottomNavigationBar"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 6, 4, 6);
    layout->setSpacing(0);
    addButtons(layout, destinations);
}

void BottomNavigationBar::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = activeTheme();
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(theme.scheme().surface, 0.94));
    // Painted after the fill, since the fill would cover this one-pixel line along the top edge.
    painter.fillRect(QRect(0, 0, width(), 1), withOpacity(theme.divider().color, 0.8));
}

} // namespace kavrel
