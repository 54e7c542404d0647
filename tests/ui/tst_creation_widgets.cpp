#include "frontend_multi_line_edit.h"
#include "widget_fixture.h"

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
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            ++count;
        return false;
    }
};

} // namespace

class CreationWidgetsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_app = std::make_unique<ThemedApp>(); }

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
        layout->addStretch();
        QApplication::processEvents();
        const int emptyHeight = edit->height();
        edit->setPlainText(lines(textLines));
        QApplication::processEvents();
        QCOMPARE(edit->shownLines(), shown);
        const int line = edit->fontMetrics().lineSpacing();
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
        edit->installEventFilter(&counter);
        edit->setFocus();
        QTest::keyClicks(edit, u"abc"_s);
        QCOMPARE(counter.count, 0);
        QCOMPARE(edit->shownLines(), 1);
        // A long word-less line wraps: two lines shown without any line break typed.
        QTest::keyClicks(edit, QString(200, u'x'));
        QApplication::processEvents();
        QCOMPARE(edit->shownLines(), 2);
        QCOMPARE(counter.count, 1);
        QTest::keyClicks(edit, QString(200, u'y'));
        QApplication::processEvents();
        QCOMPARE(counter.count, 1);
    }

    void multiLinePastesPlainText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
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
        auto *mime = new QMimeData;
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
        QInputMethodEvent composing(u"hong"_s, {});
        QApplication::sendEvent(&edit, &composing);
        QVERIFY(edit.isComposing());
        QCOMPARE(edit.toPlainText(), QString());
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
        const int plainWidth = edit->viewport()->width();
        edit->setTrailingIcon(window->style()->standardIcon(QStyle::SP_FileIcon));
        QApplication::processEvents();
        auto *icon = edit->findChild<QWidget *>(u"trailingIcon"_s);
        QVERIFY(icon && icon->isVisible());
        QVERIFY(edit->viewport()->width() < plainWidth);
        QVERIFY(!edit->viewport()->geometry().intersects(icon->geometry()));
        QVERIFY(edit->rect().contains(icon->geometry()));
        // Tab leaves the field rather than typing a tab.
        QVERIFY(edit->tabChangesFocus());
    }

private:
    std::unique_ptr<ThemedApp> m_app;
};

QTEST_MAIN(CreationWidgetsTest)
#include "tst_creation_widgets.moc"
