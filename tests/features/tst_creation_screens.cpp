// The two creation tabs as users meet them, against the local gateway: what the running task and the
// source allow, the results as they arrive, the preview, the drafts, and pictures of both screens
// in a light and a dark skin, narrow and wide (under the build folder, "tests/screens").

#include "busy_icon_button.h"
#include "center_notice.h"
#include "compact_dropdown_field.h"
#include "creation_controller.h"
#include "creation_result_card.h"
#include "creation_results.h"
#include "creation_workbench.h"
#include "dizadoveze_screen.h"
#include "edit_source_box.h"
#include "frontend_multi_line_edit.h"
#include "frontend_state_card.h"
#include "gateway_sim.h"
#include "image_preview_screen.h"
#include "image_settings_panel.h"
#include "inline_notice.h"
#include "page_stack.h"
#include "prompt_assist_controller.h"
#include "prompt_assist_panel.h"
#include "providers.h"
#include "task_helpers.h"
#include "text_block.h"
#include "viravezezada_screen.h"
#include "widget_fixture.h"

#include "app_context.h"

#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTest>

using namespace kavrel;
using namespace kavrel::sim;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

void typeInto(FrontendMultiLineEdit *field, const QString &text)
{
    field->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

void pressSubmitKeys(QWidget *field)
{
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
}

/// A signed-in user of the local gateway, the shared state and a window with a page stack.
struct Shell
{
    explicit Shell(ThemedApp &app, bool signIn = true, QSize size = {1400, 900})
    {
        if (sim.listen() == 0)
            qFatal("the local gateway did not start");
        sim.imageFaults().requestRecovery = false;
        store = std::make_unique<SessionStore>(*prefs.store,
                                               GatewayClient::Config{sim.origin(), prefs.dir.filePath(".cookies")});
        store->gatewayClient().init();
        if (signIn)
            store->publishSignedInUser(
                blockingWait(store->gatewayClient().login(u"demo"_s, u"Kavrel-demo-1"_s)).value("user"_L1).toObject());
        context = std::make_unique<AppContext>(AppContext{*store, app.brands, app.theme, app.motion, {}, {}});
        pages = new PageStack(app.motion, &window);
        window.resize(size);
        pages->resize(size);
        window.show();
        activate(&window);
    }
    ~Shell()
    {
        // The screens go first; the pictures they were still fetching finish while the session
        // store (and its image cache) is alive.
        delete pages;
        if (!waitForRequestsSettled(store->gatewayClient()))
            qWarning("requests still in flight at the end of the test");
    }
    Q_DISABLE_COPY_MOVE(Shell)

    template <typename Screen>
    Screen *open()
    {
        auto *screen = new Screen(*context);
        pages->push(screen);
        QTest::qWait(50);
        return screen;
    }

    GatewaySim sim;
    TempPreferences prefs;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<AppContext> context;
    QWidget window;
    PageStack *pages = nullptr;
};

QString picture(const QString &folder, const QString &name, QColor colour, QSize size = {640, 480})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = QDir(folder).filePath(name);
    image.save(path);
    return path;
}

/// Waits until the screen's kind has no task running.
bool waitForTaskEnd(const Shell &shell, int timeoutMs = 15000)
{
    return QTest::qWaitFor([&shell] { return !shell.store->activeImageTaskProvider.value(); }, timeoutMs);
}

} // namespace

class CreationScreensTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Motion stands still: the screens are in place as soon as they are pushed.
    void initTestCase()
    {
        m_reduced = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "1");
        m_app = std::make_unique<ThemedApp>();
    }

    void badgesFollowTheChannelRules_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QString>("badge");
        QTest::newRow("backup, general mode")
            << QJsonObject{{"provider_slot", "backup"}, {"image_mode", "general"}} << u"模式 一般·通道 备用"_s;
        QTest::newRow("primary, VIP") << QJsonObject{{"provider_slot", " PRIMARY "}, {"image_mode", "vip"}}
                                      << u"模式 VIP·通道 主用"_s;
        QTest::newRow("general slot") << QJsonObject{{"provider_slot", "general"}, {"image_mode", "general"}}
                                      << u"模式 一般·通道 一般"_s;
        QTest::newRow("the label wins")
            << QJsonObject{{"provider_slot", "backup"}, {"provider_slot_label", " 东区线路 "}, {"image_mode", "vip"}}
            << u"模式 VIP·通道 东区线路"_s;
        QTest::newRow("blank label, unknown slot")
            << QJsonObject{{"provider_slot", "local-1"}, {"provider_slot_label", "  "}, {"image_mode", "vip"}}
            << u"模式 VIP"_s;
        QTest::newRow("no line at all") << QJsonObject{{"model_name", "VIP模式:x"}} << u"模式 VIP"_s;
    }

    void badgesFollowTheChannelRules()
    {
        QFETCH(QJsonObject, item);
        QFETCH(QString, badge);
        QCOMPARE(CreationResultCard::badgeText(item), badge);
    }

    void whatBlocksCreatingBlocksTheButtonAndTheKeys_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("otherRuns");
        QTest::newRow("generate, edit runs") << false << true;
        QTest::newRow("edit, generate runs") << true << true;
        QTest::newRow("edit, no source") << true << false;
    }

    void whatBlocksCreatingBlocksTheButtonAndTheKeys()
    {
        QFETCH(bool, edit);
        QFETCH(bool, otherRuns);
        Shell shell(*m_app);
        CreationScreen *screen = edit ? static_cast<CreationScreen *>(shell.open<DizadovezeScreen>())
                                      : shell.open<ViravezezadaScreen>();
        // Opening the screen leaves the window active (no part opens a window of its own for a
        // moment), so the keys reach the window's shortcuts.
        QCOMPARE(QApplication::activeWindow(), &shell.window);
        if (edit && otherRuns)
            screen->controller().setSourceImage(picture(shell.prefs.dir.path(), u"s.png"_s, Qt::darkCyan));
        if (otherRuns)
            shell.store->activeImageTaskProvider.set(edit ? ImageTaskKind::Generate : ImageTaskKind::Edit);
        typeInto(screen->promptField(), u"一只猫"_s);
        QVERIFY(!screen->createButton()->isEnabled());
        QCOMPARE(screen->blockingNotice()->isVisible(), otherRuns);
        if (otherRuns)
            QCOMPARE(screen->blockingNotice()->text(), edit ? screen->controller().copy().generateBlocksEdit()
                                                            : screen->controller().copy().editBlocksGenerate());
        pressSubmitKeys(screen->promptField());
        QTest::qWait(100);
        QCOMPARE(shell.sim.imageSubmissionCount(), 0);
        QVERIFY(screen->findChildren<CenterNotice *>().isEmpty());

        // Once nothing blocks, the same keys start the task.
        if (edit && !otherRuns)
            screen->controller().setSourceImage(picture(shell.prefs.dir.path(), u"s.png"_s, Qt::darkCyan));
        shell.store->activeImageTaskProvider.set(std::nullopt);
        QVERIFY(screen->createButton()->isEnabled());
        QVERIFY(!screen->blockingNotice()->isVisible());
        pressSubmitKeys(screen->promptField());
        QVERIFY(waitForTaskEnd(shell));
        QTRY_COMPARE(screen->results()->cards().size(), 1);
        QCOMPARE(shell.sim.imageSubmissionCount(), 1);
    }

    void aNewSourceResetsTheAssistAndIsReadAtSending()
    {
        Shell shell(*m_app);
        auto *screen = shell.open<DizadovezeScreen>();
        const QString first = picture(shell.prefs.dir.path(), u"first.png"_s, Qt::darkCyan);
        const QString second = picture(shell.prefs.dir.path(), u"second.png"_s, Qt::darkMagenta);
        QString next = first;
        screen->setImagePicker([&next] { return next; });
        screen->_pickImage();
        QCOMPARE(screen->controller().sourceImage(), std::optional(first));
        QCOMPARE(screen->sourceBox()->source(), std::optional(first));
        QVERIFY(screen->changeSourceButton()->isVisible());
        // The picture mode reads the source while no reference picture is chosen.
        QCOMPARE(screen->assist().pictureForReading(), std::optional(first));

        blockingWait(screen->assist()._generatePromptFromIdea(u"换成夜景"_s));
        QVERIFY(!screen->assist().state(_PromptAssistMode::Idea).candidates.isEmpty());
        next = second;
        QTest::mouseClick(screen->changeSourceButton(), Qt::LeftButton);
        QCOMPARE(screen->controller().sourceImage(), std::optional(second));
        QVERIFY(screen->assist().state(_PromptAssistMode::Idea).candidates.isEmpty());
        QVERIFY(screen->assist().state(_PromptAssistMode::Image).candidates.isEmpty());
        QVERIFY(!screen->assist().assistImage());
        QCOMPARE(screen->assist().pictureForReading(), std::optional(second));

        // A cancelled pick changes nothing.
        next.clear();
        screen->_pickImage();
        QCOMPARE(screen->controller().sourceImage(), std::optional(second));

        // The file is read when the request goes: one deleted meanwhile fails in the error card.
        QVERIFY(QFile::remove(second));
        typeInto(screen->promptField(), u"加一顶帽子"_s);
        QTest::mouseClick(screen->createButton(), Qt::LeftButton);
        QVERIFY(waitForTaskEnd(shell));
        FrontendStateCard *card = screen->results()->stateCard();
        QTRY_VERIFY(card->isVisible());
        QVERIFY(card->isError());
        QCOMPARE(card->title(), m_app->brands.brand().recallFailedTitle);
        QVERIFY2(card->message().endsWith(u"\n可调整提示词后重新提交；若请求超时，请先到图片记录查看结果。"_s),
                 qPrintable(card->message()));
        QCOMPARE(shell.sim.imageSubmissionCount(), 0);
    }

    void resultsArriveOneByOneAndOpenInThePreview()
    {
        Shell shell(*m_app);
        shell.sim.imageFaults().workTime = 300ms;
        auto *screen = shell.open<ViravezezadaScreen>();
        typeInto(screen->promptField(), u"灯塔\n---\n星空\n---\n海浪"_s);
        screen->settingsPanel()->countField()->setFocus();
        ImageSettingsChoices choices = screen->controller().choices();
        choices.count = 3;
        screen->controller().setChoices(choices);
        QTest::mouseClick(screen->createButton(), Qt::LeftButton);

        // The status card stands over the results while the task runs; each image adds its card and
        // the cards already there stay the same widgets.
        QTRY_VERIFY(screen->results()->statusArea()->isVisible());
        QVERIFY(screen->createButton()->isBusy());
        QTRY_COMPARE(screen->results()->cards().size(), 1);
        CreationResultCard *firstCard = screen->results()->cards().constFirst();
        QTRY_COMPARE(screen->results()->cards().size(), 2);
        QCOMPARE(screen->results()->cards().constFirst(), firstCard);
        QVERIFY(waitForTaskEnd(shell));
        QCOMPARE(screen->results()->cards().size(), 3);
        QCOMPARE(screen->results()->cards().constFirst(), firstCard);
        QVERIFY(!screen->results()->statusArea()->isVisible());
        QCOMPARE(screen->results()->heading()->text(), u"本次结果 · 3 张"_s);

        // Enter on the second card opens the viewer there, over all three, captioned by their parts.
        CreationResultCard *second = screen->results()->cards().at(1);
        second->setFocus();
        QTest::keyClick(second, Qt::Key_Return);
        auto *preview = qobject_cast<ImagePreviewScreen *>(shell.pages->top());
        QVERIFY(preview);
        QCOMPARE(preview->currentIndex(), 1);
        QCOMPARE(preview->entries().size(), 3);
        QVERIFY(preview->allowSave());
        QStringList captions;
        for (const PreviewImageEntry &entry : preview->entries()) {
            captions << entry.prompt.value_or(QString());
            QCOMPARE(entry.displayName, std::optional(m_app->brands.brand().materializeVerb));
        }
        QCOMPARE(captions, (QStringList{u"灯塔"_s, u"星空"_s, u"海浪"_s}));
    }

    void promptAndIdeaComeBackForTheSameUserOnly()
    {
        Shell shell(*m_app);
        {
            auto *screen = shell.open<DizadovezeScreen>();
            typeInto(screen->promptField(), u"把天空换成晚霞"_s);
            typeInto(screen->assistPanel()->ideaField(), u"温暖"_s);
            shell.pages->replaceAll(new QWidget);
            QTest::qWait(20);
        }
        auto *again = shell.open<DizadovezeScreen>();
        QCOMPARE(again->promptField()->toPlainText(), u"把天空换成晚霞"_s);
        QCOMPARE(again->assistPanel()->ideaField()->toPlainText(), u"温暖"_s);
        // The other screen keeps its own draft.
        auto *generate = shell.open<ViravezezadaScreen>();
        QVERIFY(generate->promptField()->toPlainText().isEmpty());
    }

    void theBuiltInSetServesUntilTheCapabilitiesArrive()
    {
        Shell shell(*m_app, false);
        auto *screen = shell.open<ViravezezadaScreen>();
        // Signed out: the capabilities fail to load, the built-in set stays.
        QCOMPARE(screen->settingsPanel()->countField()->items().size(),
                 ImageCapabilities::builtIn().generate.maxImagesPerRequest);
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<int>("width");
        for (const char *skin : {"kavrel", "quenfield"}) {
            for (const int width : {900, 1400})
                QTest::addRow("%s %d", skin, width) << QString::fromLatin1(skin) << width;
        }
    }

    void pictures()
    {
        QFETCH(QString, skin);
        QFETCH(int, width);
        m_app->wear(skin);
        Shell shell(*m_app, true, {width, 900});
        const QString name = skin + u"-%1"_s.arg(width);
        const auto save = [&shell](const QString &file) {
            QTest::qWait(300);
            qDeleteAll(shell.window.findChildren<CenterNotice *>());
            const QString path = QDir(screensFolder()).absoluteFilePath(u"creation-screen-"_s + file + u".png"_s);
            QVERIFY2(shell.window.grab().save(path), qPrintable(path));
        };

        auto *generate = shell.open<ViravezezadaScreen>();
        save(u"generate-empty-"_s + name);
        shell.sim.imageFaults().workTime = 2000ms;
        typeInto(generate->promptField(), u"雨夜里的霓虹街道，电影感\n---\n清晨的雪山湖泊"_s);
        ImageSettingsChoices choices = generate->controller().choices();
        choices.count = 2;
        generate->controller().setChoices(choices);
        QTest::mouseClick(generate->createButton(), Qt::LeftButton);
        QTRY_VERIFY(generate->createButton()->isBusy());
        save(u"generate-running-"_s + name);
        QVERIFY(waitForTaskEnd(shell));
        QTRY_COMPARE(generate->results()->cards().size(), 2);
        save(u"generate-results-"_s + name);

        auto *edit = shell.open<DizadovezeScreen>();
        save(u"edit-empty-"_s + name);
        const QString source = picture(shell.prefs.dir.path(), u"source.png"_s, Qt::darkCyan, {800, 500});
        edit->setImagePicker([source] { return source; });
        edit->_pickImage();
        save(u"edit-source-"_s + name);
        // A generate task blocks editing.
        shell.store->activeImageTaskProvider.set(ImageTaskKind::Generate);
        save(u"edit-blocked-"_s + name);
        shell.store->activeImageTaskProvider.set(std::nullopt);
        QVERIFY(QFile::remove(source));
        typeInto(edit->promptField(), u"加一顶红色的帽子"_s);
        QTest::mouseClick(edit->createButton(), Qt::LeftButton);
        QVERIFY(waitForTaskEnd(shell));
        QTRY_VERIFY(edit->results()->stateCard()->isVisible());
        save(u"edit-error-"_s + name);
        m_app->wear(u"kavrel"_s);
    }

private:
    std::unique_ptr<ScopedEnv> m_reduced;
    std::unique_ptr<ThemedApp> m_app;
};

QTEST_MAIN(CreationScreensTest)
#include "tst_creation_screens.moc"
