// Prompt candidates: the tolerant reader of a language model's answer, the per-skin wording of the
// assist, and the three gateway calls with their bodies and failure messages.

#include "app_brand.h"
#include "blocking_wait.h"
#include "gateway_client.h"
#include "gateway_exception.h"
#include "prompt_assist.h"
#include "prompt_assist_copy.h"
#include "scripted_client.h"
#include "task_helpers.h"
#include "test_printers.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// A body as the client decodes it: JSON when it is JSON, the text otherwise.
QJsonValue body(const QByteArray &raw)
{
    return decodeResponseBody(raw);
}

} // namespace

// init() gives every test, and every data row, a new scripted gateway with a client connected to
// it. The tests of the calls register a reply with gateway.on(), run a client method and then
// examine the requests the gateway recorded. The parser and wording tests use no connection.
class PromptAssistTest final : public QObject
{
    Q_OBJECT

private:
    // Made anew each time because the tests count requests exactly; recorded requests or replies
    // left from another test would spoil those counts.
    std::unique_ptr<ScriptedClient> m_session;

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<ScriptedClient>();
        QVERIFY(m_session->start());
    }

    void cleanup() { m_session.reset(); }

    // The rows fix how the rules combine: JSON is tried before plain text, candidates are trimmed,
    // blank ones dropped, the list cut to the limit and repeats removed.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");
        const QStringList abc{"甲", "乙", "丙"};

        QTest::newRow("candidates: four give the first three")
            << QByteArray(R"({"candidates": ["甲", "乙", "丙", "丁"]})") << 3 << abc;
        QTest::newRow("bare list with blanks and repeats after the third")
            << QByteArray(R"([" 甲 ", "乙", "丙", "", "甲", "  "])") << 3 << abc;
        QTest::newRow("choices with message objects")
            << QByteArray(R"({"choices": [{"message": {"content": "甲"}}, {"message": {"content": "乙"}}]})") << 3
            << QStringList{"甲", "乙"};
        // The content is plain text here, so after the JSON is unwrapped it still goes through the
        // splitting into lines and loses its list markers.
        QTest::newRow("message object at the top")
            << QByteArray(R"({"message": {"role": "assistant", "content": "1. 甲\n2. 乙\n3. 丙"}})") << 3 << abc;
        // JSON within a string within JSON: the content has to lose its fence and be decoded a
        // second time.
        QTest::newRow("fenced JSON inside a choice")
            << u"{\"choices\": [{\"message\": {\"content\": \"```json {\\\"prompts\\\": [\\\"甲\\\", \\\"乙\\\", \\\"丙\\\"]} ```\"}}]}"_s.toUtf8()
            << 3 << abc;
        QTest::newRow("fenced JSON on its own lines, upper-case word")
            << QByteArray("```JSON\n{\"prompts\": [\"甲\", \"乙\", \"丙\"]}\n```") << 3 << abc;
        QTest::newRow("leading json word") << QByteArray(R"(json {"prompts": ["甲"]})") << 3 << QStringList{"甲"};
        QTest::newRow("JSON between chatter")
            << QByteArray("好的，这是结果：{\"candidates\": [\"甲\", \"乙\"]} 希望有用") << 3
            << QStringList{"甲", "乙"};
        // The closing brackets are missing. Text that looks like candidate JSON but cannot be
        // decoded gives nothing, so that broken JSON is not offered as a prompt.
        QTest::newRow("looks like JSON but does not decode")
            << QByteArray("```json\n{\"prompts\": [\"甲\", \"乙\"\n```") << 3 << QStringList();
        QTest::newRow("numbered plain text with three markers")
            << QByteArray("1. 甲\n2) 乙\n3、丙\n") << 3 << abc;
        // Blanks include the ideographic space U+3000, both before and after a marker, and the
        // empty line between the first two items does not count.
        QTest::newRow("hyphen, asterisk and ideographic blanks")
            << QByteArray("\u3000- 甲\r\n\r\n* 乙\n\u30003.\u3000丙") << 3 << abc;
        // Two lines are too few to be taken for a list, so the text stays whole and even keeps its
        // markers.
        QTest::newRow("two lines are one candidate")
            << QByteArray("1. 甲\n2. 乙") << 3 << QStringList{"1. 甲\n2. 乙"};
        // Three lines are still split, but only ASCII digits form a marker, so these stay in the
        // text.
        QTest::newRow("full-width digits are no list marker")
            << QByteArray("１. 甲\n２. 乙\n３. 丙") << 3 << QStringList{"１. 甲", "２. 乙", "３. 丙"};
        // The cut to the limit comes before the removal of repeats: 甲, 甲, 乙 are taken and become
        // 甲, 乙. The fourth entry does not move up.
        QTest::newRow("a repeat among the first three leaves two")
            << QByteArray(R"({"candidates": ["甲", "甲", "乙", "丙"]})") << 3 << QStringList{"甲", "乙"};
        // The reader follows its own order of keys. QJsonObject keeps them sorted as data, prompt,
        // results, text, which would give 乙, 丙, 甲 instead.
        QTest::newRow("keys in their order, null skipped")
            << QByteArray(R"({"results": ["丙"], "prompt": null, "text": "甲", "data": {"items": ["乙"]}})") << 3
            << QStringList{"甲", "乙", "丙"};
        QTest::newRow("limit one") << QByteArray(R"({"candidates": ["甲", "乙"]})") << 1 << QStringList{"甲"};
        // Values that are not text are dropped and not turned into words such as "1" or "true".
        QTest::newRow("numbers and truth values give nothing") << QByteArray("[1, true, {}]") << 3 << QStringList();
        QTest::newRow("empty list") << QByteArray(R"({"candidates": []})") << 3 << QStringList();
        QTest::newRow("empty body") << QByteArray() << 3 << QStringList();
        QTest::newRow("one line of text") << QByteArray("  一只猫  ") << 3 << QStringList{"一只猫"};
    }

    void parse()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        // body() decodes as the client does, so the parser gets a JSON value for some rows and a
        // plain string for others.
        QCOMPARE(parsePromptCandidates(body(raw), limit), expected);
    }

    void decodeHelpers()
    {
        QVERIFY(!_tryDecodeCandidateJson("only words"));
        // Both braces are there, but the closing one comes first, so they enclose nothing to
        // decode.
        QVERIFY(!_tryDecodeCandidateJson("} backwards {"));
        QCOMPARE(_tryDecodeCandidateJson(" [\"a\"] ")->toArray().size(), 1);
        // An opening bracket and a known key are enough, even if the text is cut short. The word
        // alone, as in the next check, is not.
        QVERIFY(_looksLikeCandidateJson(" \n{\"choices\": ["));
        QVERIFY(!_looksLikeCandidateJson("text with \"candidates\""));
        QVERIFY(_splitCandidateText("甲", 0).isEmpty());
    }

    void defaultSkinTexts()
    {
        const PromptAssistCopy copy = PromptAssistCopy::of(AppBrands::of(BrandStyle::kavrel));
        QCOMPARE(copy.generateRetentionLimitMessage(1, 50, 50),
                 u"记忆回廊的咏唱席位已满（已用 50 / 上限 50）。继续咏唱会挤掉最早的记录；请先到记忆回廊手动清理后再试。"_s);
        // The arguments are the places needed, the limit and the places used: 4, 30 and 29. The
        // text names the used ones before the limit. It mentions the need only here, not above
        // where a single place is needed.
        QCOMPARE(copy.editRetentionLimitMessage(4, 30, 29),
                 u"记忆回廊的回归席位已满（已用 29 / 上限 30）。本次需要 4 个席位，继续回响会挤掉最早的记录；请先到记忆回廊手动清理后再试。"_s);
        QCOMPARE(copy.generateBatchLabel(3), u"全部咏唱（3 条）"_s);
        QCOMPARE(copy.editCountLabel(2), u"共 2 条回归咒文"_s);
        QCOMPARE(copy.generateBatchNotice(3), u"将按 3 条咒文逐条咏唱，结果会陆续显示。"_s);
        QCOMPARE(copy.generateBusy(), u"咏唱正在进行，请稍后再试"_s);
        // The index counts from zero, the label from one.
        QCOMPARE(copy.generateSwitcherLabel(0, 3), u"咒文 1/3"_s);
        QCOMPARE(copy.generateBlocksEdit(), u"咏唱正在进行，请等待完成后再开始回归。"_s);
        QCOMPARE(copy.editBlocksGenerate(), u"回归正在进行，请等待完成后再开始咏唱。"_s);
        QCOMPARE(copy.editNoResult(), u"没有生成可用回归咒文，请换个回归意图或参考图再试。"_s);
        QCOMPARE(copy.imageEmptyText(), u"上传参考图后，可点按看详情，再用反推 3 条咒文"_s);
        QCOMPARE(copy.imageNoResult(), u"反推后没有得到可用咒文，请换张图片再试。"_s);
        QCOMPARE(copy.editIntroWithImage(), u"结合当前原图和回归意图，生成 3 条回归咒文"_s);
    }

    // Every skin has all twelve words of its own and every text built from them.
    void everySkinHasItsWording()
    {
        QSet<QString> ideaVerbs;
        for (const AppBrand &brand : AppBrands::all()) {
            const PromptAssistCopy copy = PromptAssistCopy::of(brand);
            // On a failure the message is the id of the skin, which tells which one lacks a text.
            for (const QString &text : copy.allTexts())
                QVERIFY2(!text.trimmed().isEmpty(), qPrintable(brand.id()));
            QCOMPARE(copy.historyName, brand.compendiumTab);
            ideaVerbs.insert(copy.ideaVerb);
        }
        // A set keeps equal verbs once, so two skins sharing an idea verb would make it smaller
        // than the list of skins.
        QCOMPARE(ideaVerbs.size(), qsizetype(AppBrands::all().size()));
    }

    void generateCandidates()
    {
        // The reply has one line more than asked for; the client must keep the first three itself.
        m_session->gateway.on("POST", "/api/ai/prompt-candidates",
                              ScriptedReply::text(200, "1. 甲\n2. 乙\n3. 丙\n4. 丁"));
        const QStringList candidates =
            blockingWait(m_session->client->generatePromptCandidates(u"一只 \"猫\""_s));
        QCOMPARE(candidates, (QStringList{"甲", "乙", "丙"}));
        const auto sent = m_session->gateway.requests("POST", "/api/ai/prompt-candidates");
        QCOMPARE(sent.size(), 1);
        // Compared as bytes, so the order counts too: idea comes before count, although
        // QJsonObject would sort them the other way. Quotes are escaped and Chinese characters go
        // out as UTF-8.
        const QByteArray expected = u"{\"idea\":\"一只 \\\"猫\\\"\",\"count\":3}"_s.toUtf8();
        QCOMPARE(sent[0].body, expected);
    }

    void identifyImage_data()
    {
        QTest::addColumn<bool>("divergent");
        QTest::addColumn<QList<QByteArray>>("names");
        // Without the wish for divergent results the field is absent altogether, not sent as 0.
        QTest::newRow("plain") << false << QList<QByteArray>{"count", "image"};
        QTest::newRow("divergent") << true << QList<QByteArray>{"count", "divergent", "image"};
    }

    void identifyImage()
    {
        QFETCH(bool, divergent);
        QFETCH(QList<QByteArray>, names);
        const QString path = m_session->dir.filePath(u"参考图.png"_s);
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(path));
        m_session->gateway.on("POST", "/api/ai/image-prompt-candidates",
                              ScriptedReply::json(200, QJsonObject{{"candidates", QJsonArray{"红色方块"}}}));
        QCOMPARE(blockingWait(m_session->client->identifyImagePromptCandidates(path, divergent)),
                 QStringList{"红色方块"});
        const auto sent = m_session->gateway.requests("POST", "/api/ai/image-prompt-candidates");
        QCOMPARE(sent.size(), 1);
        QList<QByteArray> sentNames;
        for (const auto &part : sent[0].parts)
            sentNames.append(part.name);
        // The lists are compared in order, so this also fixes the sequence of the form's parts.
        QCOMPARE(sentNames, names);
        QCOMPARE(sent[0].part("count")->data, QByteArray("3"));
        if (divergent)
            QCOMPARE(sent[0].part("divergent")->data, QByteArray("1"));
        // The picture's name is not ASCII and has to arrive unchanged through the part's header.
        QCOMPARE(sent[0].part("image")->fileName, u"参考图.png"_s);
        QCOMPARE(sent[0].part("image")->contentType, QByteArray("image/png"));
        QCOMPARE(sent[0].part("image")->data.left(4), QByteArray("\x89PNG"));
    }

    void editIntention()
    {
        m_session->gateway.on("POST", "/api/ai/image-prompt-candidates",
                              ScriptedReply::json(200, QJsonArray{"改成夜景"}));
        // An idea of nothing but blanks, the ideographic one included, gives an empty list. The
        // count below covers all paths, so no request at all may have been made.
        QCOMPARE(blockingWait(m_session->client->generateEditPromptCandidates(u"\u3000 "_s, true)),
                 QStringList());
        QCOMPARE(m_session->gateway.requests().size(), 0);

        QCOMPARE(blockingWait(m_session->client->generateEditPromptCandidates(u"  夜景 "_s, true)),
                 QStringList{"改成夜景"});
        QCOMPARE(blockingWait(m_session->client->generateEditPromptCandidates(u"夜景"_s, false)),
                 QStringList{"改成夜景"});
        const auto sent = m_session->gateway.requests("POST", "/api/ai/image-prompt-candidates");
        // Two and not three, because the blank idea sent nothing.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].parts.size(), 3);
        QCOMPARE(sent[0].parts[0].name, QByteArray("idea"));
        // The idea was passed with blanks around it and is sent trimmed.
        QCOMPARE(sent[0].parts[0].data, u"夜景"_s.toUtf8());
        QCOMPARE(sent[0].parts[1].name, QByteArray("count"));
        QCOMPARE(sent[0].parts[2].name, QByteArray("divergent"));
        QCOMPARE(sent[1].parts.size(), 2);
        // This call shares its path with the picture call; the idea takes the place of the image
        // part.
        QVERIFY(!sent[1].part("image"));
    }

    // A failure without a detail shows the call's own message; one with a detail shows the detail.
    void failures_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("idea") << "idea" << "/api/ai/prompt-candidates" << u"AI 生成咒文失败。"_s;
        QTest::newRow("picture") << "image" << "/api/ai/image-prompt-candidates" << u"图片识别咒文失败。"_s;
        QTest::newRow("edit intention") << "edit" << "/api/ai/image-prompt-candidates"
                                        << u"AI 推荐改图提示词失败。"_s;
    }

    void failures()
    {
        QFETCH(QString, call);
        QFETCH(QString, path);
        QFETCH(QString, message);
        const QString picture = m_session->dir.filePath("p.png");
        // The file must exist, or the picture row would fail while reading it and never reach the
        // gateway.
        QImage(4, 4, QImage::Format_RGB32).save(picture);
        // Starts the row's call anew each time, since a task stands for a single call and two
        // replies are tried. The lambda only hands on the client's task.
        const auto run = [&]() -> QCoro::Task<QStringList> {
            if (call == "idea")
                return m_session->client->generatePromptCandidates("猫");
            if (call == "image")
                return m_session->client->identifyImagePromptCandidates(picture);
            return m_session->client->generateEditPromptCandidates("猫", false);
        };
        // No body means no detail, so the call's own message is shown, and the status code is
        // still passed on.
        m_session->gateway.on("POST", path, ScriptedReply::empty(400));
        auto failure = failureOf(run());
        QVERIFY(failure);
        QCOMPARE(failure->message, message);
        QCOMPARE(failure->statusCode, std::optional<int>(400));

        // Registered for the same path as the 400 above; the second run has to meet this reply.
        m_session->gateway.on("POST", path,
                              ScriptedReply::json(422, QJsonObject{{"detail", "模型暂时不可用"}}));
        failure = failureOf(run());
        QVERIFY(failure);
        QCOMPARE(failure->message, u"模型暂时不可用"_s);
    }

    // A picture that cannot be read gives the same message as a failed call, but the failure comes
    // before anything is sent.
    void unreadablePicture()
    {
        const auto failure = failureOf(
            m_session->client->identifyImagePromptCandidates(m_session->dir.filePath("missing.png")));
        QVERIFY(failure);
        QCOMPARE(failure->message, u"图片识别咒文失败。"_s);
        QCOMPARE(m_session->gateway.requests().size(), 0);
    }
};

// A core application is enough: the calls need its event loop, and QImage can be filled and saved
// without a display.
QTEST_GUILESS_MAIN(PromptAssistTest)
#include "tst_prompt_assist.moc"
