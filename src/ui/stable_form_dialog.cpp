/*
 * Assembles the frame of a form dialog from a title, a scrolling body and a row of buttons, and
 * puts that column on a surface filling this widget. The constructor builds from the inside out.
 * The list of buttons is read back from the layout of the row, so there is no second list to keep
 * in step.
 */
#include "stable_form_dialog.h"

#include "text_block.h"
#include "wrap_layout.h"

#include <QAbstractButton>
#include <QLayout>
#include <QVBoxLayout>

namespace kavrel {

StableFormDialog::StableFormDialog(const QString &title, QWidget *body,
                                   const QList<QAbstractButton *> &actions, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stableFormDialog"));

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("stableFormColumn"));
    column->setMaximumWidth(maximumContentWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(contentMargins);
    layout->setSpacing(0);

    m_title = new TextBlock(TextRole::titleLarge, title);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(m_title);

    m_scrollView = new FormDialogScrollView(body);
    // The stretch of 1 gives spare height to the body rather than to the title or the buttons.
    layout->addWidget(m_scrollView, 1);

    m_actionRow = new QWidget;
    m_actionRow->setObjectName(QStringLiteral("dialogActions"));
    QSizePolicy rowPolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Buttons may wrap to further lines, so the height of the row depends on its width.
    rowPolicy.setHeightForWidth(true);
    m_actionRow->setSizePolicy(rowPolicy);
    new WrapLayout(m_actionRow, actionSpacing, true);
    layout->addSpacing(12);
    layout->addWidget(m_actionRow);
    // The row needs its layout and its parent by now: `addAction` uses the layout, and showing a
    // widget without a parent would open it as a window.
    for (QAbstractButton *button : actions)
        addAction(button);
    // Without actions the row stays hidden until `addAction` brings the first button.
    m_actionRow->setVisible(!actions.isEmpty());

    m_surface = new KeyboardStableDialog(column);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_surface);
}

void StableFormDialog::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString StableFormDialog::title() const
{
    return m_title->text();
}

QWidget *StableFormDialog::body() const
{
    return m_scrollView->content();
}

QList<QAbstractButton *> StableFormDialog::actions() const
{
    QList<QAbstractButton *> buttons;
    QLayout *layout = m_actionRow->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto *button = qobject_cast<QAbstractButton *>(layout->itemAt(i)->widget()))
            buttons.append(button);
    }
    return buttons;
}

void StableFormDialog::addAction(QAbstractButton *button)
{
    m_actionRow->layout()->addWidget(button);
    m_actionRow->show();
}

} // namespace kavrel
