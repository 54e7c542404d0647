// The files the product keeps survive a crash at any moment. kavrel-crash-writer writes
// generation after generation of the session cookies, the preferences (the pending image request
// record and a large draft) and a picture downloaded into the image cache, and is killed with
// SIGKILL at random moments, hundreds of times, over the same folders. After every kill each file
// must hold the last generation written to its end or the one being written, complete; the
// program must start cleanly with them (no damaged preferences set aside, the session and the
// pending record readable through the client), and the cache must hand out only a complete picture.
//
// KAVREL_CRASH_SEED replays a failed run (its seed is printed); KAVREL_CRASH_RUNS changes the
// number of kills.

#include "crash_generations.h"
#include "scripted_gateway.h"

#include "app_identity.h"
#include "blocking_wait.h"
#include "gateway_client.h"
#include "image_cache_service.h"
#include "persistent_cookie_jar.h"
#include "preferences_store.h"
#include "providers.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

using namespace kavrel;
using namespace kavrel::test;
namespace crash = kavrel::test::crash;

namespace {

constexpr int kDefaultRuns = 200;
/// The picture goes out in pieces with pauses, so that a download lasts about 50 ms and kills
/// land in the middle of it.
constexpr int kPieceBytes = 64 * 1024;
constexpr int kPieceIntervalMs = 3;
/// How long after the announced start of a write the kill may come: the small files are written
/// in a few milliseconds, the download takes longer.
constexpr int kSmallWriteWindowMs = 4;
constexpr int kDownloadWindowMs = 90;
/// Kills aimed at no write in particular come within this time after the writer is ready.
constexpr int kAnyMomentWindowMs = 250;

/// The last generation of one file written to its end, and the one being written when the
/// writer died, if any.
struct Expectation
{
    qint64 done = 0;
    std::optional<qint64> writing;

    [[nodiscard]] QList<qint64> allowed() const
    {
        QList<qint64> generations{done};
        if (writing)
            generations.append(*writing);
        return generations;
    }
    [[nodiscard]] QString describe() const
    {
        return writing ? QStringLiteral("%1 or %2").arg(done).arg(*writing) : QString::number(done);
    }
};

/// A noisy picture of about 1 MB, so that its download takes a while and its PNG does not shrink.
QByteArray noisyPicture(quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(600, 560, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The generation the stored cookies form, 0 for none, or none when they are not exactly the
/// cookies of one generation.
std::optional<qint64> cookieGeneration(const QList<QNetworkCookie> &cookies)
{
    if (cookies.isEmpty())
        return 0;
    const QByteArray first = cookies.constFirst().value();
    bool numeric = false;
    const qint64 generation = first.mid(1, first.indexOf('.') - 1).toLongLong(&numeric);
    if (!first.startsWith('g') || !numeric || cookies.size() != crash::kCookieCount)
        return std::nullopt;
    for (int index = 0; index < crash::kCookieCount; ++index) {
        const auto match = std::find_if(cookies.begin(), cookies.end(), [&](const QNetworkCookie &cookie) {
            return cookie.name() == crash::cookieName(index).toLatin1() &&
                   cookie.value() == crash::cookieValue(generation, index);
        });
        if (match == cookies.end())
            return std::nullopt;
    }
    return generation;
}

/// Whether `stored` is the pending record of `generation` (its creation time aside).
bool isRecordOf(const std::optional<QJsonObject> &stored, qint64 generation)
{
    std::optional<QJsonObject> expected = crash::recordFor(generation);
    if (!expected || !stored)
        return !expected && !stored;
    if (stored->value(QLatin1String("created_at")).toString().isEmpty())
        return false;
    expected->insert(QStringLiteral("created_at"), stored->value(QLatin1String("created_at")));
    return *stored == *expected;
}

/// The files in `folder` other than `kept`: what interrupted writes left behind.
QFileInfoList leftovers(const QString &folder, const QStringList &kept)
{
    QFileInfoList found;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (!kept.contains(entry.fileName()))
            found.append(entry);
    }
    return found;
}

bool isDraftOf(const QJsonValue &stored, qint64 generation)
{
    const std::optional<QString> expected = crash::draftFor(generation);
    return expected ? stored == QJsonValue(*expected) : stored.isUndefined();
}

} // namespace

class CrashSafeFilesTest final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    ScriptedGateway m_gateway;
    QByteArray m_pictures[2];
    int m_picturesServed = 0;
    QMap<QString, Expectation> m_expected;
    /// The files the program keeps, as the last start found them.
    QStringList m_keptFiles;

    struct Kill
    {
        QByteArray out;
        QByteArray err;
        bool killed = false;
    };

    /// Starts the writer at generation `first` and kills it `delayMs` after it announced the
    /// start of a write of `target` (after it is ready when `target` is empty).
    Kill runAndKill(qint64 first, const QString &target, int delayMs)
    {
        QProcess writer;
        writer.setProgram(QStringLiteral(KAVREL_CRASH_WRITER_PATH));
        writer.setArguments({m_gateway.origin(), QString::number(first)});
        const QByteArray trigger =
            target.isEmpty() ? QByteArray("ready\n") : "begin " + target.toLatin1() + ' ';

        Kill kill;
        QTimer killer;
        killer.setSingleShot(true);
        killer.setTimerType(Qt::PreciseTimer);
        connect(&killer, &QTimer::timeout, &writer, [&] {
            kill.killed = true;
            writer.kill(); // SIGKILL
        });
        connect(&writer, &QProcess::readyReadStandardOutput, &killer, [&] {
            kill.out += writer.readAllStandardOutput();
            if (!killer.isActive() && !kill.killed && kill.out.contains(trigger))
                killer.start(delayMs);
        });
        QEventLoop loop;
        connect(&writer, &QProcess::finished, &loop, &QEventLoop::quit);
        connect(&writer, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                loop.quit();
        });
        QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
        writer.start();
        loop.exec();
        if (writer.state() != QProcess::NotRunning) {
            writer.kill();
            writer.waitForFinished();
            kill.killed = false;
        }
        kill.out += writer.readAllStandardOutput();
        kill.err = writer.readAllStandardError();
        kill.killed = kill.killed && writer.exitStatus() == QProcess::CrashExit;
        return kill;
    }

    /// Reads the writer's announcements into the expectations; returns the write the kill
    /// landed in ("between" when none was under way) and the highest generation announced.
    std::pair<QString, qint64> followAnnouncements(const QByteArray &out)
    {
        QString landed = QStringLiteral("between");
        qint64 highest = 0;
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() != 3)
                continue;
            const QString phase = QString::fromLatin1(words.at(1));
            const qint64 generation = words.at(2).toLongLong();
            highest = qMax(highest, generation);
            Expectation &expectation = m_expected[phase];
            if (words.at(0) == "begin") {
                expectation.writing = generation;
                landed = phase;
            } else {
                expectation = {generation, std::nullopt};
                landed = QStringLiteral("between");
            }
        }
        return {landed, highest};
    }

    /// Starts the way the program does over the files the writer left and checks each of them;
    /// returns what is wrong, or nothing. The expectations then hold what was found.
    QString checkFilesAfterKill()
    {
        const QString preferencesPath = PreferencesStore::defaultFilePath();
        PreferencesStore preferences(preferencesPath);
        if (QFile::exists(preferencesPath + QStringLiteral(".damaged")))
            return QStringLiteral("the preferences were damaged and set aside");

        GatewayClient::Config config;
        config.origin = m_gateway.origin();
        SessionStore store(preferences, config);
        GatewayClient &client = store.gatewayClient();
        client.init();
        client._setSessionUser(QJsonObject{{QStringLiteral("id"), crash::kUserId}});

        Expectation &cookies = m_expected[QStringLiteral("cookies")];
        const std::optional<qint64> cookiesFound = cookieGeneration(client.cookieJar()->cookies());
        if (!cookiesFound || !cookies.allowed().contains(*cookiesFound)) {
            QStringList found;
            for (const QNetworkCookie &cookie : client.cookieJar()->cookies())
                found << QString::fromLatin1(cookie.name() + '=' + cookie.value().left(12));
            return QStringLiteral("the cookies are not generation %1: %2")
                .arg(cookies.describe(), found.join(u' '));
        }
        cookies = {*cookiesFound, std::nullopt};

        Expectation &record = m_expected[QStringLiteral("record")];
        const std::optional<QJsonObject> pending = blockingWait(client.pendingImageRequest());
        const QList<qint64> recordsAllowed = record.allowed();
        const auto recordFound =
            std::find_if(recordsAllowed.begin(), recordsAllowed.end(),
                         [&](qint64 generation) { return isRecordOf(pending, generation); });
        if (recordFound == recordsAllowed.end())
            return QStringLiteral("the pending record is not generation %1: %2")
                .arg(record.describe(),
                     QString::fromUtf8(QJsonDocument(pending.value_or(QJsonObject())).toJson()).left(200));
        record = {*recordFound, std::nullopt};

        Expectation &draft = m_expected[QStringLiteral("draft")];
        const QJsonValue draftStored = preferences.value(crash::kDraftKey);
        const QList<qint64> draftsAllowed = draft.allowed();
        const auto draftFound =
            std::find_if(draftsAllowed.begin(), draftsAllowed.end(),
                         [&](qint64 generation) { return isDraftOf(draftStored, generation); });
        if (draftFound == draftsAllowed.end())
            return QStringLiteral("the draft is not generation %1").arg(draft.describe());
        draft = {*draftFound, std::nullopt};

        // A picture in place must be complete before the cache is asked, and once one was
        // fetched to its end a picture must always be in place.
        ImageCacheService &cache = store.imageCache();
        const QString url = m_gateway.origin() + crash::kImagePath;
        const QString target = cache._cacheDirectory() + u'/' + ImageCacheService::_cacheFileName(url);
        Expectation &image = m_expected[QStringLiteral("image")];
        if (QFile::exists(target) && !isPicture(readAll(target)))
            return QStringLiteral("the cached picture is not complete (%1 bytes)")
                .arg(QFileInfo(target).size());
        if (image.done > 0 && !QFile::exists(target))
            return QStringLiteral("the cached picture went missing");

        const QString served = blockingWait(cache.cachedFileFor(url));
        if (served != target)
            return QStringLiteral("the cache handed out %1").arg(served);
        const QByteArray bytes = readAll(served);
        QImageReader reader(served);
        const QImage decoded = reader.read();
        if (!isPicture(bytes) || decoded.isNull() || decoded.size() != QSize(600, 560))
            return QStringLiteral("the cache handed out an incomplete picture: %1").arg(reader.errorString());
        image = {qMax<qint64>(image.done, 1), std::nullopt};
        m_keptFiles = {preferencesPath, client.cookieJar()->filePath(), target};
        return {};
    }

    [[nodiscard]] bool isPicture(const QByteArray &bytes) const
    {
        return bytes == m_pictures[0] || bytes == m_pictures[1];
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // This process and the writer share per-user folders under the temporary home.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath("config")));
        qunsetenv("KAVREL_GATEWAY_URL");
        applyApplicationIdentity();

        m_pictures[0] = noisyPicture(1);
        m_pictures[1] = noisyPicture(2);
        QVERIFY(m_pictures[0].size() > 1'000'000);
        // Downloads get the two pictures in turn, so that a mix of the old and the new one shows.
        m_gateway.on("GET", crash::kImagePath, [this](const RecordedRequest &) {
            return ScriptedReply::text(200, m_pictures[m_picturesServed++ % 2], "image/png")
                .withPacing(kPieceBytes, kPieceIntervalMs);
        });
        QVERIFY(m_gateway.listen());
    }

    void filesSurviveKillsAtRandomMoments()
    {
        const int runs = qEnvironmentVariableIsSet("KAVREL_CRASH_RUNS")
                             ? qEnvironmentVariableIntValue("KAVREL_CRASH_RUNS")
                             : kDefaultRuns;
        const quint32 seed = qEnvironmentVariableIsSet("KAVREL_CRASH_SEED")
                                 ? qEnvironmentVariable("KAVREL_CRASH_SEED").toUInt()
                                 : QRandomGenerator::system()->generate();
        qInfo("seed %u (KAVREL_CRASH_SEED=%u replays this run)", seed, seed);
        QRandomGenerator random(seed);

        // Each kill aims at the start of one kind of write, or at no write in particular.
        const QStringList targets = crash::kPhases + QStringList{QString()};
        QMap<QString, int> landed;
        QElapsedTimer clock;
        clock.start();
        qint64 next = 1;
        for (int run = 1; run <= runs; ++run) {
            const QString target = targets.at(random.bounded(targets.size()));
            const int window = target.isEmpty()                   ? kAnyMomentWindowMs
                               : target == QLatin1String("image") ? kDownloadWindowMs
                                                                  : kSmallWriteWindowMs;
            const int delayMs = random.bounded(window);
            const Kill kill = runAndKill(next, target, delayMs);
            const QString context = QStringLiteral("run %1 (seed %2), kill %3 ms after the start of %4: ")
                                        .arg(run)
                                        .arg(seed)
                                        .arg(delayMs)
                                        .arg(target.isEmpty() ? QStringLiteral("the writer") : target);
            QVERIFY2(kill.killed, qPrintable(context + QStringLiteral("the writer was not killed: ") +
                                             QString::fromLocal8Bit(kill.err)));

            const auto [phase, highest] = followAnnouncements(kill.out);
            ++landed[phase];
            next = highest + 1;
            QString problem;
            try {
                problem = checkFilesAfterKill();
            } catch (const std::exception &e) {
                problem = QString::fromLocal8Bit(e.what());
            }
            QVERIFY2(problem.isEmpty(),
                     qPrintable(context + QStringLiteral("killed during %1: ").arg(phase) + problem));
        }

        QStringList summary;
        for (auto it = landed.cbegin(); it != landed.cend(); ++it)
            summary << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        qInfo("%d kills in %lld ms, %lld generations; kills by the write under way: %s", runs,
              static_cast<long long>(clock.elapsed()), static_cast<long long>(next - 1),
              qPrintable(summary.join(QStringLiteral(", "))));
        for (const QString &kept : std::as_const(m_keptFiles)) {
            const QFileInfo file(kept);
            const QFileInfoList left =
                leftovers(file.absolutePath(), {file.fileName(), file.fileName() + ".lock"});
            qint64 bytes = 0;
            for (const QFileInfo &entry : left)
                bytes += entry.size();
            qInfo("beside %s: %lld other files, %lld bytes", qPrintable(file.fileName()),
                  static_cast<long long>(left.size()), static_cast<long long>(bytes));
        }
    }
};

QTEST_GUILESS_MAIN(CrashSafeFilesTest)
#include "tst_crash_safe_files.moc"
