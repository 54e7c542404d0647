// The profile tab's logic without widgets: the form checks, byte sizes and release notes, the
// avatar upload (and an answer that arrives after sign-out), sign-out that fails, and the update
// check and download, against the scripted gateway.

#include "api_error.h"
#include "blocking_wait.h"
#include "mail_domains.h"
#include "persistent_cookie_jar.h"
#include "profile_controller.h"
#include "providers.h"
#include "scripted_gateway.h"
#include "ui_test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// QSignalSpy records the arguments of a signal as QVariants, so a type that travels in one has to
// be known to Qt's meta-type system. The macro specialises a template of Qt's and must stand at
// global scope, outside the namespace below.
Q_DECLARE_METATYPE(kavrel::AppUpdateInfo)

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// In both entries used and remaining add up to total: 2 + 3 = 5 and 0 + 1 = 1. The avatar test
// compares the published quota with this whole object.
const QJsonObject kQuota{{"generate", QJsonObject{{"remaining", 3}, {"total", 5}, {"used", 2}}},
                         {"edit", QJsonObject{{"remaining", 1}, {"total", 1}, {"used", 0}}}};
// Copies kQuota, so it has to be defined after it: constants of one source file are initialised
// from top to bottom. Tests that need another user copy this record and change single keys.
const QJsonObject kUser{{"id", "7"}, {"username", "lin"}, {"display_name", "林"}, {"quota_summary", kQuota}};

/// Reports a start it was asked for, or, as off Windows, that it starts nothing.
class FakeLauncher final : public InstallerLauncher
{
public:
    // The counter is borrowed, not owned. It must outlive the launcher, which the fixture ensures
    // by keeping both within itself.
    FakeLauncher(bool starts, int *count) : m_starts(starts), m_count(count) {}
    // Counts the call before answering, so a refused start is counted too. That is why the
    // download test expects one start in both of its rows.
    bool start(const QString &, QIODevice &) override
    {
        ++*m_count;
        return m_starts;
    }

private:
    bool m_starts;
    int *m_count;
};

/// A signed-in session over a scripted gateway, with an update service on the same server.
struct Fixture
{
    // The order of the steps matters: the gateway must listen before origin() is read for the two
    // configs, and the login reply must be scripted before login is called. The controller comes
    // after the store and the update service it works on.
    explicit Fixture(bool launcherStarts = false)
    {
        QStandardPaths::setTestModeEnabled(true);
        if (!gateway.listen())
            qFatal("no port for the scripted gateway");
        // The preferences and the cookie path lie in the temporary folder of prefs, so one fixture
        // does not see the session of another.
        store = std::make_unique<SessionStore>(*prefs.store,
                                               GatewayClient::Config{gateway.origin(), prefs.dir.filePath(".cookies")});
        AppUpdateService::Config config;
        config.origin = gateway.origin();
        config.versionName = "1.2.42";
        // The running build. publishInstaller offers 10243, one higher, which makes it an update;
        // a manifest with 10242 itself is not newer.
        config.versionCode = 10242;
        config.folder = prefs.dir.filePath("app_updates");
        config.launcher = std::make_unique<FakeLauncher>(launcherStarts, &starts);
        // The config owns the launcher through a unique_ptr, so it can be moved into the service
        // but not copied.
        updates = std::make_unique<AppUpdateService>(std::move(config));
        controller = std::make_unique<ProfileController>(*store, *updates);

        gateway.on("POST", "/api/auth/login",
                   ScriptedReply::json(200, QJsonObject{{"user", kUser}}).withCookie("session=s1; Path=/"));
        // The client has to be initialised before its first request, here the login.
        store->gatewayClient().init();
        // Signs in over the real request path, so the cookie jar holds the session cookie that the
        // local sign-out test later expects to be gone. Publishing the user to the providers is a
        // separate step, done next.
        blockingWait(store->gatewayClient().login("lin", "pw"));
        store->publishSignedInUser(kUser);
    }

    // Writes just the first bytes of a PNG, enough for an upload that sends the file without
    // decoding it. The hex escape ends at the P, which is not a hex digit. The QFile closes as the
    // function returns, so the bytes are on disk before the caller uses the path.
    QString croppedFile()
    {
        const QString path = prefs.dir.filePath("kavrel-avatar-1.png");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("\x89PNG");
        return path;
    }

    // The manifest carries the SHA-256 of published while the download answers with served. Equal
    // arguments give a good installer, different ones a download whose digest does not match. The
    // test of the current build calls this too and then scripts its own manifest.
    void publishInstaller(const QByteArray &served, const QByteArray &published)
    {
        const QString digest = QCryptographicHash::hash(published, QCryptographicHash::Sha256).toHex();
        gateway.on("GET", "/tarnwick-desktop/manifest.json",
                   ScriptedReply::json(200, QJsonObject{{"platform", "windows-x64"},
                                                        {"version_code", 10243},
                                                        {"version_name", "1.2.43"},
                                                        {"download_url", gateway.origin() + "/tarnwick-desktop/k.exe"},
                                                        {"sha256", digest}}));
        // Qt reports progress at most every 50 ms: the body takes a few hundred.
        gateway.on("GET", "/tarnwick-desktop/k.exe", ScriptedReply::text(200, served).withPacing(64 * 1024, 25));
    }

    // Members are destroyed from the bottom up: the controller goes before the service and the
    // store it refers to, the store before its preferences, and the gateway last. Keep this order
    // when adding members.
    ScriptedGateway gateway;
    TempPreferences prefs;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<AppUpdateService> updates;
    std::unique_ptr<ProfileController> controller;
    int starts = 0;
};

} // namespace

class ProfileControllerTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows sit on the unit limits, with 1024 as the step: 1023 is still bytes, 1536 / 1024
    // gives 1.5 KB, and 1024 * 1024 = 1048576 is shown as 1.0 MB and not as 1024.0 KB. Bytes have
    // no decimals.
    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("below a kilobyte") << qint64(1023) << "1023 B";
        QTest::newRow("kilobytes") << qint64(1536) << "1.5 KB";
        QTest::newRow("one megabyte") << qint64(1048576) << "1.0 MB";
        QTest::newRow("zero") << qint64(0) << "0 B";
    }

    void formatBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(ProfileController::_formatBytes(bytes), text);
    }

    void releaseNotes()
    {
        // The blank line is dropped, the spaces around 2 and the carriage return after 3 are
        // trimmed, and of the eight remaining lines the first five are kept.
        QCOMPARE(ProfileController::_briefReleaseNotes("1\n\n 2 \n3\r\n4\n5\n6\n7\n8"), QString("1\n2\n3\n4\n5"));
        // Notes with nothing but blanks count as missing and give a fixed sentence instead of an
        // empty text.
        QCOMPARE(ProfileController::_briefReleaseNotes(" \n\n"), QString("包含最新修复与体验优化。"));
    }

    // The meaning of values depends on kind: profile takes account, display name and "1" if the
    // account may be changed; password takes the current one, the new one and its repetition; code
    // takes the address; bind takes address and code. An empty error means that the form is
    // accepted.
    void formChecks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("error");
        const QString badAccount = "账号需为 4–24 位，以小写字母开头，只允许小写字母、数字、下划线和短横线。";
        const QString badName = "显示名称长度需为 2–32 个字符。";
        // The blanks around the account would break the pattern, so this row passes only if the
        // form trims before it checks.
        QTest::newRow("valid profile") << "profile" << QStringList{" lin_wu ", " 林雾 ", "1"} << "";
        QTest::newRow("account pattern") << "profile" << QStringList{"Lin", "林雾", "1"} << badAccount;
        // The same account as in the row above, which is refused for its capital and its three
        // characters. With "0" the account cannot be edited, so the user must not be held up by a
        // name they cannot correct.
        QTest::newRow("fixed account skips the pattern") << "profile" << QStringList{"Lin", "林雾", "0"} << "";
        QTest::newRow("one-character name") << "profile" << QStringList{"lin_wu", "A", "1"} << badName;
        // This row and the next mark the upper limit: 32 characters pass, 33 do not.
        QTest::newRow("32 characters") << "profile" << QStringList{"lin_wu", QString(32, 'x'), "1"} << "";
        QTest::newRow("33 characters") << "profile" << QStringList{"lin_wu", QString(33, 'x'), "1"} << badName;
        QTest::newRow("password missing") << "password" << QStringList{"", "Abcdefgh1!", "Abcdefgh1!"}
                                          << "请填写当前密码和新密码。";
        // Nine characters, one short of the limit; the ten of Abcdefgh1! in the other rows are
        // just enough.
        QTest::newRow("nine characters") << "password" << QStringList{"old", "Abcdefg1!", "Abcdefg1!"}
                                         << "新密码至少需要 10 位。";
        QTest::newRow("confirmation differs") << "password" << QStringList{"old", "Abcdefgh1!", "Abcdefgh1?"}
                                              << "两次输入的新密码不一致。";
        QTest::newRow("passwords fine") << "password" << QStringList{"old", "Abcdefgh1!", "Abcdefgh1!"} << "";
        QTest::newRow("code: empty address") << "code" << QStringList{"  "} << "请先填写邮箱。";
        // U+3000 is the full-width blank of Chinese input methods. It stands inside the address,
        // so trimming the ends does not remove it and the format check has to know it as a blank.
        QTest::newRow("code: ideographic blank") << "code" << QStringList{u"lin\u3000wu@qq.com"_s} << "邮箱格式不正确。";
        QTest::newRow("code: no dot") << "code" << QStringList{"lin@qq"} << "邮箱格式不正确。";
        // The domain is not checked when a code is requested. The same address is refused in the
        // bind row below, where the list of mail domains applies.
        QTest::newRow("code: any domain may get a code") << "code" << QStringList{"lin@example.org"} << "";
        QTest::newRow("bind: code missing") << "bind" << QStringList{"lin@qq.com", " "} << "请填写邮箱和验证码。";
        QTest::newRow("bind: other domain") << "bind" << QStringList{"lin@example.org", "123456"} << mailDomainMessage();
        // The domain is compared without regard to case, so an address typed in capitals is
        // accepted.
        QTest::newRow("bind: upper case") << "bind" << QStringList{"LIN@QQ.COM", "123456"} << "";
    }

    // One body serves the four forms: kind picks the check and thereby how many values are read. A
    // row with a new kind would fall through to the bind check, which reads two values.
    void formChecks()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, values);
        QFETCH(QString, error);
        std::optional<QString> result;
        if (kind == "profile")
            result = ProfileController::profileError(values[0], values[1], values[2] == "1");
        else if (kind == "password")
            result = ProfileController::passwordError(values[0], values[1], values[2]);
        else if (kind == "code")
            result = ProfileController::emailCodeError(values[0]);
        else
            result = ProfileController::bindEmailError(values[0], values[1]);
        // A check that finds nothing wrong returns no string; value_or turns that into the empty
        // text used in the rows.
        QCOMPARE(result.value_or(QString()), error);
    }

    // "Lin Wu" fails the account pattern for its capitals and its blank, yet the save goes through
    // because the record says the account cannot be edited. The name still travels unchanged in
    // the request.
    void fixedAccountStillSendsItsName()
    {
        Fixture f;
        QJsonObject fixed = kUser;
        fixed["can_edit_username"] = false;
        // The controller judges the account by the user in the store, so the changed record must
        // be there before saveProfile is called.
        f.store->applyUpdatedUser(fixed);
        f.gateway.on("POST", "/api/me/profile", ScriptedReply::json(200, fixed));
        blockingWait(f.controller->saveProfile("Lin Wu", " 新名字 "));
        // Compared byte for byte, which also fixes the order of the keys. The display name has
        // lost its outer blanks.
        QCOMPARE(f.gateway.requests("POST", "/api/me/profile").first().body,
                 QByteArray(R"({"username":"Lin Wu","display_name":"新名字"})"));
        // A password too short never goes out.
        QVERIFY_THROWS_EXCEPTION(LocalError, blockingWait(f.controller->changePassword("old", "Short-1!x", "Short-1!x")));
        // The new password has nine characters, so the form check throws before a request is made,
        // and the gateway has seen none.
        QVERIFY(f.gateway.requests("POST", "/api/me/password").isEmpty());
    }

    // The answer leaves out quota_summary, as a profile answer may. The user must take the new
    // avatar_url from it while the quota published at sign-in stays as it was.
    void avatarUploadKeepsQuotaAndDeletesTheFile()
    {
        Fixture f;
        QJsonObject answered = kUser;
        answered.remove("quota_summary");
        answered["avatar_url"] = "/files/avatars/a.png";
        f.gateway.on("POST", "/api/me/avatar", ScriptedReply::json(200, answered));
        QSignalSpy notices(f.controller.get(), &ProfileController::centerNotice);
        const QString file = f.croppedFile();
        f.controller->uploadAvatar(file);
        // The flag is raised within the call itself. The reply can arrive only once the event loop
        // runs, which first happens in the QTRY wait below, so this check does not race with it.
        QVERIFY(f.controller->uploadingAvatar());
        QTRY_VERIFY(!f.controller->uploadingAvatar());
        QCOMPARE(notices.takeFirst().first().toString(), QString("头像已更新"));
        QCOMPARE(f.store->authStateProvider.value()->value("avatar_url").toString(), QString("/files/avatars/a.png"));
        QCOMPARE(f.store->energyProvider.value(), kQuota);
        // The upload takes over the cropped file and deletes it when done; the caller must not use
        // the path afterwards.
        QVERIFY(!QFile::exists(file));
    }

    // Sign-out during an upload: the late answer must not bring the old user back.
    void lateAnswerAfterSignOutIsDropped()
    {
        Fixture f;
        // The delay keeps the upload open while the sign-out is answered at once. The late answer
        // is a complete, valid user, so applying it would sign the user in again.
        f.gateway.on("POST", "/api/me/avatar", ScriptedReply::json(200, kUser).withDelay(300));
        f.gateway.on("POST", "/api/auth/logout", ScriptedReply::json(200, QJsonObject{{"ok", true}}));
        QSignalSpy notices(f.controller.get(), &ProfileController::centerNotice);
        QSignalSpy failures(f.controller.get(), &ProfileController::bottomNotice);
        QSignalSpy signedOut(f.controller.get(), &ProfileController::signedOut);
        const QString file = f.croppedFile();
        f.controller->uploadAvatar(file);
        // Called without waiting in between, so both requests are under way together.
        f.controller->logout();
        QTRY_COMPARE(signedOut.size(), 1);
        // The upload must have ended as well before the state is read. Its end is silent: neither
        // a success nor a failure notice may show up for a user who has left.
        QTRY_VERIFY(!f.controller->uploadingAvatar());
        QCOMPARE(f.store->authStateProvider.value(), std::nullopt);
        QVERIFY(notices.isEmpty());
        QVERIFY(failures.isEmpty());
        // The temporary file is removed even though the answer was dropped.
        QVERIFY(!QFile::exists(file));
    }

    // A refused sign-out leaves the session as it was: the user stays published, loggingOut falls
    // back so that another try is possible, and logoutFailed brings a text to show. Leaving
    // without the server takes the separate call signOutLocally.
    void failedSignOutOffersLocalSignOut()
    {
        Fixture f;
        f.gateway.on("POST", "/api/auth/logout", ScriptedReply::empty(502));
        QSignalSpy failed(f.controller.get(), &ProfileController::logoutFailed);
        QSignalSpy signedOut(f.controller.get(), &ProfileController::signedOut);
        f.controller->logout();
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(!failed.first().first().toString().isEmpty());
        QVERIFY(!f.controller->loggingOut());
        QVERIFY(f.store->authStateProvider.value());
        QVERIFY(signedOut.isEmpty());

        // Works without the server and is finished when it returns, so the checks need no wait. It
        // clears the published user, the client's session id and the cookies; a cookie left behind
        // could carry the old session into later requests.
        f.controller->signOutLocally();
        QCOMPARE(signedOut.size(), 1);
        QCOMPARE(f.store->authStateProvider.value(), std::nullopt);
        QCOMPARE(f.store->gatewayClient().sessionUserId(), std::nullopt);
        QVERIFY(f.store->gatewayClient().cookieJar()->cookies().isEmpty());
    }

    void updateCheckReportsCurrentBuild()
    {
        Fixture f;
        f.publishInstaller("x", "x");
        // Takes the place of the manifest scripted by publishInstaller. The version code is a
        // string here, so the test also shows that the service reads it as a number: "10242"
        // equals the running 10242 and is no update.
        QJsonObject current{{"platform", "windows-x64"},
                            {"version_code", "10242"},
                            {"download_url", f.gateway.origin() + "/tarnwick-desktop/k.exe"},
                            {"sha256", QString(64, 'a')}};
        f.gateway.on("GET", "/tarnwick-desktop/manifest.json", ScriptedReply::json(200, current));
        QSignalSpy notices(f.controller.get(), &ProfileController::centerNotice);
        f.controller->checkUpdate();
        QVERIFY(f.controller->checkingUpdate());
        QTRY_COMPARE(notices.size(), 1);
        // The manifest has no version_name; the 1.2.42 in the text is that of the running build.
        QCOMPARE(notices.first().first().toString(), QString("已是最新版本 1.2.42"));
        QVERIFY(!f.controller->updateInfo()->hasUpdate);
    }

    void downloadHandsOverTheCheckedInstaller_data()
    {
        QTest::addColumn<bool>("launcherStarts");
        QTest::newRow("platform starts installers") << true;
        QTest::newRow("platform starts none") << false;
    }

    // Runs the whole path: the check finds build 10243, the download is verified against its
    // digest, and the launcher gets the file. If the launcher starts nothing, the controller
    // passes on the path through installerReady instead of reporting an opened installer.
    void downloadHandsOverTheCheckedInstaller()
    {
        QFETCH(bool, launcherStarts);
        Fixture f(launcherStarts);
        // At 64 KiB a step the body goes out in 16 steps, long enough for several progress
        // reports.
        const QByteArray installer(1024 * 1024, 'k');
        f.publishInstaller(installer, installer);
        QSignalSpy offers(f.controller.get(), &ProfileController::updateAvailable);
        f.controller->checkUpdate();
        // The offer has to be there first, since downloadUpdate takes no argument and works with
        // the result of the last check.
        QTRY_COMPARE(offers.size(), 1);

        QList<double> progress;
        // The signal carries no value and is sent for other changes too, so the progress is read
        // from the controller and skipped while there is none.
        connect(f.controller.get(), &ProfileController::changed, this, [&] {
            if (const auto value = f.controller->downloadProgress())
                progress << *value;
        });
        QSignalSpy notices(f.controller.get(), &ProfileController::centerNotice);
        QSignalSpy ready(f.controller.get(), &ProfileController::installerReady);
        f.controller->downloadUpdate();
        QVERIFY(f.controller->downloadingUpdate());
        // Allows ten seconds instead of the five that QTRY_VERIFY waits by default, as the body is
        // slowed down on purpose.
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller->downloadingUpdate(), 10000);
        // More than two values show that the progress moved on the way and did not just jump from
        // start to end.
        QVERIFY2(progress.size() > 2, qPrintable(QString::number(progress.size())));
        QCOMPARE(progress.last(), 1.0);
        QCOMPARE(f.starts, 1);
        if (launcherStarts) {
            QCOMPARE(notices.first().first().toString(), QString("安装界面已打开"));
            QVERIFY(ready.isEmpty());
        } else {
            QVERIFY(notices.isEmpty());
            // The file lies in the configured folder and is named after the version code of the
            // manifest, 10243.
            QCOMPARE(ready.first().first().toString(), QDir(f.prefs.dir.filePath("app_updates")).filePath("kavrel-10243.exe"));
        }
    }

    void tamperedDownloadIsReported()
    {
        Fixture f(true);
        // Both bodies have 4096 bytes, so the size gives nothing away and only the digest can tell
        // them apart.
        f.publishInstaller(QByteArray(4096, 'e'), QByteArray(4096, 'k'));
        QSignalSpy offers(f.controller.get(), &ProfileController::updateAvailable);
        f.controller->checkUpdate();
        QTRY_COMPARE(offers.size(), 1);
        QSignalSpy failures(f.controller.get(), &ProfileController::bottomNotice);
        f.controller->downloadUpdate();
        QTRY_COMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(), QString("安装包校验失败，请重新下载。"));
        // The fake would have started the installer, so zero calls show that the digest is
        // compared before the launcher is reached.
        QCOMPARE(f.starts, 0);
        QVERIFY(!f.controller->downloadingUpdate());
    }
};

// Supplies main() with the application object whose event loop the QTRY waits run. The moc output
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ProfileControllerTest)
#include "tst_profile_controller.moc"
