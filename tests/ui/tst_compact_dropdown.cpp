/*
 * Checks a drop-down field and its menu: which text and index a value yields, how keys and clicks
 * open the menu and choose, and where the panel goes and how large it gets. The interactive tests
 * build a FieldWindow, open the menu, and then reach its items, panel and scroll area through
 * field->menu(), which has to be asked again after the menu closes. Height and the flip to above
 * the field are tested on menuGeometry() alone, without a window. Reduced motion holds for the
 * whole run, and state is read directly after a key or click.
 */
#include "compact_dropdown_field.h"
#include "compact_dropdown_menu.h"
#include "widget_fixture.h"

#include <QAccessible>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QVariantList kSizes{u"1024x1024"_s, u"1536x1024"_s, u"1024x1536"_s};
// Paired with kSizes by index: the label at position 1 names the item at position 1.
const QStringList kSizeLabels{u"方形"_s, u"横向"_s, u"纵向"_s};

// A window with a line edit above the field, so that focus has somewhere else to be.
struct FieldWindow
{
    // Owns the two widgets below through Qt's parent relation, so their raw pointers are valid
    // just as long as this window.
    std::unique_ptr<QWidget> window;
    QLineEdit *other;
    CompactDropdownField *field;

    explicit FieldWindow(const QVariant &value, QSize size = {800, 600}, QVariantList items = kSizes,
                         QStringList labels = kSizeLabels)
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto *layout = new QVBoxLayout(window.get());
        other = new QLineEdit;
        layout->addWidget(other);
        // Created without a parent; addWidget() hands it to the window, which deletes it later.
        field = new CompactDropdownField(u"尺寸"_s, items, value);
        field->setItemLabels(labels);
        layout->addWidget(field);
        // Takes up the spare height, so the field stays at the top with room for a menu beneath
        // it.
        layout->addStretch();
        window->show();
        // focusWidget() reports a widget of the active window, so the focus checks need this one
        // active without waiting for the window system.
        QApplication::setActiveWindow(window.get());
    }
};

} // namespace

// Each test and data row builds its own field, so the tests share nothing but the override and the
// ThemedApp made at the start.
class CompactDropdownTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_reduced = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "1");
        m_app = std::make_unique<ThemedApp>();
    }

    void shownText_data()
    {
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        // Index of the item matching the value, or -1 when none does. It doesn't depend on the
        // labels: a match without a label still has its index.
        QTest::addColumn<int>("selected");

        QTest::newRow("label of the matching item")
            << kSizes << kSizeLabels << QVariant(u"1536x1024"_s) << u"横向"_s << 1;
        QTest::newRow("labels too short: the value's text")
            << kSizes << QStringList{u"方形"_s} << QVariant(u"1024x1536"_s) << u"1024x1536"_s << 2;
        QTest::newRow("unknown value: its own text")
            << kSizes << kSizeLabels << QVariant(u"2048x2048"_s) << u"2048x2048"_s << -1;
        QTest::newRow("no value: empty") << kSizes << kSizeLabels << QVariant() << QString() << -1;
        QTest::newRow("numbers") << QVariantList{1, 2, 4} << QStringList() << QVariant(4) << u"4"_s << 2;
        // 2.0 matches the integer 2 at index 1, and with no labels given it is shown as 2, without
        // a decimal part.
        QTest::newRow("a whole number equals its real")
            << QVariantList{1, 2, 4} << QStringList() << QVariant(2.0) << u"2"_s << 1;
        // The text "2" must not match the number 2, although a QVariant converts between them
        // readily. The labels expose a wrong match, which would show 二 and index 1.
        QTest::newRow("a number is not its text")
            << QVariantList{1, 2, 4} << QStringList{u"一"_s, u"二"_s, u"四"_s} << QVariant(u"2"_s) << u"2"_s
            << -1;
        // With equal items the lowest index wins, and its label with it, so the second label can't
        // be reached by value.
        QTest::newRow("first of equal items") << QVariantList{u"a"_s, u"a"_s} << QStringList{u"甲"_s, u"乙"_s}
                                              << QVariant(u"a"_s) << u"甲"_s << 0;
    }

    void shownText()
    {
        QFETCH(QVariantList, items);
        QFETCH(QStringList, labels);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        QFETCH(int, selected);
        CompactDropdownField field(u"尺寸"_s, items, value);
        field.setItemLabels(labels);
        QCOMPARE(field.shownText(), shown);
        QCOMPARE(field.selectedIndex(), selected);
    }

    void keyboardOpensOnTheSelectedItem_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("focused");

        QTest::newRow("down, value selected") << QVariant(u"1024x1536"_s) << int(Qt::Key_Down) << 2;
        QTest::newRow("up, value selected") << QVariant(u"1536x1024"_s) << int(Qt::Key_Up) << 1;
        // Without a match the first item gets the focus, whichever arrow opened the menu; Up
        // doesn't start from the end.
        QTest::newRow("down, value not among the items") << QVariant(u"999x999"_s) << int(Qt::Key_Down) << 0;
        QTest::newRow("up, no value") << QVariant() << int(Qt::Key_Up) << 0;
    }

    void keyboardOpensOnTheSelectedItem()
    {
        QFETCH(QVariant, value);
        QFETCH(int, key);
        QFETCH(int, focused);
        FieldWindow w(value);
        w.field->setFocus();
        QTest::keyClick(w.field, Qt::Key(key));
        QVERIFY(w.field->isMenuOpen());
        CompactDropdownMenu *menu = w.field->menu();
        QCOMPARE(menu->items().size(), 3);
        // The focus sits on the item widget itself, not on the menu, which is why later tests send
        // their keys to focusWidget().
        QCOMPARE(QApplication::focusWidget(), menu->items()[focused]);
    }

    void escapeClosesAndFocusReturns()
    {
        // The value matches no item, so the menu opens with the first one focused. If closing took
        // the focused item as a choice, the last check would see the value change.
        FieldWindow w(u"999x999"_s);
        w.field->setFocus();
        QTest::keyClick(w.field, Qt::Key_Down);
        QVERIFY(w.field->isMenuOpen());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!w.field->isMenuOpen());
        QCOMPARE(QApplication::focusWidget(), w.field);
        QCOMPARE(w.field->value(), QVariant(u"999x999"_s)); // nothing chosen
    }

    void arrowsMoveAndEnterOrSpaceChooses_data()
    {
        QTest::addColumn<int>("confirm");
        QTest::newRow("enter") << int(Qt::Key_Return);
        QTest::newRow("space") << int(Qt::Key_Space);
    }

    void arrowsMoveAndEnterOrSpaceChooses()
    {
        QFETCH(int, confirm);
        FieldWindow w(u"1024x1024"_s);
        QVariantList called;
        w.field->setOnChanged([&called](const QVariant &value) { called.append(value); });
        QSignalSpy changed(w.field, &CompactDropdownField::valueChanged);
        w.field->setFocus();
        // Opens the menu on item 0, the current value. Two more presses reach items 1 and 2, a
        // third stays at 2, and Up goes back to 1, which the confirming key then chooses.
        QTest::keyClick(w.field, Qt::Key_Down);
        // Each key goes to whichever item has the focus at that moment, so the widget must be
        // looked up anew for every press.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // stays on the last item
        QCOMPARE(QApplication::focusWidget(), w.field->menu()->items()[2]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(confirm));
        QVERIFY(!w.field->isMenuOpen());
        QCOMPARE(w.field->value(), kSizes[1]);
        QCOMPARE(w.field->shownText(), u"横向"_s);
        // Moving through the items reports nothing. The callback and the signal each fire once,
        // for the confirmed item.
        QCOMPARE(called, QVariantList{kSizes[1]});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first(), kSizes[1]);
        QCOMPARE(QApplication::focusWidget(), w.field);
    }

    void clickTogglesAndChooses()
    {
        FieldWindow w(u"1024x1024"_s);
        QTest::mouseClick(w.field, Qt::LeftButton);
        QVERIFY(w.field->isMenuOpen());
        CompactDropdownMenu *menu = w.field->menu();
        QTest::mouseClick(menu->items()[2], Qt::LeftButton);
        QVERIFY(!w.field->isMenuOpen());
        QCOMPARE(w.field->value(), kSizes[2]);

        // A press outside the menu closes it without a choice.
        QTest::mouseClick(w.field, Qt::LeftButton);
        // Fetched again because the choice above closed the menu that the old pointer came from.
        menu = w.field->menu();
        QVERIFY(menu);
        // The press is sent to the menu widget but lands near the bottom right corner of the 800
        // by 600 window, far from the panel below the field.
        QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(790, 590));
        QVERIFY(!w.field->isMenuOpen());
        QCOMPARE(w.field->value(), kSizes[2]);
    }

    void menuPlacedBelowAtTheStart()
    {
        FieldWindow w(u"1024x1024"_s);
        w.field->setFieldWidth(300);
        // Lets the layout apply the new width before openMenu() derives the panel from the field's
        // place and size.
        QApplication::processEvents();
        w.field->openMenu();
        // Converted to window coordinates, in which panelGeometry() is compared with it.
        const QRect field(w.field->mapTo(w.window.get(), QPoint(0, 0)), w.field->size());
        const QRect panel = w.field->menu()->panelGeometry();
        // bottom() is the field's last row, so the gap is counted from the row after it.
        QCOMPARE(panel.top(), field.bottom() + 1 + CompactDropdownField::menuGap);
        QCOMPARE(panel.left(), field.left());
        QCOMPARE(panel.width(), 300);
        QVERIFY(w.field->menu()->items().first()->height() >= CompactDropdownMenu::itemMinimumHeight);
    }

    void menuWidth_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("fieldWidth");
        QTest::addColumn<int>("menuWidth"); // 0: none given
        QTest::addColumn<int>("expected");

        QTest::newRow("narrow field: at least 224") << 800 << 150 << 0 << 224;
        QTest::newRow("the field's width") << 800 << 300 << 0 << 300;
        QTest::newRow("a given menu width") << 800 << 150 << 260 << 260;
        QTest::newRow("at most 440") << 800 << 300 << 600 << 440;
        // The wish for 600 is cut to the smaller of 440 and 400 - 24 = 376.
        QTest::newRow("window minus 24 below 440") << 400 << 300 << 600 << 376;
        // 200 - 24 leaves 176. The limit set by the window comes last and wins over the minimum of
        // 224, so the panel can't stick out.
        QTest::newRow("narrow window beats the minimum") << 200 << 150 << 0 << 176;
    }

    void menuWidth()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, fieldWidth);
        QFETCH(int, menuWidth);
        QFETCH(int, expected);
        FieldWindow w(u"1024x1024"_s, {windowWidth, 600});
        // Guards the sums of the table: if the layout or the platform forced another width, the
        // expected values would be meaningless.
        QCOMPARE(w.window->width(), windowWidth);
        w.field->setFieldWidth(fieldWidth);
        // Zero means that setMenuWidth() isn't called at all, so the panel takes its width from
        // the field.
        if (menuWidth > 0)
            w.field->setMenuWidth(menuWidth);
        QApplication::processEvents();
        w.field->openMenu();
        const QRect panel = w.field->menu()->panelGeometry();
        QCOMPARE(panel.width(), expected);
        QVERIFY(panel.width() <= windowWidth - 24);
        QVERIFY(panel.left() >= 0 && panel.right() < windowWidth);
    }

    void menuHeight_data()
    {
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<int>("contentHeight");
        QTest::addColumn<int>("expected");

        QTest::newRow("short list: its own height") << 800 << 150 << 150;
        QTest::newRow("long list: at most 360") << 800 << 2000 << 360;
        // 300 - 32 = 268 is below the cap of 360 and therefore decides.
        QTest::newRow("low window: window minus 32") << 300 << 2000 << 268;
        // 100 - 32 would leave 68, so the lower limit of 96 takes over. Unlike the width, the
        // height keeps its minimum even against the window.
        QTest::newRow("very low window: at least 96") << 100 << 2000 << 96;
    }

    void menuHeight()
    {
        QFETCH(int, windowHeight);
        QFETCH(int, contentHeight);
        QFETCH(int, expected);
        // A field at the top of the window, so that the room below is not what limits the menu.
        const QRect field(12, 0, 200, 0);
        // Works on plain numbers: the window size, the field's rectangle, a menu width of 200 and
        // the height the content would like.
        const QRect panel =
            CompactDropdownField::menuGeometry({800, windowHeight}, field, 200, contentHeight, false);
        QCOMPARE(panel.height(), expected);
    }

    void menuOpensAboveWhenOnlyThereItFits()
    {
        // The field ends at 560 in a window 600 high. The 40 left below can't hold a panel of 200,
        // while the 500 above can.
        const QRect field(12, 500, 200, 60);
        const QRect panel = CompactDropdownField::menuGeometry({800, 600}, field, 200, 200, false);
        // The panel's lower edge keeps the same gap to the field as a menu opening downwards, and
        // the height isn't cut.
        QCOMPARE(panel.bottom() + 1, field.top() - CompactDropdownField::menuGap);
        QCOMPARE(panel.height(), 200);
    }

    void selectedItemScrolledIntoView()
    {
        QVariantList items;
        for (int i = 0; i < 40; ++i)
            items.append(i);
        // The items are the numbers 0 to 39, so the value 33 is also the index of its item.
        FieldWindow w(33, {800, 600}, items, {});
        w.field->openMenu();
        QScrollArea *scroll = w.field->menu()->scrollArea();
        // Read with no event turn after openMenu(), so the scrolling must be finished when that
        // call returns.
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
        QWidget *selected = w.field->menu()->items()[33];
        // Mapped into the viewport, where containment proves that the whole item is visible and
        // not just its upper edge.
        const QRect inViewport(selected->mapTo(scroll->viewport(), QPoint(0, 0)), selected->size());
        QVERIFY(scroll->viewport()->rect().contains(inViewport));
        QCOMPARE(w.field->menu()->panelGeometry().height(), CompactDropdownField::maximumMenuHeight);
    }

    void shortListShowsWhole()
    {
        // Item labels that wrap when the field is narrow must not make the list taller than its items.
        FieldWindow w(u"auto"_s, {800, 600}, {u"square"_s, u"auto"_s},
                      {u"方形"_s, u"自动（由模型根据提示词选择最合适的画幅，生成时间可能更长）"_s});
        w.field->openMenu();
        CompactDropdownMenu *menu = w.field->menu();
        QApplication::processEvents();
        // A maximum of 0 means there is nothing to scroll: the panel's height was worked out with
        // the labels wrapped at the panel's width, not at the field's.
        QCOMPARE(menu->scrollArea()->verticalScrollBar()->maximum(), 0);
        const int itemsHeight = menu->items()[0]->height() + menu->items()[1]->height();
        // Nothing but the margin above and below may be added to the items, so the panel leaves no
        // empty strip.
        QCOMPARE(menu->panelGeometry().height(), itemsHeight + 2 * CompactDropdownMenu::innerMargin);
    }

    void itemCountChangeClosesTheMenu()
    {
        FieldWindow w(u"1024x1024"_s);
        w.field->openMenu();
        w.field->setItemLabels({u"正方形"_s, u"横向"_s, u"纵向"_s}); // same number: stays open
        QVERIFY(w.field->isMenuOpen());
        QCOMPARE(w.field->menu()->items()[0]->accessibleName(), u"正方形"_s);
        // Three items become two, so the open menu no longer fits them and closes. The surplus
        // third label does no harm.
        w.field->setItems(kSizes.mid(0, 2), kSizeLabels);
        QVERIFY(!w.field->isMenuOpen());
        w.field->openMenu();
        QCOMPARE(w.field->menu()->items().size(), 2);
    }

    void withoutItemsNothingOpens()
    {
        // With no items the field takes no focus and ignores clicks, yet it still shows the text
        // of its value. setItems() later makes the same field usable.
        FieldWindow w(u"1024x1024"_s, {800, 600}, {}, {});
        QCOMPARE(w.field->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(w.field, Qt::LeftButton);
        QVERIFY(!w.field->isMenuOpen());
        QCOMPARE(w.field->shownText(), u"1024x1024"_s);
        w.field->setItems(kSizes, kSizeLabels);
        QTest::mouseClick(w.field, Qt::LeftButton);
        QVERIFY(w.field->isMenuOpen());
    }

    void accessibility()
    {
        FieldWindow w(u"1536x1024"_s);
        // Qt keeps the interface, so it isn't deleted here. The one pointer serves both before and
        // after opening, as state() is asked afresh each time.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w.field);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Button);
        QCOMPARE(face->text(QAccessible::Name), u"尺寸"_s);
        QCOMPARE(face->text(QAccessible::Value), u"横向"_s);
        QVERIFY(face->state().expandable);
        QVERIFY(face->state().collapsed && !face->state().expanded);
        QVERIFY(w.field->accessibleDescription().contains(u"横向"_s));
        w.field->openMenu();
        QVERIFY(face->state().expanded && !face->state().collapsed);
        QVERIFY(w.field->accessibleDescription().contains(u"已展开"_s));
    }

private:
    // Declared before m_app and so destroyed after it: the override lasts as long as the ThemedApp
    // does.
    std::unique_ptr<ScopedEnv> m_reduced;
    std::unique_ptr<ThemedApp> m_app;
};

QTEST_MAIN(CompactDropdownTest)
#include "tst_compact_dropdown.moc"
