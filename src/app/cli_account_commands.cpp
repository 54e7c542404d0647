/*
 * Runs the sign-in, identity and sign-out commands as coroutines on a borrowed CliSession, each
 * ending in an exit code. Success returns from inside the try block, while an exception is kept
 * and handed to session.fail() with a fallback text after the handler. Signing in and out call
 * client.init() themselves before the request, whereas whoami goes through restoreSession().
 */
#include "cli_account_commands.h"

#include "gateway_exception.h"
#include "value_parsers.h"

#include <QJsonDocument>

namespace kavrel::cli {

namespace {

const QString kLoginFallback = QStringLiteral("登录失败，请检查账号和密码。");

} // namespace

QCoro::Task<int> login(CliSession &session, QString identifier, QTextStream &passwordInput)
{
    // The identifier loses its surrounding blanks, the password does not: " bob " is sent as
    // "bob", but " pw " stays as it is.
    const QString trimmed = identifier.trimmed();
    // The first line, as typed: only the line break itself is not part of the password.
    QString password = passwordInput.readLine();
    if (trimmed.isEmpty())
        co_return session.fail(std::make_exception_ptr(LocalError(QStringLiteral("请输入用户名、账号或邮箱。"))),
                               kLoginFallback);
    // Input that has already ended also reads as an empty line, so it stops here before any
    // request.
    if (password.isEmpty())
        co_return session.fail(std::make_exception_ptr(LocalError(QStringLiteral("请输入密码。"))), kLoginFallback);

    std::exception_ptr failure;
    try {
        session.client.init();
        const QJsonObject answer = co_await session.client.login(trimmed, password);
        // An address that cannot be saved only causes a warning, because the gateway has already
        // answered the sign-in by now.
        if (!session.preferences.setValue(QStringLiteral("server_url"), session.client.baseUrl()))
            session.err << "注意：无法保存网关地址。" << Qt::endl;
        const QJsonObject user = answer.value(QLatin1String("user")).toObject();
        if (!user.value(QLatin1String("quota_summary")).isObject())
            throw LocalError(QString()); // an answer without the quota summary is not a usable sign-in
        session.out << textOr(user.value(QLatin1String("display_name")), QStringLiteral("未知用户")) << Qt::endl;
        co_return ExitOk;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return session.fail(failure, kLoginFallback);
}

QCoro::Task<int> whoami(CliSession &session)
{
    std::exception_ptr failure;
    try {
        const QJsonObject user = co_await session.restoreSession();
        session.out << QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)) << Qt::endl;
        co_return ExitOk;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return session.fail(failure, QStringLiteral("登录状态已失效。"));
}

QCoro::Task<int> logout(CliSession &session)
{
    std::exception_ptr failure;
    try {
        session.client.init();
        co_await session.client.logout();
        co_return ExitOk;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return session.fail(failure, QStringLiteral("退出登录失败。"));
}

} // namespace kavrel::cli
