#pragma once

#include "gallery_feed_controller.h"
#include "observable.h"

#include <QJsonObject>
#include <QWidget>

class QBoxLayout;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QAction;
class QProgressBar;
class QToolButton;

namespace kavrel {

class ChoiceChip;
class CompactDropdownField;
class FrontendStateCard;
class ListGrid;
class PagerBar;
struct AppContext;

/// One gallery feed on screen: the "发现灵感" header (search, action chips, sort and page size),
/// the posts as cards in a grid of up to three columns, the state cards and the pager. It shows a
/// GalleryFeedController's state, asks before deleting, opens the preview and a post's detail
/// screen (and reloads page 1 when that closes), and shows the notices. With a reload counter the
/// feed reloads (without reset) whenever it changes.
class GalleryFeedView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maximumContentWidth = 1600;
    static constexpr int threeColumnWidth = 1300;
    static constexpr int twoColumnWidth = 720;
    static constexpr int cardSpacing = 12;

    GalleryFeedView(AppContext &context, const QString &view, QString emptyTitle,
                    Observable<int> *reloadCounter = nullptr, QWidget *parent = nullptr);
    ~GalleryFeedView() override;
    Q_DISABLE_COPY_MOVE(GalleryFeedView)

    [[nodiscard]] GalleryFeedController &controller() const { return *m_controller; }
    [[nodiscard]] ListGrid *grid() const { return m_grid; }
    [[nodiscard]] QLineEdit *searchEdit() const { return m_searchEdit; }
    /// Pull-to-refresh: the first page again, with the filters.
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildFooter();
    void applyState();
    void applyBrand();
    void dropSearchFocus();
    void bindCard(QWidget *card, const QModelIndex &index);
    void confirmDelete(const QJsonObject &post);
    void openPreview(const QJsonObject &post);
    void openSinglePreview(const QString &url, const QString &title, const QString &prompt);
    void openDetails(const QJsonObject &post);

    AppContext &m_context;
    GalleryFeedController *m_controller;
    const QString m_emptyTitle;

    QLineEdit *m_searchEdit = nullptr;
    QAction *m_searchAction = nullptr;
    QAction *m_clearAction = nullptr;
    QButtonGroup *m_actionChips = nullptr;
    ChoiceChip *m_materializeChip = nullptr;
    ChoiceChip *m_recallChip = nullptr;
    QBoxLayout *m_dropdownRow = nullptr;
    CompactDropdownField *m_sortField = nullptr;
    CompactDropdownField *m_pageSizeField = nullptr;
    QProgressBar *m_progress = nullptr;
    FrontendStateCard *m_bodyCard = nullptr;

    FrontendStateCard *m_refreshFailedCard = nullptr;
    PagerBar *m_pager = nullptr;

    ListGrid *m_grid = nullptr;
};

} // namespace kavrel
