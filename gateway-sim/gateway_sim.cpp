/*
 * Runs a simulated gateway on the loopback address. GatewaySim owns one Private with the stores,
 * the route table and the HTTP server. A request is copied, logged, matched against the scripted
 * faults, dispatched to its route and followed by a save, and respond() then writes the answer to
 * the socket, at once or later. The constructor loads or seeds the state before it registers the
 * routes, and nothing is served until listen() is called. The test hooks at the end change the
 * same stores the routes use, without locks, so they belong on the thread that runs the server.
 */
#include "gateway_sim.h"

#include "feedback_book.h"
#include "gallery_store.h"
#include "history_store.h"
#include "image_jobs.h"
#include "media_store.h"
#include "notification_book.h"
#include "rewards_book.h"
#include "route_families.h"
#include "route_table.h"
#include "sim_logging.h"
#include "sim_state.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <memory>
#include <functional>

namespace kavrel::sim {

// The threshold is info, so the debug line written for each request stays silent until this
// category is enabled.
Q_LOGGING_CATEGORY(lcSim, "kavrel.sim", QtInfoMsg)

namespace {

constexpr char kStateFileName[] = "gateway-state.json";
constexpr int kDemoHistoryRecords = 300;
constexpr int kSeededGalleryPosts = 120;
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// The text is what fault scripts and requestCount() compare with, so callers there must use the
// same upper-case spelling.
QByteArray methodText(QHttpServerRequest::Method method)
{
    using M = QHttpServerRequest::Method;
    switch (method) {
    case M::Get:
        return "GET";
    case M::Put:
        return "PUT";
    case M::Delete:
        return "DELETE";
    case M::Post:
        return "POST";
    case M::Head:
        return "HEAD";
    case M::Options:
        return "OPTIONS";
    case M::Patch:
        return "PATCH";
    default:
        return "UNKNOWN";
    }
}

// Everything a handler needs, copied: the server reuses its request object for the connection.
SimRequest copyRequest(const QHttpServerRequest &request)
{
    SimRequest r;
    r.method = methodText(request.method());
    const QUrl url = request.url();
    // Two forms of the path are kept because decoding loses information: "/a%2Fb" decodes to
    // "/a/b" and can no longer be told from two segments. Fault matching and the request log use
    // the encoded form, the log messages the decoded one.
    r.path = url.path(QUrl::FullyDecoded);
    r.rawPath = url.path(QUrl::FullyEncoded);
    // Split while still encoded, so that a "%26" inside a value is not taken for the "&" between
    // two parameters.
    r.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    r.headers = request.headers();
    r.body = request.body();
    return r;
}

void deliver(QTcpSocket *socket, const QByteArray &bytes)
{
    // A delayed answer may find the client already disconnecting; it is then dropped silently.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(bytes);
    socket->disconnectFromHost(); // after the written bytes are sent
}

// Writes `bytes` a piece at a time, as over a slow connection, then closes.
void deliverPaced(QTcpSocket *socket, const QByteArray &bytes, qsizetype pieceBytes,
                  std::chrono::milliseconds interval)
{
    // The timer is a child of the socket, so it goes when the socket does and the captured pointer
    // is not used after that. The first piece leaves after one interval, not at once. `pieceBytes`
    // must be positive, since a size of 0 would never advance; respond() checks this.
    auto *timer = new QTimer(socket);
    timer->setInterval(interval);
    // Shared rather than captured by value, because the lambda is not mutable and the count has to
    // survive from one tick to the next.
    auto written = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, bytes, pieceBytes, written] {
        const QByteArray piece = bytes.mid(*written, pieceBytes);
        *written += piece.size();
        // The last piece goes through deliver(), which also closes the connection. With 2500 bytes
        // in pieces of 1000, the ticks send 1000, 1000 and 500, and the third one closes.
        if (*written >= bytes.size()) {
            timer->stop();
            deliver(socket, piece);
        } else if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(piece);
        } else {
            timer->stop();
        }
    });
    timer->start();
}

// QHttpServer's route table in Qt 6.4 wants the answer before the handler returns (its responder
// refers to the request object, which the server reuses), so delayed answers and several
// Set-Cookie headers are simpler on the abstract server: one callback per complete request,
// answered by writing to the socket, now or later.
class HttpServer final : public QAbstractHttpServer
{
public:
    using Callback = std::function<void(const QHttpServerRequest &, QTcpSocket *)>;

    explicit HttpServer(Callback callback) : m_callback(std::move(callback)) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        m_callback(request, socket);
        // True tells the base class that the request is taken care of, even when the answer is
        // written long after this returns; false would make it call missingHandler().
        return true;
    }

    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        deliver(socket, serializeResponse(errorResponse(404, QStringLiteral("Not Found")),
                                          request.method() == QHttpServerRequest::Method::Head));
    }

private:
    Callback m_callback;
};

} // namespace

// Member order matters. The gallery takes references to the state and the history, and the history
// one to the state, so those must be declared first. Destruction runs in reverse: the server goes
// first, then the image jobs, and after them the stores they refer to.
struct GatewaySim::Private
{
    SimOptions options;
    SimState state;
    RouteTable routes;
    MediaStore media;
    RouteFaults faults;
    UpdateVariant updateVariant = UpdateVariant::newer;
    PromptAnswers promptAnswers;
    HistoryStore history{state};
    GalleryStore gallery{state, history};
    RewardsBook rewards;
    NotificationBook notifications;
    FeedbackBook feedback;
    /// Method and encoded path of every request, for tests that count what arrived.
    QList<QPair<QByteArray, QString>> requestLog;
    // Set when the saved file held a usable history; otherwise the constructor seeds one for the
    // demo account.
    bool historyLoaded = false;
    std::unique_ptr<ImageJobs> images;
    std::unique_ptr<HttpServer> server;
    // 0 until listen() has succeeded.
    quint16 port = 0;

    [[nodiscard]] QString statePath() const
    {
        return QDir(options.dataDir).filePath(QLatin1String(kStateFileName));
    }
    void loadOrSeed();
    void saveIfChanged();
    void handle(const QHttpServerRequest &request, QTcpSocket *socket);
    void respond(const QPointer<QTcpSocket> &socket, const SimResponse &response, bool headOnly,
                 std::chrono::milliseconds delay);
};

// Ends in one of three ways: without a data folder the state is seeded and kept in memory; a
// readable file is loaded; a file that cannot be opened, parsed or accepted by the state is moved
// aside and the state is seeded and saved.
void GatewaySim::Private::loadOrSeed()
{
    if (options.dataDir.isEmpty()) {
        state.seed();
        state.takeChanged();
        return;
    }
    // A failure here does not stop the start: the simulator goes on in memory, and later saves log
    // their own warning.
    if (!QDir().mkpath(options.dataDir))
        qCWarning(lcSim) << "cannot create the data folder" << options.dataDir
                         << "- changes will not be saved";

    QFile file(statePath());
    if (file.exists()) {
        if (file.open(QIODevice::ReadOnly)) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            if (error.error == QJsonParseError::NoError && state.loadJson(document.object())) {
                // A state saved before the history was kept has none: the seed below fills it.
                historyLoaded = history.loadJson(document.object().value(QStringLiteral("history")));
                return;
            }
        }
        // Keep the unreadable file for a look, and start afresh beside it.
        const QString aside = statePath() + QStringLiteral(".unreadable-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
        // Closed first because some platforms refuse to rename an open file. The move has to come
        // before saveIfChanged() below, which writes to the same path.
        file.close();
        QFile::rename(statePath(), aside);
        qCWarning(lcSim) << "the saved state could not be read; moved to" << aside
                         << "and starting from the seed";
    }
    state.seed();
    saveIfChanged();
}

void GatewaySim::Private::saveIfChanged()
{
    // Both marks are taken on each call. Were this call placed behind a `||`, a changed state
    // would skip it, and the history's mark would be left to cause a second, needless write.
    const bool historyChanged = history.takeChanged();
    if (!(state.takeChanged() | historyChanged) || options.dataDir.isEmpty())
        return;
    // Password hashes and session digests live here: owner-only, written whole or not at all.
    QSaveFile file(statePath());
    if (file.open(QIODevice::WriteOnly)) {
        // Narrowed before the first byte is written, so the contents are never in a file with
        // wider permissions. Until commit() succeeds, the previous state file stays as it was.
        file.setPermissions(kOwnerOnly);
        QJsonObject document = state.toJson();
        // Stored under the key loadOrSeed() reads, so state and history are replaced together in
        // one file.
        document.insert(QStringLiteral("history"), history.toJson());
        file.write(QJsonDocument(document).toJson(QJsonDocument::Indented));
        if (file.commit())
            return;
    }
    qCWarning(lcSim) << "the state could not be saved:" << file.errorString();
}

void GatewaySim::Private::handle(const QHttpServerRequest &request, QTcpSocket *socket)
{
    SimRequest copy = copyRequest(request);
    // Logged before the fault is looked up, so requestCount() also counts requests that are
    // dropped or answered by a fault.
    requestLog.append({copy.method, copy.rawPath});
    const std::optional<RouteFault> fault = faults.take(copy.method, copy.rawPath);
    // A fault with status 0 that does not drop the connection replaces nothing: the route runs and
    // gives its own answer, and only the fault's delay is added.
    const bool replaced = fault && (fault->status != 0 || fault->dropConnection);
    SimResponse response;
    if (replaced && !fault->afterHandling) {
        response = fault->response();
    } else {
        // Qt's event loop does not support exceptions passing through it, so a failing handler has
        // to end here, as a 500.
        try {
            response = routes.dispatch(copy);
        } catch (const std::exception &e) {
            qCWarning(lcSim) << "handler of" << copy.method << copy.path << "failed:" << e.what();
            response = errorResponse(500, QStringLiteral("Internal Server Error"));
        }
        if (replaced) // the route did its work; only its answer is lost
            response = fault->response();
    }
    // Saved before the answer goes out, so a client that has its answer does not get ahead of the
    // attempt to save.
    saveIfChanged();
    if (replaced)
        qCDebug(lcSim).noquote() << copy.method << copy.path << "-> scripted fault";

    // The socket may be deleted before a delayed answer is due; the guarded pointer then turns
    // null instead of dangling.
    const QPointer<QTcpSocket> target(socket);
    const bool headOnly = copy.method == "HEAD";
    const std::chrono::milliseconds delay = fault ? fault->delay : std::chrono::milliseconds(0);
    if (response.later) {
        qCDebug(lcSim).noquote() << copy.method << copy.path << "-> answered later";
        // The sink runs after this method has returned, so it holds its own copies of the target,
        // the HEAD flag and the delay. A scripted delay thus starts when the slow answer is ready,
        // not when the request came in.
        response.later->setSink([this, target, headOnly, delay](const SimResponse &answer) {
            // Slow work may have changed the state (quota) outside any request.
            saveIfChanged();
            respond(target, answer, headOnly, delay);
        });
        return;
    }
    qCDebug(lcSim).noquote() << copy.method << copy.path << "->" << response.status;
    respond(target, response, headOnly, delay);
}

void GatewaySim::Private::respond(const QPointer<QTcpSocket> &socket, const SimResponse &response, bool headOnly,
                                  std::chrono::milliseconds delay)
{
    QByteArray bytes = response.dropConnection ? QByteArray() : serializeResponse(response, headOnly);
    // Cuts the body only; the headers stay as serialised for the whole of it. A body of 1000 bytes
    // with `cutAfter` 300 loses its last 700, and a limit beyond the body's size cuts nothing.
    // HEAD is left out because there is no body, and the cut would eat into the headers.
    if (response.cutAfter >= 0 && !headOnly)
        bytes.chop(std::max<qsizetype>(0, response.body.size() - response.cutAfter));
    // The client may give up meanwhile; then the socket is gone and there is nobody to answer.
    const auto deliverNow = [socket, drop = response.dropConnection, bytes, paceBytes = response.paceBytes,
                             paceInterval = response.paceInterval] {
        if (!socket)
            return;
        if (drop)
            socket->disconnectFromHost();
        else if (paceBytes > 0 && paceInterval.count() > 0)
            deliverPaced(socket, bytes, paceBytes, paceInterval);
        else
            deliver(socket, bytes);
    };
    // The general latency does not apply to a dropped connection, but a fault's own delay does.
    // With a latency of 50 ms and a fault delay of 200 ms, an answer waits 250 ms and a drop 200
    // ms.
    const int wait = (response.dropConnection ? 0 : options.latencyMs) + static_cast<int>(delay.count());
    // Without a wait the answer is written within this call. Otherwise the server is the timer's
    // context, so a pending answer is cancelled when the server is destroyed.
    if (wait <= 0)
        deliverNow();
    else
        QTimer::singleShot(wait, server.get(), deliverNow);
}

GatewaySim::GatewaySim(SimOptions options, QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    // The options must be in place first, because loadOrSeed() takes the data folder from them.
    d->options = std::move(options);
    d->loadOrSeed();
    // The demo account comes with a long history to page through.
    if (!d->historyLoaded)
        d->history.seed(QStringLiteral("demo"), kDemoHistoryRecords);
    // Done on each start, whether or not a state was loaded, since the saved document has no
    // gallery part.
    d->gallery.seed(kSeededGalleryPosts);
    d->saveIfChanged();
    // Must exist before the routes are added: the image routes and the rewards routes are both
    // given parts of this object.
    d->images = std::make_unique<ImageJobs>(d->state, d->media, d->history);
    // Image work goes on between requests, so its changes need a save of their own.
    connect(d->images.get(), &ImageJobs::stateChanged, this, [this] { d->saveIfChanged(); });
    connect(d->images.get(), &ImageJobs::accepted, this, &GatewaySim::imageRequestAccepted);
    connect(d->images.get(), &ImageJobs::finished, this, &GatewaySim::imageRequestFinished);
    addAuthRoutes(d->routes, d->state);
    addImageRoutes(d->routes, d->state, *d->images);
    addHistoryRoutes(d->routes, d->state, d->history);
    addGalleryRoutes(d->routes, d->state, d->gallery);
    addMediaRoutes(d->routes, d->state, d->media);
    addPromptRoutes(d->routes, d->state, d->promptAnswers);
    addMeRoutes(d->routes, d->state, d->media);
    addUpdateRoutes(d->routes, d->updateVariant);
    d->rewards.seed(d->state, d->media);
    addRewardsRoutes(d->routes, d->state, d->media, d->rewards, d->images->faults);
    seedDemoNotifications(d->notifications, d->state);
    addNotificationRoutes(d->routes, d->state, d->notifications);
    d->feedback.seed(d->state);
    addFeedbackRoutes(d->routes, d->state, d->feedback, d->notifications, *this);
    d->server = std::make_unique<HttpServer>(
        [this](const QHttpServerRequest &request, QTcpSocket *socket) { d->handle(request, socket); });
}

// Defined here, where Private is a complete type, as the unique_ptr needs for deleting it.
GatewaySim::~GatewaySim() = default;

// Port 0 asks the system for a free one. Once listening, a further call returns the port in use
// and ignores its argument. After a failure the stored port is still 0, so the call can be
// repeated.
quint16 GatewaySim::listen(quint16 port)
{
    if (d->port != 0)
        return d->port;
    d->port = d->server->listen(QHostAddress::LocalHost, port);
    return d->port;
}

quint16 GatewaySim::port() const
{
    return d->port;
}

// Useful after listen() has succeeded; before that the port in the text is 0.
QString GatewaySim::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

std::optional<QString> GatewaySim::lastMailCode(const QString &email) const
{
    return d->state.lastMailCode(email);
}

void GatewaySim::setRegistrationPolicy(bool publicRegistration, bool emailRequired, bool inviteRequired)
{
    d->state.setPolicy({publicRegistration, emailRequired, inviteRequired});
    // The change is made outside any request, so the save that follows a request would come late
    // or not at all.
    d->saveIfChanged();
}

QStringList GatewaySim::invitationCodes() const
{
    return d->state.unusedInvitations();
}

void GatewaySim::advanceClock(std::chrono::seconds by)
{
    d->state.advanceClock(by);
}

// handle() takes a matching fault before the route runs and matches it against the encoded path.
void GatewaySim::scriptFault(const QByteArray &method, const QString &routePattern, RouteFault fault)
{
    d->faults.script(method, routePattern, std::move(fault));
}

// Counts since construction, as the log is not emptied, not even by clearFaults(). A test
// interested in one step should compare the counts before and after it. The method must match
// exactly, as in "GET".
int GatewaySim::requestCount(const QByteArray &method, const QString &routePattern) const
{
    return int(std::count_if(d->requestLog.cbegin(), d->requestLog.cend(), [&](const auto &entry) {
        return entry.first == method && routeMatches(routePattern, entry.second);
    }));
}

void GatewaySim::setUpdateVariant(UpdateVariant variant)
{
    d->updateVariant = variant;
}

// Leaves the image faults alone; those are held by the image jobs and reached through
// imageFaults().
void GatewaySim::clearFaults()
{
    d->faults.clear();
}

bool GatewaySim::seedHistory(const QString &username, int count)
{
    const bool seeded = d->history.seed(username, count);
    // Called whatever the result, since it writes nothing when nothing has changed.
    d->saveIfChanged();
    return seeded;
}

void GatewaySim::setHistoryAnswerVariant(HistoryAnswerVariant variant)
{
    d->history.answerVariant = variant;
}

// The reference stays valid as long as this object, because the image jobs are created once, in
// the constructor.
ImageFaults &GatewaySim::imageFaults()
{
    return d->images->faults;
}

PromptAnswers &GatewaySim::promptAnswers()
{
    return d->promptAnswers;
}

int GatewaySim::imageRunCount(const QString &requestId) const
{
    return d->images->runCount(requestId);
}

int GatewaySim::imageSubmissionCount() const
{
    return d->images->submissionCount();
}

// Sets what is left without touching what was used. With 7 used and 3 remaining asked for, the
// first value becomes 7 + 3 = 10 and the second stays 7. An unknown user gives false and changes
// nothing.
bool GatewaySim::setImageQuota(const QString &username, int generateRemaining, int editRemaining)
{
    const SimUser *found = d->state.userByUsername(username);
    if (!found)
        return false;
    SimUser *user = d->state.userForUpdate(found->id);
    user->quota.generate = {user->quota.generate.used + generateRemaining, user->quota.generate.used, false};
    user->quota.edit = {user->quota.edit.used + editRemaining, user->quota.edit.used, false};
    d->saveIfChanged();
    return true;
}

} // namespace kavrel::sim

namespace kavrel::sim {

// Returns nothing for an unknown user. The entry is filed under the user's id and handed the
// simulator's own time, not the system's. No save follows, because the saved document covers the
// state and the history, not the notification book.
std::optional<QString> GatewaySim::notify(const QString &username, const QJsonObject &notification)
{
    const SimUser *user = d->state.userByUsername(username);
    if (!user)
        return std::nullopt;
    return d->notifications.add(user->id, notification, d->state.now());
}

bool GatewaySim::seedGallery(int count)
{
    // A negative count is refused before the gallery is touched; zero is accepted.
    if (count < 0)
        return false;
    d->gallery.seed(count);
    return true;
}

void GatewaySim::setGalleryAnswerVariant(GalleryAnswerVariant variant)
{
    d->gallery.answerVariant = variant;
}

} // namespace kavrel::sim

namespace kavrel::sim {

QList<QJsonObject> GatewaySim::notificationsOf(const QString &username) const
{
    const SimUser *user = d->state.userByUsername(username);
    // An unknown user gives an empty list, so a test cannot tell a misspelt name from a user
    // without notifications.
    return user ? d->notifications.of(user->id) : QList<QJsonObject>();
}

void GatewaySim::setFeedbackReplyDelay(std::optional<std::chrono::milliseconds> delay)
{
    d->feedback.autoReplyAfter = delay;
}

} // namespace kavrel::sim
