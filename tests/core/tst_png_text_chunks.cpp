/*
 * Checks that the texts of a history record can be put into an encoded PNG without changing its
 * other bytes. A small picture encoded in memory goes through insertPngTextChunks(), with entries
 * from historyPngText() or written by hand. The result is read back with QImageReader or compared
 * byte for byte with the input. Data that does not begin as a proper PNG, and entries whose
 * keywords PNG does not allow, must leave the bytes as they were.
 */
#include "png_text_chunks.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QTest>

using namespace kavrel;

namespace {

// Colour and alpha change from pixel to pixel, so damaged image data would show in a comparison.
// The values stay within a byte: at most 31 * 8 = 248 and 19 * 12 = 228.
QByteArray encodedPng()
{
    QImage image(32, 20, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 8, y * 12, 200, 255 - x));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The caller owns the reader, but the reader does not own the buffer. The buffer must outlive it,
// so declare it first.
QImageReader *readerFor(QBuffer &buffer, const QByteArray &bytes)
{
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return new QImageReader(&buffer, "png");
}

} // namespace

class PngTextChunksTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textReadsBackAndPixelsStay()
    {
        const QByteArray original = encodedPng();
        const QJsonObject record{{"prompt", " 雨夜的红猫 "},
                                 {"revised_prompt", "雨夜里的一只红猫"},
                                 {"action", "generate"},
                                 {"size", "1024x1024"},
                                 {"quality", ""},
                                 {"actual_width", 1024},
                                 {"error_message", "不写入"},
                                 {"created_at", "2026-01-05T08:00:00Z"}};
        const QByteArray tagged = insertPngTextChunks(original, historyPngText(record));

        QBuffer buffer;
        std::unique_ptr<QImageReader> reader(readerFor(buffer, tagged));
        QCOMPARE(reader->text("Description"), QString("雨夜的红猫"));
        QCOMPARE(reader->text("Software"), QString("Kavrel"));
        // QJsonObject sorts its keys, so this order is set by historyPngText(). The prompt keeps
        // its blanks here, while Description has it trimmed; the empty quality and the error
        // message are left out.
        QCOMPARE(reader->text("Comment").toUtf8(),
                 QByteArray(R"({"prompt":" 雨夜的红猫 ","revised_prompt":"雨夜里的一只红猫","action":"generate",)"
                            R"("size":"1024x1024","actual_width":1024,"created_at":"2026-01-05T08:00:00Z"})"));
        QCOMPARE(reader->read(), QImage::fromData(original, "PNG"));

        // Only bytes were added, right after the header chunk.
        QCOMPARE(tagged.left(33), original.left(33));
        // 33 bytes are the 8 of the signature plus the header chunk: 4 for length, 4 for type, 13
        // of data and 4 of checksum.
        QVERIFY(tagged.endsWith(original.mid(33)));
    }

    void otherDataStaysUnchanged_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("jpeg") << QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11);
        QTest::newRow("signature only") << QByteArray("\x89PNG\r\n\x1a\n", 8);
        QByteArray badHeader = encodedPng();
        // After the 8 signature bytes and 4 length bytes the type fills offsets 12 to 15, so this
        // changes its last letter.
        badHeader[15] = 'X'; // "IHDX"
        QTest::newRow("first chunk is not IHDR") << badHeader;
        QByteArray badLength = encodedPng();
        // The length is big-endian at offsets 8 to 11; its low byte goes from 13 to 14.
        badLength[11] = 14;
        QTest::newRow("IHDR of the wrong length") << badLength;
    }
    void otherDataStaysUnchanged()
    {
        QFETCH(QByteArray, data);
        // The entries are usable here, so it is the data alone that prevents the insertion.
        QCOMPARE(insertPngTextChunks(data, historyPngText(QJsonObject{{"prompt", "x"}})), data);
    }

    void unusableKeywordsAreSkipped()
    {
        const QByteArray original = encodedPng();
        // A PNG keyword has 1 to 79 Latin-1 characters and no leading blank. Each entry breaks one
        // of these rules.
        QCOMPARE(insertPngTextChunks(original, {{"", "x"}, {" lead", "x"}, {QString(80, u'k'), "x"}, {"猫", "x"}}),
                 original);
    }

    void recordWithoutPromptHasNoDescription()
    {
        const QList<PngTextEntry> entries = historyPngText(QJsonObject{{"size", "auto"}});
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.first().keyword, QString("Comment"));
        QCOMPARE(entries.first().text, QString(R"({"size":"auto"})"));
    }
};

QTEST_GUILESS_MAIN(PngTextChunksTest)
#include "tst_png_text_chunks.moc"
