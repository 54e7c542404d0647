#pragma once

#include "gallery_store.h"
#include "history_store.h"
#include "image_faults.h"
#include "prompt_answers.h"
#include "route_faults.h"
#include "update_release.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace kavrel::sim {

/// How a local gateway runs.
struct SimOptions
{
    /// Folder of the saved state; empty keeps everything in memory. When given, the state is
    /// loaded from it at construction (seeded when there is none) and saved after every change.
    QString dataDir;
    /// Every answer is held back this long (without blocking the event loop).
    int latencyMs = 0;
};

/// The local gateway: the gateway's HTTP API on 127.0.0.1, served from the event loop of the
/// thread that owns it. The executable kavrel-gateway-sim wraps it; end-to-end tests run it
/// in-process next to the real client.
class GatewaySim final : public QObject
{
    Q_OBJECT

public:
    explicit GatewaySim(SimOptions options = SimOptions(), QObject *parent = nullptr);
    ~GatewaySim() override;
    Q_DISABLE_COPY_MOVE(GatewaySim)

    /// Starts listening on 127.0.0.1; port 0 picks a free one. Returns the port, or 0 on failure.
    quint16 listen(quint16 port = 0);
    [[nodiscard]] quint16 port() const;
    /// "http://127.0.0.1:PORT"
    [[nodiscard]] QString origin() const;

    // --- test hooks -----------------------------------------------------------------------------

    /// The last mail code sent to the address (any purpose), as a mailbox would show it.
    [[nodiscard]] std::optional<QString> lastMailCode(const QString &email) const;
    void setRegistrationPolicy(bool publicRegistration, bool emailRequired, bool inviteRequired);
    /// The invitation codes not used yet.
    [[nodiscard]] QStringList invitationCodes() const;
    /// Moves the gateway's clock forward, for the expiry of sessions and mail codes.
    void advanceClock(std::chrono::seconds by);

    /// Scripts a fault for the next calls of a route: `routePattern` is written as routes are
    /// ("/api/images/requests/{id}"); see RouteFault for what the calls get. Every route family
    /// scripts its faults here.
    void scriptFault(const QByteArray &method, const QString &routePattern, RouteFault fault);
    /// How many requests of `method` reached a route pattern ("/api/me/level-rewards/{level}/claim"),
    /// faulted ones included.
    [[nodiscard]] int requestCount(const QByteArray &method, const QString &routePattern) const;
    /// How the update server's manifest and installer answer from now on.
    void setUpdateVariant(UpdateVariant variant);
    /// Forgets every fault not used yet.
    void clearFaults();

    /// Adds `count` deterministic history records for the user (see HistoryStore::seed); false
    /// for an unknown user. The demo account starts with 300.
    bool seedHistory(const QString &username, int count);
    /// The shape of the history family's next answers (see HistoryAnswerVariant).
    void setHistoryAnswerVariant(HistoryAnswerVariant variant);

    /// Adds `count` more deterministic gallery posts by the twelve seeded authors (the gallery starts
    /// with 120 besides the posts published from histories).
    bool seedGallery(int count);
    /// The shape of the gallery family's next answers (see GalleryAnswerVariant).
    void setGalleryAnswerVariant(GalleryAnswerVariant variant);

    /// The user's notifications, newest first, as the inbox keeps them (empty for an unknown user).
    [[nodiscard]] QList<QJsonObject> notificationsOf(const QString &username) const;
    /// When set, every new feedback submission is answered by the administrator this long after it
    /// came (the reply notifies its user as an administrator's reply does); none turns it off.
    void setFeedbackReplyDelay(std::optional<std::chrono::milliseconds> delay);

    /// How the image work behaves (its outcome and duration); change it through imageFaults().
    [[nodiscard]] ImageFaults &imageFaults();
    /// The shape and content of the prompt-candidates answers; change them through promptAnswers().
    [[nodiscard]] PromptAnswers &promptAnswers();

    /// How many times the work of a client request id started.
    [[nodiscard]] int imageRunCount(const QString &requestId) const;
    /// How many image submissions arrived, repeats and refused ones included.
    [[nodiscard]] int imageSubmissionCount() const;
    /// Sets how many images a user may still make of each kind (by username; false when unknown).
    bool setImageQuota(const QString &username, int generateRemaining, int editRemaining);

    /// Puts `notification` at the top of a user's inbox (by username), as a family does when
    /// something happens for the user (see NotificationBook::add); returns its id, or none for an
    /// unknown user.
    std::optional<QString> notify(const QString &username, const QJsonObject &notification);

Q_SIGNALS:
    /// The gateway accepted the work of an image request (empty id: the client sent none).
    void imageRequestAccepted(const QString &requestId);
    /// The work of an image request with a client request id ended.
    void imageRequestFinished(const QString &requestId);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kavrel::sim
