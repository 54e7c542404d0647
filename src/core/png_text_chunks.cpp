/*
 * Adds text to finished PNG data without decoding the picture, and builds that text from a history
 * record. historyPngText yields keyword and text pairs; insertPngTextChunks checks the start of
 * the data, encodes the usable pairs as iTXt chunks and places them directly after IHDR. Neither
 * consults the preference that writesPngPromptMetadata reads, so honouring it is up to the caller.
 */
#include "png_text_chunks.h"

#include "json_body.h"
#include "preferences_store.h"
#include "value_parsers.h"

#include <QtEndian>

#include <array>

namespace kavrel {

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
// Given by hand because sizeof(kSignature) would also count the terminating zero and yield 9.
constexpr qsizetype kSignatureLength = 8;
constexpr quint32 kIhdrLength = 13;
// Signature, then IHDR: length, type, 13 bytes of data, CRC.
constexpr qsizetype kAfterIhdr = kSignatureLength + 4 + 4 + kIhdrLength + 4;

// The CRC-32 that PNG prescribes, one table lookup per byte. Each table entry holds the result of
// eight single-bit steps for one byte value; the table is built on the first call.
quint32 crc32(const QByteArray &bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

bool usableKeyword(const QString &keyword)
{
    // Printable Latin-1 without leading, trailing or doubled spaces.
    if (keyword.isEmpty() || keyword.size() > 79 || keyword.startsWith(u' ') || keyword.endsWith(u' ') ||
        keyword.contains(QLatin1String("  ")))
        return false;
    // The gap from 127 to 160 leaves out control characters and the no-break space. Nothing above
    // 255 passes, so toLatin1 later loses no character.
    for (const QChar c : keyword) {
        const char16_t u = c.unicode();
        if (!((u >= 32 && u <= 126) || (u >= 161 && u <= 255)))
            return false;
    }
    return true;
}

// An uncompressed iTXt chunk without language tag or translated keyword.
QByteArray itxtChunk(const PngTextEntry &entry)
{
    QByteArray typeAndData("iTXt");
    typeAndData += entry.keyword.toLatin1();
    typeAndData += QByteArray("\0\0\0\0\0", 5); // end of keyword, no compression, method, two empty texts
    typeAndData += entry.text.toUtf8();
    // The length field counts the data without the four type bytes, while the CRC covers type and
    // data but not the length. "Software" with "Kavrel" gives 8 + 5 + 6 = 19 as length.
    return bigEndian(quint32(typeAndData.size() - 4)) + typeAndData + bigEndian(crc32(typeAndData));
}

bool startsWithIhdr(const QByteArray &data)
{
    // The size test guarantees the 33 bytes of signature and IHDR, which keeps the reads below and
    // the later split within the data.
    if (data.size() < kAfterIhdr || !data.startsWith(QByteArray::fromRawData(kSignature, kSignatureLength)))
        return false;
    const quint32 length = qFromBigEndian<quint32>(data.constData() + kSignatureLength);
    return length == kIhdrLength && data.mid(kSignatureLength + 4, 4) == "IHDR";
}

} // namespace

QByteArray insertPngTextChunks(const QByteArray &data, const QList<PngTextEntry> &entries) noexcept
{
    // An exception leaving a noexcept function would end the program, so everything that allocates
    // stays inside this block.
    try {
        if (!startsWithIhdr(data))
            return data;
        QByteArray chunks;
        for (const PngTextEntry &entry : entries) {
            // An unusable keyword drops its own entry only; the remaining ones are still written.
            if (usableKeyword(entry.keyword))
                chunks += itxtChunk(entry);
        }
        if (chunks.isEmpty())
            return data;
        return data.left(kAfterIhdr) + chunks + data.mid(kAfterIhdr);
    } catch (...) {
        return data; // out of memory: the picture is still worth saving without its text
    }
}

QList<PngTextEntry> historyPngText(const QJsonObject &record)
{
    QList<PngTextEntry> entries;
    // This entry holds the trimmed prompt, whereas the settings below keep the prompt as it is
    // stored.
    if (const QString prompt = record.value(QLatin1String("prompt")).toString().trimmed(); !prompt.isEmpty())
        entries.append({QStringLiteral("Description"), prompt});

    OrderedFields settings;
    for (const char *key : {"prompt", "revised_prompt", "action", "size", "quality", "background", "output_format",
                            "image_mode", "model_name", "actual_width", "actual_height", "created_at"}) {
        const QJsonValue value = record.value(QLatin1String(key));
        // Numbers and booleans are kept even when 0 or false; null, missing, blank, array and
        // object values are left out.
        if (value.isDouble() || value.isBool() || (value.isString() && !value.toString().trimmed().isEmpty()))
            settings.append({QString::fromLatin1(key), value});
    }
    if (!settings.isEmpty())
        entries.append({QStringLiteral("Comment"), QString::fromUtf8(toJsonBody(settings))});
    // Added for every record, so the list is never empty, even for an empty record.
    entries.append({QStringLiteral("Software"), QStringLiteral("Kavrel")});
    return entries;
}

bool writesPngPromptMetadata(const PreferencesStore &preferences)
{
    const QJsonValue value = preferences.value(QLatin1String(pngPromptMetadataKey));
    // A preference that was never set counts as on; only a stored value that does not read as true
    // turns the text off.
    return value.isUndefined() || value.isNull() || boolish(value);
}

} // namespace kavrel
