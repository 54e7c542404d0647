#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace kavrel {

class AppMotion;
class AppTheme;

/// The theme the application wears now: the theme controller names the active skin on the
/// application object. Before any theme is applied, the default skin's theme. Widgets read it when they paint and refresh what they keep from it on a palette change.
[[nodiscard]] const AppTheme &activeTheme();

/// Lets the shared widgets inside `window` (notices, dialogs) follow `motion`: its reduced-motion
/// answer and the dialog transition. The main window calls it once; the link ends with either object.
void attachMotion(QWidget *window, const AppMotion &motion);
/// The motion attached to the window of `widget` (or to a window it was opened over), or null.
[[nodiscard]] const AppMotion *motionFor(const QWidget *widget);
/// Whether animations around `widget` are skipped: the attached motion's answer; without one, whether
/// the environment variable KAVREL_REDUCED_MOTION is "1".
[[nodiscard]] bool reducedMotionFor(const QWidget *widget);

/// How much larger than the theme's body text the text of `widget` is (1 normally). Lengths that
/// grow with the text size are multiplied by it.
[[nodiscard]] qreal textScale(const QWidget *widget);

/// `color` as a stylesheet colour value.
[[nodiscard]] QString styleColor(const QColor &color);

/// Keeps Qt's own drawing of the placeholder of a text field invisible (its colour transparent), for
/// fields that draw their hint themselves. Call it again on every palette change.
void hideBuiltInPlaceholder(QWidget *field);

/// A tooltip that shows `text` literally: text that Qt would take for rich text is escaped.
[[nodiscard]] QString plainToolTip(const QString &text);

} // namespace kavrel
