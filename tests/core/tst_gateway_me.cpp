/*
 * Checks the account calls of the gateway client for avatar, profile, password and e-mail: one
 * test reads the requests that arrived, the other the messages a failed call carries. Both script
 * the replies first, write a picture under the session's directory for the upload, and then run
 * the calls one after another. The session is rebuilt for each test, so the requests looked up by
 * path are those of the running test.
 */
#include "blocking_wait.h"
#include "gateway_client.h"
#include "scripted_client.h"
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
    std::unique_ptr<ScriptedClient> m_session;
    // Serves both as the scripted answer and as the expected result, which shows that the client
    // hands the user object through unchanged. It is const because Qt Test runs the slots on one
    // shared object.
    const QJsonObject m_user{{"id", 7}, {"username", "mira"}};

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<ScriptedClient>();
        QVERIFY(m_session->start());
    }

    void cleanup() { m_session.reset(); }

    void requestsCarryTheirFields()
    {
        m_session->gateway.on("POST", "/api/me/avatar", ScriptedReply::json(200, m_user));
        m_session->gateway.on("POST", "/api/me/profile", ScriptedReply::json(200, m_user));
        m_session->gateway.on("POST", "/api/me/password",
                              ScriptedReply::json(200, QJsonObject{{"ok", true}}));
        m_session->gateway.on("POST", "/api/me/email", ScriptedReply::json(200, m_user));
        // A blank and non-ASCII characters in the name test that the file name survives the
        // multipart header.
        const QString picture = m_session->dir.filePath("我的 头像.png");
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The byte 0x89 is not valid UTF-8 on its own, so the comparison below would catch an
        // upload that passes the data through a text conversion.
        file.write("\x89PNG-bytes");
        // QFile buffers its writes; closing puts the bytes on disk before the client opens the
        // same path.
        file.close();

        QCOMPARE(blockingWait(m_session->client->updateMyAvatar(picture)), m_user);
        QCOMPARE(blockingWait(m_session->client->updateMyProfile("mira", "米拉")), m_user);
        blockingWait(m_session->client->changeMyPassword(" old pass ", "New-Passw0rd!"));
        QCOMPARE(blockingWait(m_session->client->bindMyEmail("m@qq.com", "123456")), m_user);

        const RecordedRequest avatar = m_session->gateway.requests("POST", "/api/me/avatar").first();
        // Checked first because the next lines dereference the part.
        QVERIFY(avatar.part("avatar"));
        QCOMPARE(avatar.part("avatar")->fileName, QString("我的 头像.png"));
        QCOMPARE(avatar.part("avatar")->data, QByteArray("\x89PNG-bytes"));
        QCOMPARE(m_session->gateway.requests("POST", "/api/me/profile").first().body,
                 QByteArray(R"({"username":"mira","display_name":"米拉"})"));
        // Passwords go out exactly as typed, blanks included.
        QCOMPARE(m_session->gateway.requests("POST", "/api/me/password").first().body,
                 QByteArray(R"({"current_password":" old pass ","new_password":"New-Passw0rd!"})"));
        QCOMPARE(m_session->gateway.requests("POST", "/api/me/email").first().body,
                 QByteArray(R"({"email":"m@qq.com","code":"123456"})"));
    }

    void failuresUseTheirFallbacks()
    {
        for (const char *path : {"/api/me/avatar", "/api/me/profile", "/api/me/password", "/api/me/email"})
            m_session->gateway.on("POST", path, ScriptedReply::json(200, QJsonArray{}));
        // Must follow the loop, which has already scripted a list for this path; the later reply
        // is the one that counts.
        m_session->gateway.on("POST", "/api/me/password",
                              ScriptedReply::json(400, QJsonObject{{"detail", "当前密码不正确。"}}));
        const QString picture = m_session->dir.filePath("a.png");
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        QCOMPARE(failureOf(m_session->client->updateMyAvatar(picture))->message, QString("头像上传失败。"));
        // This file is never created, so the local read failure has to end in the same message as
        // a refused upload.
        QCOMPARE(
            failureOf(m_session->client->updateMyAvatar(m_session->dir.filePath("missing.png")))->message,
            QString("头像上传失败。"));
        QCOMPARE(failureOf(m_session->client->updateMyProfile("a", "b"))->message,
                 QString("保存个人资料失败。"));
        QCOMPARE(failureOf(m_session->client->bindMyEmail("a", "b"))->message, QString("绑定邮箱失败。"));
        // The "detail" text of the answer wins over the operation's own fallback.
        QCOMPARE(failureOf(m_session->client->changeMyPassword("a", "b"))->message,
                 QString("当前密码不正确。"));
    }
};

QTEST_GUILESS_MAIN(GatewayMeTest)
#include "tst_gateway_me.moc"
