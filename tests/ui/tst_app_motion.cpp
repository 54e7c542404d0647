/*
 * Checks when motion counts as reduced and what the animations do in either case. Each test sets
 * the environment variable before it makes a fresh preferences store and an AppMotion over it, so
 * neither the machine's environment nor saved settings decide the result. With motion on, the
 * tests look at an animation just after its start and then wait for its end; the moving is done by
 * a MotionEffect on the widget or by a SnapshotOverlay picture of it. With motion reduced, no
 * animation may start and neither helper may be left behind.
 */
#include "app_motion.h"
#include "motion_effect.h"
#include "ui_test_support.h"

#include <QAbstractAnimation>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Null when the widget has no effect or one of another class, so callers check the result before
// they use it.
MotionEffect *motionEffectOf(QWidget *widget)
{
    return qobject_cast<MotionEffect *>(widget->graphicsEffect());
}

} // namespace

class AppMotionTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reducedMotionSources_data()
    {
        QTest::addColumn<QByteArray>("environment");
        // Undefined stands for a preference that was never written, which is a different case from
        // a stored false.
        QTest::addColumn<QJsonValue>("preference");
        QTest::addColumn<bool>("reduced");
        QTest::newRow("nothing asks") << QByteArray() << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("preference on") << QByteArray() << QJsonValue(true) << true;
        QTest::newRow("preference off") << QByteArray() << QJsonValue(false) << false;
        // The environment wins in both directions: "1" reduces motion although the preference is
        // false, and "0" in the next row keeps it although the preference is true.
        QTest::newRow("environment on") << QByteArray("1") << QJsonValue(false) << true;
        QTest::newRow("environment off overrides the preference")
            << QByteArray("0") << QJsonValue(true) << false;
    }
    void reducedMotionSources()
    {
        QFETCH(QByteArray, environment);
        QFETCH(QJsonValue, preference);
        QFETCH(bool, reduced);
        // Declared before the AppMotion, so the variable is in place when that is constructed and
        // restored only after it is destroyed. An empty value must leave the decision to the
        // preference.
        ScopedEnv env(AppMotion::environmentVariable, environment);
        TempPreferences preferences;
        // Storing Undefined would not be the same as storing nothing, so that row leaves the store
        // untouched.
        if (!preference.isUndefined())
            QVERIFY(preferences.store->setValue(u"reduce_motion"_s, preference));
        AppMotion motion(*preferences.store);
        QCOMPARE(motion.reducedMotion(), reduced);
    }

    void preferenceChangeIsAnnounced()
    {
        ScopedEnv env(AppMotion::environmentVariable, QByteArray());
        TempPreferences preferences;
        AppMotion motion(*preferences.store);
        QSignalSpy changes(&motion, &AppMotion::reducedMotionChanged);
        QVERIFY(motion.setReduceMotionPreference(true));
        QVERIFY(motion.setReduceMotionPreference(true)); // no change, no signal
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(0).toBool(), true);
        QCOMPARE(preferences.store->value(u"reduce_motion"_s), QJsonValue(true));
        // A second AppMotion over the same store must come up reduced, which shows that the choice
        // lives in the store and not just in the first object.
        QVERIFY(AppMotion(*preferences.store).reducedMotion());
    }

    void entranceIsInstantWithReducedMotion()
    {
        ScopedEnv env(AppMotion::environmentVariable, "1");
        TempPreferences preferences;
        AppMotion motion(*preferences.store);
        auto *child = new QLabel(u"欢迎"_s);
        // The entrance becomes the label's parent and so deletes it; the test must not.
        AppEntrance entrance(motion, child, true);
        entrance.resize(200, 100);
        entrance.show();
        QCOMPARE(entrance.progress(), 1.0);
        QVERIFY(!entrance.isRunning());
        QVERIFY(!child->graphicsEffect());
        // The trigger goes from true to false, a change that would replay the entrance with motion
        // on.
        entrance.setTrigger(false);
        QCOMPARE(entrance.progress(), 1.0);
        QVERIFY(!child->graphicsEffect());
    }

    void entranceRisesIntoPlace()
    {
        ScopedEnv env(AppMotion::environmentVariable, "0");
        TempPreferences preferences;
        AppMotion motion(*preferences.store);
        auto *child = new QLabel(u"欢迎"_s);
        AppEntrance entrance(motion, child, false);
        entrance.resize(200, 100);
        QCOMPARE(child->parentWidget(), &entrance);

        entrance.show();
        QVERIFY(entrance.isRunning());
        MotionEffect *effect = motionEffectOf(child);
        QVERIFY(effect);
        // Read straight after show(), before the test waits for anything, so the entrance is still
        // near its start. The bounds are loose because some time may already have passed: opacity
        // lies between its starting value and 0.85, and the child is still more than 4 pixels
        // below its place.
        QVERIFY(entrance.progress() < 0.5);
        QVERIFY(effect->opacity() < 0.85);
        QVERIFY(effect->opacity() >= AppMotion::entranceStartOpacity);
        QVERIFY(effect->offset().y() > 4);

        // Five times the duration is only an upper limit for slow machines; the wait ends as soon
        // as the entrance does.
        QTRY_VERIFY_WITH_TIMEOUT(!entrance.isRunning(), AppMotion::entrance.durationMs * 5);
        QCOMPARE(entrance.progress(), 1.0);
        QVERIFY(!child->graphicsEffect()); // painted directly again
        QCOMPARE(child->geometry(), entrance.rect());
    }

    void entranceReplaysWhenTheTriggerChanges_data()
    {
        QTest::addColumn<QVariant>("trigger");
        QTest::addColumn<bool>("replays");
        // The entrance below is constructed with the trigger true, so true is no change and false
        // is one.
        QTest::newRow("same value") << QVariant(true) << false;
        QTest::newRow("different value") << QVariant(false) << true;
    }
    void entranceReplaysWhenTheTriggerChanges()
    {
        QFETCH(QVariant, trigger);
        QFETCH(bool, replays);
        ScopedEnv env(AppMotion::environmentVariable, "0");
        TempPreferences preferences;
        AppMotion motion(*preferences.store);
        AppEntrance entrance(motion, new QLabel(u"欢迎"_s), true);
        entrance.show();
        // The entrance started by show() must be over first, or isRunning() would be true in the
        // "same value" row as well.
        QTRY_VERIFY_WITH_TIMEOUT(!entrance.isRunning(), AppMotion::entrance.durationMs * 5);
        entrance.setTrigger(trigger);
        QCOMPARE(entrance.isRunning(), replays);
    }

    void turningReducedMotionOnEndsARunningEntrance()
    {
        // Empty rather than "0": a "0" would override the preference, and switching that on below
        // would not end the entrance.
        ScopedEnv env(AppMotion::environmentVariable, QByteArray());
        TempPreferences preferences;
        AppMotion motion(*preferences.store);
        auto *child = new QLabel(u"欢迎"_s);
        AppEntrance entrance(motion, child);
        entrance.show();
        QVERIFY(entrance.isRunning());
        QVERIFY(motion.setReduceMotionPreference(true));
        QVERIFY(!entrance.isRunning());
        QCOMPARE(entrance.progress(), 1.0);
        QVERIFY(!child->graphicsEffect());
    }

    void transitionsAreSkippedWithReducedMotion()
    {
        ScopedEnv env(AppMotion::environmentVariable, "1");
        TempPreferences preferences;
        AppMotion motion(*preferences.store);
        QWidget stack;
        auto *page = new QWidget(&stack);
        stack.show();
        // Null means that there is no animation to wait for. The page must also be left as it was,
        // with no effect on it and no overlay in the stack.
        QVERIFY(!AppPageTransitionsBuilder::push(motion, page));
        QVERIFY(!AppPageTransitionsBuilder::pop(motion, page));
        QVERIFY(!AppDialogTransition::open(motion, page));
        QVERIFY(!AppDialogTransition::close(motion, page));
        QVERIFY(!page->graphicsEffect());
        QVERIFY(stack.findChildren<SnapshotOverlay *>().isEmpty());
    }

    void pushedPageRisesAndTheCoveredPageStaysUnderneath()
    {
        ScopedEnv env(AppMotion::environmentVariable, "0");
        TempPreferences preferences;
        AppMotion motion(*preferences.store);
        QWidget stack;
        stack.resize(400, 400);
        auto *old = new QWidget(&stack);
        old->setGeometry(stack.rect());
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        auto *page = new QWidget(&stack);
        page->setGeometry(stack.rect());
        // A child added to a window that is already visible stays hidden until it is shown itself.
        page->show();

        // The QPointer turns null when the animation object is deleted, so waiting for null covers
        // both its end and its removal.
        QPointer<QAbstractAnimation> animation = AppPageTransitionsBuilder::push(motion, page, old);
        QVERIFY(animation);
        QCOMPARE(animation->duration(), AppMotion::pageForward.durationMs);
        MotionEffect *effect = motionEffectOf(page);
        QVERIFY(effect);
        QVERIFY(effect->opacity() < 0.5);
        // More than half of the starting slide on the 400-pixel page must remain: with a fraction
        // of 0.1, say, the offset would have to exceed 20 pixels.
        QVERIFY(effect->offset().y() > 400 * AppMotion::pageSlideFraction * 0.5);
        QCOMPARE(stack.findChildren<SnapshotOverlay *>().size(), 1);
        // The picture of the covered page lies under the new page.
        const QObjectList children = stack.children();
        // Sibling widgets are stacked in the order of children(), the first at the bottom, so a
        // lower index means further below.
        QVERIFY(children.indexOf(stack.findChild<SnapshotOverlay *>()) < children.indexOf(page));

        QTRY_VERIFY_WITH_TIMEOUT(animation.isNull(), AppMotion::pageForward.durationMs * 5);
        QVERIFY(!page->graphicsEffect());
        // Retried rather than checked once, since the overlay may go a little later than the
        // animation.
        QTRY_VERIFY(stack.findChildren<SnapshotOverlay *>().isEmpty());
    }

    void poppedPageSinksAndFades()
    {
        ScopedEnv env(AppMotion::environmentVariable, "0");
        TempPreferences preferences;
        AppMotion motion(*preferences.store);
        QWidget stack;
        stack.resize(400, 400);
        auto *page = new QWidget(&stack);
        page->setGeometry(stack.rect());
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));

        QPointer<QAbstractAnimation> animation = AppPageTransitionsBuilder::pop(motion, page);
        QVERIFY(animation);
        QCOMPARE(animation->duration(), AppMotion::pageBack.durationMs);
        delete page; // the stack removes the page at once; its picture does the leaving
        // Found after the page is deleted, which shows that the picture belongs to the stack and
        // outlives the page.
        QPointer<SnapshotOverlay> overlay = stack.findChild<SnapshotOverlay *>();
        QVERIFY(overlay);
        QTRY_VERIFY_WITH_TIMEOUT(overlay.isNull(), AppMotion::pageBack.durationMs * 5);
    }

    void dialogGrowsFromItsTopCentre()
    {
        ScopedEnv env(AppMotion::environmentVariable, "0");
        TempPreferences preferences;
        AppMotion motion(*preferences.store);
        QWidget window;
        window.resize(400, 400);
        auto *dialog = new QWidget(&window);
        dialog->setGeometry(50, 20, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QPointer<QAbstractAnimation> opening = AppDialogTransition::open(motion, dialog);
        QVERIFY(opening);
        MotionEffect *effect = motionEffectOf(dialog);
        QVERIFY(effect);
        QVERIFY(effect->scale() < 1);
        QVERIFY(effect->scale() >= AppMotion::dialogStartScale);
        // Scaled about the top centre: the top edge's middle stays, the bottom edge rises.
        const QRectF area(0, 0, 300, 200);
        // At a scale of 0.9, say, (150, 200) would map to y = 180 and (0, 0) to x = 15, while
        // (150, 0) stays put.
        const QTransform transform = effect->transformFor(area);
        QCOMPARE(transform.map(QPointF(150, 0)), QPointF(150, 0));
        QVERIFY(transform.map(QPointF(150, 200)).y() < 200);
        QVERIFY(transform.map(QPointF(0, 0)).x() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(opening.isNull(), AppMotion::dialog.durationMs * 5);
        QVERIFY(!dialog->graphicsEffect());

        QPointer<QAbstractAnimation> closing = AppDialogTransition::close(motion, dialog);
        QVERIFY(closing);
        QTRY_VERIFY_WITH_TIMEOUT(closing.isNull(), AppMotion::dialog.durationMs * 5);
        // Unlike opening, closing leaves its effect in place at opacity 0; without it, a dialog
        // that is still visible would be painted in full again once the animation ended.
        QVERIFY(motionEffectOf(dialog));
        QCOMPARE(motionEffectOf(dialog)->opacity(), 0.0);
    }
};

QTEST_MAIN(AppMotionTest)
#include "tst_app_motion.moc"
