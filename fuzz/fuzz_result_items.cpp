// The images of an image answer: _resultItems and _imageUrl over a successful answer, and the
// client's reading of a failed answer that may still carry images (_partialImageResponse).
//
// Input: a response body as it came off the wire.

#include "fuzz_support.h"
#include "gateway_client.h"
#include "gateway_http.h"
#include "image_tasks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavrel;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonValue body = decodeResponseBody(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    // A successful answer: the images under "data", else the answer itself (as the task holders read it).
    const QJsonValue images = body.isObject() && body.toObject().contains(QLatin1String("data"))
                                  ? body.toObject().value(QLatin1String("data"))
                                  : body;
    for (const QJsonObject &item : _resultItems(images)) {
        if (item.value(QLatin1String("url")).toString().isEmpty() || _imageUrl(item).isEmpty())
            std::abort();
    }

    // A failed answer: a partial result only when it holds an image, and then flagged as one.
    const std::optional<QJsonObject> partial = GatewayClient::_partialImageResponse(body);
    if (partial && (!GatewayClient::_hasUsableImage(body) ||
                    partial->value(QLatin1String("partial_success")) != QJsonValue(true) ||
                    !partial->value(QLatin1String("errors")).isArray()))
        std::abort();
    return 0;
}
