/*
 * Decides whether motion is reduced and runs the animations that depend on it. AppMotion keeps the
 * combined answer of environment, preference and platform, and signals when it changes. The page
 * and dialog transitions check that answer, then go through runMotion, which drives a step
 * callback from 0 to 1 and cleans up in a done callback. AppEntrance keeps one animation of its
 * own so that it can be replayed. Movement and fading are applied through a temporary MotionEffect
 * or a SnapshotOverlay, so the layout geometry of the widgets stays untouched.
 */
#include "app_motion.h"

#include "motion_effect.h"
#include "preferences_store.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <functional>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace kavrel {

namespace {

// Whether the operating system asks applications to keep still.
bool platformReducesMotion()
{
#ifdef Q_OS_WIN
    BOOL animationsEnabled = TRUE;
    // When the query fails, control falls through to false, so motion stays allowed.
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animationsEnabled, 0))
        return !animationsEnabled;
#endif
    // Qt exposes no such setting on the other platforms.
    return false;
}

} // namespace

// Both callbacks are connected with `owner` as context, so they stop with it. `done` runs only
// when the animation reaches its end: Qt does not emit finished for one that is stopped early or
// destroyed.
QVariantAnimation *runMotion(QObject *owner, const MotionSpec &spec, std::function<void(qreal)> step,
                             std::function<void()> done)
{
    auto *animation = new QVariantAnimation(owner);
    animation->setDuration(spec.durationMs);
    animation->setEasingCurve(spec.curve);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [step = std::move(step)](const QVariant &value) { step(value.toReal()); });
    if (done)
        QObject::connect(animation, &QAbstractAnimation::finished, owner, std::move(done));
    // The animation deletes itself once it stops, so a caller that keeps the returned pointer
    // should hold it in a QPointer.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

// readReduced() uses m_preferences, so that member must stay declared before m_reduced.
AppMotion::AppMotion(PreferencesStore &preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_reduced(readReduced())
{
#ifdef Q_OS_WIN
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
#endif
}

AppMotion::~AppMotion()
{
    // Qt ignores the removal of a filter that was not installed, so this needs no platform check.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool AppMotion::readReduced() const
{
    // An unset variable or any value other than "1" and "0" falls through to the other two
    // sources.
    const QByteArray forced = qgetenv(environmentVariable).trimmed();
    if (forced == "1")
        return true;
    if (forced == "0")
        return false;
    // Either source is enough to reduce motion: a stored false does not override a platform that
    // asks for stillness.
    return m_preferences.value(QString::fromLatin1(preferenceKey)).toBool(false) || platformReducesMotion();
}

bool AppMotion::setReduceMotionPreference(bool reduce)
{
    const bool stored = m_preferences.setValue(QString::fromLatin1(preferenceKey), reduce);
    // Runs even when storing failed, and re-reads all the sources instead of taking `reduce` as
    // the result. With the variable set to "0", storing true changes nothing here and sends no
    // signal.
    refresh();
    return stored;
}

void AppMotion::refresh()
{
    const bool reduced = readReduced();
    if (reduced == m_reduced)
        return;
    // Set before the signal, so that slots calling reducedMotion() already see the new value.
    m_reduced = reduced;
    Q_EMIT reducedMotionChanged(reduced);
}

bool AppMotion::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
#ifdef Q_OS_WIN
    if (eventType == "windows_generic_MSG") {
        const MSG *msg = static_cast<const MSG *>(message);
        // The refresh is queued, so the slots of reducedMotionChanged run from the event loop and
        // not inside the handling of a native message.
        if (msg->message == WM_SETTINGCHANGE && msg->wParam == SPI_SETCLIENTAREAANIMATION)
            QMetaObject::invokeMethod(this, &AppMotion::refresh, Qt::QueuedConnection);
    }
#else
    Q_UNUSED(eventType)
    Q_UNUSED(message)
#endif
    return false; // others may want the message too
}

AppEntrance::AppEntrance(const AppMotion &motion, QWidget *child, QVariant trigger, QWidget *parent)
    : QWidget(parent), m_motion(motion), m_child(child), m_trigger(std::move(trigger)),
      m_animation(new QVariantAnimation(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);

    m_animation->setDuration(AppMotion::entrance.durationMs);
    m_animation->setEasingCurve(AppMotion::entrance.curve);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { step(value.toReal()); });
    connect(m_animation, &QAbstractAnimation::finished, this, &AppEntrance::finish);
    // Stopping early does not emit finished, so finish() is called by hand to put the child in
    // place.
    connect(&motion, &AppMotion::reducedMotionChanged, this, [this](bool reduced) {
        if (reduced && isRunning()) {
            m_animation->stop();
            finish();
        }
    });
}

bool AppEntrance::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void AppEntrance::setTrigger(const QVariant &trigger)
{
    if (trigger == m_trigger)
        return;
    // Before the first show the value is only stored; showEvent then plays the animation once.
    m_trigger = trigger;
    if (m_shown)
        play();
}

void AppEntrance::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Hiding and showing the wrapper again does not replay the entrance.
    if (m_shown)
        return;
    m_shown = true;
    play();
}

void AppEntrance::play()
{
    // A replay during a running entrance starts over; the effect is still on the child and is used
    // again.
    m_animation->stop();
    if (m_motion.reducedMotion() || !m_child) {
        finish();
        return;
    }
    if (!m_effect) {
        m_effect = new MotionEffect;
        m_child->setGraphicsEffect(m_effect); // the child owns it
    }
    // Puts the child in its start state before the next paint, so it does not flash in its final
    // place.
    step(0);
    m_animation->start();
}

void AppEntrance::step(qreal value)
{
    m_progress = value;
    if (m_effect) {
        // At value 0.5 the opacity is 0.65 + 0.35 × 0.5 = 0.825 and the child stands 4 pixels low.
        const qreal opacity = AppMotion::entranceStartOpacity + (1 - AppMotion::entranceStartOpacity) * value;
        m_effect->setState(opacity, QPointF(0, (1 - value) * AppMotion::entranceOffset));
    }
}

void AppEntrance::finish()
{
    m_progress = 1;
    // Without the effect the child paints directly again, which is cheaper.
    if (m_effect && m_child && m_child->graphicsEffect() == m_effect)
        m_child->setGraphicsEffect(nullptr);
    m_effect = nullptr;
}

QAbstractAnimation *AppPageTransitionsBuilder::push(const AppMotion &motion, QWidget *page, QWidget *covered)
{
    if (motion.reducedMotion() || !page)
        return nullptr;
    QPointer<SnapshotOverlay> under;
    // stackUnder works only between siblings, hence the check for a common parent.
    if (covered && covered != page && covered->parentWidget() &&
        covered->parentWidget() == page->parentWidget()) {
        under = new SnapshotOverlay(covered->grab(), covered->parentWidget(), covered->geometry(),
                                    SnapshotOverlay::Stacking::Free);
        under->stackUnder(page);
    }
    QPointer<MotionEffect> effect = new MotionEffect;
    effect->setState(0, QPointF(0, page->height() * AppMotion::pageSlideFraction));
    page->setGraphicsEffect(effect);
    QPointer<QWidget> target = page;
    // The height is read at each step, so the slide follows a resize: a page 800 px high starts 20
    // px low and is 5 px low at 0.75. The guarded pointers cover a page or effect that goes away
    // meanwhile.
    return runMotion(
        page, AppMotion::pageForward,
        [effect, target](qreal v) {
            if (effect && target)
                effect->setState(v, QPointF(0, (1 - v) * target->height() * AppMotion::pageSlideFraction));
        },
        [effect, target, under] {
            if (target && effect && target->graphicsEffect() == effect)
                target->setGraphicsEffect(nullptr);
            delete under.data();
        });
}

QAbstractAnimation *AppPageTransitionsBuilder::pop(const AppMotion &motion, QWidget *leavingPage)
{
    if (motion.reducedMotion() || !leavingPage || !leavingPage->parentWidget() || !leavingPage->isVisible())
        return nullptr;
    auto *overlay = new SnapshotOverlay(leavingPage->grab(), leavingPage->parentWidget(),
                                        leavingPage->geometry(), SnapshotOverlay::Stacking::OnTop);
    const qreal sink = leavingPage->height() * AppMotion::pageSlideFraction;
    // The overlay owns the animation, so the real page may be hidden or deleted right after this
    // call. It goes through deleteLater because `done` is called from a signal of its own child.
    return runMotion(
        overlay, AppMotion::pageBack,
        [overlay, sink](qreal v) { overlay->setState(1 - v, QPointF(0, v * sink)); },
        [overlay] { overlay->deleteLater(); });
}

namespace {

QAbstractAnimation *runDialogMotion(QWidget *dialog, bool opening)
{
    // A dialog that closes while its opening effect is still set reuses that effect.
    QPointer<MotionEffect> effect = qobject_cast<MotionEffect *>(dialog->graphicsEffect());
    if (!effect) {
        effect = new MotionEffect;
        dialog->setGraphicsEffect(effect);
    }
    const auto apply = [effect, opening](qreal v) {
        const qreal shown = opening ? v : 1 - v;
        if (effect)
            effect->setState(shown, QPointF(),
                             AppMotion::dialogStartScale + (1 - AppMotion::dialogStartScale) * shown);
    };
    // Sets the first frame before the animation starts: invisible at scale 0.98 when opening,
    // fully shown when closing. Halfway, the scale is 0.99 either way.
    apply(0);
    QPointer<QWidget> target = dialog;
    return runMotion(dialog, AppMotion::dialog, apply, [effect, target, opening] {
        // An open dialog paints directly again; a closed one keeps its invisible state until it goes.
        if (opening && target && effect && target->graphicsEffect() == effect)
            target->setGraphicsEffect(nullptr);
    });
}

} // namespace

QAbstractAnimation *AppDialogTransition::open(const AppMotion &motion, QWidget *dialog)
{
    if (motion.reducedMotion() || !dialog)
        return nullptr;
    return runDialogMotion(dialog, true);
}

QAbstractAnimation *AppDialogTransition::close(const AppMotion &motion, QWidget *dialog)
{
    if (motion.reducedMotion() || !dialog || !dialog->isVisible())
        return nullptr;
    return runDialogMotion(dialog, false);
}

} // namespace kavrel
