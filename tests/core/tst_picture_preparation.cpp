// Pictures picked for upload: wide ones scaled to 1600 pixels with their orientation applied, as
// JPEG or (with transparency) PNG, into an owner-only run folder; narrow ones used as picked;
// leftovers of dead runs removed.

#include "blocking_wait.h"
#include "gateway_exception.h"
#include "picture_preparation.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;

// Each test function, and each data row of prepares(), runs between its own init() and cleanup(),
// so it works in a temporary folder no other test has touched. prepare() and writePicture() return
// tasks; blockingWait() turns them into plain results, and their failures into exceptions thrown
// here.
class PicturePreparationTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    // Only a path: init() does not create the folder, so the tests that call prepare() or
    // writePicture() first also show that a missing root is made on demand.
    QString root() const { return m_dir->filePath("prepared"); }

    // The suffix of name selects the file format, because QImageWriter is given no other. The
    // transformation is stored beside the pixels and does not turn them, as a camera does it.
    QString write(const QString &name, QSize size, QColor colour, QImage::Format format = QImage::Format_RGB32,
                  QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) const
    {
        QImage image(size, format);
        image.fill(colour);
        const QString path = m_dir->filePath(name);
        QImageWriter writer(path);
        writer.setTransformation(transformation);
        // The QTest macros leave with a bare return, which a function returning QString cannot
        // use, so a failed write ends the whole program instead.
        if (!writer.write(image))
            qFatal("cannot write %s: %s", qPrintable(path), qPrintable(writer.errorString()));
        return path;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // QtTest also calls this after a failed test, so the pictures are removed then too.
    void cleanup() { m_dir.reset(); }

    // The expected heights follow the width's factor. A picture shown 2400 by 1000 gets 1600/2400
    // of its height, 666.7, which rounds to 667.
    void prepares_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("transformation");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QByteArray>("encoding"); // empty: the picked file itself

        const int rgb = QImage::Format_RGB32;
        const int argb = QImage::Format_ARGB32;
        // The limit itself counts as narrow enough: scaling starts above 1600.
        QTest::newRow("exactly 1600 wide: as picked") << QSize(1600, 900) << QColor(Qt::red) << rgb << 0
                                                      << QSize(1600, 900) << QByteArray();
        QTest::newRow("wide: scaled, JPEG") << QSize(3200, 1000) << QColor(Qt::red) << rgb << 0 << QSize(1600, 500)
                                            << QByteArray("jpeg");
        QTest::newRow("transparent: PNG") << QSize(2000, 400) << QColor(0, 0, 255, 128) << argb << 0
                                          << QSize(1600, 320) << QByteArray("png");
        QTest::newRow("alpha channel but opaque: JPEG") << QSize(2000, 400) << QColor(Qt::green) << argb << 0
                                                        << QSize(1600, 320) << QByteArray("jpeg");
        // Stored 1000 by 2400 and turned a quarter: 2400 wide as shown.
        QTest::newRow("orientation applied first")
            << QSize(1000, 2400) << QColor(Qt::red) << rgb << int(QImageIOHandler::TransformationRotate90)
            << QSize(1600, 667) << QByteArray("jpeg");
        // The same stored size as the row before, but without the turn it is 1000 wide. Its height
        // of 2400 does not matter, since only the width is limited.
        QTest::newRow("narrow by its orientation: as picked")
            << QSize(1000, 2400) << QColor(Qt::red) << rgb << 0 << QSize(1000, 2400) << QByteArray();
    }

    void prepares()
    {
        QFETCH(QSize, size);
        QFETCH(QColor, colour);
        QFETCH(int, format);
        QFETCH(int, transformation);
        QFETCH(QSize, expected);
        QFETCH(QByteArray, encoding);
        // The suffix decides how write() encodes the picture. The transparent row needs PNG, since
        // JPEG would drop its alpha before prepare() could see it.
        const bool png = encoding == "png" || (encoding.isEmpty() && format == QImage::Format_ARGB32);
        const QString picked = write(png ? "picked.png" : "picked.jpg", size, colour, QImage::Format(format),
                                     QImageIOHandler::Transformations(transformation));

        PicturePreparation preparation(root());
        const QString prepared = blockingWait(preparation.prepare(picked));
        if (encoding.isEmpty()) {
            // The same path back means no copy was made, so there is no prepared file to examine
            // further.
            QCOMPARE(prepared, picked);
            return;
        }
        // The slash demands a file below root(); a sibling folder whose name merely starts the
        // same would not pass.
        QVERIFY(prepared.startsWith(root() + u'/'));
        QImageReader reader(prepared);
        QCOMPARE(reader.format(), encoding);
        // QImageReader ignores a stored orientation unless told to apply it. The 1600 by 667 size
        // therefore shows that the pixels themselves were turned.
        const QImage image = reader.read();
        QCOMPARE(image.size(), expected);
        // The picture has one colour throughout, so scaling must leave the alpha of 128 as it was
        // at any pixel, the corner included.
        if (encoding == "png")
            QCOMPARE(qAlpha(image.pixel(0, 0)), 128);
        // The mask leaves just the bits that must be unset, so the owner's bits may be anything.
        // The folder is checked for the execute bits because on Unix these let others enter it.
        QCOMPARE(QFileInfo(prepared).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(prepared).path()).permissions() & (QFile::ExeGroup | QFile::ExeOther),
                 QFile::Permissions());
    }

    void unreadablePicture()
    {
        PicturePreparation preparation(root());
        QFile text(m_dir->filePath("notes.jpg"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        // One file exists but holds no picture despite its suffix, the other does not exist. Both
        // must give the same message, with the path in it.
        for (const QString &path : {text.fileName(), m_dir->filePath("missing.png")}) {
            try {
                blockingWait(preparation.prepare(path));
                QFAIL("a picture that cannot be read was prepared");
            } catch (const LocalError &e) {
                QCOMPARE(e.text(), QStringLiteral("无法读取图片文件：%1").arg(path));
            }
        }
    }

    // Pasted image data: a whole owner-only PNG in the run folder; released files go, files the
    // object did not write stay.
    void writesAndReleasesPastedPictures()
    {
        // Only 300 wide, yet it must become a file: unlike a picked picture, pasted data has no
        // file that could be used as it is.
        QImage image(QSize(300, 200), QImage::Format_ARGB32);
        image.fill(QColor(10, 200, 30, 200));
        PicturePreparation preparation(root());
        const QString written = blockingWait(preparation.writePicture(image));
        QVERIFY(written.startsWith(root() + u'/'));
        QVERIFY(written.endsWith(u".png"));
        QImageReader reader(written);
        QCOMPARE(reader.format(), QByteArray("png"));
        // PNG loses nothing and stores alpha unmultiplied, as ARGB32 does, so the images can be
        // compared exactly.
        QCOMPARE(reader.read(), image);
        QCOMPARE(QFileInfo(written).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                      QFile::WriteOther),
                 QFile::Permissions());

        // prepare() may hand back the picked file itself, so release() can be given such a path.
        // Deleting it would destroy the user's own picture.
        const QString own = write("own.png", QSize(10, 10), Qt::red);
        preparation.release(own);
        QVERIFY(QFileInfo::exists(own));
        preparation.release(written);
        QVERIFY(!QFileInfo::exists(written));

        try {
            blockingWait(preparation.writePicture(QImage()));
            QFAIL("an empty picture was written");
        } catch (const LocalError &e) {
            QCOMPARE(e.text(), QStringLiteral("无法保存粘贴的图片。"));
        }
    }

    // A dead run's folder goes at the first preparation; a living run's stays; this run's own
    // folder goes with the preparation object.
    void leftovers()
    {
        // Nothing holds a lock in this folder, which is what marks its run as dead.
        QVERIFY(QDir().mkpath(root() + "/dead"));
        QFile leftover(root() + "/dead/old.jpg");
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        QVERIFY(QDir().mkpath(root() + "/living"));
        // The held run.lock marks the run as living. The object has to stay in scope until the
        // checks below are done, because its destructor gives up the lock.
        QLockFile living(root() + "/living/run.lock");
        QVERIFY(living.tryLock(0));

        // Just above 1600 wide, so that prepare() writes into a run folder instead of returning
        // the picked path.
        const QString wide = write("wide.jpg", QSize(1700, 100), Qt::red);
        QString prepared;
        {
            PicturePreparation preparation(root());
            prepared = blockingWait(preparation.prepare(wide));
            QVERIFY(QFileInfo::exists(prepared));
            QVERIFY(!QFileInfo::exists(root() + "/dead"));
            QVERIFY(QFileInfo::exists(root() + "/living"));
        }
        // The block above has destroyed the preparation object, and its whole run folder must be
        // gone, not just the prepared file.
        QVERIFY(!QFileInfo::exists(QFileInfo(prepared).path()));
    }
};

QTEST_GUILESS_MAIN(PicturePreparationTest)
#include "tst_picture_preparation.moc"
