// Prompt candidates from a language model's answer: any body as it came off the wire, decoded as
// the client decodes it, through parsePromptCandidates at the limit the prompt assist uses and at
// the body's first byte as a limit.
//
// Input: a response body.

#include "fuzz_support.h"
#include "gateway_http.h"
#include "prompt_assist.h"

#include <QSet>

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

// At most `limit` texts, each trimmed and not empty, no two alike.
void check(const QStringList &candidates, int limit)
{
    if (candidates.size() > std::max(limit, 0))
        std::abort();
    QSet<QString> seen;
    for (const QString &candidate : candidates) {
        if (candidate.isEmpty() || candidate != candidate.trimmed() || seen.contains(candidate))
            std::abort();
        seen.insert(candidate);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    const QJsonValue body = decodeResponseBody(raw);
    check(parsePromptCandidates(body), kPromptCandidateCount);
    if (size > 0) {
        const int limit = int(data[0] % 8) - 1; // -1 to 6
        check(parsePromptCandidates(body, limit), limit);
    }
    return 0;
}
