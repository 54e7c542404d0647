#include "stable_form_dialog.h"

#include "text_block.h"

#include <QAbstractButton>
#include <QLayout>
#include <QVBoxLayout>

namespace kavrel {

namespace {

// Lays widgets in rows from the end edge: each row right-aligned (left-aligned right to left),
// a widget that does not fit starting a new row below.
class EndWrapLayout final : public QLayout
{
public:
    explicit EndWrapLayout(QWidget *parent, int spacing) : QLayout(parent), m_gap(spacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~EndWrapLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    [[nodiscard]] int count() const override { return static_cast<int>(m_items.size()); }
    [[nodiscard]] QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    [[nodiscard]] QSize sizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (const QLayoutItem *item : m_items) {
            if (item->isEmpty())
                continue;
            width += (width > 0 ? m_gap : 0) + item->sizeHint().width();
            height = qMax(height, item->sizeHint().height());
        }
        return {width, height};
    }
    [[nodiscard]] QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem *item : m_items) {
            if (!item->isEmpty())
                size = size.expandedTo(item->minimumSize());
        }
        return size;
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    // Places the items in `area` (when `apply`) and returns the height they take.
    int place(const QRect &area, bool apply) const
    {
        const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
        QList<QList<QLayoutItem *>> rows{{}};
        int rowWidth = 0;
        for (QLayoutItem *item : m_items) {
            if (item->isEmpty())
                continue;
            const int width = qMin(item->sizeHint().width(), area.width());
            if (!rows.last().isEmpty() && rowWidth + m_gap + width > area.width()) {
                rows.append(QList<QLayoutItem *>());
                rowWidth = 0;
            }
            rowWidth += (rows.last().isEmpty() ? 0 : m_gap) + width;
            rows.last().append(item);
        }
        int top = area.top();
        for (const QList<QLayoutItem *> &row : std::as_const(rows)) {
            if (row.isEmpty())
                continue;
            int used = 0;
            int height = 0;
            for (const QLayoutItem *item : row) {
                used += (used > 0 ? m_gap : 0) + qMin(item->sizeHint().width(), area.width());
                height = qMax(height, item->sizeHint().height());
            }
            int x = rtl ? area.left() : area.right() + 1 - used;
            for (QLayoutItem *item : row) {
                const QSize hint(qMin(item->sizeHint().width(), area.width()), item->sizeHint().height());
                if (apply)
                    item->setGeometry(QRect(QPoint(x, top + (height - hint.height()) / 2), hint));
                x += hint.width() + m_gap;
            }
            top += height + m_gap;
        }
        return top > area.top() ? top - m_gap - area.top() : 0;
    }

    QList<QLayoutItem *> m_items;
    int m_gap;
};

} // namespace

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
    layout->addWidget(m_scrollView, 1);

    m_actionRow = new QWidget;
    m_actionRow->setObjectName(QStringLiteral("dialogActions"));
    QSizePolicy rowPolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    rowPolicy.setHeightForWidth(true);
    m_actionRow->setSizePolicy(rowPolicy);
    new EndWrapLayout(m_actionRow, actionSpacing);
    layout->addSpacing(12);
    layout->addWidget(m_actionRow);
    for (QAbstractButton *button : actions)
        addAction(button);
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
