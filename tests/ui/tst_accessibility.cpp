/*
 * Checks, through Qt's accessibility interfaces, that a label passed to hideFromAccessibility()
 * loses its name and value and reports itself invisible, while its sibling in the same window is
 * read as usual.
 */
#include "accessibility.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>

using namespace kavrel;

class AccessibilityTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A hidden label reads nothing and says it is invisible; its neighbour reads its text as usual.
    void hiddenWidgetsReadNothing()
    {
        QWidget window;
        auto *hidden = new QLabel(QStringLiteral("正在准备…"), &window);
        auto *shown = new QLabel(QStringLiteral("让想象成为画面"), &window);
        hideFromAccessibility(hidden);
        // Qt reports a widget that is not shown as invisible too, so only with the window shown do
        // the state checks tell the two labels apart.
        window.show();

        QAccessibleInterface *silent = QAccessible::queryAccessibleInterface(hidden);
        QVERIFY(silent);
        QVERIFY(silent->state().invisible);
        QVERIFY(silent->text(QAccessible::Name).isEmpty());
        QVERIFY(silent->text(QAccessible::Value).isEmpty());

        QAccessibleInterface *readable = QAccessible::queryAccessibleInterface(shown);
        QVERIFY(readable);
        QVERIFY(!readable->state().invisible);
        QCOMPARE(readable->text(QAccessible::Name), QStringLiteral("让想象成为画面"));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
