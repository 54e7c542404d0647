// The creation screens' logic without widgets, for both kinds: the refusals before a task, the
// tasks from the prompt and from candidates, and what is shown after them, against the scripted
// gateway.

#include "blocking_wait.h"
#include "brand_notifier.h"
#include "creation_controller.h"
#include "image_tasks.h"
#include "providers.h"
#include "scripted_gateway.h"
#include "task_helpers.h"
#include "ui_test_support.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// The same path serves for scripting the answers and for reading the log, so the two cannot drift
// apart.
QString pathOf(ImageTaskKind kind)
{
    return kind == ImageTaskKind::Edit ? u"/api/images/edit"_s : u"/api/images/generate"_s;
}

// A history of 50 places with the given number left: entry(3) has 47 used, which are the 50 and 47
// that expectedText() puts into the retention message.
QJsonObject entry(int remaining)
{
    return {{"remaining", remaining}, {"total", 50}, {"used", 50 - remaining}, {"is_unlimited", false}};
}

/// An answer with one image, its address numbered by the request it answers.
ScriptedReply oneImage(int n, QJsonObject extra = {})
{
    // Put in last, so it replaces a "data" field in the extra fields, while others such as
    // "errors" are kept. Request 2 gets /files/2.png.
    extra.insert("data", QJsonArray{QJsonObject{{"url", u"/files/%1.png"_s.arg(n)}}});
    return ScriptedReply::json(200, extra);
}

// A signed-in session against the scripted gateway, with a controller of one kind that is ready to
// start a task: there is room in the history, the image requests have answers, and edits have a
// source picture.
struct Fixture
{
    explicit Fixture(ImageTaskKind kind)
    {
        // The gateway's origin is needed for the client's configuration below, so without a port
        // there is nothing to test and the run stops.
        if (!gateway.listen())
            qFatal("no port for the scripted gateway");
        store = std::make_unique<SessionStore>(*prefs.store,
                                               GatewayClient::Config{gateway.origin(), prefs.dir.filePath(".cookies")});
        GatewayClient &client = store->gatewayClient();
        client.init();
        gateway.on("GET", u"/api/meta/image-capabilities"_s,
                   ScriptedReply::json(200, QJsonObject{{"request_recovery", QJsonObject{{"enabled", false}}}}));
        const QJsonObject user{{"id", "7"}, {"quota_summary", QJsonObject{}}};
        gateway.on("GET", u"/api/auth/me"_s, ScriptedReply::json(200, user));
        // The answers for the sign-in are scripted above, before this call asks for them.
        blockingWait(client.checkAuth());
        store->publishSignedInUser(user);
        // Room for 50 images of either kind, so the retention refusal appears just in the tests
        // that set less. It is set after the user is published, so these values are the ones the
        // test starts with.
        store->historyRetentionProvider.set({{"generate", entry(50)}, {"edit", entry(50)}});
        controller = std::make_unique<CreationController>(*store, brands, kind);
        if (kind == ImageTaskKind::Edit) {
            // A real picture file, written to the temporary folder, because the controller takes
            // the source as a path. For text-to-image the path stays empty.
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            source = prefs.dir.filePath(u"source.png"_s);
            image.save(source);
            controller->setSourceImage(source);
        }
        int served = 0;
        // The counter is captured by value and counts on inside the handler, since the local
        // variable ends with the constructor. The first request gets /files/1.png. A test may
        // script the path again to replace this.
        gateway.on("POST", pathOf(kind), [served](const RecordedRequest &) mutable { return oneImage(++served); });
    }
    // The controller goes first, then the requests still under way are given time to end while the
    // store and the gateway exist. A destructor cannot fail the test, so a leftover request gives
    // a warning. Resetting a controller that a test has already dropped does nothing.
    ~Fixture()
    {
        controller.reset();
        if (!waitForRequestsSettled(store->gatewayClient()))
            qWarning("requests still in flight at the end of the test");
    }
    // The controller was built from this object's own store and brands, so the fixture has to stay
    // where it was made.
    Q_DISABLE_COPY_MOVE(Fixture)

    [[nodiscard]] QList<RecordedRequest> sent() const { return gateway.requests("POST", pathOf(controller->kind())); }

    /// The prompt each request carried (a JSON field for text-to-image, a form part for edits).
    [[nodiscard]] QStringList sentPrompts() const
    {
        QStringList prompts;
        // The prompts come in the order of the gateway's log, which starts over after clearLog().
        for (const RecordedRequest &request : sent()) {
            if (const RecordedRequest::Part *part = request.part("prompt"))
                prompts << QString::fromUtf8(part->data);
            else
                prompts << request.json.toObject().value("prompt").toString();
        }
        return prompts;
    }

    // The order of the members matters. They are destroyed from the last to the first, so the
    // controller and the store go before the preferences and the gateway they were built on, and
    // the brands are built after the preferences they read.
    ScriptedGateway gateway;
    TempPreferences prefs;
    BrandNotifier brands{*prefs.store};
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<CreationController> controller;
    QString source;
};

// Unscoped, so that it compares directly with the int the test table carries.
enum Action { Submit, One, All };
// What is changed in the fixture before the action. None leaves it as built, which means no
// running task, a source for edits and room for 50.
enum class Setup { None, SameRunning, OtherRunning, NoSource, Retention3, NoRemaining, Unlimited };

/// The text each refusal is expected to show, named so that the table reads as the rules.
enum class Expect { Write, EmptyCurrent, NoCurrent, SameBusy, OtherBusy, PickSource, Retention, Nothing };

// Asks the controller's own copy for the sentence, so the tables stay valid when a brand words it
// differently. The last argument is the number of images asked for and matters to the retention
// message alone.
QString expectedText(Expect expect, ImageTaskKind kind, const PromptAssistCopy &w, int n)
{
    const bool edit = kind == ImageTaskKind::Edit;
    switch (expect) {
    case Expect::Write: return edit ? w.writeEdit() : w.writeGenerate();
    case Expect::EmptyCurrent: return edit ? w.editEmptyCurrent() : w.generateEmptyCurrent();
    case Expect::NoCurrent: return edit ? w.editNoCurrent() : w.generateNoCurrent();
    case Expect::SameBusy: return edit ? w.editBusy() : w.generateBusy();
    // The busy text names the kind that is running, not the one that was refused: an edit held up
    // by a generation shows the text for generating.
    case Expect::OtherBusy: return edit ? w.generateBusy() : w.editBusy();
    case Expect::PickSource: return w.pickEditSource();
    case Expect::Retention: return edit ? w.editRetentionLimitMessage(n, 50, 47) : w.generateRetentionLimitMessage(n, 50, 47);
    case Expect::Nothing: return {};
    }
    return {};
}

} // namespace

// Lets a QVariant carry the type, which the test table's columns need. The macro has to stand at
// global scope, outside the namespace above.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Expect)

class CreationControllerTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Ten rows for each kind and three for edits alone, 23 in all.
    void refusalsShowTheirReasonAndSendNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("count");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Expect>("expect");
        for (const ImageTaskKind kind : {ImageTaskKind::Generate, ImageTaskKind::Edit}) {
            const char *k = kind == ImageTaskKind::Edit ? "edit" : "generate";
            // Starts a row with the kind already filled in and returns it by reference, so the
            // remaining columns are streamed into the table's own row.
            const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", k, name) << int(kind); };
            // The blank prompt holds a full-width space (U+3000) between an ordinary one and a
            // line break, so the refusal must treat that as blank too.
            row("blank prompt") << int(Submit) << QStringList{u" \u3000\n"_s} << 1 << Setup::None << Expect::Write;
            row("other kind runs") << int(Submit) << QStringList{u"猫"_s} << 1 << Setup::OtherRunning
                                   << Expect::OtherBusy;
            // Four images asked for, three places left: the warning names the four.
            row("history room 3 for 4") << int(Submit) << QStringList{u"猫"_s} << 4 << Setup::Retention3
                                        << Expect::Retention;
            // With 47 of 50 used there would be room for one image. The refusal shows that a
            // missing "remaining" counts as no room and is not worked out from the other two
            // fields.
            row("entry without remaining") << int(Submit) << QStringList{u"猫"_s} << 1 << Setup::NoRemaining
                                           << Expect::Retention;
            row("empty candidate") << int(One) << QStringList{u"  "_s} << 1 << Setup::None << Expect::EmptyCurrent;
            // There is no such row for a typed prompt: submit() with the same kind running reports
            // through failure() instead of notice(), and a later test covers that.
            row("candidate, same kind runs") << int(One) << QStringList{u"猫"_s} << 1 << Setup::SameRunning
                                             << Expect::SameBusy;
            row("candidate, other kind runs") << int(One) << QStringList{u"猫"_s} << 1 << Setup::OtherRunning
                                              << Expect::OtherBusy;
            // A blank and a null entry both drop out, so a list that is not empty can still hold
            // no candidate.
            row("no candidates left") << int(All) << QStringList{u" "_s, QString()} << 1 << Setup::None
                                      << Expect::NoCurrent;
            row("all, other kind runs") << int(All) << QStringList{u"a"_s, u"b"_s} << 1 << Setup::OtherRunning
                                        << Expect::OtherBusy;
            // The batch's size counts against the room, not the count field.
            row("all, history room 3 for 4") << int(All) << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s} << 1
                                             << Setup::Retention3 << Expect::Retention;
        }
        QTest::newRow("edit: candidate without source")
            << int(ImageTaskKind::Edit) << int(One) << QStringList{u"猫"_s} << 1 << Setup::NoSource
            << Expect::PickSource;
        QTest::newRow("edit: all without source")
            << int(ImageTaskKind::Edit) << int(All) << QStringList{u"a"_s} << 1 << Setup::NoSource
            << Expect::PickSource;
        // The source is checked before the candidate: an empty one without a source asks for the source.
        QTest::newRow("edit: empty candidate without source")
            << int(ImageTaskKind::Edit) << int(One) << QStringList{QString()} << 1 << Setup::NoSource
            << Expect::PickSource;
    }

    void refusalsShowTheirReasonAndSendNothing()
    {
        QFETCH(int, kind);
        QFETCH(int, action);
        QFETCH(QStringList, texts);
        QFETCH(int, count);
        QFETCH(Setup, setup);
        QFETCH(Expect, expect);
        const auto taskKind = ImageTaskKind(kind);
        Fixture f{taskKind};
        const ImageTaskKind other = taskKind == ImageTaskKind::Edit ? ImageTaskKind::Generate : ImageTaskKind::Edit;
        if (setup == Setup::SameRunning)
            f.store->activeImageTaskProvider.set(taskKind);
        else if (setup == Setup::OtherRunning)
            f.store->activeImageTaskProvider.set(other);
        else if (setup == Setup::NoSource)
            f.controller->setSourceImage(std::nullopt);
        else if (setup == Setup::Retention3)
            f.store->historyRetentionProvider.set({{"generate", entry(3)}, {"edit", entry(3)}});
        else if (setup == Setup::NoRemaining)
            f.store->historyRetentionProvider.set(
                {{"generate", QJsonObject{{"total", 50}, {"used", 47}}}, {"edit", QJsonObject{{"total", 50}, {"used", 47}}}});
        // The current choices are read, changed in one field and put back, so the rest keep their
        // defaults.
        ImageSettingsChoices choices = f.controller->choices();
        choices.count = count;
        f.controller->setChoices(choices);

        // The spies are connected before the action, because the signals come while blockingWait()
        // runs.
        QSignalSpy notices(f.controller.get(), &CreationController::notice);
        QSignalSpy failures(f.controller.get(), &CreationController::failure);
        QSignalSpy starting(f.controller.get(), &CreationController::taskStarting);
        if (action == Submit)
            blockingWait(f.controller->submit(texts.constFirst()));
        else if (action == One)
            blockingWait(f.controller->createWithCandidate(texts.constFirst()));
        else
            blockingWait(f.controller->createWithAllCandidates(texts));

        // The number the message should name: a batch of four texts with the count field at 1
        // needs 4, while the other two actions go by the field.
        const int n = action == All ? int(texts.size()) : count;
        // This stops the test when there is no notice, so the index in the next line is valid.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), expectedText(expect, taskKind, f.controller->copy(), n));
        // The expected text comes from the same copy as the shown one, so a wrong number in the
        // wording could match itself. This pins the 4 down in the words the user reads.
        if (expect == Expect::Retention && n == 4)
            QVERIFY(notices[0][0].toString().contains(u"本次需要 4 个席位，"_s));
        QVERIFY(failures.isEmpty());
        QVERIFY(starting.isEmpty());
        // The fixture has an answer ready for this path, so a request that slipped through would
        // appear in the log.
        QVERIFY(f.sent().isEmpty());
        QVERIFY(f.controller->lastPrompt().isEmpty());
        // A refused task neither claims the running marker nor clears one that another task holds.
        // The values are wrapped in std::optional to give the branches a common type.
        QCOMPARE(f.store->activeImageTaskProvider.value(), setup == Setup::SameRunning  ? std::optional(taskKind)
                                                           : setup == Setup::OtherRunning ? std::optional(other)
                                                                                          : std::nullopt);
    }

    void tasksStartWithTheResolvedChoices_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Setup>("room");
        QTest::newRow("generate, room enough") << int(ImageTaskKind::Generate) << Setup::None;
        QTest::newRow("generate, unlimited room") << int(ImageTaskKind::Generate) << Setup::Unlimited;
        QTest::newRow("edit, room enough") << int(ImageTaskKind::Edit) << Setup::None;
        QTest::newRow("edit, unlimited room") << int(ImageTaskKind::Edit) << Setup::Unlimited;
    }

    void tasksStartWithTheResolvedChoices()
    {
        QFETCH(int, kind);
        QFETCH(Setup, room);
        const auto taskKind = ImageTaskKind(kind);
        Fixture f{taskKind};
        if (room == Setup::Unlimited) {
            // Nothing remains by the numbers, yet the flag says unlimited. Three images have to
            // pass, so the flag must win over the zero.
            const QJsonObject unlimited{{"remaining", 0}, {"total", 0}, {"used", 9}, {"is_unlimited", true}};
            f.store->historyRetentionProvider.set({{"generate", unlimited}, {"edit", unlimited}});
        }
        ImageSettingsChoices choices = f.controller->choices();
        choices.count = 3;
        choices.quality = u"ultra"_s; // not offered: the default goes out
        choices.outputFormat = u"webp"_s;
        f.controller->setChoices(choices);

        QSignalSpy notices(f.controller.get(), &CreationController::notice);
        QSignalSpy starting(f.controller.get(), &CreationController::taskStarting);
        // The focus goes before the first request leaves.
        bool startedBeforeSending = false;
        // Read at each request: one signal stands for the whole task, so the count is still 1 when
        // the third image is asked for.
        connect(&f.gateway, &ScriptedGateway::requestReceived, f.controller.get(),
                [&](const RecordedRequest &) { startedBeforeSending = starting.size() == 1; });
        blockingWait(f.controller->submit(u"  一只猫\n---\n一只狗  "_s));

        // The caption keeps the whole prompt with its separators; just the spaces at the two ends
        // are gone.
        QCOMPARE(f.controller->lastPrompt(), u"一只猫\n---\n一只狗"_s);
        QVERIFY(startedBeforeSending);
        // Three images from two parts: the first two requests take one part each, and the third
        // carries the whole text.
        QCOMPARE(f.sentPrompts(), (QStringList{u"一只猫"_s, u"一只狗"_s, u"一只猫\n---\n一只狗"_s}));
        const RecordedRequest first = f.sent().constFirst();
        // An edit sends its fields as form parts and text-to-image as JSON, so the part is tried
        // first.
        const auto field = [&first](const char *name) {
            if (const RecordedRequest::Part *part = first.part(name))
                return QString::fromUtf8(part->data);
            return first.json.toObject().value(QLatin1String(name)).toString();
        };
        // "ultra" was replaced by the default, while the format chosen above goes out unchanged.
        QCOMPARE(field("quality"), u"high"_s);
        QCOMPARE(field("output_format"), u"webp"_s);
        if (taskKind == ImageTaskKind::Edit)
            QVERIFY(first.part("image"));
        QVERIFY(notices.isEmpty()); // every image arrived, no error: nothing to say
        // The two providers are brought to their common base, as the conditional needs one type
        // for both branches.
        const ImageResults &results = (taskKind == ImageTaskKind::Edit ? static_cast<ImageTaskNotifier &>(f.store->editImagesProvider())
                                                                       : f.store->generateImagesProvider())
                                          .state.value();
        QVERIFY(results.data);
        QCOMPARE(results.data->size(), 3);
        // The running marker is released at the end; left set, it would have the next task
        // refused.
        QVERIFY(!f.store->activeImageTaskProvider.value());
    }

    void allCandidatesGiveTheBatchNoticeAndJoinedCaption_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("generate") << int(ImageTaskKind::Generate);
        QTest::newRow("edit") << int(ImageTaskKind::Edit);
    }

    void allCandidatesGiveTheBatchNoticeAndJoinedCaption()
    {
        QFETCH(int, kind);
        const auto taskKind = ImageTaskKind(kind);
        Fixture f{taskKind};
        QSignalSpy notices(f.controller.get(), &CreationController::notice);
        // Four entries, one of them empty. It is dropped and the others are trimmed, so three
        // requests go out.
        blockingWait(f.controller->createWithAllCandidates({u" 红色的门 "_s, u""_s, u"蓝色的窗"_s, u"绿色的墙"_s}));

        const PromptAssistCopy words = f.controller->copy();
        QCOMPARE(notices.size(), 1);
        // The notice counts the three candidates that were used, not the four entries passed in.
        QCOMPARE(notices[0][0].toString(),
                 taskKind == ImageTaskKind::Edit ? words.editBatchNotice(3) : words.generateBatchNotice(3));
        // Joined with the same separator line that splits a typed prompt into parts.
        QCOMPARE(f.controller->lastPrompt(), u"红色的门\n---\n蓝色的窗\n---\n绿色的墙"_s);
        QCOMPARE(f.sentPrompts(), (QStringList{u"红色的门"_s, u"蓝色的窗"_s, u"绿色的墙"_s}));

        // One candidate: one image, whatever the count field says.
        f.gateway.clearLog();
        ImageSettingsChoices choices = f.controller->choices();
        choices.count = 4;
        f.controller->setChoices(choices);
        // The count field says 4, but a single request is expected. The log was cleared before, so
        // the three prompts of the batch are not in the comparison.
        blockingWait(f.controller->createWithCandidate(u"  黄色的屋顶 "_s));
        QCOMPARE(f.sentPrompts(), QStringList{u"黄色的屋顶"_s});
        QCOMPARE(f.controller->lastPrompt(), u"黄色的屋顶"_s);
    }

    void aTasksNoticeIsCentredAndAFailureToStartGoesToTheBottomBar_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("generate") << int(ImageTaskKind::Generate);
        QTest::newRow("edit") << int(ImageTaskKind::Edit);
    }

    void aTasksNoticeIsCentredAndAFailureToStartGoesToTheBottomBar()
    {
        QFETCH(int, kind);
        const auto taskKind = ImageTaskKind(kind);
        Fixture f{taskKind};
        const QString label = taskKind == ImageTaskKind::Edit ? u"改图"_s : u"生图"_s;
        // Replaces the fixture's numbered answers. The second answer brings an image and an error
        // together.
        f.gateway.onSequence("POST", pathOf(taskKind),
                             {oneImage(1), oneImage(2, {{"errors", QJsonArray{u"内容不合规"_s}}})});
        ImageSettingsChoices choices = f.controller->choices();
        choices.count = 2;
        f.controller->setChoices(choices);
        QSignalSpy notices(f.controller.get(), &CreationController::notice);
        QSignalSpy failures(f.controller.get(), &CreationController::failure);
        blockingWait(f.controller->submit(u"猫"_s));
        QCOMPARE(notices.size(), 1);
        // The numbers come from the answers and not from the count of 2: one image in each makes
        // 2, and the single error makes 1 unfinished.
        QCOMPARE(notices[0][0].toString(), label + u"已返回 2 张图片，另有 1 张未完成。"_s);
        QVERIFY(failures.isEmpty());

        // A task of the same kind still running (the button cannot be pressed then, but a queued
        // Control+Enter can arrive): the holder refuses, and the refusal goes to the bottom bar.
        notices.clear();
        // The marker is set by hand and no task is running behind it, so the refusal rests on the
        // marker alone.
        f.store->activeImageTaskProvider.set(taskKind);
        blockingWait(f.controller->submit(u"狗"_s));
        QVERIFY(notices.isEmpty());
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures[0][0].toString(), u"图片任务进行中，请等待完成，避免重复提交。"_s);
        // Still the two requests of the first task: the refused one sent nothing.
        QCOMPARE(f.sent().size(), 2);
    }

    void nothingIsShownOnceTheScreenOrTheUserHasGone_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("signOut");
        QTest::newRow("generate, screen closed") << int(ImageTaskKind::Generate) << false;
        QTest::newRow("generate, signed out") << int(ImageTaskKind::Generate) << true;
        QTest::newRow("edit, screen closed") << int(ImageTaskKind::Edit) << false;
        QTest::newRow("edit, signed out") << int(ImageTaskKind::Edit) << true;
    }

    void nothingIsShownOnceTheScreenOrTheUserHasGone()
    {
        QFETCH(int, kind);
        QFETCH(bool, signOut);
        const auto taskKind = ImageTaskKind(kind);
        Fixture f{taskKind};
        // An image with an error would normally bring a notice, as the test above shows, so
        // silence here means that it was held back. The delay leaves time for the screen or the
        // user to go before the answer comes.
        f.gateway.on("POST", pathOf(taskKind),
                     ScriptedReply::json(200, QJsonObject{{"data", QJsonArray{QJsonObject{{"url", "/files/a.png"}}}},
                                                          {"errors", QJsonArray{u"超时"_s}}})
                         .withDelay(150));
        QSignalSpy notices(f.controller.get(), &CreationController::notice);
        QSignalSpy failures(f.controller.get(), &CreationController::failure);
        connect(&f.gateway, &ScriptedGateway::requestReceived, f.store.get(), [&] {
            // Put off to the next turn of the event loop, so the controller is not destroyed or
            // the session cleared in the middle of handling the request's signal.
            QTimer::singleShot(0, f.store.get(), [&] {
                if (signOut)
                    f.store->gatewayClient().clearLocalSession();
                else
                    f.controller.reset();
            });
        });
        // The task is held here and not by the controller, so it can still be waited for after the
        // controller is gone.
        auto task = f.controller->submit(u"猫"_s);
        blockingWait(std::move(task));
        // A spy keeps its own list of signals and can be read after the object it watched was
        // destroyed.
        QCOMPARE(notices.size(), 0);
        QCOMPARE(failures.size(), 0);
        // The marker must be released even with nobody left to show the result to, or a later task
        // would find one still running.
        QVERIFY(!f.store->activeImageTaskProvider.value());
    }
};

// Supplies main() for this test program. The moc include after it is needed because the class with
// Q_OBJECT is declared in this source file.
QTEST_MAIN(CreationControllerTest)
#include "tst_creation_controller.moc"
