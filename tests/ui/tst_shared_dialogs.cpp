// The confirmation dialog and the bottom sheet that screens share: how each one closes, what it
// answers, where the sheet's panel lies, and pictures of both in two skins.

#include "app_brand.h"
#include "blocking_wait.h"
#include "bottom_sheet.h"
#include "brand_background.h"
#include "confirmation_dialog.h"
#include "frontend_dialog.h"
#include "text_block.h"
#include "widget_environment.h"
#include "widget_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Looks through everything below the window and returns null when no dialog is there, so the tests
// use it both to find an open dialog and to wait for a closed one to go. With two routes it would
// return just one of them, so a test lets the first disappear before opening the next.
FrontendDialogRoute *openRoute(QWidget *window)
{
    return window->findChild<FrontendDialogRoute *>();
}

// Made anew for each call; confirmationAnswers compares its message and its confirm label with
// what the dialog shows.
ConfirmationRequest deleteRequest()
{
    return {u"删除图片记录"_s, u"将删除这条图片记录并清理对应缓存。删除后无法撤销。"_s, u"删除"_s, u"取消"_s, true};
}

// The ways a user can end the confirmation; confirmationAnswers_data pairs each with the expected
// answer.
enum class Answer
{
    confirm,
    cancel,
    escape,
    barrier,
    enterOnConfirm,
};

} // namespace

// Lets QTest carry the enum in a data column. It has to stand outside the unnamed namespace and
// before the first use in addColumn and QFETCH.
Q_DECLARE_METATYPE(Answer)

class TestSharedDialogs final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_reduced = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "1");
        m_app = std::make_unique<ThemedApp>();
    }

    // Every test and data row gets a fresh window, so a dialog left over from a failed row can't
    // be found by the next one.
    void init() { m_window = openWindow({900, 700}); }
    void cleanup() { m_window.reset(); }

    void confirmationAnswers_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirm button") << Answer::confirm << true;
        QTest::newRow("Enter on the confirm button") << Answer::enterOnConfirm << true;
        QTest::newRow("cancel button") << Answer::cancel << false;
        QTest::newRow("Escape") << Answer::escape << false;
        QTest::newRow("press on the barrier") << Answer::barrier << false;
    }

    void confirmationAnswers()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, confirmed);
        // The task runs at once up to its first suspension, so the dialog is already there for
        // openRoute() before any event is handled. Its answer is collected at the end.
        QCoro::Task<bool> result = showConfirmationDialog(m_window.get(), deleteRequest());
        FrontendDialogRoute *route = openRoute(m_window.get());
        QVERIFY(route);
        auto *confirm = route->findChild<QPushButton *>(u"confirmationDialogConfirm"_s);
        auto *cancel = route->findChild<QPushButton *>(u"confirmationDialogCancel"_s);
        QVERIFY(confirm && cancel);
        QCOMPARE(confirm->text(), u"删除"_s);
        QCOMPARE(route->findChild<TextBlock *>(u"confirmationDialogMessage"_s)->text(), deleteRequest().message);
        // The safe answer has the focus first: Enter right away never deletes.
        QCOMPARE(QApplication::focusWidget(), cancel);

        switch (answer) {
        case Answer::confirm:
            QTest::mouseClick(confirm, Qt::LeftButton);
            break;
        case Answer::enterOnConfirm:
            confirm->setFocus();
            QTest::keyClick(confirm, Qt::Key_Return);
            break;
        case Answer::cancel:
            // Cancel has the focus at first, so this is also the case of pressing Enter as soon as
            // the dialog appears.
            QTest::keyClick(cancel, Qt::Key_Return);
            break;
        case Answer::escape:
            // Sent to the control that has the focus, so the key has to find its way from there to
            // the dialog.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        case Answer::barrier:
            // Four pixels in from the lower left corner, well away from the dialog's panel; in a
            // window 700 high that is y = 696.
            QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(4, route->height() - 4));
            break;
        }
        // Moves the task in and waits for its answer. The route may outlive the answer for a
        // moment, so its end is polled for on the next line.
        QCOMPARE(blockingWait(std::move(result)), confirmed);
        QTRY_VERIFY(!openRoute(m_window.get()));
    }

    void confirmationWithoutWindowIsNo()
    {
        // With no window there is nothing to show and nobody to ask, so the task must finish by
        // itself with false instead of waiting.
        QVERIFY(!blockingWait(showConfirmationDialog(nullptr, deleteRequest())));
    }

    void sheetPanelAndDismissal_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << u"close"_s;
        QTest::newRow("Escape") << u"escape"_s;
        QTest::newRow("barrier") << u"barrier"_s;
        QTest::newRow("body closes with a result") << u"result"_s;
    }

    void sheetPanelAndDismissal()
    {
        QFETCH(QString, how);
        // Wider than the sheet may become, so the width limit takes effect and the barrier shows
        // at both sides.
        m_window->resize(1400, 900);
        // Neither this button nor the body gets a parent here; the check further down proves that
        // the button ended up inside the sheet.
        auto *copy = new QToolButton;
        copy->setObjectName(u"sheetCopy"_s);
        auto *body = new QPushButton(u"选择"_s);
        QCoro::Task<int> result =
            showBottomSheet(m_window.get(), {u"提示词详情"_s, body, {copy}, 0.72});
        FrontendDialogRoute *route = openRoute(m_window.get());
        QVERIFY(route);
        auto *sheet = qobject_cast<BottomSheet *>(route->page());
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), u"提示词详情"_s);
        QCOMPARE(sheet->closeButton()->accessibleName(), u"关闭"_s);
        QVERIFY(sheet->isAncestorOf(copy));

        // 72 % of the window's height, on its bottom edge, at most 760 wide and centred.
        const QRect panel = sheet->panelGeometry();
        // 900 * 0.72 is 648. QRect::bottom() is the last row inside, so in a sheet 900 high the
        // panel runs from row 252 to row 899.
        QCOMPARE(panel.height(), qRound(900 * 0.72));
        QCOMPARE(panel.bottom(), sheet->height() - 1);
        QCOMPARE(panel.width(), BottomSheet::maximumWidth);
        QCOMPARE(panel.center().x(), sheet->rect().center().x());

        // A press inside the panel keeps it open.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, panel.topLeft() + QPoint(40, 4));
        QVERIFY(!route->isClosing());

        int expected = FrontendDialogRoute::dismissed;
        if (how == u"close"_s) {
            QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        } else if (how == u"escape"_s) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else if (how == u"barrier"_s) {
            // The sheet receives this press as it did the one inside the panel, so it must tell
            // them apart by position. A centred panel 760 wide in 1400 starts at x = 320, which
            // puts this press at (160, 20), left of it and above it.
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(panel.left() / 2, 20));
        } else {
            // Stands for a result of the body's own, which must reach the caller unchanged. The
            // body finds its route by itself, without being given one.
            expected = 7;
            FrontendDialogRoute::of(body)->done(expected);
        }
        QCOMPARE(blockingWait(std::move(result)), expected);
    }

    void sheetFitsItsBodyAndScrolls()
    {
        // Without a height factor, a short body makes a short sheet; a long one fills 90 % and scrolls.
        auto *shortBody = new QLabel(u"一行说明"_s);
        QCoro::Task<int> first = showBottomSheet(m_window.get(), {u"说明"_s, shortBody, {}, std::nullopt});
        auto *sheet = qobject_cast<BottomSheet *>(openRoute(m_window.get())->page());
        QVERIFY(sheet->panelGeometry().height() < m_window->height() / 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(blockingWait(std::move(first)), FrontendDialogRoute::dismissed);
        // The second sheet may open only when the first route has gone, or openRoute() could
        // return the old one.
        QTRY_VERIFY(!openRoute(m_window.get()));

        // Ten characters repeated 400 times make 4000, far more than 90 % of a window 700 high can
        // hold.
        auto *longBody = new TextBlock(TextRole::bodyLarge, QString(u"一束从海面升起的光，"_s).repeated(400));
        QCoro::Task<int> second = showBottomSheet(m_window.get(), {u"提示词详情"_s, longBody, {}, std::nullopt});
        // The first sheet is gone by now, so the pointer has to be fetched again.
        sheet = qobject_cast<BottomSheet *>(openRoute(m_window.get())->page());
        QCOMPARE(sheet->panelGeometry().height(), qRound(m_window->height() * BottomSheet::maximumHeightFactor));
        // The scroll range is known once the body has been laid out, which can take a few rounds
        // of the event loop.
        QTRY_VERIFY(sheet->scrollArea()->verticalScrollBar()->maximum() > 0);
        QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        QCOMPARE(blockingWait(std::move(second)), FrontendDialogRoute::dismissed);
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("kavrel") << u"kavrel"_s;
        QTest::newRow("quenfield") << u"quenfield"_s;
    }

    void pictures()
    {
        QFETCH(QString, id);
        m_app->wear(id);
        const AppBrand &brand = AppBrands::byId(id);
        for (const QSize size : {QSize(900, 700), QSize(1400, 900)}) {
            // A window of its own instead of m_window, because the skin's background belongs in
            // the picture. It is made anew for each size, so nothing has to be waited for after
            // the sheet closes.
            auto window = std::make_unique<BrandBackground>(brand, new QWidget);
            window->resize(size);
            window->show();
            activate(window.get());
            const QString suffix = u"-%1.png"_s.arg(size.width());

            QCoro::Task<bool> asked = showConfirmationDialog(
                window.get(), {u"批量清理失败记录"_s, u"将移除当前可见的 3 条失败记录，并清理对应缓存。"_s,
                               u"批量删除"_s, u"取消"_s, true});
            // Gives the event loop time to lay out and paint the dialog before the picture is
            // taken.
            QTest::qWait(150);
            QVERIFY(window->grab().save(QDir(widgetPicturesFolder()).filePath(id + u"-confirmation"_s + suffix)));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(!blockingWait(std::move(asked)));
            QTRY_VERIFY(!openRoute(window.get()));

            auto *text = new TextBlock(TextRole::bodyLarge,
                                       u"黄昏时分的海边灯塔，远处有帆船，天空是橙紫色的渐变，油画质感，细腻笔触。"_s);
            QCoro::Task<int> sheet = showBottomSheet(window.get(), {u"提示词详情"_s, text, {}, 0.72});
            QTest::qWait(150);
            QVERIFY(window->grab().save(QDir(widgetPicturesFolder()).filePath(id + u"-bottom-sheet"_s + suffix)));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QCOMPARE(blockingWait(std::move(sheet)), FrontendDialogRoute::dismissed);
        }
    }

private:
    // Destroyed from the last to the first: the window, then the themed application, then the
    // variable that both ran under.
    std::unique_ptr<ScopedEnv> m_reduced;
    std::unique_ptr<ThemedApp> m_app;
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(TestSharedDialogs)
#include "tst_shared_dialogs.moc"
