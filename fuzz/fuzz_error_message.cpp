// The user-facing message of a failed exchange: any failure kind, HTTP status and body bytes
// through the client's body decoding into friendlyError and gatewayException.
//
// Input: byte 0 picks the failure (the HTTP failure kinds, then a local error and a plain
// exception carrying the body as their text), bytes 1-2 are the status (big-endian; 0 means no
// response), the rest is the body as it came off the wire.

#include "api_error.h"
#include "fuzz_support.h"
#include "gateway_exception.h"
#include "gateway_http.h"
#include "http_failure.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

using namespace kavrel;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const int choice = data[0] % 10;
    const int statusBytes = (data[1] << 8) | data[2];
    const QByteArray raw(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));

    std::exception_ptr failure;
    if (choice < 8) {
        const std::optional<int> status = statusBytes == 0 ? std::nullopt : std::optional<int>(statusBytes);
        const QJsonValue body = status ? decodeErrorBody(raw, QByteArray()) : QJsonValue(QJsonValue::Undefined);
        failure = std::make_exception_ptr(HttpFailure(static_cast<HttpFailureKind>(choice),
                                                      QStringLiteral("fuzzed"), status, body, raw));
    } else if (choice == 8) {
        failure = std::make_exception_ptr(LocalError(QString::fromUtf8(raw)));
    } else {
        failure = std::make_exception_ptr(std::runtime_error(raw.toStdString()));
    }

    const QString fallback = QStringLiteral("操作失败，请稍后重试。");
    const QString message = friendlyError(failure, fallback);
    const GatewayException converted = gatewayException(failure, fallback);
    // The one error type is built from the same rules: both must agree, and neither may be empty.
    if (message.isEmpty() || converted.message != message)
        std::abort();
    if (friendlyError(std::make_exception_ptr(converted), fallback) != message)
        std::abort();
    // An error page's markup never reaches the user.
    if (choice < 8 && raw.trimmed().toLower().startsWith("<html") && message.contains(u'<'))
        std::abort();
    return 0;
}
