/*
 * Turns failures into the Chinese text shown to the user. A caught exception is sorted by type,
 * and an HTTP failure is then judged by its kind, the detail in its error body and its status, in
 * that order apart from a special case for 404. Texts that need wording end up in _polishMessage,
 * an ordered list of phrase rules where the first match wins, with _providerMessage as a block of
 * rules in its middle. The caller's fallback is handed down through each step and is used when
 * nothing better is found. No state is kept apart from two regular expressions built on first use.
 */
#include "api_error.h"

#include "value_parsers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <initializer_list>

namespace kavrel {

namespace {

// Matching is case-sensitive, so callers pass text already in lower case and the phrases must be
// written in lower case too; a phrase with a capital letter would never match.
bool containsAny(const QString &text, std::initializer_list<const char16_t *> phrases)
{
    for (const char16_t *phrase : phrases) {
        if (text.contains(QStringView(phrase)))
            return true;
    }
    return false;
}

// How an error body value reads when it is not a text: numbers in decimal, booleans as
// true/false, null as "null", lists as "[a, b]" and objects as "{key: value}".
QString plainText(const QJsonValue &value)
{
    if (value.isArray()) {
        QStringList items;
        for (const QJsonValue &item : value.toArray())
            items.append(plainText(item));
        return u'[' + items.join(QLatin1String(", ")) + u']';
    }
    if (value.isObject()) {
        // The object is held in a local because toObject() returns by value; begin() and end()
        // taken from two separate calls would belong to different objects.
        const QJsonObject object = value.toObject();
        QStringList entries;
        for (auto it = object.begin(); it != object.end(); ++it)
            entries.append(it.key() + QLatin1String(": ") + plainText(it.value()));
        return u'{' + entries.join(QLatin1String(", ")) + u'}';
    }
    return textForm(value).value_or(QStringLiteral("null"));
}

// Local errors and other exceptions carry their text behind a kind prefix such as "Exception: ";
// the first occurrence of each is dropped before the message rules run.
QString withoutKindPrefixes(QString text)
{
    // The prefixes are tried once each in this order, so "Exception: Bad state: no session" loses
    // both and becomes "no session".
    for (const QLatin1String prefix : {QLatin1String("Exception: "), QLatin1String("Bad state: "),
                                       QLatin1String("Invalid argument(s): ")}) {
        const qsizetype at = text.indexOf(prefix);
        if (at >= 0)
            text.remove(at, prefix.size());
    }
    return text;
}

QString messageFromText(const QString &text, const QString &fallback)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    return detail::_polishMessage(withoutKindPrefixes(trimmed), fallback);
}

} // namespace

QString friendlyError(const std::exception &failure, const QString &fallback)
{
    // The type tests run from specific to general. A GatewayException's message is returned word
    // for word, so text that gatewayException has already worded does not pass through the phrase
    // rules again.
    if (const auto *gateway = dynamic_cast<const GatewayException *>(&failure))
        return gateway->message;
    if (const auto *http = dynamic_cast<const HttpFailure *>(&failure))
        return detail::_messageFromDio(*http, fallback);
    if (const auto *local = dynamic_cast<const LocalError *>(&failure))
        return messageFromText(local->text(), fallback);
    // The bytes of what() are read as UTF-8, which the Chinese phrases in the rules need in order
    // to match.
    return messageFromText(QString::fromUtf8(failure.what()), fallback);
}

QString friendlyError(std::exception_ptr failure, const QString &fallback)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so the empty case has to leave
    // before the try block.
    if (!failure)
        return fallback;
    try {
        // An exception_ptr can only be inspected by rethrowing it. Catching by reference keeps the
        // dynamic type, which the casts in the other overload depend on.
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return friendlyError(e, fallback);
    } catch (...) {
        // Something that is not a std::exception has no text form to show.
        return fallback;
    }
}

GatewayException gatewayException(std::exception_ptr failure, const QString &fallback)
{
    if (!failure)
        return GatewayException(fallback);
    try {
        // The handlers are tried from top to bottom, so the two specific types must stay above
        // std::exception. An HttpFailure caught by a general handler first would lose its status
        // code.
        std::rethrow_exception(failure);
    } catch (const GatewayException &e) {
        return e;
    } catch (const HttpFailure &e) {
        return GatewayException(detail::_messageFromDio(e, fallback), e.status);
    } catch (const std::exception &e) {
        return GatewayException(friendlyError(e, fallback));
    } catch (...) {
        return GatewayException(fallback);
    }
}

namespace detail {

QString _messageFromDio(const HttpFailure &failure, const QString &fallback)
{
    // Timeouts, connection errors and cancellation are decided by kind alone, without a look at
    // the status or body. The remaining kinds leave the switch and are judged by what the answer
    // contained.
    switch (failure.kind) {
    case HttpFailureKind::ConnectTimeout:
    case HttpFailureKind::SendTimeout:
    case HttpFailureKind::ReceiveTimeout:
        return QStringLiteral("与网关连接超时，请稍后再试。");
    case HttpFailureKind::ConnectionError:
        return QStringLiteral("暂时连接不上网关，请检查网络后重试。");
    case HttpFailureKind::Cancelled:
        return QStringLiteral("请求已取消。");
    case HttpFailureKind::BadResponse:
    case HttpFailureKind::BadCertificate:
    case HttpFailureKind::Other:
        break;
    }

    const std::optional<int> status = failure.status;
    // The body is Undefined when no response arrived; a recovered answer whose status could not
    // be read still has its body.
    const std::optional<QString> detail = _extractDetail(failure.body);

    // Comparing an empty optional with a number gives false, so a failure without a status skips
    // these tests. A 404 gets the fixed text only when its detail is missing, blank or just "not
    // found" in any case; "Model not found" goes on to the phrase rules.
    if (status == 404) {
        const QString trimmed = detail ? detail->trimmed() : QString();
        if (trimmed.isEmpty() || trimmed.compare(u"not found", Qt::CaseInsensitive) == 0)
            return QStringLiteral("接口或资源不存在，请确认后端已部署最新版本。");
    }
    // A detail of blanks only still goes through the rules, which then give the fallback.
    if (detail && !detail->isEmpty())
        return _polishMessage(*detail, fallback);
    // The status texts apply only when the body gave no detail. A 401 with the detail "Invalid
    // credentials" has already returned the wrong account or password text and does not reach this
    // line.
    if (status == 401)
        return QStringLiteral("登录已失效，请重新登录。");
    if (status == 403)
        return QStringLiteral("没有权限执行此操作。");
    if (status == 409)
        return QStringLiteral("当前请求与已有数据冲突。");
    // Statuses below 500 without a text of their own, such as 422, give the fallback, as does a
    // missing status. From 500 up the gateway is reported as unavailable.
    if (!status || *status < 500)
        return fallback;
    return QStringLiteral("网关暂时不可用，请稍后重试。");
}

// Walks down the body recursively until it reaches text. {"detail": [{"msg": "Field required"}]}
// goes from the object to the list, to its element and then to "msg", giving "Field required". No
// value means there is nothing to show, and the caller then decides by status.
std::optional<QString> _extractDetail(const QJsonValue &body)
{
    if (body.isNull() || body.isUndefined())
        return std::nullopt;
    if (body.isString())
        return body.toString();
    if (body.isObject()) {
        const QJsonObject object = body.toObject();
        // The order of the keys is their priority: the first one present with a value other than
        // null is followed, and later keys are not consulted.
        for (const QLatin1String key : {QLatin1String("detail"), QLatin1String("message"),
                                        QLatin1String("error"), QLatin1String("msg")}) {
            const QJsonValue value = object.value(key);
            if (!value.isNull() && !value.isUndefined())
                return _extractDetail(value);
        }
        return std::nullopt;
    }
    if (body.isArray()) {
        // Validation bodies list one problem per element; show each on its own line.
        QStringList lines;
        for (const QJsonValue &item : body.toArray()) {
            const std::optional<QString> line = _extractDetail(item);
            if (line && !line->trimmed().isEmpty())
                lines.append(*line);
        }
        // When no element gives a usable line, the whole list is shown in its plain form instead,
        // so [{"code": 1}] reads "[{code: 1}]".
        if (!lines.isEmpty())
            return lines.join(u'\n');
    }
    return plainText(body);
}

// The first matching rule wins, so the order of the tests is part of the behaviour. "Provider
// returned HTTP 429" must meet the "http 429" test before the broader "provider returned http"
// test in _providerMessage.
QString _polishMessage(const QString &text, const QString &fallback)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    const QString lowered = trimmed.toLower();

    if (containsAny(lowered, {u"invalid username", u"invalid password", u"incorrect username",
                              u"incorrect password", u"invalid credentials", u"bad credentials"}))
        return QStringLiteral("账号或密码不正确，请重新输入。");
    if (containsAny(lowered, {u"quota", u"insufficient credits", u"not enough credits"}))
        return QStringLiteral("当前玛那不足，请检查剩余额度或联系管理员。");
    if (containsAny(lowered, {u"usage_limit_exceeded", u"daily_limit_exceeded", u"daily usage limit exceeded",
                              u"上游额度或频率限制", u"code=429", u"http 429"}))
        return QStringLiteral("今日咏唱线路的玛那已耗尽，请稍后再试，或联系管理员切换备用线路。");
    // Provider phrases are tested before the general rules below, so "network timeout" is reported
    // as a line that cannot be reached, not as a plain timeout.
    if (std::optional<QString> provider = _providerMessage(lowered))
        return *provider;
    // The limit is carried over from the text: "String should have at least 8 characters" captures
    // "8", which is put into the Chinese sentence. With several lines joined by _extractDetail,
    // only the first match is used.
    if (const QRegularExpressionMatch match = _minLengthPattern().match(lowered); match.hasMatch())
        return QStringLiteral("输入内容至少需要 ") + match.captured(1) + QStringLiteral(" 个字符。");
    if (const QRegularExpressionMatch match = _maxLengthPattern().match(lowered); match.hasMatch())
        return QStringLiteral("输入内容不能超过 ") + match.captured(1) + QStringLiteral(" 个字符。");
    if (lowered.contains(u"string should match pattern"))
        return QStringLiteral("输入格式不正确，请按要求重新填写。");
    if (lowered.contains(u"field required"))
        return QStringLiteral("请完整填写必填信息。");
    if (lowered.contains(u"开放自助注册"))
        return QStringLiteral("当前网关暂未开放自助注册。");
    // The gateway's own wording about invitation codes is precise enough to show as it is.
    if (lowered.contains(u"邀请码"))
        return trimmed;
    if (lowered.contains(u"保留名称"))
        return QStringLiteral("这个账号名属于保留名称，请更换一个账号名。");
    if (containsAny(lowered, {u"already exists", u"已存在", u"已被占用"}))
        return QStringLiteral("这个账号名已经被占用，请换一个。");
    if (lowered.contains(u"已经发布到画廊"))
        return QStringLiteral("这张图片已经发布到画廊了。");
    if (containsAny(lowered, {u"今日已签到", u"already signed"}))
        return QStringLiteral("已经签到过了，明天再来。");
    // This stands above the image rule, so "image generation failed: timeout" asks for a retry and
    // does not suggest changing the picture.
    if (containsAny(lowered, {u"timed out", u"timeout"}))
        return QStringLiteral("请求超时，请稍后重试。");
    if (containsAny(lowered, {u"rate limit", u"too many requests"}))
        return QStringLiteral("请求过于频繁，请稍后再试。");
    if (lowered.contains(u"prompt") && lowered.contains(u"invalid"))
        return QStringLiteral("咒文格式不正确，请调整后再试。");
    if (lowered.contains(u"image") && containsAny(lowered, {u"failed", u"error"}))
        return QStringLiteral("画面处理失败，请更换图片或稍后重试。");
    // Unknown text is shown in its original case; the lowered copy serves only for matching.
    return trimmed;
}

// Expects text already in lower case. No value tells _polishMessage to go on with its own rules.
std::optional<QString> _providerMessage(const QString &lowered)
{
    if (containsAny(lowered, {u"base_url 或 key 未配置", u"线路未完整配置"}))
        return QStringLiteral("咏唱线路尚未准备好，请联系管理员处理。");
    if (containsAny(lowered, {u"上游认证失败", u"上游拒绝访问", u"unauthorized", u"forbidden"}))
        return QStringLiteral("咏唱线路暂时无法通行，请联系管理员检查线路权限。");
    if (containsAny(lowered, {u"上游响应超时", u"无法连接上游", u"network", u"dns"}))
        return QStringLiteral("暂时连接不上咏唱线路，请稍后再试。");
    if (containsAny(lowered, {u"上游模型或接口不存在", u"not_found", u"not found"}))
        return QStringLiteral("咏唱线路暂不可用，请联系管理员检查系统设置。");
    if (containsAny(lowered, {u"上游返回格式异常", u"上游未返回可用图片", u"未返回图片"}))
        return QStringLiteral("世界根源没有返回可用画面，请稍后再试。");
    // The broadest test comes last: "provider returned http 404: not found" is answered by the
    // "not found" rule above, while "provider returned http 502" arrives here.
    if (containsAny(lowered, {u"provider returned http", u"key1:", u"key2:", u"上游返回异常", u"探活失败"}))
        return QStringLiteral("咏唱线路暂时不可用，请稍后再试，或联系管理员查看系统通知。");
    return std::nullopt;
}

const QRegularExpression &_minLengthPattern()
{
    // The function-local static is compiled on the first call and lives until the program ends, so
    // the returned reference stays valid.
    static const QRegularExpression pattern(QStringLiteral("string should have at least (\\d+) characters"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &_maxLengthPattern()
{
    static const QRegularExpression pattern(QStringLiteral("string should have at most (\\d+) characters"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace detail

} // namespace kavrel
