/*
 * Stacks a title bar over a feed view and ties the bar to the feed's controller. The refresh
 * button and F5 both end in the feed's refresh(). The controller's changed signal comes back to
 * applyLoading(), which disables the button while a load runs. A theme change goes to
 * applyBrand(), which renews the title and the icon.
 */
#include "gallery_screen.h"

#include "action_icons.h"
#include "app_brand.h"
#include "app_context.h"
#include "app_theme.h"
#include "gallery_feed_view.h"
#include "page_stack.h"
#include "text_block.h"
#include "theme_controller.h"
#include "widget_environment.h"

#include <QHBoxLayout>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavrel {

GalleryScreen::GalleryScreen(AppContext &context, Observable<int> &reloadCounter, QWidget *parent)
    : QWidget(parent),
      m_context(context),
      m_title(new TextBlock(TextRole::titleLarge)),
      m_refreshButton(new QToolButton),
      m_feed(new GalleryFeedView(context, QStringLiteral("all"), QStringLiteral("画廊还没有公开作品"), &reloadCounter))
{
    setObjectName(QStringLiteral("galleryScreen"));
    m_title->setObjectName(QStringLiteral("galleryTitle"));
    m_title->setMaximumLines(1);
    m_refreshButton->setObjectName(QStringLiteral("galleryRefresh"));
    m_refreshButton->setToolTip(plainToolTip(QStringLiteral("刷新")));
    m_refreshButton->setAccessibleName(QStringLiteral("刷新"));
    m_refreshButton->setAutoRaise(true);
    m_refreshButton->setIconSize(QSize(22, 22));
    m_refreshButton->setFixedSize(40, 40);
    connect(m_refreshButton, &QToolButton::clicked, m_feed, &GalleryFeedView::refresh);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(20, 10, 16, 4);
    bar->addWidget(m_title, 1, Qt::AlignVCenter);
    bar->addWidget(m_refreshButton);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(bar);
    column->addWidget(m_feed, 1);

    // The shortcut answers to the whole window, whichever widget in it has the focus; the check
    // lets F5 reload only while this screen is visible and on the topmost page.
    auto *reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    reload->setContext(Qt::WindowShortcut);
    connect(reload, &QShortcut::activated, this, [this] {
        if (isVisible() && isOnTopmostPage(this))
            m_feed->refresh();
    });
    connect(&m_feed->controller(), &GalleryFeedController::changed, this, &GalleryScreen::applyLoading);
    connect(&context.themes, &ThemeController::themeChanged, this, &GalleryScreen::applyBrand);
    // The connections above report later changes only, so this call gives the title, the icon and,
    // through applyLoading(), the button their first state.
    applyBrand();
}

void GalleryScreen::applyBrand()
{
    m_title->setText(m_context.themes.theme().brand().galleryTitle);
    m_refreshButton->setIcon(makeActionIcon(ActionIcon::refresh, activeTheme().scheme().onSurface, 22));
    applyLoading();
}

void GalleryScreen::applyLoading()
{
    m_refreshButton->setEnabled(!m_feed->controller().loading());
}

} // namespace kavrel
