#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QPushButton;
class QScrollArea;

namespace kavrel {

class BusyButton;
class ChoiceChip;
class FeedbackComposeController;
class FrontendMultiLineEdit;
class FrontendSection;
class FrontendTextField;
struct AppContext;

/// "提交反馈与许愿": the type (two cards), the category (chips), the title and the content of a new
/// submission, and "提交" / "取消". Built over a FeedbackComposeController, which checks the texts
/// and sends them once however often "提交" is pressed. On success it reports `submitted` and
/// leaves; "取消", the back button and Escape leave without sending.
class FeedbackComposeScreen final : public QWidget
{
    Q_OBJECT

public:
    /// `initialType` "wish" starts on a wish; anything else on "feedback".
    FeedbackComposeScreen(AppContext &context, const QString &initialType, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FeedbackComposeScreen)

    [[nodiscard]] FeedbackComposeController &controller() const { return *m_controller; }

    /// What "提交" does.
    void submit();

Q_SIGNALS:
    /// The gateway took the submission (the screen is leaving).
    void submitted(const QJsonObject &record);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyState();
    void leave();

    AppContext &m_context;
    FeedbackComposeController *m_controller;
    QScrollArea *m_scroll = nullptr;
    FrontendSection *m_headerPanel = nullptr;
    QButtonGroup *m_typeGroup = nullptr;
    QList<QAbstractButton *> m_typeCards;
    QList<ChoiceChip *> m_categoryChips;
    FrontendTextField *m_titleField = nullptr;
    FrontendMultiLineEdit *m_contentEdit = nullptr;
    BusyButton *m_submitButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};

} // namespace kavrel
