// Prompt text written into saved pictures: insertPngTextChunks over any file and historyPngText
// over any record. The output must be the input itself, or the input with whole chunks added
// right after the header chunk.
//
// Input: a JSON record, a NUL byte, then the file's bytes (all of it is the file when there is
// no NUL byte).

#include "fuzz_support.h"
#include "png_text_chunks.h"

#include <QJsonDocument>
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = raw.indexOf('\0');
    const QJsonObject record = split < 0 ? QJsonObject() : QJsonDocument::fromJson(raw.left(split)).object();
    const QByteArray file = split < 0 ? raw : raw.mid(split + 1);

    const QByteArray out = insertPngTextChunks(file, historyPngText(record));
    if (out == file)
        return 0;
    constexpr qsizetype kAfterHeader = 33;
    if (out.size() <= file.size() || out.left(kAfterHeader) != file.left(kAfterHeader) ||
        !out.endsWith(file.mid(kAfterHeader)) || !file.startsWith("\x89PNG\r\n\x1a\n"))
        std::abort();
    return 0;
}
