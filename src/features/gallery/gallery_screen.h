#pragma once

#include "observable.h"

#include <QWidget>

class QToolButton;

namespace kavrel {

class GalleryFeedView;
class TextBlock;
struct AppContext;

/// The gallery tab: an app bar with the skin's gallery title and a refresh button (F5 as well), over
/// the feed of all public posts, which reloads whenever `reloadCounter` changes.
class GalleryScreen final : public QWidget
{
    Q_OBJECT

public:
    GalleryScreen(AppContext &context, Observable<int> &reloadCounter, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(GalleryScreen)

    [[nodiscard]] GalleryFeedView *feed() const { return m_feed; }

private:
    void applyBrand();
    void applyLoading();

    AppContext &m_context;
    TextBlock *m_title;
    QToolButton *m_refreshButton;
    GalleryFeedView *m_feed;
};

} // namespace kavrel
