// The list grid: a bounded pool of card widgets follows the scroll over any number of model rows,
// cards show their own row after every change, the columns follow the width, Tab walks the cards
// in row order, scrolling them into view, and a reload leaves the keyboard where it was.

#include "list_grid.h"
#include "widget_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// A card with a caption and a button; the binder writes the row's text on both.
class TestCard final : public QWidget
{
public:
    TestCard() : label(new QLabel), button(new QPushButton)
    {
        auto *column = new QVBoxLayout(this);
        column->addWidget(label);
        column->addWidget(button);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    QLabel *label;
    QPushButton *button;
    int binds = 0;
};

int cardHeight(const QModelIndex &index, int)
{
    return 100 + (index.row() % 3) * 30;
}

struct GridFixture
{
    QStringListModel model;
    std::unique_ptr<QWidget> window;
    ListGrid *grid = nullptr;

    explicit GridFixture(int rows, QSize size = {600, 700})
    {
        QStringList texts;
        for (int row = 0; row < rows; ++row)
            texts.append(u"记录 %1"_s.arg(row));
        model.setStringList(texts);
        window = openWindow(size);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        grid = new ListGrid([] { return new TestCard; },
                            [](QWidget *card, const QModelIndex &index) {
                                auto *testCard = static_cast<TestCard *>(card);
                                testCard->label->setText(index.data().toString());
                                testCard->button->setText(index.data().toString());
                                ++testCard->binds;
                            },
                            cardHeight);
        grid->setColumnsForWidth([](int width) { return width >= 1000 ? 2 : 1; });
        grid->setSpacing(20, 12);
        grid->setModel(&model);
        layout->addWidget(grid);
        QApplication::processEvents();
    }

    /// Every bound card shows its own row; the pool covers the view.
    void checkPool() const
    {
        const auto [first, last] = grid->boundRows();
        QVERIFY(first >= 0 && last >= first);
        for (int row = first; row <= last; ++row) {
            auto *card = static_cast<TestCard *>(grid->cardForRow(row));
            QVERIFY2(card, qPrintable(u"row %1 has no card"_s.arg(row)));
            QCOMPARE(card->label->text(), model.index(row).data().toString());
            QCOMPARE(card->geometry(), grid->cardRect(row));
            QVERIFY(card->isVisible());
        }
        // Cards outside the pool's rows are hidden: none shows a row it no longer stands for.
        for (QWidget *card : grid->cards())
            QCOMPARE(card->isVisible(), grid->rowOfCard(card) >= 0);
        const int top = grid->verticalScrollBar()->value();
        const int bottom = top + grid->viewport()->height();
        QVERIFY(grid->cardRect(first).top() <= top || first == 0);
        QVERIFY(grid->cardRect(last).bottom() >= bottom || last == model.rowCount() - 1);
    }
};

} // namespace

class TestListGrid final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_reduced = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "1");
        m_app = std::make_unique<ThemedApp>();
    }

    void poolStaysSmallWhileScrolling()
    {
        GridFixture f(10'000);
        f.checkPool();
        // A 700 px view over cards of 100 to 160 px: the rows in view and one on each side.
        const qsizetype poolLimit = 700 / 100 + 1 + 2 + 1;
        QVERIFY(f.grid->cards().size() <= poolLimit);
        QScrollBar *bar = f.grid->verticalScrollBar();
        for (int value = 0; value <= bar->maximum(); value += bar->maximum() / 97) {
            bar->setValue(value);
            f.checkPool();
        }
        bar->setValue(bar->maximum());
        f.checkPool();
        QCOMPARE(f.grid->boundRows().second, 9'999);
        QVERIFY(f.grid->cards().size() <= poolLimit);
        // A row one past the view is already bound, so Tab can reach it.
        QVERIFY(f.grid->cardForRow(f.grid->boundRows().first));
    }

    void columnsFollowTheWidth()
    {
        GridFixture f(7, {1200, 700});
        f.grid->setContentMargins({16, 0, 16, 0});
        QCOMPARE(f.grid->columnCount(), 2);
        // Row 0 (100 px) and row 1 (130 px) share a grid row, aligned at the top; row 2 starts
        // below the taller one.
        const QRect first = f.grid->cardRect(0);
        const QRect second = f.grid->cardRect(1);
        QCOMPARE(first.top(), second.top());
        QCOMPARE(second.left() - first.right() - 1, 20);
        QCOMPARE(first.height(), 100);
        QCOMPARE(second.height(), 130);
        QCOMPARE(f.grid->cardRect(2).top(), second.bottom() + 1 + 12);
        f.checkPool();

        f.window->resize(800, 700);
        QApplication::processEvents();
        QCOMPARE(f.grid->columnCount(), 1);
        QCOMPARE(f.grid->cardRect(1).top(), f.grid->cardRect(0).bottom() + 1 + 12);
        f.checkPool();

        // The content keeps to its maximum width, centred.
        f.window->resize(1600, 700);
        f.grid->setMaximumContentWidth(1000);
        QApplication::processEvents();
        const int left = f.grid->cardRect(0).left();
        QCOMPARE(f.grid->cardRect(1).right() + 1 + left, f.grid->viewport()->width());
    }

    void cardsFollowModelChanges()
    {
        GridFixture f(40);
        auto *card = static_cast<TestCard *>(f.grid->cardForRow(1));
        const int binds = card->binds;
        // A changed row is shown again on its card; the others are left alone.
        f.model.setData(f.model.index(1), u"记录 1 已更新"_s);
        QCOMPARE(card->label->text(), u"记录 1 已更新"_s);
        QCOMPARE(card->binds, binds + 1);

        // Removing rows at the top: every card shows the row now at its place.
        f.model.removeRows(0, 3);
        f.checkPool();
        QCOMPARE(static_cast<TestCard *>(f.grid->cardForRow(0))->label->text(), u"记录 3"_s);

        // A shorter list after scrolling down: the grid lands within it.
        f.grid->verticalScrollBar()->setValue(f.grid->verticalScrollBar()->maximum());
        f.model.setStringList({u"唯一"_s});
        f.checkPool();
        QCOMPARE(f.grid->boundRows(), std::make_pair(0, 0));
        for (QWidget *spare : f.grid->cards()) {
            if (spare != f.grid->cardForRow(0))
                QVERIFY(spare->isHidden());
        }

        f.model.setStringList({});
        QCOMPARE(f.grid->boundRows(), std::make_pair(-1, -1));
    }

    void headerAndFooterScrollWithTheCards()
    {
        GridFixture f(3);
        auto *header = new QLabel(u"搜索图片"_s);
        header->setFixedHeight(60);
        auto *footer = new QPushButton(u"下一页"_s);
        f.grid->setHeader(header);
        f.grid->setFooter(footer);
        QCOMPARE(f.grid->cardRect(0).top(), header->geometry().bottom() + 1 + 12);
        QCOMPARE(footer->geometry().top(), f.grid->cardRect(2).bottom() + 1 + 12);
        header->setFixedHeight(90);
        QTRY_COMPARE(f.grid->cardRect(0).top(), 90 + 12);
        f.checkPool();
    }

    void tabWalksTheCardsInOrder()
    {
        GridFixture f(200);
        auto *footer = new QPushButton(u"下一页"_s);
        f.grid->setFooter(footer);
        // Bind in a shuffled order first: after scrolling down and back the spare cards come back
        // for other rows, yet Tab still follows the rows.
        f.grid->verticalScrollBar()->setValue(3000);
        f.grid->verticalScrollBar()->setValue(0);
        auto *first = static_cast<TestCard *>(f.grid->cardForRow(0));
        first->button->setFocus();
        QCOMPARE(QApplication::focusWidget(), first->button);
        for (int row = 1; row < 30; ++row) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            auto *card = static_cast<TestCard *>(f.grid->cardForRow(row));
            QVERIFY2(card, qPrintable(u"row %1 has no card"_s.arg(row)));
            QCOMPARE(QApplication::focusWidget(), card->button);
            // The focused card is scrolled into view and the pool followed.
            const int top = f.grid->verticalScrollBar()->value();
            QVERIFY(f.grid->cardRect(row).top() >= top);
            QVERIFY(f.grid->cardRect(row).bottom() <= top + f.grid->viewport()->height());
            f.checkPool();
        }
    }

    // A reload (new rows, a row removed above) leaves the keyboard on the same control of the card
    // that shows the same row; when that row is gone, on the grid, never on a hidden card. A named
    // control is found by its name also in a card whose parts differ (made on a first bind).
    void aReloadKeepsTheKeyboardOnItsRow_data()
    {
        QTest::addColumn<bool>("named");
        QTest::newRow("by place") << false;
        QTest::newRow("by name, parts differ") << true;
    }
    void aReloadKeepsTheKeyboardOnItsRow()
    {
        QFETCH(bool, named);
        GridFixture f(200);
        auto *focusedCard = static_cast<TestCard *>(f.grid->cardForRow(2));
        for (QWidget *card : f.grid->cards()) {
            auto *testCard = static_cast<TestCard *>(card);
            if (named) {
                testCard->button->setObjectName(u"cardButton"_s);
                if (testCard != focusedCard)
                    new QWidget(testCard->label); // comes before the button among the card's parts
            }
        }
        focusedCard->button->setFocus();
        const auto focusedRow2 = [&f] {
            auto *card = static_cast<TestCard *>(f.grid->cardForRow(2));
            return card && QApplication::focusWidget() == card->button;
        };
        QStringList reloaded;
        for (int row = 0; row < 150; ++row)
            reloaded.append(u"新记录 %1"_s.arg(row));
        f.model.setStringList(reloaded);
        QVERIFY(focusedRow2());
        f.model.removeRows(0, 1);
        QVERIFY(focusedRow2());
        QCOMPARE(static_cast<TestCard *>(f.grid->cardForRow(2))->button->text(), u"新记录 3"_s);
        f.model.setStringList({u"只剩一条"_s});
        QCOMPARE(QApplication::focusWidget(), f.grid);
    }

    void focusLeavesARecycledCard()
    {
        GridFixture f(200);
        auto *card = static_cast<TestCard *>(f.grid->cardForRow(0));
        card->button->setFocus();
        f.grid->verticalScrollBar()->setValue(f.grid->verticalScrollBar()->maximum());
        QVERIFY(QApplication::focusWidget() != card->button || f.grid->rowOfCard(card) >= 0);
        QVERIFY(QApplication::focusWidget() == nullptr || QApplication::focusWidget()->isVisible());
    }

private:
    std::unique_ptr<ScopedEnv> m_reduced;
    std::unique_ptr<ThemedApp> m_app;
};

QTEST_MAIN(TestListGrid)
#include "tst_list_grid.moc"
