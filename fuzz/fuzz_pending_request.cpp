// The pending image-request record kept in the preferences: readPendingImageRequest, and the
// running task a readable record is shown as (_pendingRequestProgress), read as the resumption
// reads it; and the final status that a poll of that request answers (finalResponseStatus).
//
// Input: the stored text (normally compact JSON written by the client itself). It is also
// offered decoded, since a damaged or foreign preferences file may hold any JSON value there;
// decoded, it is also read as the gateway's answer to a status poll.

#include "fuzz_support.h"
#include "gateway_http.h"
#include "image_request_recovery.h"
#include "image_request_resume.h"
#include "value_parsers.h"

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

void readStored(const QJsonValue &stored)
{
    const std::optional<QJsonObject> record = readPendingImageRequest(stored);
    if (!record)
        return;
    if (record->value(QLatin1String("request_id")).toString().isEmpty())
        std::abort();
    const ImageTaskProgress progress = _pendingRequestProgress(*record);
    if (!progress.startedAt.isValid() || progress.completed != 0)
        std::abort();
    (void)textOr(record->value(QLatin1String("prompt")));
}

// A status of any size or form is read without an undefined conversion (the sanitizers watch).
void readStatusAnswer(const QJsonValue &answer)
{
    (void)finalResponseStatus(answer.toObject());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    readStored(QString::fromUtf8(raw));
    const QJsonValue decoded = decodeResponseBody(raw);
    readStored(decoded);
    readStatusAnswer(decoded);
    return 0;
}
