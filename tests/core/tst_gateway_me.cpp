#include "blocking_wait.h"
#include "gateway_client.h"
#include "scripted_gateway.h"
#include "task_helpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;

class GatewayMeTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedGateway> m_gateway;
    std::unique_ptr<GatewayClient> m_client;
    const QJsonObject m_user{{"id", 7}, {"username", "mira"}};

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_gateway = std::make_unique<ScriptedGateway>();
        QVERIFY(m_gateway->listen());
        GatewayClient::Config config;
        config.origin = m_gateway->origin();
        config.cookieFolder = m_dir->filePath(".cookies");
        m_client = std::make_unique<GatewayClient>(nullptr, config);
        m_client->init();
    }

    void cleanup()
    {
        m_client.reset();
        m_gateway.reset();
        m_dir.reset();
    }

    void requestsCarryTheirFields()
    {
        m_gateway->on("POST", "/api/me/avatar", ScriptedReply::json(200, m_user));
        m_gateway->on("POST", "/api/me/profile", ScriptedReply::json(200, m_user));
        m_gateway->on("POST", "/api/me/password", ScriptedReply::json(200, QJsonObject{{"ok", true}}));
        m_gateway->on("POST", "/api/me/email", ScriptedReply::json(200, m_user));
        const QString picture = m_dir->filePath("我的 头像.png");
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG-bytes");
        file.close();

        QCOMPARE(blockingWait(m_client->updateMyAvatar(picture)), m_user);
        QCOMPARE(blockingWait(m_client->updateMyProfile("mira", "米拉")), m_user);
        blockingWait(m_client->changeMyPassword(" old pass ", "New-Passw0rd!"));
        QCOMPARE(blockingWait(m_client->bindMyEmail("m@qq.com", "123456")), m_user);

        const RecordedRequest avatar = m_gateway->requests("POST", "/api/me/avatar").first();
        QVERIFY(avatar.part("avatar"));
        QCOMPARE(avatar.part("avatar")->fileName, QString("我的 头像.png"));
        QCOMPARE(avatar.part("avatar")->data, QByteArray("\x89PNG-bytes"));
        QCOMPARE(m_gateway->requests("POST", "/api/me/profile").first().body,
                 QByteArray(R"({"username":"mira","display_name":"米拉"})"));
        // Passwords go out exactly as typed, blanks included.
        QCOMPARE(m_gateway->requests("POST", "/api/me/password").first().body,
                 QByteArray(R"({"current_password":" old pass ","new_password":"New-Passw0rd!"})"));
        QCOMPARE(m_gateway->requests("POST", "/api/me/email").first().body,
                 QByteArray(R"({"email":"m@qq.com","code":"123456"})"));
    }

    void failuresUseTheirFallbacks()
    {
        for (const char *path : {"/api/me/avatar", "/api/me/profile", "/api/me/password", "/api/me/email"})
            m_gateway->on("POST", path, ScriptedReply::json(200, QJsonArray{}));
        m_gateway->on("POST", "/api/me/password", ScriptedReply::json(400, QJsonObject{{"detail", "当前密码不正确。"}}));
        const QString picture = m_dir->filePath("a.png");
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        QCOMPARE(failureOf(m_client->updateMyAvatar(picture))->message, QString("头像上传失败。"));
        QCOMPARE(failureOf(m_client->updateMyAvatar(m_dir->filePath("missing.png")))->message, QString("头像上传失败。"));
        QCOMPARE(failureOf(m_client->updateMyProfile("a", "b"))->message, QString("保存个人资料失败。"));
        QCOMPARE(failureOf(m_client->bindMyEmail("a", "b"))->message, QString("绑定邮箱失败。"));
        QCOMPARE(failureOf(m_client->changeMyPassword("a", "b"))->message, QString("当前密码不正确。"));
    }
};

QTEST_GUILESS_MAIN(GatewayMeTest)
#include "tst_gateway_me.moc"
