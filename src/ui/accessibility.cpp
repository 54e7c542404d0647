#include "accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace kavrel {

namespace {

constexpr char kHiddenProperty[] = "kavrelHiddenFromAccessibility";

class HiddenWidgetAccessible final : public QAccessibleWidget
{
public:
    explicit HiddenWidgetAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }

    QString text(QAccessible::Text) const override { return {}; }
};

// Consulted before Qt's own factories (the last one installed is asked first), once per object:
// Qt keeps the interface it returns.
QAccessibleInterface *hiddenWidgetFactory(const QString &, QObject *object)
{
    if (object && object->isWidgetType() && object->property(kHiddenProperty).toBool())
        return new HiddenWidgetAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void hideFromAccessibility(QWidget *widget)
{
    static const bool installed = (QAccessible::installFactory(hiddenWidgetFactory), true);
    Q_UNUSED(installed)
    widget->setProperty(kHiddenProperty, true);
    // Qt may have made the widget's interface already (a label makes one as it gets its text, to
    // report the change) and keeps it: drop that one, so that the next one asked for is hidden.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    if (made && !dynamic_cast<HiddenWidgetAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace kavrel
