// The user's own account and the desktop update end to end: the real client and update service
// against the local gateway, in-process.

#include "api_error.h"
#include "app_update_service.h"
#include "gateway_client.h"
#include "gateway_exception.h"
#include "gateway_sim.h"
#include "task_helpers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace kavrel;
using namespace kavrel::test;

// Lets the enum travel through QTest::addColumn() and QFETCH. It has to stand outside any
// namespace and before the first use of the type there.
Q_DECLARE_METATYPE(kavrel::sim::UpdateVariant)

namespace {

// Used to sign in and again as the current password when the password is changed, so both must
// stay equal to the seeded one.
const QString kDemoPassword = QStringLiteral("Kavrel-demo-1");

// Stands in for the launcher of the update service: it counts the starts and reports success, so
// openInstaller() can run to its end without starting a program.
class CountingLauncher final : public InstallerLauncher
{
public:
    explicit CountingLauncher(int *starts) : m_starts(starts) {}
    bool start(const QString &, QIODevice &) override
    {
        ++*m_starts;
        return true;
    }

private:
    // Borrowed; the counter must live longer than the service that owns this launcher.
    int *m_starts;
};

// Returns the path so the call can be nested in an upload. If the file cannot be opened the path
// is returned all the same, and the test fails later, at the upload.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Encodes a plain square picture in memory. The buffer writes straight into bytes, which is
// complete once save() returns.
QByteArray pngBytes(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// init() starts just the gateway; each account test signs in the clients it needs, and the update
// test needs none, as AppUpdateService gets the origin directly. Every test and every data row has
// its own gateway, so renames, new passwords and bound addresses end with it.
class ProfileUpdateE2eTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<sim::GatewaySim> m_sim;

    // The folder is a parameter of its own, not derived from the user name, so the same account
    // can sign in again with an empty cookie folder.
    std::unique_ptr<GatewayClient> signedInClient(const QString &folder, const QString &username,
                                                  const QString &password)
    {
        GatewayClient::Config config;
        config.origin = m_sim->origin();
        config.cookieFolder = m_dir->filePath(folder);
        auto client = std::make_unique<GatewayClient>(nullptr, config);
        client->init();
        blockingWait(client->login(username, password));
        return client;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_sim = std::make_unique<sim::GatewaySim>();
        QVERIFY(m_sim->listen() != 0);
    }

    void cleanup()
    {
        m_sim.reset();
        m_dir.reset();
    }

    void avatarIsStoredAndSharedWithSignedInUsers()
    {
        auto demo = signedInClient(".demo", "demo", kDemoPassword);
        const QJsonObject user = blockingWait(demo->updateMyAvatar(writeFile(m_dir->filePath("a.png"), pngBytes(64))));
        const QString avatar = user.value("avatar_url").toString();
        QVERIFY2(avatar.startsWith("/files/avatars/") && avatar.endsWith(".png"), qPrintable(avatar));

        auto admin = signedInClient(".admin", "admin", "Kavrel-admin-1");
        // The avatar address is a path without a host. The admin's client fetches it with its own
        // session, and decoding the copy proves that the picture arrived whole.
        const QString copy = blockingWait(admin->downloadFile(avatar, m_dir->filePath("seen.png")));
        QCOMPARE(QImage(copy).size(), QSize(64, 64));

        // The name ends in .png, but the content decides.
        QCOMPARE(failureOf(demo->updateMyAvatar(writeFile(m_dir->filePath("b.png"), "not a picture")))->message,
                 QString("头像文件不是可识别的图片。"));
        // One byte over the limit: 5 x 1024 x 1024 + 1 = 5242881. The bytes are no picture either,
        // so the message shows that size is judged before content.
        const auto tooLarge =
            failureOf(demo->updateMyAvatar(writeFile(m_dir->filePath("c.png"), QByteArray(5 * 1024 * 1024 + 1, 'x'))));
        QCOMPARE(tooLarge->statusCode, std::optional<int>(413));
        QCOMPARE(tooLarge->message, QString("头像文件不能超过 5 MB。"));
    }

    // The steps build on each other: the sign-in after the password change uses the new user name
    // as well as the new password.
    void profilePasswordAndEmailRules()
    {
        auto demo = signedInClient(".demo", "demo", kDemoPassword);
        // A name already taken gives 409, a malformed one 422; neither changes the account.
        QCOMPARE(failureOf(demo->updateMyProfile("admin", "演示用户"))->statusCode, std::optional<int>(409));
        QCOMPARE(failureOf(demo->updateMyProfile("Bad Name", "演"))->statusCode, std::optional<int>(422));
        const QJsonObject renamed = blockingWait(demo->updateMyProfile("demo-two", "新的名字"));
        QCOMPARE(renamed.value("username").toString(), QString("demo-two"));
        QCOMPARE(renamed.value("display_name").toString(), QString("新的名字"));

        auto admin = signedInClient(".admin", "admin", "Kavrel-admin-1");
        // The admin may change the display name but not the user name, so sending the old user
        // name along has to be accepted.
        QCOMPARE(failureOf(admin->updateMyProfile("admin-two", "管理员"))->statusCode, std::optional<int>(403));
        blockingWait(admin->updateMyProfile("admin", "管理员二号")); // the name itself unchanged: allowed

        QCOMPARE(failureOf(demo->changeMyPassword("wrong-one", "Another-pass-42"))->message, QString("当前密码不正确。"));
        blockingWait(demo->changeMyPassword(kDemoPassword, "Another-pass-42"));
        // The returned client is dropped; the sign-in itself is the check, as a refused login
        // would throw.
        signedInClient(".again", "demo-two", "Another-pass-42");

        // An address in use is refused with 409 before the code matters. For a free address the
        // wrong code gives 400.
        QCOMPARE(failureOf(demo->bindMyEmail("admin@qq.com", "000000"))->statusCode, std::optional<int>(409));
        QCOMPARE(failureOf(demo->bindMyEmail("me@example.org", "000000"))->statusCode, std::optional<int>(400));
        blockingWait(demo->sendEmailCode("me@163.com"));
        // Reads the code from the gateway, which takes the place of a mailbox.
        const std::optional<QString> code = m_sim->lastMailCode("me@163.com");
        QVERIFY(code);
        const QJsonObject bound = blockingWait(demo->bindMyEmail("me@163.com", *code));
        QCOMPARE(bound.value("email").toString(), QString("me@163.com"));
    }

    void faultsComeFromTheTable()
    {
        auto demo = signedInClient(".demo", "demo", kDemoPassword);
        sim::RouteFault fault;
        fault.status = 500;
        fault.detail = "存储暂时不可用";
        m_sim->scriptFault("POST", "/api/me/profile", fault);
        // The detail text of the fault must reach the user unchanged. The fault covers one
        // request, so the same call then succeeds.
        QCOMPARE(failureOf(demo->updateMyProfile("demo", "演示用户"))->message, QString("存储暂时不可用"));
        blockingWait(demo->updateMyProfile("demo", "演示用户"));
    }

    // An empty checkFailure means the manifest is accepted. Rows with a text there end at the
    // check, so their downloads value is never looked at.
    void updateVariants_data()
    {
        QTest::addColumn<sim::UpdateVariant>("variant");
        QTest::addColumn<bool>("hasUpdate");
        QTest::addColumn<QString>("checkFailure");
        QTest::addColumn<bool>("downloads");
        using V = sim::UpdateVariant;
        const QString incomplete = "Windows 更新信息不完整，请稍后重试。";
        QTest::newRow("newer") << V::newer << true << "" << true;
        // Having no update does not block the download: this row still fetches the installer.
        QTest::newRow("current") << V::current << false << "" << true;
        QTest::newRow("no length") << V::noLength << true << "" << true;
        QTest::newRow("tampered") << V::tampered << true << "" << false;
        QTest::newRow("truncated") << V::truncated << true << "" << false;
        QTest::newRow("redirect off the origin") << V::redirect << true << "" << false;
        QTest::newRow("offhost") << V::offhost << true << incomplete << false;
        QTest::newRow("http") << V::http << true << incomplete << false;
        QTest::newRow("msi") << V::msi << true << incomplete << false;
        QTest::newRow("dotdot") << V::dotdot << true << incomplete << false;
        QTest::newRow("wrong platform") << V::wrongPlatform << true << "更新文件不适用于 Windows。" << false;
    }

    // Runs in two stages, check and download, and each row says at which stage it should stop. A
    // refused manifest ends the test early; a faulty installer must be neither kept nor started.
    void updateVariants()
    {
        QFETCH(sim::UpdateVariant, variant);
        QFETCH(bool, hasUpdate);
        QFETCH(QString, checkFailure);
        QFETCH(bool, downloads);
        m_sim->setUpdateVariant(variant);
        // Declared before the service, so it is still alive when the service and its launcher are
        // destroyed.
        int starts = 0;
        AppUpdateService::Config config;
        config.origin = m_sim->origin();
        config.versionName = "1.2.42";
        config.versionCode = 10242;
        config.folder = m_dir->filePath("app_updates");
        config.launcher = std::make_unique<CountingLauncher>(&starts);
        // The config owns the launcher through a unique_ptr and cannot be copied, so it is moved.
        AppUpdateService service(std::move(config));

        std::optional<AppUpdateInfo> info;
        try {
            info = blockingWait(service.checkGatewayUpdate());
        } catch (const LocalError &e) {
            // For a row that should pass the check, checkFailure is empty, so an unexpected
            // refusal fails here with its text.
            QCOMPARE(e.text(), checkFailure);
            return;
        }
        QVERIFY2(checkFailure.isEmpty(), "the manifest was accepted");
        QCOMPARE(info->hasUpdate, hasUpdate);
        // The size must be known for every accepted manifest, the "no length" row included.
        QCOMPARE(info->fileSize, qint64(8 * 1024 * 1024));
        QCOMPARE(info->releaseNotes.split('\n').size(), 7);

        qint64 lastReceived = 0;
        try {
            // The callback keeps the last progress value, which has to equal the full file size at
            // the end.
            const QString file = blockingWait(service.downloadUpdate(
                *info, [&lastReceived](qint64 received, qint64) { lastReceived = received; }));
            QVERIFY2(downloads, "a faulty installer was kept");
            QCOMPARE(lastReceived, info->fileSize);
            QVERIFY(blockingWait(service.openInstaller(file, info->sha256)));
            QCOMPARE(starts, 1);
        } catch (...) {
            // Reached when the download or the opening throws, which is right just for rows with
            // downloads set to false.
            QVERIFY2(!downloads, qPrintable(friendlyError(std::current_exception(), "更新下载失败。")));
            // Hidden files are listed too, so a partial download under a dotted name would be
            // noticed.
            QCOMPARE(QDir(m_dir->filePath("app_updates")).entryList(QDir::Files | QDir::Hidden), QStringList());
            QCOMPARE(starts, 0);
        }
    }
};

// QImage works without a GUI application, so the avatar tests also run under a QCoreApplication.
QTEST_GUILESS_MAIN(ProfileUpdateE2eTest)
#include "tst_profile_update_e2e.moc"
