/*
 * Runs the app's form widgets and its dialog route through real layout, focus and input events,
 * and checks what a user would see or reach. Most dialog tests take the same path:
 * `showFrontendDialog` builds a page on a route inside the window, the test finds that route,
 * drives it with clicks or keys, and takes the result out of the task with `blockingWait`. The
 * themed application is shared by the tests, so one that changes the skin puts "kavrel" back at
 * its end. Reduced motion is set before that application is built, and one test lifts it for a
 * while to see the animations.
 */
#include "app_style.h"
#include "blocking_wait.h"
#include "bottom_notice.h"
#include "busy_button.h"
#include "center_notice.h"
#include "frontend_field_with_action.h"
#include "frontend_page_frame.h"
#include "frontend_section.h"
#include "frontend_state_card.h"
#include "frontend_text_field.h"
#include "motion_effect.h"
#include "stable_form_dialog.h"
#include "text_block.h"
#include "widget_environment.h"
#include "widget_fixture.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// A form dialog with two fields and two buttons; "保存" closes it with 1.
QWidget *formPage(FrontendDialogRoute &route, QLineEdit *extra = nullptr)
{
    // `body`, the fields and the buttons start without a parent, and the layout gives the fields
    // to `body`. Passing `extra` puts the caller's own editor in the second place, so a test can
    // follow its life after the dialog closes; with null a plain one fills the gap.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLineEdit;
    name->setObjectName(u"name"_s);
    column->addWidget(name);
    column->addWidget(extra ? extra : new QLineEdit);
    auto *cancel = new QPushButton(u"取消"_s);
    setButtonKind(cancel, ButtonKind::text);
    auto *save = new QPushButton(u"保存"_s);
    save->setObjectName(u"save"_s);
    // `route` is also the context object of both connections, so they end with it and the captured
    // reference is not used after the route is destroyed.
    QObject::connect(cancel, &QPushButton::clicked, &route,
                     [&route] { route.done(FrontendDialogRoute::dismissed); });
    QObject::connect(save, &QPushButton::clicked, &route, [&route] { route.done(1); });
    return new StableFormDialog(u"重命名"_s, body, {cancel, save});
}

// Clicks at `point` of `top` on whatever widget is there, as a real click would.
void clickAt(QWidget *top, QPoint point)
{
    // `childAt` gives the innermost visible child, or null where only `top` itself lies. The event
    // goes to the widget directly, so the point has to be translated into that widget's own
    // coordinates.
    QWidget *target = top->childAt(point);
    if (!target)
        target = top;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(top, point));
}

// Returns null when the window holds no route, which the tests use to see that a dialog is gone.
// With several routes it would give just the first one found, so the callers keep to one dialog at
// a time.
FrontendDialogRoute *openRoute(QWidget *window)
{
    return window->findChild<FrontendDialogRoute *>();
}

// A card with a focusable part that is not a button (a picture, a panel): the card draws its ring.
class CardWithPart final : public QWidget
{
public:
    // `part` is a child of the card, which deletes it. The card also watches its events, because
    // the ring lies outside the part and the part's own repaint would not cover it.
    CardWithPart() : part(new QWidget(this))
    {
        part->setFocusPolicy(Qt::StrongFocus);
        // Leaves 20 pixels free on each side when the card is 200 x 120: 20 + 160 + 20 across and
        // 20 + 80 + 20 down. The ring is drawn in that margin, and the test samples it there.
        part->setGeometry(20, 20, 160, 80);
        part->installEventFilter(this);
    }
    QWidget *part;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The card calls this on every paint, focused or not; whether a ring appears is decided
        // inside, from the state of `part`. Plain red makes it easy to tell from the skin's
        // colours in the grabbed picture.
        AppStyle::drawFocusRingAround(painter, this, part, 8, Qt::red);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Both directions matter: without the repaint on FocusOut the old ring would stay on
        // screen. The event is only observed and goes on to the part.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
        return QWidget::eventFilter(watched, event);
    }
};

} // namespace

// Each slot is one test, and a slot ending in `_data` supplies the rows for the slot of the same
// name. A failed check returns from the slot at once, so the lines after it do not run for that
// row.
class FormWidgetsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before `ThemedApp`, so that the variable is already set when the application
        // is built. With motion reduced, dialogs open and close without an animation the tests
        // would have to wait for.
        m_reduced = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "1");
        m_app = std::make_unique<ThemedApp>();
    }

    void stateCardAction()
    {
        FrontendStateCard card(u"加载失败"_s, u"网络连接中断"_s, IconKind::error);
        // The card must be shown first: `isVisible` is false for any child of a hidden window, so
        // the later check that the button appears could not pass.
        card.show();
        QVERIFY(!card.actionButton()->isVisible());

        int calls = 0;
        // No caption is given here, so the card falls back to its own "重试"; the second call below
        // replaces both the callback and the caption.
        card.setAction([&calls] { ++calls; });
        QVERIFY(card.actionButton()->isVisible());
        QCOMPARE(card.actionButton()->text(), u"重试"_s);
        // The click is counted twice over, once by the callback and once by the signal, since a
        // user of the card may rely on either. Each must fire exactly once.
        QSignalSpy triggered(&card, &FrontendStateCard::actionTriggered);
        QTest::mouseClick(card.actionButton(), Qt::LeftButton);
        QCOMPARE(calls, 1);
        QCOMPARE(triggered.size(), 1);

        card.setAction([] {}, u"重新加载"_s);
        QCOMPARE(card.actionButton()->text(), u"重新加载"_s);
        card.clearAction();
        QVERIFY(!card.actionButton()->isVisible());
    }

    void stateCardErrorColour()
    {
        FrontendStateCard card(u"加载失败"_s, QString(), IconKind::error);
        auto *icon = card.findChild<IconView *>();
        QCOMPARE(icon->iconSize(), FrontendStateCard::iconSize);
        QCOMPARE(icon->tone(), IconTone::primary);
        card.setError(true);
        QCOMPARE(icon->tone(), IconTone::error);
        // The message is an empty string, so its label has to be hidden. The card is never shown
        // in this test, which makes `isVisible` false for everything in it; `isVisibleTo` asks
        // instead whether the label would appear if the card did.
        QVERIFY(!card.findChild<TextBlock *>(u"stateMessage"_s)->isVisibleTo(&card));
    }

    void fieldWithActionLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        // 359 and 360 sit on either side of the switch, so a comparison that is off by one fails
        // here; 240 and 600 check that the choice holds further away.
        QTest::newRow("359: stacked") << 359 << false;
        QTest::newRow("360: side by side") << 360 << true;
        QTest::newRow("600: side by side") << 600 << true;
        QTest::newRow("240: stacked") << 240 << false;
    }

    void fieldWithActionLayout()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        auto *field = new QLineEdit;
        auto *button = new QPushButton(u"发送验证码"_s);
        FrontendFieldWithAction row(field, button);
        // The height depends on the width, because the stacked form is taller, so it is asked for
        // the same width the row is then given.
        row.resize(width, row.heightForWidth(width));
        row.show();
        QCOMPARE(row.isSideBySide(), sideBySide);
        // `QRect::right()` is the last column inside the rectangle, not the one after it: in a row
        // 360 wide the button ends at 359. The gaps below subtract 1 for the same reason; a field
        // ending at 99 and a button starting at 108 leave 108 - 99 - 1 = 8 free columns.
        QCOMPARE(button->geometry().right(), width - 1); // the button sits at the end edge
        QCOMPARE(field->geometry().left(), 0);
        if (sideBySide) {
            QCOMPARE(button->geometry().left() - field->geometry().right() - 1,
                     FrontendFieldWithAction::spacing);
            // The two heights may differ by an odd number, and then integer centres cannot meet
            // exactly, so one pixel of difference is allowed.
            QVERIFY(qAbs(field->geometry().center().y() - button->geometry().center().y()) <= 1);
        } else {
            QCOMPARE(field->geometry().width(), width);
            QCOMPARE(button->geometry().top() - field->geometry().bottom() - 1,
                     FrontendFieldWithAction::spacing);
            // The announced height has to end exactly at the button's last line, or a layout would
            // leave a gap below the row or cut the button off.
            QCOMPARE(row.heightForWidth(width), button->geometry().bottom() + 1);
        }
    }

    void fieldWithActionFollowsResize()
    {
        auto *field = new QLineEdit;
        auto *button = new QPushButton(u"发送验证码"_s);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *row = new FrontendFieldWithAction(field, button);
        layout->addWidget(row);
        layout->addStretch();
        // The three widths cross the limit of 360 in both directions: 600 is side by side, 300
        // stacked, 420 side by side again. A row that decided only once, or could not go back,
        // fails at one of the steps.
        window.resize(600, 300);
        window.show();
        // Showing and resizing only post some of the layout work; it has to be carried out before
        // the geometry is read.
        QApplication::processEvents();
        QVERIFY(row->isSideBySide());
        QCOMPARE(button->y(), field->y() + (field->height() - button->height()) / 2);
        // The column asks for no more than the row shows (a dialog of such rows does not scroll).
        QVERIFY(layout->totalMinimumSize().height() <= layout->totalHeightForWidth(600));
        window.resize(300, 300);
        QApplication::processEvents();
        QVERIFY(!row->isSideBySide());
        QVERIFY(button->y() > field->geometry().bottom());
        // After narrowing, the row must also have been given the greater height; otherwise the
        // stacked button would hang out below it.
        QVERIFY(button->geometry().bottom() < row->height());
        window.resize(420, 300);
        QApplication::processEvents();
        QVERIFY(row->isSideBySide());
        QVERIFY(button->x() > field->geometry().right());
    }

    void pageFrameCentresUpToItsWidth_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("childWidth");
        QTest::newRow("wide window") << 900 << 480;
        QTest::newRow("narrow window") << 320 << 320;
    }

    void pageFrameCentresUpToItsWidth()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, childWidth);
        auto *child = new QWidget;
        // Expanding lets the child take the full 500 pixels of height, so what remains to be seen
        // is the frame's limit on the width.
        child->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        FrontendPageFrame frame(child, 480);
        frame.resize(windowWidth, 500);
        frame.show();
        // In the window of 900 the child is held at 480 and starts at (900 - 480) / 2 = 210. In
        // the one of 320 the limit does not apply, and the child starts at 0 and fills the width.
        QCOMPARE(child->geometry(), QRect((windowWidth - childWidth) / 2, 0, childWidth, 500));
    }

    void sectionSpacing()
    {
        auto *child = new QLineEdit;
        FrontendSection section(u"账号安全"_s, IconKind::info, child);
        // `heightForWidth` is negative for a widget whose height does not depend on its width; the
        // size hint gives the height in that case.
        section.resize(400, section.heightForWidth(400) > 0 ? section.heightForWidth(400)
                                                            : section.sizeHint().height());
        section.show();
        QApplication::processEvents();
        auto *title = section.findChild<TextBlock *>(u"sectionTitle"_s);
        QCOMPARE(section.iconView()->size(), QSize(21, 21));
        QCOMPARE(child->x(), FrontendSection::padding);
        QCOMPARE(child->y() - title->geometry().bottom() - 1, FrontendSection::childSpacing);

        // The subtitle comes between the title and the child, so the same spacing is now measured
        // from the subtitle. Events are processed again because the layout moves the child only
        // afterwards.
        section.setSubtitle(u"修改密码后需要重新登录"_s);
        QApplication::processEvents();
        auto *subtitle = section.findChild<TextBlock *>(u"sectionSubtitle"_s);
        QVERIFY(subtitle->isVisible());
        QCOMPARE(child->y() - subtitle->geometry().bottom() - 1, FrontendSection::childSpacing);
    }

    void barrier_data()
    {
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<bool>("onPanel");
        QTest::addColumn<bool>("closes");
        QTest::newRow("outside, dismissible") << true << false << true;
        QTest::newRow("outside, not dismissible") << false << false << false;
        QTest::newRow("on the panel") << true << true << false;
    }

    void barrier()
    {
        QFETCH(bool, dismissible);
        QFETCH(bool, onPanel);
        QFETCH(bool, closes);
        const auto window = openWindow();
        // The task starts running at the call and stops at its first wait, so the route and its
        // page already exist when the next line looks for them. The result is collected at the end
        // of the test.
        QCoro::Task<int> task = showFrontendDialog(
            window.get(), [](FrontendDialogRoute &route) { return formPage(route); }, {}, dismissible);
        FrontendDialogRoute *route = openRoute(window.get());
        QVERIFY(route);
        QCOMPARE(route->barrierDismissible(), dismissible);
        auto *dialog = qobject_cast<StableFormDialog *>(route->page());
        // `panelGeometry` is relative to the surface while `clickAt` takes a point of the route,
        // so the corner is mapped first; the size needs no mapping.
        const QRect panel(dialog->surface()->mapTo(route, dialog->surface()->panelGeometry().topLeft()),
                          dialog->surface()->panelGeometry().size());
        // The inside point lies just within the lower left corner, 6 to the right and 3 up, away
        // from the fields and buttons. The comparison below confirms that each point is on the
        // side its row means, so a changed layout cannot turn the test into a different one.
        const QPoint at = onPanel ? panel.bottomLeft() + QPoint(6, -3) : QPoint(20, 580);
        QCOMPARE(panel.contains(at), onPanel);
        clickAt(route, at);
        QApplication::processEvents();
        QCOMPARE(route->isClosing(), closes);
        if (!closes) {
            // Escape dismisses exactly the dialogs that a press outside dismisses.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QCOMPARE(route->isClosing(), dismissible);
            // Neither the press nor Escape has closed this dialog, so the test ends it itself;
            // otherwise the wait below would not finish. All three rows therefore end with the
            // same result.
            if (!dismissible)
                route->done(FrontendDialogRoute::dismissed);
        }
        QCOMPARE(blockingWait(std::move(task)), FrontendDialogRoute::dismissed);
    }

    // A notice of the page goes under a dialog opened over it (dimmed with the page, out of reach);
    // a notice raised from inside the dialog shows above it.
    void noticesOfThePageStayUnderTheDialog()
    {
        const auto window = openWindow();
        auto *page = new QWidget(window.get());
        page->setGeometry(window->rect());
        page->show();
        CenterNotice *earlier = showCenterNotice(page, u"已复制"_s);
        QCoro::Task<int> task =
            showFrontendDialog(window.get(), [](FrontendDialogRoute &route) { return formPage(route); });
        FrontendDialogRoute *route = openRoute(window.get());
        QApplication::processEvents();
        // A later child is drawn above an earlier one, and `raise` moves a widget to the end of
        // the parent's list, so positions in `children()` can be compared as heights in the stack.
        QVERIFY(window->children().indexOf(earlier) < window->children().indexOf(route));
        // The notice is asked for with a field inside the dialog, yet it becomes a child of the
        // window, beside the route rather than within it. That makes its position comparable with
        // the route's.
        CenterNotice *later = showCenterNotice(route->findChild<QLineEdit *>(u"name"_s), u"已保存"_s);
        QCOMPARE(later->parentWidget(), window.get());
        QApplication::processEvents();
        QVERIFY(window->children().indexOf(later) > window->children().indexOf(route));
        // Created after the route, it would end up on top by plain order of creation; being below
        // shows that it is placed by the widget it was raised for.
        BottomNotice *failure = showBottomNotice(page, u"保存失败"_s); // the page's work ends meanwhile
        QApplication::processEvents();
        QVERIFY(window->children().indexOf(failure) < window->children().indexOf(route));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        blockingWait(std::move(task));
    }

    // Enter and Return press the focused button outside dialogs too, as Space does.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter (keypad)") << int(Qt::Key_Enter);
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(int, key);
        const auto window = openWindow();
        auto *layout = new QVBoxLayout(window.get());
        auto *button = new QPushButton(u"开始"_s);
        layout->addWidget(button);
        QApplication::processEvents(); // shown and polished
        QSignalSpy clicked(button, &QPushButton::clicked);
        button->setFocus(Qt::TabFocusReason);
        // A keypad Enter arrives with the keypad modifier on a real keyboard, so the event carries
        // it as well.
        QTest::keyClick(button, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Waits for the count, as the click need not come within the key event itself.
        QTRY_COMPARE(clicked.size(), 1);
        button->setEnabled(false);
        QTest::keyClick(button, Qt::Key(key));
        // That nothing happens cannot be waited for, so the test gives a late click 50 ms to
        // arrive. The count has to stay at the 1 from before the button was disabled.
        QTest::qWait(50);
        QCOMPARE(clicked.size(), 1);
    }

    // A button disabled while it has the keyboard (busy with what it started) gets it back when it
    // is enabled again, unless the keyboard was moved meanwhile.
    void aBusyButtonGetsTheKeyboardBack()
    {
        const auto window = openWindow();
        auto *layout = new QVBoxLayout(window.get());
        auto *busy = new QPushButton(u"检查更新"_s);
        auto *next = new QPushButton(u"图片缓存"_s);
        auto *other = new QPushButton(u"退出登录"_s);
        for (QPushButton *button : {busy, next, other})
            layout->addWidget(button);
        QApplication::processEvents();
        busy->setFocus(Qt::TabFocusReason);
        busy->setEnabled(false);
        QCOMPARE(QApplication::focusWidget(), next); // the toolkit moves it on
        // Focus is on `next` only because the toolkit put it there, which must not count as the
        // user's choice; the second round below differs just in the explicit `setFocus`.
        busy->setEnabled(true);
        QCOMPARE(QApplication::focusWidget(), busy);

        busy->setEnabled(false);
        other->setFocus(Qt::TabFocusReason); // moved by the user meanwhile: it stays there
        busy->setEnabled(true);
        QCOMPARE(QApplication::focusWidget(), other);
    }

    // One ring of the skin's focus colour round a button focused from the keyboard, in the space
    // kept free around it; none after a click.
    void focusRingAroundKeyboardFocus_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<int>("kind");
        QTest::newRow("kavrel raised") << u"kavrel"_s << int(ButtonKind::raised);
        QTest::newRow("kavrel text") << u"kavrel"_s << int(ButtonKind::text);
        QTest::newRow("quenfield outlined") << u"quenfield"_s << int(ButtonKind::outlined);
        QTest::newRow("tiraske raised (bevelled)") << u"tiraske"_s << int(ButtonKind::raised);
    }
    void focusRingAroundKeyboardFocus()
    {
        QFETCH(QString, skin);
        QFETCH(int, kind);
        m_app->wear(skin);
        const auto window = openWindow({300, 160});
        auto *layout = new QVBoxLayout(window.get());
        auto *before = new QPushButton(u"取消"_s);
        auto *button = new QPushButton(u"重置密码"_s);
        setButtonKind(button, ButtonKind(kind));
        layout->addWidget(before);
        layout->addWidget(button);
        QApplication::processEvents();
        // The start is given a reason that is not the keyboard, so the Tab below is the first
        // keyboard move and the button's ring can be traced to it.
        before->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        const QColor ring = activeTheme().scheme().focusRing;
        const auto ringShown = [&] {
            // Taken from the window: a button's own picture starts from its palette's button colour.
            const QImage picture = window->grab(button->geometry()).toImage();
            // The picture begins at the button's top left corner, so this is the middle of its
            // second line from the top, in the space kept for the ring. Smoothed edges shift the
            // colour a little, hence a tolerance instead of equality.
            return closeColors(picture.pixelColor(button->width() / 2, 1), ring, 40);
        };
        QVERIFY(!ringShown());
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button);
        QVERIFY(ringShown());
        QVERIFY(window->grab().save(QDir(screensFolder()).filePath(u"focus-button-%1-%2.png"_s.arg(skin).arg(kind))));
        // Focus has to leave the button first. It still holds it from the Tab, and a click on a
        // widget that already has focus brings no new focus event with the mouse as its reason.
        QTest::mouseClick(before, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!ringShown());
        // The application outlives this test, and those that follow expect the usual skin.
        m_app->wear(u"kavrel"_s);
    }

    // A part that takes the keyboard without being a button gets the ring round it, drawn by its
    // card in the space around it, only while the keyboard put it there.
    void focusRingAroundAPartOfACard()
    {
        const auto window = openWindow({300, 160});
        auto *layout = new QVBoxLayout(window.get());
        auto *before = new QPushButton(u"取消"_s);
        auto *card = new CardWithPart;
        card->setMinimumSize(200, 120);
        layout->addWidget(before);
        layout->addWidget(card);
        QApplication::processEvents();
        const auto ringShown = [&] {
            const QImage picture = window->grab(card->geometry()).toImage();
            // The part spans x 20 to 179 and starts at y 20, so (100, 18) is halfway along its top
            // edge and two pixels above it, on the card's own ground.
            return closeColors(picture.pixelColor(100, 20 - 2), Qt::red, 60);
        };
        before->setFocus(Qt::OtherFocusReason);
        QVERIFY(!ringShown());
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), card->part);
        QVERIFY(ringShown());
        QTest::keyClick(card->part, Qt::Key_Backtab);
        QVERIFY(!ringShown()); // it went with the keyboard
        QTest::mouseClick(before, Qt::LeftButton);
        // The part has held no focus since Backtab, so this is a new arrival, and the reason
        // passed is all that separates it from the Tab above.
        card->part->setFocus(Qt::MouseFocusReason);
        QVERIFY(!ringShown()); // after a click, no ring
    }

    // Buttons side by side are equally high in every skin, whatever their kind.
    void buttonsInARowAreEquallyHigh_data()
    {
        QTest::addColumn<QString>("skin");
        // The rows come from the list of brands, so a skin added there is tested without a change
        // here.
        for (const AppBrand &brand : AppBrands::all())
            QTest::newRow(qPrintable(brand.id())) << brand.id();
    }
    void buttonsInARowAreEquallyHigh()
    {
        QFETCH(QString, skin);
        m_app->wear(skin);
        const auto window = openWindow({400, 120});
        auto *row = new QHBoxLayout(window.get());
        auto *cancel = new QPushButton(u"取消"_s);
        setButtonKind(cancel, ButtonKind::outlined);
        auto *submit = new BusyButton(u"重置密码"_s);
        row->addWidget(cancel);
        row->addWidget(submit);
        QApplication::processEvents();
        // Size hints are compared rather than the heights on screen, so that nothing the row's
        // layout does to the buttons can hide a difference between them.
        QCOMPARE(cancel->sizeHint().height(), submit->sizeHint().height());
        m_app->wear(u"kavrel"_s);
    }

    // A field's error is read with the field: its accessible description while it is shown, the
    // help text again once it is cleared.
    void fieldErrorIsAnnouncedAndAttached()
    {
        const auto window = openWindow();
        auto *layout = new QVBoxLayout(window.get());
        auto *field = new FrontendTextField(u"邮箱"_s, u"绑定后可用邮箱密码登录和找回密码"_s);
        layout->addWidget(field);
        QApplication::processEvents();
        QLineEdit *edit = field->lineEdit();
        // With no error set, the help text is the description; this is the state that clearing the
        // error has to bring back.
        QCOMPARE(edit->accessibleDescription(), u"绑定后可用邮箱密码登录和找回密码"_s);

        // (Its announcement goes through the platform's accessibility bridge, which the offscreen
        // platform lacks; what a screen reader reads with the field is checked here.)
        field->setErrorText(u"请填写邮箱。"_s);
        // Read both through the accessibility interface, as a screen reader does, and from the
        // property, so the two cannot drift apart unseen.
        QCOMPARE(QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Description), u"请填写邮箱。"_s);
        QCOMPARE(edit->accessibleDescription(), u"请填写邮箱。"_s);
        field->clearErrorText();
        QCOMPARE(edit->accessibleDescription(), u"绑定后可用邮箱密码登录和找回密码"_s);
    }

    void resultAndReleasedEditors()
    {
        const auto window = openWindow();
        // The pointer turns null when the editor is destroyed, which lets the test ask about its
        // end without touching freed memory.
        QPointer<QLineEdit> editor = new QLineEdit;
        int heard = 0;
        // The context is the test object, which outlives the dialog. If the listener falls silent
        // while the editor still exists, the connection was dropped on purpose and did not just
        // end with its receiver.
        connect(editor, &QLineEdit::textChanged, this, [&heard] { ++heard; });
        // The editor is passed twice: the builder places it on the page, and the list names it as
        // one to be released when the dialog is over.
        QCoro::Task<int> task = showFrontendDialog(
            window.get(), [editor](FrontendDialogRoute &route) { return formPage(route, editor); }, {editor});
        QVERIFY(editor->window() == window.get());
        editor->setText(u"新名字"_s);
        QCOMPARE(heard, 1);
        QTest::mouseClick(openRoute(window.get())->findChild<QPushButton *>(u"save"_s), Qt::LeftButton);
        QCOMPARE(blockingWait(std::move(task)), 1);
        // The editor may or may not be destroyed by the time the result arrives. If it is still
        // there, a change of text must no longer reach the listener, so `heard` stays at 1.
        if (editor) {
            editor->setText(u"别的"_s); // its listeners are gone
            QCOMPARE(heard, 1);
        }
        // `deleteLater` only posts an event, and ordinary event processing may leave it waiting
        // for an outer loop. Sending these events explicitly makes the checks below independent of
        // that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(editor.isNull());
        QVERIFY(!openRoute(window.get()));
        // The style sheet's cache heard of the editor's end: a change of skin afterwards does not
        // touch it (it crashed here when every connection of the editor was dropped).
        m_app->wear(u"tiraske"_s);
        m_app->wear(u"kavrel"_s);
    }

    void closedWindowCountsAsDismissed()
    {
        auto window = openWindow();
        QPointer<QLineEdit> editor = new QLineEdit;
        QCoro::Task<int> task = showFrontendDialog(
            window.get(), [editor](FrontendDialogRoute &route) { return formPage(route, editor); }, {editor});
        // Destroys the window with the dialog still open. The task lives outside it and has to
        // finish by itself, with the dismissed result, instead of waiting for a route that no
        // longer exists.
        window.reset();
        QCOMPARE(blockingWait(std::move(task)), FrontendDialogRoute::dismissed);
        QVERIFY(editor.isNull());
    }

    void failedBuildReleasesEditorsAndPassesTheFailureOn()
    {
        const auto window = openWindow();
        QPointer<QLineEdit> editor = new QLineEdit;
        // The failure leaves the task through `blockingWait`, so the exception is expected around
        // the whole expression. The builder needs its written return type, since a body that only
        // throws would be deduced as returning void.
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            blockingWait(showFrontendDialog(
                window.get(), [](FrontendDialogRoute &) -> QWidget * { throw std::runtime_error("no page"); },
                {editor})));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(editor.isNull());
        QVERIFY(!openRoute(window.get()));
        // The style sheet's cache heard of the editor's end: a change of skin afterwards does not
        // touch it (it crashed here when every connection of the editor was dropped).
        m_app->wear(u"tiraske"_s);
        m_app->wear(u"kavrel"_s);
    }

    void panelAnchoredAtTheTopCentre_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("panel");
        // A window of 800 leaves (800 - 480) / 2 = 160 on each side. One of 400 is too narrow for
        // 480, so the panel takes 400 - 2 * 18 = 364. The height of -1 only fills the rectangle
        // and is not compared.
        QTest::newRow("wide: 480 wide, centred") << QSize(800, 600) << QRect(160, 24, 480, -1);
        QTest::newRow("narrow: 18 from the sides") << QSize(400, 600) << QRect(18, 24, 364, -1);
    }

    void panelAnchoredAtTheTopCentre()
    {
        QFETCH(QSize, window);
        QFETCH(QRect, panel);
        const auto host = openWindow(window);
        QCoro::Task<int> task =
            showFrontendDialog(host.get(), [](FrontendDialogRoute &route) { return formPage(route); });
        auto *dialog = qobject_cast<StableFormDialog *>(openRoute(host.get())->page());
        const QRect actual = dialog->surface()->panelGeometry();
        QCOMPARE(actual.topLeft(), panel.topLeft());
        QCOMPARE(actual.width(), panel.width());
        // 48 is twice the 24 above the panel. A panel stretched to the space available would reach
        // exactly this limit, so a short form has to stay strictly below it.
        QVERIFY(actual.height() < window.height() - 48); // as tall as the content, no taller
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        blockingWait(std::move(task));
    }

    void tallBodyScrollsInsideTheWindow()
    {
        const auto window = openWindow({600, 500});
        QCoro::Task<int> task = showFrontendDialog(window.get(), [](FrontendDialogRoute &) {
            auto *body = new QWidget;
            // Far more than the window can hold, so the panel is pushed to its greatest height:
            // 500 - 48 = 452, from 24 down to 476. The rest of the body must be reached by
            // scrolling.
            body->setMinimumHeight(1500);
            return new StableFormDialog(u"条款"_s, body, {new QPushButton(u"同意"_s)});
        });
        auto *dialog = qobject_cast<StableFormDialog *>(openRoute(window.get())->page());
        QApplication::processEvents();
        QCOMPARE(dialog->surface()->panelGeometry().height(), 500 - 48);
        QVERIFY(dialog->scrollView()->verticalScrollBar()->maximum() > 0);
        QVERIFY(dialog->actionRow()->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        blockingWait(std::move(task));
    }

    void actionsWrapRightAligned()
    {
        const auto window = openWindow({400, 600});
        QList<QPushButton *> buttons;
        // The builder runs during this call, so the list is filled before the geometry is read. It
        // is captured by reference and must outlive that run.
        QCoro::Task<int> task = showFrontendDialog(window.get(), [&buttons](FrontendDialogRoute &) {
            for (const QString &caption : {u"取消"_s, u"稍后提醒"_s, u"立即更新"_s}) {
                auto *button = new QPushButton(caption);
                // Three buttons need 450 pixels and the panel in this window is 364 wide, so the
                // third has to move to a second row while two still fit side by side.
                button->setMinimumWidth(150);
                buttons.append(button);
            }
            return new StableFormDialog(u"发现新版本"_s, new QWidget, {buttons[0], buttons[1], buttons[2]});
        });
        QApplication::processEvents();
        const QRect first = buttons[0]->geometry();
        const QRect second = buttons[1]->geometry();
        const QRect third = buttons[2]->geometry();
        QCOMPARE(first.top(), second.top());
        QCOMPARE(second.left() - first.right() - 1, StableFormDialog::actionSpacing);
        QVERIFY(third.top() > second.bottom());
        // The lone button lines up with the right edge of the row above, and the next check ties
        // that edge to the end of the whole action row.
        QCOMPARE(third.right(), second.right());
        QCOMPARE(second.right() + 1, buttons[1]->parentWidget()->width());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        blockingWait(std::move(task));
    }

    void focusStaysInsideAndComesBack()
    {
        const auto window = openWindow();
        auto *outside = new QLineEdit(window.get());
        outside->show();
        // This is the widget that has the keyboard before the dialog opens, and so the one that
        // must have it again at the end.
        outside->setFocus();
        int shortcuts = 0;
        auto *save = new QShortcut(QKeySequence(u"Ctrl+S"_s), window.get());
        connect(save, &QShortcut::activated, this, [&shortcuts] { ++shortcuts; });

        QCoro::Task<int> task =
            showFrontendDialog(window.get(), [](FrontendDialogRoute &route) { return formPage(route); });
        FrontendDialogRoute *route = openRoute(window.get());
        QWidget *name = route->findChild<QLineEdit *>(u"name"_s);
        QCOMPARE(QApplication::focusWidget(), name);

        // Tab goes round the dialog's own widgets.
        QList<QWidget *> visited;
        // `formPage` has four widgets that take focus, two fields and two buttons. Five presses
        // are one more than that, so the walk has to pass the end and come round to the first
        // field.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.append(QApplication::focusWidget());
        }
        for (QWidget *widget : visited)
            QVERIFY(route->isAncestorOf(widget));
        QVERIFY(visited.contains(name));

        // Focus put outside comes back; the window's shortcuts wait.
        outside->setFocus();
        // Focus does come back, but possibly after `setFocus` has returned, so the test waits for
        // it instead of checking once.
        QTRY_VERIFY(route->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(shortcuts, 0);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        blockingWait(std::move(task));
        // Checked without processing further events: the keyboard has to be back by the time the
        // result is delivered. The shortcut count then goes from 0 to exactly 1, so the press made
        // during the dialog was dropped and not kept for later.
        QCOMPARE(QApplication::focusWidget(), outside);
        QTest::keyClick(outside, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(shortcuts, 1);
    }

    void transitionFollowsTheWindowsMotion()
    {
        const auto window = openWindow();
        // Connects the window with the application's motion setting, from which the route learns
        // whether to animate.
        attachMotion(window.get(), m_app->motion);
        {
            ScopedEnv moving("KAVREL_REDUCED_MOTION", "0");
            // Changing the variable alone is not enough; the setting has to read it again. The
            // same goes after the block, where the earlier value of "1" is back.
            m_app->motion.refresh();
            QCoro::Task<int> task =
                showFrontendDialog(window.get(), [](FrontendDialogRoute &route) { return formPage(route); });
            FrontendDialogRoute *route = openRoute(window.get());
            auto *effect = qobject_cast<MotionEffect *>(route->graphicsEffect());
            QVERIFY(effect);
            // No events have been processed since the dialog opened, so the opening animation is
            // still at its start and the page is smaller than its final size.
            QVERIFY(effect->scale() < 1.0);
            QTRY_VERIFY(!route->graphicsEffect()); // open: drawn directly again
            QElapsedTimer clock;
            // Started before `done`, so the whole closing time is measured. Only a lower limit is
            // checked, which a slow machine cannot break.
            clock.start();
            route->done(1);
            QCOMPARE(blockingWait(std::move(task)), 1);
            QVERIFY(clock.elapsed() >= 200); // the result waits for the closing animation
        }
        m_app->motion.refresh();
        QVERIFY(m_app->motion.reducedMotion());
        QCoro::Task<int> task =
            showFrontendDialog(window.get(), [](FrontendDialogRoute &route) { return formPage(route); });
        FrontendDialogRoute *route = openRoute(window.get());
        // With motion reduced the route gets no effect even for a moment; this is checked directly
        // after opening, without waiting.
        QVERIFY(!route->graphicsEffect());
        route->done(1);
        QCOMPARE(blockingWait(std::move(task)), 1);
    }

private:
    // Members are destroyed in reverse order, so the application goes first and the variable is
    // still set while it shuts down.
    std::unique_ptr<ScopedEnv> m_reduced;
    std::unique_ptr<ThemedApp> m_app;
};

// Supplies `main`, which creates the Qt application before the test object. The class is defined
// in a source file, so its generated meta-object code has to be included below it.
QTEST_MAIN(FormWidgetsTest)
#include "tst_form_widgets.moc"
