#pragma once

#include "icons.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace kavrel {

class TextBlock;

/// A card for empty, failed and similar states, as wide as its place (surface colour at 88 %,
/// corners 20, inner margin 24), its content centred in a column: the icon (36; in the error colour
/// when the error flag is set, otherwise in the primary colour), the title (title-medium), the
/// message (body-medium, line height 1.5) and, when an action is given, an outlined button with the
/// action's label or "重试". With the error flag set, accessibility services are told when it shows.
class FrontendStateCard final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int padding = 24;
    static constexpr int cornerRadius = 20;
    static constexpr int iconSize = 36;

    /// The caption of the action button when the action has no label of its own.
    [[nodiscard]] static QString defaultActionLabel();

    FrontendStateCard(const QString &title, const QString &message, IconKind icon, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FrontendStateCard)

    [[nodiscard]] QString title() const;
    void setTitle(const QString &title);
    [[nodiscard]] QString message() const;
    void setMessage(const QString &message);
    void setIcon(IconKind icon);
    void setIcon(const QIcon &icon);

    /// Shows the action button, captioned `label` (or "重试" when empty); a click calls `action`.
    void setAction(std::function<void()> action, const QString &label = {});
    /// Removes the action button.
    void clearAction();
    /// The action button (hidden without an action).
    [[nodiscard]] QPushButton *actionButton() const { return m_button; }

    [[nodiscard]] bool isError() const { return m_error; }
    void setError(bool error);

Q_SIGNALS:
    /// The action button was clicked.
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    IconView *m_icon;
    TextBlock *m_title;
    TextBlock *m_message;
    QPushButton *m_button;
    std::function<void()> m_action;
    bool m_error = false;
};

} // namespace kavrel
