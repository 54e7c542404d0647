#pragma once

#include <QList>
#include <QWidget>


class QButtonGroup;
class QHBoxLayout;
class QListView;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace kavrel {

class AvatarPixmaps;
class ChoiceChip;
class FrontendStateCard;
class NotificationsController;
class ProgressRing;
class RecordListModel;
struct AppContext;

/// The notifications inbox as a full page: the title bar "通知" with the refresh and "全部已读"
/// actions, the category chips (when the gateway sends categories) and the read-state chips, then a
/// spinner, the error block with "重试", "暂时没有通知" or the list of cards (a QListView painting
/// each notification). A card opens its notification (click, Enter or Space); F5 reloads and Escape
/// goes back. A "feedback" notification leads to the user's feedback screen.
class NotificationsScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit NotificationsScreen(AppContext &context, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(NotificationsScreen)

    [[nodiscard]] NotificationsController &controller() const { return *m_controller; }
    [[nodiscard]] QListView *list() const { return m_list; }
    [[nodiscard]] AvatarPixmaps &avatars() const { return *m_avatars; }
    /// The category chips shown now, "全部" first (none without categories).
    [[nodiscard]] const QList<ChoiceChip *> &categoryChips() const { return m_categoryChips; }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildFilters();
    void applyState();
    void applyCategories();
    void applyBrand();
    void openRow(const QModelIndex &index);
    void leave();

    AppContext &m_context;
    NotificationsController *m_controller;
    AvatarPixmaps *m_avatars;
    RecordListModel *m_model;
    QToolButton *m_refresh;
    QToolButton *m_markAll;
    QScrollArea *m_categoryRow = nullptr;
    QHBoxLayout *m_categoryLayout = nullptr;
    QButtonGroup *m_categoryGroup = nullptr;
    QList<ChoiceChip *> m_categoryChips;
    QList<ChoiceChip *> m_readStateChips;
    QStackedWidget *m_body;
    ProgressRing *m_spinner;
    FrontendStateCard *m_stateCard;
    QListView *m_list;
};

} // namespace kavrel
