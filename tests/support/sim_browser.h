#pragma once

// A plain HTTP client of the local gateway for the tests of its wire behaviour: one signed-in
// user's browser with its own cookies, whose requests are waited for on the event loop that also
// serves the in-process gateway.

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace kavrel::test {

struct Answer
{
    int status = 0; ///< 0: no answer (the connection broke)
    QByteArray body;
    QByteArray contentType;

    [[nodiscard]] QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

/// One user's browser.
class Browser final
{
public:
    explicit Browser(QString origin) : m_origin(std::move(origin)) {}

    Answer send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                const QByteArray &requestId = {}, QHttpMultiPart *form = nullptr)
    {
        QNetworkRequest request(QUrl(m_origin + path));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!form)
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!requestId.isEmpty())
            request.setRawHeader("X-Image-Request-Id", requestId);
        QNetworkReply *reply = form ? m_nam.sendCustomRequest(request, method, form)
                                    : m_nam.sendCustomRequest(request, method, body);
        if (form)
            form->setParent(reply);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
        loop.exec();
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        reply->deleteLater();
        return answer;
    }

    Answer post(const QString &path, const QJsonObject &body, const QByteArray &requestId = {})
    {
        return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), requestId);
    }
    Answer get(const QString &path) { return send("GET", path); }

    bool signIn(const QString &username, const QString &password)
    {
        return post("/api/auth/login", {{"username", username}, {"password", password}}).status == 200;
    }

private:
    QString m_origin;
    QNetworkAccessManager m_nam;
};

/// A GET of a whole address without any cookie, as a browser opening a shared link does.
inline Answer fetchWithoutCookie(const QString &url)
{
    return Browser(url).get(QString());
}

} // namespace kavrel::test
