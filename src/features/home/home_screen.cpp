/*
 * Assembles the signed-in shell and keeps its parts in step with one HomeController. Clicks in the
 * rail or the bottom bar, shortcuts and clicked desktop messages go through selectTab(), which
 * asks the controller first and then updates the tab stack and both navigation lists. The tab
 * index is shared by the builders, the destinations and the controller, so their orders have to
 * agree. Changes of the application's state drive polling, the withdrawal of messages and the
 * resumption of image requests.
 */
#include "home_screen.h"

#include "app_context.h"
#include "app_tab_stack.h"
#include "app_theme.h"
#include "compendium_screen.h"
#include "desktop_notifier.h"
#include "dizadoveze_screen.h"
#include "gallery_screen.h"
#include "home_controller.h"
#include "navigation.h"
#include "page_stack.h"
#include "profile_screen.h"
#include "screen_page.h"
#include "task_end_notification.h"
#include "theme_controller.h"
#include "viravezezada_screen.h"
#include "widget_environment.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

// The position in this list is the tab index that a click reports, so the order follows
// HomeController::Tab. Four labels come from the brand; the last is the same for each brand.
std::vector<NavDestination> destinationsOf(const AppBrand &brand)
{
    return {{brand.galleryTab, NavIcon::gallery},
            {brand.materializeTab, NavIcon::wand},
            {brand.recallTab, NavIcon::brush},
            {brand.compendiumTab, NavIcon::history},
            {u"我的"_s, NavIcon::person}};
}

} // namespace

HomeScreen::HomeScreen(AppContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_controller(new HomeController(context.store, this)),
      m_taskEnd(new TaskEndNotification(context.store, context.brands, std::make_unique<TrayNotifier>(), this))
{
    setObjectName(u"homeScreen"_s);
    setFocusPolicy(Qt::StrongFocus);
    std::array<AppTabStack::Builder, AppTabStack::tabCount> builders;
    // Each builder captures its own index and calls buildTab(), which reads m_controller; the
    // initialiser list has already made it.
    for (int i = 0; i < AppTabStack::tabCount; ++i)
        builders[static_cast<std::size_t>(i)] = [this, i] { return buildTab(i); };
    m_tabs = new AppTabStack(std::move(builders));

    const std::vector<NavDestination> destinations = destinationsOf(context.themes.theme().brand());
    m_rail = new NavigationRail(destinations);
    m_bottomBar = new BottomNavigationBar(destinations);
    m_divider = new QWidget;
    m_divider->setObjectName(u"railDivider"_s);
    m_divider->setFixedWidth(1);
    m_divider->setAttribute(Qt::WA_StyledBackground);
    connect(m_rail, &NavDestinationList::destinationSelected, this, &HomeScreen::selectTab);
    connect(m_bottomBar, &NavDestinationList::destinationSelected, this, &HomeScreen::selectTab);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_rail);
    row->addWidget(m_divider);
    // The skin's picture lies behind the tabs only, so that its centre is the content's centre
    // beside the rail; the rail and the bottom bar stand on the window's colour.
    row->addWidget(followingBackground(context.themes, m_tabs), 1);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(row, 1);
    column->addWidget(m_bottomBar);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);

    for (int i = 0; i < HomeController::tabCount; ++i) {
        // The key codes of the digits are consecutive: i = 0 gives Alt+1 and i = 4 gives Alt+5.
        auto *shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i)), this);
        // The shortcut fires wherever the focus is in the window, hence the topmost-page check in
        // the handler.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, i] {
            if (isOnTopmostPage(this))
                selectTab(i);
        });
    }
    connect(&context.themes, &ThemeController::themeChanged, this, &HomeScreen::applyBrand);
    // The first call gives the divider its colour, which otherwise would wait for a change of
    // theme.
    applyBrand();

    // Image requests left open by an earlier run are resumed as soon as the shell is up, and again
    // on every return to the foreground.
    QTimer::singleShot(0, this, [this] {
        // The zero timer fires once the event loop is reached; a shell not visible by then starts
        // nothing here.
        if (isVisible())
            m_controller->resumeImageRequests();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        m_controller->setWindowActive(state == Qt::ApplicationActive);
        if (state == Qt::ApplicationActive) {
            m_taskEnd->withdraw();
            m_controller->applicationResumed();
        }
    });
    // Clicking the message brings the window forward on the tab of the task's kind.
    connect(m_taskEnd, &TaskEndNotification::openRequested, this, [this](ImageTaskKind kind) {
        selectTab(kind == ImageTaskKind::Edit ? HomeController::recallTab : HomeController::materializeTab);
        QWidget *top = window();
        // Clearing just the minimized flag keeps a maximized or full-screen window in that state.
        top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
        top->show();
        top->raise();
        top->activateWindow();
    });
    // The signal above reports changes only, so the present state is handed over once by hand.
    m_controller->setWindowActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
    m_tabs->setSelected(m_controller->selected());
    m_rail->setSelected(m_controller->selected());
    m_bottomBar->setSelected(m_controller->selected());
    // Settles which navigation is shown before the first resize event.
    applyWidth(width());
}

void HomeScreen::selectTab(int index)
{
    if (!m_controller->select(index)) {
        // Reselecting keeps everything as it is (the button that was clicked stays marked).
        m_rail->setSelected(m_controller->selected());
        m_bottomBar->setSelected(m_controller->selected());
        return;
    }
    // The focus leaves the old tab before the switch; hiding a focused widget would make Qt pass
    // the focus on to another one.
    if (QWidget *focused = window()->focusWidget())
        focused->clearFocus();
    m_tabs->setSelected(index);
    // Both lists are marked although one of them is hidden, so a resize across railWidth shows the
    // right tab.
    m_rail->setSelected(index);
    m_bottomBar->setSelected(index);
    setFocus(Qt::OtherFocusReason); // the shortcuts keep working after the switch
}

QWidget *HomeScreen::buildTab(int index)
{
    switch (index) {
    case HomeController::galleryTab:
        return new GalleryScreen(m_context, m_controller->galleryRefresh);
    case HomeController::materializeTab:
        return new ViravezezadaScreen(m_context);
    case HomeController::recallTab:
        return new DizadovezeScreen(m_context);
    case HomeController::compendiumTab:
        return new CompendiumScreen(m_context, m_controller->historyRefresh);
    case HomeController::profileTab:
        return new ProfileScreen(m_context, m_controller->profileRefresh);
    // A further tab needs a case here as well as a builder and a destination, since Q_UNREACHABLE
    // makes other indexes undefined behaviour.
    default:
        Q_UNREACHABLE();
        return nullptr;
    }
}

void HomeScreen::applyBrand()
{
    const std::vector<NavDestination> destinations = destinationsOf(m_context.themes.theme().brand());
    m_rail->setDestinations(destinations);
    m_bottomBar->setDestinations(destinations);
    m_divider->setStyleSheet(u"background-color: %1;"_s.arg(styleColor(m_context.themes.theme().divider().color)));
}

void HomeScreen::applyWidth(int width)
{
    // For example, 839 shows the bottom bar, 840 the rail with labels under the icons, and 1200
    // the extended rail.
    const bool wide = width >= railWidth;
    m_rail->setVisible(wide);
    m_divider->setVisible(wide);
    m_bottomBar->setVisible(!wide);
    m_rail->setExtended(width >= extendedRailWidth);
}

void HomeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth(width());
}

void HomeScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

} // namespace kavrel
