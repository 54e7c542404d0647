// The local gateway's reading of request bodies: a JSON body through BodyFields, a
// multipart/form-data body through parseFormData and then its text parts through BodyFields,
// with the field rules the image and account routes apply.
//
// Input: the Content-Type header, a line break, then the body.

#include "body_fields.h"
#include "fuzz_support.h"
#include "multipart.h"

#include <QJsonObject>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavrel::sim;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    kavrel::fuzz::initialize(argc, argv);
    return 0;
}

namespace {

// The fields of an image order, a registration and a prompt-candidates request, as the routes read them.
void readFields(BodyFields &fields)
{
    (void)fields.text(QStringLiteral("prompt"), requiredText(1, 4000));
    (void)fields.integer(QStringLiteral("n"), 1, 100, 1);
    (void)fields.text(QStringLiteral("size"), optionalText(16));
    (void)fields.choice(QStringLiteral("quality"), {QStringLiteral("auto"), QStringLiteral("high")},
                        QStringLiteral("auto"));
    (void)fields.integer(QStringLiteral("client_batch_index"), 1, 1000, 1);
    (void)fields.text(QStringLiteral("username"), requiredText(4, 24, QStringLiteral("^[a-z][a-z0-9_-]{3,23}$")));
    (void)fields.text(QStringLiteral("email"), optionalText(254));
    (void)fields.text(QStringLiteral("idea"), requiredText(1, 2000, QStringLiteral("[^\\s\\p{Z}]")));
    (void)fields.integer(QStringLiteral("count"), 1, 5, 3);
    (void)fields.text(QStringLiteral("divergent"), optionalText(8));
    if (!fields.ok() && fields.errorResponse().status != 422)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lineBreak = raw.indexOf('\n');
    if (lineBreak < 0)
        return 0;
    const QByteArray contentType = raw.left(lineBreak);
    const QByteArray body = raw.mid(lineBreak + 1);

    if (!contentType.trimmed().toLower().startsWith("multipart/")) {
        BodyFields fields(body);
        readFields(fields);
        return 0;
    }
    const std::optional<QList<FormPart>> parts = parseFormData(contentType, body);
    if (!parts)
        return 0;
    QJsonObject texts;
    for (const FormPart &part : *parts) {
        if (part.data.size() > body.size())
            std::abort();
        if (!part.isFile)
            texts.insert(part.name, QString::fromUtf8(part.data));
    }
    BodyFields fields(texts);
    readFields(fields);
    return 0;
}
