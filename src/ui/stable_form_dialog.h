#pragma once

#include "form_dialog_scroll_view.h"
#include "frontend_dialog.h"
#include "keyboard_stable_dialog.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;

namespace kavrel {

class TextBlock;

/// The frame of form dialogs. On a KeyboardStableDialog surface, a column at most 480 wide with
/// inner margins 20 (sides), 18 (top) and 12 (bottom): the title in the title-large style, the body
/// in a FormDialogScrollView, then the action buttons, right-aligned, 8 apart, wrapping to another
/// line when they do not fit. It fills the area of its dialog route.
class StableFormDialog final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maximumContentWidth = 480;
    static constexpr QMargins contentMargins{20, 18, 20, 12};
    static constexpr int actionSpacing = 8;

    StableFormDialog(const QString &title, QWidget *body, const QList<QAbstractButton *> &actions = {},
                     QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(StableFormDialog)

    void setTitle(const QString &title);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QWidget *body() const;
    [[nodiscard]] FormDialogScrollView *scrollView() const { return m_scrollView; }
    [[nodiscard]] KeyboardStableDialog *surface() const { return m_surface; }
    /// The action buttons, in order.
    [[nodiscard]] QList<QAbstractButton *> actions() const;
    /// Adds an action button after the others.
    void addAction(QAbstractButton *button);
    /// The row of action buttons.
    [[nodiscard]] QWidget *actionRow() const { return m_actionRow; }

private:
    KeyboardStableDialog *m_surface;
    TextBlock *m_title;
    FormDialogScrollView *m_scrollView;
    QWidget *m_actionRow;
};

} // namespace kavrel
