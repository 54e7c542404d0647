// Renders the shared widgets in every skin to PNG files for people to look at (under the build
// folder, "tests/widget-pictures"), and checks that their Chinese texts have glyphs in the theme's fonts.

#include "blocking_wait.h"
#include "bottom_notice.h"
#include "brand_background.h"
#include "center_notice.h"
#include "compact_dropdown_field.h"
#include "frontend_field_with_action.h"
#include "frontend_page_frame.h"
#include "frontend_password_field.h"
#include "frontend_section.h"
#include "frontend_state_card.h"
#include "stable_form_dialog.h"
#include "text_block.h"
#include "widget_environment.h"
#include "ui_test_support.h"
#include "widget_fixture.h"

#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Paired by position with kSizeLabels: the second entry, 1536x1024, is the one formContent passes
// as the field's value, and its label is the second one there. Add, remove or reorder entries in
// both lists together.
const QVariantList kSizes{u"1024x1024"_s, u"1536x1024"_s, u"1024x1536"_s, u"auto"_s};
const QStringList kSizeLabels{u"方形 1024×1024"_s, u"横向 1536×1024"_s, u"纵向 1024×1536"_s,
                              u"自动（由模型根据提示词选择最合适的画幅，生成时间可能更长）"_s};

// Every text the pictures show, for the glyph check.
QStringList shownTexts(const AppBrand &brand)
{
    // Written out by hand, so a text used in formContent or everySkin is checked for glyphs only
    // if it is also entered here. The brand is needed because the text of the empty state differs
    // by skin.
    QStringList texts{u"账号安全"_s,
                      u"修改密码后需要重新登录，其他设备上的会话也会失效。"_s,
                      u"当前密码"_s,
                      u"至少 8 位，区分大小写"_s,
                      u"新密码"_s,
                      u"两次输入的密码不一致"_s,
                      u"邮箱验证码"_s,
                      u"发送验证码"_s,
                      u"图片尺寸"_s,
                      u"生成模式"_s,
                      brand.compendiumEmpty,
                      u"去创作第一张作品吧"_s,
                      u"加载失败"_s,
                      u"网络连接中断，请检查网络后重试。"_s,
                      u"重试"_s,
                      u"已保存到相册"_s,
                      u"保存失败：磁盘空间不足"_s,
                      u"重命名作品"_s,
                      u"作品名称"_s,
                      u"黄昏下的灯塔"_s,
                      u"可见范围"_s,
                      u"取消"_s,
                      u"保存"_s,
                      u"显示密码"_s,
                      u"隐藏密码"_s,
                      u"已展开"_s,
                      u"已收起"_s,
                      u"未选择"_s};
    return texts + kSizeLabels;
}

// Builds the page that both pictures use as their background content. The result has no parent
// yet; pictureWindow hands it on to the BrandBackground.
QWidget *formContent(const AppBrand &brand)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 24, 0, 24);
    layout->setSpacing(16);

    auto *fields = new QWidget;
    auto *fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(14);
    fieldColumn->addWidget(new FrontendPasswordField(u"当前密码"_s, u"至少 8 位，区分大小写"_s));
    auto *fresh = new FrontendPasswordField(u"新密码"_s);
    fresh->setText(u"hunter2"_s);
    // Shown in clear and with an error, so that one picture holds this state next to the empty
    // field above, which has only its hint.
    fresh->setObscured(false);
    fresh->setErrorText(u"两次输入的密码不一致"_s);
    fieldColumn->addWidget(fresh);
    auto *code = new QLineEdit;
    code->setPlaceholderText(u"邮箱验证码"_s);
    fieldColumn->addWidget(new FrontendFieldWithAction(code, new QPushButton(u"发送验证码"_s)));
    auto *size = new CompactDropdownField(u"图片尺寸"_s, kSizes, u"1536x1024"_s);
    size->setItemLabels(kSizeLabels);
    fieldColumn->addWidget(size);
    // No items and an empty value: the drop-down as it looks with nothing to choose from.
    fieldColumn->addWidget(new CompactDropdownField(u"生成模式"_s, {}, {}));
    layout->addWidget(new FrontendSection(u"账号安全"_s, IconKind::info, fields,
                                          u"修改密码后需要重新登录，其他设备上的会话也会失效。"_s));

    auto *empty = new FrontendStateCard(brand.compendiumEmpty, u"去创作第一张作品吧"_s, IconKind::info);
    layout->addWidget(empty);
    auto *failed =
        new FrontendStateCard(u"加载失败"_s, u"网络连接中断，请检查网络后重试。"_s, IconKind::error);
    failed->setError(true);
    // The callback does nothing because no test presses it; it is set so that the card is drawn
    // with an action.
    failed->setAction([] {});
    layout->addWidget(failed);
    // Takes up the spare height, so the cards keep their own size at the top in a tall window.
    layout->addStretch();
    return new FrontendPageFrame(column, 560);
}

// The caller owns the window and must keep the pointer while notices, dialogs or save use it. It
// comes back already shown and activated, which keyboard focus depends on.
std::unique_ptr<QWidget> pictureWindow(const AppBrand &brand, QWidget *content, QSize size)
{
    auto window = std::make_unique<BrandBackground>(brand, content);
    window->resize(size);
    window->show();
    activate(window.get());
    return window;
}

// QVERIFY2 returns from this helper only: a failed write marks the test as failed, but everySkin
// carries on after the call. The file format follows from the suffix in the name.
void save(QWidget *window, const QString &name)
{
    // The background picture is drawn at the window's size once that size has settled.
    QTest::qWait(200);
    const QString path = QDir(widgetPicturesFolder()).absoluteFilePath(name);
    QVERIFY2(window->grab().save(path), qPrintable(path));
}

} // namespace

class WidgetPicturesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The variable has to be set before ThemedApp is built, so that whatever reads it from
        // then on finds reduced motion switched on and the pictures do not catch a half-finished
        // animation.
        m_reduced = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "1");
        m_app = std::make_unique<ThemedApp>();
        // mkpath also succeeds when the folder already exists, so repeated runs pass. A failure
        // here keeps the skin rows from running at all.
        QVERIFY(QDir().mkpath(widgetPicturesFolder()));
    }

    void everySkin_data()
    {
        QTest::addColumn<QString>("id");
        for (const AppBrand &brand : AppBrands::all())
            QTest::newRow(qPrintable(brand.id())) << brand.id();
    }

    void everySkin()
    {
        QFETCH(QString, id);
        m_app->wear(id);
        const AppBrand &brand = AppBrands::byId(id);
        // Guards the rest of the row: the fonts below come from activeTheme(), so they say
        // something about this skin only if wear() has really put it on.
        QCOMPARE(&activeTheme().brand(), &brand);

        // The glyph check, in the fonts the widgets draw with.
        for (const QString &text : shownTexts(brand)) {
            // Each text is tried in four roles, as each role may have its own font: 32 texts make
            // 128 checks per skin. The first missing glyph ends the row before any picture is
            // written.
            for (const TextRole role :
                 {TextRole::titleLarge, TextRole::titleMedium, TextRole::bodyMedium, TextRole::bodySmall}) {
                const QString missing = missingGlyphs(activeTheme().textStyle(role).font, text);
                QVERIFY2(missing.isEmpty(), qPrintable(u"%1: \"%2\" in %3"_s.arg(id, missing, text)));
            }
        }

        // The form: a section of fields, two state cards and both notices.
        {
            // The block's end destroys the window, so the form is gone before the dialog's window
            // is made. For the id "morlan" the picture is "morlan-form.png".
            const auto window = pictureWindow(brand, formContent(brand), {720, 1080});
            showCenterNotice(window.get(), u"已保存到相册"_s);
            showBottomNotice(window.get(), u"保存失败：磁盘空间不足"_s);
            save(window.get(), id + u"-form.png"_s);
        }

        // A form dialog with its drop-down menu open.
        {
            const auto window = pictureWindow(brand, formContent(brand), {720, 760});
            CompactDropdownField *visibility = nullptr;
            // The builder must have run by the time this call returns, since visibility is used
            // below without waiting for the task. The task itself stays pending until the dialog
            // is closed, and is kept to read the result at the end.
            QCoro::Task<int> task = showFrontendDialog(window.get(), [&visibility](FrontendDialogRoute &) {
                auto *body = new QWidget;
                auto *column = new QVBoxLayout(body);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(12);
                auto *name = new QLineEdit(u"黄昏下的灯塔"_s);
                name->setPlaceholderText(u"作品名称"_s);
                column->addWidget(name);
                visibility =
                    new CompactDropdownField(u"可见范围"_s, {u"public"_s, u"private"_s}, u"public"_s);
                // Labels go by position here too: "public", the value passed above, is paired with
                // the first one.
                visibility->setItemLabels({u"公开到画廊"_s, u"仅自己可见"_s});
                column->addWidget(visibility);
                column->addWidget(new FrontendPasswordField(u"当前密码"_s, u"至少 8 位，区分大小写"_s));
                auto *cancel = new QPushButton(u"取消"_s);
                setButtonKind(cancel, ButtonKind::text);
                return new StableFormDialog(u"重命名作品"_s, body, {cancel, new QPushButton(u"保存"_s)});
            });
            // The offscreen platform may still take the activation away for the window closed above.
            activate(window.get());
            visibility->setFocus();
            visibility->openMenu(true);
            save(window.get(), id + u"-dialog.png"_s);
            // save has let events run for 200 ms, so this also proves that the menu stayed open
            // while the picture was taken.
            QVERIFY(visibility->isMenuOpen());
            visibility->closeMenu();
            // Closing the menu must give the focus back to the field. Only then does the Escape
            // below stand for a user leaving the dialog rather than the menu.
            QVERIFY(QApplication::focusWidget() == visibility);
            QTest::keyClick(visibility, Qt::Key_Escape);
            // Waits for the dialog to finish while its window still exists; the window is
            // destroyed at the end of this block.
            QCOMPARE(blockingWait(std::move(task)), FrontendDialogRoute::dismissed);
        }
    }

private:
    // Declared before m_app so that it outlives it: members are destroyed in reverse, and the
    // application goes while the variable is still in place.
    std::unique_ptr<ScopedEnv> m_reduced;
    std::unique_ptr<ThemedApp> m_app;
};

QTEST_MAIN(WidgetPicturesTest)
#include "tst_widget_pictures.moc"
