#pragma once

#include <QWidget>

namespace kavrel {

struct AppContext;
class AppTabStack;
class BottomNavigationBar;
class HomeController;
class NavigationRail;
class TaskEndNotification;

/// The main window of a signed-in user: five tabs with a navigation rail on wide windows and a
/// bottom bar on narrow ones, Alt+1 to Alt+5 to switch tabs. It tells the desktop when a task
/// ends while the application is in the background, whichever tab is open.
class HomeScreen final : public QWidget
{
    Q_OBJECT

public:
    /// From this width the rail replaces the bottom bar; from the second one the rail is extended.
    static constexpr int railWidth = 840;
    static constexpr int extendedRailWidth = 1200;

    explicit HomeScreen(AppContext &context, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(HomeScreen)

    [[nodiscard]] HomeController &controller() const { return *m_controller; }
    [[nodiscard]] AppTabStack &tabs() const { return *m_tabs; }
    [[nodiscard]] NavigationRail &rail() const { return *m_rail; }
    [[nodiscard]] BottomNavigationBar &bottomBar() const { return *m_bottomBar; }
    /// The desktop message about a task that ended in the background.
    [[nodiscard]] TaskEndNotification &taskEndNotification() const { return *m_taskEnd; }

    /// Selects a tab as the rail, the bottom bar and the shortcuts do.
    void selectTab(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] QWidget *buildTab(int index);
    void applyBrand();
    void applyWidth(int width);

    AppContext &m_context;
    HomeController *m_controller;
    AppTabStack *m_tabs;
    NavigationRail *m_rail;
    QWidget *m_divider;
    BottomNavigationBar *m_bottomBar;
    TaskEndNotification *m_taskEnd;
};

} // namespace kavrel
