/*
 * Tests a set of small input and display widgets: a growing multi-line edit, an expandable
 * section, choice chips, a segmented switch, a button with a busy ring, an inline notice and drawn
 * icons. Each test makes its own widgets, drives them with clicks, keys, input method events or
 * the clipboard, and reads their state, geometry or painted pixels. Layouts settle in the event
 * loop, so processEvents() stands between a change and the geometry checks that depend on it. The
 * ThemedApp is shared, so a test that changes the skin has to change it back.
 */
#include "app_theme.h"
#include "busy_icon_button.h"
#include "choice_chip.h"
#include "creation_icons.h"
#include "expandable_section.h"
#include "frontend_multi_line_edit.h"
#include "inline_notice.h"
#include "progress_ring.h"
#include "segmented_switch.h"
#include "widget_environment.h"
#include "widget_fixture.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPainter>

#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Joins without a trailing break, so the text has exactly as many lines as asked for. A count of 0
// gives an empty string, which an edit still shows as one line.
QString lines(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << u"第%1行"_s.arg(i + 1);
    return list.join(u'\n');
}

// Counts the field's resizes, to show that typing inside one line count does not relayout it.
class ResizeCounter final : public QObject
{
public:
    int count = 0;

protected:
    // Returning false passes the event on, so the filter counts resizes without changing how the
    // widget handles them.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            ++count;
        return false;
    }
};

/// Pixels of `image` within a small distance of `color`.
int pixelsNear(const QImage &image, const QColor &color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The distance of 24 lets slightly blended pixels at the edges of glyphs count as
            // well, not just those in the pure colour.
            if (closeColors(image.pixelColor(x, y), color, 24))
                ++count;
        }
    }
    return count;
}

} // namespace

class CreationWidgetsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_app = std::make_unique<ThemedApp>(); }

    // The expected value is the text's line count held between minimum and maximum: with bounds 4
    // and 8, three lines show as 4, six as 6 and twenty as 8.
    void multiLineHeightFollowsLinesWithinBounds_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("textLines");
        QTest::addColumn<int>("shown");
        QTest::newRow("prompt empty") << 4 << 8 << 0 << 4;
        QTest::newRow("prompt three") << 4 << 8 << 3 << 4;
        QTest::newRow("prompt six") << 4 << 8 << 6 << 6;
        QTest::newRow("prompt twenty") << 4 << 8 << 20 << 8;
        QTest::newRow("idea one") << 1 << 2 << 1 << 1;
        QTest::newRow("idea five") << 1 << 2 << 5 << 2;
        QTest::newRow("dialog ten") << 8 << 14 << 10 << 10;
    }

    void multiLineHeightFollowsLinesWithinBounds()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, textLines);
        QFETCH(int, shown);
        auto window = openWindow({500, 600});
        auto *layout = new QVBoxLayout(window.get());
        auto *edit = new FrontendMultiLineEdit(minimum, maximum);
        layout->addWidget(edit);
        // Without the stretch the edit could be given the spare height of the window, and its own
        // height would no longer show.
        layout->addStretch();
        QApplication::processEvents();
        // Height at the minimum line count, including frame and padding. Subtracting it below
        // leaves pure text lines, so the test needs no knowledge of the margins.
        const int emptyHeight = edit->height();
        edit->setPlainText(lines(textLines));
        QApplication::processEvents();
        QCOMPARE(edit->shownLines(), shown);
        const int line = edit->fontMetrics().lineSpacing();
        // For six lines with a minimum of 4 the field must have grown by exactly two line
        // spacings.
        QCOMPARE(edit->height() - emptyHeight, (shown - minimum) * line);
        // Beyond the maximum the text scrolls inside the field.
        QCOMPARE(edit->verticalScrollBar()->isVisible(), textLines > maximum);
    }

    void multiLineCountsWrappedLinesAndResizesOnlyAcrossCounts()
    {
        auto window = openWindow({300, 600});
        auto *layout = new QVBoxLayout(window.get());
        auto *edit = new FrontendMultiLineEdit(1, 2);
        layout->addWidget(edit);
        layout->addStretch();
        QApplication::processEvents();
        ResizeCounter counter;
        // Installed after the first layout, so the resizes of the set-up aren't counted.
        edit->installEventFilter(&counter);
        edit->setFocus();
        QTest::keyClicks(edit, u"abc"_s);
        QCOMPARE(counter.count, 0);
        QCOMPARE(edit->shownLines(), 1);
        // A long word-less line wraps: two lines shown without any line break typed.
        QTest::keyClicks(edit, QString(200, u'x'));
        QApplication::processEvents();
        QCOMPARE(edit->shownLines(), 2);
        // One resize for two hundred typed characters: the height changes when the text wraps to a
        // second line and not with each key.
        QCOMPARE(counter.count, 1);
        // The field already shows its maximum of two lines, so more text scrolls inside it and
        // must not cause another resize.
        QTest::keyClicks(edit, QString(200, u'y'));
        QApplication::processEvents();
        QCOMPARE(counter.count, 1);
    }

    void multiLinePastesPlainText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // With no plain text on offer, the field has to reduce the markup to its characters
        // itself.
        QTest::newRow("html only") << u"<b>红色</b><i>气球</i>"_s << QString() << u"红色气球"_s;
        QTest::newRow("html and text") << u"<b>红色</b>"_s << u"红色"_s << u"红色"_s;
        QTest::newRow("text only") << QString() << u"一只猫"_s << u"一只猫"_s;
    }

    void multiLinePastesPlainText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        FrontendMultiLineEdit edit(4, 8);
        // Not deleted here, because the clipboard takes ownership in setMimeData().
        auto *mime = new QMimeData;
        // An empty column leaves the format out altogether, so the edit meets a clipboard that
        // lacks it, not one with an empty entry.
        if (!html.isEmpty())
            mime->setHtml(html);
        if (!text.isEmpty())
            mime->setText(text);
        QApplication::clipboard()->setMimeData(mime);
        edit.paste();
        QCOMPARE(edit.toPlainText(), expected);
    }

    void multiLineReportsComposition()
    {
        FrontendMultiLineEdit edit(4, 8);
        // Carries text still being composed and nothing to commit. It is displayed but isn't part
        // of the document, so toPlainText() stays empty.
        QInputMethodEvent composing(u"hong"_s, {});
        QApplication::sendEvent(&edit, &composing);
        QVERIFY(edit.isComposing());
        QCOMPARE(edit.toPlainText(), QString());
        // With no composing text and a commit string, this event ends the composition and puts the
        // character into the document.
        QInputMethodEvent commit;
        commit.setCommitString(u"红"_s);
        QApplication::sendEvent(&edit, &commit);
        QVERIFY(!edit.isComposing());
        QCOMPARE(edit.toPlainText(), u"红"_s);
    }

    void multiLineTrailingIconKeepsTheTextClear()
    {
        auto window = openWindow({400, 300});
        auto *layout = new QVBoxLayout(window.get());
        auto *edit = new FrontendMultiLineEdit(4, 8);
        layout->addWidget(edit);
        QApplication::processEvents();
        // Measured before there is an icon, as the reference for the width that the text area must
        // give up.
        const int plainWidth = edit->viewport()->width();
        edit->setTrailingIcon(window->style()->standardIcon(QStyle::SP_FileIcon));
        QApplication::processEvents();
        // Found by its object name, so renaming the icon widget breaks this test.
        auto *icon = edit->findChild<QWidget *>(u"trailingIcon"_s);
        QVERIFY(icon && icon->isVisible());
        QVERIFY(edit->viewport()->width() < plainWidth);
        // The icon lies beside the viewport and not over it, so long lines can't run beneath it.
        QVERIFY(!edit->viewport()->geometry().intersects(icon->geometry()));
        QVERIFY(edit->rect().contains(icon->geometry()));
        // Tab leaves the field rather than typing a tab.
        QVERIFY(edit->tabChangesFocus());
    }


    void multiLineHintIsDrawnInTheHintStyle()
    {
        auto window = openWindow({400, 200});
        auto *layout = new QVBoxLayout(window.get());
        auto *edit = new FrontendMultiLineEdit(1, 2);
        layout->addWidget(edit);
        layout->addStretch();
        QApplication::processEvents();
        // Qt's own placeholder is invisible: only the field's own drawing shows the hint.
        QCOMPARE(edit->palette().color(QPalette::PlaceholderText).alpha(), 0);
        const QColor hint = activeTheme().field().hint.color;
        // Counts what already looks like the hint colour in the empty field, such as parts of the
        // frame. The later checks compare with this number instead of with zero.
        const int plain = pixelsNear(edit->grab().toImage(), hint);
        edit->setPlaceholderText(u"描述你想要的画面，越具体越好"_s);
        QVERIFY(pixelsNear(edit->grab().toImage(), hint) > plain + 20);
        // Composing text hides it, as typed text does.
        QInputMethodEvent composing(u"hua"_s, {});
        QApplication::sendEvent(edit, &composing);
        // The slack of 5 allows for a few blended pixels of the composed text or the cursor, and
        // stays far below the more than 20 that the hint has to add.
        QVERIFY(pixelsNear(edit->grab().toImage(), hint) <= plain + 5);
        QInputMethodEvent commit;
        commit.setCommitString(u"画"_s);
        QApplication::sendEvent(edit, &commit);
        QVERIFY(pixelsNear(edit->grab().toImage(), hint) <= plain + 5);
        // A new skin's palette does not bring Qt's placeholder back.
        m_app->wear(u"morlan"_s);
        // Gives the palette change caused by the new skin time to reach the edit, which must then
        // make the placeholder transparent again.
        QApplication::processEvents();
        QCOMPARE(edit->palette().color(QPalette::PlaceholderText).alpha(), 0);
        // The ThemedApp outlives this test, so the following ones must not be left with the other
        // skin.
        m_app->wear(u"kavrel"_s);
    }

    void expandableSectionStartsClosedAndKeepsItsChild()
    {
        auto window = openWindow({400, 300});
        auto *layout = new QVBoxLayout(window.get());
        auto *child = new QLineEdit;
        auto *section = new ExpandableSection(u"高级设置"_s, u"质量、背景、文件格式"_s, child);
        layout->addWidget(section);
        layout->addStretch();
        QApplication::processEvents();
        QVERIFY(!section->isExpanded());
        // The child exists and belongs to the section from the start; closing merely hides it.
        QVERIFY(!child->isVisible());
        QCOMPARE(section->header()->accessibleName(), u"高级设置"_s);
        QVERIFY(section->header()->isCheckable());

        QSignalSpy toggles(section, &ExpandableSection::expandedChanged);
        QTest::mouseClick(section->header(), Qt::LeftButton);
        QVERIFY(section->isExpanded());
        QVERIFY(child->isVisible());
        child->setText(u"留着"_s);
        // The keyboard closes it again; the child lives on with its text.
        section->header()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(section->header(), Qt::Key_Space);
        QVERIFY(!section->isExpanded());
        QVERIFY(!child->isVisible());
        // One signal for opening by mouse and one for closing by key.
        QCOMPARE(toggles.size(), 2);
        QTest::keyClick(section->header(), Qt::Key_Return);
        QTRY_VERIFY(section->isExpanded()); // Enter presses the button with a short animation
        // The text typed before closing is still there after the section opens again, so the child
        // was neither rebuilt nor cleared.
        QCOMPARE(child->text(), u"留着"_s);
    }

    void choiceChipsMakeOneChoice()
    {
        auto window = openWindow({400, 200});
        auto *layout = new QHBoxLayout(window.get());
        auto *idea = new ChoiceChip(u"按思路推演"_s);
        auto *image = new ChoiceChip(u"以图反推"_s);
        // A button group is exclusive by default, so checking one chip unchecks the other; the
        // chips themselves need no knowledge of each other. The group doesn't own its buttons,
        // which belong to the window.
        QButtonGroup group;
        group.addButton(idea);
        group.addButton(image);
        layout->addWidget(idea);
        layout->addWidget(image);
        layout->addStretch();
        idea->setChecked(true);
        QApplication::processEvents();
        const QSize before = idea->size();
        QTest::mouseClick(image, Qt::LeftButton);
        QVERIFY(image->isChecked());
        QVERIFY(!idea->isChecked());
        // Selecting never changes a chip's size, so the row does not move.
        QCOMPARE(idea->size(), before);
        idea->setFocus(Qt::TabFocusReason);
        // Space on the focused chip has to go through the group just as the click did.
        QTest::keyClick(idea, Qt::Key_Space);
        QVERIFY(idea->isChecked());
        QVERIFY(!image->isChecked());
        // An empty accessible name is fine, since Qt then offers a button's text to assistive
        // tools.
        QCOMPARE(idea->accessibleName().isEmpty() ? idea->text() : idea->accessibleName(), u"按思路推演"_s);
    }

    void segmentedSwitchReportsOnlyTheUsersChoices()
    {
        auto window = openWindow({400, 200});
        auto *layout = new QHBoxLayout(window.get());
        // Each segment pairs the value that is stored and reported with the caption on display.
        auto *modes = new SegmentedSwitch({{u"vip"_s, u"VIP"_s}, {u"general"_s, u"一般"_s}});
        layout->addWidget(modes);
        layout->addStretch();
        QApplication::processEvents();
        QStringList picks;
        modes->setOnChanged([&picks](const QString &value) { picks << value; });
        // Set from code, so the value changes but the callback stays silent. That lets a caller
        // load a stored value without having it reported back as a choice.
        modes->setValue(u"general"_s);
        QCOMPARE(modes->value(), u"general"_s);
        QVERIFY(picks.isEmpty());

        QTest::mouseClick(modes->segments().first(), Qt::LeftButton);
        QCOMPARE(modes->value(), u"vip"_s);
        QCOMPARE(picks, QStringList{u"vip"_s});
        // Right moves the choice (and the focus) to the neighbour; at the end it stays.
        modes->segments().first()->setFocus(Qt::TabFocusReason);
        // From the first segment Right picks the second and reports it. The next press finds no
        // neighbour, so no third pick is added and the order doesn't wrap round.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(modes->value(), u"general"_s);
        QCOMPARE(QApplication::focusWidget(), modes->segments().last());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        // The inner parentheses are needed because the comma between braces would otherwise split
        // the macro's arguments.
        QCOMPARE(picks, (QStringList{u"vip"_s, u"general"_s}));
        // An unknown value selects nothing.
        modes->setValue(u"other"_s);
        // The earlier choice is dropped, not kept: value() returns an empty string when no segment
        // is selected.
        QCOMPARE(modes->value(), QString());
    }

    void busyIconButtonShowsTheRingWhereTheIconWas()
    {
        auto window = openWindow({400, 200});
        auto *layout = new QHBoxLayout(window.get());
        auto *button = new BusyIconButton(makeCreationIcon(CreationIcon::lightning, Qt::black, 18), u"推演"_s);
        layout->addWidget(button);
        layout->addStretch();
        QApplication::processEvents();
        auto *ring = button->findChild<ProgressRing *>();
        // The ring is there from the start and hidden, so the pointer found here stays usable
        // through every change of state below.
        QVERIFY(ring && !ring->isVisible());
        // Reference for the check that going busy doesn't change the width, which would shift the
        // neighbours in the row.
        const int width = button->width();
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });

        button->setBusy(true);
        QApplication::processEvents();
        QVERIFY(ring->isVisible());
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->width(), width);
        // The ring stands before the caption, inside the button.
        const int captionLeft =
            (button->width() - button->fontMetrics().horizontalAdvance(button->text())) / 2;
        // The sum above centres the caption alone, whereas an icon beside it pushes the caption to
        // the right. Half an icon's width is allowed for that shift.
        QVERIFY(ring->geometry().right() <= captionLeft + BusyIconButton::iconSide / 2);
        QVERIFY(button->rect().contains(ring->geometry()));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 0);

        // Unavailable while busy: still disabled when the work ends.
        button->setAvailable(false);
        // Busy and available are separate conditions, and the button is enabled only while it is
        // available and not busy. Ending the work must not override the earlier
        // setAvailable(false).
        button->setBusy(false);
        QVERIFY(!ring->isVisible());
        QVERIFY(!button->isEnabled());
        button->setAvailable(true);
        QVERIFY(button->isEnabled());
        // The icon has to be back once the ring is gone.
        QVERIFY(!button->icon().isNull());
    }

    void inlineNoticeReadsAsItsText()
    {
        InlineNotice notice(u"正在咏唱，请等待完成后再开始回归。"_s, InlineNoticeTone::warning);
        QCOMPARE(notice.accessibleName(), u"正在咏唱，请等待完成后再开始回归。"_s);
        // The accessible name must follow each new text, or a screen reader would go on reading
        // the old one. The tone isn't touched.
        notice.setText(u"另一段文字"_s);
        QCOMPARE(notice.accessibleName(), u"另一段文字"_s);
        QCOMPARE(notice.tone(), InlineNoticeTone::warning);
    }

    void creationIconsDrawAndFadeWhenDisabled_data()
    {
        QTest::addColumn<int>("kind");
        // The kinds are listed by hand, so a new icon is tested only after it has been added here.
        // Each row is named by the number of its kind.
        for (const CreationIcon kind :
             {CreationIcon::lightning, CreationIcon::bookmark, CreationIcon::route, CreationIcon::edit,
              CreationIcon::addPhoto, CreationIcon::imageSearch, CreationIcon::expand, CreationIcon::close})
            QTest::newRow(QByteArray::number(int(kind)).constData()) << int(kind);
    }

    void creationIconsDrawAndFadeWhenDisabled()
    {
        QFETCH(int, kind);
        const QIcon icon = makeCreationIcon(CreationIcon(kind), Qt::black, 24);
        // Adds up the alpha of all pixels, which measures how much is drawn and how strongly,
        // whatever the colour.
        const auto ink = [](const QImage &image) {
            int sum = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    sum += qAlpha(image.pixel(x, y));
            return sum;
        };
        const int normal = ink(icon.pixmap(24, 24).toImage());
        const int disabled = ink(icon.pixmap(QSize(24, 24), QIcon::Disabled).toImage());
        // 255 * 20 = 5100 equals twenty fully opaque pixels, enough to tell a drawn icon from an
        // empty pixmap.
        QVERIFY(normal > 255 * 20);
        // The disabled form must carry less than half the ink, so the difference is plain to see
        // and not just a shade.
        QVERIFY(disabled < normal * 0.5);
    }

private:
    // Created in initTestCase() and kept until the test object goes, so the widgets of every test
    // live and die within its lifetime.
    std::unique_ptr<ThemedApp> m_app;
};

QTEST_MAIN(CreationWidgetsTest)
#include "tst_creation_widgets.moc"
