// The creation tabs end to end against the local gateway in-process: creating from every assist
// candidate at once and saving a result from the viewer, a tab switch in the real home shell while
// a task runs, an edit of a pasted picture, and the drafts across signing out and in.

#include "app_tab_stack.h"
#include "busy_icon_button.h"
#include "creation_controller.h"
#include "creation_results.h"
#include "creation_result_card.h"
#include "creation_shell.h"
#include "dizadoveze_screen.h"
#include "edit_source_box.h"
#include "expandable_section.h"
#include "home_controller.h"
#include "home_screen.h"
#include "image_preview_screen.h"
#include "compact_dropdown_field.h"
#include "image_settings_panel.h"
#include "route_faults.h"
#include "prompt_assist_controller.h"
#include "prompt_assist_panel.h"
#include "viravezezada_screen.h"

#include <QClipboard>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

void setCount(CreationScreen *screen, int count)
{
    ImageSettingsChoices choices = screen->controller().choices();
    choices.count = count;
    screen->controller().setChoices(choices);
}

} // namespace

class CreationE2eTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_reduced = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "1");
        m_app = std::make_unique<ThemedApp>();
    }

    // The assist's three candidates go at once through the all-candidates dialog's batch button:
    // three images, each captioned with its candidate; the viewer saves one of them.
    void allCandidatesAtOnceThenSaveOne()
    {
        CreationShell shell(*m_app);
        auto *screen = shell.open<ViravezezadaScreen>();
        PromptAssistPanel *panel = screen->assistPanel();
        panel->section()->setExpanded(true);
        typeInto(panel->ideaField(), u"雨夜里的街道"_s);
        QTest::mouseClick(panel->findChild<QPushButton *>(u"ideaAsk"_s), Qt::LeftButton);
        QTRY_VERIFY(!screen->assist().current().isWorking());
        const QStringList candidates = screen->assist().current().candidates;
        QCOMPARE(candidates.size(), 3);

        QTest::mouseClick(panel->findChild<QPushButton *>(u"showAllCandidates"_s), Qt::LeftButton);
        QTRY_VERIFY(shell.window.findChild<QPushButton *>(u"createWithAll"_s));
        QTest::mouseClick(shell.window.findChild<QPushButton *>(u"createWithAll"_s), Qt::LeftButton);
        QTRY_VERIFY(shell.store->activeImageTaskProvider.value().has_value());
        QVERIFY(waitForTaskEnd(shell));
        QTRY_COMPARE(screen->results()->cards().size(), 3);
        QCOMPARE(shell.sim.imageSubmissionCount(), 3);
        QCOMPARE(screen->controller().lastPrompt(), candidates.join(u"\n---\n"_s));

        screen->results()->openPreview(2);
        auto *preview = qobject_cast<ImagePreviewScreen *>(shell.pages->top());
        QVERIFY(preview);
        QCOMPARE(preview->currentIndex(), 2);
        QCOMPARE(preview->entries().at(2).prompt, std::optional(candidates.at(2)));
        const QString target = shell.prefs.dir.filePath(u"saved.png"_s);
        preview->setSaveLocationChooser([target](const SaveFileRequest &) { return std::optional(target); });
        QTest::mouseClick(preview->findChild<QPushButton *>(u"previewSave"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target) && !preview->saving(), 10000);
        QVERIFY(!QImage(target).isNull());
    }

    // Leaving the tab while its task runs and coming back finds the same screen, its status card
    // and the results that had arrived; the task goes on to the end meanwhile.
    void aTabSwitchDuringATaskKeepsStatusAndResults()
    {
        CreationShell shell(*m_app);
        shell.sim.imageFaults().workTime = 700ms;
        auto *home = new HomeScreen(*shell.context);
        shell.pages->push(home);
        QTest::qWait(50);
        home->selectTab(HomeController::materializeTab);
        auto *screen = qobject_cast<ViravezezadaScreen *>(home->tabs().tab(HomeController::materializeTab));
        QVERIFY(screen);
        typeInto(screen->promptField(), u"灯塔\n---\n星空\n---\n海浪"_s);
        setCount(screen, 3);
        QTest::mouseClick(screen->createButton(), Qt::LeftButton);
        QTRY_COMPARE(screen->results()->cards().size(), 1);
        CreationResultCard *first = screen->results()->cards().constFirst();

        home->selectTab(HomeController::galleryTab);
        QTest::qWait(100);
        home->selectTab(HomeController::materializeTab);
        QCOMPARE(home->tabs().tab(HomeController::materializeTab), screen);
        QVERIFY(screen->isVisible());
        if (shell.store->activeImageTaskProvider.value())
            QVERIFY(screen->results()->statusArea()->isVisible());
        QVERIFY(!screen->results()->cards().isEmpty());
        QCOMPARE(screen->results()->cards().constFirst(), first);
        QVERIFY(waitForTaskEnd(shell));
        QTRY_COMPARE(screen->results()->cards().size(), 3);
        QCOMPARE(screen->results()->cards().constFirst(), first);
        QVERIFY(!screen->results()->statusArea()->isVisible());
    }

    // The capabilities read again on a tab switch and on each activation of the application keep
    // the last answer in use meanwhile: the settings never fall back to the built-in set and back.
    void noJumpOnTabSwitchOrActivation()
    {
        CreationShell shell(*m_app);
        auto *home = new HomeScreen(*shell.context);
        shell.pages->push(home);
        home->selectTab(HomeController::materializeTab);
        auto *screen = qobject_cast<ViravezezadaScreen *>(home->tabs().tab(HomeController::materializeTab));
        QVERIFY(screen);
        const int builtIn = ImageCapabilities::builtIn().generate.maxImagesPerRequest;
        const auto shownCounts = [screen] { return int(screen->settingsPanel()->countField()->items().size()); };
        QTRY_VERIFY(shell.store->imageCapabilitiesProvider.value().hasData());
        const int answered = shownCounts();
        QVERIFY2(answered != builtIn, "the local gateway must offer another count than the built-in set");

        QList<int> seen;
        shell.store->imageCapabilitiesProvider.observe(screen, [&seen, &shownCounts](const auto &, const auto &) {
            seen << shownCounts();
        });
        const auto reads = [&shell] { return shell.sim.requestCount("GET", u"/api/meta/image-capabilities"_s); };
        for (const bool byTab : {true, false}) {
            sim::RouteFault slow;
            slow.delay = 300ms;
            shell.sim.scriptFault("GET", u"/api/meta/image-capabilities"_s, slow);
            const int before = reads();
            if (byTab) {
                home->selectTab(HomeController::galleryTab);
                home->selectTab(HomeController::materializeTab);
            } else {
                Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
            }
            QTRY_VERIFY(reads() > before);
            QCOMPARE(shownCounts(), answered); // while the read runs
            QTest::qWait(450);                 // the slow answer has come
            QCOMPARE(shownCounts(), answered);
        }
        shell.store->imageCapabilitiesProvider.forget(screen);
        QVERIFY(!seen.isEmpty());
        QVERIFY(!seen.contains(builtIn));
    }

    // A picture pasted from the clipboard is sent as the source of an edit.
    void anEditOfAPastedPicture()
    {
        QTemporaryDir cache;
        ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().toUtf8());
        CreationShell shell(*m_app);
        auto *screen = shell.open<DizadovezeScreen>();
        QImage image(QSize(400, 300), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QGuiApplication::clipboard()->setImage(image);
        pasteInto(screen->sourceBox());
        QTRY_VERIFY(screen->controller().sourceImage().has_value());
        typeInto(screen->promptField(), u"加一顶红色的帽子"_s);
        QTest::mouseClick(screen->createButton(), Qt::LeftButton);
        QTRY_VERIFY(shell.store->activeImageTaskProvider.value().has_value());
        QVERIFY(waitForTaskEnd(shell));
        QTRY_COMPARE(screen->results()->cards().size(), 1);
        QCOMPARE(shell.sim.imageSubmissionCount(), 1);
        QGuiApplication::clipboard()->clear();
    }

    // The prompt and the idea are the signed-in user's: gone while signed out, back after signing in.
    void draftsComeBackAfterSigningOutAndIn()
    {
        CreationShell shell(*m_app);
        {
            auto *screen = shell.open<ViravezezadaScreen>();
            typeInto(screen->promptField(), u"星空下的灯塔"_s);
            typeInto(screen->assistPanel()->ideaField(), u"安静"_s);
            shell.pages->replaceAll(new QWidget);
            QTest::qWait(20);
        }
        blockingWait(shell.store->gatewayClient().logout());
        shell.store->authStateProvider.set(std::nullopt);
        auto *signedOut = shell.open<ViravezezadaScreen>();
        QVERIFY(signedOut->promptField()->toPlainText().isEmpty());
        QVERIFY(signedOut->assistPanel()->ideaField()->toPlainText().isEmpty());
        shell.pages->replaceAll(new QWidget);
        QTest::qWait(20);

        shell.store->publishSignedInUser(
            blockingWait(shell.store->gatewayClient().login(u"demo"_s, u"Kavrel-demo-1"_s)).value("user"_L1).toObject());
        auto *again = shell.open<ViravezezadaScreen>();
        QCOMPARE(again->promptField()->toPlainText(), u"星空下的灯塔"_s);
        QCOMPARE(again->assistPanel()->ideaField()->toPlainText(), u"安静"_s);
    }

private:
    std::unique_ptr<ScopedEnv> m_reduced;
    std::unique_ptr<ThemedApp> m_app;
};

QTEST_MAIN(CreationE2eTest)
#include "tst_creation_e2e.moc"
