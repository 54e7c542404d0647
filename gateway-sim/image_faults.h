#pragma once

#include <chrono>

namespace kavrel::sim {

/// How the image work of the local gateway ends. Tests switch it to see how the client copes.
enum class ImageOutcome {
    Completed,          ///< status "completed": the image, charged, answered with 200
    FailedWithOneImage, ///< status "failed": one image but a 502 answer with a detail text
    Interrupted,        ///< status "interrupted": no image and a detail text
    UnknownStatus,      ///< a status no client knows ("unknown")
};

/// How the image work behaves, switched by tests. Faults of the routes themselves (a failed or
/// dropped submission or poll) are scripted through GatewaySim::scriptFault.
struct ImageFaults
{
    ImageOutcome outcome = ImageOutcome::Completed;
    /// How long one image takes. Zero answers at once; otherwise a submission carrying a request
    /// id is answered 202 right away and one without is held until the image is ready.
    std::chrono::milliseconds workTime{0};
    /// Submissions carrying a request id are answered 202 even when the work is done at once, so
    /// that the outcome is known only by polling.
    bool acceptOnly = false;
    /// Whether the capabilities tell clients to record and recover their requests.
    bool requestRecovery = true;
    /// Images are made on the backup line ("provider_slot" "backup") instead of their mode's own
    /// line ("primary" for VIP, "general" otherwise).
    bool backupLine = false;
};

} // namespace kavrel::sim
