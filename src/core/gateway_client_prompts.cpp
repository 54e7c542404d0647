// Prompt candidates from the gateway's language model: from an idea, from a picture, and from an
// edit intention.

#include "gateway_client.h"

#include "gateway_form_data.h"
#include "prompt_assist.h"

namespace kavrel {

// Takes the pending request rather than its answer, so that parsing also runs inside the caller's
// _guard and a failure in either step meets the same fallback.
QCoro::Task<QStringList> GatewayClient::promptCandidates(QCoro::Task<QJsonValue> pending)
{
    co_return parsePromptCandidates(co_await std::move(pending));
}

// Without imagePath the form holds text parts only; with it, the file follows them under
// formDataParts' default field name, "image".
QCoro::Task<QJsonValue> GatewayClient::postForm(QString path, OrderedFields fields, std::optional<QString> imagePath)
{
    // Built afresh for every send: a body is consumed by the reply that sends it.
    const MultipartBuilder parts = [fields, imagePath] { return formDataParts(fields, imagePath); };
    const HttpResponse response = co_await m_http.sendMultipart("POST", std::move(path), parts);
    co_return response.body;
}

QCoro::Task<QStringList> GatewayClient::generatePromptCandidates(QString idea)
{
    // The idea goes out as typed, blanks included, unlike in generateEditPromptCandidates.
    const OrderedFields fields{{QStringLiteral("idea"), idea}, {QStringLiteral("count"), kPromptCandidateCount}};
    co_return co_await _guard(
        promptCandidates(request("POST", QStringLiteral("/api/ai/prompt-candidates"), toJsonBody(fields))),
        QStringLiteral("AI 生成咒文失败。"));
}

QCoro::Task<QStringList> GatewayClient::identifyImagePromptCandidates(QString imagePath, bool divergent)
{
    OrderedFields fields{{QStringLiteral("count"), kPromptCandidateCount}};
    // The flag is sent only when set, as the text "1"; otherwise the field is absent, not "0".
    if (divergent)
        fields.append({QStringLiteral("divergent"), QStringLiteral("1")});
    co_return co_await _guard(
        promptCandidates(postForm(QStringLiteral("/api/ai/image-prompt-candidates"), fields, imagePath)),
        QStringLiteral("图片识别咒文失败。"));
}

QCoro::Task<QStringList> GatewayClient::generateEditPromptCandidates(QString idea, bool divergent)
{
    const QString trimmed = idea.trimmed();
    // A blank idea gives an empty list without a request: "  " trims to "" and returns here, with
    // no exception.
    if (trimmed.isEmpty())
        co_return QStringList();
    OrderedFields fields{{QStringLiteral("idea"), trimmed}, {QStringLiteral("count"), kPromptCandidateCount}};
    if (divergent)
        fields.append({QStringLiteral("divergent"), QStringLiteral("1")});
    // Uses the same endpoint as identifyImagePromptCandidates: std::nullopt leaves the file part
    // out, and the idea field is sent instead.
    co_return co_await _guard(
        promptCandidates(postForm(QStringLiteral("/api/ai/image-prompt-candidates"), fields, std::nullopt)),
        QStringLiteral("AI 推荐改图提示词失败。"));
}

} // namespace kavrel
