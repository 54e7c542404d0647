/*
 * Runs the update service against a scripted local server and a temporary folder, from reading a
 * manifest through downloading an installer to starting it. init() builds a fresh server, folder
 * and service; a test then scripts the replies, drives the service's tasks to their end with
 * blockingWait, and looks at the result or failure text, the files on disk and the requests the
 * server recorded. A fake launcher notes starts in a list owned by the fixture, so no installer is
 * run. The _data functions fill tables for the test of the same name, where an empty expected text
 * means success in manifestCases but "some failure, wording open" in the failure tables.
 */
#include "api_error.h"
#include "app_update_service.h"
#include "blocking_wait.h"
#include "gateway_exception.h"
#include "scripted_gateway.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

// Lets the failure tables carry whole replies as a column. The macro has to stand at global scope,
// outside the namespaces.
Q_DECLARE_METATYPE(kavrel::test::ScriptedReply)

using namespace kavrel;
using namespace kavrel::test;

namespace {

// These user-facing texts are compared word for word, so a new wording in the service has to be
// repeated here. A wrong or missing platform has its own text in manifestCases_data().
const QString kIncomplete = "Windows 更新信息不完整，请稍后重试。";
const QString kMismatch = "安装包校验失败，请重新下载。";

/// Counts the starts it is asked for; what it opens is the real file.
class FakeLauncher final : public InstallerLauncher
{
public:
    // The list is borrowed and must outlive the launcher, which the service's configuration owns.
    explicit FakeLauncher(QStringList *started) : m_started(started) {}
    bool start(const QString &path, QIODevice &held) override
    {
        // The handle that was checked is still open while the installer starts.
        if (held.isOpen())
            m_started->append(path);
        // Also returned for a closed handle, which then shows only as a missing entry in the list.
        // That is why the download test compares the list as well as the result.
        return true;
    }

private:
    QStringList *m_started;
};

// Gives 64 lower-case hex characters, the same form in which fromWindowsManifest() is expected to
// return a digest.
QString digestOf(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

/// The failure text a caller shows for `failure`, with the download's fallback.
template <typename T>
std::optional<QString> failureText(QCoro::Task<T> task)
{
    try {
        blockingWait(std::move(task));
    } catch (...) {
        // Catching everything and handing on the current exception leaves its type open, so local
        // errors and network errors end up as the same kind of text.
        return friendlyError(std::current_exception(), QStringLiteral("更新下载失败。"));
    }
    // Success stays distinct from a failure with an empty text, and a comparison with an expected
    // message then fails.
    return std::nullopt;
}

// A complete manifest whose code, 10243, is one above the 10242 that makeService() reports as
// installed, so unchanged it announces an update. The origin is a parameter because the download
// address has to match the service's own. The digest only has the right form; tests that download
// take a real one from infoFor().
QJsonObject manifest(const QString &origin, const QJsonValue &code = 10243)
{
    return QJsonObject{{"platform", "windows-x64"},
                       {"version_code", code},
                       {"version_name", "1.2.43"},
                       {"download_url", origin + "/tarnwick-desktop/kavrel-setup-1.2.43.exe"},
                       {"sha256", QString(64, 'a')},
                       {"file_size", 8388608},
                       {"release_notes", "修复"}};
}

} // namespace

// All members are set up again by init() before each test function and each table row, so replies,
// recorded requests and files do not carry over from one to the next.
class AppUpdateServiceTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedGateway> m_server;
    std::unique_ptr<AppUpdateService> m_service;
    // The launcher inside m_service keeps a pointer to this list. Members are destroyed in reverse
    // order, which would end the list before the service, so cleanup() releases the service
    // explicitly.
    QStringList m_started;
    QByteArray m_installer;

    // A subfolder that the fixture does not create: the service has to make it, and the permission
    // check after a download looks at the folder as the service made it.
    QString folder() const { return m_dir->filePath("app_updates"); }
    // Hidden files are listed too, so a partial download left under a dot name would be noticed. A
    // folder that does not exist gives an empty list.
    QStringList filesInFolder() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }

    // The installed version is fixed at 10242, which makes 10243 an update and 10242 the current
    // one. The origin is passed in because manifestCases() needs https origins that differ from
    // the test server's. The configuration is moved since it holds the launcher in a unique_ptr.
    std::unique_ptr<AppUpdateService> makeService(const QString &origin)
    {
        AppUpdateService::Config config;
        config.origin = origin;
        config.versionName = "1.2.42";
        config.versionCode = 10242;
        config.folder = folder();
        config.launcher = std::make_unique<FakeLauncher>(&m_started);
        return std::make_unique<AppUpdateService>(std::move(config));
    }

    // Builds the information by hand, without a manifest, so that a download can be tested alone.
    // Digest and size come from `expected`, not from what the server will send; scripting a
    // different body therefore produces a mismatch.
    AppUpdateInfo infoFor(const QString &path, const QByteArray &expected)
    {
        AppUpdateInfo info;
        info.versionCode = 10243;
        info.downloadUrl = m_server->origin() + path;
        info.sha256 = digestOf(expected);
        info.fileSize = expected.size();
        return info;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_server = std::make_unique<ScriptedGateway>();
        QVERIFY(m_server->listen());
        // Comes after listen(), because the server's origin is read once here and fixed in the
        // service's configuration.
        m_service = makeService(m_server->origin());
        m_started.clear();
        // 3 * 1048576 + 17 = 3145745 bytes, an odd number, so a reader working in power-of-two
        // blocks ends with a partly filled one.
        m_installer.resize(3 * 1024 * 1024 + 17);
        // The fixed seed gives the same bytes in each run, so a failure can be repeated.
        QRandomGenerator generator(7);
        for (char &byte : m_installer)
            byte = char(generator.bounded(256));
    }

    void cleanup()
    {
        // The service goes first, while the server it talks to, the folder it writes to and the
        // list its launcher points at still exist.
        m_service.reset();
        m_server.reset();
        m_dir.reset();
    }

    // `read` is the expected version code, and 0 means that the manifest must be refused. Refused
    // rows leave the name empty because it is not compared for them.
    void versionCode_data()
    {
        QTest::addColumn<QJsonValue>("code");
        QTest::addColumn<QString>("versionName");
        QTest::addColumn<qint64>("read");
        QTest::newRow("number") << QJsonValue(10243) << "1.2.43" << qint64(10243);
        QTest::newRow("text") << QJsonValue("10243") << "1.2.43" << qint64(10243);
        QTest::newRow("text with blanks") << QJsonValue(" 10243 ") << "1.2.43" << qint64(10243);
        QTest::newRow("current number") << QJsonValue(10242) << "1.2.42" << qint64(10242);
        QTest::newRow("current text") << QJsonValue("10242") << "1.2.42" << qint64(10242);
        QTest::newRow("fraction above") << QJsonValue(10243.9) << "1.2.43" << qint64(10243);
        // Fractions are cut, not rounded. Rounding 10242.9 would give 10243 and announce an update
        // to a user who already has the current version.
        QTest::newRow("fraction of current") << QJsonValue(10242.9) << "1.2.42" << qint64(10242);
        // The name has no say in whether there is an update: "1.2.41" looks older than the
        // installed "1.2.42", yet code 10243 still counts as newer.
        QTest::newRow("beta name is only shown") << QJsonValue(10243) << "1.2.43-beta.1" << qint64(10243);
        QTest::newRow("older name is only shown") << QJsonValue(10243) << "1.2.41" << qint64(10243);
        // Text has to be a whole number apart from surrounding blanks. Unlike the JSON number
        // 10243.9, the text "10243.0" is not cut down but refused.
        QTest::newRow("decimal text") << QJsonValue("10243.0") << "" << qint64(0);
        QTest::newRow("dotted text") << QJsonValue("1.2.43") << "" << qint64(0);
        QTest::newRow("suffixed text") << QJsonValue("10243-beta") << "" << qint64(0);
        QTest::newRow("zero") << QJsonValue(0) << "" << qint64(0);
        QTest::newRow("negative") << QJsonValue(-1) << "" << qint64(0);
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "" << qint64(0);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "" << qint64(0);
        QTest::newRow("true") << QJsonValue(true) << "" << qint64(0);
        // Converting a double outside the range of qint64 is undefined in C++, so the range has to
        // be checked before the conversion.
        QTest::newRow("1e30") << QJsonValue(1e30) << "" << qint64(0);
        QTest::newRow("-1e30") << QJsonValue(-1e30) << "" << qint64(0);
        // One above the largest qint64, 9223372036854775807. That limit itself rounds up to 2^63
        // as a double, so a check for "not greater than the limit" made in doubles would let this
        // value through.
        QTest::newRow("2^63") << QJsonValue(9223372036854775808.0) << "" << qint64(0);
        QTest::newRow("infinity") << QJsonValue(std::numeric_limits<double>::infinity()) << "" << qint64(0);
        QTest::newRow("20 digits") << QJsonValue("99999999999999999999") << "" << qint64(0);
    }

    void versionCode()
    {
        QFETCH(QJsonValue, code);
        QFETCH(QString, versionName);
        QFETCH(qint64, read);
        // Folds each value that is not positive into 0, so that one column serves both this
        // comparison and the manifest check below. For -1 the outcome is 0 whether the reader
        // returns -1 or 0.
        QCOMPARE(std::max<qint64>(AppUpdateService::_asInt(code), 0), read);

        QJsonObject m = manifest(m_server->origin());
        // An undefined value stands for a missing key. The "null" row differs: there the key stays
        // and holds null.
        if (code.isUndefined())
            m.remove("version_code");
        else
            m["version_code"] = code;
        m["version_name"] = versionName;
        try {
            const AppUpdateInfo info = m_service->fromWindowsManifest(m);
            QVERIFY2(read > 0, "a manifest without a usable version code was accepted");
            QCOMPARE(info.versionCode, read);
            // With 10242 installed, 10243 is an update, while 10242 is readable and accepted but
            // not an update.
            QCOMPARE(info.hasUpdate, read > 10242);
            QCOMPARE(info.versionName, versionName);
        } catch (const LocalError &e) {
            // Only rows expecting 0 may end here; a usable code that was refused fails on this
            // line. An exception of another type does not count as a refusal.
            QCOMPARE(read, qint64(0));
            QCOMPARE(e.text(), kIncomplete);
        }
    }

    // `changes` is laid over a valid manifest, where a null value removes the key. An empty
    // `failure` means that the manifest must be accepted.
    void manifestCases_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QString>("failure");
        const QString https = "https://updates.example";
        const auto url = [](const QString &value) { return QJsonObject{{"download_url", value}}; };
        QTest::newRow("valid") << https << QJsonObject() << "";
        QTest::newRow("wrong platform") << https << QJsonObject{{"platform", "windows-arm64"}}
                                        << "更新文件不适用于 Windows。";
        QTest::newRow("platform missing") << https << QJsonObject{{"platform", QJsonValue()}}
                                          << "更新文件不适用于 Windows。";
        QTest::newRow("other host") << https << url("https://evil.example/tarnwick-desktop/a.exe") << kIncomplete;
        QTest::newRow("plain http") << https << url("http://updates.example/tarnwick-desktop/a.exe") << kIncomplete;
        QTest::newRow("outside prefix") << https << url("https://updates.example/other/a.exe") << kIncomplete;
        // This path starts with "/tarnwick-desktop" as plain text, so the prefix has to be
        // compared with its closing slash.
        QTest::newRow("prefix without slash") << https << url("https://updates.example/tarnwick-desktopx/a.exe")
                                              << kIncomplete;
        QTest::newRow("msi") << https << url("https://updates.example/tarnwick-desktop/a.msi") << kIncomplete;
        QTest::newRow("dot dot") << https << url("https://updates.example/tarnwick-desktop/../x.exe") << kIncomplete;
        // "%2e%2e" decodes to "..", which a check of the undecoded text alone would not see.
        QTest::newRow("encoded dot dot") << https << url("https://updates.example/tarnwick-desktop/%2e%2e/x.exe")
                                         << kIncomplete;
        QTest::newRow("encoded upper dot dot") << https
                                               << url("https://updates.example/tarnwick-desktop/%2E%2E/x.exe")
                                               << kIncomplete;
        // Undecoded, "..%2Fsecret%2Fx.exe" is a single path segment; decoded, it becomes
        // "../secret/x.exe" and leaves the prefix. The %5C row below does the same with a
        // backslash.
        QTest::newRow("encoded slashes") << https
                                         << url("https://updates.example/tarnwick-desktop/..%2Fsecret%2Fx.exe")
                                         << kIncomplete;
        QTest::newRow("single dot") << https << url("https://updates.example/tarnwick-desktop/./x.exe") << kIncomplete;
        QTest::newRow("backslash dot dot") << https << url("https://updates.example/tarnwick-desktop/..%5Cx.exe")
                                           << kIncomplete;
        // The counterpart to the rows above: only a whole segment of dots is refused, so simply
        // searching the address for ".." would be too strict.
        QTest::newRow("dots inside a name are fine")
            << https << url("https://updates.example/tarnwick-desktop/kavrel..setup.exe") << "";
        QTest::newRow("no url") << https << QJsonObject{{"download_url", QJsonValue()}} << kIncomplete;
        // One character short of 64; the next row has the right length, but 'g' is the first
        // letter past the hex digits.
        QTest::newRow("short digest") << https << QJsonObject{{"sha256", QString(63, 'a')}} << kIncomplete;
        QTest::newRow("digest not hex") << https << QJsonObject{{"sha256", QString(64, 'g')}} << kIncomplete;
        // Plain http is accepted when the configured origin is itself http on the loopback
        // address. The two rows after it show that port and scheme must still match that origin.
        QTest::newRow("loopback http origin")
            << "http://127.0.0.1:8765" << url("http://127.0.0.1:8765/tarnwick-desktop/a.exe") << "";
        QTest::newRow("loopback http, other port")
            << "http://127.0.0.1:8765" << url("http://127.0.0.1:9999/tarnwick-desktop/a.exe") << kIncomplete;
        QTest::newRow("https origin refuses http on its port")
            << "https://127.0.0.1:8765" << url("http://127.0.0.1:8765/tarnwick-desktop/a.exe") << kIncomplete;
    }

    void manifestCases()
    {
        QFETCH(QString, origin);
        QFETCH(QJsonObject, changes);
        QFETCH(QString, failure);
        // Each row brings its own origin, so m_service, which is bound to the test server, cannot
        // be used. Reading a manifest takes no network, and the https host need not exist.
        auto service = makeService(origin);
        QJsonObject m = manifest(origin);
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.value().isNull())
                m.remove(it.key());
            else
                m[it.key()] = it.value();
        }
        try {
            const AppUpdateInfo info = service->fromWindowsManifest(m);
            QVERIFY2(failure.isEmpty(), qPrintable("accepted: " + m["download_url"].toString()));
            QCOMPARE(info.downloadUrl, m["download_url"].toString());
        } catch (const LocalError &e) {
            QCOMPARE(e.text(), failure);
        }
    }

    void manifestDefaultsAndDigestCase()
    {
        QJsonObject m = manifest("https://updates.example");
        m.remove("release_notes");
        m.remove("file_size");
        // 6 + 58 = 64 characters in upper case. The digest is expected back in lower case, so that
        // it can be compared with what toHex() gives.
        const QString digest = "ABCDEF" + QString(58, '0');
        m["sha256"] = digest;
        const AppUpdateInfo info = makeService("https://updates.example")->fromWindowsManifest(m);
        QCOMPARE(info.releaseNotes, QString("Windows 桌面体验更新。"));
        QCOMPARE(info.fileSize, qint64(0));
        QCOMPARE(info.sha256, digest.toLower());
        // The size may also arrive as text; when the key is missing, as above, it reads as 0 and
        // the manifest is still accepted.
        m["file_size"] = "8388608";
        QCOMPARE(makeService("https://updates.example")->fromWindowsManifest(m).fileSize, qint64(8388608));
    }

    void checkFetchesManifestWithoutCookies()
    {
        m_server->on("GET", "/tarnwick-desktop/manifest.json",
                     ScriptedReply::json(200, manifest(m_server->origin())).withCookie("tracker=1; Path=/"));
        const AppUpdateInfo info = blockingWait(m_service->checkGatewayUpdate());
        QVERIFY(info.hasUpdate);
        QCOMPARE(info.releaseNotes, QString("修复"));
        // Both calls read the same manifest, hence two requests. Only the second could carry the
        // cookie, since the first reply sets it.
        blockingWait(m_service->checkWindowsUpdate());

        const QList<RecordedRequest> requests = m_server->requests("GET", "/tarnwick-desktop/manifest.json");
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].header("Accept"), QByteArray("application/json"));
        QCOMPARE(requests[0].header("Cache-Control"), QByteArray("no-cache"));
        QVERIFY(requests[1].header("Cookie").isEmpty());
    }

    void checkFailures_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        // Valid JSON of the wrong shape ends in the fallback text. For the rows with an empty
        // message, any text that is not empty will do.
        QTest::newRow("not an object") << ScriptedReply::json(200, QJsonArray{1}) << "检查更新失败。";
        QTest::newRow("server error") << ScriptedReply::empty(503) << "";
        QTest::newRow("redirect off the origin")
            << ScriptedReply::redirect(302, "http://127.0.0.2:1/tarnwick-desktop/manifest.json") << "";
    }

    void checkFailures()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        m_server->on("GET", "/tarnwick-desktop/manifest.json", reply);
        QString shown;
        try {
            blockingWait(m_service->checkWindowsUpdate());
            QFAIL("the check succeeded");
        } catch (...) {
            shown = friendlyError(std::current_exception(), "检查更新失败。");
        }
        if (!message.isEmpty())
            QCOMPARE(shown, message);
        QVERIFY(!shown.isEmpty());
    }

    void sameOriginRedirectIsFollowed()
    {
        m_server->on("GET", "/tarnwick-desktop/manifest.json",
                     ScriptedReply::redirect(302, "/tarnwick-desktop/manifest-2.json"));
        // The first address has no manifest to offer, so version 10243 can only come from here.
        // Downloads are stricter: they refuse a redirect even within the origin.
        m_server->on("GET", "/tarnwick-desktop/manifest-2.json", ScriptedReply::json(200, manifest(m_server->origin())));
        QCOMPARE(blockingWait(m_service->checkWindowsUpdate()).versionCode, qint64(10243));
    }

    void downloadVerifiesAndReportsProgress()
    {
        m_server->on("GET", "/tarnwick-desktop/kavrel-setup-1.2.43.exe",
                     ScriptedReply::text(200, m_installer, "application/octet-stream"));
        QList<QPair<qint64, qint64>> reports;
        const QString file = blockingWait(m_service->downloadUpdate(
            infoFor("/tarnwick-desktop/kavrel-setup-1.2.43.exe", m_installer),
            [&reports](qint64 received, qint64 total) { reports.append({received, total}); }));

        // The local name is built from the version code, not taken from the address, which ends in
        // kavrel-setup-1.2.43.exe.
        QCOMPARE(file, QDir(folder()).filePath("kavrel-10243.exe"));
        QCOMPARE(filesInFolder(), QStringList({"kavrel-10243.exe"}));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), m_installer);
        QVERIFY(!reports.isEmpty());
        // The last report must be complete, 3145745 of 3145745 bytes. Earlier ones may repeat a
        // value but not go back.
        QCOMPARE(reports.last(), qMakePair(qint64(m_installer.size()), qint64(m_installer.size())));
        for (qsizetype i = 1; i < reports.size(); ++i)
            QVERIFY(reports[i].first >= reports[i - 1].first);
        const QList<RecordedRequest> requests = m_server->requests("GET", "/tarnwick-desktop/kavrel-setup-1.2.43.exe");
        QCOMPARE(requests.first().header("Accept"), QByteArray("application/vnd.github+json"));
        // None of these three permission bits may be set; the mask leaves the others out of the
        // comparison.
        QCOMPARE(QFileInfo(folder()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
                 QFile::Permissions());

        // Started only after the second check, through the launcher.
        QVERIFY(blockingWait(m_service->openInstaller(file, digestOf(m_installer))));
        QCOMPARE(m_started, QStringList({file}));
    }

    void faultyDownloadsLeaveNothing_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        // 4096 bytes instead of 3145745, so both size and digest differ from what infoFor()
        // announces.
        QTest::newRow("tampered") << ScriptedReply::text(200, QByteArray(4096, 'x'), "application/octet-stream")
                                  << kMismatch;
        QTest::newRow("missing") << ScriptedReply::empty(404) << "";
        QTest::newRow("cut mid-body (short of its length)")
            << ScriptedReply::text(200, QByteArray(1024 * 1024, 'y'), "application/octet-stream")
                   .withFault(ScriptedReply::Fault::DropMidBody)
            << "";
        QTest::newRow("redirect, even to the same origin")
            << ScriptedReply::redirect(302, "/tarnwick-desktop/other.exe") << "";
        QTest::newRow("dropped") << ScriptedReply::dropped() << "";
    }

    void faultyDownloadsLeaveNothing()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        m_server->on("GET", "/tarnwick-desktop/kavrel-setup-1.2.43.exe", reply);
        // The redirect target offers the right installer, so following the redirect would make the
        // download succeed and the test fail.
        m_server->on("GET", "/tarnwick-desktop/other.exe", ScriptedReply::text(200, m_installer));
        // An older download of the same version goes too.
        QVERIFY(QDir().mkpath(folder()));
        QFile old(QDir(folder()).filePath("kavrel-10243.exe"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();

        const auto shown = failureText(
            m_service->downloadUpdate(infoFor("/tarnwick-desktop/kavrel-setup-1.2.43.exe", m_installer)));
        QVERIFY(shown);
        if (!message.isEmpty())
            QCOMPARE(*shown, message);
        // Neither a partial file nor the older download may remain, whichever way the transfer
        // failed.
        QCOMPARE(filesInFolder(), QStringList());
        QVERIFY(m_server->requests("GET", "/tarnwick-desktop/other.exe").isEmpty());
        QVERIFY(m_started.isEmpty());
    }

    void downloadRechecksTheAddress()
    {
        // Information not made by this server's manifest is not fetched.
        AppUpdateInfo info = infoFor("/tarnwick-desktop/%2e%2e/x.exe", m_installer);
        QCOMPARE(failureText(m_service->downloadUpdate(info)), kIncomplete);
        info = infoFor("/tarnwick-desktop/a.exe", m_installer);
        // The name may well lead to the same machine, but the host no longer equals the one in the
        // configured origin.
        info.downloadUrl.replace("127.0.0.1", "localhost");
        QCOMPARE(failureText(m_service->downloadUpdate(info)), kIncomplete);
        // The refusal comes before any traffic: the server has not seen a single request.
        QVERIFY(m_server->requests().isEmpty());
    }

    void swappedInstallerIsRefusedAtStart()
    {
        m_server->on("GET", "/tarnwick-desktop/a.exe", ScriptedReply::text(200, m_installer));
        const QString file = blockingWait(m_service->downloadUpdate(infoFor("/tarnwick-desktop/a.exe", m_installer)));
        QFile swapped(file);
        QVERIFY(swapped.open(QIODevice::ReadWrite));
        // Overwrites four bytes in place, so the length stays the same and only the digest can
        // reveal the change. ReadWrite matters here, as WriteOnly would empty the file first.
        swapped.seek(100);
        swapped.write("evil");
        swapped.close();

        QCOMPARE(failureText(m_service->openInstaller(file, digestOf(m_installer))), kMismatch);
        // A refused installer is also deleted, which sets up the last check, where the file is
        // missing.
        QVERIFY(!QFile::exists(file));
        QVERIFY(m_started.isEmpty());
        // A file that is gone by then is refused the same way.
        QCOMPARE(failureText(m_service->openInstaller(file, digestOf(m_installer))), kMismatch);
    }
};

QTEST_GUILESS_MAIN(AppUpdateServiceTest)
#include "tst_app_update_service.moc"
