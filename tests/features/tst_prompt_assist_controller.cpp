// The prompt assist's logic without widgets: both modes and both screens, against the scripted
// gateway.

#include "blocking_wait.h"
#include "brand_notifier.h"
#include "prompt_assist_controller.h"
#include "providers.h"
#include "scripted_gateway.h"
#include "task_helpers.h"
#include "ui_test_support.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

// Runs the prompt assist controller against a gateway that plays back prepared answers, and
// compares what it sends, keeps and signals. A test builds a Fixture, scripts a reply for the idea
// or picture route, runs one of the controller's tasks to its end with blockingWait and then reads
// the recorded requests, the state of a mode and the signals a spy caught. Replies are scripted
// before the call that needs them. Tests about timing delay the reply and keep the task in a
// variable, so that the state between request and answer can be seen. ScriptedReply is declared a
// metatype because whole replies travel as a column of a data table.
Q_DECLARE_METATYPE(kavrel::test::ScriptedReply)

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kIdeaPath = u"/api/ai/prompt-candidates"_s;
const QString kImagePath = u"/api/ai/image-prompt-candidates"_s;

// Builds a 200 answer: candidates({甲, 乙}) gives {"candidates": ["甲", "乙"]}. The texts go out
// exactly as given, so blanks around them reach the controller and its trimming can be checked.
ScriptedReply candidates(const QStringList &texts)
{
    return ScriptedReply::json(200, QJsonObject{{"candidates", QJsonArray::fromStringList(texts)}});
}

// Keeps one controller and what it depends on alive for the length of a test. Tests may reset the
// controller early, but the store has to stay until the destructor has waited for its requests.
struct Fixture
{
    explicit Fixture(PromptAssistVariant variant = PromptAssistVariant::Generate)
    {
        // Listening comes first because the origin handed to the client below has to name the port
        // that was obtained. Without a port no test can work, so the whole run is aborted.
        if (!gateway.listen())
            qFatal("no port for the scripted gateway");
        store = std::make_unique<SessionStore>(*prefs.store,
                                               GatewayClient::Config{gateway.origin(), prefs.dir.filePath(".cookies")});
        store->gatewayClient().init();
        controller = std::make_unique<PromptAssistController>(*store, brands, variant);
    }
    ~Fixture()
    {
        // The controller goes first, so it can start nothing new during the wait, while the store
        // stays alive because the wait uses its client. A test that has already reset the
        // controller is fine here, since resetting an empty pointer does nothing.
        controller.reset();
        if (!waitForRequestsSettled(store->gatewayClient()))
            qWarning("requests still in flight at the end of the test");
    }
    Q_DISABLE_COPY_MOVE(Fixture)

    /// A small picture in the test's folder.
    QString picture(const QString &name)
    {
        // QImage leaves new pixels uninitialised, hence the fill. save() picks the format from the
        // suffix, so the name passed in needs one such as ".png". The returned path is absolute or
        // relative as the test folder's path is.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = prefs.dir.filePath(name);
        image.save(path);
        return path;
    }

    // Members are destroyed in reverse order, so the controller and the store go before the
    // brands, preferences and gateway they were built from. Keep that order when adding a member.
    ScriptedGateway gateway;
    TempPreferences prefs;
    BrandNotifier brands{*prefs.store};
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<PromptAssistController> controller;
};

} // namespace

class PromptAssistControllerTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ideaCandidatesArriveWithANoticeAndSurviveModeSwitches()
    {
        Fixture f;
        // Four texts come back, the first with blanks around it. The expected list further down
        // holds three: the first is trimmed to "一只猫" and the fourth, "四条鱼", is cut off.
        f.gateway.on("POST", kIdeaPath, candidates({u" 一只猫 "_s, u"两只狗"_s, u"三只鸟"_s, u"四条鱼"_s}));
        QSignalSpy notices(f.controller.get(), &PromptAssistController::notice);
        blockingWait(f.controller->_generatePromptFromIdea(u"  猫和狗  "_s));
        const QList<RecordedRequest> sent = f.gateway.requests("POST", kIdeaPath);
        QCOMPARE(sent.size(), 1);
        // The idea was entered as "  猫和狗  " and has to leave trimmed, along with the number of
        // candidates wanted.
        QCOMPARE(sent[0].json.toObject(), (QJsonObject{{"idea", u"猫和狗"_s}, {"count", 3}}));

        const PromptAssistModeState &idea = f.controller->state(_PromptAssistMode::Idea);
        QCOMPARE(idea.candidates, (QStringList{u"一只猫"_s, u"两只狗"_s, u"三只鸟"_s}));
        QVERIFY(!idea.busy);
        QVERIFY(!idea.error);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), f.controller->copy().generateReady());

        // The index survives a trip to the picture mode and back; the picture mode has its own list.
        f.controller->_setActiveCandidateIndex(2);
        f.controller->setAssistMode(_PromptAssistMode::Image);
        // No picture has been read yet, so this mode has no current candidate, even though the
        // idea mode stands at index 2.
        QVERIFY(!f.controller->current().currentCandidate());
        f.controller->setAssistMode(_PromptAssistMode::Idea);
        QCOMPARE(f.controller->current().currentCandidate(), std::optional<QString>(u"三只鸟"_s));
        // Out-of-range indexes are clamped.
        f.controller->_setActiveCandidateIndex(9);
        // Three candidates allow the indexes 0 to 2, so 9 becomes 2 and, below, -1 becomes 0.
        QCOMPARE(f.controller->current().index, 2);
        f.controller->_setActiveCandidateIndex(-1);
        QCOMPARE(f.controller->current().index, 0);
    }

    // Crosses the two screen variants with the two kinds of input, as the wording differs in all
    // four cases. The variant travels as an int, which needs no metatype declaration, and the test
    // casts it back.
    void emptyIdeasAndMissingPicturesOnlyNotify_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("expected");
        QTest::newRow("generate idea") << int(PromptAssistVariant::Generate) << false << u"请先写下咏唱思路"_s;
        QTest::newRow("edit idea") << int(PromptAssistVariant::Edit) << false << u"请先写下回归意图"_s;
        QTest::newRow("generate picture") << int(PromptAssistVariant::Generate) << true << u"请先选择参考图"_s;
        QTest::newRow("edit picture") << int(PromptAssistVariant::Edit) << true << u"请先选择需要回归的原图"_s;
    }

    void emptyIdeasAndMissingPicturesOnlyNotify()
    {
        QFETCH(int, variant);
        QFETCH(bool, picture);
        QFETCH(QString, expected);
        Fixture f{PromptAssistVariant(variant)};
        QSignalSpy notices(f.controller.get(), &PromptAssistController::notice);
        // The idea consists of a space, an ideographic space (U+3000) and a line break, and must
        // count as empty. The picture rows take a different entry point per variant; for Edit,
        // pictureForReading() is empty because neither a source nor a reference was set.
        if (!picture)
            blockingWait(f.controller->_generatePromptFromIdea(u" \u3000\n"_s));
        else if (variant == int(PromptAssistVariant::Generate))
            blockingWait(f.controller->_recognizeSelectedImagePrompt());
        else
            blockingWait(f.controller->_runImagePromptAssist(false, f.controller->pictureForReading()));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), expected);
        // Asked without a route, so a request to either path would fail the test.
        QVERIFY(f.gateway.requests().isEmpty());
        QVERIFY(!f.controller->current().isWorking());
    }

    // keepsList tells what happens to the two candidates fetched earlier. A successful answer with
    // nothing in it empties the list, while a gateway error or a broken connection leaves it as it
    // was.
    void failuresAndEmptyAnswersSetTheErrorWithoutNotice_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("keepsList");
        QTest::newRow("nothing usable") << ScriptedReply::json(200, QJsonObject{{"candidates", QJsonArray{}}})
                                        << u"没有生成可用咒文，请换个描述再试。"_s << false;
        QTest::newRow("gateway detail") << ScriptedReply::json(503, QJsonObject{{"detail", u"模型繁忙"_s}})
                                        << u"模型繁忙"_s << true;
        // No fixed text is expected for a broken connection. The empty string makes the test check
        // just that some message is set.
        QTest::newRow("dropped") << ScriptedReply::dropped() << QString() << true;
    }

    void failuresAndEmptyAnswersSetTheErrorWithoutNotice()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, error);
        QFETCH(bool, keepsList);
        Fixture f;
        // The first request gets two candidates and the second the reply under test, so there is a
        // list that the second can keep or lose.
        f.gateway.onSequence("POST", kIdeaPath, {candidates({u"甲"_s, u"乙"_s}), reply});
        blockingWait(f.controller->_generatePromptFromIdea(u"想法"_s));
        // Created after the first request on purpose: that one succeeds and gives a notice, which
        // would break the isEmpty() check.
        QSignalSpy notices(f.controller.get(), &PromptAssistController::notice);
        blockingWait(f.controller->_generatePromptFromIdea(u"想法"_s));
        const PromptAssistModeState &idea = f.controller->current();
        QVERIFY(notices.isEmpty());
        QVERIFY(!idea.busy);
        QVERIFY(idea.error && !idea.error->isEmpty());
        if (!error.isEmpty())
            QCOMPARE(*idea.error, error);
        QCOMPARE(idea.candidates.size(), keepsList ? 2 : 0);
        // The next request of the mode clears the error while it runs.
        f.gateway.on("POST", kIdeaPath, candidates({u"丙"_s}).withDelay(200));
        QSignalSpy changes(f.controller.get(), &PromptAssistController::changed);
        // The task is kept instead of awaited. The call returns at its first wait with the busy
        // flag already set and the old error cleared, and the 200 ms delay leaves time to check
        // both before the answer.
        auto task = f.controller->_generatePromptFromIdea(u"想法"_s);
        QVERIFY(f.controller->current().busy);
        QVERIFY(!f.controller->current().error);
        blockingWait(std::move(task));
        QCOMPARE(f.controller->current().candidates, QStringList{u"丙"_s});
    }

    void editPicturesUseTheReferenceElseTheSourceAndResetOnANewSource()
    {
        Fixture f(PromptAssistVariant::Edit);
        const QString source = f.picture(u"source.png"_s);
        const QString reference = f.picture(u"reference.png"_s);
        f.gateway.on("POST", kImagePath, candidates({u"改成夜景"_s, u"改成雪景"_s}));
        // This route is scripted although it must stay unused, so that a request sent here by
        // mistake is answered and recorded, and the check on kIdeaPath below reports it.
        f.gateway.on("POST", kIdeaPath, candidates({u"不应调用"_s}));

        f.controller->setSourceImage(source);
        QCOMPARE(f.controller->pictureForReading(), std::optional<QString>(source));
        blockingWait(f.controller->_runImagePromptAssist(true, f.controller->pictureForReading()));
        QList<RecordedRequest> sent = f.gateway.requests("POST", kImagePath);
        QCOMPARE(sent.size(), 1);
        // The upload carries the bare file name, not the path in the test's folder.
        QCOMPARE(sent[0].part("image")->fileName, u"source.png"_s);
        QCOMPARE(sent[0].part("divergent")->data, QByteArray("1"));
        QCOMPARE(f.controller->state(_PromptAssistMode::Image).candidates.size(), 2);

        // Edit intentions go to the picture route as text; the idea list is kept apart.
        blockingWait(f.controller->_generatePromptFromIdea(u"换成夜晚"_s));
        sent = f.gateway.requests("POST", kImagePath);
        // The gateway's record keeps growing, so the text request is the second entry, after the
        // picture request from above.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].part("idea")->data, u"换成夜晚"_s.toUtf8());
        // The source picture is still set, yet a text request carries neither the picture nor the
        // divergent flag.
        QVERIFY(!sent[1].part("image"));
        QVERIFY(!sent[1].part("divergent"));
        QVERIFY(f.gateway.requests("POST", kIdeaPath).isEmpty());

        // A reference picture is read instead of the source; picking it clears only the picture list.
        f.controller->setImagePicker([&] { return reference; });
        blockingWait(f.controller->_pickAssistImagePrompt());
        QCOMPARE(f.controller->assistImage(), std::optional<QString>(reference));
        // Picking also switches to the picture mode. The two idea candidates counted below came
        // from the text request and must survive the pick.
        QCOMPARE(f.controller->assistMode(), _PromptAssistMode::Image);
        QVERIFY(f.controller->state(_PromptAssistMode::Image).candidates.isEmpty());
        QCOMPARE(f.controller->state(_PromptAssistMode::Idea).candidates.size(), 2);
        QCOMPARE(f.controller->pictureForReading(), std::optional<QString>(reference));

        // A cancelled pick changes nothing.
        f.controller->setImagePicker([] { return QString(); });
        blockingWait(f.controller->_pickAssistImagePrompt());
        // An empty path from the picker stands for a cancelled choice, so the earlier reference
        // stays.
        QCOMPARE(f.controller->assistImage(), std::optional<QString>(reference));

        // A new source image starts over.
        f.controller->setSourceImage(f.picture(u"other.png"_s));
        QCOMPARE(f.controller->assistMode(), _PromptAssistMode::Idea);
        QVERIFY(!f.controller->assistImage());
        QVERIFY(f.controller->state(_PromptAssistMode::Idea).candidates.isEmpty());
    }

    void aRunningRequestHoldsBackItsModeAndAStaleAnswerIsDropped()
    {
        Fixture f(PromptAssistVariant::Edit);
        f.controller->setSourceImage(f.picture(u"source.png"_s));
        f.gateway.on("POST", kImagePath, candidates({u"旧的"_s}).withDelay(300));
        auto divergent = f.controller->_runImagePromptAssist(true, f.controller->pictureForReading());
        // No mode was chosen in this test, and a new source starts in the idea mode. Finding the
        // flag in current() therefore also shows that the run switched to the picture mode.
        QVERIFY(f.controller->current().divergeBusy);
        // Either request of the mode keeps the other from starting.
        blockingWait(f.controller->_runImagePromptAssist(false, f.controller->pictureForReading()));
        // The first request may still be on its way to the gateway, so its arrival is awaited. The
        // pause after it gives a wrongly started second request time to show up before the count
        // is taken again.
        QTRY_COMPARE(f.gateway.requests("POST", kImagePath).size(), 1);
        QTest::qWait(50);
        QCOMPARE(f.gateway.requests("POST", kImagePath).size(), 1);
        // The answer arrives after the source changed: it belongs to the old picture.
        f.controller->setSourceImage(f.picture(u"other.png"_s));
        // Waiting for the task makes sure the late answer has really been handled before the list
        // is checked.
        blockingWait(std::move(divergent));
        QVERIFY(f.controller->state(_PromptAssistMode::Image).candidates.isEmpty());
        // Dropping the answer must still release the busy flags, or the mode would refuse further
        // requests.
        QVERIFY(!f.controller->state(_PromptAssistMode::Image).isWorking());
    }

    void aControllerGoneDuringTheWaitIsLeftAlone()
    {
        Fixture f;
        f.gateway.on("POST", kIdeaPath, candidates({u"甲"_s}).withDelay(200));
        auto task = f.controller->_generatePromptFromIdea(u"想法"_s);
        // The task is suspended on the 200 ms answer when its controller is destroyed. It must
        // resume and finish without touching the freed object; reaching the end of the test is the
        // whole check.
        f.controller.reset();
        blockingWait(std::move(task));
    }

    void fillingTakesTheCurrentCandidateTrimmed()
    {
        Fixture f;
        QSignalSpy fills(f.controller.get(), &PromptAssistController::promptFilled);
        QSignalSpy notices(f.controller.get(), &PromptAssistController::notice);
        // Nothing has been fetched yet, so filling must answer with a notice and leave
        // promptFilled silent.
        f.controller->_replaceWithCurrentCandidate();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), u"当前没有可用咒文"_s);
        QVERIFY(fills.isEmpty());

        f.gateway.on("POST", kIdeaPath, candidates({u"甲"_s, u"乙 "_s}));
        blockingWait(f.controller->_generatePromptFromIdea(u"想法"_s));
        f.controller->_setActiveCandidateIndex(1);
        // Index 1 is "乙 " as the gateway sent it, and the signal must carry "乙".
        f.controller->_replaceWithCurrentCandidate();
        QCOMPARE(fills.size(), 1);
        QCOMPARE(fills[0][0].toString(), u"乙"_s);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(PromptAssistControllerTest)
#include "tst_prompt_assist_controller.moc"
