// The signed-in user's own account: avatar, names, password and e-mail.

#include "gateway_client.h"

#include "gateway_form_data.h"

namespace kavrel {

// Sends one local file as the only part of a POST form and returns the decoded answer. An
// unreadable file throws LocalError out of the awaited task before anything is sent.
QCoro::Task<QJsonValue> GatewayClient::postFile(QString path, QString field, QString filePath)
{
    // Built afresh for every send: a body is consumed by the reply that sends it.
    const MultipartBuilder parts = [field, filePath] { return formDataParts({}, filePath, field); };
    // With no X-Image-Request-Id header among the options, transmit sends this body from a device
    // that reads once, so a broken connection fails the upload instead of repeating it.
    const HttpResponse response = co_await m_http.sendMultipart("POST", std::move(path), parts);
    co_return response.body;
}

QCoro::Task<QJsonObject> GatewayClient::updateMyAvatar(QString filePath)
{
    // postFile is awaited inside _guard, so an unreadable picture, whose LocalError carries no
    // text, ends as the fallback sentence given here.
    co_return co_await _guard(expectObject(postFile(QStringLiteral("/api/me/avatar"), QStringLiteral("avatar"),
                                                    std::move(filePath))),
                              QStringLiteral("头像上传失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::updateMyProfile(QString username, QString displayName)
{
    const OrderedFields fields{{QStringLiteral("username"), username}, {QStringLiteral("display_name"), displayName}};
    co_return co_await _postMap(QStringLiteral("/api/me/profile"), fields, QStringLiteral("保存个人资料失败。"));
}

QCoro::Task<void> GatewayClient::changeMyPassword(QString currentPassword, QString newPassword)
{
    const OrderedFields fields{{QStringLiteral("current_password"), currentPassword},
                               {QStringLiteral("new_password"), newPassword}};
    // The answer's body is dropped: returning without an exception is the only sign of success.
    co_await _guard(request("POST", QStringLiteral("/api/me/password"), toJsonBody(fields)),
                    QStringLiteral("修改密码失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::bindMyEmail(QString email, QString code)
{
    const OrderedFields fields{{QStringLiteral("email"), email}, {QStringLiteral("code"), code}};
    co_return co_await _postMap(QStringLiteral("/api/me/email"), fields, QStringLiteral("绑定邮箱失败。"));
}

} // namespace kavrel
