// The feedback screens against the local gateway: the demo's two pages of cards and the pager, a
// card's detail in the bottom sheet with the administrator's reply, gateway text shown as typed,
// the compose screen's checks (nothing sent), one submission however often "提交" is pressed, and
// pictures of the list, the detail and the compose screen in a light and a dark skin.

#include "app_context.h"
#include "blocking_wait.h"
#include "bottom_sheet.h"
#include "busy_button.h"
#include "center_notice.h"
#include "feedback_card.h"
#include "feedback_compose_screen.h"
#include "feedback_controller.h"
#include "feedback_screen.h"
#include "frontend_multi_line_edit.h"
#include "frontend_text_field.h"
#include "gateway_sim.h"
#include "list_grid.h"
#include "page_stack.h"
#include "pager_bar.h"
#include "profile_screen.h"
#include "providers.h"
#include "task_helpers.h"
#include "text_block.h"
#include "ui_test_support.h"
#include "widget_fixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

/// Types `text` into `target` as an input method commits it (QTest::keyClicks cannot type Chinese).
void typeText(QWidget *target, const QString &text)
{
    // The text is committed at the cursor and replaces nothing, so two calls on one field add up:
    // "题" and then "暖色主题" leave "题暖色主题".
    target->setFocus();
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(target, &event);
}

/// The demo account signed in to the local gateway, and the feedback screen in a window.
struct FeedbackWindow
{
    // Builds from the bottom up: the gateway listens, the store connects to it, the account signs
    // in, and only then are the context and the screen made. The constructor returns with the
    // first page loaded.
    explicit FeedbackWindow(QSize size = {1000, 860})
    {
        // A return value of 0 means that no port was opened. Stopping here avoids a row of
        // misleading failures in the tests.
        if (gateway.listen() == 0)
            qFatal("the local gateway did not start");
        store = std::make_unique<SessionStore>(*app.preferences.store,
                                               GatewayClient::Config{gateway.origin(), folder.filePath(u".cookies"_s)});
        GatewayClient &client = store->gatewayClient();
        client.init();
        // The login answer holds the account under "user". It is published before the screen
        // exists, so the screen starts out signed in.
        store->publishSignedInUser(
            blockingWait(client.login(u"demo"_s, u"Kavrel-demo-1"_s)).value(QLatin1String("user")).toObject());
        context = std::make_unique<AppContext>(AppContext{*store, app.brands, app.theme, app.motion, {}, {}});
        pages = new PageStack(app.motion, &window);
        window.resize(size);
        // No layout manages the window, so the stack has to be given its size by hand.
        pages->resize(size);
        screen = new FeedbackScreen(*context);
        pages->push(screen);
        window.show();
        activate(&window);
        settle();
    }

    ~FeedbackWindow()
    {
        // Goes first, while the store and the context its screens refer to still exist. Deleting a
        // child also takes it off the window's list, so the window does not delete it again.
        delete pages;
        if (!waitForRequestsSettled(store->gatewayClient()))
            qWarning("requests were still running when the window closed");
    }
    Q_DISABLE_COPY_MOVE(FeedbackWindow)

    void settle() const
    {
        // On a timeout the macro records the failure but returns only from this helper, so the
        // calling test runs on.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->controller().loading(), 10000);
        // Lets the widgets catch up with the new items before a test reads them.
        QApplication::processEvents();
    }

    // Scrolls the row into view and runs the events first, so that a laid-out card is there to
    // fetch. The cast is unchecked and relies on this grid holding feedback cards only.
    [[nodiscard]] FeedbackCard *card(int row) const
    {
        screen->grid()->ensureRowVisible(row);
        QApplication::processEvents();
        return static_cast<FeedbackCard *>(screen->grid()->cardForRow(row));
    }

    // Searches just the page that is loaded now and returns -1 when nothing matches, which must be
    // ruled out before the row is used.
    [[nodiscard]] int firstRow(const std::function<bool(const QJsonObject &)> &test) const
    {
        const QList<QJsonObject> &items = screen->controller().items();
        for (int row = 0; row < items.size(); ++row) {
            if (test(items[row]))
                return row;
        }
        return -1;
    }

    // Clicks the card and polls until a sheet appears; null means none did within five seconds. An
    // earlier sheet has to be gone first, since findChild() would return that one, which is why
    // the tests wait for each sheet to disappear.
    [[nodiscard]] BottomSheet *openSheet(int row)
    {
        QTest::mouseClick(card(row), Qt::LeftButton);
        BottomSheet *sheet = nullptr;
        if (!QTest::qWaitFor([&] { return (sheet = window.findChild<BottomSheet *>()) != nullptr; }, 5000))
            return nullptr;
        QTest::qWait(400); // the sheet's entrance
        return sheet;
    }

    // Gives an empty string when no notice is up, so a test can compare the text without a null
    // check.
    [[nodiscard]] QString notice() const
    {
        const auto *shown = window.findChild<CenterNotice *>();
        return shown ? shown->message() : QString();
    }

    // Puts "feedback-" before the name: "list-kavrel" is saved as feedback-list-kavrel.png. A
    // failed save marks the test as failed, but its caller carries on.
    void save(const QString &name)
    {
        QApplication::processEvents();
        QVERIFY2(window.grab().save(QDir(screensFolder()).filePath(u"feedback-"_s + name + u".png"_s)), qPrintable(name));
    }

    // Declared in order of dependence and destroyed in reverse: the window goes before the
    // context, the context before the store, and the store before the gateway and the preferences
    // it was built on.
    ThemedApp app;
    sim::GatewaySim gateway;
    QTemporaryDir folder;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<AppContext> context;
    QWidget window;
    PageStack *pages = nullptr;
    FeedbackScreen *screen = nullptr;
};

} // namespace

// Every case builds its own FeedbackWindow with its own gateway, so records added or faults
// scripted in one do not reach another.
class FeedbackScreenTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesAndOpensTheReply()
    {
        FeedbackWindow w;
        // A reference to the live controller, so items() reflects whichever page was loaded last.
        const FeedbackController &c = w.screen->controller();
        // The demo account has 34 records at 30 to a page, which gives the 30 here, the 4 on the
        // next page and the "1 / 2" on the pager.
        QCOMPARE(c.items().size(), 30);
        auto *pager = w.screen->findChild<PagerBar *>();
        QVERIFY(pager->isVisible());
        QCOMPARE(pager->pageLabel()->text(), u"1 / 2"_s);
        QVERIFY(!pager->previousButton()->isEnabled());
        QTest::mouseClick(pager->nextButton(), Qt::LeftButton);
        w.settle();
        QCOMPARE(c.items().size(), 4);
        QCOMPARE(pager->pageLabel()->text(), u"2 / 2"_s);
        QVERIFY(!pager->nextButton()->isEnabled());
        // Back to page 1, because the rows looked up below are rows of the loaded page.
        QTest::mouseClick(pager->previousButton(), Qt::LeftButton);
        w.settle();

        // A card with an administrator's reply shows it, and so does its sheet.
        const int row = w.firstRow([](const QJsonObject &r) { return r.value("admin_reply").isString(); });
        QVERIFY(row >= 0);
        FeedbackCard *card = w.card(row);
        QVERIFY(card->findChild<QWidget *>(u"feedbackCardReplyBox"_s)->isVisible());
        // The card puts a prefix before the reply, while the sheet shows the bare text, so the two
        // are checked differently.
        QVERIFY(card->findChild<TextBlock *>(u"feedbackCardReply"_s)->text().startsWith(u"管理员回复："_s));
        BottomSheet *sheet = w.openSheet(row);
        QVERIFY(sheet);
        const QString reply = c.items().at(row).value("admin_reply").toString();
        QCOMPARE(sheet->findChild<QLabel *>(u"feedbackDetailReply"_s)->text(), reply);
        // Counted before a second sheet is opened: one click fetches the detail once.
        QCOMPARE(w.gateway.requestCount("GET", u"/api/me/feedback/{id}"_s), 1);
        QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!w.window.findChild<BottomSheet *>());

        // One with neither reply: no box, and the sheet says so.
        const int plain = w.firstRow([](const QJsonObject &r) {
            // isNull() is true only for a key present with the value null; a missing key gives an
            // undefined value and would not match. "reply" on the other hand must be absent
            // altogether.
            return r.value("admin_reply").isNull() && !r.contains("reply");
        });
        QVERIFY(plain >= 0);
        QVERIFY(!w.card(plain)->findChild<QWidget *>(u"feedbackCardReplied"_s)->isVisible());
        sheet = w.openSheet(plain);
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLabel *>(u"feedbackDetailReply"_s)->text(), u"管理员还没有回复"_s);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!w.window.findChild<BottomSheet *>());
    }

    void gatewayTextIsShownAsTyped()
    {
        FeedbackWindow w;
        // Created through the client and not the screen, so the list has to be reloaded to show
        // it. The content comes before the title in the arguments, as the checks below confirm.
        blockingWait(w.store->gatewayClient().createMyFeedback(u"other"_s, u"<i>内容</i>"_s, u"<b>x</b>"_s, u"wish"_s));
        blockingWait(w.screen->controller().reload());
        // The newest record comes first, so the one just created is row 0.
        FeedbackCard *card = w.card(0);
        QCOMPARE(card->findChild<TextBlock *>(u"feedbackCardTitle"_s)->text(), u"<b>x</b>"_s);
        BottomSheet *sheet = w.openSheet(0);
        QVERIFY(sheet);
        for (const char *name : {"feedbackDetailTitle", "feedbackDetailContent", "feedbackDetailReply"}) {
            const auto *label = sheet->findChild<QLabel *>(QLatin1String(name));
            // A QLabel left on its automatic format would render these tags, yet text() would
            // still return the source. Only the format check tells the two apart.
            QVERIFY2(label && label->textFormat() == Qt::PlainText, name);
        }
        QCOMPARE(sheet->findChild<QLabel *>(u"feedbackDetailTitle"_s)->text(), u"<b>x</b>"_s);
        QCOMPARE(sheet->findChild<QLabel *>(u"feedbackDetailContent"_s)->text(), u"<i>内容</i>"_s);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!w.window.findChild<BottomSheet *>());
    }

    void composeChecksThenSendsOnce()
    {
        FeedbackWindow w;
        QTest::mouseClick(w.screen->findChild<QPushButton *>(u"feedbackQuickWish"_s), Qt::LeftButton);
        auto *compose = qobject_cast<FeedbackComposeScreen *>(w.pages->top());
        QVERIFY(compose);
        QTest::qWait(300);
        // The quick "wish" button opens the form with its type and category already chosen.
        QCOMPARE(compose->findChild<QAbstractButton *>(u"feedbackComposeType_wish"_s)->isChecked(), true);
        QCOMPARE(compose->findChild<QAbstractButton *>(u"feedbackComposeCategory_feature"_s)->isChecked(), true);
        auto *title = compose->findChild<QLineEdit *>(u"feedbackComposeTitleEdit"_s);
        auto *content = compose->findChild<FrontendMultiLineEdit *>(u"feedbackComposeContent"_s);
        auto *submit = compose->findChild<BusyButton *>(u"feedbackComposeSubmit"_s);

        // Refused locally: nothing sent, the texts stay.
        typeText(title, u"题"_s);
        typeText(content, u"想要更多主题"_s);
        QTest::mouseClick(submit, Qt::LeftButton);
        QCOMPARE(w.notice(), u"标题至少 2 个字"_s);
        QCOMPARE(w.gateway.requestCount("POST", u"/api/me/feedback"_s), 0);
        QCOMPARE(title->text(), u"题"_s);

        // Added to the "题" left from the refused attempt, which makes five characters and passes
        // the check for two.
        typeText(title, u"暖色主题"_s);
        QTest::mouseClick(compose->findChild<QAbstractButton *>(u"feedbackComposeCategory_other"_s), Qt::LeftButton);
        // The lambda is called on the spot, so a finished fault value is passed. Its 200 ms delay
        // keeps the first request open during the next two presses.
        w.gateway.scriptFault("POST", u"/api/me/feedback"_s, [] {
            sim::RouteFault slow;
            slow.delay = std::chrono::milliseconds(200);
            return slow;
        }());
        QTest::mouseClick(submit, Qt::LeftButton);
        QTest::mouseClick(submit, Qt::LeftButton);
        // The keyboard reaches the button by another path than the mouse, and the guard has to
        // cover both.
        QTest::keyClick(submit, Qt::Key_Return);
        // Success closes the compose page by itself, which brings the list back to the top of the
        // stack.
        QTRY_COMPARE_WITH_TIMEOUT(w.pages->top(), static_cast<QWidget *>(w.screen), 5000);
        QCOMPARE(w.gateway.requestCount("POST", u"/api/me/feedback"_s), 1);
        QTRY_COMPARE(w.notice(), u"已提交，处理进度会在这里更新"_s);
        // The list is loaded again after the submission; the first item is the new record only
        // once that load has ended.
        w.settle();
        const QJsonObject newest = w.screen->controller().items().first();
        QCOMPARE(newest.value("title").toString(), u"题暖色主题"_s);
        QCOMPARE(newest.value("category").toString(), u"other"_s);
        QCOMPARE(newest.value("type").toString(), u"wish"_s);
    }

    void theProfileEntryOpensTheScreen()
    {
        FeedbackWindow w;
        // Takes away the fixture's own feedback screen, so the one found on top later can only
        // have come from the profile entry.
        w.pages->pop();
        Observable<int> reloads{0};
        auto *profile = new ProfileScreen(*w.context, reloads);
        w.pages->push(profile);
        QTest::qWait(300);
        auto *entry = profile->findChild<QAbstractButton *>(u"entryFeedback"_s);
        QVERIFY(entry);
        // The entry may lie below the visible part of the profile; it is scrolled into view so
        // that the click lands on something shown.
        profile->findChild<QScrollArea *>()->ensureWidgetVisible(entry);
        QTest::mouseClick(entry, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<FeedbackScreen *>(w.pages->top()));
        QTest::qWait(300);
        // Waits on the client and not through settle(), which would ask the fixture's first
        // screen, popped above.
        QVERIFY(waitForRequestsSettled(w.store->gatewayClient()));
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::newRow("kavrel") << u"kavrel"_s;
        QTest::newRow("quenfield") << u"quenfield"_s;
    }

    void pictures()
    {
        QFETCH(QString, skin);
        FeedbackWindow w;
        w.app.wear(skin);
        QTRY_VERIFY(!w.app.theme.isTransitioning()); // the old look fades out over the new one
        w.save(u"list-"_s + skin);
        const QString shown = w.screen->controller().items().first().value("title").toString();
        // An empty result means that the skin's title font has a glyph for each character of the
        // title, so the picture shows no placeholder boxes.
        QCOMPARE(missingGlyphs(w.card(0)->findChild<TextBlock *>(u"feedbackCardTitle"_s)->textFont(), shown), QString());

        const int row = w.firstRow([](const QJsonObject &r) { return r.value("admin_reply").isString(); });
        BottomSheet *sheet = w.openSheet(row);
        QVERIFY(sheet);
        w.save(u"detail-"_s + skin);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!w.window.findChild<BottomSheet *>());

        w.screen->openCompose(u"feedback"_s);
        // Gives the page change time to finish, so the picture does not catch the two pages
        // halfway.
        QTest::qWait(400);
        auto *compose = qobject_cast<FeedbackComposeScreen *>(w.pages->top());
        QVERIFY(compose);
        typeText(compose->findChild<QLineEdit *>(u"feedbackComposeTitleEdit"_s), u"签到奖励没有到账"_s);
        typeText(compose->findChild<FrontendMultiLineEdit *>(u"feedbackComposeContent"_s),
                 u"今天签到显示成功，但生图额度没有增加。"_s);
        w.save(u"compose-"_s + skin);
        // Leaves the compose page before the next skin's run, with time for the way back to finish
        // while the window is still alive.
        w.pages->pop();
        QTest::qWait(300);
    }
};

QTEST_MAIN(FeedbackScreenTest)
#include "tst_feedback_screen.moc"
