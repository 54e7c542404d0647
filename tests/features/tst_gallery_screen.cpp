// The gallery tab and a post's detail against the local gateway: the demo's feed as cards in
// columns, the filters and the return from the detail, the detail's locked prompt unlocked by a
// first comment, the collections, and pictures at three widths in two skins.

#include "app_context.h"
#include "blocking_wait.h"
#include "cached_gateway_image.h"
#include "choice_chip.h"
#include "frontend_multi_line_edit.h"
#include "frontend_state_card.h"
#include "gallery_card.h"
#include "gallery_collections_screen.h"
#include "gallery_detail_screen.h"
#include "gallery_feed_view.h"
#include "gallery_screen.h"
#include "gateway_sim.h"
#include "list_grid.h"
#include "page_stack.h"
#include "providers.h"
#include "text_block.h"
#include "sim_screen_window.h"
#include "ui_test_support.h"
#include "widget_fixture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

/// The demo account signed in to the local gateway, and the gallery tab in a window of `size`.
struct GalleryWindow : SimScreenWindow<GalleryScreen>
{
    // The feed's first load is awaited here, so a test starts with the posts of page 1 in place.
    explicit GalleryWindow(QSize size = {1400, 900}) : SimScreenWindow(size) { settle(); }

    [[nodiscard]] GalleryFeedView *feed() const { return screen->feed(); }

    // On a timeout the macro records the failure and returns from this helper alone; the calling
    // test carries on. The event pass afterwards lets the widgets take in the loaded data.
    void settle() const
    {
        QTRY_VERIFY_WITH_TIMEOUT(!feed()->controller().loading(), 10000);
        QApplication::processEvents();
    }

    // The cast isn't checked at run time, so it relies on the feed's grid holding gallery cards
    // and on `row` having a card at that moment. Scroll to the row first, as openDetail() does.
    [[nodiscard]] GalleryCard *card(int row) const
    {
        return static_cast<GalleryCard *>(feed()->grid()->cardForRow(row));
    }

    /// Opens the detail of the post in `row` from its card's "详情" and waits for its comments.
    GalleryDetailScreen *openDetail(int row)
    {
        // The card's button is about to be clicked, so its row is brought into view and the events
        // are handled before the card is looked up.
        feed()->grid()->ensureRowVisible(row);
        QApplication::processEvents();
        QTest::mouseClick(card(row)->findChild<QToolButton *>(u"galleryDetails"_s), Qt::LeftButton);
        // The cast gives null when the click put no detail on top of the stack. Together with the
        // timeout below this means a null result for the caller, so tests check it before going
        // on.
        auto *detail = qobject_cast<GalleryDetailScreen *>(pages->top());
        if (detail && !QTest::qWaitFor([detail] { return !detail->controller().commentsLoading(); }, 5000))
            return nullptr;
        return detail;
    }

    /// The first row whose post matches `test`, or -1.
    int firstRow(const std::function<bool(const QJsonObject &)> &test) const
    {
        // Searches the loaded page only, in the order shown, so the result can be used as a row
        // for openDetail(). It becomes stale when the feed loads again.
        const QList<QJsonObject> &items = feed()->controller().items();
        for (int row = 0; row < items.size(); ++row) {
            if (test(items[row]))
                return row;
        }
        return -1;
    }
};

void waitForPictures(QWidget *root)
{
    // Hidden images are skipped. A picture counts as done once it has left the loading state,
    // whatever the outcome, so a failed one doesn't hold up the test.
    for (CachedGatewayImage *image : root->findChildren<CachedGatewayImage *>()) {
        if (image->isVisible())
            QTRY_VERIFY_WITH_TIMEOUT(image->state() != CachedGatewayImage::State::loading, 10000);
    }
    QTest::qWait(250);
}

// The image is written to the screens folder as, for example, "gallery-feed-kavrel-700.png". A
// failed save reports the name that was being written.
void savePicture(QWidget &window, const QString &name)
{
    QVERIFY2(window.grab().save(QDir(screensFolder()).filePath(u"gallery-"_s + name + u".png"_s)), qPrintable(name));
}

} // namespace

class GalleryScreenTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode sends the standard paths to separate test locations, so the user's own
        // settings and cache stay untouched. It has to be set before the first window is made.
        QStandardPaths::setTestModeEnabled(true);
        // The variable is held by a member and not a local, so it stays set for all the tests of
        // this class.
        m_reduced = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "1");
    }

    // The height stays at 900 and the width alone decides the columns: 1400 gives 3, 1000 gives 2
    // and 700 gives 1.
    void feedShowsPostsInColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("wide") << 1400 << 3;
        QTest::newRow("middle") << 1000 << 2;
        QTest::newRow("narrow") << 700 << 1;
    }
    void feedShowsPostsInColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        GalleryWindow w({width, 900});
        const GalleryFeedController &c = w.feed()->controller();
        QCOMPARE(c.items().size(), 12);
        QCOMPARE(w.feed()->grid()->columnCount(), columns);
        // The label takes its total from the controller, so the test doesn't depend on how many
        // posts the demo holds. On page 1 there is nothing before it, hence the disabled button.
        QCOMPARE(w.screen->findChild<QLabel *>(u"galleryPageLabel"_s)->text(),
                 u"第 1 / %1 页"_s.arg(c.totalPages()));
        QVERIFY(!w.screen->findChild<QToolButton *>(u"galleryPrevious"_s)->isEnabled());
        // The posts' names and prompts are shown as they came, and without missing glyphs.
        const QString author = w.card(0)->findChild<TextBlock *>(u"galleryAuthor"_s)->text();
        QCOMPARE(author, c.items().first().value("display_name").toString());
        // missingGlyphs() returns the characters the font can't show; an empty string means there
        // are none.
        QCOMPARE(missingGlyphs(w.card(0)->font(), author), QString());
    }

    void theSameChipAndTheDetailReloadPageOneWithTheFilters()
    {
        GalleryWindow w;
        GalleryFeedController &c = w.feed()->controller();
        auto *edit = w.screen->findChild<ChoiceChip *>(u"galleryChipEdit"_s);
        QTest::mouseClick(edit, Qt::LeftButton);
        w.settle();
        QCOMPARE(*c.actionFilter(), u"edit"_s);
        QTest::mouseClick(w.screen->findChild<QToolButton *>(u"galleryNext"_s), Qt::LeftButton);
        w.settle();
        QCOMPARE(c.page(), 2);
        // Clicking the active chip must lead from page 2 back to page 1 and keep the filter on.
        QTest::mouseClick(edit, Qt::LeftButton); // the chip already chosen
        w.settle();
        QCOMPARE(c.page(), 1);

        // The feed is moved to page 2 again, because otherwise the return to page 1 after closing
        // the detail would prove nothing.
        QTest::mouseClick(w.screen->findChild<QToolButton *>(u"galleryNext"_s), Qt::LeftButton);
        w.settle();
        // The QPointer turns null when the screen is destroyed, which is how the test learns that
        // pop() has really got rid of it. The reload is then awaited before the page is read.
        const QPointer<GalleryDetailScreen> detail = w.openDetail(0);
        QVERIFY(detail);
        w.pages->pop();
        QTRY_VERIFY(!detail);
        w.settle();
        QCOMPARE(c.page(), 1);
        QCOMPARE(*c.actionFilter(), u"edit"_s);
        for (const QJsonObject &post : c.items())
            QCOMPARE(post.value("action").toString(), u"edit"_s);
    }

    void firstCommentUnlocksThePromptInTheDetail()
    {
        GalleryWindow w;
        // The most downloaded posts are the seeded authors' ones, locked for the demo.
        w.feed()->controller().setSort(u"downloads"_s);
        w.settle();
        // The row is looked up by its flag and not fixed, so the test keeps working when the order
        // of the seeded posts changes.
        const int row = w.firstRow([](const QJsonObject &post) { return !post.value("can_view_prompt").toBool(); });
        QVERIFY(row >= 0);
        GalleryDetailScreen *detail = w.openDetail(row);
        QVERIFY(detail);
        auto *prompt = detail->findChild<TextBlock *>(u"galleryDetailPrompt"_s);
        QCOMPARE(prompt->text(), u"发表评论后可查看并复制提示词。"_s);
        QVERIFY(!detail->findChild<QPushButton *>(u"galleryDetailCopy"_s)->isEnabled());
        // Remembered to show at the end that commenting, which fetches the post again, leaves the
        // download counter alone.
        const int downloads = detail->controller().post().value("download_count").toInt();

        QTest::mouseClick(detail->findChild<QPushButton *>(u"galleryComposerBar"_s), Qt::LeftButton);
        auto *field = detail->findChild<FrontendMultiLineEdit *>(u"galleryCommentField"_s);
        // The field belongs to the composer, which the click on the bar opens; it has to be
        // visible before it is typed into.
        QTRY_VERIFY(field->isVisible());
        field->setPlainText(u"第一条评论"_s);
        // Ctrl+Return sends the comment, so this goes through the field's own key handling and not
        // through the controller.
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
        // The prompt is unlocked by the post's refetch and the comments load separately, so each
        // is awaited before the widgets are read.
        QTRY_VERIFY_WITH_TIMEOUT(detail->controller().canViewPrompt(), 5000);
        QTRY_VERIFY(!detail->controller().commentsLoading());
        QVERIFY(prompt->text() != u"发表评论后可查看并复制提示词。"_s);
        QVERIFY(detail->findChild<QPushButton *>(u"galleryDetailCopy"_s)->isEnabled());
        QVERIFY(field->toPlainText().isEmpty());
        QVERIFY(!field->isVisible());
        bool mine = false;
        // The new comment may stand anywhere among the others, so all the comment texts are
        // searched.
        for (const TextBlock *text : detail->findChildren<TextBlock *>(u"galleryCommentText"_s))
            mine = mine || text->text() == u"第一条评论"_s;
        QVERIFY(mine);
        QCOMPARE(detail->controller().post().value("download_count").toInt(), downloads);
    }

    void collectionsHaveThreeIndependentFeeds()
    {
        GalleryWindow w;
        auto *collections = new GalleryCollectionsScreen(*w.context);
        // The stack shows the new screen and its three feeds load by themselves; each is awaited,
        // since they finish independently of one another.
        w.pages->push(collections);
        for (int i = 0; i < 3; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(!collections->feed(i)->controller().loading(), 10000);
        QCOMPARE(collections->tabs()->tabText(1), u"点赞"_s);
        QCOMPARE(collections->tabs()->tabText(2), u"我的发布"_s);
        QCOMPARE(collections->feed(0)->controller().view(), u"favorites"_s);
        // Feed 1 is the tab of liked posts, so a post without the viewer's like has no place in
        // it.
        for (const QJsonObject &post : collections->feed(1)->controller().items())
            QVERIFY(post.value("liked").toBool());
        QVERIFY(!collections->feed(2)->controller().items().isEmpty());
    }

    // Two skins at three widths give six rows, named like "kavrel-700" so that a failing picture
    // can be found by its name.
    void pictures_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<int>("width");
        for (const QString &skin : {u"kavrel"_s, u"quenfield"_s}) {
            for (const int width : {700, 1000, 1400})
                QTest::addRow("%s-%d", qPrintable(skin), width) << skin << width;
        }
    }
    void pictures()
    {
        QFETCH(QString, skin);
        QFETCH(int, width);
        GalleryWindow w({width, 900});
        // The skin is changed on the open window, and the events are handled so that the first
        // picture already shows it.
        w.app.wear(skin);
        QApplication::processEvents();
        const QString suffix = u"-%1-%2"_s.arg(skin).arg(width);
        waitForPictures(w.feed());
        savePicture(w.window, u"feed"_s + suffix);
        // The most popular posts: other authors, their avatars and level badges.
        w.feed()->controller().setSort(u"popular"_s);
        w.settle();
        waitForPictures(w.feed());
        savePicture(w.window, u"popular"_s + suffix);

        // A post with replies, the composer open over a reply.
        const int row = w.firstRow([](const QJsonObject &post) { return post.value("comment_count").toInt() >= 2; });
        QVERIFY(row >= 0);
        GalleryDetailScreen *detail = w.openDetail(row);
        QVERIFY(detail);
        waitForPictures(detail);
        savePicture(w.window, u"detail"_s + suffix);
        const QList<QToolButton *> replies = detail->findChildren<QToolButton *>(u"galleryReply"_s);
        // The last reply button is used when there is one; the composer then opens over that
        // comment.
        if (!replies.isEmpty())
            QTest::mouseClick(replies.last(), Qt::LeftButton);
        QApplication::processEvents();
        auto *scroll = detail->findChild<QScrollArea *>(u"galleryDetailScroll"_s);
        // The comments may lie below the fold, so their card is scrolled into view and the events
        // are handled before the window is grabbed.
        scroll->ensureWidgetVisible(detail->findChild<QWidget *>(u"galleryCommentsCard"_s));
        QApplication::processEvents();
        savePicture(w.window, u"detail-reply"_s + suffix);
        w.pages->pop();
        // Closing the detail makes the feed load again, and this has to be over before the search
        // text is set.
        w.settle();

        // Nothing found.
        w.feed()->searchEdit()->setText(u"没有这样的作品zz"_s);
        // While the search is still pending no request is out, so waiting for the load alone could
        // end too early. The delay is awaited first, then the load it starts.
        QTRY_VERIFY_WITH_TIMEOUT(!w.feed()->controller().searchPending(), 2000);
        w.settle();
        savePicture(w.window, u"empty"_s + suffix);
    }

private:
    std::unique_ptr<ScopedEnv> m_reduced;
};

// A widget application is needed here because the tests open real windows and grab their contents.
QTEST_MAIN(GalleryScreenTest)
#include "tst_gallery_screen.moc"
