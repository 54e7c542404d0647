// The lenient value readers and the time formatter over any value the gateway may send.
//
// Input: a response body (decoded as the client decodes bodies: objects, arrays and JSON
// scalars, anything else as text). Its text is also read directly as a time stamp.

#include "fuzz_support.h"
#include "gateway_http.h"
#include "local_time_format.h"
#include "value_parsers.h"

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

void readValue(const QJsonValue &value)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 30));
    (void)boolish(value);
    const std::optional<QString> text = textForm(value);
    if (text.value_or(QStringLiteral("-")) != textOr(value, QStringLiteral("-")))
        std::abort();
    (void)intFromText(value);
    if (formatLocalTime(value, now).isEmpty())
        std::abort();
    (void)formatLocalTime(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    const QJsonValue value = decodeResponseBody(raw);
    readValue(value);
    // Records hold these values one level down, as fields and list elements.
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            readValue(it.value());
    } else if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            readValue(element);
    }
    (void)parseLocalDateTime(QString::fromUtf8(raw));
    return 0;
}
