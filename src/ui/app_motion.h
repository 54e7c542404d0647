#pragma once

#include <QAbstractNativeEventFilter>
#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

class QAbstractAnimation;
class QVariantAnimation;

namespace kavrel {

class MotionEffect;
class PreferencesStore;

/// The timing of one kind of animation.
struct MotionSpec
{
    int durationMs;
    QEasingCurve::Type curve;
};

/// Every duration and curve of the application, and whether motion is reduced. Motion is reduced
/// when the environment variable KAVREL_REDUCED_MOTION is "1" (a "0" there allows motion whatever
/// else says), when the preference "reduce_motion" is true, or when the platform asks for it
/// (Windows: client-area animations turned off).
class AppMotion final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    static constexpr MotionSpec entrance{220, QEasingCurve::OutCubic};
    static constexpr MotionSpec pageForward{240, QEasingCurve::OutCubic};
    static constexpr MotionSpec pageBack{180, QEasingCurve::OutCubic};
    static constexpr MotionSpec dialog{220, QEasingCurve::OutCubic};
    static constexpr MotionSpec theme{200, QEasingCurve::Linear};
    /// A list going back to its top after a page change.
    static constexpr MotionSpec scrollToTop{240, QEasingCurve::OutCubic};
    /// One half of the splash glow's forth-and-back cycle.
    static constexpr MotionSpec splashGlow{1800, QEasingCurve::InOutSine};
    static constexpr MotionSpec noticeIn{260, QEasingCurve::OutCubic};
    static constexpr int noticeHoldMs = 1250;
    static constexpr MotionSpec noticeOut{360, QEasingCurve::OutCubic};

    /// The entrance starts at this opacity and this far below its place.
    static constexpr qreal entranceStartOpacity = 0.65;
    static constexpr qreal entranceOffset = 8;
    /// A pushed page rises from this fraction of its height below its place.
    static constexpr qreal pageSlideFraction = 0.025;
    /// A dialog grows from this scale.
    static constexpr qreal dialogStartScale = 0.98;

    static constexpr char preferenceKey[] = "reduce_motion";
    static constexpr char environmentVariable[] = "KAVREL_REDUCED_MOTION";

    /// Reads the three sources now; on Windows also follows the system setting while running.
    /// `preferences` must outlive this object.
    explicit AppMotion(PreferencesStore &preferences, QObject *parent = nullptr);
    ~AppMotion() override;
    Q_DISABLE_COPY_MOVE(AppMotion)

    [[nodiscard]] bool reducedMotion() const { return m_reduced; }

    /// Stores the user's choice under "reduce_motion" and applies it; false when it could not be stored.
    [[nodiscard]] bool setReduceMotionPreference(bool reduce);

    /// Reads the sources again, e.g. after another part of the program wrote the preference.
    void refresh();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void reducedMotionChanged(bool reduced);

private:
    [[nodiscard]] bool readReduced() const;

    PreferencesStore &m_preferences;
    bool m_reduced = false;
};

/// Runs `step` with a value going from 0 to 1 along `spec`, then `done`. The animation belongs to
/// `owner` and ends with it. It runs whatever the reduced-motion setting: callers check it first.
QVariantAnimation *runMotion(QObject *owner, const MotionSpec &spec, std::function<void(qreal)> step,
                             std::function<void()> done = {});

/// Shows its child with the entrance animation: over 220 ms the child's opacity goes from 0.65 to 1
/// and it moves up from 8 pixels below its place. It runs when the wrapper is first shown and again
/// whenever the trigger value changes; with reduced motion the child appears at once.
class AppEntrance final : public QWidget
{
    Q_OBJECT

public:
    /// Takes `child` into its layout.
    AppEntrance(const AppMotion &motion, QWidget *child, QVariant trigger = {}, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(AppEntrance)

    [[nodiscard]] QWidget *child() const { return m_child; }
    [[nodiscard]] const QVariant &trigger() const { return m_trigger; }
    /// Plays the animation again when `trigger` differs from the current trigger value.
    void setTrigger(const QVariant &trigger);

    /// The animation value: 0 at the start, 1 when the child stands in place.
    [[nodiscard]] qreal progress() const { return m_progress; }
    [[nodiscard]] bool isRunning() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void play();
    void step(qreal value);
    void finish();

    const AppMotion &m_motion;
    QPointer<QWidget> m_child;
    QVariant m_trigger;
    QVariantAnimation *m_animation;
    QPointer<MotionEffect> m_effect;
    qreal m_progress = 0;
    bool m_shown = false;
};

/// The transition of pages pushed onto and popped off a page stack: a pushed page fades in while
/// it rises from 2.5 % of its height below its place (240 ms); a popped page fades out while it
/// sinks by as much (180 ms). Both are skipped with reduced motion.
class AppPageTransitionsBuilder final
{
public:
    AppPageTransitionsBuilder() = delete;

    /// Animates `page`, already shown in its place. When `covered` (a sibling the page replaces) is
    /// given, a picture of it stays underneath until the page is fully opaque. Returns the running
    /// animation, owned by `page`, or nullptr when there is none.
    static QAbstractAnimation *push(const AppMotion &motion, QWidget *page, QWidget *covered = nullptr);
    /// Call before `leavingPage` is hidden or removed: a picture of it fades out and sinks over its
    /// parent. Returns the running animation or nullptr.
    static QAbstractAnimation *pop(const AppMotion &motion, QWidget *leavingPage);
};

/// The transition of dialogs drawn inside the window: they fade in while growing from 98 % to full
/// size from their top centre, and the reverse when they close. Skipped with reduced motion.
class AppDialogTransition final
{
public:
    AppDialogTransition() = delete;

    /// Returns the running animation, owned by `dialog`, or nullptr when there is none.
    static QAbstractAnimation *open(const AppMotion &motion, QWidget *dialog);
    /// Hide or delete `dialog` when the returned animation finishes (at once when it is nullptr).
    static QAbstractAnimation *close(const AppMotion &motion, QWidget *dialog);
};

} // namespace kavrel
