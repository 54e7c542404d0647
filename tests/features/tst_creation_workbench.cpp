/*
 * Checks how a two-column workbench behaves inside a page stack: when it folds into one column,
 * where its content sits, what survives the fold and which key presses submit. Each case builds
 * its own Bench, a window with a live stack and workbench, changes its size, font, focus or
 * covering page, and reads the outcome through the workbench's accessors. The cases share one
 * ThemedApp, created before the first of them, which supplies motion and theme. Resizes and font
 * changes are followed by a round of event processing before geometry is read, because layouts
 * settle through the event loop.
 */
#include "app_theme.h"
#include "creation_workbench.h"
#include "frontend_dialog.h"
#include "frontend_multi_line_edit.h"
#include "page_stack.h"
#include "widget_environment.h"
#include "widget_fixture.h"

#include <QDir>
#include <QInputMethodEvent>
#include <QStyle>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// A window whose page stack holds one workbench: a prompt field in the controls, a line edit in
// the results.
struct Bench
{
    // Owns the window and, through Qt's parent link, the stack, so the stack pointer is valid only
    // while this one holds the window.
    std::unique_ptr<QWidget> window;
    PageStack *stack;
    CreationWorkbench *workbench;
    FrontendMultiLineEdit *prompt;
    QLineEdit *note;
    // Raised by the workbench's submit callback, which captures this Bench's address; a Bench must
    // therefore stay where it was built.
    int submits = 0;

    // Members are initialised in declaration order, so the window exists before the stack takes it
    // as parent. The workbench is made in the body because it needs the finished prompt and note.
    Bench(const AppMotion &motion, QSize size)
        : window(openWindow(size)), stack(new PageStack(motion, window.get())),
          prompt(new FrontendMultiLineEdit(4, 8)), note(new QLineEdit)
    {
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        note->setObjectName(u"note"_s);
        workbench = new CreationWorkbench({prompt}, {note});
        workbench->setOnSubmit([this] { ++submits; });
        stack->push(workbench);
        // Lets the layout give the workbench its real size, so a test can read geometry straight
        // after construction.
        QApplication::processEvents();
    }

    // Changes the width alone and returns once the pending layout events have run, so isWide() can
    // be read on the next line.
    void setWidth(int width)
    {
        window->resize(width, window->height());
        QApplication::processEvents();
    }
};

// Counts the moves of a widget from one parent to another.
class ParentCounter final : public QObject
{
public:
    int count = 0;

protected:
    // Qt sends ParentChange to the widget that was moved, so the filter has to sit on that widget
    // and not on its old or new parent. Returning false lets the event go on to it.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ParentChange)
            ++count;
        return false;
    }
};

} // namespace

class CreationWorkbenchTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the ThemedApp is built, so the variable is already in place while the app's
        // motion is constructed.
        m_reduced = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "1");
        m_app = std::make_unique<ThemedApp>();
    }

    // At normal text the edge lies between 999 and 1000. Text size is a second condition: 1.5 is
    // still wide, while 1.6 is narrow even at 2400, so more width does not win the second column
    // back.
    void twoColumnsFromTheBreakpoint_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<bool>("wide");
        QTest::newRow("1000 normal text") << 1000 << 1.0 << true;
        QTest::newRow("999 normal text") << 999 << 1.0 << false;
        QTest::newRow("1000 text 1.5") << 1000 << 1.5 << true;
        QTest::newRow("1000 text 1.6") << 1000 << 1.6 << false;
        QTest::newRow("2400 text 1.6") << 2400 << 1.6 << false;
    }

    void twoColumnsFromTheBreakpoint()
    {
        QFETCH(int, width);
        QFETCH(qreal, scale);
        QFETCH(bool, wide);
        Bench bench(m_app->motion, {width, 700});
        QFont font = bench.workbench->font();
        // setPixelSize takes whole pixels, hence the rounding: a base of 14, for instance, gives
        // 21 at 1.5 and 22 (from 22.4) at 1.6.
        font.setPixelSize(qRound(activeTheme().font().pixelSize() * scale));
        bench.workbench->setFont(font);
        QApplication::processEvents();
        // Makes sure the workbench really got the width under test; a minimum size that widened it
        // would otherwise move the case to the wrong side of the breakpoint.
        QCOMPARE(bench.workbench->width(), width);
        QCOMPARE(bench.workbench->isWide(), wide);
        QCOMPARE(bench.workbench->resultsScrollArea()->isVisible(), wide);
        // Narrow, the results follow the controls in the one scroll area.
        QCOMPARE(bench.workbench->controlsScrollArea()->isAncestorOf(bench.note), !wide);
    }

    void contentCentredUpToItsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("content");
        QTest::newRow("narrow") << 900 << CreationWorkbench::narrowMaximumWidth;
        QTest::newRow("wide") << 2000 << CreationWorkbench::maximumContentWidth;
    }

    void contentCentredUpToItsWidth()
    {
        QFETCH(int, width);
        QFETCH(int, content);
        Bench bench(m_app->motion, {width, 700});
        // The prompt spans its column: its left edge and width show the column's place.
        const QRect column = bench.workbench->isWide()
                                 ? QRect(bench.workbench->controlsScrollArea()->mapTo(bench.workbench, QPoint()),
                                         QSize())
                                 : QRect(bench.prompt->mapTo(bench.workbench, QPoint()), bench.prompt->size());
        // Each column keeps its side margins: nothing sits against the divider or the edge.
        const int side = CreationWorkbench::sideMargin;
        // Narrow, the prompt itself is measured, so both side margins come off the content width.
        // For instance, 600 of content in 900 with margins of 20 puts the prompt at 150 + 20 =
        // 170, 560 wide.
        if (!bench.workbench->isWide()) {
            QCOMPARE(column.width(), content - 2 * side);
            QCOMPARE(column.left(), (width - content) / 2 + side);
        } else {
            // Wide, the margins are measured inside each scroll area, and the scroll areas
            // themselves mark the outer edges of the centred content.
            QCOMPARE(bench.prompt->mapTo(bench.workbench->controlsScrollArea(), QPoint()).x(), side);
            QCOMPARE(bench.note->mapTo(bench.workbench->resultsScrollArea(), QPoint()).x(), side);
            QCOMPARE(column.left(), (width - content) / 2);
            const QWidget *results = bench.workbench->resultsScrollArea();
            // The mapped point lies one past the last pixel of the results, so it equals the right
            // edge exactly: content of 1400 in 2000, for instance, runs from 300 to 1700.
            QCOMPARE(results->mapTo(bench.workbench, QPoint(results->width(), 0)).x(), (width + content) / 2);
        }
    }

    void switchingKeepsWidgetsStateAndFocus()
    {
        Bench bench(m_app->motion, {1200, 700});
        QVERIFY(bench.workbench->isWide());
        bench.note->setText(u"保留"_s);
        bench.note->setFocus();
        QApplication::processEvents();
        // Declared after the bench, so it is destroyed first; Qt then drops it from the objects it
        // was watching.
        ParentCounter moves;
        bench.note->parentWidget()->installEventFilter(&moves);
        // The results column moves as a whole, so the parent of the note is watched. The note
        // itself sees no parent change when its column is moved.
        QWidget *results = bench.note->parentWidget();
        results->installEventFilter(&moves);

        bench.setWidth(1100); // still wide: nothing moves
        QCOMPARE(moves.count, 0);
        // Crossing the breakpoint moves the column once; the further step to 700 stays on the
        // narrow side and must not move it again.
        bench.setWidth(800);
        QVERIFY(!bench.workbench->isWide());
        QCOMPARE(moves.count, 1);
        bench.setWidth(700);
        QCOMPARE(moves.count, 1);
        QCOMPARE(bench.note->text(), u"保留"_s);
        // Qt hides a widget while it changes parent, and a hidden widget loses the focus, so this
        // holds only if the workbench keeps or restores it.
        QCOMPARE(QApplication::focusWidget(), bench.note);
        bench.setWidth(1000);
        QVERIFY(bench.workbench->isWide());
        QCOMPARE(moves.count, 2);
        QCOMPARE(bench.note->parentWidget(), results);
        QCOMPARE(QApplication::focusWidget(), bench.note);
    }

    void pictures()
    {
        // For people to look at: the two layouts with a filled prompt field.
        Bench bench(m_app->motion, {1200, 520});
        bench.prompt->setPlainText(u"一只橘猫坐在窗台上，午后阳光，胶片质感\n第二行\n第三行\n第四行\n第五行"_s);
        bench.prompt->setTrailingIcon(bench.window->style()->standardIcon(QStyle::SP_FileIcon));
        bench.note->setText(u"结果列"_s);
        QTest::qWait(50);
        // visibleRegion() leaves out what a parent clips, so this fails if the scroll area cuts
        // off part of the filled field.
        QVERIFY(bench.prompt->visibleRegion().boundingRect().height() >= bench.prompt->height());
        // Saving a pixmap does not create folders and would just return false.
        QDir().mkpath(widgetPicturesFolder());
        QVERIFY(bench.window->grab().save(QDir(widgetPicturesFolder()).absoluteFilePath(u"creation_workbench_wide.png"_s)));
        bench.setWidth(800);
        QVERIFY(bench.window->grab().save(QDir(widgetPicturesFolder()).absoluteFilePath(u"creation_workbench_narrow.png"_s)));
    }

    void submitShortcut_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("submits");
        const int ctrl = Qt::ControlModifier;
        const int keypad = Qt::ControlModifier | Qt::KeypadModifier;
        QTest::newRow("ctrl enter") << u"plain"_s << int(Qt::Key_Return) << ctrl << 1;
        QTest::newRow("meta enter") << u"plain"_s << int(Qt::Key_Return) << int(Qt::MetaModifier) << 1;
        // Key_Enter is the keypad's key and arrives with KeypadModifier set, so comparing the
        // modifiers with Ctrl alone would miss it.
        QTest::newRow("keypad enter") << u"plain"_s << int(Qt::Key_Enter) << keypad << 1;
        QTest::newRow("meta keypad enter") << u"plain"_s << int(Qt::Key_Enter)
                                           << int(Qt::MetaModifier | Qt::KeypadModifier) << 1;
        QTest::newRow("enter alone") << u"plain"_s << int(Qt::Key_Return) << 0 << 0;
        // The last four rows press the same keys as the first one, so only the situation can
        // account for their zero.
        QTest::newRow("composing") << u"composing"_s << int(Qt::Key_Return) << ctrl << 0;
        QTest::newRow("under a dialog") << u"dialog"_s << int(Qt::Key_Return) << ctrl << 0;
        QTest::newRow("under a pushed page") << u"pushed"_s << int(Qt::Key_Return) << ctrl << 0;
        QTest::newRow("without onSubmit") << u"no action"_s << int(Qt::Key_Return) << ctrl << 0;
    }

    void submitShortcut()
    {
        QFETCH(QString, situation);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, submits);
        Bench bench(m_app->motion, {1200, 700});
        bench.prompt->setFocus();
        QApplication::processEvents();
        QVERIFY(bench.prompt->hasFocus());
        // Declared after the bench, so the dialog route is destroyed before the window it was
        // opened on.
        std::unique_ptr<FrontendDialogRoute> route;
        if (situation == u"composing") {
            // A preedit text without a commit leaves the field in the middle of a composition,
            // where Enter belongs to the input method.
            QInputMethodEvent composing(u"hong"_s, {});
            QApplication::sendEvent(bench.prompt, &composing);
        } else if (situation == u"dialog") {
            route = std::make_unique<FrontendDialogRoute>(bench.window.get(), true);
            route->open(new QLineEdit);
            QApplication::processEvents();
        } else if (situation == u"pushed") {
            bench.stack->push(new QLineEdit);
            QApplication::processEvents();
        } else if (situation == u"no action") {
            // Clears the callback that Bench installed; the press must then cope with having
            // nothing to call.
            bench.workbench->setOnSubmit({});
        }
        // The press goes where a real one would, to the widget with the focus. Sending it to the
        // prompt would bypass the dialog or page that now covers it.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : bench.window.get();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(bench.submits, submits);
        if (situation == u"plain" && modifiers)
            QVERIFY(!bench.prompt->toPlainText().contains(u'\n')); // the keys submit, they add no line
    }

private:
    // Declared before the app, so the variable is restored only after the app is gone.
    std::unique_ptr<ScopedEnv> m_reduced;
    std::unique_ptr<ThemedApp> m_app;
};

QTEST_MAIN(CreationWorkbenchTest)
#include "tst_creation_workbench.moc"
