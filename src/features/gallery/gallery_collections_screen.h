#pragma once

#include <QWidget>

class QTabBar;
class QStackedWidget;

namespace kavrel {

class GalleryFeedView;
struct AppContext;

/// "我的画廊": the signed-in user's favourites, liked posts and own posts as three tabs, each an
/// independent feed that loads when the screen opens and keeps its state while hidden. Pushed from
/// the profile; its back button leaves it.
class GalleryCollectionsScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit GalleryCollectionsScreen(AppContext &context, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(GalleryCollectionsScreen)

    [[nodiscard]] QTabBar *tabs() const { return m_tabs; }
    [[nodiscard]] GalleryFeedView *feed(int index) const;

private:
    void applyBrand();

    AppContext &m_context;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
};

} // namespace kavrel
