// Renders the creation screens' pieces (quota card, settings panel, status card, prompt assist panel
// and its dialogs) to PNG files in a light and a dark skin, narrow and wide, for people to look at
// (under the build folder, "tests/screens"), and checks that their fixed texts have glyphs.

#include "brand_background.h"
#include "brand_notifier.h"
#include "center_notice.h"
#include "expandable_section.h"
#include "frontend_dialog.h"
#include "frontend_multi_line_edit.h"
#include "gateway_sim.h"
#include "image_quota_status_card.h"
#include "image_settings_panel.h"
#include "image_task_status_card.h"
#include "prompt_answers.h"
#include "prompt_assist_controller.h"
#include "prompt_assist_panel.h"
#include "providers.h"
#include "route_faults.h"
#include "task_helpers.h"
#include "widget_fixture.h"

#include <QDir>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace kavrel;
using namespace kavrel::sim;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Writes what the window shows now as "creation-<name>" in the screens folder. By default a failed
// QVERIFY2 here marks the test as failed but returns only from this helper, so the calling test
// goes on with its next picture.
void save(QWidget *window, const QString &name)
{
    // The event loop runs for 250 ms so that layout, painting and freshly published state reach
    // the widgets before the grab. The slowed requests below must last longer than this, or their
    // busy state would be over by then.
    QTest::qWait(250);
    // The confirmations would hide what they confirm.
    qDeleteAll(window->findChildren<CenterNotice *>());
    // With the suffix built in pieces(), "cards" becomes "creation-cards-kavrel-420.png", so the
    // rows of the data table do not overwrite each other's files.
    const QString path = QDir(screensFolder()).absoluteFilePath(u"creation-"_s + name);
    QVERIFY2(window->grab().save(path), qPrintable(path));
}

// Makes a plain one-colour picture file to serve as a reference or source image. The format
// follows from the suffix of the name, and a file of the same name in the folder is replaced.
QString picture(const QString &folder, const QString &name, QColor colour)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = QDir(folder).filePath(name);
    image.save(path);
    return path;
}

/// A signed-in session against the local gateway.
struct Session
{
    Session()
    {
        // A return of 0 means there is no port to talk to. qFatal ends the whole program here,
        // since the store below needs the gateway's origin.
        if (sim.listen() == 0)
            qFatal("the local gateway did not start");
        store = std::make_unique<SessionStore>(*prefs.store,
                                               GatewayClient::Config{sim.origin(), prefs.dir.filePath(".cookies")});
        // The client is initialised before the login, and blockingWait holds the constructor until
        // the login has ended, so tests do not start with it still running.
        store->gatewayClient().init();
        blockingWait(store->gatewayClient().login(u"demo"_s, u"Kavrel-demo-1"_s));
    }
    ~Session()
    {
        // Runs before any member is destroyed, so requests still under way can end while both the
        // store and the gateway exist. Running out of time only warns and does not fail the test.
        if (!waitForRequestsSettled(store->gatewayClient()))
            qWarning("requests still in flight at the end of the test");
    }
    Q_DISABLE_COPY_MOVE(Session)

    GatewaySim sim;
    TempPreferences prefs;
    // Declared last and therefore destroyed first: it uses the preferences in `prefs` and sends
    // its requests to `sim`, so both must outlive it.
    std::unique_ptr<SessionStore> store;
};

/// `content` in a scrolling column over the skin's background.
std::unique_ptr<QWidget> pictureWindow(const AppBrand &brand, QWidget *content, QSize size)
{
    auto *scroll = new QScrollArea;
    // Lets the content take the width of the viewport. Without it the column would keep its own
    // preferred size, and the narrow and wide pictures would not show different layouts.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    auto window = std::make_unique<BrandBackground>(brand, scroll);
    window->resize(size);
    window->show();
    activate(window.get());
    return window;
}

// Stacks the widgets in the given order. The layout makes them children of the returned widget,
// which pictureWindow() then hands to its scroll area.
QWidget *column(const QList<QWidget *> &widgets)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    // Takes up the spare height, so the pieces stay together at the top when the window is taller
    // than they are.
    layout->addStretch();
    return content;
}

// Enters the text as one input method commit, the way composed Chinese text arrives, instead of
// key by key. sendEvent delivers it before returning, so the caller can read the field straight
// away.
void typeInto(FrontendMultiLineEdit *field, const QString &text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

} // namespace

// Holds one themed application for all tests and changes its skin as it goes, so each test that
// wears another skin puts "kavrel" back at its end.
class CreationPicturesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Motion stands still: the pictures show settled states.
    void initTestCase() { m_app = std::make_unique<ThemedApp>(); }

    void pieces_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<int>("width");
        // Two skins by two widths give four rows, tagged for example "tiraske-wide" with a width
        // of 900.
        for (const QString &skin : {u"kavrel"_s, u"tiraske"_s}) {
            QTest::newRow(qPrintable(skin + u"-narrow"_s)) << skin << 420;
            QTest::newRow(qPrintable(skin + u"-wide"_s)) << skin << 900;
        }
    }

    // Each block opens its own Session, so quotas, progress and scripted faults set in one do not
    // reach the next. Within a block the window is declared after what its widgets use and is thus
    // destroyed before it.
    void pieces()
    {
        QFETCH(QString, skin);
        QFETCH(int, width);
        m_app->wear(skin);
        const AppBrand &brand = AppBrands::byId(skin);
        const QString suffix = u"-%1-%2.png"_s.arg(skin).arg(width);

        // The cards and the settings panel.
        {
            Session session;
            SessionStore &store = *session.store;
            // Set by hand so that the numbers are fixed: 37 of 50 left for generating, and no
            // limit for editing, which the second card shows.
            store.energyProvider.set(QJsonObject{{"generate", QJsonObject{{"remaining", 37}, {"total", 50}}},
                                                 {"edit", QJsonObject{{"is_unlimited", true}}}});
            auto *plain = new ImageQuotaStatusCard(store, ImageTaskKind::Generate);
            ImageCapabilities capabilities = store.imageCapabilitiesInUse();
            auto *settings = new ImageSettingsPanel(capabilities.generate, capabilities.outputFormats, {});
            ImageSettingsChoices values;
            values.count = 2;
            values.quality = capabilities.generate.defaultQuality();
            values.background = capabilities.generate.defaultBackground();
            values.outputFormat = u"png"_s;
            settings->setValues(values);
            settings->advancedSection()->setExpanded(true);
            const QDateTime start = QDateTime::currentDateTime().addSecs(-75);
            // The card's clock is frozen at 75 seconds after the start, so the elapsed time in the
            // picture does not depend on how long the rendering takes.
            auto *running = new ImageTaskStatusCard(store, [start] { return start.addSecs(75); });
            auto window = pictureWindow(brand, column({plain, settings, running}), QSize(width, 1100));
            ImageTaskProgress progress;
            progress.total = 3;
            progress.completed = 1;
            progress.startedAt = start;
            // Published once the window is up, so the card has to pick up the running task, one
            // image of three done, from the provider.
            store.imageTaskProgressProvider.set(progress);
            save(window.get(), u"cards"_s + suffix);

            // The edit screen's card with the line switch, and a recovering task.
            ImageCapabilities switchable = capabilities;
            // Changes a copy and publishes it before the edit card is built. The settings panel
            // above was made from the untouched capabilities.
            switchable.imageModes.allowed = {ImageMode::Vip, ImageMode::General};
            switchable.imageModes.vipQuotaPerImage = 2;
            store.imageCapabilitiesProvider.set(AsyncValue<ImageCapabilities>::withData(switchable));
            auto *withSwitch = new ImageQuotaStatusCard(store, ImageTaskKind::Edit);
            auto *recovering = new ImageTaskStatusCard(store, [start] { return start.addSecs(640); });
            auto window2 = pictureWindow(brand, column({withSwitch, recovering}), QSize(width, 560));
            // Only the kind changes; the counts and the start time stay. The first window is still
            // alive and sees this too, but its picture has already been saved.
            progress.kind = ImageTaskKind::Edit;
            store.imageTaskProgressProvider.set(progress);
            store.imageRecoveryStatusProvider.set(u"网络中断，正在查询图片结果（第 3 次）…"_s);
            save(window2.get(), u"cards-switch-recovering"_s + suffix);
        }

        // The text-to-image panel: candidates in the idea mode, then an error in the picture mode.
        {
            Session session;
            PromptAssistController controller(*session.store, m_app->brands, PromptAssistVariant::Generate);
            auto *panel = new PromptAssistPanel(*session.store, controller, {});
            panel->section()->setExpanded(true);
            auto window = pictureWindow(brand, column({panel}), QSize(width, 760));
            typeInto(panel->ideaField(), u"雨夜里撑伞的狐狸，霓虹倒影"_s);
            // Calls the controller directly and waits for the answer, so the candidates are there
            // before the next line picks the second one (index 1).
            blockingWait(controller._generatePromptFromIdea(panel->ideaField()->toPlainText()));
            controller._setActiveCandidateIndex(1);
            save(window.get(), u"assist-generate-candidates"_s + suffix);

            // Stands in for a file dialog, which would block the test. The lambda holds a
            // reference to the session, which outlives the controller.
            controller.setImagePicker(
                [&session] { return picture(session.prefs.dir.path(), u"ref.png"_s, QColor(40, 120, 200)); });
            blockingWait(controller._pickAssistImagePrompt());
            // Scripted only after the idea's candidates have come, so that the 502 meets the
            // picture reading started below.
            RouteFault fault;
            fault.status = 502;
            fault.detail = u"图片识别服务暂时不可用"_s;
            session.sim.scriptFault("POST", u"/api/ai/image-prompt-candidates"_s, fault);
            blockingWait(controller._recognizeSelectedImagePrompt());
            save(window.get(), u"assist-generate-picture-error"_s + suffix);

            // Busy: the picture reading's spinner.
            RouteFault slow;
            // Three seconds is well beyond the 250 ms wait in save(), so the grab falls while the
            // reading still runs.
            slow.delay = std::chrono::milliseconds(3000);
            session.sim.scriptFault("POST", u"/api/ai/image-prompt-candidates"_s, slow);
            // A click returns while the request is under way; a blockingWait as above would return
            // only after the busy state had ended.
            QTest::mouseClick(window->findChild<QPushButton *>(u"imageAsk"_s), Qt::LeftButton);
            save(window.get(), u"assist-generate-picture-busy"_s + suffix);
            // The reading must end before the mode changes and the dialogs open. Eight seconds
            // leave room beyond the scripted three.
            QTRY_VERIFY_WITH_TIMEOUT(!controller.current().isWorking(), 8000);

            // The two dialogs.
            controller.setAssistMode(_PromptAssistMode::Idea);
            panel->_openAllCandidatesDialog();
            save(window.get(), u"dialog-all-candidates"_s + suffix);
            QTest::keyClick(window->findChild<FrontendDialogRoute *>(), Qt::Key_Escape);
            // Waits until the route is really gone, so that the next picture shows one dialog and
            // the next findChild cannot return the old one.
            QTRY_VERIFY(!window->findChild<FrontendDialogRoute *>());
            // first() must not be called on an empty list, so this step depends on the candidates
            // generated earlier in the block.
            panel->_openCandidatePrompt(controller.current().candidates.first());
            save(window.get(), u"dialog-full-candidate"_s + suffix);
            QTest::keyClick(window->findChild<FrontendDialogRoute *>(), Qt::Key_Escape);
            QTRY_VERIFY(!window->findChild<FrontendDialogRoute *>());
        }

        // The edit panel: a source image only, busy diverging in the idea mode.
        {
            Session session;
            PromptAssistController controller(*session.store, m_app->brands, PromptAssistVariant::Edit);
            auto *panel = new PromptAssistPanel(*session.store, controller, {});
            panel->section()->setExpanded(true);
            auto window = pictureWindow(brand, column({panel}), QSize(width, 700));
            controller.setSourceImage(picture(session.prefs.dir.path(), u"source.png"_s, QColor(220, 150, 60)));
            typeInto(panel->ideaField(), u"把天空换成黄昏"_s);
            RouteFault slow;
            slow.delay = std::chrono::milliseconds(3000);
            session.sim.scriptFault("POST", u"/api/ai/image-prompt-candidates"_s, slow);
            QTest::mouseClick(window->findChild<QPushButton *>(u"ideaDiverge"_s), Qt::LeftButton);
            save(window.get(), u"assist-edit-idea-busy"_s + suffix);
            // Lets the slowed request finish before the switch to the picture mode, so the next
            // picture shows the source image at rest.
            QTRY_VERIFY_WITH_TIMEOUT(!controller.current().isWorking(), 8000);
            controller.setAssistMode(_PromptAssistMode::Image);
            save(window.get(), u"assist-edit-picture-source"_s + suffix);
        }
        m_app->wear(u"kavrel"_s);
    }

    // The texts are copies written out here, so a wording changed on a screen has to be changed in
    // this list as well.
    void fixedTextsHaveGlyphs()
    {
        const QStringList texts{u"图片设置"_s, u"先选张数、分辨率和画面比例，其他参数可按需调整。"_s, u"高级设置"_s,
                                u"质量、背景、文件格式"_s, u"分辨率决定图片尺寸；质量和背景效果取决于当前模型的支持情况。"_s,
                                u"张数"_s, u"画面比例"_s, u"文件格式"_s, u"线路:"_s, u"一般"_s, u"记忆"_s,
                                u"正在恢复图片结果"_s, u"正在生成图片"_s, u"正在修改图片"_s,
                                u"等待时间较长，请保持应用运行，避免重复提交。若最终超时，可到图片记录查看结果。"_s,
                                u"AI 提示词助手"_s, u"思路推演 · 参考图识别"_s, u"查看全部"_s, u"填入"_s, u"发散"_s,
                                u"选择参考图"_s, u"更换参考图"_s, u"第 1 条"_s, u"关闭"_s, u"参考图详情"_s,
                                u"当前原图可直接，也可另选参考图。"_s, u"请先选择参考图"_s};
        for (const AppBrand &brand : AppBrands::all()) {
            m_app->wear(brand.id());
            // Read after wear(), inside the loop, so that each skin is checked with the
            // application font in force under it.
            const QFont font = QApplication::font();
            for (const QString &text : texts)
                QVERIFY2(missingGlyphs(font, text).isEmpty(), qPrintable(brand.id() + u": "_s + text));
        }
        m_app->wear(u"kavrel"_s);
    }

private:
    // Set when the test object is built, before initTestCase() creates the themed application, and
    // kept until after `m_app` is destroyed because it is declared first.
    ScopedEnv m_reduced{"KAVREL_REDUCED_MOTION", "1"};
    std::unique_ptr<ThemedApp> m_app;
};

QTEST_MAIN(CreationPicturesTest)
#include "tst_creation_pictures.moc"
