/*
 * Shows centred notices and bottom bars on test windows and checks how they replace each other,
 * size and place themselves, stack, let input through and time out. One ThemedApp serves the whole
 * run, while init() asks for reduced motion before each test and cleanup() withdraws it, so
 * timing() has to switch it off for itself. A new notice deletes the one before it, and a notice
 * also removes itself in the end; pointers read after either event are therefore QPointers, which
 * turn null.
 */
#include "bottom_notice.h"
#include "center_notice.h"
#include "widget_fixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

// Lets the anchor column of the data table carry the enum, which addColumn() stores and QFETCH
// reads back by type. The macro specialises a Qt template, so it has to stand outside every
// namespace and ahead of the first use of the type in a column.
Q_DECLARE_METATYPE(kavrel::CenterNoticeAnchor)

namespace {

// A message far longer than any notice shows.
QString longMessage()
{
    // Adjacent literals are joined before the suffix applies, so the repeat covers both sentences.
    // Three copies must overflow even the six lines of the top anchor, because that row expects an
    // elided text.
    return u"保存失败：服务器暂时无法处理这次请求，请稍后再试。如果问题一直存在，请检查网络连接，"
           u"或者联系管理员查看网关的运行状态与日志，并确认账号的权限和配额是否仍然有效。"_s.repeated(3);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init() and cleanup()
// around each test and each of its data rows. A slot whose name ends in _data fills the table for
// its namesake.
class CenterNoticeTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_app = std::make_unique<ThemedApp>(); }

    // Runs for each data row as well, so a test that swaps the override, as timing() does, leaves
    // nothing behind for the next.
    void init()
    {
        // Timing is not under test unless a test says so.
        m_reduced = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "1");
    }

    // Called after a failed check too, so that no override is still alive when init() builds the
    // next one.
    void cleanup() { m_reduced.reset(); }

    void secondNoticeReplacesFirst()
    {
        const auto window = openWindow();
        auto *child = new QLineEdit(window.get());
        // The context is a child of the window. The search further down starts at the window and
        // is recursive, so it would find a leftover notice at any depth.
        QPointer<CenterNotice> first = showCenterNotice(child, u"已复制"_s);
        QVERIFY(first);
        QPointer<CenterNotice> second = showCenterNotice(child, u"已保存"_s);
        QVERIFY(first.isNull()); // gone at once, not at the next turn of the event loop
        const auto notices = window->findChildren<CenterNotice *>();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first(), second.data());
        QVERIFY(second->isVisible());
        QCOMPARE(second->message(), u"已保存"_s);
    }

    // A null context yields a null result and no notice, so callers that may pass null must check
    // what they get back.
    void nothingWithoutContext() { QCOMPARE(showCenterNotice(nullptr, u"已保存"_s), nullptr); }

    void sizesAndLines_data()
    {
        QTest::addColumn<CenterNoticeAnchor>("anchor");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("elided");
        QTest::addColumn<int>("minimumBoxWidth");
        QTest::addColumn<int>("maximumBoxWidth");

        // A single character needs far less room than 132, so this row pins the lower limit of the
        // box width. Equal minimum and maximum columns demand an exact width.
        QTest::newRow("short, centred")
            << CenterNoticeAnchor::centre << u"好"_s << 800 << 1 << false << 132 << 132;
        QTest::newRow("long, centred: 4 lines")
            << CenterNoticeAnchor::centre << longMessage() << 800 << 4 << true << 280 << 280;
        QTest::newRow("long, top: 6 lines")
            << CenterNoticeAnchor::top << longMessage() << 800 << 6 << true << 320 << 320;
        // 220 less 24 on either side leaves 172, which replaces the 280 that the same text gets in
        // a window 800 wide.
        QTest::newRow("narrow window keeps 24 from the sides")
            << CenterNoticeAnchor::centre << longMessage() << 220 << 4 << true << 172 << 172;
        // The width of two short lines depends on the font, so only a range is given. The line
        // count is exact, since the text holds one break.
        QTest::newRow("line breaks kept")
            << CenterNoticeAnchor::centre << u"第一行\n第二行"_s << 800 << 2 << false << 132 << 280;
    }

    void sizesAndLines()
    {
        QFETCH(CenterNoticeAnchor, anchor);
        QFETCH(QString, message);
        QFETCH(int, windowWidth);
        QFETCH(int, lines);
        QFETCH(bool, elided);
        QFETCH(int, minimumBoxWidth);
        QFETCH(int, maximumBoxWidth);

        const auto window = openWindow({windowWidth, 600});
        CenterNotice *notice = showCenterNotice(window.get(), message, anchor);
        QCOMPARE(notice->anchor(), anchor);
        QCOMPARE(notice->text().lineCount(), lines);
        QCOMPARE(notice->text().isElided(), elided);
        if (elided)
            QVERIFY(notice->text().lines().last().endsWith(QChar(0x2026)));
        const QRect box = notice->boxGeometry();
        QVERIFY2(box.width() >= minimumBoxWidth && box.width() <= maximumBoxWidth,
                 qPrintable(QString::number(box.width())));
        // In the 220 wide row the left edge is (220 - 172) / 2 = 24, just at the limit. A box
        // already at its minimum width is exempt, as it may not shrink to keep the margin.
        QVERIFY(box.left() >= 24 || box.width() == CenterNotice::minimumWidth);
    }

    void placedByAnchorAndFollowsResize()
    {
        const auto window = openWindow({800, 600});
        CenterNotice *centred = showCenterNotice(window.get(), u"已保存"_s, CenterNoticeAnchor::centre);
        // One pixel of tolerance absorbs rounding: with an odd remainder such as 800 - 133 = 667,
        // the half may come out as 333 or 334.
        const auto centredIn = [](const QRect &box, QSize area) {
            return qAbs(box.left() - (area.width() - box.width()) / 2) <= 1 &&
                   qAbs(box.top() - (area.height() - box.height()) / 2) <= 1;
        };
        QVERIFY(centredIn(centred->boxGeometry(), {800, 600}));
        // No turn of the event loop separates the resize from the check, so boxGeometry() must be
        // right as soon as resize() returns.
        window->resize(500, 900);
        QVERIFY(centredIn(centred->boxGeometry(), {500, 900}));

        // This call deletes the centred notice, so the pointer to it must not be used below. The
        // window is now 500 wide, hence the 500 in the next sum.
        CenterNotice *top = showCenterNotice(window.get(), u"已保存"_s, CenterNoticeAnchor::top);
        QCOMPARE(top->boxGeometry().top(), CenterNotice::topMargin);
        QVERIFY(qAbs(top->boxGeometry().left() - (500 - top->boxGeometry().width()) / 2) <= 1);
        // Without an on-screen keyboard the automatic anchor is the centre.
        QCOMPARE(showCenterNotice(window.get(), u"已保存"_s)->anchor(), CenterNoticeAnchor::centre);
    }

    void staysAboveDialogsAndLaterWidgets()
    {
        const auto window = openWindow();
        CenterNotice *before = showCenterNotice(window.get(), u"已复制"_s);
        auto *dialog = new QWidget(window.get()); // a dialog overlay, or any widget added later
        dialog->setGeometry(window->rect());
        dialog->show();
        // Puts the dialog on top of the notice, which must then climb back above it; the event
        // turn that follows leaves time for a posted reaction.
        dialog->raise();
        QApplication::processEvents();
        // Qt keeps child widgets in stacking order with the topmost last, so a higher index means
        // nearer to the user.
        const QObjectList stack = window->children();
        QVERIFY(stack.indexOf(before) > stack.indexOf(dialog));

        CenterNotice *after = showCenterNotice(window.get(), u"已保存"_s);
        QApplication::processEvents();
        QCOMPARE(window->children().last(), after);
    }

    void leavesPointerAndFocusAlone()
    {
        const auto window = openWindow({400, 300});
        auto *button = new QPushButton(u"确定"_s, window.get());
        button->setGeometry(100, 100, 200, 100);
        button->show();
        auto *edit = new QLineEdit(window.get());
        edit->show();
        edit->setFocus();
        CenterNotice *notice = showCenterNotice(edit, u"已保存"_s);
        // (200, 150) is the middle of the window and also lies within the button, so notice and
        // button overlap there. childAt() must still answer with the button, as it passes over
        // widgets that are transparent for the mouse.
        QVERIFY(notice->boxGeometry().contains(QPoint(200, 150)));
        QCOMPARE(window->childAt(200, 150), button);
        QCOMPARE(QApplication::focusWidget(), edit);
    }

    void timing()
    {
        // Dropped before the new one is made: a plain assignment would construct the new override
        // first and destroy the old one after it, leaving the old one's clean-up as the last word.
        m_reduced.reset();
        m_reduced = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "0");
        const auto window = openWindow();
        QElapsedTimer clock;
        // Started before the notice is shown, so the measured time is never shorter than the
        // notice's own and the lower limits below hold on a slow machine too.
        clock.start();
        QPointer<CenterNotice> notice = showCenterNotice(window.get(), u"已保存"_s);
        QCOMPARE(notice->phase(), CenterNotice::Phase::fadingIn);
        QTest::qWait(120);
        // qWait() may overshoot on a busy machine, so the look into the fade is skipped once its
        // 260 ms are nearly over.
        if (clock.elapsed() < 240) {
            QVERIFY(notice->opacity() > 0 && notice->opacity() < 1);
            QVERIFY(notice->scale() >= CenterNotice::startScale && notice->scale() < 1);
        }
        QTest::qWait(500);
        // About 620 ms have passed by now, well inside the hold, which lasts from 260 to 260 +
        // 1250 = 1510 ms. A late wake-up skips these checks instead of failing them.
        if (clock.elapsed() < 260 + 1250) {
            QCOMPARE(notice->phase(), CenterNotice::Phase::holding);
            QCOMPARE(notice->opacity(), 1.0);
            QCOMPARE(notice->scale(), 1.0);
        }
        // Null is accepted, and tested first, because polling may miss the short fade and find the
        // notice already deleted.
        QTRY_VERIFY_WITH_TIMEOUT(notice.isNull() || notice->phase() == CenterNotice::Phase::fadingOut, 3000);
        QVERIFY(clock.elapsed() >= 260 + 1250);
        QTRY_VERIFY_WITH_TIMEOUT(notice.isNull(), 3000);
        QVERIFY(clock.elapsed() >= 260 + 1250 + 360);
    }

    void reducedMotionStandsStillAsLong()
    {
        const auto window = openWindow();
        QElapsedTimer clock;
        clock.start();
        QPointer<CenterNotice> notice = showCenterNotice(window.get(), u"已保存"_s);
        // Full opacity and scale are there at once, without a fade. The notice still has to stay
        // for the same 260 + 1250 + 360 = 1870 ms as the animated one.
        QCOMPARE(notice->opacity(), 1.0);
        QCOMPARE(notice->scale(), 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(notice.isNull(), 5000);
        QVERIFY(clock.elapsed() >= 260 + 1250 + 360);
    }

    void bottomNoticeOneAtATime()
    {
        const auto window = openWindow({600, 400});
        QPointer<BottomNotice> first = showBottomNotice(window.get(), u"加载失败"_s);
        BottomNotice *second = showBottomNotice(window.get(), longMessage());
        QVERIFY(first.isNull());
        QCOMPARE(window->findChildren<BottomNotice *>().size(), 1);
        QCOMPARE(second->text().lineCount(), BottomNotice::maximumLines);
        QVERIFY(second->text().isElided());
        const QRect bar = second->barGeometry();
        // QRect::bottom() is the last row inside the rectangle, so the edge of the bar lies one
        // further down. right() counts likewise, which is why the next check uses a strict
        // comparison.
        QCOMPARE(bar.bottom() + 1, 400 - BottomNotice::bottomMargin);
        QVERIFY(bar.left() >= BottomNotice::sideMargin && bar.right() < 600 - BottomNotice::sideMargin);
        QVERIFY(second->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The centred notice and the bar are independent of each other.
        showCenterNotice(window.get(), u"已保存"_s);
        QCOMPARE(window->findChildren<BottomNotice *>().size(), 1);
    }

private:
    std::unique_ptr<ThemedApp> m_app;
    std::unique_ptr<ScopedEnv> m_reduced;
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included after
// it.
QTEST_MAIN(CenterNoticeTest)
#include "tst_center_notice.moc"
