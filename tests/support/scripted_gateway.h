#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace kavrel::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

/// One request as the scripted gateway received it.
struct RecordedRequest
{
    struct Part
    {
        QByteArray name;
        QString fileName; ///< empty for plain fields
        QByteArray contentType;
        QByteArray data;
    };

    QByteArray method; ///< "GET", "POST", ...
    QString path;      ///< decoded path, without the query
    /// The path as it arrived on the request line, still percent-encoded: escapes of reserved
    /// characters such as %2F stay as they are. Qt normalises escapes of unreserved characters
    /// (%7E arrives as "~", %41 as "A") and writes hex digits in upper case (%2f becomes %2F).
    QByteArray rawPath;
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;   ///< raw body bytes
    QJsonValue json;   ///< the body parsed as JSON; Undefined when it is not JSON
    QList<Part> parts; ///< the parts of a multipart/form-data body

    /// Header value by case-insensitive name (the first one when repeated); empty when absent.
    [[nodiscard]] QByteArray header(const QByteArray &name) const;
    [[nodiscard]] const Part *part(const QByteArray &name) const;
};

/// One scripted answer.
struct ScriptedReply
{
    enum class Fault {
        None,
        DropBeforeAnswer, ///< close the connection without writing anything
        DropMidBody,      ///< write the status line, headers and half the (non-empty) body, then close
        NeverAnswer,      ///< keep the connection open and silent until the gateway is destroyed
    };

    int status = 200;
    HeaderList headers;
    QByteArray body;
    int delayMs = 0;
    Fault fault = Fault::None;
    /// With both set, the body goes out in pieces of `chunkBytes`, one every `chunkIntervalMs`
    /// after the head, as over a slow connection.
    int chunkBytes = 0;
    int chunkIntervalMs = 0;
    /// The connection stays open after the answer (every other answer closes it).
    bool keepAlive = false;
    /// With keepAlive: the gateway acts as one whose idle limit ran out just as the client wrote
    /// its next request on this connection. That request is never read (neither logged nor
    /// answered) and the connection closes.
    bool closeBeforeNextRequest = false;

    static ScriptedReply json(int status, const QJsonValue &value);
    static ScriptedReply text(int status, const QByteArray &body,
                              const QByteArray &contentType = "text/plain; charset=utf-8");
    static ScriptedReply empty(int status);
    static ScriptedReply redirect(int status, const QByteArray &location);
    static ScriptedReply dropped(); ///< Fault::DropBeforeAnswer

    ScriptedReply &withHeader(const QByteArray &name, const QByteArray &value);
    ScriptedReply &withCookie(const QByteArray &setCookieValue); ///< adds a Set-Cookie header
    ScriptedReply &withDelay(int ms);
    ScriptedReply &withFault(Fault fault);
    ScriptedReply &withPacing(int chunkBytes, int intervalMs);
    ScriptedReply &withKeepAlive(bool closeBeforeNextRequest = false);
};

/// A scripted HTTP gateway for tests. It listens on 127.0.0.1 in the test's own event loop,
/// answers by per-test routes, and logs every request it receives.
class ScriptedGateway final : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<ScriptedReply(const RecordedRequest &)>;

    explicit ScriptedGateway(QObject *parent = nullptr);
    ~ScriptedGateway() override;
    Q_DISABLE_COPY_MOVE(ScriptedGateway)

    /// Starts listening on a free loopback port. Returns false when it could not.
    bool listen();
    [[nodiscard]] quint16 port() const;
    /// "http://127.0.0.1:PORT"
    [[nodiscard]] QString origin() const;

    /// Routes. A path ending in "*" matches every path with that prefix; an exact path beats a prefix,
    /// and the longest prefix wins. A route path is compared with the decoded path and with the path
    /// as sent. Later routes for the same method and path replace earlier ones. Unrouted requests get
    /// 404 {"detail":"Not Found"}. Handlers run on the event loop thread when the request arrives,
    /// after it has been logged; a reply's delay only holds back the answer.
    void on(const QByteArray &method, const QString &path, Handler handler);
    void on(const QByteArray &method, const QString &path, const ScriptedReply &reply);
    /// Answers the given replies one after another; the last one repeats.
    void onSequence(const QByteArray &method, const QString &path, QList<ScriptedReply> replies);

    /// Every request received so far, in order of arrival.
    [[nodiscard]] QList<RecordedRequest> requests() const;
    /// The requests for one method and exact path (decoded, or as sent).
    [[nodiscard]] QList<RecordedRequest> requests(const QByteArray &method, const QString &path) const;
    void clearLog();

Q_SIGNALS:
    void requestReceived(const kavrel::test::RecordedRequest &request);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kavrel::test
