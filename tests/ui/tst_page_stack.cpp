#include "app_motion.h"
#include "app_title_bar.h"
#include "frontend_dialog.h"
#include "page_stack.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace kavrel;
using namespace kavrel::test;

class PageStackTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Escape anywhere in a pushed screen goes back as its title bar's back button does, also when
    // the bar sits in a row of its own; the screen below is not asked, and gets the keyboard back
    // on the control that had it.
    void escapeGoesBackFromTheScreensTitleBar()
    {
        ScopedEnv reduced("KAVREL_REDUCED_MOTION", "1");
        TempPreferences prefs;
        AppMotion motion(*prefs.store);
        PageStack stack(motion);
        stack.resize(400, 300);
        stack.show();
        QApplication::setActiveWindow(&stack);

        const auto screen = [&stack](const QString &title, QPushButton *&button) {
            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            auto *row = new QWidget;
            auto *rowLayout = new QHBoxLayout(row);
            auto *bar = new AppTitleBar(title);
            rowLayout->addWidget(bar);
            column->addWidget(row);
            button = new QPushButton(title);
            column->addWidget(button);
            QObject::connect(bar, &AppTitleBar::backRequested, &stack, [&stack] { stack.pop(); });
            stack.push(page);
            return page;
        };
        QPushButton *firstButton = nullptr;
        QPushButton *secondButton = nullptr;
        QPointer<QWidget> first = screen(QStringLiteral("一"), firstButton);
        QApplication::processEvents();
        firstButton->setFocus();
        QPointer<QWidget> second = screen(QStringLiteral("二"), secondButton);
        QApplication::processEvents();
        secondButton->setFocus();
        QTest::keyClick(secondButton, Qt::Key_Escape);
        QTRY_VERIFY(second.isNull());
        QCOMPARE(stack.top(), first.data());
        QCOMPARE(QApplication::focusWidget(), firstButton);

        // A control that can no longer take the keyboard leaves it to the page.
        screen(QStringLiteral("三"), secondButton);
        firstButton->setEnabled(false);
        QVERIFY(stack.pop());
        QVERIFY(first->hasFocus());
    }

    // Pages below the top keep their state; pages that leave the stack are deleted.
    void navigation()
    {
        ScopedEnv reduced("KAVREL_REDUCED_MOTION", "1");
        TempPreferences prefs;
        AppMotion motion(*prefs.store);
        PageStack stack(motion);
        stack.resize(400, 300);
        stack.show();
        QSignalSpy topChanged(&stack, &PageStack::topChanged);

        QPointer<QWidget> login = new QWidget;
        stack.push(login);
        QPointer<QWidget> reset = new QWidget;
        stack.push(reset);
        QCOMPARE(stack.depth(), 2);
        QVERIFY(stack.isTop(reset));
        QVERIFY(!login->isVisible() && reset->isVisible());
        QCOMPARE(reset->geometry(), stack.rect());
        QCOMPARE(PageStack::of(reset), &stack);

        QVERIFY(stack.pop());
        QCOMPARE(stack.top(), login.data());
        QVERIFY(login->isVisible());
        QVERIFY(!stack.pop()); // the last page stays
        QTRY_VERIFY(reset.isNull());

        QPointer<QWidget> home = new QWidget;
        stack.replace(home); // sign-in: the login page goes
        QCOMPARE(stack.depth(), 1);
        QTRY_VERIFY(login.isNull());

        stack.push(new QWidget);
        stack.push(new QWidget);
        QPointer<QWidget> again = new QWidget;
        stack.replaceAll(again); // sign-out: everything goes
        QCOMPARE(stack.depth(), 1);
        QCOMPARE(stack.top(), again.data());
        QTRY_VERIFY(home.isNull());
        QCOMPARE(topChanged.size(), 7);
        QCOMPARE(topChanged.last().first().value<QWidget *>(), again.data());
    }

    // "Topmost" is judged by the stack page that holds a widget, however deep the widget sits (the
    // home shell inside the start-up gate), and no dialog may be open over the window.
    void topmostPageOfANestedWidget()
    {
        ScopedEnv reduced("KAVREL_REDUCED_MOTION", "1");
        TempPreferences prefs;
        AppMotion motion(*prefs.store);
        QWidget window;
        auto *stack = new PageStack(motion, &window);
        window.resize(400, 300);
        stack->resize(window.size());
        window.show();
        auto *gate = new QWidget;
        auto *shell = new QWidget(new QWidget(gate));
        stack->push(gate);
        QCOMPARE(PageStack::pageOf(shell), gate);
        QCOMPARE(PageStack::pageOf(gate), gate);
        QVERIFY(isOnTopmostPage(shell));

        stack->push(new QWidget);
        QVERIFY(!isOnTopmostPage(shell));
        QVERIFY(stack->pop());
        QVERIFY(isOnTopmostPage(shell));

        auto *route = new FrontendDialogRoute(&window, true);
        route->open(new QWidget);
        QVERIFY(!isOnTopmostPage(shell));
        route->done(FrontendDialogRoute::dismissed); // closing: the page has the keyboard again
        QVERIFY(isOnTopmostPage(shell));

        QWidget loose; // held by no stack
        QVERIFY(isOnTopmostPage(&loose));
        QCOMPARE(PageStack::pageOf(&loose), nullptr);
    }
};

QTEST_MAIN(PageStackTest)
#include "tst_page_stack.moc"
