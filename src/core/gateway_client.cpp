/*
 * Runs the session and the shared request path of the gateway client, and the account calls built
 * on them. A call goes from _getMap or _postMap through request and send to the HTTP layer; the
 * answer comes back through a shape check and then _guard, which adds the operation's message to a
 * failure. init() sets the origin and the cookie jar and has to run before requests are sent.
 * Sign-in, sign-out and a change of origin all pass through _setSessionUser, the one place that
 * abandons work belonging to the previous user.
 */
#include "gateway_client.h"

#include "gateway_exception.h"
#include "gateway_origin.h"
#include "image_request_recovery.h"
#include "logging.h"
#include "persistent_cookie_jar.h"
#include "timezone_reset_hint.h"
#include "value_parsers.h"

#include <QDir>
#include <QStandardPaths>

#include <QCoroTimer>

namespace kavrel {

using namespace std::chrono_literals;

QJsonObject requireObject(const QJsonValue &body)
{
    // toObject() on any other type would silently yield an empty object, and a malformed answer
    // would look like a valid one without fields.
    if (!body.isObject()) {
        // The operation's fallback message is what the user sees; the shape goes to the log.
        qCWarning(lcGateway) << "expected a JSON object, got type" << body.type();
        throw LocalError(QString());
    }
    return body.toObject();
}

QJsonArray requireList(const QJsonValue &body)
{
    if (!body.isArray()) {
        qCWarning(lcGateway) << "expected a JSON array, got type" << body.type();
        throw LocalError(QString());
    }
    return body.toArray();
}

GatewayClient::GatewayClient(RecoveryStatusListener recoveryStatusListener, Config config, QObject *parent)
    : QObject(parent), m_recoveryStatusListener(std::move(recoveryStatusListener)), m_config(std::move(config))
{
}

GatewayClient::~GatewayClient()
{
    // The worker is held by shared_ptr, so another owner may keep it alive after the client is
    // gone; it has to be told to stop, not merely released.
    if (m_activeRecovery)
        m_activeRecovery->stop();
}

QString GatewayClient::fixedOrigin() const
{
    return m_config.origin.isEmpty() ? resolveGatewayOrigin() : m_config.origin;
}

QString GatewayClient::cookieFolder() const
{
    if (!m_config.cookieFolder.isEmpty())
        return m_config.cookieFolder;
    // Per-user local data, not Documents: the session cookie is a bearer secret, and documents
    // folders are often synchronised to the cloud.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        throw LocalError(QStringLiteral("找不到用于保存登录状态的文件夹。"));
    return QDir(base).filePath(QStringLiteral(".cookies"));
}

void GatewayClient::init()
{
    const QString origin = fixedOrigin();
    // Compared before m_baseUrl is overwritten. A different origin means another account space, so
    // the session user is dropped; a repeated call with the same origin leaves running work alone.
    if (m_baseUrl != origin)
        _setSessionUser(QJsonValue());
    m_baseUrl = origin;
    m_http.setBaseUrl(origin);

    // cookieFolder() may throw here, before the swap, in which case m_cookieJar still points to
    // the jar in use.
    auto *jar = new PersistentCookieJar(cookieFolder());
    m_http.setCookieJar(jar); // replaces and deletes the previous jar: always exactly one
    // The old pointer dangles once setCookieJar has deleted its jar, so it is replaced at once,
    // with no suspension in between.
    m_cookieJar = jar;
}

void GatewayClient::clearLocalSession()
{
    // Work of the old session is stopped before its cookies disappear. The jar pointer is null
    // until init() has run.
    _setSessionUser(QJsonValue());
    if (m_cookieJar)
        m_cookieJar->deleteAll();
}

void GatewayClient::_setSessionUser(const QJsonValue &user)
{
    // The id is compared in text form, so 7 and "7" are the same user. Anything that is not an
    // object means nobody is signed in.
    const std::optional<QString> id = user.isObject() ? textForm(user.toObject().value(QLatin1String("id")))
                                                      : std::nullopt;
    // The same user again is not a change: a repeated checkAuth() must not cancel that user's
    // running image requests.
    if (id == m_sessionUserId)
        return;
    if (m_activeRecovery) {
        m_activeRecovery->stop();
        m_activeRecovery.reset();
    }
    // Tokens already handed out share the old source's state and see this stop. A stop source
    // cannot be rearmed, so a new one is needed; otherwise requests of the next session would
    // start out stopped.
    m_sessionStop.request_stop();
    m_sessionStop = std::stop_source();
    // Whether recovery is enabled was learned for the previous user, so it goes back to unknown,
    // which differs from false.
    m_requestRecoveryEnabled.reset();
    m_sessionUserId = id;
    qCInfo(lcSession) << "session user changed";
}

void GatewayClient::setActiveRecovery(std::shared_ptr<ImageRequestRecovery> recovery)
{
    m_activeRecovery = std::move(recovery);
}

void GatewayClient::reportRecoveryStatus(const std::optional<QString> &status) const
{
    // An empty std::function throws when called, and the listener may be left empty.
    if (m_recoveryStatusListener)
        m_recoveryStatusListener(status);
}

QCoro::Task<HttpResponse> GatewayClient::send(QByteArray method, QString pathAndQuery,
                                              std::optional<QByteArray> body, HttpRequestOptions options)
{
    // The parameters live in the coroutine frame, so they can be moved on and stay valid while the
    // caller is suspended or gone.
    co_return co_await m_http.send(std::move(method), std::move(pathAndQuery), std::move(body),
                                   std::move(options));
}

QCoro::Task<QJsonValue> GatewayClient::request(QByteArray method, QString pathAndQuery,
                                               std::optional<QByteArray> body)
{
    const HttpResponse response = co_await send(std::move(method), std::move(pathAndQuery), std::move(body));
    // Keeps only the decoded body; a caller that needs the rest of the response uses send()
    // instead.
    co_return response.body;
}

QCoro::Task<QJsonObject> GatewayClient::expectObject(QCoro::Task<QJsonValue> pending)
{
    co_return requireObject(co_await std::move(pending));
}

QCoro::Task<QJsonArray> GatewayClient::expectList(QCoro::Task<QJsonValue> pending)
{
    co_return requireList(co_await std::move(pending));
}

QCoro::Task<QJsonObject> GatewayClient::_getMap(QString path, QString context)
{
    // The shape check sits inside the guard on purpose: requireObject throws without a message,
    // and the guard supplies the context text. Outside it, the user would get an empty error.
    co_return co_await _guard(expectObject(request("GET", std::move(path))), std::move(context));
}

QCoro::Task<QJsonArray> GatewayClient::_getList(QString path, QString context)
{
    co_return co_await _guard(expectList(request("GET", std::move(path))), std::move(context));
}

QCoro::Task<QJsonObject> GatewayClient::_postMap(QString path, OrderedFields fields, QString context)
{
    co_return co_await _guard(expectObject(request("POST", std::move(path), toJsonBody(fields))),
                              std::move(context));
}

QJsonObject GatewayClient::_mapResponse(const QJsonValue &body)
{
    // Gives list and object answers one form: [1, 2] becomes {"items": [1, 2]}. Null or a scalar
    // becomes an empty object, so unlike requireObject this does not report a wrong shape.
    if (body.isObject())
        return body.toObject();
    if (body.isArray())
        return QJsonObject{{QStringLiteral("items"), body.toArray()}};
    return {};
}

OrderedFields GatewayClient::_timezoneParameters()
{
    return timezoneParameters();
}

// --- account ---------------------------------------------------------------------------------

namespace {

// The user record of a sign-in answer: "user" when it is an object, else the whole body.
QJsonValue userOf(const QJsonObject &body)
{
    // Accepts both answer forms: {"user": {"id": 7}} and {"id": 7} lead to the same session user.
    const QJsonValue user = body.value(QLatin1String("user"));
    return user.isObject() ? user : QJsonValue(body);
}

// Adds an optional field trimmed, and only when something is left after trimming.
void addTrimmedIfPresent(OrderedFields &fields, const QString &key, const QString &value)
{
    const QString trimmed = value.trimmed();
    if (!trimmed.isEmpty())
        fields.append({key, trimmed});
}

} // namespace

QCoro::Task<QJsonObject> GatewayClient::bootstrap()
{
    co_return co_await _getMap(QStringLiteral("/api/bootstrap"), QStringLiteral("读取登录配置失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::checkAuth()
{
    const QJsonObject user = co_await _getMap(QStringLiteral("/api/auth/me"), QStringLiteral("登录状态已失效。"));
    // Reached only after a successful answer. A failed check throws above and leaves the recorded
    // user as it was, so a network error does not by itself end the session.
    _setSessionUser(userOf(user));
    co_return user;
}

QCoro::Task<QJsonObject> GatewayClient::login(QString username, QString password)
{
    // Fields are built before the call: GCC 12 miscompiles braced lists passed straight into coroutines.
    const OrderedFields fields{{QStringLiteral("username"), username}, {QStringLiteral("password"), password}};
    const QJsonObject body =
        co_await _postMap(QStringLiteral("/api/auth/login"), fields, QStringLiteral("登录失败，请检查账号和密码。"));
    // The user is recorded before the caller sees the result, so its next request already belongs
    // to the new session. The body is returned whole, not just the user record.
    _setSessionUser(userOf(body));
    co_return body;
}

QCoro::Task<void> GatewayClient::logout()
{
    // Must come first: the request needs the session cookie, and a failure throws here, before the
    // user or the cookies are touched.
    co_await _guard(request("POST", QStringLiteral("/api/auth/logout")), QStringLiteral("退出登录失败。"));
    _setSessionUser(QJsonValue());
    // Let observers of the session change run before the cookies go.
    co_await QCoro::sleepFor(0ms);
    // Read again after the suspension, because init() may have replaced the jar in the meantime.
    if (m_cookieJar)
        m_cookieJar->deleteAll();
}

QCoro::Task<QJsonObject> GatewayClient::registerAccount(QString username, QString displayName,
                                                        QString invitationCode, QString password, QString email,
                                                        QString emailCode)
{
    // Both names go out exactly as given, even when blank, and so does the password, where spaces
    // can matter. Only the optional fields are trimmed: the code " A1 " is sent as "A1", and "  "
    // is left out.
    OrderedFields fields{{QStringLiteral("username"), username}, {QStringLiteral("display_name"), displayName}};
    addTrimmedIfPresent(fields, QStringLiteral("invitation_code"), invitationCode);
    fields.append({QStringLiteral("password"), password});
    addTrimmedIfPresent(fields, QStringLiteral("email"), email);
    addTrimmedIfPresent(fields, QStringLiteral("email_code"), emailCode);
    co_return co_await _postMap(QStringLiteral("/api/auth/register"), fields, QStringLiteral("注册失败，请稍后重试。"));
}

QCoro::Task<QJsonObject> GatewayClient::sendEmailCode(QString email)
{
    const OrderedFields fields{{QStringLiteral("email"), email}, {QStringLiteral("purpose"), QStringLiteral("bind")}};
    co_return co_await _postMap(QStringLiteral("/api/auth/email-code"), fields, QStringLiteral("发送邮箱验证码失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::requestPasswordReset(QString email)
{
    const OrderedFields fields{{QStringLiteral("email"), email}};
    co_return co_await _postMap(QStringLiteral("/api/auth/password-reset"), fields,
                                QStringLiteral("发送找回密码验证码失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::confirmPasswordReset(QString code, QString email, QString newPassword)
{
    // The three parameters are all QString and come in a different order from these fields, so
    // swapped arguments would compile unnoticed. The values are sent without trimming.
    const OrderedFields fields{{QStringLiteral("email"), email},
                               {QStringLiteral("code"), code},
                               {QStringLiteral("new_password"), newPassword}};
    co_return co_await _postMap(QStringLiteral("/api/auth/password-reset/confirm"), fields,
                                QStringLiteral("重置密码失败。"));
}

} // namespace kavrel
