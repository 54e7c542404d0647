/*
 * Puts three gallery feeds behind a tab bar, one page to a tab. The constructor creates all the
 * feeds at once, and switching tabs only changes which page the stack shows. Tab texts are set
 * apart from the tabs, in applyBrand(), which runs once at the end of construction and again on
 * each theme change.
 */
#include "gallery_collections_screen.h"

#include "app_brand.h"
#include "app_context.h"
#include "app_title_bar.h"
#include "gallery_feed_view.h"
#include "page_stack.h"
#include "theme_controller.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace kavrel {

GalleryCollectionsScreen::GalleryCollectionsScreen(AppContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_tabs(new QTabBar), m_pages(new QStackedWidget)
{
    setObjectName(QStringLiteral("galleryCollectionsScreen"));
    auto *bar = new AppTitleBar(QStringLiteral("我的画廊"));
    connect(bar, &AppTitleBar::backRequested, this, [this] {
        // Looked up on click, and nothing happens when the screen is not in a page stack.
        if (PageStack *stack = PageStack::of(this))
            stack->pop();
    });
    m_tabs->setObjectName(QStringLiteral("galleryCollectionTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setDrawBase(false);
    const QList<QPair<QString, QString>> views{{QStringLiteral("favorites"), QStringLiteral("还没有收藏的作品")},
                                                {QStringLiteral("liked"), QStringLiteral("还没有点赞的作品")},
                                                {QStringLiteral("mine"), QStringLiteral("还没有发布到画廊的作品")}};
    // Tab and page are added in the same step, so they share an index; the connection below passes
    // it on unchanged.
    for (const auto &[view, empty] : views) {
        m_tabs->addTab(QString());
        m_pages->addWidget(new GalleryFeedView(context, view, empty));
    }
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(m_tabs, 0, Qt::AlignHCenter);
    column->addWidget(m_pages, 1);
    connect(&context.themes, &ThemeController::themeChanged, this, &GalleryCollectionsScreen::applyBrand);
    applyBrand();
}

// The cast is valid because the constructor adds nothing but feeds. An index outside 0 to 2 gives
// null.
GalleryFeedView *GalleryCollectionsScreen::feed(int index) const
{
    return static_cast<GalleryFeedView *>(m_pages->widget(index));
}

// The indices follow the order of the views in the constructor. The first text belongs to the
// brand and can change with the theme.
void GalleryCollectionsScreen::applyBrand()
{
    m_tabs->setTabText(0, m_context.themes.theme().brand().collectionsTitle);
    m_tabs->setTabText(1, QStringLiteral("点赞"));
    m_tabs->setTabText(2, QStringLiteral("我的发布"));
}

} // namespace kavrel
