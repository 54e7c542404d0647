#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace kavrel {

class AppEntrance;
class CreationController;
class CreationResultCard;
class FrontendStateCard;
class ImageTaskNotifier;
class ImageTaskStatusCard;
class TextBlock;
struct AppContext;

/// The results column of a creation screen: the task status card while a task of the screen's kind
/// runs, the heading "本次结果 · n 张", and the results of the last task of that kind by state (the
/// empty card, one card per image, the error card, or the progress text). An arriving image adds
/// its card, entering with the entrance animation; the cards already shown stay as they are. A
/// card's click opens the image viewer over every result with an address.
class CreationResultsColumn final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int cardSpacing = 16;

    CreationResultsColumn(AppContext &context, CreationController &controller, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(CreationResultsColumn)

    [[nodiscard]] QList<CreationResultCard *> cards() const { return m_cards; }
    [[nodiscard]] QWidget *statusArea() const { return m_statusArea; }
    [[nodiscard]] ImageTaskStatusCard *statusCard() const { return m_status; }
    [[nodiscard]] TextBlock *heading() const { return m_heading; }
    [[nodiscard]] FrontendStateCard *stateCard() const { return m_stateCard; }
    [[nodiscard]] TextBlock *loadingText() const { return m_loading; }
    [[nodiscard]] AppEntrance *entrance() const { return m_entrance; }

    /// Opens the image viewer at the result shown at `index`.
    void openPreview(int index);

private:
    [[nodiscard]] ImageTaskNotifier &holder() const;
    void applyState();
    void applyRunning();
    void applyWording();
    /// Shows `items`: appends the new ones when the list only grew, else builds the cards afresh.
    void showItems(const QList<QJsonObject> &items);

    AppContext &m_context;
    CreationController &m_controller;
    QWidget *m_statusArea;
    ImageTaskStatusCard *m_status;
    TextBlock *m_heading;
    AppEntrance *m_entrance;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    FrontendStateCard *m_stateCard;
    TextBlock *m_loading;
    QList<QJsonObject> m_items;
    QList<CreationResultCard *> m_cards;
};

} // namespace kavrel
