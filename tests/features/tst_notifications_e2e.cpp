// The inbox end to end against the local gateway in-process: the profile's "通知" badge moves when a
// new notification arrives and the minute's poll fires (through its test hook), opening it lowers
// the count and leads on; the inbox's chips, a deleted post's notice, plain text on the cards; and
// pictures of the inbox in a light and a dark skin.

#include "app_context.h"
#include "avatar_pixmaps.h"
#include "blocking_wait.h"
#include "bottom_notice.h"
#include "choice_chip.h"
#include "feedback_screen.h"
#include "feedback_controller.h"
#include "feedback_utils.h"
#include "frontend_state_card.h"
#include "gallery_detail_screen.h"
#include "gateway_sim.h"
#include "notifications_controller.h"
#include "notifications_screen.h"
#include "page_stack.h"
#include "profile_menu_entry.h"
#include "profile_screen.h"
#include "providers.h"
#include "record_list_model.h"
#include "sim_browser.h"
#include "sim_screen_window.h"
#include "task_helpers.h"
#include "ui_test_support.h"
#include "unread_notifications.h"
#include "value_parsers.h"
#include "widget_fixture.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

/// The demo account's profile tab in a window, against a local gateway of its own.
struct Shell : SimScreenWindow<ProfileScreen>
{
    Shell() : SimScreenWindow({900, 1000})
    {
        context->makeLogin = [] { return new QLabel(u"登录"_s); };
    }

    [[nodiscard]] ProfileMenuEntry *entry() const
    {
        return screen->findChild<ProfileMenuEntry *>(u"entryNotifications"_s);
    }
    [[nodiscard]] QString badge() const
    {
        for (QLabel *label : entry()->findChildren<QLabel *>()) {
            if (label->isVisibleTo(entry()))
                return label->text();
        }
        return {};
    }
    [[nodiscard]] NotificationsScreen *inbox() const { return window.findChild<NotificationsScreen *>(); }

    /// Opens the inbox from the profile and waits for its list; null when that did not happen.
    NotificationsScreen *openInbox()
    {
        QTest::mouseClick(entry(), Qt::LeftButton);
        NotificationsScreen *opened = inbox();
        if (!opened || !QTest::qWaitFor([opened] { return opened->controller().inbox().hasData(); }, 5000))
            return nullptr;
        return opened;
    }
};

int rowOf(QListView *list, const std::function<bool(const QJsonObject &)> &matches)
{
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (matches(list->model()->index(row, 0).data(RecordListModel::recordRole).toJsonObject()))
            return row;
    }
    return -1;
}

void clickRow(QListView *list, int row)
{
    // The rows are laid out a batch per turn of the event loop.
    const QModelIndex index = list->model()->index(row, 0);
    QVERIFY(QTest::qWaitFor([&] { return list->visualRect(index).height() > 0; }, 3000));
    list->scrollTo(index);
    QTest::qWait(20);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

} // namespace

class NotificationsE2eTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("KAVREL_REDUCED_MOTION", "1"); }

    void badgeFollowsTheGatewayWithoutARestart()
    {
        Shell s;
        QTRY_COMPARE_WITH_TIMEOUT(s.badge(), QString("13"), 5000);

        // An administrator answers demo's newest submission; the minute passes.
        Browser demo(s.gateway.origin());
        QVERIFY(demo.signIn(u"demo"_s, u"Kavrel-demo-1"_s));
        const QJsonObject newest =
            demo.get(u"/api/me/feedback?page=1&page_size=1"_s).json().value("items").toArray().first().toObject();
        Browser admin(s.gateway.origin());
        QVERIFY(admin.signIn(u"admin"_s, u"Kavrel-admin-1"_s));
        const QString reply = u"<b>已修复</b>，下个版本见"_s;
        QCOMPARE(admin.post(u"/api/admin/feedback/%1/reply"_s.arg(textForm(newest.value("id")).value_or(QString())), {{"reply", reply}})
                     .status,
                 200);
        QCOMPARE(s.badge(), QString("13"));
        s.store->unreadNotifications()._pollNow();
        QTRY_COMPARE_WITH_TIMEOUT(s.badge(), QString("14"), 5000);
        s.picture(u"profile-notifications-badge.png"_s);

        // Opening it marks it read and leads to the feedback page; the count follows at once.
        NotificationsScreen *inbox = s.openInbox();
        QVERIFY(inbox);
        QCOMPARE(inbox->list()->model()->rowCount(), 27);
        clickRow(inbox->list(), 0);
        FeedbackScreen *feedback = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((feedback = qobject_cast<FeedbackScreen *>(s.pages->top())) != nullptr, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(feedback->controller().answered() && !feedback->controller().loading(), 5000);
        QCOMPARE(feedbackReply(feedback->controller().items().first()), reply);
        QTRY_COMPARE_WITH_TIMEOUT(s.badge(), QString("13"), 5000);
        // Back in the inbox, which reloads: the card is read now.
        s.pages->pop();
        const auto firstRead = [inbox] {
            return inbox->list()->model()->index(0, 0).data(RecordListModel::recordRole).toJsonObject().value("is_read");
        };
        QTRY_COMPARE_WITH_TIMEOUT(firstRead(), QJsonValue(true), 5000);

        // Marking everything read, then leaving: the profile's values restart and the badge goes.
        inbox->controller().markAllRead();
        QTRY_VERIFY_WITH_TIMEOUT(s.badge().isEmpty(), 5000);
        s.pages->pop();
        QTRY_COMPARE(s.pages->top(), static_cast<QWidget *>(s.screen));
        QTRY_VERIFY_WITH_TIMEOUT(!s.inbox(), 5000);
    }

    void chipsAndTargets()
    {
        Shell s;
        NotificationsScreen *inbox = s.openInbox();
        QVERIFY(inbox);
        QStringList captions;
        for (ChoiceChip *chip : inbox->categoryChips())
            captions << chip->text();
        QCOMPARE(captions, QStringList({"全部 13", "评论 4", "点赞 2", "收藏 1", "反馈 2", "福利 3", "系统 1"}));

        // A category, then only its unread ones.
        QTest::mouseClick(inbox->categoryChips().at(5), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(inbox->controller().inbox().hasData() && inbox->list()->model()->rowCount() == 4, 5000);
        QTest::mouseClick(inbox->findChild<ChoiceChip *>(u"notificationReadState_unread"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(inbox->controller().inbox().hasData() && inbox->list()->model()->rowCount() == 3, 5000);
        QVERIFY(inbox->categoryChips().at(5)->isChecked());
        QTest::mouseClick(inbox->findChild<ChoiceChip *>(u"notificationReadState_all"_s), Qt::LeftButton);
        QTest::mouseClick(inbox->categoryChips().at(0), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(inbox->controller().inbox().hasData() && inbox->list()->model()->rowCount() == 26, 5000);

        // A comment on a post deleted since: the gateway's word at the bottom, and the inbox stays.
        QListView *list = inbox->list();
        const int deleted = rowOf(list, [](const QJsonObject &n) { return n.value("resource_id") == "g-404"; });
        QVERIFY(deleted >= 0);
        clickRow(list, deleted);
        QTRY_VERIFY_WITH_TIMEOUT(s.window.findChild<BottomNotice *>(), 5000);
        QVERIFY(s.pages->isTop(PageStack::pageOf(inbox)));

        // A comment on a post that is there: its detail, with Enter on the focused card.
        const int comment = rowOf(list, [](const QJsonObject &n) { return n.value("resource_id") == "p-1"; });
        list->setFocus();
        list->setCurrentIndex(list->model()->index(comment, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<GalleryDetailScreen *>(s.pages->top()), 5000);
        s.pages->pop();
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->controller().inbox().isLoading(), 5000);
    }

    void inboxPictures_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::newRow("light") << "kavrel";
        QTest::newRow("dark") << "quenfield";
    }
    void inboxPictures()
    {
        QFETCH(QString, skin);
        Shell s;
        s.app.wear(skin);
        s.gateway.notify(u"demo"_s, {{"category", "system"}, {"category_label", "<i>系统</i>"}, {"type", "announcement"},
                                 {"title", "<b>x</b> 标题照原样显示"}, {"body", "<a href='x'>链接</a> 也是文字"}});
        NotificationsScreen *inbox = s.openInbox();
        QVERIFY(inbox);
        // Wait for the avatars in view to come from the cache.
        QTest::qWait(200);
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->avatars().loading(), 5000);
        s.picture(u"notifications-%1.png"_s.arg(skin));
        inbox->list()->verticalScrollBar()->setValue(inbox->list()->verticalScrollBar()->maximum());
        s.picture(u"notifications-%1-end.png"_s.arg(skin));

        // A failed list: the error block with "重试", the gateway's message as typed.
        sim::RouteFault fault;
        fault.status = 503;
        fault.detail = u"<b>维护中</b>"_s;
        s.gateway.scriptFault("GET", "/api/me/notifications", fault);
        inbox->controller().reload();
        QTRY_VERIFY_WITH_TIMEOUT(inbox->controller().inbox().hasError(), 5000);
        auto *state = inbox->findChild<FrontendStateCard *>(u"notificationsState"_s);
        QVERIFY(state->isVisible());
        QCOMPARE(state->title(), QString("<b>维护中</b>"));
        for (QLabel *label : state->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        s.picture(u"notifications-%1-error.png"_s.arg(skin));
        QTest::mouseClick(state->actionButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(inbox->controller().inbox().hasData(), 5000);
        s.app.wear(u"kavrel"_s);
    }
};

QTEST_MAIN(NotificationsE2eTest)
#include "tst_notifications_e2e.moc"
