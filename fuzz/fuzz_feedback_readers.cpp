// The readers of feedback answers over any body.
//
// Input: a response body, decoded as the client decodes bodies. It is read as a list answer and a
// detail answer; every record found, and the body's own values, are read field by field as the
// feedback screens and the administrators' panel read them.

#include "feedback_utils.h"
#include "fuzz_support.h"
#include "gateway_http.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavrel;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void readRecord(const QJsonObject &record)
{
    for (const char *key : {"title", "content", "created_at", "updated_at"}) {
        const QString text = feedbackText(record.value(QLatin1String(key)));
        require(!text.isEmpty() && text == text.trimmed());
    }
    require(!feedbackTypeLabel(feedbackField(record, "type")).isEmpty());
    require(!feedbackCategoryLabel(feedbackField(record, "category")).isEmpty());
    const QString status = feedbackField(record, "status");
    require(!feedbackStatusLabel(status).isEmpty());
    require(feedbackStatusColor(status, Qt::blue, Qt::red).isValid());
    const QString reply = feedbackReply(record);
    require(reply == reply.trimmed());
    for (const char *key : {"tags", "ai_tags"}) {
        for (const QString &tag : feedbackTags(record.value(QLatin1String(key))))
            require(!tag.isEmpty() && tag == tag.trimmed());
    }
    const QString summary = aiField(record, {QStringLiteral("summary"), QStringLiteral("ai_summary"),
                                             QStringLiteral("summary_text")});
    require(summary == summary.trimmed());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonValue value = decodeResponseBody(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    for (const QJsonObject &record : feedbackItems(value))
        readRecord(record);
    readRecord(feedbackItem(value));
    const QJsonObject answer = value.toObject();
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        readRecord(it.value().toObject());
        (void)feedbackTags(it.value());
    }
    return 0;
}
