// The prompt assist panel and its dialogs, driven as a user does, against the local gateway.

#include "all_candidates_dialog.h"
#include "blocking_wait.h"
#include "brand_notifier.h"
#include "busy_icon_button.h"
#include "center_notice.h"
#include "expandable_section.h"
#include "frontend_dialog.h"
#include "frontend_multi_line_edit.h"
#include "image_preview_screen.h"
#include "gateway_sim.h"
#include "keyboard_stable_dialog.h"
#include "page_stack.h"
#include "prompt_answers.h"
#include "prompt_assist_controller.h"
#include "prompt_assist_panel.h"
#include "prompt_candidate_toolbar.h"
#include "reference_thumbnail.h"
#include "providers.h"
#include "route_faults.h"
#include "task_helpers.h"
#include "text_block.h"
#include "widget_fixture.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace kavrel;
using namespace kavrel::sim;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

// Puts a real panel in a window over a simulated gateway, works it with clicks, keys and committed
// text, and checks the widgets, the controller's state and the create callbacks. PanelFixture
// signs in, builds the controller and the panel and offers helpers to type an idea, ask for
// candidates and read the centred notice. What the simulator answers next is set through
// promptAnswers() or a scripted fault, so that has to happen before the click. Widgets are found
// by object name, and dialogs, which open and close over several turns of the event loop, are
// awaited with the QTRY macros. PromptAnswerShape is declared a metatype to serve as a data
// column.
Q_DECLARE_METATYPE(kavrel::sim::PromptAnswerShape)

namespace {

// Shared by the tests that ask for candidates. Asking twice with the same idea is what lets two
// answers be compared text by text.
const QString kIdea = u"灯塔下的猫"_s;

/// A signed-in session against the local gateway, and a window holding a text-to-image panel.
struct PanelFixture
{
    PanelFixture()
    {
        // listen() returns 0 when it fails. It has to run before the client is configured, because
        // sim.origin() goes into that configuration.
        if (sim.listen() == 0)
            qFatal("the local gateway did not start");
        store = std::make_unique<SessionStore>(*prefs.store,
                                               GatewayClient::Config{sim.origin(), prefs.dir.filePath(".cookies")});
        store->gatewayClient().init();
        // The login is finished before the controller and the panel exist, so both start with a
        // signed-in session.
        blockingWait(store->gatewayClient().login(u"demo"_s, u"Kavrel-demo-1"_s));
        controller = std::make_unique<PromptAssistController>(*store, brands, PromptAssistVariant::Generate);
        window = openWindow({720, 900});
        auto *layout = new QVBoxLayout(window.get());
        // The two callbacks stand for the create actions and merely record what they are given.
        // They capture this, so the fixture has to stay at its address, which is why copying and
        // moving are disabled below.
        panel = new PromptAssistPanel(*store, *controller,
                                      {[this](const QString &one) { createdWithOne << one; },
                                       [this](const QStringList &all) { createdWithAll << all; }});
        layout->addWidget(panel);
        layout->addStretch();
        // The section is opened so that the controls inside are visible and can take clicks.
        // Processing events then lets the layout settle before the first one.
        panel->section()->setExpanded(true);
        QApplication::processEvents();
    }
    ~PanelFixture()
    {
        // The window goes first and takes the panel with it, because the panel refers to the
        // controller and the store. The store stays until the requests have settled.
        window.reset();
        controller.reset();
        if (!waitForRequestsSettled(store->gatewayClient()))
            qWarning("requests still in flight at the end of the test");
    }
    Q_DISABLE_COPY_MOVE(PanelFixture)

    void typeIdea(const QString &text)
    {
        // The text arrives as an input method commit, the way Chinese text is normally entered,
        // instead of as single key presses. The field gets the focus first, which also lets a test
        // check that a button takes it away.
        FrontendMultiLineEdit *field = panel->ideaField();
        field->setFocus();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(field, &commit);
    }
    // Returns null when no descendant of the window has this type and name, so the tests use it
    // both to wait for a dialog and to wait for its disappearance.
    template <typename T>
    T *find(const QString &name) const
    {
        return window->findChild<T *>(name);
    }
    void ask()
    {
        // Clicks the ask button of the idea page and waits until neither kind of request is
        // running in the current mode. The events processed last let the widgets catch up with the
        // new state.
        QTest::mouseClick(find<QPushButton>(u"ideaAsk"_s), Qt::LeftButton);
        QTRY_VERIFY(!controller->current().isWorking());
        QApplication::processEvents();
    }
    // A notice from an earlier step would still be found by noticeShown(), so tests that expect
    // none clear it first. Deleting null does nothing, so this may be called with no notice on
    // screen.
    void clearNotice() { delete window->findChild<CenterNotice *>(); }
    // Gives an empty string when there is no notice, which is how tests check that none appeared.
    [[nodiscard]] QString noticeShown() const
    {
        auto *notice = window->findChild<CenterNotice *>();
        return notice ? notice->message() : QString();
    }

    // Declared first, so the variable is set before the other members are built and stays set
    // until they are gone. Keep it at the top.
    ScopedEnv reduced{"KAVREL_REDUCED_MOTION", "1"};
    GatewaySim sim;
    TempPreferences prefs;
    BrandNotifier brands{*prefs.store};
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<PromptAssistController> controller;
    std::unique_ptr<QWidget> window;
    // Owned by the window through its layout, so the pointer is dead once the window is reset, and
    // must not be deleted here.
    PromptAssistPanel *panel = nullptr;
    // Filled by the panel's callbacks: a text for each creation with one candidate, and a whole
    // list for each creation with all of them.
    QStringList createdWithOne;
    QList<QStringList> createdWithAll;
};

} // namespace

class PromptAssistPanelTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The themed application is set up once, before the first test, and shared by all of them.
    void initTestCase() { m_app = std::make_unique<ThemedApp>(); }

    void emptyIdeaAndMissingPictureOnlyNotify()
    {
        PanelFixture f;
        f.typeIdea(u"  "_s);
        // Clicked directly instead of through ask(), since a blank idea starts no request to wait
        // for.
        QTest::mouseClick(f.find<QPushButton>(u"ideaAsk"_s), Qt::LeftButton);
        QCOMPARE(f.noticeShown(), u"请先写下咏唱思路"_s);
        // The button sent nothing and took the focus away from the field.
        QVERIFY(!f.panel->ideaField()->hasFocus());
        // The picture page has to be on screen before its button can be clicked.
        QTest::mouseClick(f.find<QWidget>(u"imageModeChip"_s), Qt::LeftButton);
        QVERIFY(f.find<QWidget>(u"picturePage"_s)->isVisible());
        QTest::mouseClick(f.find<QPushButton>(u"imageAsk"_s), Qt::LeftButton);
        // The first notice was not cleared in between, so the lookup has to find the new message
        // and not the old one.
        QCOMPARE(f.noticeShown(), u"请先选择参考图"_s);
        QVERIFY(f.store->gatewayClient().sessionUserId().has_value());
    }

    // The forms in which the gateway may deliver the same candidates. The panel must show no
    // difference between them.
    void everyShapeShowsTheSameThreeCandidates_data()
    {
        QTest::addColumn<PromptAnswerShape>("shape");
        QTest::newRow("object with a list") << PromptAnswerShape::ObjectList;
        QTest::newRow("bare list") << PromptAnswerShape::BareList;
        QTest::newRow("fenced JSON") << PromptAnswerShape::FencedJson;
        QTest::newRow("numbered text") << PromptAnswerShape::NumberedText;
    }

    void everyShapeShowsTheSameThreeCandidates()
    {
        QFETCH(PromptAnswerShape, shape);
        PanelFixture f;
        f.typeIdea(kIdea);
        f.ask();
        // The first answer, in the simulator's initial shape, sets the expected list. The second
        // ask uses the shape of the row and must be read into exactly the same three texts.
        const QStringList expected = f.controller->current().candidates;
        QCOMPARE(expected.size(), 3);
        f.sim.promptAnswers().shape = shape;
        f.ask();
        QCOMPARE(f.controller->current().candidates, expected);
        QCOMPARE(f.noticeShown(), f.controller->copy().generateReady());
        auto *toolbar = f.find<PromptCandidateToolbar>(u"promptCandidateToolbar"_s);
        QVERIFY(toolbar);
        QCOMPARE(toolbar->label(), u"咒文 1/3"_s);
        // The first of three is shown, so there is nothing to go back to and only the way forward
        // is open.
        QVERIFY(!toolbar->previousButton()->isEnabled());
        QVERIFY(toolbar->nextButton()->isEnabled());
        QTest::mouseClick(toolbar->nextButton(), Qt::LeftButton);
        QApplication::processEvents();
        // The toolbar is looked up again on each attempt, so the check doesn't depend on the
        // earlier pointer still being the toolbar on screen.
        QTRY_COMPARE(f.find<PromptCandidateToolbar>(u"promptCandidateToolbar"_s)->label(), u"咒文 2/3"_s);
    }

    void answersWithoutThreeCandidatesAndFailures()
    {
        PanelFixture f;
        f.typeIdea(kIdea);
        f.sim.promptAnswers().content = PromptAnswerContent::RepeatInFirstThree;
        f.ask();
        // With a repeat among the first three texts, two candidates remain, and the toolbar counts
        // those: 1/2, not 1/3.
        QCOMPARE(f.controller->current().candidates.size(), 2);
        auto *toolbar = f.find<PromptCandidateToolbar>(u"promptCandidateToolbar"_s);
        QCOMPARE(toolbar->label(), u"咒文 1/2"_s);

        // Nothing usable: the no-result line, no notice, the list emptied.
        f.sim.promptAnswers().content = PromptAnswerContent::EmptyList;
        // Fetched while still hidden and used to the end of the test, so the panel has to keep one
        // error line and show or hide it.
        auto *error = f.find<TextBlock>(u"assistError"_s);
        // The successful ask above left its notice behind, and it would be taken for a new one.
        f.clearNotice();
        f.ask();
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), f.controller->copy().generateNoResult());
        QVERIFY(!f.find<QWidget>(u"candidateSwitcher"_s)->isVisible());
        QCOMPARE(f.noticeShown(), QString());

        // A failure: its message inline, still no notice.
        f.sim.promptAnswers().content = PromptAnswerContent::Candidates;
        // The answers are set back to normal first, so the failure comes from this 502 alone. The
        // test asks for some message and doesn't tie it to the scripted detail.
        RouteFault fault;
        fault.status = 502;
        fault.detail = u"模型暂时不可用"_s;
        f.sim.scriptFault("POST", u"/api/ai/prompt-candidates"_s, fault);
        f.clearNotice();
        f.ask();
        QVERIFY(error->isVisible());
        QVERIFY2(!error->text().isEmpty(), qPrintable(error->text()));
        QCOMPARE(f.noticeShown(), QString());
        // The picture mode has its own (empty) error.
        f.controller->setAssistMode(_PromptAssistMode::Image);
        // The idea mode keeps its error, but the line shows that of the current mode, so switching
        // hides it.
        QVERIFY(!error->isVisible());
    }

    void allCandidatesDialogHandsTheCreateActionsTheirTexts()
    {
        PanelFixture f;
        f.typeIdea(kIdea);
        f.ask();
        const QStringList candidates = f.controller->current().candidates;
        QTest::mouseClick(f.find<QPushButton>(u"showAllCandidates"_s), Qt::LeftButton);
        QTRY_VERIFY(f.find<QWidget>(u"allCandidatesDialog"_s));
        QWidget *dialog = f.find<QWidget>(u"allCandidatesDialog"_s);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(dialog->width() <= 560);
        // The dialog may take up to 72% of the window's height: for a window 900 pixels high that
        // is 648.
        QVERIFY(dialog->height() <= int(f.window->height() * 0.72));
        QCOMPARE(f.find<TextBlock>(u"allCandidatesTitle"_s)->text(), u"全部咒文"_s);
        QCOMPARE(f.find<TextBlock>(u"allCandidatesCount"_s)->text(), u"共 3 条咒文"_s);
        QCOMPARE(f.find<QPushButton>(u"createWithAll"_s)->text(), u"全部咏唱（3 条）"_s);
        // Object names count from 1 and lists from 0, so useCandidate2 stands for candidates[1]
        // and index 1.
        QTest::mouseClick(f.find<QPushButton>(u"useCandidate2"_s), Qt::LeftButton);
        QTRY_COMPARE(f.createdWithOne, QStringList{candidates[1]});
        QCOMPARE(f.controller->current().index, 1);
        // Null means that the dialog has left the window, not just been hidden. This matters
        // because it is opened again right away under the same name.
        QTRY_VERIFY(!f.find<QWidget>(u"allCandidatesDialog"_s));

        QTest::mouseClick(f.find<QPushButton>(u"showAllCandidates"_s), Qt::LeftButton);
        QTRY_VERIFY(f.find<QPushButton>(u"createWithAll"_s));
        QTest::mouseClick(f.find<QPushButton>(u"createWithAll"_s), Qt::LeftButton);
        // One callback with the whole list is expected, not one per candidate.
        QTRY_COMPARE(f.createdWithAll.size(), 1);
        QCOMPARE(f.createdWithAll.first(), candidates);

        // "填入" of an entry fills the prompt with that candidate; Escape closes without a choice.
        QSignalSpy fills(f.controller.get(), &PromptAssistController::promptFilled);
        QTest::mouseClick(f.find<QPushButton>(u"showAllCandidates"_s), Qt::LeftButton);
        QTRY_VERIFY(f.find<QPushButton>(u"fillCandidate3"_s));
        // Entry 3 is candidates[2] in the list.
        QTest::mouseClick(f.find<QPushButton>(u"fillCandidate3"_s), Qt::LeftButton);
        QTRY_COMPARE(fills.size(), 1);
        QCOMPARE(fills[0][0].toString(), candidates[2]);
        QTRY_VERIFY(!f.find<QWidget>(u"allCandidatesDialog"_s));
        QTest::mouseClick(f.find<QPushButton>(u"showAllCandidates"_s), Qt::LeftButton);
        QTRY_VERIFY(f.find<QWidget>(u"allCandidatesDialog"_s));
        // The key goes to the dialog's route widget instead of the window. The counts below must
        // be the same as before it was opened: one fill and one single creation.
        QTest::keyClick(f.window->findChild<FrontendDialogRoute *>(), Qt::Key_Escape);
        QTRY_VERIFY(!f.find<QWidget>(u"allCandidatesDialog"_s));
        QCOMPARE(fills.size(), 1);
        QCOMPARE(f.createdWithOne.size(), 1);
    }

    void fullCandidateDialogFillsTheEditedText()
    {
        PanelFixture f;
        f.typeIdea(kIdea);
        f.ask();
        QSignalSpy fills(f.controller.get(), &PromptAssistController::promptFilled);
        QTest::mouseClick(f.find<QWidget>(u"candidatePreview"_s), Qt::LeftButton);
        QTRY_VERIFY(f.find<FrontendMultiLineEdit>(u"fullCandidateField"_s));
        auto *field = f.find<FrontendMultiLineEdit>(u"fullCandidateField"_s);
        QCOMPARE(field->toPlainText(), f.controller->current().candidates.first());
        // The editor is at least 8 lines high and grows to no more than 14.
        QCOMPARE(field->minimumLines(), 8);
        QCOMPARE(field->maximumLines(), 14);
        // Blanks and a line break surround the new text, and the fill must deliver it trimmed, as
        // "改过的咒文".
        field->setPlainText(u"  改过的咒文 \n"_s);
        QTest::mouseClick(f.find<QPushButton>(u"fullCandidateFill"_s), Qt::LeftButton);
        QTRY_COMPARE(fills.size(), 1);
        QCOMPARE(fills[0][0].toString(), u"改过的咒文"_s);
        // The list is not changed by edits in the dialog.
        QVERIFY(!f.controller->current().candidates.contains(u"改过的咒文"_s));
    }

    // On a creation screen the panel sits on a page of the window's stack: the picked reference
    // picture opens over it in the image viewer, titled as such and without saving, and closing
    // the viewer returns to the panel.
    void referencePictureOpensInTheViewer()
    {
        PanelFixture f;
        // The fixture placed the panel straight into the window. Here it is moved to a page of a
        // stack, since adding it to the page's layout also gives it a new parent, and the stack
        // then takes the first place and the free space in the window.
        auto *stack = new PageStack(m_app->motion);
        auto *page = new QWidget;
        (new QVBoxLayout(page))->addWidget(f.panel);
        stack->push(page);
        qobject_cast<QVBoxLayout *>(f.window->layout())->insertWidget(0, stack, 1);

        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString reference = f.prefs.dir.filePath(u"reference.png"_s);
        QVERIFY(image.save(reference));
        f.controller->setImagePicker([&] { return reference; });
        // Goes through the picker, as a user's choice would, which also switches to the picture
        // page where the thumbnail appears.
        blockingWait(f.controller->_pickAssistImagePrompt());
        QApplication::processEvents();

        auto *thumbnail = f.find<ReferenceThumbnail>(u"referenceThumbnail"_s);
        QVERIFY(thumbnail && thumbnail->isVisible());
        QCOMPARE(thumbnail->accessibleName(), u"参考图详情"_s);
        QTest::mouseClick(thumbnail, Qt::LeftButton);
        // The panel's page and the viewer on top of it make a depth of 2.
        QTRY_COMPARE(stack->depth(), 2);
        auto *viewer = qobject_cast<ImagePreviewScreen *>(stack->top());
        QVERIFY(viewer);
        QVERIFY(!viewer->allowSave());
        QCOMPARE(viewer->findChild<QLabel *>(u"previewTitle"_s)->text(), u"参考图详情"_s);

        QVERIFY(stack->pop());
        // The pop may need some turns of the event loop to finish, so the old page is awaited.
        QTRY_COMPARE(stack->top(), page);
        QVERIFY(f.panel->isVisible());
    }

    void toolbarLaysOutByItsWidth()
    {
        auto window = openWindow({600, 300});
        auto *layout = new QVBoxLayout(window.get());
        int shown = 0;
        // The toolbar is built on its own, without a controller. Just the show-all callback is
        // given; the last two arguments stay empty, and both arrows must come out disabled.
        auto *toolbar = new PromptCandidateToolbar(u"咒文 1/1"_s, u"上一条咒文"_s, u"下一条咒文"_s, Qt::red,
                                                   [&shown] { ++shown; }, {}, {});
        layout->addWidget(toolbar);
        layout->addStretch();
        QApplication::processEvents();
        // A single candidate: both arrows disabled, with their tooltips for screen readers.
        QVERIFY(!toolbar->previousButton()->isEnabled());
        QVERIFY(!toolbar->nextButton()->isEnabled());
        QCOMPARE(toolbar->nextButton()->accessibleName(), u"下一条咒文"_s);
        QVERIFY(toolbar->isOneRow());
        // Equal vertical centres show that the button and the arrows really share one row.
        QCOMPARE(toolbar->showAllButton()->geometry().center().y(), toolbar->nextButton()->geometry().center().y());
        QTest::mouseClick(toolbar->showAllButton(), Qt::LeftButton);
        QCOMPARE(shown, 1);

        // The toolbar gets the window's width less the two side margins, taken here to be equal.
        // With a one-row width of 400 and margins of 11, this makes the window 421 wide and leaves
        // 399, one pixel too few. The second resize gives 422 and exactly 400, where one row must
        // fit again.
        window->resize(toolbar->oneRowWidth() - 1 + 2 * layout->contentsMargins().left(), 300);
        QApplication::processEvents();
        QVERIFY(!toolbar->isOneRow());
        QVERIFY(toolbar->showAllButton()->isVisible());
        window->resize(toolbar->oneRowWidth() + 2 * layout->contentsMargins().left(), 300);
        QApplication::processEvents();
        QVERIFY(toolbar->isOneRow());
    }

private:
    // Lives as long as the test object, because the tests' windows and the page stack's motion
    // settings depend on it.
    std::unique_ptr<ThemedApp> m_app;
};

QTEST_MAIN(PromptAssistPanelTest)
#include "tst_prompt_assist_panel.moc"
