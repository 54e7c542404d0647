/*
 * Tests the password field as a user meets it: masking dots, the eye that shows and hides the
 * text, help and error lines, and the hint. Most tests build a field, act on it by mouse, keyboard
 * or setter, and read the result back from its line edit, its eye button or its named text blocks.
 * Where a property can't tell, pixels do: the line edit is grabbed as a picture and its ink is
 * measured against the same text drawn straight from the theme. The themed application made at the
 * start serves the whole class, so a test that wears another skin puts "kavrel" back at its end.
 */
#include "frontend_password_field.h"
#include "text_block.h"
#include "ui_test_support.h"
#include "widget_environment.h"
#include "widget_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolButton>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// The field hands out the action, not its button. An action's associated objects can include the
// line edit as well as the tool button that shows it, so the cast picks the button. Null means
// that the action has no button.
QToolButton *eyeButton(const FrontendPasswordField &field)
{
    for (QObject *object : field.visibilityAction()->associatedObjects()) {
        if (auto *button = qobject_cast<QToolButton *>(object))
            return button;
    }
    return nullptr;
}

// The box around the pixels of `area` that stand out from `background` (faint edges left out).
QRect inkBox(const QImage &picture, const QRect &area, const QColor &background)
{
    // A default QRect is null, and uniting it with the first pixel gives just that pixel. If
    // nothing stands out, the box stays null and its size is 0 x 0.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor seen = picture.pixelColor(x, y);
            // The differences of the three channels are added up: a pixel 20 off in each gives 60
            // and is left out, one 21 off in each gives 63 and counts. Alpha is not compared.
            if (qAbs(seen.red() - background.red()) + qAbs(seen.green() - background.green()) +
                    qAbs(seen.blue() - background.blue()) >
                60)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The ink of `text` drawn in the theme's hint style over `background`.
QSize hintInk(const QString &text, const QColor &background)
{
    const TextStyle &hint = activeTheme().field().hint;
    // The text is centred on a canvas larger than it, so nothing is cut off at the edges. Its
    // place is lost on purpose: callers get the size alone.
    QImage picture(QSize(400, 60), QImage::Format_ARGB32);
    picture.fill(background);
    QPainter painter(&picture);
    painter.setFont(hint.font);
    painter.setPen(hint.color);
    painter.drawText(picture.rect(), Qt::AlignCenter, text);
    painter.end();
    return inkBox(picture, picture.rect(), background).size();
}

} // namespace

// QTest runs the slots in the order they are declared. Each test makes its own field, so what
// passes from one to the next is the worn skin and the focus.
class PasswordFieldTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the themed application is built, so that anything reading the variable at
        // start-up already finds it.
        m_reduced = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "1");
        m_app = std::make_unique<ThemedApp>();
    }

    void hiddenAsDotsAtFirst()
    {
        FrontendPasswordField field(u"密码"_s, u"至少 8 位"_s);
        field.show();
        QLineEdit *edit = field.lineEdit();
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        // 0x2022 is the bullet character. The edit itself is passed along because a style may
        // answer differently for each widget.
        QCOMPARE(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit), 0x2022);
        QVERIFY(field.isObscured());
        QCOMPARE(edit->accessibleName(), u"密码"_s);
    }

    void maskIsEvenlySpaced()
    {
        // A full-width bullet (the CJK fonts' one) puts a small dot in an em-wide cell: specks far
        // apart. The mask's dots stand at most about a dot's width apart, and the shown text uses the
        // field's own font again.
        FrontendPasswordField field(u"密码"_s);
        field.show();
        field.setText(u"s3cret"_s);
        QVERIFY(QDir().mkpath(widgetPicturesFolder()));
        QVERIFY(field.grab().save(QDir(widgetPicturesFolder()).filePath(u"password-mask.png"_s)));
        QLineEdit *edit = field.lineEdit();
        const QString dot(QChar(0x2022));
        const QFontMetricsF masked(edit->font());
        // The bounding rectangle is the dot's ink, while the advance used below is the whole cell
        // from one dot to the next.
        const qreal ink = masked.boundingRect(dot).width();
        QVERIFY2(ink >= 4, qPrintable(u"dot %1 px wide"_s.arg(ink)));
        // A dot 5 px wide may have a cell of at most 11 px, which leaves a gap of 6 px.
        QVERIFY2(masked.horizontalAdvance(dot) <= 2.2 * ink,
                 qPrintable(u"dots %1 px apart, %2 px wide"_s.arg(masked.horizontalAdvance(dot)).arg(ink)));
        QCOMPARE(edit->font().pixelSize(), field.font().pixelSize());

        // Masked and shown text may use different fonts, so the height is kept here to prove that
        // toggling doesn't make the field jump.
        const int hiddenHeight = edit->height();
        field.setObscured(false);
        QCOMPARE(edit->font(), field.font());
        QCOMPARE(edit->sizeHint().height(), hiddenHeight);
        QCOMPARE(edit->sizeHint().height(), FrontendTextField(u"账号"_s).lineEdit()->sizeHint().height());
        field.setObscured(true);
        // `masked` was built from the font in use before the text was shown and does not follow
        // the edit, so this proves that hiding again brings the mask's font back.
        QCOMPARE(QFontMetricsF(edit->font()).horizontalAdvance(dot), masked.horizontalAdvance(dot));
    }

    void eyeTogglesVisibility_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("obscured");
        QTest::addColumn<QString>("toolTip");

        // The tool tip names what the next click does, not the present state: hidden text offers
        // to show it.
        QTest::newRow("at first") << 0 << true << u"显示密码"_s;
        QTest::newRow("one click shows") << 1 << false << u"隐藏密码"_s;
        QTest::newRow("a second click hides again") << 2 << true << u"显示密码"_s;
    }

    void eyeTogglesVisibility()
    {
        QFETCH(int, clicks);
        QFETCH(bool, obscured);
        QFETCH(QString, toolTip);
        FrontendPasswordField field(u"密码"_s);
        field.show();
        field.setText(u"s3cret"_s);
        QToolButton *eye = eyeButton(field);
        QVERIFY(eye);
        // Made after the text is set and before the first click, so it counts the toggles alone:
        // one signal for each click, none for none.
        QSignalSpy changes(&field, &FrontendPasswordField::obscuredChanged);
        for (int i = 0; i < clicks; ++i)
            QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(changes.size(), clicks);
        QCOMPARE(field.isObscured(), obscured);
        QCOMPARE(field.lineEdit()->echoMode(), obscured ? QLineEdit::Password : QLineEdit::Normal);
        QCOMPARE(eye->toolTip(), toolTip);
        QCOMPARE(field.text(), u"s3cret"_s);
        // No suggestions either way; the platform is told the text is hidden only while it is.
        const Qt::InputMethodHints hints = field.lineEdit()->inputMethodHints();
        QVERIFY(hints.testFlag(Qt::ImhNoPredictiveText));
        QVERIFY(hints.testFlag(Qt::ImhNoAutoUppercase));
        QCOMPARE(hints.testFlag(Qt::ImhHiddenText), obscured);
    }

    // The eye is the Tab stop right after the text, and Space or Enter toggles it.
    void eyeReachedWithTheKeyboard()
    {
        // Tab moves the focus within an active window, so the field sits in a real one that is
        // activated before the keys are sent.
        const auto window = openWindow({400, 200});
        auto *field = new FrontendPasswordField(u"密码"_s, QString(), window.get());
        field->setGeometry(10, 10, 300, 90);
        field->show();
        activate(window.get());
        field->lineEdit()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field->lineEdit(), Qt::Key_Tab);
        QToolButton *eye = eyeButton(*field);
        QCOMPARE(QApplication::focusWidget(), eye);
        QTest::keyClick(eye, Qt::Key_Space);
        QTRY_VERIFY(!field->isObscured());
        QTest::keyClick(eye, Qt::Key_Return);
        QTRY_VERIFY(field->isObscured());
    }

    void errorReplacesHelpUntilCleared()
    {
        FrontendPasswordField field(u"密码"_s, u"至少 8 位"_s);
        field.show();
        // The blocks are found by object name. isVisible() is false for a child of a hidden
        // widget, so the field has to be shown before these checks mean anything.
        auto *help = field.findChild<TextBlock *>(u"passwordHelp"_s);
        auto *error = field.findChild<TextBlock *>(u"passwordError"_s);
        QVERIFY(help->isVisible() && !error->isVisible());

        // The test makes this link itself. textEdited comes from the user's typing and not from
        // setText(), which is why a key is pressed below.
        connect(field.lineEdit(), &QLineEdit::textEdited, &field, &FrontendPasswordField::clearErrorText);
        field.setErrorText(u"两次输入的密码不一致"_s);
        QVERIFY(!help->isVisible() && error->isVisible());
        QCOMPARE(error->text(), u"两次输入的密码不一致"_s);

        field.lineEdit()->setFocus();
        QTest::keyClick(field.lineEdit(), Qt::Key_A);
        QVERIFY(field.errorText().isEmpty());
        QVERIFY(help->isVisible() && !error->isVisible());
    }

    void errorBorderFollowsTheSkin()
    {
        FrontendPasswordField field(u"密码"_s);
        field.show();
        field.setErrorText(u"密码错误"_s);
        // Builds the theme of the named skin afresh instead of asking for the active one, so the
        // expected colour does not depend on what is worn.
        const auto errorIn = [](const QString &id) {
            return styleColor(AppTheme(AppBrands::byId(id)).scheme().error);
        };
        QVERIFY(field.lineEdit()->styleSheet().contains(errorIn(u"kavrel"_s)));
        // The error stays set while the skin changes, so the field has to rewrite its border
        // without another setErrorText().
        m_app->wear(u"tiraske"_s);
        QVERIFY(field.lineEdit()->styleSheet().contains(errorIn(u"tiraske"_s)));
        field.clearErrorText();
        QVERIFY(!field.lineEdit()->styleSheet().contains(u"border-color"_s));
        m_app->wear(u"kavrel"_s);
    }

    // Hints are drawn in the hint style (13 px), smaller than the field's text (14 px), and only once.
    void hintInTheHintStyle_data()
    {
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("skin");
        QTest::newRow("text field") << false << QString() << u"kavrel"_s;
        QTest::newRow("password field with an error") << true << u"请输入密码。"_s << u"kavrel"_s;
        QTest::newRow("text field, dark skin") << false << QString() << u"tiraske"_s;
    }

    void hintInTheHintStyle()
    {
        QFETCH(bool, password);
        QFETCH(QString, error);
        QFETCH(QString, skin);
        m_app->wear(skin);
        const QString hint = u"输入你的密码"_s;
        std::unique_ptr<FrontendTextField> field = password ? std::make_unique<FrontendPasswordField>(u"密码"_s)
                                                            : std::make_unique<FrontendTextField>(u"密码"_s);
        field->lineEdit()->setPlaceholderText(hint);
        field->setErrorText(error);
        field->resize(320, field->sizeHint().height());
        field->show();
        QVERIFY(QTest::qWaitForWindowExposed(field.get()));
        QLineEdit *edit = field->lineEdit();
        edit->clearFocus(); // no cursor in the picture
        // hintInk() draws with this same theme style and would follow a changed size unnoticed, so
        // the size is pinned here.
        QCOMPARE(activeTheme().field().hint.font.pixelSize(), 13);

        const QImage picture = edit->grab().toImage();
        const QColor fill = picture.pixelColor(edit->width() / 2, 3);
        // A band through the middle, clear of the (rounded) border.
        QRect area(4, edit->height() / 2 - 11, edit->width() - 8, 22);
        if (password)
            area.setRight(eyeButton(static_cast<FrontendPasswordField &>(*field))->geometry().left() - 1);
        const QSize ink = inkBox(picture, area, fill).size();
        const QSize expected = hintInk(hint, fill);
        // One pixel of slack on each axis. The hint has six full-width characters, so drawn at 14
        // px instead of 13 it would be about 6 px wider and fail.
        QVERIFY2(qAbs(ink.width() - expected.width()) <= 1 && qAbs(ink.height() - expected.height()) <= 1,
                 qPrintable(u"hint ink %1x%2, expected %3x%4"_s.arg(ink.width()).arg(ink.height())
                                .arg(expected.width()).arg(expected.height())));

        // Typed text replaces the hint.
        edit->setText(u"x"_s);
        // One narrow letter against six wide characters: a hint still showing behind it would push
        // the ink past half the hint's width.
        const QRect typed = inkBox(edit->grab().toImage(), area, fill);
        QVERIFY(typed.width() < expected.width() / 2);
        m_app->wear(u"kavrel"_s);
    }

    void helpTextAtMostThreeLines()
    {
        FrontendPasswordField field(u"密码"_s,
                                    u"密码需要包含大写字母、小写字母、数字和符号，长度不少于十二位，"
                                    u"并且不能与最近使用过的五个密码相同，也不能包含用户名。"_s.repeated(3));
        field.resize(220, 400);
        field.show();
        auto *help = field.findChild<TextBlock *>(u"passwordHelp"_s);
        QCOMPARE(help->lineCount(), FrontendPasswordField::maximumHelpLines);
        // The line count alone would also fit a text that ends exactly on the last line; being
        // elided proves that some was cut.
        QVERIFY(help->isElided());
    }

private:
    // Members are destroyed in reverse order, so the application goes while the variable is still
    // set.
    std::unique_ptr<ScopedEnv> m_reduced;
    std::unique_ptr<ThemedApp> m_app;
};

QTEST_MAIN(PasswordFieldTest)
#include "tst_password_field.moc"
