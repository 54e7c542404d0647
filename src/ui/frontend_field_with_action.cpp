/*
 * Lays out two widgets, a field and a button, in one row or in two, depending on the width
 * available. The widget installs a private layout on itself and hands it both children; after
 * that, size queries and placement go through one routine, which either only measures or also
 * moves the items. Because both uses share the same arithmetic, the height reported for a width
 * matches what is drawn at that width. The switching width is asked of the widget on every pass,
 * not cached.
 */
#include "frontend_field_with_action.h"

#include "widget_environment.h"

#include <QAbstractButton>
#include <QLayout>

namespace kavrel {

namespace {

// Places a field and a button side by side or stacked, by the width it gets.
class FieldActionLayout final : public QLayout
{
public:
    explicit FieldActionLayout(FrontendFieldWithAction *owner) : QLayout(owner), m_owner(owner)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~FieldActionLayout() override
    {
        // The layout owns its items, not the widgets they wrap; those belong to the parent widget.
        delete m_field;
        delete m_button;
    }

    void addItem(QLayoutItem *item) override
    {
        if (!m_field)
            m_field = item;
        else if (!m_button)
            m_button = item;
        else
            delete item; // a field and a button, nothing more
    }
    [[nodiscard]] int count() const override { return (m_field ? 1 : 0) + (m_button ? 1 : 0); }
    [[nodiscard]] QLayoutItem *itemAt(int index) const override
    {
        return index == 0 ? m_field : index == 1 ? m_button : nullptr;
    }
    QLayoutItem *takeAt(int index) override
    {
        QLayoutItem *item = itemAt(index);
        // Taking the field moves the button down to index 0, so the indices stay contiguous and
        // repeated takeAt(0) calls empty the layout.
        if (index == 0)
            m_field = std::exchange(m_button, nullptr);
        else if (index == 1)
            m_button = nullptr;
        return item;
    }
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    [[nodiscard]] QSize sizeHint() const override
    {
        const QSize field = hint(m_field);
        const QSize button = hint(m_button);
        // The hint is never below the threshold, so the preferred shape is the single row: field
        // 150 and button 100 need 262, which becomes 360 at normal text size.
        const int width = qMax(field.width() + spacing() + button.width(), m_owner->thresholdWidth());
        return {width, heightForWidth(width)};
    }
    [[nodiscard]] QSize minimumSize() const override
    {
        // Narrow, the two stack; wide, they sit side by side and take the height of the taller.
        // The height a width needs comes from heightForWidth: a minimum of the stacked height
        // would make a column of fields ask for more than it shows, and a dialog scroll.
        const QSize field = m_field ? m_field->minimumSize() : QSize();
        const QSize button = hint(m_button);
        return {qMax(field.width(), button.width()), qMax(field.height(), button.height())};
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    [[nodiscard]] static QSize hint(const QLayoutItem *item) { return item ? item->sizeHint() : QSize(); }
    [[nodiscard]] int spacing() const { return FrontendFieldWithAction::spacing; }

    [[nodiscard]] static int heightOf(const QLayoutItem *item, int width)
    {
        if (!item)
            return 0;
        // A field whose height depends on its width, such as one with wrapping text, is measured
        // at the width it will really get.
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }

    // Places the two items in `area` (when `apply`) and returns the height they take.
    int place(const QRect &area, bool apply) const
    {
        const bool rtl = m_owner->layoutDirection() == Qt::RightToLeft;
        const QSize button = hint(m_button);
        if (area.width() >= m_owner->thresholdWidth()) {
            // At width 360 with a button 100 wide, the field gets 360 - 112 = 248. The clamp keeps
            // a very wide button from making it negative.
            const int fieldWidth = qMax(0, area.width() - (m_button ? button.width() + spacing() : 0));
            const int height = qMax(heightOf(m_field, fieldWidth), button.height());
            if (apply) {
                const int fieldHeight = heightOf(m_field, fieldWidth);
                // QRect::right() is left + width - 1, hence the + 1. For width 360 the button
                // starts at 260, or mirrored, the field starts at 112. The lower item is centred
                // vertically.
                const QRect field(rtl ? area.right() + 1 - fieldWidth : area.left(),
                                  area.top() + (height - fieldHeight) / 2, fieldWidth, fieldHeight);
                const QRect action(rtl ? area.left() : area.right() + 1 - button.width(),
                                   area.top() + (height - button.height()) / 2, button.width(),
                                   button.height());
                if (m_field)
                    m_field->setGeometry(field);
                if (m_button)
                    m_button->setGeometry(action);
            }
            return height;
        }
        const int fieldHeight = heightOf(m_field, area.width());
        // Stacked, a button wider than the area is cut to it. At width 300, a field 48 high and a
        // button 40 high take 48 + 12 + 40 = 100.
        const int buttonWidth = qMin(button.width(), area.width());
        if (apply) {
            if (m_field)
                m_field->setGeometry(QRect(area.left(), area.top(), area.width(), fieldHeight));
            if (m_button)
                m_button->setGeometry(QRect(rtl ? area.left() : area.right() + 1 - buttonWidth,
                                            area.top() + fieldHeight + spacing(), buttonWidth,
                                            button.height()));
        }
        return fieldHeight + (m_button ? spacing() + button.height() : 0);
    }

    FrontendFieldWithAction *m_owner;
    QLayoutItem *m_field = nullptr;
    QLayoutItem *m_button = nullptr;
};

} // namespace

FrontendFieldWithAction::FrontendFieldWithAction(QWidget *field, QAbstractButton *button, QWidget *parent)
    : QWidget(parent), m_field(field), m_button(button)
{
    setObjectName(QStringLiteral("frontendFieldWithAction"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *layout = new FieldActionLayout(this);
    // Order matters: the layout treats the first item added as the field and the second as the
    // button.
    layout->addWidget(field);
    layout->addWidget(button);
}

int FrontendFieldWithAction::thresholdWidth() const
{
    // With a text scale of 1.5 the threshold is 540.
    return qRound(sideBySideWidth * textScale(this));
}

} // namespace kavrel
