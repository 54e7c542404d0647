#pragma once

#include "nav_icons.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QBoxLayout;

namespace kavrel {

/// One place the home shell's navigation leads to.
struct NavDestination
{
    QString label;
    NavIcon icon;
};

/// A destination as a button: its icon (filled while selected) with the label under it or beside it.
class NavDestinationButton final : public QAbstractButton
{
    Q_OBJECT

public:
    NavDestinationButton(const NavDestination &destination, bool labelBeside, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(NavDestinationButton)

    void setDestination(const NavDestination &destination);
    void setLabelBeside(bool beside);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /// The icon in `colour`, drawn again only when the colour or the selection changed.
    [[nodiscard]] const QIcon &icon(const QColor &colour, bool selected);

    NavDestination m_destination;
    bool m_labelBeside;
    QIcon m_icon;
    QRgb m_iconColour = 0;
    bool m_iconSelected = false;
};

/// What the rail and the bottom bar share: one button per destination, one of them selected.
class NavDestinationList : public QWidget
{
    Q_OBJECT

public:
    explicit NavDestinationList(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(NavDestinationList)

    /// New labels (a change of skin); the icons and their order stay.
    void setDestinations(const std::vector<NavDestination> &destinations);
    void setSelected(int index);
    [[nodiscard]] NavDestinationButton *button(int index) const;

Q_SIGNALS:
    void destinationSelected(int index);

protected:
    /// Adds the buttons to `layout`.
    void addButtons(QBoxLayout *layout, const std::vector<NavDestination> &destinations);
    [[nodiscard]] QButtonGroup *group() const { return m_group; }

private:
    QButtonGroup *m_group;
};

/// The destinations of wide windows: a column on the left with the product's head, the destinations
/// (scrolling when the window is low), and a keyboard hint at its foot. Narrow, each label stands
/// under its icon; extended, beside it.
class NavigationRail final : public NavDestinationList
{
    Q_OBJECT

public:
    static constexpr int extendedMinimumWidth = 200;
    /// The shortcuts the keyboard hint lists.
    static const QString &keyboardHint();

    explicit NavigationRail(const std::vector<NavDestination> &destinations, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(NavigationRail)

    void setExtended(bool extended);
    [[nodiscard]] bool isExtended() const { return m_extended; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_extended = false;
};

/// The destinations of narrow windows: a bar along the bottom, the selected one marked by a pill
/// of the skin's accent.
class BottomNavigationBar final : public NavDestinationList
{
    Q_OBJECT

public:
    explicit BottomNavigationBar(const std::vector<NavDestination> &destinations, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(BottomNavigationBar)

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kavrel
