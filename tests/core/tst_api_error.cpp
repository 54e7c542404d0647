/*
 * Pins down how failures become the messages a user reads, as tables of input and expected text.
 * The tables follow the path of a failure: a detail is extracted from the response body, the kind
 * and status of the HTTP failure decide whether it is used, and ordered phrase rules turn it into
 * the final message. The last tests enter through friendlyError and gatewayException, which accept
 * other exceptions too. Because the rules are ordered, many rows hold text that fits two of them
 * and fix which one wins; reordering rules can break such rows even when each phrase still
 * matches.
 */
#include "api_error.h"
#include "test_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <stdexcept>

using namespace kavrel;
using namespace kavrel::detail;
using namespace Qt::Literals::StringLiterals;

// Both types serve as test data columns, which store their values through Qt's meta-type system.
Q_DECLARE_METATYPE(kavrel::HttpFailureKind)
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// Differs on purpose from the built-in default checked in defaultFallback, so a row can tell that
// the caller's fallback was used and not the default one.
const QString kFallback = QStringLiteral("加载失败，请稍后重试。");

// Any JSON value from its text; an empty text is "no body" (Undefined).
QJsonValue json(const QByteArray &text)
{
    // Undefined stands apart from a JSON null, so the tables can cover a response without a body
    // and a body of "null" separately.
    if (text.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    // The text is wrapped in an array and the element taken out again, so bare values such as
    // "50.0", "null" or a quoted string parse the same way as objects and lists.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &error);
    // Aborts the whole run: a typing mistake in the test data must not turn into an Undefined
    // value that some rows would accept.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in test data: %s", text.constData());
    return doc.array().at(0);
}

// Builds the failure a row describes. Status 0 selects the constructor without a response, and the
// body is then ignored, so a row that needs a body must give a status as well.
HttpFailure failure(HttpFailureKind kind, int status, const QByteArray &body)
{
    if (status == 0)
        return HttpFailure(kind, QStringLiteral("test"));
    return HttpFailure(kind, QStringLiteral("test"), status, json(body));
}

} // namespace

// Qt Test runs each private slot as a test and first calls the slot of the same name ending in
// _data to fill its table. The two names of a pair must change together, or the test runs without
// its rows.
class TestApiError final : public QObject
{
    Q_OBJECT

private slots:
    void polishMessage_data();
    void polishMessage();
    void providerMessage_data();
    void providerMessage();
    void extractDetail_data();
    void extractDetail();
    void messageFromDio_data();
    void messageFromDio();
    void friendlyErrorOfOtherFailures_data();
    void friendlyErrorOfOtherFailures();
    void defaultFallback();
    void gatewayExceptionCarriesStatus_data();
    void gatewayExceptionCarriesStatus();
};

// The number that starts a row name is the rule the row exercises. Rows named "before" contain
// text for two rules and expect the answer of the earlier one; rows named "needs" leave out part
// of what a rule requires and expect the text back unchanged.
void TestApiError::polishMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Messages shared by several phrases are named once here; those used by a single rule stand in
    // their rows.
    const QString credentials = QStringLiteral("账号或密码不正确，请重新输入。");
    const QString quota = QStringLiteral("当前玛那不足，请检查剩余额度或联系管理员。");
    const QString dailyLimit =
        QStringLiteral("今日咏唱线路的玛那已耗尽，请稍后再试，或联系管理员切换备用线路。");
    const QString taken = QStringLiteral("这个账号名已经被占用，请换一个。");
    const QString signedIn = QStringLiteral("已经签到过了，明天再来。");
    const QString timeout = QStringLiteral("请求超时，请稍后重试。");
    const QString rate = QStringLiteral("请求过于频繁，请稍后再试。");
    const QString image = QStringLiteral("画面处理失败，请更换图片或稍后重试。");

    // Empty input.
    QTest::newRow("empty") << QString() << kFallback;
    // Whitespace alone counts as no message, so the user gets the fallback and not an empty
    // notice. The next row asks the same of the full-width space used in Chinese text.
    QTest::newRow("blanks") << QStringLiteral(" \t\n ") << kFallback;
    QTest::newRow("ideographic space") << QStringLiteral("\u3000\u3000") << kFallback;

    // Rule 1, every phrase, in any case.
    QTest::newRow("1 invalid username") << QStringLiteral("Invalid username") << credentials;
    QTest::newRow("1 invalid password") << QStringLiteral("invalid password for user") << credentials;
    QTest::newRow("1 incorrect username") << QStringLiteral("Incorrect username or password") << credentials;
    QTest::newRow("1 incorrect password") << QStringLiteral("INCORRECT PASSWORD") << credentials;
    QTest::newRow("1 invalid credentials") << QStringLiteral("Invalid credentials") << credentials;
    QTest::newRow("1 bad credentials") << QStringLiteral("Bad Credentials") << credentials;
    // Contains "quota" as well, which alone would give the message about used-up credit.
    QTest::newRow("1 before 2") << QStringLiteral("invalid password; quota left 0") << credentials;

    // Rule 2.
    QTest::newRow("2 quota") << QStringLiteral("Quota exceeded") << quota;
    QTest::newRow("2 insufficient credits") << QStringLiteral("Insufficient credits") << quota;
    QTest::newRow("2 not enough credits") << QStringLiteral("not enough credits to run") << quota;
    // Both "quota" and the daily limit code occur; the more general quota message has to win
    // although the code comes first in the text. Rule order decides, not position.
    QTest::newRow("2 before 3") << QStringLiteral("daily_limit_exceeded: quota") << quota;

    // Rule 3.
    QTest::newRow("3 usage_limit_exceeded") << QStringLiteral("USAGE_LIMIT_EXCEEDED") << dailyLimit;
    QTest::newRow("3 daily_limit_exceeded") << QStringLiteral("daily_limit_exceeded") << dailyLimit;
    QTest::newRow("3 daily usage limit exceeded")
        << QStringLiteral("Daily usage limit exceeded") << dailyLimit;
    QTest::newRow("3 chinese") << QStringLiteral("触发上游额度或频率限制") << dailyLimit;
    QTest::newRow("3 code=429") << QStringLiteral("upstream code=429") << dailyLimit;
    QTest::newRow("3 http 429") << QStringLiteral("HTTP 429 from provider") << dailyLimit;
    // The text fits the provider phrase "provider returned http" too, but a 429 has to be reported
    // as a used-up limit and not as a broken line.
    QTest::newRow("3 before 4") << QStringLiteral("provider returned HTTP 429") << dailyLimit;

    // Rule 4: a provider text wins over the validation and account rules below it.
    QTest::newRow("4 provider") << QStringLiteral("Provider returned http 502")
                                << QStringLiteral(
                                       "咏唱线路暂时不可用，请稍后再试，或联系管理员查看系统通知。");
    // "Not Found" is a provider phrase, so the length rule, which would have answered with 3
    // characters, is never reached.
    QTest::newRow("4 before 5") << QStringLiteral("Not Found: string should have at least 3 characters")
                                << QStringLiteral("咏唱线路暂不可用，请联系管理员检查系统设置。");
    // "timeout" alone belongs to rule 15, as the row "15 timeout" shows; the word "network" makes
    // it a provider matter first.
    QTest::newRow("4 before 15") << QStringLiteral("network timeout")
                                 << QStringLiteral("暂时连接不上咏唱线路，请稍后再试。");

    // Rules 5 and 6: the digits are carried over.
    QTest::newRow("5 min length") << QStringLiteral("String should have at least 6 characters")
                                  << QStringLiteral("输入内容至少需要 6 个字符。");
    // The phrase is found in the middle of a text and in capitals, and the number 12 is carried
    // into the answer.
    QTest::newRow("5 min length inside")
        << QStringLiteral("body.password: STRING SHOULD HAVE AT LEAST 12 CHARACTERS!")
        << QStringLiteral("输入内容至少需要 12 个字符。");
    // Two validation messages joined by a newline, the form extractDetail gives a validation list.
    // The length rule wins although "Field required" stands on the first line.
    QTest::newRow("5 before 8") << QStringLiteral("Field required\nString should have at least 6 characters")
                                << QStringLiteral("输入内容至少需要 6 个字符。");
    QTest::newRow("6 max length") << QStringLiteral("String should have at most 120 characters")
                                  << QStringLiteral("输入内容不能超过 120 个字符。");
    // Without digits there is no number to carry over, so the rule must not match and the text
    // passes through.
    QTest::newRow("5 needs digits") << QStringLiteral("String should have at least some characters")
                                    << QStringLiteral("String should have at least some characters");

    // Rules 7 to 9.
    QTest::newRow("7 pattern") << QStringLiteral("String should match pattern '^[a-z]+$'")
                               << QStringLiteral("输入格式不正确，请按要求重新填写。");
    QTest::newRow("8 field required")
        << QStringLiteral("Field required") << QStringLiteral("请完整填写必填信息。");
    QTest::newRow("9 registration") << QStringLiteral("网关未开放自助注册")
                                    << QStringLiteral("当前网关暂未开放自助注册。");

    // Rule 10 shows the gateway's own text, trimmed, in its own case.
    QTest::newRow("10 invitation code")
        << QStringLiteral("  邀请码 ABC-123 已失效  ") << QStringLiteral("邀请码 ABC-123 已失效");
    // The text also contains the phrase for a taken account name. Answering with that would
    // mislead someone who typed an invitation code, so the invitation rule has to come first.
    QTest::newRow("10 before 12") << QStringLiteral("邀请码已存在") << QStringLiteral("邀请码已存在");

    // Rules 11 to 14.
    QTest::newRow("11 reserved") << QStringLiteral("admin 是保留名称")
                                 << QStringLiteral("这个账号名属于保留名称，请更换一个账号名。");
    // Fits both the reserved name and the existing name rule; the reserved name message must win.
    QTest::newRow("11 before 12") << QStringLiteral("保留名称已存在")
                                  << QStringLiteral("这个账号名属于保留名称，请更换一个账号名。");
    QTest::newRow("12 already exists") << QStringLiteral("User already exists") << taken;
    QTest::newRow("12 已存在") << QStringLiteral("用户名已存在") << taken;
    QTest::newRow("12 已被占用") << QStringLiteral("该账号名已被占用") << taken;
    QTest::newRow("13 gallery") << QStringLiteral("该图片已经发布到画廊")
                                << QStringLiteral("这张图片已经发布到画廊了。");
    QTest::newRow("14 今日已签到") << QStringLiteral("今日已签到") << signedIn;
    QTest::newRow("14 already signed") << QStringLiteral("Already signed in today") << signedIn;

    // Rules 15 to 18.
    QTest::newRow("15 timed out") << QStringLiteral("Read timed out") << timeout;
    QTest::newRow("15 timeout") << QStringLiteral("upstream timeout") << timeout;
    QTest::newRow("16 rate limit") << QStringLiteral("Rate limit reached") << rate;
    QTest::newRow("16 too many requests") << QStringLiteral("Too Many Requests") << rate;
    QTest::newRow("17 prompt invalid")
        << QStringLiteral("Prompt is invalid") << QStringLiteral("咒文格式不正确，请调整后再试。");
    // "prompt" alone is not enough: the rule also needs "invalid", in either order, as the rows
    // before and after this one show.
    QTest::newRow("17 needs both") << QStringLiteral("prompt too long") << QStringLiteral("prompt too long");
    QTest::newRow("17 before 18") << QStringLiteral("invalid prompt for image")
                                  << QStringLiteral("咒文格式不正确，请调整后再试。");
    QTest::newRow("18 image failed") << QStringLiteral("Image generation failed") << image;
    QTest::newRow("18 image error") << QStringLiteral("image decode error") << image;
    // "image" needs "failed" or "error" beside it; other texts about images reach the user as they
    // are.
    QTest::newRow("18 needs both") << QStringLiteral("image too large") << QStringLiteral("image too large");

    // Rule 19: anything else passes through trimmed, in its own case.
    QTest::newRow("19 passthrough") << QStringLiteral("  作品标题不能为空 ")
                                    << QStringLiteral("作品标题不能为空");
    QTest::newRow("19 keeps case") << QStringLiteral("Something Odd") << QStringLiteral("Something Odd");
}

void TestApiError::polishMessage()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(_polishMessage(text, kFallback), expected);
}

// The letter that starts a row name groups the phrases sharing one answer. Inputs are given in
// lower case, as the column name says, so this table does not cover capitals. An empty optional
// means that no provider phrase matched, which lets the later message rules have their turn.
void TestApiError::providerMessage_data()
{
    QTest::addColumn<QString>("lowered");
    QTest::addColumn<std::optional<QString>>("expected");

    const std::optional<QString> notReady = QStringLiteral("咏唱线路尚未准备好，请联系管理员处理。");
    const std::optional<QString> denied = QStringLiteral("咏唱线路暂时无法通行，请联系管理员检查线路权限。");
    const std::optional<QString> unreachable = QStringLiteral("暂时连接不上咏唱线路，请稍后再试。");
    const std::optional<QString> missing = QStringLiteral("咏唱线路暂不可用，请联系管理员检查系统设置。");
    const std::optional<QString> noImage = QStringLiteral("世界根源没有返回可用画面，请稍后再试。");
    const std::optional<QString> broken =
        QStringLiteral("咏唱线路暂时不可用，请稍后再试，或联系管理员查看系统通知。");

    QTest::newRow("a base_url") << QStringLiteral("线路 a 的 base_url 或 key 未配置") << notReady;
    QTest::newRow("a incomplete") << QStringLiteral("线路未完整配置") << notReady;
    QTest::newRow("b auth") << QStringLiteral("上游认证失败") << denied;
    QTest::newRow("b refused") << QStringLiteral("上游拒绝访问") << denied;
    QTest::newRow("b unauthorized") << QStringLiteral("401 unauthorized") << denied;
    QTest::newRow("b forbidden") << QStringLiteral("forbidden") << denied;
    // Holds phrases of groups b and d; the refused access is reported, not the missing model.
    QTest::newRow("b before d") << QStringLiteral("forbidden: model not found") << denied;
    QTest::newRow("c slow") << QStringLiteral("上游响应超时") << unreachable;
    QTest::newRow("c connect") << QStringLiteral("无法连接上游") << unreachable;
    QTest::newRow("c network") << QStringLiteral("network is unreachable") << unreachable;
    QTest::newRow("c dns") << QStringLiteral("dns lookup failed") << unreachable;
    QTest::newRow("d model") << QStringLiteral("上游模型或接口不存在") << missing;
    QTest::newRow("d not_found") << QStringLiteral("model_not_found") << missing;
    // The phrase matches whatever was not found, so a missing user gets the provider answer too.
    // The row "404 user not found" in messageFromDio_data expects the same result for a whole
    // response.
    QTest::newRow("d not found") << QStringLiteral("user not found") << missing;
    QTest::newRow("e format") << QStringLiteral("上游返回格式异常") << noImage;
    QTest::newRow("e no usable image") << QStringLiteral("上游未返回可用图片") << noImage;
    QTest::newRow("e no image") << QStringLiteral("未返回图片") << noImage;
    QTest::newRow("f provider http") << QStringLiteral("provider returned http 500") << broken;
    QTest::newRow("f key1") << QStringLiteral("key1: bad gateway") << broken;
    QTest::newRow("f key2") << QStringLiteral("key2: bad gateway") << broken;
    QTest::newRow("f abnormal") << QStringLiteral("上游返回异常") << broken;
    QTest::newRow("f probe") << QStringLiteral("线路探活失败") << broken;
    // A validation text is no provider matter: the result must be empty, not a general provider
    // message, or rule 8 could never answer it.
    QTest::newRow("none") << QStringLiteral("field required") << std::optional<QString>();
    QTest::newRow("none empty") << QString() << std::optional<QString>();
}

void TestApiError::providerMessage()
{
    QFETCH(QString, lowered);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(_providerMessage(lowered), expected);
}

// Covers only the choice of the raw text from a body. Polishing comes later, so the expected
// values here are the server's own words, blanks and line breaks included.
void TestApiError::extractDetail_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::optional<QString>>("expected");

    const std::optional<QString> none;
    QTest::newRow("no body") << QByteArray() << none;
    QTest::newRow("null") << QByteArray("null") << none;
    QTest::newRow("text") << QByteArray(R"("Bad gateway")") << std::optional<QString>(u"Bad gateway"_s);
    // Blank text is returned as it stands, not as "none". The difference matters later: for a 401,
    // a blank detail leads to the fallback, while a missing one leads to the message about an
    // expired login.
    QTest::newRow("blank text kept") << QByteArray(R"("  ")") << std::optional<QString>(u"  "_s);
    QTest::newRow("detail first") << QByteArray(R"({"msg":"m","error":"e","message":"s","detail":"d"})")
                                  << std::optional<QString>(u"d"_s);
    // A null value counts as if its key were absent, so the search goes on to the next key.
    QTest::newRow("null keys skipped")
        << QByteArray(R"({"detail":null,"message":null,"error":"e"})") << std::optional<QString>(u"e"_s);
    QTest::newRow("msg last") << QByteArray(R"({"msg":"m"})") << std::optional<QString>(u"m"_s);
    QTest::newRow("no known key") << QByteArray(R"({"code":7})") << none;
    // An empty object is present and not null, so it ends the search although it yields no text;
    // "message" is not consulted.
    QTest::newRow("first present key decides") << QByteArray(R"({"detail":{},"message":"s"})") << none;
    // The value under a known key is searched in the same way as the body itself, so the inner
    // message comes out.
    QTest::newRow("nested object") << QByteArray(R"({"error":{"message":"inner"}})")
                                   << std::optional<QString>(u"inner"_s);
    // Each list entry contributes its "msg" and the texts are joined by newlines; "loc" is
    // dropped. The phrase rules later see both messages as one text.
    QTest::newRow("validation list")
        << QByteArray(R"({"detail":[{"loc":["body","username"],"msg":"Field required"},)"
                      R"({"loc":["body","password"],"msg":"String should have at least 6 characters"}]})")
        << std::optional<QString>(u"Field required\nString should have at least 6 characters"_s);
    // Of the five entries, the blank text, the null and the object without a known key are
    // dropped. " b " keeps its spaces, since entries are tested for blankness but not trimmed.
    QTest::newRow("list drops blank and empty")
        << QByteArray(R"(["a", "  ", null, {"x":1}, " b "])") << std::optional<QString>(u"a\n b "_s);
    QTest::newRow("list numbers are texts") << QByteArray(R"([1, "x"])") << std::optional<QString>(u"1\nx"_s);
    // A list that yields no text is shown as a whole instead of giving "none". The row "list
    // without text" fixes the notation: keys without quotes and a space after each colon and
    // comma, which is not JSON.
    QTest::newRow("empty list") << QByteArray("[]") << std::optional<QString>(u"[]"_s);
    QTest::newRow("list without text")
        << QByteArray(R"([null, {"a":1}])") << std::optional<QString>(u"[null, {a: 1}]"_s);
    // Whole numbers lose their decimal part, so 50.0 reads "50", while 2.5 in the next row stays
    // as it is.
    QTest::newRow("integral number") << QByteArray("50.0") << std::optional<QString>(u"50"_s);
    QTest::newRow("fraction") << QByteArray("2.5") << std::optional<QString>(u"2.5"_s);
    // false is a value and not an absence: it becomes the text "false", where null would have been
    // skipped.
    QTest::newRow("boolean") << QByteArray(R"({"detail":false})") << std::optional<QString>(u"false"_s);
}

void TestApiError::extractDetail()
{
    QFETCH(QByteArray, body);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(_extractDetail(json(body)), expected);
}

// Rows are grouped by the step that decides: first the failure's kind, then a bare 404, then a
// detail from the body, and last the status alone. Status 0 builds a failure without a response.
void TestApiError::messageFromDio_data()
{
    QTest::addColumn<HttpFailureKind>("kind");
    QTest::addColumn<int>("status"); // 0: no response
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    using K = HttpFailureKind;
    const QString timeout = QStringLiteral("与网关连接超时，请稍后再试。");
    const QString notDeployed = QStringLiteral("接口或资源不存在，请确认后端已部署最新版本。");
    const QString unavailable = QStringLiteral("网关暂时不可用，请稍后重试。");

    // Steps 1 to 3: the kind alone decides, whatever the response.
    QTest::newRow("connect timeout") << K::ConnectTimeout << 0 << QByteArray() << timeout;
    QTest::newRow("send timeout") << K::SendTimeout << 0 << QByteArray() << timeout;
    // The body alone would give the quota message and the status the one about an unavailable
    // gateway; the timeout must win over both.
    QTest::newRow("receive timeout with body")
        << K::ReceiveTimeout << 500 << QByteArray(R"("quota")") << timeout;
    QTest::newRow("unreachable") << K::ConnectionError << 0 << QByteArray()
                                 << QStringLiteral("暂时连接不上网关，请检查网络后重试。");
    QTest::newRow("cancelled") << K::Cancelled << 0 << QByteArray() << QStringLiteral("请求已取消。");

    // Step 5: a bare 404.
    QTest::newRow("404 no body") << K::BadResponse << 404 << QByteArray() << notDeployed;
    QTest::newRow("404 detail null") << K::BadResponse << 404 << QByteArray(R"({"detail":null})")
                                     << notDeployed;
    QTest::newRow("404 blank") << K::BadResponse << 404 << QByteArray(R"({"detail":"  "})") << notDeployed;
    // Needs its own step before the phrase rules: there "not found" is a provider phrase and would
    // blame the provider line for a missing endpoint.
    QTest::newRow("404 Not Found") << K::BadResponse << 404 << QByteArray(R"({"detail":"Not Found"})")
                                   << notDeployed;
    // The body is a plain string here, not an object, and the comparison ignores surrounding
    // spaces and case.
    QTest::newRow("404 padded text") << K::BadResponse << 404 << QByteArray(R"(" NOT FOUND ")")
                                     << notDeployed;
    // Only the exact words make a bare 404. A longer text goes through the phrase rules, where
    // "not found" gives the provider answer.
    QTest::newRow("404 user not found")
        << K::BadResponse << 404 << QByteArray(R"({"detail":"user not found"})")
        << QStringLiteral("咏唱线路暂不可用，请联系管理员检查系统设置。");
    QTest::newRow("404 own text") << K::BadResponse << 404 << QByteArray(R"({"detail":"作品已删除"})")
                                  << QStringLiteral("作品已删除");

    // Step 6: a detail goes through the message rules.
    QTest::newRow("401 invalid credentials")
        << K::BadResponse << 401 << QByteArray(R"({"detail":"Invalid credentials"})")
        << QStringLiteral("账号或密码不正确，请重新输入。");
    // Runs through both stages: the two entries become "Field required" and the length message
    // joined by a newline, and the length rule then beats the required field rule, giving 6
    // characters.
    QTest::newRow("422 validation") << K::BadResponse << 422
                                    << QByteArray(R"({"detail":[{"msg":"Field required"},)"
                                                  R"({"msg":"String should have at least 6 characters"}]})")
                                    << QStringLiteral("输入内容至少需要 6 个字符。");
    // A usable detail comes before the status, so a 500 is reported as a timeout here and not as
    // an unavailable gateway.
    QTest::newRow("500 text timeout") << K::BadResponse << 500 << QByteArray(R"("upstream timeout")")
                                      << QStringLiteral("请求超时，请稍后重试。");
    QTest::newRow("message after null detail")
        << K::BadResponse << 400 << QByteArray(R"({"detail":null,"message":"quota exceeded"})")
        << QStringLiteral("当前玛那不足，请检查剩余额度或联系管理员。");
    // A detail of blanks still counts as a detail. It goes through the phrase rules, ends as the
    // fallback, and the message for status 401 is not used.
    QTest::newRow("401 blank detail")
        << K::BadResponse << 401 << QByteArray(R"({"detail":"   "})") << kFallback;
    QTest::newRow("500 blank detail")
        << K::BadResponse << 500 << QByteArray(R"({"detail":" "})") << kFallback;

    // Steps 7 to 9: no usable detail.
    QTest::newRow("401 empty") << K::BadResponse << 401 << QByteArray()
                               << QStringLiteral("登录已失效，请重新登录。");
    QTest::newRow("403 empty") << K::BadResponse << 403 << QByteArray()
                               << QStringLiteral("没有权限执行此操作。");
    // An empty string, unlike the blanks above, counts as no detail, so the status decides.
    QTest::newRow("409 empty detail") << K::BadResponse << 409 << QByteArray(R"({"detail":""})")
                                      << QStringLiteral("当前请求与已有数据冲突。");
    QTest::newRow("400 empty") << K::BadResponse << 400 << QByteArray() << kFallback;
    // Together with the next row this marks the boundary: 499 still gives the fallback, and from
    // 500 on the gateway is called unavailable.
    QTest::newRow("499 empty") << K::BadResponse << 499 << QByteArray() << kFallback;
    QTest::newRow("500 empty") << K::BadResponse << 500 << QByteArray() << unavailable;
    QTest::newRow("503 no known key") << K::BadResponse << 503 << QByteArray(R"({"code":1})") << unavailable;
    QTest::newRow("bad certificate") << K::BadCertificate << 0 << QByteArray() << kFallback;
    QTest::newRow("other without response") << K::Other << 0 << QByteArray() << kFallback;
    // The status is used for kinds other than BadResponse too, as long as a response exists;
    // without one, the row before this expects the fallback.
    QTest::newRow("other with 502") << K::Other << 502 << QByteArray() << unavailable;
}

void TestApiError::messageFromDio()
{
    QFETCH(HttpFailureKind, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    const HttpFailure httpFailure = failure(kind, status, body);
    QCOMPARE(_messageFromDio(httpFailure, kFallback), expected);
    // friendlyError reaches the same step for an HTTP failure, by reference and by pointer.
    QCOMPARE(friendlyError(httpFailure, kFallback), expected);
    QCOMPARE(friendlyError(std::make_exception_ptr(httpFailure), kFallback), expected);
}

// Exception pointers let one column hold failures of unrelated types, even a thrown int. The rows
// cover what happens to a message before the phrase rules see it: which technical prefixes are
// removed, and which exceptions have no message at all.
void TestApiError::friendlyErrorOfOtherFailures_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("expected");

    const auto local = [](const char *text) {
        return std::make_exception_ptr(LocalError(QString::fromUtf8(text)));
    };
    const auto runtime = [](const char *text) { return std::make_exception_ptr(std::runtime_error(text)); };

    // The text contains a phrase of rule 2 and outer spaces, yet must come back untouched: the
    // message of a GatewayException is already final and is not polished a second time.
    QTest::newRow("gateway exception unchanged")
        << std::make_exception_ptr(GatewayException(QStringLiteral(" quota "), 402))
        << QStringLiteral(" quota ");
    QTest::newRow("local error") << local("更新文件不适用于 Windows。")
                                 << QStringLiteral("更新文件不适用于 Windows。");
    QTest::newRow("local error with prefix")
        << local("Exception: 更新文件不适用于 Windows。") << QStringLiteral("更新文件不适用于 Windows。");
    // Different prefixes are removed one after the other, so "Bad state: " and "Invalid
    // argument(s): " both go.
    QTest::newRow("all prefixes") << runtime("Bad state: Invalid argument(s): token missing")
                                  << QStringLiteral("token missing");
    // Only one occurrence of each prefix is removed; the second "Exception: " stays in the
    // message.
    QTest::newRow("each prefix once")
        << runtime("Exception: Exception: 下载中断") << QStringLiteral("Exception: 下载中断");
    // The prefix is removed wherever it occurs, not only at the start, and the text before it is
    // kept.
    QTest::newRow("prefix not at start")
        << runtime("Load: Exception: 下载中断") << QStringLiteral("Load: 下载中断");
    // The prefix goes first, and the rest, "Connection timed out", is then matched by rule 15.
    QTest::newRow("rules apply") << local("Exception: Connection timed out")
                                 << QStringLiteral("请求超时，请稍后重试。");
    QTest::newRow("utf-8 what") << runtime("今日已签到") << QStringLiteral("已经签到过了，明天再来。");
    QTest::newRow("blank local error") << local("  \n ") << kFallback;
    QTest::newRow("empty runtime error") << runtime("") << kFallback;
    // A thrown int carries no message, so nothing but the fallback can be shown.
    QTest::newRow("unknown exception") << std::make_exception_ptr(42) << kFallback;
    // Rethrowing a null exception pointer is not defined in C++, so this case needs an answer of
    // its own before the exception is looked at.
    QTest::newRow("no exception") << std::exception_ptr() << kFallback;
}

void TestApiError::friendlyErrorOfOtherFailures()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, expected);
    QCOMPARE(friendlyError(error, kFallback), expected);
}

// Leaves out the second argument to check the built-in message, once through an exception pointer
// and once by reference, with an empty and a blank text.
void TestApiError::defaultFallback()
{
    const QString standard = QStringLiteral("操作失败，请稍后重试。");
    QCOMPARE(friendlyError(std::make_exception_ptr(LocalError(QString()))), standard);
    QCOMPARE(friendlyError(std::runtime_error("   ")), standard);
}

// Checks the conversion into a GatewayException: the message follows the same rules as
// friendlyError, and the status of the response, if there was one, travels with it.
void TestApiError::gatewayExceptionCarriesStatus_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("status"); // -1: none

    QTest::newRow("gateway exception unchanged")
        << std::make_exception_ptr(GatewayException(QStringLiteral("已有消息"), 418))
        << QStringLiteral("已有消息") << 418;
    QTest::newRow("401 response") << std::make_exception_ptr(failure(HttpFailureKind::BadResponse, 401, {}))
                                  << QStringLiteral("登录已失效，请重新登录。") << 401;
    QTest::newRow("500 with body") << std::make_exception_ptr(failure(HttpFailureKind::BadResponse, 500,
                                                                      R"({"detail":"rate limit"})"))
                                   << QStringLiteral("请求过于频繁，请稍后再试。") << 500;
    // The kind alone decides the text, but the status 200 that had already arrived must still be
    // kept.
    QTest::newRow("timeout after response began")
        << std::make_exception_ptr(failure(HttpFailureKind::ReceiveTimeout, 200, {}))
        << QStringLiteral("与网关连接超时，请稍后再试。") << 200;
    // Status 0 only tells the helper to build a failure without a response; the resulting
    // exception must then have no status at all, which the table writes as -1.
    QTest::newRow("no response") << std::make_exception_ptr(failure(HttpFailureKind::ConnectionError, 0, {}))
                                 << QStringLiteral("暂时连接不上网关，请检查网络后重试。") << -1;
    QTest::newRow("local error") << std::make_exception_ptr(LocalError(QStringLiteral("文件损坏")))
                                 << QStringLiteral("文件损坏") << -1;
    QTest::newRow("unknown") << std::make_exception_ptr(3.5) << kFallback << -1;
}

void TestApiError::gatewayExceptionCarriesStatus()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, message);
    QFETCH(int, status);

    const GatewayException result = gatewayException(error, kFallback);
    QCOMPARE(result.message, message);
    // An absent status must be an empty optional and not a number such as 0 or -1 that callers
    // could take for a real one.
    QCOMPARE(result.statusCode, status < 0 ? std::nullopt : std::optional<int>(status));
    // what() has to carry the same message in UTF-8, so code that catches it as a plain
    // std::exception can still show the Chinese text.
    QCOMPARE(QString::fromUtf8(result.what()), message);
}

// Runs the tests without creating an application object. The generated moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestApiError)
#include "tst_api_error.moc"
