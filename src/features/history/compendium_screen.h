#pragma once

#include "compendium_controller.h"
#include "observable.h"

#include <QJsonObject>
#include <QWidget>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QAction;

namespace kavrel {

class BusyButton;
class CompendiumCard;
class FrontendStateCard;
class ListGrid;
class ProgressRing;
class TextBlock;
struct AppContext;

/// The history tab: the user's image records, paged and searchable, as cards in one column (two
/// from 1000 px of content width) under the search field and the filter chips, with the paging row
/// under the cards. The records come from a CompendiumController; this screen shows its state,
/// asks before deleting, opens the preview and the prompt details, and shows its notices. F5 and
/// the refresh button reload; the screen reloads whenever `reloadCounter` changes.
class CompendiumScreen final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maximumContentWidth = 1440;
    static constexpr int twoColumnWidth = 1000;
    static constexpr int columnSpacing = 20;

    CompendiumScreen(AppContext &context, Observable<int> &reloadCounter,
                     std::unique_ptr<DownloadsChannel> channel = {}, QWidget *parent = nullptr);
    ~CompendiumScreen() override;
    Q_DISABLE_COPY_MOVE(CompendiumScreen)

    [[nodiscard]] CompendiumController &controller() const { return *m_controller; }
    [[nodiscard]] ListGrid *grid() const { return m_grid; }
    [[nodiscard]] QLineEdit *searchEdit() const { return m_searchEdit; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildAppBar();
    QWidget *buildHeader();
    QWidget *buildFooter();
    void applyState();
    void applyBrand();
    void dropSearchFocus();
    void confirmDelete(const QJsonObject &record);
    void confirmDeleteFailed();
    void openPreview(const QJsonObject &record);
    void openSourcePreview(const QJsonObject &record);
    void bindCard(QWidget *card, const QModelIndex &index);
    [[nodiscard]] int imageHeight() const;

    AppContext &m_context;
    CompendiumController *m_controller;
    int m_boundImageHeight = 0;

    TextBlock *m_title = nullptr;
    QToolButton *m_sweepButton = nullptr;
    ProgressRing *m_sweepRing = nullptr;
    QToolButton *m_refreshButton = nullptr;
    ProgressRing *m_refreshRing = nullptr;

    QLineEdit *m_searchEdit = nullptr;
    QAction *m_searchAction = nullptr;
    QAction *m_clearAction = nullptr;
    QBoxLayout *m_chipRows = nullptr;
    QButtonGroup *m_statusChips = nullptr;
    QButtonGroup *m_actionChips = nullptr;
    QPushButton *m_materializeChip = nullptr;
    QPushButton *m_recallChip = nullptr;

    FrontendStateCard *m_bodyCard = nullptr;
    ProgressRing *m_bodyRing = nullptr;
    FrontendStateCard *m_refreshFailedCard = nullptr;
    QPushButton *m_previousButton = nullptr;
    QPushButton *m_nextButton = nullptr;
    QLabel *m_pageLabel = nullptr;
    QLabel *m_totalLabel = nullptr;
    QPushButton *m_pageSizeButton = nullptr;

    ListGrid *m_grid = nullptr;
    CompendiumCard *m_measure = nullptr;
};

} // namespace kavrel
