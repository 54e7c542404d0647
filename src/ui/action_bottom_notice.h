#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace kavrel {

/// A bottom bar with a message and one action (for example "打开文件夹" after a save). Unlike the
/// failure bar it stays until the user closes it, takes the action, or another bottom notice
/// appears in the window (which replaces it). The message is plain text, up to 3 lines; the colours
/// are the theme's inverse colours, as for the failure bar.
class ActionBottomNotice final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int bottomMargin = 16;
    static constexpr int sideMargin = 16;
    static constexpr int maximumWidth = 560;

    /// Shows the bar at the bottom of `window` (a top-level widget) right away. `action` runs when
    /// the action is pressed; the bar then goes.
    ActionBottomNotice(QWidget *window, const QString &message, const QString &actionLabel,
                       std::function<void()> action);
    Q_DISABLE_COPY_MOVE(ActionBottomNotice)

    [[nodiscard]] QString message() const;
    [[nodiscard]] QPushButton *actionButton() const { return m_actionButton; }
    [[nodiscard]] QToolButton *closeButton() const { return m_closeButton; }

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    void applyColours();

    QLabel *m_label;
    QPushButton *m_actionButton;
    QToolButton *m_closeButton;
    std::function<void()> m_action;
};

/// Shows an action bar at the bottom of the window of `context`, replacing the bottom notices shown
/// there. Nothing happens without a context. Returns the bar, or null.
ActionBottomNotice *showActionBottomNotice(QWidget *context, const QString &message, const QString &actionLabel,
                                           std::function<void()> action);

} // namespace kavrel
