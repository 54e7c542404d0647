// The history tab against the local gateway: the demo account's pages as cards, deleting through
// the confirmation dialog, the search, the record's actions (publishing, a share link that opens
// without the session's cookie, a retry), the prompt details, and pictures of the screen at two
// widths in two skins.

#include "app_context.h"
#include "blocking_wait.h"
#include "bottom_sheet.h"
#include "cached_gateway_image.h"
#include "compendium_card.h"
#include "compendium_controller.h"
#include "compendium_screen.h"
#include "frontend_dialog.h"
#include "frontend_state_card.h"
#include "gateway_sim.h"
#include "history_records.h"
#include "list_grid.h"
#include "page_stack.h"
#include "png_metadata_switch.h"
#include "providers.h"
#include "text_block.h"
#include "sim_browser.h"
#include "sim_screen_window.h"
#include "ui_test_support.h"
#include "task_helpers.h"
#include "widget_fixture.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

/// The demo account signed in to the local gateway, and the history tab in a window of `size`.
struct HistoryWindow : SimScreenWindow<CompendiumScreen>
{
    // The page load is waited for here, so a test body starts with the first page's records
    // already in the cards.
    explicit HistoryWindow(QSize size = {1400, 900}) : SimScreenWindow(size) { settle(); }

    /// Waits for the page load to end.
    void settle() const
    {
        // On a timeout the macro records the failure and returns from settle() alone; the calling
        // test goes on with its next line.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->controller().loading(), 10000);
        QApplication::processEvents();
    }

    // The cast is unchecked and the tests use the result without a null test, so ask for a row the
    // grid has bound at that moment: row 0 of an unscrolled list, or one from boundRows().
    [[nodiscard]] CompendiumCard *card(int row) const
    {
        return static_cast<CompendiumCard *>(screen->grid()->cardForRow(row));
    }

    // Finds the label by its object name and reads it straight away, so a label renamed in the
    // screen crashes the test here instead of giving a failed comparison.
    [[nodiscard]] QString label(const char *name) const
    {
        return screen->findChild<QLabel *>(QString::fromLatin1(name))->text();
    }
};

/// Waits until the pictures of the cards in view are on screen (or failed).
void waitForPictures(const HistoryWindow &w)
{
    const auto [first, last] = w.screen->grid()->boundRows();
    // Both ends are inclusive. A negative first row is raised to 0, and the loop does not run when
    // the last row is below that.
    for (int row = qMax(first, 0); row <= last; ++row) {
        CachedGatewayImage *image = w.card(row)->image();
        if (!image || !image->isVisible())
            continue; // no picture (a failed record keeps its box hidden)
        // A picture that failed has also left the loading state, so a broken image does not hold
        // up the run. The limit of ten seconds counts for each card, not for the whole loop.
        QTRY_VERIFY_WITH_TIMEOUT(image->state() != CachedGatewayImage::State::loading, 10000);
    }
    // The event loop keeps running during this wait, so repaints that follow the change of state
    // can happen before the window is grabbed.
    QTest::qWait(250);
}

// Writes the window as it stands to a file such as history-list-kavrel-900.png. Nothing is
// compared with a reference picture: the check fails when the file cannot be written, and the
// message then gives the name.
void savePicture(QWidget &window, const QString &name)
{
    QVERIFY2(window.grab().save(QDir(screensFolder()).filePath(u"history-"_s + name + u".png"_s)), qPrintable(name));
}

} // namespace

class CompendiumScreenTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test, so both settings are in place before a window
    // is built.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Held in a member because a local object would end with this function, before the first
        // test starts.
        m_reduced = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "1");
    }

    void showsTheDemoPagesAsCards()
    {
        HistoryWindow w;
        const CompendiumController &c = w.screen->controller();
        // The numbers below follow from this one: 300 records at 10 to a page make 30 pages.
        QCOMPARE(c.total(), 300);
        QCOMPARE(w.label("compendiumPageLabel"), u"第1/30页"_s);
        QCOMPARE(w.label("compendiumTotalLabel"), u"共300张"_s);
        QCOMPARE(w.screen->findChild<QPushButton *>(u"compendiumPageSize"_s)->text(), u"每页10张"_s);
        QVERIFY(!w.screen->findChild<QPushButton *>(u"compendiumPrevious"_s)->isEnabled());
        QCOMPARE(w.screen->grid()->columnCount(), 2);
        // Every card in the pool shows its own record, newest first.
        const auto [first, last] = w.screen->grid()->boundRows();
        QCOMPARE(first, 0);
        for (int row = first; row <= last; ++row)
            QCOMPARE(w.card(row)->record(), c.visibleItems().at(row));
        // Compared with the current theme's own text, since the title belongs to the brand and not
        // to the screen.
        QCOMPARE(w.screen->findChild<TextBlock *>(u"compendiumTitle"_s)->text(),
                 w.app.theme.theme().brand().compendiumTitle);

        // The next page, then back by the reload counter.
        QTest::mouseClick(w.screen->findChild<QPushButton *>(u"compendiumNext"_s), Qt::LeftButton);
        w.settle();
        QCOMPARE(w.label("compendiumPageLabel"), u"第2/30页"_s);
        w.reloads.set(1);
        // Loading has to begin within the set() call itself. If it began later, settle() would
        // find nothing loading and return before the reload.
        QVERIFY(c.loading());
        w.settle();
        // A reload stays on the page being shown and does not go back to the first.
        QCOMPARE(c.page(), 2);
    }

    void deletingAsksFirst()
    {
        HistoryWindow w;
        // A copy taken before the deletion, to compare with whatever record row 0 shows
        // afterwards.
        const QJsonObject first = w.card(0)->record();
        auto *remove = w.card(0)->findChild<QToolButton *>(u"compendiumDelete"_s);
        QCOMPARE(remove->accessibleName(), u"删除"_s);

        QTest::mouseClick(remove, Qt::LeftButton);
        // Looked up without waiting, so the click has to open the dialog before it returns.
        auto *route = w.window.findChild<FrontendDialogRoute *>();
        QVERIFY(route);
        QTest::mouseClick(route->findChild<QPushButton *>(u"confirmationDialogCancel"_s), Qt::LeftButton);
        // The route may leave the window some turns of the event loop after the click, hence the
        // wait. The total is read after that, to show that cancelling deleted nothing.
        QTRY_VERIFY(!w.window.findChild<FrontendDialogRoute *>());
        QCOMPARE(w.screen->controller().total(), 300);

        QTest::mouseClick(remove, Qt::LeftButton);
        route = w.window.findChild<FrontendDialogRoute *>();
        QTest::mouseClick(route->findChild<QPushButton *>(u"confirmationDialogConfirm"_s), Qt::LeftButton);
        // The total drops once the deletion has gone through. The page is then settled before row
        // 0 is read, so that the card shows the list without the deleted record.
        QTRY_COMPARE_WITH_TIMEOUT(w.screen->controller().total(), 299, 10000);
        w.settle();
        QVERIFY(w.card(0)->record() != first);
        QCOMPARE(w.label("compendiumTotalLabel"), u"共299张"_s);
    }

    void searchWaitsForTheTypingToStop()
    {
        HistoryWindow w;
        QLineEdit *search = w.screen->searchEdit();
        search->setFocus();
        search->setText(u"灯"_s);
        search->setText(u"灯塔"_s);
        // Two changes in a row leave the search pending at once, before a request for either text
        // has to be made.
        QVERIFY(w.screen->controller().searchPending());
        // The order of the two waits matters: while the search is still pending no load need be
        // running, and settle() alone could return with the old list in view.
        QTRY_VERIFY_WITH_TIMEOUT(!w.screen->controller().searchPending(), 2000);
        w.settle();
        for (const QJsonObject &record : w.screen->controller().visibleItems())
            QVERIFY(_matchesQuery(record, u"灯塔"_s));

        // Nothing matches: the empty state, and the clear button brings the list back.
        search->setText(u"没有这样的提示词zz"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!w.screen->controller().searchPending(), 2000);
        w.settle();
        auto *state = w.screen->findChild<FrontendStateCard *>(u"compendiumBodyState"_s);
        QTRY_VERIFY(state->isVisible());
        QCOMPARE(state->title(), w.app.theme.theme().brand().compendiumEmpty);
    }

    // Publishing, withdrawing and retrying through the cards' buttons, and a new image from the
    // gateway at the top of the list after the tab's next visit.
    void recordActionsReachTheGateway()
    {
        HistoryWindow w;
        CompendiumController &c = w.screen->controller();
        // Reads the list again at each call. The waits below depend on that, because a record
        // copied once would not show a later change of state.
        const auto firstRecord = [&c] { return c.visibleItems().first(); };
        QVERIFY(!_isPublished(firstRecord()));
        QTest::mouseClick(w.card(0)->findChild<QPushButton *>(u"compendiumPublish"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(_isPublished(firstRecord()), 10000);
        QCOMPARE(w.card(0)->findChild<QPushButton *>(u"compendiumPublish"_s)->text(), u"取消发布"_s);
        // The record's new state is not taken as the end of the request. The second click waits
        // until the controller no longer counts the record as being published.
        QTRY_VERIFY(!c.isPublishing(_historyKey(firstRecord())));
        QTest::mouseClick(w.card(0)->findChild<QPushButton *>(u"compendiumPublish"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!_isPublished(firstRecord()), 10000);

        // Shared: the link put on the clipboard opens without the session's cookie, as in a browser.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(w.card(0)->findChild<QPushButton *>(u"compendiumShare"_s), Qt::LeftButton);
        // The clipboard was emptied just before the click, so text in it now is taken to be the
        // new link.
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::clipboard()->text().isEmpty(), 10000);
        const QString link = QGuiApplication::clipboard()->text();
        QVERIFY2(link.startsWith(w.gateway.origin() + u"/s/"_s), qPrintable(link));
        const Answer opened = fetchWithoutCookie(link);
        QCOMPARE(opened.status, 200);
        // These are the first four bytes of the PNG signature. The hex escape ends after 89
        // because P is not a hex digit.
        QVERIFY(opened.body.startsWith("\x89PNG"));
        QTRY_VERIFY(!c.isSharing(_historyKey(firstRecord())));

        // A failed text-to-image record, run again.
        QTest::mouseClick(w.screen->findChild<QPushButton *>(u"compendiumChipFailed"_s), Qt::LeftButton);
        QTest::mouseClick(w.screen->findChild<QPushButton *>(u"compendiumChipGenerate"_s), Qt::LeftButton);
        // One wait serves both chips: the list is read when the failed state and the text-to-image
        // kind are both chosen.
        w.settle();
        // Copied, because its key is needed to find the same record after the retry has changed
        // the list.
        const QJsonObject failed = firstRecord();
        QVERIFY(_canRetryFailedGenerate(failed));
        QTest::mouseClick(w.card(0)->findChild<QPushButton *>(u"compendiumRetry"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!c.isRetrying(_historyKey(failed)), 20000);
        const auto retried = std::find_if(c.items().cbegin(), c.items().cend(), [&failed](const QJsonObject &r) {
            return _historyKey(r) == _historyKey(failed);
        });
        // Either outcome will do. The failed filter is still on, so a record that succeeded may
        // have left the list; if it is still there, it must read as successful.
        QVERIFY(retried == c.items().cend() || _isSuccessful(*retried));

        // A new image lands first.
        QTest::mouseClick(w.screen->findChild<QPushButton *>(u"compendiumChipAllStatus"_s), Qt::LeftButton);
        QTest::mouseClick(w.screen->findChild<QPushButton *>(u"compendiumChipAllActions"_s), Qt::LeftButton);
        w.settle();
        // The image is made through the client, past the screen, so the list learns of it through
        // the reload counter that is raised next.
        blockingWait(w.store->gatewayClient().materialize(u"屋顶上的猫与满月"_s, u"256x256"_s, u"high"_s, u"auto"_s,
                                                          u"png"_s, 1, std::nullopt));
        w.reloads.set(w.reloads.value() + 1);
        w.settle();
        QCOMPARE(firstRecord().value(u"prompt"_s).toString(), u"屋顶上的猫与满月"_s);
        QCOMPARE(w.card(0)->record(), firstRecord());
    }

    void promptDetailsOpenFromTheCard()
    {
        HistoryWindow w;
        QWidget *panel = w.card(0)->findChild<QWidget *>(u"compendiumPromptPanel"_s);
        panel->setFocus();
        QTest::keyClick(panel, Qt::Key_Return);
        auto *route = w.window.findChild<FrontendDialogRoute *>();
        QVERIFY(route);
        // The cast gives null when the route holds some other kind of page, and the next check
        // catches that.
        auto *sheet = qobject_cast<BottomSheet *>(route->page());
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), u"提示词详情"_s);
        // Trimmed as the sheet does it: a prompt of spaces counts as missing and gives the
        // placeholder text.
        const QString prompt = w.card(0)->record().value(u"prompt"_s).toString().trimmed();
        QCOMPARE(sheet->findChild<QLabel *>(u"promptDetailsText"_s)->text(),
                 prompt.isEmpty() ? u"未记录提示词"_s : prompt);
        // A label left to detect its format could render markup typed into a prompt. Plain text
        // shows it as it was written.
        QCOMPARE(sheet->findChild<QLabel *>(u"promptDetailsText"_s)->textFormat(), Qt::PlainText);
        // The key goes to whatever has the focus, so this also needs the sheet to have taken the
        // focus when it opened.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!w.window.findChild<FrontendDialogRoute *>());
    }

    // The switch under "我的" decides whether a saved picture carries the prompt and settings; the
    // cards' download buttons follow it at their next binding.
    void pngTextFollowsTheSwitch()
    {
        HistoryWindow w;
        // Works on the same preference store as the window, which is how a click on it reaches the
        // cards.
        PngMetadataSwitch toggle(*w.app.preferences.store);
        QVERIFY(toggle.isChecked()); // on when never set
        // Binds the cards again before reading, since a card keeps the text it was given at its
        // last binding.
        const auto entries = [&w] {
            w.screen->grid()->rebindAll();
            return w.card(0)->image()->config().pngText;
        };
        QCOMPARE(entries().first().keyword, u"Description"_s);
        QCOMPARE(entries().first().text, w.card(0)->record().value(u"prompt"_s).toString());
        toggle.click();
        QCOMPARE(w.app.preferences.store->value(u"png_prompt_metadata"_s), QJsonValue(false));
        QVERIFY(entries().isEmpty());
        toggle.click();
        QVERIFY(!entries().isEmpty());
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<int>("width");
        // Two skins at two widths give four rows, named like kavrel-900. The row name and the
        // picture names use the same two values.
        for (const QString &skin : {u"kavrel"_s, u"quenfield"_s}) {
            for (const int width : {900, 1400})
                QTest::addRow("%s-%d", qPrintable(skin), width) << skin << width;
        }
    }

    void pictures()
    {
        QFETCH(QString, skin);
        QFETCH(int, width);
        HistoryWindow w({width, 900});
        // The skin changes after the window is built, so the pictures also show that a live screen
        // takes on a new theme.
        w.app.wear(skin);
        QApplication::processEvents();
        const QString suffix = u"-%1-%2"_s.arg(skin).arg(width);
        waitForPictures(w);
        savePicture(w.window, u"list"_s + suffix);

        // A published record, further down a longer page.
        w.screen->controller().setPageSize(30);
        w.settle();
        const QList<QJsonObject> &shown = w.screen->controller().visibleItems();
        const auto published = std::find_if(shown.cbegin(), shown.cend(), _isPublished);
        QVERIFY(published != shown.cend());
        // The distance from the start of the visible items is the row number, as the grid's rows
        // follow that list one to one.
        w.screen->grid()->ensureRowVisible(int(published - shown.cbegin()));
        // Lets the grid finish the scroll before boundRows() is read, so that the wait covers the
        // cards now in view.
        QApplication::processEvents();
        waitForPictures(w);
        savePicture(w.window, u"published"_s + suffix);

        // Failed records, then edits (with their source picture).
        QTest::mouseClick(w.screen->findChild<QPushButton *>(u"compendiumChipFailed"_s), Qt::LeftButton);
        w.settle();
        w.screen->grid()->verticalScrollBar()->setValue(0);
        savePicture(w.window, u"failed"_s + suffix);
        QTest::mouseClick(w.screen->findChild<QPushButton *>(u"compendiumChipAllStatus"_s), Qt::LeftButton);
        // The status chip was reset first. With the failed filter still on, this would list failed
        // edits alone.
        QTest::mouseClick(w.screen->findChild<QPushButton *>(u"compendiumChipEdit"_s), Qt::LeftButton);
        w.settle();
        waitForPictures(w);
        savePicture(w.window, u"edit"_s + suffix);

        // The prompt details over the list.
        QWidget *panel = w.card(0)->findChild<QWidget *>(u"compendiumPromptPanel"_s);
        panel->setFocus();
        QTest::keyClick(panel, Qt::Key_Return);
        QTest::qWait(150);
        savePicture(w.window, u"sheet"_s + suffix);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // The sheet has to be gone before the search starts, or it would still cover the list in
        // the last picture.
        QTRY_VERIFY(!w.window.findChild<FrontendDialogRoute *>());

        // Nothing found.
        w.screen->searchEdit()->setText(u"没有这样的提示词zz"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!w.screen->controller().searchPending(), 2000);
        w.settle();
        savePicture(w.window, u"empty"_s + suffix);
    }

private:
    std::unique_ptr<ScopedEnv> m_reduced;
};

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included here, after the class.
QTEST_MAIN(CompendiumScreenTest)
#include "tst_compendium_screen.moc"
