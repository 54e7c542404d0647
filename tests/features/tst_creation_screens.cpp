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
#include "expandable_section.h"
#include "frontend_multi_line_edit.h"
#include "frontend_state_card.h"
#include "gateway_sim.h"
#include "home_controller.h"
#include "home_screen.h"
#include "app_tab_stack.h"
#include "image_preview_screen.h"
#include "image_quota_status_card.h"
#include "image_settings_panel.h"
#include "image_task_status_card.h"
#include "inline_notice.h"
#include "page_stack.h"
#include "prompt_assist_controller.h"
#include "prompt_assist_panel.h"
#include "providers.h"
#include "task_helpers.h"
#include "text_block.h"
#include "viravezezada_screen.h"
#include "creation_shell.h"
#include "widget_fixture.h"

#include "app_context.h"

#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;
using namespace kavrel::sim;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

void pressSubmitKeys(QWidget *field)
{
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
}

/// Drags `mime` over the box and, when `drop`, lets it go there. Whether the box took the drag.
bool dragOnto(EditSourceBox *box, const QMimeData &mime, bool drop = true)
{
    const QPoint centre = box->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(box, &enter);
    if (!enter.isAccepted() || !drop)
        return enter.isAccepted();
    QDropEvent dropped(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &dropped);
    return dropped.isAccepted();
}

/// Mime data holding `urls`.
std::unique_ptr<QMimeData> urlData(const QList<QUrl> &urls)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls(urls);
    return mime;
}

QString centreNoticeOf(const QWidget *window)
{
    const auto *notice = window->findChild<CenterNotice *>();
    return notice ? notice->message() : QString();
}

/// Notes the layout passes and repaints of the widgets it watches ("name type").
class PassCounter final : public QObject
{
public:
    QStringList seen;

    void watch(QObject *object, QList<QEvent::Type> types)
    {
        m_types.insert(object, std::move(types));
        object->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_types.value(watched).contains(event->type()))
            seen << watched->objectName() + u' ' + QString::number(int(event->type()));
        return false;
    }

private:
    QHash<QObject *, QList<QEvent::Type>> m_types;
};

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
        CreationShell shell(*m_app);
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
        QVERIFY(shell.window.findChildren<CenterNotice *>().isEmpty()); // centred notices stand on the window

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
        CreationShell shell(*m_app);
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

    // A dropped local picture file (judged by its content) becomes the source as a picked one;
    // anything else is refused while the drag hovers, remote addresses too; the hover shows.
    void dropsOnTheSourceBox()
    {
        CreationShell shell(*m_app);
        auto *screen = shell.open<DizadovezeScreen>();
        EditSourceBox *box = screen->sourceBox();
        QCOMPARE(box->accessibleDescription(), u"也可拖入图片，或按 Ctrl+V 粘贴"_s);
        const QString png = picture(shell.prefs.dir.path(), u"a.png"_s, Qt::darkCyan);
        const QString named = shell.prefs.dir.filePath(u"picture.dat"_s);
        QVERIFY(QFile::copy(png, named));
        QFile text(shell.prefs.dir.filePath(u"notes.png"_s));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();

        QVERIFY(!dragOnto(box, *urlData({QUrl::fromLocalFile(text.fileName())})));
        QVERIFY(!dragOnto(box, *urlData({QUrl(u"https://example.com/cat.png"_s)})));
        QVERIFY(!box->isDragHovering());
        QCOMPARE(screen->controller().sourceImage(), std::nullopt);

        // Hovering shows; leaving takes it back.
        const auto offered = urlData({QUrl::fromLocalFile(named), QUrl::fromLocalFile(png)});
        QVERIFY(dragOnto(box, *offered, false));
        QVERIFY(box->isDragHovering());
        QDragLeaveEvent leave;
        QApplication::sendEvent(box, &leave);
        QVERIFY(!box->isDragHovering());

        // The first of several, used as it is.
        QVERIFY(dragOnto(box, *offered));
        QVERIFY(!box->isDragHovering());
        QCOMPARE(screen->controller().sourceImage(), std::optional(named));
        QCOMPARE(screen->assist().pictureForReading(), std::optional(named));
        QVERIFY(QFileInfo::exists(named));
    }

    // Control+V: a picture on the clipboard becomes the source, written to an owner-only PNG
    // (a spinner meanwhile); text still pastes into a text field; during a task the busy notice;
    // a written file stays while a task may read it and goes once replaced and unused.
    void pasteOfTheSource()
    {
        QTemporaryDir cache;
        ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().toUtf8());
        CreationShell shell(*m_app);
        auto *screen = shell.open<DizadovezeScreen>();
        EditSourceBox *box = screen->sourceBox();
        QClipboard *clipboard = QGuiApplication::clipboard();
        QImage image(QSize(320, 200), QImage::Format_RGB32);
        image.fill(Qt::darkMagenta);

        // Image data, the focus outside any text field.
        clipboard->setImage(image);
        pasteInto(box);
        QVERIFY(box->isPreparing());
        QTRY_VERIFY(screen->controller().sourceImage().has_value());
        QVERIFY(!box->isPreparing());
        const QString written = *screen->controller().sourceImage();
        QVERIFY2(written.startsWith(cache.path()), qPrintable(written));
        QCOMPARE(QImageReader(written).read().convertToFormat(QImage::Format_RGB32), image);
        QCOMPARE(QFileInfo(written).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(box->source(), std::optional(written));

        // Text beside a picture goes into the focused text field as before.
        auto *both = new QMimeData;
        both->setText(u"换成夜景"_s);
        both->setImageData(image);
        clipboard->setMimeData(both);
        pasteInto(screen->promptField());
        QCOMPARE(screen->promptField()->toPlainText(), u"换成夜景"_s);
        QCOMPARE(screen->controller().sourceImage(), std::optional(written));

        // With text only, a paste outside a text field changes nothing.
        clipboard->setText(u"文字"_s);
        pasteInto(box);
        QCOMPARE(screen->controller().sourceImage(), std::optional(written));

        // A local picture file on the clipboard, pasted in the prompt field (no text beside it).
        const QString file = picture(shell.prefs.dir.path(), u"b.png"_s, Qt::darkYellow);
        auto *files = new QMimeData;
        files->setUrls({QUrl::fromLocalFile(file)});
        clipboard->setMimeData(files);
        // The written file is the source of a task that runs: a replacement is refused, the file stays.
        shell.store->activeImageTaskProvider.set(ImageTaskKind::Edit);
        pasteInto(screen->promptField());
        QCOMPARE(centreNoticeOf(&shell.window), screen->controller().copy().editBusy());
        QCOMPARE(screen->controller().sourceImage(), std::optional(written));
        qDeleteAll(shell.window.findChildren<CenterNotice *>());
        QVERIFY(dragOnto(box, *urlData({QUrl::fromLocalFile(file)})));
        QCOMPARE(centreNoticeOf(&shell.window), screen->controller().copy().editBusy());
        shell.store->activeImageTaskProvider.set(std::nullopt);

        pasteInto(screen->promptField());
        QCOMPARE(screen->controller().sourceImage(), std::optional(file));
        QVERIFY(!QFileInfo::exists(written));
        QVERIFY(QFileInfo::exists(file));

        // A written source whose screen goes while a task runs stays until the task has ended.
        clipboard->setImage(image);
        pasteInto(box);
        QTRY_VERIFY(screen->controller().sourceImage() != std::optional(file));
        const QString second = *screen->controller().sourceImage();
        shell.store->activeImageTaskProvider.set(ImageTaskKind::Edit);
        shell.pages->replaceAll(new QWidget);
        QTest::qWait(20);
        QVERIFY(QFileInfo::exists(second));
        shell.store->activeImageTaskProvider.set(std::nullopt);
        QVERIFY(!QFileInfo::exists(second));
        clipboard->clear();
    }

    void resultsArriveOneByOneAndOpenInThePreview()
    {
        CreationShell shell(*m_app);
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

    // The status card's clock rewrites its own line only: over ten ticks no layout pass reaches the
    // columns or the screen, and no result card repaints.
    void theClockTickLaysOutNothingBeyondTheCard()
    {
        CreationShell shell(*m_app);
        shell.sim.imageFaults().workTime = 4000ms;
        auto *screen = shell.open<ViravezezadaScreen>();
        typeInto(screen->promptField(), u"海边的灯塔"_s);
        ImageSettingsChoices choices = screen->controller().choices();
        choices.count = 2;
        screen->controller().setChoices(choices);
        QTest::mouseClick(screen->createButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(screen->results()->cards().size() == 1, 10000);
        QTest::qWait(1000); // the picture is fetched and drawn
        QVERIFY(screen->results()->statusCard()->isVisible());

        // The columns and the screen may paint where the card's line changed (they lie behind it);
        // they must not be laid out. The result cards must not even repaint.
        PassCounter passes;
        for (QWidget *widget : {static_cast<QWidget *>(screen), static_cast<QWidget *>(screen->workbench()),
                                screen->findChild<QWidget *>(u"workbenchColumn"_s),
                                screen->findChild<QWidget *>(u"workbenchResults"_s),
                                static_cast<QWidget *>(screen->results())})
            passes.watch(widget, {QEvent::LayoutRequest});
        for (CreationResultCard *card : screen->results()->cards()) {
            card->setObjectName(u"resultCard"_s);
            passes.watch(card, {QEvent::LayoutRequest, QEvent::Paint});
        }
        // Each tick a second later, and once across the minute (the line grows "m 分").
        ImageTaskStatusCard *status = screen->results()->statusCard();
        QDateTime now = QDateTime::currentDateTime().addSecs(55);
        status->setClock([&now] { return now; });
        QStringList lines;
        for (int i = 0; i < 10; ++i) {
            now = now.addSecs(1);
            status->tick();
            lines << status->progressText();
            QTest::qWait(20);
        }
        QCOMPARE(screen->results()->cards().size(), 1); // the second image is still being made
        QCOMPARE(lines.removeDuplicates(), 0);
        QVERIFY2(passes.seen.isEmpty(), qPrintable(passes.seen.join(u", "_s)));
        status->setClock([] { return QDateTime::currentDateTime(); });
        QVERIFY(waitForTaskEnd(shell));
    }

    void promptAndIdeaComeBackForTheSameUserOnly()
    {
        CreationShell shell(*m_app);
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
        CreationShell shell(*m_app, false);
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
            for (const int width : {800, 900, 1400})
                QTest::addRow("%s %d", skin, width) << QString::fromLatin1(skin) << width;
        }
    }

    // Both tabs in the real home shell (the bottom bar at 800, the rail beyond): empty, with the
    // assist's candidates, running, with results; the edit tab with a drag hovering, with a
    // source, blocked by the other kind, and with the error card.
    void pictures()
    {
        QFETCH(QString, skin);
        QFETCH(int, width);
        m_app->wear(skin);
        CreationShell shell(*m_app, true, {width, 900});
        auto *home = new HomeScreen(*shell.context);
        shell.pages->push(home);
        QTest::qWait(50);
        const QString name = skin + u"-%1"_s.arg(width);
        const auto save = [&shell](const QString &file) {
            QTest::qWait(300);
            qDeleteAll(shell.window.findChildren<CenterNotice *>());
            const QString path = QDir(screensFolder()).absoluteFilePath(u"creation-screen-"_s + file + u".png"_s);
            QVERIFY2(shell.window.grab().save(path), qPrintable(path));
        };

        home->selectTab(HomeController::materializeTab);
        auto *generate = qobject_cast<ViravezezadaScreen *>(home->tabs().tab(HomeController::materializeTab));
        QVERIFY(generate);
        save(u"generate-empty-"_s + name);
        PromptAssistPanel *panel = generate->assistPanel();
        panel->section()->setExpanded(true);
        typeInto(panel->ideaField(), u"雨夜里的街道"_s);
        QTest::mouseClick(panel->findChild<QPushButton *>(u"ideaAsk"_s), Qt::LeftButton);
        QTRY_VERIFY(!generate->assist().current().isWorking());
        generate->workbench()->controlsScrollArea()->ensureWidgetVisible(panel, 0, 0);
        save(u"generate-candidates-"_s + name);
        generate->workbench()->controlsScrollArea()->ensureWidgetVisible(generate->quotaCard(), 0, 0);
        shell.sim.imageFaults().workTime = 2000ms;
        typeInto(generate->promptField(), u"雨夜里的霓虹街道，电影感\n---\n清晨的雪山湖泊"_s);
        ImageSettingsChoices choices = generate->controller().choices();
        choices.count = 2;
        generate->controller().setChoices(choices);
        QTest::mouseClick(generate->createButton(), Qt::LeftButton);
        QTRY_VERIFY(generate->createButton()->isBusy());
        // In one column the results follow the controls: they are brought into view.
        generate->workbench()->controlsScrollArea()->ensureWidgetVisible(generate->results(), 0, 0);
        save(u"generate-running-"_s + name);
        QVERIFY(waitForTaskEnd(shell));
        QTRY_COMPARE(generate->results()->cards().size(), 2);
        save(u"generate-results-"_s + name);

        home->selectTab(HomeController::recallTab);
        auto *edit = qobject_cast<DizadovezeScreen *>(home->tabs().tab(HomeController::recallTab));
        QVERIFY(edit);
        save(u"edit-empty-"_s + name);
        QMimeData offered;
        QImage image(QSize(320, 200), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        offered.setImageData(image);
        QVERIFY(dragOnto(edit->sourceBox(), offered, false));
        save(u"edit-drag-"_s + name);
        QDragLeaveEvent leave;
        QApplication::sendEvent(edit->sourceBox(), &leave);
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
        edit->workbench()->controlsScrollArea()->ensureWidgetVisible(edit->results(), 0, 0);
        save(u"edit-error-"_s + name);
        m_app->wear(u"kavrel"_s);
    }

private:
    std::unique_ptr<ScopedEnv> m_reduced;
    std::unique_ptr<ThemedApp> m_app;
};

QTEST_MAIN(CreationScreensTest)
#include "tst_creation_screens.moc"
