#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

class QAction;
class QBoxLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace kavrel {

class ChoiceChip;
class FeedbackController;
class FrontendStateCard;
class ListGrid;
class PagerBar;
struct AppContext;

/// "反馈与许愿": the signed-in user's own submissions with search, type and status chips and paging,
/// the detail of one in a bottom sheet, and the way to the compose screen. Built over a
/// FeedbackController; everything the gateway sent is shown as plain text. F5 and the refresh
/// button reload. Pushed with nothing but the application context, from the profile or from a
/// notification about feedback.
class FeedbackScreen final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maximumContentWidth = 760;

    explicit FeedbackScreen(AppContext &context, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FeedbackScreen)

    [[nodiscard]] FeedbackController &controller() const { return *m_controller; }
    [[nodiscard]] ListGrid *grid() const { return m_grid; }

    /// Opens the compose screen on `type` ("feedback" or "wish").
    void openCompose(const QString &type);
    /// Opens the detail sheet of `record` (fetched again when it has an id).
    void openDetail(const QJsonObject &record);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHeader();
    void applyState();
    void applyBrand();
    void dropFocus();
    void placeFloatingButton();

    AppContext &m_context;
    FeedbackController *m_controller;
    ListGrid *m_grid = nullptr;
    QToolButton *m_refreshButton = nullptr;
    QBoxLayout *m_quickRow = nullptr;
    QPushButton *m_feedbackButton = nullptr;
    QPushButton *m_wishButton = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    QAction *m_searchAction = nullptr;
    QAction *m_clearAction = nullptr;
    ChoiceChip *m_firstChip = nullptr;
    QList<ChoiceChip *> m_typeChips;
    QList<ChoiceChip *> m_statusChips;
    QProgressBar *m_progress = nullptr;
    FrontendStateCard *m_stateCard = nullptr;
    PagerBar *m_pager = nullptr;
    QPushButton *m_floatingButton = nullptr;
    bool m_openingDetail = false;
};

} // namespace kavrel
