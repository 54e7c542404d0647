// The signed-in user's feedback: the list of their submissions, one submission, and a new one.

#include "gateway_client.h"

namespace kavrel {

namespace {

// Lists, reads and creates feedback entries under /api/me/feedback. The list and create calls send
// their request under _guard, which turns an exception into a gateway exception with the given
// context text, and then pass the JSON to _mapResponse. The detail call leaves both steps to
// _getMap.
constexpr int kFeedbackPageSize = 30;

} // namespace

OrderedFields GatewayClient::_feedbackQuery(const QString &keyword, int page, const QString &status,
                                            const QString &type)
{
    // Page and page size are sent on every call, while blank filters are left out: page 2 with
    // status "open" and a keyword of spaces gives page=2, page_size=30, status=open.
    OrderedFields fields{{QStringLiteral("page"), page}, {QStringLiteral("page_size"), kFeedbackPageSize}};
    if (!type.isEmpty())
        fields.append({QStringLiteral("type"), type});
    if (!status.isEmpty())
        fields.append({QStringLiteral("status"), status});
    if (const QString text = keyword.trimmed(); !text.isEmpty())
        fields.append({QStringLiteral("keyword"), text});
    return fields;
}

QCoro::Task<QJsonObject> GatewayClient::getMyFeedback(QString keyword, int page, QString status, QString type)
{
    const QString path = QStringLiteral("/api/me/feedback") + encodeQuery(_feedbackQuery(keyword, page, status, type));
    const QJsonValue body = co_await _guard(request("GET", path), QStringLiteral("读取反馈列表失败。"));
    co_return _mapResponse(body);
}

QCoro::Task<QJsonObject> GatewayClient::getMyFeedbackDetail(QString id)
{
    co_return co_await _getMap(QStringLiteral("/api/me/feedback/") + encodePathSegment(id),
                               QStringLiteral("读取反馈详情失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::createMyFeedback(QString category, QString content, QString title,
                                                         QString type)
{
    OrderedFields fields{{QStringLiteral("type"), type}};
    // Category is the one optional field; title and content are sent even when empty.
    if (!category.isEmpty())
        fields.append({QStringLiteral("category"), category});
    fields.append({QStringLiteral("title"), title});
    fields.append({QStringLiteral("content"), content});
    const QJsonValue body =
        co_await _guard(request("POST", QStringLiteral("/api/me/feedback"), toJsonBody(fields)),
                        QStringLiteral("提交反馈失败。"));
    co_return _mapResponse(body);
}

} // namespace kavrel
