/*
 * Lets widgets find the active theme, the motion settings and the text scale without having them
 * passed in, and adds helpers for colours, tooltips and placeholders. The theme is found through a
 * property of the application object, the motion through a link object attached to a window.
 * `activeTheme` fills a static cache without a lock, so it belongs to the GUI thread.
 */
#include "widget_environment.h"

#include "theme_controller.h"

#include "app_motion.h"
#include "app_theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QPalette>
#include <QPointer>
#include <QTextDocument>
#include <QWidget>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

// Ties an AppMotion to a window: a child object of the window, found again by its type.
class MotionLink final : public QObject
{
    Q_OBJECT

public:
    MotionLink(QWidget *window, const AppMotion &motion) : QObject(window), motion(&motion) {}

    // Turns null when the motion object is deleted; `motionFor` then searches further out.
    QPointer<const AppMotion> motion;
};

} // namespace

const AppTheme &activeTheme()
{
    // One theme per skin, built when first asked for; skins and themes never change.
    const std::span<const AppBrand> brands = AppBrands::all();
    static std::vector<std::unique_ptr<AppTheme>> themes(brands.size());
    const QVariant skin = qApp ? qApp->property(ThemeController::activeSkinProperty) : QVariant();
    const AppBrand &brand = AppBrands::byId(skin.isValid() ? std::optional<QString>(skin.toString()) : std::nullopt);
    // The distance from the start of the array is the index: the third brand gives 2. This needs
    // `byId` to return an element of that same array, not a copy.
    const auto index = static_cast<std::size_t>(&brand - brands.data());
    Q_ASSERT(index < themes.size());
    if (!themes[index])
        themes[index] = std::make_unique<AppTheme>(brands[index]);
    return *themes[index];
}

void attachMotion(QWidget *window, const AppMotion &motion)
{
    Q_ASSERT(window);
    // Keeps one link per window, so that the search by type finds the latest. `findChildren`
    // returns its own list, so deleting children in the loop does not disturb it.
    for (MotionLink *old : window->findChildren<MotionLink *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    new MotionLink(window, motion);
}

const AppMotion *motionFor(const QWidget *widget)
{
    // Goes from the widget's window to the window of its parent and so on, so a dialog without a
    // link uses that of the window it belongs to.
    for (const QWidget *window = widget ? widget->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (const auto *link = window->findChild<MotionLink *>(QString(), Qt::FindDirectChildrenOnly);
            link && link->motion)
            return link->motion;
    }
    return nullptr;
}

bool reducedMotionFor(const QWidget *widget)
{
    if (const AppMotion *motion = motionFor(widget))
        return motion->reducedMotion();
    // With no motion attached, the environment decides: "1", even with spaces around it, reduces
    // motion, while "true" does not.
    return qEnvironmentVariable(AppMotion::environmentVariable).trimmed() == u"1"_s;
}

qreal textScale(const QWidget *widget)
{
    const int base = activeTheme().font().pixelSize();
    if (!widget || base <= 0)
        return 1;
    // A widget font of 21 pixels over a base of 14 gives 1.5; the result does not fall below 0.5.
    return qMax<qreal>(0.5, QFontInfo(widget->font()).pixelSize() / qreal(base));
}

QString styleColor(const QColor &color)
{
    // Alpha is written from 0 to 255, so a half-transparent red ends in 128.
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QString plainToolTip(const QString &text)
{
    // Qt would render a tooltip that looks like markup; escaping shows its characters as typed,
    // and the paragraph style keeps line breaks and spaces.
    if (!Qt::mightBeRichText(text))
        return text;
    return u"<p style=\"white-space: pre-wrap\">%1</p>"_s.arg(text.toHtmlEscaped());
}

void hideBuiltInPlaceholder(QWidget *field)
{
    QPalette palette = field->palette();
    bool changed = false;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        if (palette.color(group, QPalette::PlaceholderText).alpha() != 0) {
            palette.setColor(group, QPalette::PlaceholderText, Qt::transparent);
            changed = true;
        }
    }
    // A second call finds nothing to change and leaves the palette alone, so calling this in
    // answer to a palette change does not loop.
    if (changed)
        field->setPalette(palette);
}

} // namespace kavrel

#include "widget_environment.moc"
